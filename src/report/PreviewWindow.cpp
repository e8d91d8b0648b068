/*
 * Shows a prepared report in a dialog: the toolbar drives zoom, page navigation, find, page setup,
 * print and export, and a scrolled PageView paints the current page from the report's prepared
 * PageModel. Most navigation ends in updateView, which clamps m_page to the page count and
 * refreshes the spin box, label, status line, outline and the view's page and scale. Find collects
 * (page, item) matches once per search text and then steps through them cyclically; reprepare
 * drops them because a new layout renumbers pages and items. printPages draws a page range on a
 * printer through one PagePainter shared by all pages.
 */
#include "PreviewWindow.h"
#include "Exporters.h"
#include "Messages.h"
#include "Modal.h"
#include "Report.h"
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QRadioButton>
#include <QScrollArea>
#include <QSpinBox>
#include <QSplitter>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>

namespace rpt {

// Paints one page inside a 10-pixel grey border at m_k pixels per millimetre, reading the model
// from the report on every paint and size query rather than keeping a copy of the pages.
class PageView : public QWidget {
public:
    PageView(Report *r, QWidget *parent) : QWidget(parent), m_report(r) { setObjectName("PageView"); }
    void setPage(int p)
    {
        m_page = p;
        update();
    }
    void setScale(double pxPerMm)
    {
        m_k = pxPerMm;
        // Resizing, not just repainting, lets the scroll area's scrollbars follow the new scale.
        resize(sizeHint());
        update();
    }
    void setHighlight(const QString &h)
    {
        m_highlight = h;
        update();
    }
    QSize sizeHint() const override
    {
        // Page size in pixels plus 10 on each side; an index out of range, as in an empty report,
        // falls back to A4 (210 × 297 mm). At 96 dpi and 100 %: int(210 × 3.7795) + 20 = 813
        // pixels wide.
        const PageModel &m = m_report->prepared();
        if (m_page < 0 || m_page >= m.pages.size())
            return QSize(int(210 * m_k) + 20, int(297 * m_k) + 20);
        return QSize(int(m.pages.width(m_page) * m_k) + 20, int(m.pages.height(m_page) * m_k) + 20);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.fillRect(rect(), QColor(128, 128, 128));
        const PageModel &m = m_report->prepared();
        // Reading from PageList unpacks the page into a copy; an index out of range draws a blank
        // default A4 page.
        const Page pg = m_page >= 0 && m_page < m.pages.size() ? m.pages[m_page] : Page();
        p.fillRect(QRectF(10, 10, pg.width * m_k, pg.height * m_k), Qt::white);
        // drawPage puts the page's top left at the painter's origin, so the origin is moved onto
        // the white sheet.
        p.translate(10, 10);
        drawPage(p, m, pg, m_k, m_highlight);
    }

private:
    Report *m_report;
    int m_page = 0;
    // 96 dpi until the first setScale.
    double m_k = 96 / 25.4;
    QString m_highlight;
};

namespace {
// Pixels per millimetre at 100 %: the screen's own resolution.
double screenPxPerMm(QWidget *w) { return w->logicalDpiX() / 25.4; }
} // namespace

PreviewWindow::PreviewWindow(Report *report, QWidget *parent) : QDialog(parent), m_report(report)
{
    setObjectName("ReportPreview");
    setWindowTitle(QStringLiteral("预览"));
    setWindowFlag(Qt::WindowMaximizeButtonHint);
    resize(1000, 760);
    auto *lay = new QVBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    auto *tb = new QToolBar(this);
    tb->setToolButtonStyle(Qt::ToolButtonTextOnly);
    lay->addWidget(tb);

    // Adds a named toolbar action; using this as the connection context ends the connection with
    // the window.
    auto addButton = [&](const char *name, const QString &text, auto fn) {
        QAction *a = tb->addAction(text);
        a->setObjectName(QLatin1String(name));
        connect(a, &QAction::triggered, this, fn);
        return a;
    };
    addButton("BtnPrint", QStringLiteral("打印"), [this] { print(); });
    auto *exportBtn = new QToolButton(tb);
    exportBtn->setObjectName("BtnExport");
    exportBtn->setText(QStringLiteral("导出"));
    exportBtn->setPopupMode(QToolButton::InstantPopup);
    auto *menu = new QMenu(exportBtn);
    menu->addAction(QStringLiteral("PDF文件..."), this, [this] { exportTo("pdf"); });
    menu->addAction(QStringLiteral("Excel文件..."), this, [this] { exportTo("xlsx"); });
    menu->addAction(QStringLiteral("RTF文件..."), this, [this] { exportTo("rtf"); });
    exportBtn->setMenu(menu);
    tb->addWidget(exportBtn);
    addButton("BtnPageSetup", QStringLiteral("页面设置"), [this] { pageSetup(); });
    tb->addSeparator();

    m_zoomBox = new QComboBox(tb);
    m_zoomBox->setObjectName("ZoomBox");
    m_zoomBox->setAccessibleName(QStringLiteral("缩放"));
    // Item data holds the zoom factor; the two fit entries carry -1 and -2, which the activated
    // handler below turns into fitWidth and fitPage.
    for (int z : {25, 50, 75, 100, 150, 200, 300})
        m_zoomBox->addItem(QStringLiteral("%1%").arg(z), z / 100.0);
    m_zoomBox->addItem(QStringLiteral("页宽"), -1.0);
    m_zoomBox->addItem(QStringLiteral("整页"), -2.0);
    // Index 3 is the 100 % entry, matching m_zoom's initial 1.0.
    m_zoomBox->setCurrentIndex(3);
    tb->addWidget(m_zoomBox);
    // activated fires on user choices only, so setZoom's own setCurrentIndex does not come back
    // here.
    connect(m_zoomBox, &QComboBox::activated, this, [this](int i) {
        const double z = m_zoomBox->itemData(i).toDouble();
        if (z == -1.0)
            fitWidth();
        else if (z == -2.0)
            fitPage();
        else
            setZoom(z);
    });
    tb->addSeparator();
    addButton("BtnFirst", QStringLiteral("首页"), [this] { showPage(0); });
    addButton("BtnPrior", QStringLiteral("上一页"), [this] { showPage(m_page - 1); });
    m_pageSpin = new QSpinBox(tb);
    m_pageSpin->setObjectName("PageSpin");
    m_pageSpin->setAccessibleName(QStringLiteral("页码"));
    tb->addWidget(m_pageSpin);
    m_pageLabel = new QLabel(tb);
    tb->addWidget(m_pageLabel);
    // Spin values are 1-based; a value that already shows the current page does nothing.
    connect(m_pageSpin, &QSpinBox::valueChanged, this, [this](int v) {
        if (v - 1 != m_page)
            showPage(v - 1);
    });
    addButton("BtnNext", QStringLiteral("下一页"), [this] { showPage(m_page + 1); });
    // On an empty report this asks for page -1, which showPage ignores.
    addButton("BtnLast", QStringLiteral("末页"), [this] { showPage(pageCount() - 1); });
    tb->addSeparator();
    m_find = new QLineEdit(tb);
    m_find->setObjectName("FindEdit");
    m_find->setAccessibleName(QStringLiteral("查找"));
    m_find->setPlaceholderText(QStringLiteral("查找"));
    m_find->setMaximumWidth(160);
    tb->addWidget(m_find);
    connect(m_find, &QLineEdit::returnPressed, this, [this] { findNext(m_find->text()); });
    addButton("BtnFindNext", QStringLiteral("查找下一个"), [this] { findNext(m_find->text()); });
    addButton("BtnFindPrev", QStringLiteral("查找上一个"), [this] { findPrevious(m_find->text()); });
    tb->addSeparator();
    addButton("BtnClose", QStringLiteral("关闭"), [this] { reject(); });

    auto *split = new QSplitter(this);
    m_outline = new QTreeWidget(split);
    m_outline->setObjectName("Outline");
    m_outline->setHeaderLabel(QStringLiteral("大纲"));
    // Each outline item keeps its page number under Qt::UserRole, set in updateView.
    connect(m_outline, &QTreeWidget::itemClicked, this,
            [this](QTreeWidgetItem *it) { showPage(it->data(0, Qt::UserRole).toInt()); });
    m_scroll = new QScrollArea(split);
    m_scroll->setAlignment(Qt::AlignHCenter);
    m_view = new PageView(report, m_scroll);
    m_scroll->setWidget(m_view);
    split->setStretchFactor(1, 1);
    split->setSizes({180, 820});
    lay->addWidget(split, 1);
    m_status = new QLabel(this);
    m_status->setObjectName("Status");
    m_status->setContentsMargins(6, 2, 6, 2);
    lay->addWidget(m_status);
    // Called last because it touches every widget built above.
    updateView();
}

int PreviewWindow::pageCount() const { return m_report->prepared().pageCount(); }

void PreviewWindow::updateView()
{
    const int n = pageCount();
    // For n = 0 the range is 0..0, so m_page becomes 0.
    m_page = std::clamp(m_page, 0, std::max(0, n - 1));
    // Without blocking, setValue would emit valueChanged and re-enter showPage and updateView.
    m_pageSpin->blockSignals(true);
    // An empty report gets range 0..0 and shows 0; otherwise 1..n.
    m_pageSpin->setRange(n ? 1 : 0, std::max(n, 0));
    m_pageSpin->setValue(n ? m_page + 1 : 0);
    m_pageSpin->blockSignals(false);
    m_pageLabel->setText(QStringLiteral(" / %1 ").arg(n));
    m_view->setPage(m_page);
    m_view->setScale(screenPxPerMm(this) * m_zoom);
    m_status->setText(n ? QStringLiteral("第 %1 页 共 %2 页").arg(m_page + 1).arg(n) : QStringLiteral("报表是空的"));

    // parents holds the chain of ancestors, one per level; trimming it to o.level entries makes
    // the new item a child of the last level o.level − 1 item. Levels 0, 1, 1, 0 give A, A › B, A
    // › C, D; a jump from 0 to 2 nests under the level 0 item, since nothing is trimmed.
    m_outline->clear();
    QList<QTreeWidgetItem *> parents;
    for (const OutlineEntry &o : m_report->prepared().outline) {
        QTreeWidgetItem *it = nullptr;
        while (parents.size() > o.level)
            parents.removeLast();
        if (parents.isEmpty())
            it = new QTreeWidgetItem(m_outline);
        else
            it = new QTreeWidgetItem(parents.last());
        it->setText(0, o.title);
        it->setData(0, Qt::UserRole, o.page);
        parents << it;
    }
    // The outline pane is hidden when the report has no outline entries.
    m_outline->setVisible(m_outline->topLevelItemCount() > 0);
}

void PreviewWindow::setZoom(double z)
{
    // Limits zoom to 10 %–800 %.
    m_zoom = std::clamp(z, 0.1, 8.0);
    // findData matches the factor exactly, so only the listed factors select an entry; others,
    // such as fit results, go to the edit text as a truncated percentage (0.876 → 87%).
    const int i = m_zoomBox->findData(m_zoom);
    if (i >= 0)
        m_zoomBox->setCurrentIndex(i);
    else
        m_zoomBox->setEditText(QStringLiteral("%1%").arg(int(m_zoom * 100)));
    m_view->setScale(screenPxPerMm(this) * m_zoom);
}

void PreviewWindow::fitWidth()
{
    const PageModel &m = m_report->prepared();
    const double w = m.pages.isEmpty() ? 210 : m.pages.width(m_page);
    // The 24 pixels cover the view's 10-pixel border on each side with some room to spare. With an
    // 824-pixel viewport at 96 dpi on A4: 800 / 793.7 ≈ 1.008.
    setZoom((m_scroll->viewport()->width() - 24) / (w * screenPxPerMm(this)));
}

void PreviewWindow::fitPage()
{
    const PageModel &m = m_report->prepared();
    const double w = m.pages.isEmpty() ? 210 : m.pages.width(m_page);
    const double h = m.pages.isEmpty() ? 297 : m.pages.height(m_page);
    const double k = screenPxPerMm(this);
    // The smaller of the width and height factors, so the whole page fits both ways.
    setZoom(std::min((m_scroll->viewport()->width() - 24) / (w * k), (m_scroll->viewport()->height() - 24) / (h * k)));
}

void PreviewWindow::showPage(int page)
{
    // Out-of-range requests are ignored, which keeps first/prior/next/last inside the report and
    // makes them no-ops when it is empty.
    if (page < 0 || page >= pageCount())
        return;
    m_page = page;
    updateView();
}

bool PreviewWindow::find(const QString &text, int direction)
{
    if (text.isEmpty())
        return false;
    // The match list is rebuilt only when the text changes; repeated calls with the same text just
    // step through it.
    if (text != m_matchText) {
        m_matchText = text;
        m_matches.clear();
        const PageModel &m = m_report->prepared();
        for (int p = 0; p < m.pages.size(); ++p) {
            // Each page is unpacked once here rather than once per item.
            const Page pg = m.pages[p]; // unpacked once per page
            for (int i = 0; i < pg.items.size(); ++i) {
                const PageItem &it = pg.items[i];
                // Only text items are searched, case-insensitively, each on its own.
                if (it.kind == PageItem::Text && it.text.contains(text, Qt::CaseInsensitive))
                    m_matches.append({p, i});
            }
        }
        // Starting at −1 makes the first forward step land on match 0; starting at size makes the
        // first backward step land on the last match.
        m_match = -1;
        if (direction < 0)
            m_match = int(m_matches.size());
    }
    // The highlight is set even when nothing matches.
    m_view->setHighlight(text);
    if (m_matches.isEmpty()) {
        m_status->setText(QStringLiteral("未找到“%1”").arg(text));
        return false;
    }
    // Wraps both ways: with 3 matches, +1 from 2 gives (2 + 1 + 3) % 3 = 0, and −1 from 0 gives (0
    // − 1 + 3) % 3 = 2; adding the size keeps the left operand non-negative, since % of a negative
    // int is negative in C++.
    m_match = (m_match + direction + int(m_matches.size())) % int(m_matches.size());
    showPage(m_matches[m_match].first);
    // Set after showPage, whose updateView overwrites the status line.
    m_status->setText(QStringLiteral("第 %1 页 共 %2 页　找到 %3/%4")
                          .arg(m_page + 1)
                          .arg(pageCount())
                          .arg(m_match + 1)
                          .arg(m_matches.size()));
    return true;
}

bool PreviewWindow::findNext(const QString &text) { return find(text, +1); }
bool PreviewWindow::findPrevious(const QString &text) { return find(text, -1); }

void PreviewWindow::reprepare()
{
    prepareWithProgress(m_report, this);
    // Stored (page, item) pairs belong to the old layout; clearing m_matchText forces the next
    // find to search again.
    m_matchText.clear();
    m_matches.clear();
    updateView();
}

void PreviewWindow::pageSetup()
{
    // The template's page setup is edited in place, but only after the dialog is accepted.
    PageSetup &ps = m_report->templ().page;
    QDialog d(this);
    d.setObjectName("PageSetupDialog");
    d.setWindowTitle(QStringLiteral("页面设置"));
    auto *form = new QFormLayout(&d);
    auto *paper = new QComboBox(&d);
    paper->setObjectName("CBXPaper");
    paper->setAccessibleName(QStringLiteral("纸张"));
    for (const char *p : {"A3", "A4", "A5", "B5", "Letter"})
        paper->addItem(QLatin1String(p));
    paper->setCurrentText(ps.paper);
    form->addRow(QStringLiteral("纸张："), paper);
    auto *portrait = new QRadioButton(QStringLiteral("纵向"), &d);
    auto *landscape = new QRadioButton(QStringLiteral("横向"), &d);
    portrait->setObjectName("RBPortrait");
    landscape->setObjectName("RBLandscape");
    (ps.landscape ? landscape : portrait)->setChecked(true);
    auto *orient = new QHBoxLayout;
    orient->addWidget(portrait);
    orient->addWidget(landscape);
    form->addRow(QStringLiteral("方向："), orient);
    // Margins run left, top, right, bottom, matching values below and the assignments after the
    // dialog.
    QDoubleSpinBox *margins[4];
    const char *names[] = {"左边距", "上边距", "右边距", "下边距"};
    const double values[] = {ps.left, ps.top, ps.right, ps.bottom};
    for (int i = 0; i < 4; ++i) {
        margins[i] = new QDoubleSpinBox(&d);
        margins[i]->setObjectName(QStringLiteral("Margin%1").arg(i));
        margins[i]->setAccessibleName(QString::fromUtf8(names[i]));
        // Margins are limited to 0–80 mm.
        margins[i]->setRange(0, 80);
        margins[i]->setSuffix(QStringLiteral(" mm"));
        margins[i]->setValue(values[i]);
        form->addRow(QString::fromUtf8(names[i]) + QStringLiteral("："), margins[i]);
    }
    auto *bb = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &d);
    connect(bb, &QDialogButtonBox::accepted, &d, &QDialog::accept);
    connect(bb, &QDialogButtonBox::rejected, &d, &QDialog::reject);
    form->addRow(bb);
    // Cancelling leaves the page setup untouched and skips the new layout.
    if (RunModal(&d) != QDialog::Accepted)
        return;
    ps.setPaper(paper->currentText());
    ps.landscape = landscape->isChecked();
    ps.left = margins[0]->value();
    ps.top = margins[1]->value();
    ps.right = margins[2]->value();
    ps.bottom = margins[3]->value();
    // Lays the report out again so the preview reflects the new paper and margins.
    reprepare();
}

