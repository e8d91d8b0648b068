/*
 * Builds charts for the statistics windows. RunningTotals merges named values case-insensitively
 * into totals kept as formatted text. StatChart shows one list of points as bars, a line or a pie,
 * with value marks over the plot, and the export functions and the preview dialog paint that chart
 * into PNG, PDF or a printer. TChartForm fills its item and condition lists and feeds monthly sums
 * or per-person totals from queries into the chart. Points enter the chart only through AddPoints,
 * which updates all three series at once, so changing the type needs no reload. Marks are placed
 * through a zero-delay timer after the chart lays itself out, and paintTo places any pending marks
 * first.
 */
#include "ChartParts.h"
#include "ADOClass.h"
#include "FormatFloat.h"
#include "Messages.h"
#include "Modal.h"
#include "TableStore.h"
#include <QBarCategoryAxis>
#include <array>
#include <QBarSeries>
#include <QBarSet>
#include <QButtonGroup>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QGraphicsSimpleTextItem>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineSeries>
#include <QPainter>
#include <QPdfWriter>
#include <QPieSeries>
#include <QPrintDialog>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QPushButton>
#include <QRadioButton>
#include <QSaveFile>
#include <QScreen>
#include <QStandardPaths>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QValueAxis>
#include <algorithm>
#include <cmath>

// ---------------------------------------------------------------- running totals

void RunningTotals::add(const QString &name, const QString &valueText)
{
    // The key is the case-folded name, so "Ab" and "AB" share one entry that keeps the first
    // spelling seen. A new entry stores the value text unchanged. A repeat adds both texts as
    // numbers and stores the sum formatted with m_format; e.g. "1.5" then "2" becomes
    // FormatFloat(m_format, 3.5).
    const QString key = name.toCaseFolded();
    const auto it = m_index.constFind(key);
    if (it == m_index.cend()) {
        m_index.insert(key, int(m_entries.size()));
        m_entries.append({name, valueText});
        return;
    }
    QString &total = m_entries[*it].second;
    total = FormatFloat(m_format, number(total) + number(valueText));
}

// For a row that already sums count source rows. A single-row group, or a name already present,
// goes through add unchanged. A new group of several rows is stored formatted with m_format,
// unlike a new plain entry.
void RunningTotals::addGroup(const QString &name, const QString &totalText, qint64 count)
{
    if (count <= 1 || m_index.contains(name.toCaseFolded()))
        return add(name, totalText);
    add(name, FormatFloat(m_format, number(totalText)));
}

// In insertion order, with each stored text parsed back into a number.
QList<ChartPoint> RunningTotals::points() const
{
    QList<ChartPoint> out;
    out.reserve(m_entries.size());
    for (const auto &[name, value] : m_entries)
        out.append({number(value), name});
    return out;
}

// Blank, non-numeric or non-finite text counts as 0, so one bad cell does not spoil a total.
double RunningTotals::number(const QString &text)
{
    bool ok = false;
    const double v = text.trimmed().toDouble(&ok);
    return ok && std::isfinite(v) ? v : 0.0;
}

// ---------------------------------------------------------------- chart