void printPages(Report *report, QPrinter *printer, int from, int to)
{
    const PageModel &m = report->prepared();
    printer->setFullPage(true);
    QPainter p;
    std::unique_ptr<PagePainter> draw; // one for all pages: what they share is set up once
    bool first = true;
    // The range is clipped to existing pages; an empty range never begins painting.
    for (int i = std::max(0, from); i <= std::min(to, m.pageCount() - 1); ++i) {
        const Page pg = m.pages[i];
        // QPageSize is given short side first with the orientation separately: a 297 × 210 page
        // becomes 210 × 297 landscape.
        const bool land = pg.width > pg.height;
        // Set before begin for the first page and before newPage for later ones, so each printed
        // page takes its own size.
        printer->setPageLayout(QPageLayout(
            QPageSize(QSizeF(land ? pg.height : pg.width, land ? pg.width : pg.height), QPageSize::Millimeter),
            land ? QPageLayout::Landscape : QPageLayout::Portrait, QMarginsF()));
        if (first) {
            // When the printer cannot begin, nothing is printed.
            if (!p.begin(printer))
                return;
            // The PagePainter is made once the painter targets the printer, at its resolution: 600
            // dpi gives about 23.6 px/mm.
            draw = std::make_unique<PagePainter>(p, printer->resolution() / 25.4);
            first = false;
        } else {
            printer->newPage();
        }
        draw->draw(m, pg);
    }
    // end only follows a begin that succeeded.
    if (!first)
        p.end();
}