namespace {
// Windows' active-caption gradient, light at the top of a bar and deep at its foot.
const QColor CaptionLight(0xB9, 0xD1, 0xEA);
const QColor CaptionDeep(0x35, 0x6C, 0xB0);
const QColor MarkBack(0xFF, 0xFF, 0xE1);

// In ObjectBoundingMode the 0→1 span is each bar's own rectangle, so every bar runs from light at
// its top to deep at its foot whatever its height.
QBrush barBrush()
{
    QLinearGradient g(0, 0, 0, 1);
    g.setCoordinateMode(QGradient::ObjectBoundingMode);
    g.setColorAt(0, CaptionLight);
    g.setColorAt(1, CaptionDeep);
    return g;
}

// Centred on each slice's bounding box: lighter in the middle, the full colour at the rim.
QBrush sliceBrush(const QColor &c)
{
    QRadialGradient g(0.5, 0.5, 0.5);
    g.setCoordinateMode(QGradient::ObjectBoundingMode);
    g.setColorAt(0, c.lighter(160));
    g.setColorAt(1, c);
    return g;
}

// Distinct slice colours, as a chart user expects one per month or person.
const QColor SliceColors[] = {QColor(0xE0, 0x40, 0x40), QColor(0x40, 0x80, 0xE0), QColor(0xF0, 0xC0, 0x30),
                              QColor(0x40, 0xB0, 0x60), QColor(0xA0, 0x60, 0xD0), QColor(0xF0, 0x80, 0x30),
                              QColor(0x30, 0xB0, 0xC0), QColor(0xD0, 0x60, 0xA0), QColor(0x80, 0x80, 0x80),
                              QColor(0x90, 0xC0, 0x40), QColor(0x60, 0x60, 0xC0), QColor(0xC0, 0x90, 0x60)};
} // namespace

StatChart::StatChart(QWidget *parent) : QChartView(parent)
{
    // The view's own chart: setChart would release that one without deleting it.
    QChart *c = chart();
    setRenderHint(QPainter::Antialiasing);
    c->legend()->hide();
    c->setBackgroundRoundness(0);
    // Families are tried in order, so a system without the first falls back to the next.
    QFont titleFont(QStringLiteral("黑体"));
    titleFont.setFamilies(
        {QStringLiteral("黑体"), QStringLiteral("WenQuanYi Zen Hei"), QStringLiteral("Noto Sans CJK SC")});
    titleFont.setPixelSize(15);
    c->setTitleFont(titleFont);

    SeriesBar = new QBarSeries(this);
    SeriesBar->setObjectName(QStringLiteral("SeriesBar"));
    m_barSet = new QBarSet(QString());
    SeriesBar->append(m_barSet);
    // The bar fills 0.6 of its category's width; the pie's 0.6 is its share of the chart area.
    SeriesBar->setBarWidth(0.6);
    SeriesLine = new QLineSeries(this);
    SeriesLine->setObjectName(QStringLiteral("SeriesLine"));
    SeriesPie = new QPieSeries(this);
    SeriesPie->setObjectName(QStringLiteral("SeriesPie"));
    SeriesPie->setPieSize(0.6);
    c->addSeries(SeriesBar);
    c->addSeries(SeriesLine);
    c->addSeries(SeriesPie);
    // The theme colours series as they are added; our own look goes on afterwards.
    m_barSet->setBrush(barBrush());
    m_barSet->setPen(QPen(CaptionDeep.darker(130)));
    SeriesLine->setPen(QPen(Qt::red, 2));

    m_axisX = new QBarCategoryAxis(this);
    m_axisY = new QValueAxis(this);
    c->addAxis(m_axisX, Qt::AlignBottom);
    c->addAxis(m_axisY, Qt::AlignLeft);
    // Bars and line share both axes. The pie uses neither, and SetType hides the axes in pie mode.
    for (QAbstractSeries *s : {static_cast<QAbstractSeries *>(SeriesBar), static_cast<QAbstractSeries *>(SeriesLine)}) {
        s->attachAxis(m_axisX);
        s->attachAxis(m_axisY);
    }
    // Marks are mapped from plot coordinates, so they are placed again whenever the plot area
    // moves or resizes.
    connect(c, &QChart::plotAreaChanged, this, &StatChart::scheduleMarks);
    updateAxes();
    // Starts on bars, matching the first radio button TChartForm checks.
    SetType(Bar);
}

// With no points, updateAxes sets the value axis to 0..1 plus head room.
void StatChart::Clear()
{
    m_points.clear();
    m_barSet->remove(0, m_barSet->count());
    SeriesLine->clear();
    SeriesPie->clear();
    m_axisX->clear();
    updateAxes();
    scheduleMarks();
}

void StatChart::AddPoint(double value, const QString &label) { AddPoints({{value, label}}); }

void StatChart::AddPoints(const QList<ChartPoint> &points)
{
    if (points.isEmpty())
        return;
    // All at once: each series lays itself out once, not once a point.
    QList<qreal> bars;
    QStringList categories = m_axisX->categories();
    QList<QPointF> line = SeriesLine->points();
    QList<QPieSlice *> slices;
    for (const ChartPoint &p : points) {
        const int i = int(m_points.size());
        m_points.append(p);
        bars << p.value;
        // Categories must be distinct and non-empty; a blank keeps an empty name blank.
        QString category = p.label;
        // Spaces are appended until the category is unique. Labels "A", "", "A" become "A", " ",
        // "A ". Categories from earlier calls count too, so later batches also stay distinct.
        while (category.isEmpty() || categories.contains(category))
            category += QLatin1Char(' ');
        categories << category;
        // The line's x is the point's index, which is also the bar's category position, so marks
        // use the same x for both types.
        line << QPointF(i, p.value);
        // Slices take the absolute value, so a negative point gets a slice as large as its
        // positive counterpart.
        auto *slice = new QPieSlice(p.label, std::fabs(p.value));
        // Colours cycle through the twelve entries by point index, so the thirteenth point reuses
        // the first colour.
        const QColor colour = SliceColors[i % std::size(SliceColors)];
        slice->setColor(colour);
        slice->setBrush(sliceBrush(colour));
        slice->setBorderColor(Qt::white);
        slices << slice;
    }
    m_barSet->append(bars);
    m_axisX->setCategories(categories);
    SeriesLine->replace(line);
    SeriesPie->append(slices);
    // Percentages change with every point: label all slices again.
    const auto all = SeriesPie->slices();
    const double sum = SeriesPie->sum();
    // Slice k and point k stay in step because both are appended here and emptied together in
    // Clear. Values 30 and 10 give a sum of 40 and shares of 75% and 25%. A zero slice hides its
    // label.
    for (int k = 0; k < all.size(); ++k) {
        const double pct = sum > 0 ? all[k]->value() / sum * 100 : 0;
        all[k]->setLabel(m_points[k].label + QLatin1Char(' ') + percentText(pct));
        all[k]->setLabelVisible(all[k]->value() > 0);
    }
    updateAxes();
    scheduleMarks();
}

QString StatChart::percentText(double pct) const
{
    return FormatFloat(QStringLiteral("##0.##"), pct) + QLatin1Char('%');
}

void StatChart::SetValueFormat(const QString &format)
{
    m_format = format;
    scheduleMarks();
}

void StatChart::SetTitle(const QString &title) { chart()->setTitle(title); }

QString StatChart::title() const { return chart()->title(); }

// Any id outside 0..2 is clamped to the nearest end. All series stay loaded, so switching only
// changes what is visible.
void StatChart::SetType(int type)
{
    m_type = qBound(0, type, 2);
    SeriesBar->setVisible(m_type == Bar);
    SeriesLine->setVisible(m_type == Line);
    SeriesPie->setVisible(m_type == Pie);
    m_axisX->setVisible(m_type != Pie);
    m_axisY->setVisible(m_type != Pie);
    scheduleMarks();
}

QStringList StatChart::markTexts() const
{
    QStringList out;
    if (m_type == Pie) {
        for (const QPieSlice *s : SeriesPie->slices())
            out << s->label();
        return out;
    }
    // Bar and line marks show each point's value through m_format.
    for (const ChartPoint &p : m_points)
        out << FormatFloat(m_format, p.value);
    return out;
}