void PreviewWindow::print() { m_report->Print(this); }

void PreviewWindow::exportTo(const QString &kind)
{
    // Any kind other than "pdf" or "xlsx" is treated as RTF, both in the filter and the export
    // call.
    const QString filter = kind == u"pdf" ? QStringLiteral("PDF文件(*.pdf)")
        : kind == u"xlsx"                 ? QStringLiteral("Excel文件(*.xlsx)")
                                          : QStringLiteral("RTF文件(*.rtf)");
    QFileDialog dlg(this, QStringLiteral("导出"), QString(), filter);
    dlg.setObjectName("ExportDialog");
    dlg.setAcceptMode(QFileDialog::AcceptSave);
    // Added when the chosen name has no suffix.
    dlg.setDefaultSuffix(kind);
    dlg.setOption(QFileDialog::DontUseNativeDialog);
    if (RunModal(&dlg) != QDialog::Accepted || dlg.selectedFiles().isEmpty())
        return;
    const QString path = dlg.selectedFiles().first();
    const bool ok = kind == u"pdf" ? m_report->ExportPdf(path)
        : kind == u"xlsx"          ? m_report->ExportXlsx(path)
                                   : m_report->ExportRtf(path);
    if (!ok)
        Messages::info(QStringLiteral("导出失败：%1").arg(m_report->lastError()), this);
    else
        m_status->setText(QStringLiteral("已导出到 %1").arg(path));
}

} // namespace rpt