void StatChart::updateAxes()
{
    // Both ends start at 0, so the value axis always includes zero. All-positive data starts at 0
    // and all-negative data ends at 0.
    double lo = 0, hi = 0;
    for (const ChartPoint &p : m_points) {
        lo = std::min(lo, p.value);
        hi = std::max(hi, p.value);
    }
    // Flat data (empty, or all zero) would give an empty range, so it is widened to one unit.
    if (hi - lo < 1e-9)
        hi = lo + 1;
    // Head room above the tallest bar for its mark.
    m_axisY->setRange(lo, hi + (hi - lo) * 0.12);
    // Values 0..50 give 0..56 before applyNiceNumbers rounds the ends outward. The label format
    // then shows whole numbers when a tick step is at least 1, and %g below that.
    m_axisY->applyNiceNumbers();
    const double step = (m_axisY->max() - m_axisY->min()) / std::max(1, m_axisY->tickCount() - 1);
    m_axisY->setLabelFormat(step >= 1 ? QStringLiteral("%.0f") : QStringLiteral("%g"));
}

void StatChart::scheduleMarks()
{
    // The plot area settles when the chart lays itself out; place marks after that.
    if (m_marksPending)
        return;
    // The flag collapses several requests in one event-loop pass into one layoutMarks call.
    m_marksPending = true;
    QTimer::singleShot(0, this, &StatChart::layoutMarks);
}

void StatChart::resizeEvent(QResizeEvent *event)
{
    QChartView::resizeEvent(event);
    scheduleMarks();
}

void StatChart::layoutMarks()
{
    // Marks are rebuilt from scratch each time, and the pie gets none.
    m_marksPending = false;
    qDeleteAll(m_marks);
    m_marks.clear();
    if (m_type == Pie)
        return;
    QAbstractSeries *series = m_type == Bar ? static_cast<QAbstractSeries *>(SeriesBar) : SeriesLine;
    const QStringList texts = markTexts();
    QFont font = this->font();
    font.setPointSize(8);
    QList<QRectF> placed;
    const auto clashes = [&placed](const QRectF &r) {
        return std::any_of(placed.cbegin(), placed.cend(), [&r](const QRectF &p) { return p.intersects(r); });
    };
    for (int i = 0; i < m_points.size(); ++i) {
        // Mapping through the shown series turns a point index into its category position on the
        // bar axis.
        const QPointF at = chart()->mapToPosition(QPointF(i, m_points[i].value), series);
        auto *box = new QGraphicsRectItem(chart());
        auto *text = new QGraphicsSimpleTextItem(texts.value(i), box);
        text->setFont(font);
        const QRectF tr = text->boundingRect();
        // Box centred over the point and 8 px above it, with 3 px of padding at each side.
        QRectF r(at.x() - tr.width() / 2 - 3, at.y() - tr.height() - 8, tr.width() + 6, tr.height() + 2);
        // Neighbouring marks of a line may cover each other: put one below its point,
        // or failing that a row higher.
        if (clashes(r) && m_type == Line) {
            const QRectF below = r.translated(0, r.height() + 16);
            r = clashes(below) ? r.translated(0, -r.height() - 2) : below;
        }
        // Only line marks move; bar marks keep their place even when they overlap. A moved box is
        // not checked again.
        placed << r;
        box->setRect(r);
        box->setBrush(MarkBack);
        box->setPen(QPen(QColor(0x80, 0x80, 0x80)));
        text->setPos(r.left() + 3, r.top() + 1);
        // A Z value of 20 keeps the marks above the series.
        box->setZValue(20);
        m_marks << box;
    }
}

void StatChart::paintTo(QPainter *painter, const QRectF &target)
{
    // Lays out pending marks so an export or print made before the timer fires still has them.
    if (m_marksPending)
        layoutMarks();
    // The chart's scene rectangle is scaled with its aspect ratio kept and centred in target,
    // leaving equal margins on the two sides that are too long.
    const QRectF source = chart()->sceneBoundingRect();
    QSizeF size = source.size();
    size.scale(target.size(), Qt::KeepAspectRatio);
    const QRectF into(target.left() + (target.width() - size.width()) / 2,
                      target.top() + (target.height() - size.height()) / 2, size.width(), size.height());
    scene()->render(painter, into, source, Qt::KeepAspectRatio);
}

// ---------------------------------------------------------------- export

namespace {
bool writeWith(const QString &path, QString *error, const std::function<bool(QIODevice *)> &write)
{
    // QSaveFile writes to a temporary file and replaces path only on commit, so a failed export
    // leaves an existing file as it was. error must point to a string; a writer that fails without
    // a message gets a generic one.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        *error = file.errorString();
        return false;
    }
    if (!write(&file)) {
        file.cancelWriting();
        if (error->isEmpty())
            *error = QStringLiteral("无法写入文件");
        return false;
    }
    if (!file.commit()) {
        *error = file.errorString();
        return false;
    }
    return true;
}
} // namespace

bool ExportChartPng(StatChart *chart, const QString &path, QString *error)
{
    return writeWith(path, error, [chart](QIODevice *out) {
        // Twice the screen size, so the picture stays sharp when printed or zoomed.
        QImage image(chart->chart()->size().toSize() * 2, QImage::Format_ARGB32);
        // Filled white first, so areas the chart leaves unpainted are not transparent in the PNG.
        image.fill(Qt::white);
        QPainter p(&image);
        p.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
        chart->paintTo(&p, QRectF(QPointF(0, 0), image.size()));
        p.end();
        return image.save(out, "PNG");
    });
}

bool ExportChartPdf(StatChart *chart, const QString &path, QString *error)
{
    return writeWith(path, error, [chart](QIODevice *out) {
        // A4 landscape with 15 mm margins at 300 dpi. width() and height() give the printable area
        // in device pixels, which the chart is fitted into.
        QPdfWriter pdf(out);
        pdf.setPageSize(QPageSize(QPageSize::A4));
        pdf.setPageOrientation(QPageLayout::Landscape);
        pdf.setPageMargins(QMarginsF(15, 15, 15, 15), QPageLayout::Millimeter);
        pdf.setResolution(300);
        pdf.setTitle(chart->title());
        QPainter p;
        if (!p.begin(&pdf))
            return false;
        chart->paintTo(&p, QRectF(0, 0, pdf.width(), pdf.height()));
        return p.end();
    });
}

// ---------------------------------------------------------------- print preview

TFrmChartPreview::TFrmChartPreview(StatChart *chart, QWidget *parent)
    : QDialog(parent), m_chart(chart), m_printer(new QPrinter(QPrinter::HighResolution))
{
    setObjectName(QStringLiteral("FrmChartPreview"));
    setWindowTitle(QStringLiteral("打印预览"));
    // The same page setup as the PDF export, so preview, print and PDF match.
    m_printer->setPageSize(QPageSize(QPageSize::A4));
    m_printer->setPageOrientation(QPageLayout::Landscape);
    m_printer->setPageMargins(QMarginsF(15, 15, 15, 15), QPageLayout::Millimeter);
    m_printer->setDocName(chart->title());

    m_preview = new QPrintPreviewWidget(m_printer, this);
    m_preview->setObjectName(QStringLiteral("PreviewChart"));
    // The preview emits this whenever it needs the page, and print() emits it again for the real
    // printer. The chart is fitted into the paint rectangle measured from its origin.
    connect(m_preview, &QPrintPreviewWidget::paintRequested, this, [this](QPrinter *printer) {
        QPainter p(printer);
        const QRectF page = printer->pageLayout().paintRectPixels(printer->resolution());
        m_chart->paintTo(&p, QRectF(QPointF(0, 0), page.size()));
    });

    auto *bar = new QToolBar(this);
    bar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    const auto add = [&](const QString &text, const char *name, auto slot) {
        QAction *a = bar->addAction(text, this, slot);
        a->setObjectName(QLatin1String(name));
        return a;
    };
    add(QStringLiteral("打印"), "ActPrint", &TFrmChartPreview::PrintChart);
    add(QStringLiteral("导出PDF"), "ActExportPdf", &TFrmChartPreview::ExportPdf);
    add(QStringLiteral("导出PNG"), "ActExportPng", &TFrmChartPreview::ExportPng);
    bar->addSeparator();
    add(QStringLiteral("放大"), "ActZoomIn", [this] { m_preview->zoomIn(); });
    add(QStringLiteral("缩小"), "ActZoomOut", [this] { m_preview->zoomOut(); });
    add(QStringLiteral("整页"), "ActFitPage", [this] { m_preview->fitInView(); });
    bar->addSeparator();
    add(QStringLiteral("关闭"), "ActClose", &QDialog::reject);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(bar);
    layout->addWidget(m_preview, 1);
    resize(900, 680);
}

TFrmChartPreview::~TFrmChartPreview()
{
    delete m_preview; // it paints on the printer, so it goes first
    delete m_printer;
}

void TFrmChartPreview::PrintChart()
{
    // The print dialog edits m_printer itself, so print() uses whatever the user chose.
    QPrintDialog dialog(m_printer, this);
    if (RunModal(&dialog) == QDialog::Accepted)
        m_preview->print();
}

void TFrmChartPreview::ExportPdf() { exportTo(QStringLiteral("pdf"), QStringLiteral("PDF 文件 (*.pdf)")); }

void TFrmChartPreview::ExportPng() { exportTo(QStringLiteral("png"), QStringLiteral("PNG 图片 (*.png)")); }

void TFrmChartPreview::exportTo(const QString &suffix, const QString &filter)
{
    // The default file name is the chart title, or 统计图 when the title is blank, in the user's
    // Documents folder.
    QString name = m_chart->title().trimmed();
    if (name.isEmpty())
        name = QStringLiteral("统计图");
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    QFileDialog dialog(this, QStringLiteral("导出"), folder, filter);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setDefaultSuffix(suffix);
    dialog.selectFile(name + QLatin1Char('.') + suffix);
    if (RunModal(&dialog) != QDialog::Accepted)
        return;
    const QString path = dialog.selectedFiles().value(0);
    if (path.isEmpty())
        return;
    QString error;
    // The suffix alone picks the writer. The outcome is reported either way, with the error text
    // on failure.
    const bool ok = suffix == QLatin1String("pdf") ? ExportChartPdf(m_chart, path, &error)
                                                   : ExportChartPng(m_chart, path, &error);
    if (ok)
        Messages::info(QStringLiteral("图表已导出到：") + QDir::toNativeSeparators(path), this);
    else
        Messages::show(QStringLiteral("图表导出失败：") + error, QStringLiteral("提示"), MsgIcon::Warning,
                       MsgButtons::OK, this);
}

// ---------------------------------------------------------------- window frame

TChartForm::TChartForm(QWidget *parent) : QDialog(parent), m_query(new TADOClass)
{
    setFixedSize(720, 591);

    auto *panel = new QWidget(this);
    panel->setObjectName(QStringLiteral("PanelTop"));
    panel->setFixedHeight(70);
    Label1 = new QLabel(QStringLiteral("帐    套："), panel);
    Label1->setObjectName(QStringLiteral("Label1"));
    CBXItem = new QComboBox(panel);
    CBXItem->setObjectName(QStringLiteral("CBXItem"));
    CBXItem->setAccessibleName(QStringLiteral("帐    套"));
    Label1->setBuddy(CBXItem);
    Label2 = new QLabel(QStringLiteral("统计条件："), panel);
    Label2->setObjectName(QStringLiteral("Label2"));
    CBXSumIF = new QComboBox(panel);
    CBXSumIF->setObjectName(QStringLiteral("CBXSumIF"));
    CBXSumIF->setAccessibleName(QStringLiteral("统计条件"));
    Label2->setBuddy(CBXSumIF);
    for (QComboBox *box : {CBXItem, CBXSumIF}) {
        box->setFixedWidth(230);
        box->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    }

    RadioGroupChart = new QGroupBox(QStringLiteral("图形选项"), panel);
    RadioGroupChart->setObjectName(QStringLiteral("RadioGroupChart"));
    m_chartTypes = new QButtonGroup(this);
    auto *radios = new QHBoxLayout(RadioGroupChart);
    radios->setContentsMargins(8, 2, 8, 4);
    // Ids 0, 1, 2 follow the button order and fall in the range SetType accepts.
    int id = 0;
    for (const QString &t : {QStringLiteral("矩形图"), QStringLiteral("曲线图"), QStringLiteral("饼形图")}) {
        auto *b = new QRadioButton(t, RadioGroupChart);
        m_chartTypes->addButton(b, id++);
        radios->addWidget(b);
    }
    m_chartTypes->button(0)->setChecked(true);

    BtnPrint = new QToolButton(panel);
    BtnPrint->setObjectName(QStringLiteral("BtnPrint"));
    BtnPrint->setText(QStringLiteral("打印"));
    BtnPrint->setIcon(QIcon(QStringLiteral(":/images/chart_print.svg")));
    BtnPrint->setIconSize(QSize(20, 20));
    BtnPrint->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    BtnPrint->setFixedSize(72, 30);
    BtnCancel = new QPushButton(QStringLiteral("关闭"), panel);
    BtnCancel->setObjectName(QStringLiteral("BtnCancel"));
    BtnCancel->setAutoDefault(false);
    BtnCancel->setFixedSize(72, 30);

    auto *grid = new QGridLayout(panel);
    grid->setContentsMargins(10, 6, 10, 6);
    grid->setHorizontalSpacing(6);
    grid->setVerticalSpacing(4);
    grid->addWidget(Label1, 0, 0);
    grid->addWidget(CBXItem, 0, 1);
    grid->addWidget(Label2, 1, 0);
    grid->addWidget(CBXSumIF, 1, 1);
    grid->addItem(new QSpacerItem(12, 1), 0, 2);
    grid->addWidget(RadioGroupChart, 0, 3, 2, 1);
    grid->setColumnStretch(4, 1);
    grid->addWidget(BtnPrint, 0, 5, 2, 1, Qt::AlignVCenter);
    grid->addWidget(BtnCancel, 0, 6, 2, 1, Qt::AlignVCenter);

    m_chart = new StatChart(this);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(panel);
    layout->addWidget(m_chart, 1);

    // A change to either list redraws through DrawChart with the condition's current index.
    connect(CBXItem, &QComboBox::currentIndexChanged, this, &TChartForm::CBXSumIFChange);
    connect(CBXSumIF, &QComboBox::currentIndexChanged, this, &TChartForm::CBXSumIFChange);
    // idToggled fires for the button turned off as well as the one turned on; acting only on the
    // second sets the type once per click.
    connect(m_chartTypes, &QButtonGroup::idToggled, this, [this](int, bool on) {
        if (on)
            RadioGroupChartClick();
    });
    connect(BtnPrint, &QToolButton::clicked, this, &TChartForm::BtnPrintClick);
    connect(BtnCancel, &QPushButton::clicked, this, &QDialog::reject);

    // Centred on the primary screen's free area; the move is skipped when there is no screen.
    if (const QScreen *s = QGuiApplication::primaryScreen())
        move(s->availableGeometry().center() - rect().center());
}

void TChartForm::CBXSumIFChange() { DrawChart(CBXSumIF->currentIndex()); }

void TChartForm::RadioGroupChartClick() { m_chart->SetType(m_chartTypes->checkedId()); }

void TChartForm::BtnPrintClick()
{
    TFrmChartPreview preview(m_chart, this);
    RunModal(&preview);
}

// m_query is a plain pointer with no parent, so it is deleted here.
TChartForm::~TChartForm() { delete m_query; }

void TChartForm::FillLists(const QString &table, const QString &nameColumn, const QStringList &conditions)
{
    // Signals are blocked so refilling the lists does not start a draw while they are half filled.
    const QSignalBlocker blockItems(CBXItem);
    const QSignalBlocker blockKinds(CBXSumIF);
    TableStore::openAll(*m_query, table);
    CBXItem->clear();
    Dataset *q = m_query->Query;
    for (q->First(); !q->Eof(); q->Next())
        CBXItem->addItem(q->AsString(nameColumn));
    // The first item is selected when there is one. The condition is left unselected so nothing is
    // drawn until the user picks a condition.
    CBXItem->setCurrentIndex(CBXItem->count() > 0 ? 0 : -1);
    CBXSumIF->clear();
    CBXSumIF->addItems(conditions);
    CBXSumIF->setCurrentIndex(-1);
}

int TChartForm::ItemIDAt(const QString &table, int position) { return TableStore::itemIdAt(table, position); }

QString TChartForm::MonthLabel(int month) { return QString::number(month) + QStringLiteral("月"); }

// The query must return Mon and Sum_Cost. Months outside 1..12 are skipped, a later row for a
// month overwrites an earlier one, and a month with no row stays 0. Twelve points, labelled 1月 to
// 12月, are always added.
void TChartForm::AddMonthlySums(const QString &sql, const QVariantList &params)
{
    m_query->SetSQL(sql, params);
    m_query->Execute(m_query->GetSQL(), QStringLiteral("Search"));
    std::array<double, 12> sums{};
    Dataset *q = m_query->Query;
    for (q->First(); !q->Eof(); q->Next())
        if (const int m = q->AsString(QStringLiteral("Mon")).toInt(); m >= 1 && m <= 12)
            sums[m - 1] = RunningTotals::number(q->AsString(QStringLiteral("Sum_Cost")));
    QList<ChartPoint> points;
    for (int m = 1; m <= 12; ++m)
        points.append({sums[m - 1], MonthLabel(m)});
    m_chart->AddPoints(points);
}

// open runs once per month. Only the first row's Sum_Cost is read, and an empty result counts as
// 0.
void TChartForm::AddMonthlySums(const std::function<void(TADOClass &, int month)> &open)
{
    Dataset *q = m_query->Query;
    QList<ChartPoint> points;
    for (int m = 1; m <= 12; ++m) {
        open(*m_query, m);
        q->First();
        points.append({q->Eof() ? 0.0 : RunningTotals::number(q->AsString(QStringLiteral("Sum_Cost"))), MonthLabel(m)});
    }
    m_chart->AddPoints(points);
}

// Rows carry Name, Total and Cnt. Names are merged case-insensitively through addGroup, and the
// totals are formatted with totalFormat.
void TChartForm::AddPersonTotals(const QString &sql, const QVariantList &params, const QString &totalFormat)
{
    m_query->SetSQL(sql, params);
    m_query->Execute(m_query->GetSQL(), QStringLiteral("Search"));
    Dataset *q = m_query->Query;
    RunningTotals totals(totalFormat);
    for (q->First(); !q->Eof(); q->Next())
        totals.addGroup(q->AsString(QStringLiteral("Name")), q->AsString(QStringLiteral("Total")),
                        q->AsString(QStringLiteral("Cnt")).toLongLong());
    m_chart->AddPoints(totals.points());
}

void TChartForm::AddPersonTotals(const std::function<void(TADOClass &)> &open, const QString &personColumn,
                                 const QString &valueColumn, const QString &totalFormat)
{
    open(*m_query);
    Dataset *q = m_query->Query;
    // With no rows the chart is left as it was. Otherwise each row's value is added under its
    // person, with repeated names summed case-insensitively.
    if (q->RecordCount() == 0)
        return;
    RunningTotals totals(totalFormat);
    for (q->First(); !q->Eof(); q->Next())
        totals.add(q->AsString(personColumn), q->AsString(valueColumn));
    m_chart->AddPoints(totals.points());
}
