// The letter statistics chart: the points each condition draws, chart types, print
// preview and its exports.
#include "ChartParts.h"
#include "Fixture.h"
#include "FrmClass.h"
#include "MessageRecorder.h"
#include "ModalDriver.h"
#include "PdfText.h"
#include "RefChart.h"
#include <QBarSeries>
#include <QBarSet>
#include <QButtonGroup>
#include <QComboBox>
#include <QFileDialog>
#include <QGroupBox>
#include <QLineSeries>
#include <QPieSeries>
#include <QPointer>
#include <QRadioButton>
#include <QTest>

using Points = QList<ChartPoint>;
// The metatype declaration lets Points be a QTest data column, read back with QFETCH.
Q_DECLARE_METATYPE(Points)

namespace {
// m(3) gives "3月".
QString m(int month) { return QString::number(month) + QStringLiteral("月"); }

// All twelve months start at zero, and each listed month is set by its number from 1. For example,
// months({{3, 3}}) sets index 2 to 3.
Points months(std::initializer_list<std::pair<int, double>> nonZero)
{
    Points p;
    for (int i = 1; i <= 12; ++i)
        p.append({0, m(i)});
    for (const auto &[month, value] : nonZero)
        p[month - 1].value = value;
    return p;
}

// Two sets. The first holds voided and unvoided letters, an empty and a missing handler,
// one handler in two spellings and a letter without a fee; the second one letter.
void addLetters(const Fixture &f)
{
    // The letters below refer to these sets by item 1 and 2, so those must be the ids these two
    // inserts produce.
    f.insert("R_Item", {{"Year", 2009}, {"CorpName", QStringLiteral("甲建设公司")}});
    f.insert("R_Item", {{"Year", 2009}, {"CorpName", QStringLiteral("乙建设公司")}});
    const struct {
        int item;
        const char *date;
        QVariant cost;
        QVariant handler;
        int voided;
    } letters[] = {
        {1, "2009-01-05", 100.456, QStringLiteral("张三"), 0},
        {1, "2009-01-20", 200, QStringLiteral("张三"), 1},
        {1, "2009-03-10", 50, QString(""), 0},
        {1, "2009-03-11", QVariant(), QStringLiteral("Bob"), 0},
        {1, "2009-03-15", 5, QVariant(), 1},
        {1, "2009-12-31", 10.5, QStringLiteral("bob"), 0},
        {2, "2009-01-01", 100.456, QStringLiteral("王五"), 0},
    };
    for (const auto &l : letters)
        f.insert("R_RefList",
                 {{"ItemID", l.item},
                  {"DateStart", l.date},
                  {"CountCost", l.cost},
                  {"Transactor", l.handler},
                  {"BlankOut", l.voided}});
}

// The chart is found by its object name, so this returns null if no child has that name.
StatChart *chartOf(QWidget *w) { return w->findChild<StatChart *>("ChartRef"); }

// The points every series holds, checked to agree with each other.
Points seriesPoints(StatChart *c)
{
    // The result is empty if any series has the wrong name, if the counts disagree, or if any
    // point differs. Each line point must be (index, value), each pie slice must hold the absolute
    // value, and each slice label must start with the point's label and a space. Comparing the
    // result to the expected points therefore also proves that the series agree.
    const auto *bar = c->SeriesBar;
    const auto *line = c->SeriesLine;
    const auto *pie = c->SeriesPie;
    Points p;
    if (bar->objectName() != "SeriesBar" || line->objectName() != "SeriesLine" || pie->objectName() != "SeriesPie")
        return p;
    const QBarSet *set = bar->barSets().value(0);
    const auto slices = pie->slices();
    if (!set || set->count() != line->count() || set->count() != slices.size())
        return p;
    for (int i = 0; i < set->count(); ++i) {
        const QString label = c->points().value(i).label;
        if (line->at(i) != QPointF(i, set->at(i)) || slices[i]->value() != std::fabs(set->at(i))
            || !slices[i]->label().startsWith(label + QLatin1Char(' ')))
            return {};
        p.append({set->at(i), label});
    }
    return p;
}

void choose(QWidget *w, int set, int kind)
{
    // The chart is read right after these calls, so the window must redraw as soon as either index
    // changes.
    w->findChild<QComboBox *>("CBXItem")->setCurrentIndex(set);
    w->findChild<QComboBox *>("CBXSumIF")->setCurrentIndex(kind);
}

void clickType(QWidget *w, int type)
{
    // The type is the index among the group's radio children. The tests check 0 as bar, 1 as line
    // and 2 as pie.
    const auto radios = w->findChild<QGroupBox *>("RadioGroupChart")->findChildren<QRadioButton *>();
    QTest::mouseClick(radios.at(type), Qt::LeftButton);
}

} // namespace

class TestRefChart : public QObject {
    Q_OBJECT
private slots:
    void opensWithListsAndNoChart();
    void pointsOfEachCondition_data();
    void pointsOfEachCondition();
    void chartTypeOnlyChangesTheDrawing();
    void changingTheSetRedraws();
    void noAccountSetsDrawNothing();
    void failedQueryShowsTheWrapperMessage();
    void previewExportsPdfAndPng();
    void exportFailureSaysSo();
    void runningTotals_data();
    void runningTotals();
};

void TestRefChart::opensWithListsAndNoChart()
{
    Fixture f;
    addLetters(f);
    ModalDriver driver;
    QPointer<TFrmRefChart> opened;
    driver.then<TFrmRefChart>([&opened](TFrmRefChart *w) {
        opened = w;
        [&] {
            QCOMPARE(w->windowTitle(), QStringLiteral("介绍信统计分析"));
            // Besides the title and size, the window opens with no condition chosen (index -1), so
            // it draws no points and shows only the bar series.
            QCOMPARE(w->size(), QSize(720, 591));
            const auto *items = w->findChild<QComboBox *>("CBXItem");
            QCOMPARE(items->count(), 2);
            QCOMPARE(items->itemText(1), QStringLiteral("乙建设公司"));
            QCOMPARE(items->currentIndex(), 0);
            const auto *kinds = w->findChild<QComboBox *>("CBXSumIF");
            QCOMPARE(kinds->count(), 3);
            QCOMPARE(kinds->itemText(2), QStringLiteral("按业务主办人统计"));
            QCOMPARE(kinds->currentIndex(), -1);
            StatChart *c = chartOf(w);
            QVERIFY(c);
            QVERIFY(c->points().isEmpty());
            QCOMPARE(c->type(), int(StatChart::Bar));
            QVERIFY(c->SeriesBar->isVisible() && !c->SeriesLine->isVisible() && !c->SeriesPie->isVisible());
            QVERIFY(w->findChild<QGroupBox *>("RadioGroupChart")->findChildren<QRadioButton *>().at(0)->isChecked());
        }();
        return int(QDialog::Rejected);
    });
    FrmClass::ShowRefChart();
    // shown() records the object names of the dialogs the driver handled.
    QVERIFY(driver.shown().contains("FrmRefChart"));
    QVERIFY(opened.isNull()); // gone once closed
}

void TestRefChart::pointsOfEachCondition_data()
{
    QTest::addColumn<int>("set");
    QTest::addColumn<int>("kind");
    QTest::addColumn<Points>("points");
    QTest::addColumn<QStringList>("someMarks"); // marks of the first points
    QTest::newRow("letters per month, voided counted")
        << 0 << 0 << months({{1, 2}, {3, 3}, {12, 1}}) << QStringList{"2份", "0份", "3份"};
    QTest::newRow("fees per month") << 0 << 1 << months({{1, 300.456}, {3, 55}, {12, 10.5}})
                                    << QStringList{"300.456元", "0元", "55元"};
    // Empty and missing handlers first as one group; Bob/bob one entry under its first
    // spelling; 100.456 + 200 rounds to 300.46 once added; a missing fee counts 0.
    QTest::newRow("fees per handler") << 0 << 2 << Points{{55, ""}, {10.5, "Bob"}, {300.46, QStringLiteral("张三")}}
                                      << QStringList{"55元", "10.5元", "300.46元"};
    // The second set has a single fee, so no addition happens and 100.456 stays as it is.
    QTest::newRow("a single fee is not rounded")
        << 1 << 2 << Points{{100.456, QStringLiteral("王五")}} << QStringList{"100.456元"};
}

void TestRefChart::pointsOfEachCondition()
{
    QFETCH(int, set);
    QFETCH(int, kind);
    QFETCH(Points, points);
    QFETCH(QStringList, someMarks);
    Fixture f;
    addLetters(f);
    MessageRecorder messages;
    TFrmRefChart w;
    choose(&w, set, kind);
    StatChart *c = chartOf(&w);
    QCOMPARE(c->points(), points);
    QCOMPARE(seriesPoints(c), points);
    QCOMPARE(c->title(), QStringLiteral("介绍信统计分析趋势图"));
    // Only the first marks are compared, as many as the row lists.
    QCOMPARE(c->markTexts().mid(0, someMarks.size()), someMarks);
    QCOMPARE(messages.count(), 0);
}

void TestRefChart::chartTypeOnlyChangesTheDrawing()
{
    Fixture f;
    addLetters(f);
    TFrmRefChart w;
    choose(&w, 0, 2);
    StatChart *c = chartOf(&w);
    const Points before = c->points();
    clickType(&w, 2);
    QVERIFY(!c->SeriesBar->isVisible() && !c->SeriesLine->isVisible() && c->SeriesPie->isVisible());
    QCOMPARE(c->points(), before);
    // Each slice shows its label and share: 10.5 of 365.96.
    QCOMPARE(c->markTexts().value(1), QStringLiteral("Bob 2.87%"));
    clickType(&w, 1);
    QVERIFY(!c->SeriesBar->isVisible() && c->SeriesLine->isVisible() && !c->SeriesPie->isVisible());
    QCOMPARE(c->markTexts().value(2), QStringLiteral("300.46元"));
    QCOMPARE(seriesPoints(c), before);
}

void TestRefChart::changingTheSetRedraws()
{
    Fixture f;
    addLetters(f);
    TFrmRefChart w;
    StatChart *c = chartOf(&w);
    // Before any change, the chart has no title.
    QCOMPARE(c->title(), QString());
    // No condition yet: a change of set only clears the chart and titles it.
    w.findChild<QComboBox *>("CBXItem")->setCurrentIndex(1);
    QCOMPARE(c->title(), QStringLiteral("介绍信统计分析趋势图"));
    QVERIFY(c->points().isEmpty());
    choose(&w, 1, 0);
    QCOMPARE(c->points(), months({{1, 1}}));
    w.findChild<QComboBox *>("CBXItem")->setCurrentIndex(0);
    QCOMPARE(c->points(), months({{1, 2}, {3, 3}, {12, 1}}));
}

void TestRefChart::noAccountSetsDrawNothing()
{
    Fixture f;
    MessageRecorder messages;
    TFrmRefChart w;
    QCOMPARE(w.findChild<QComboBox *>("CBXItem")->count(), 0);
    // With no sets, GetItemID gives -1 for index 0.
    QCOMPARE(w.GetItemID(0), -1);
    // Every condition draws nothing without a set, and the pie shows no marks. No message box
    // appears.
    for (int kind : {0, 1, 2}) {
        w.findChild<QComboBox *>("CBXSumIF")->setCurrentIndex(kind);
        QVERIFY(chartOf(&w)->points().isEmpty());
    }
    clickType(&w, 2);
    QVERIFY(chartOf(&w)->markTexts().isEmpty());
    QCOMPARE(messages.count(), 0);
}

void TestRefChart::failedQueryShowsTheWrapperMessage()
{
    Fixture f;
    addLetters(f);
    TFrmRefChart w;
    // The table is dropped after the window has loaded its lists, so only the chart's query fails.
    // It shows exactly one fixed message and leaves the chart empty.
    f.exec("DROP TABLE R_RefList");
    MessageRecorder messages;
    choose(&w, 0, 2);
    QCOMPARE(messages.texts(), QStringList{QStringLiteral("执行SQL查询操作失败，请检查！")});
    QVERIFY(chartOf(&w)->points().isEmpty());
}

void TestRefChart::previewExportsPdfAndPng()
{
    Fixture f;
    addLetters(f);
    TFrmRefChart w;
    w.show();
    // The window is shown and exposed so the chart has a real size before it is printed and
    // exported.
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    choose(&w, 0, 2);
    QTest::qWait(50); // let the chart lay out its marks
    const QString pdf = f.path("chart.pdf");
    const QString png = f.path("chart.png");
    MessageRecorder messages;
    ModalDriver driver;
    // saveAs builds a file-dialog handler that selects the given path and accepts.
    const auto saveAs = [](const QString &path) {
        return [path](QFileDialog *d) {
            d->selectFile(path);
            return int(QDialog::Accepted);
        };
    };
    // The handlers are taken in order: the preview first, then one file dialog for each export
    // action triggered while the preview is open.
    driver.then<TFrmChartPreview>([](TFrmChartPreview *p) {
        p->findChild<QAction *>("ActExportPdf")->trigger();
        p->findChild<QAction *>("ActExportPng")->trigger();
        return int(QDialog::Rejected);
    });
    driver.then<QFileDialog>(saveAs(pdf));
    driver.then<QFileDialog>(saveAs(png));
    QTest::mouseClick(w.findChild<QWidget *>("BtnPrint"), Qt::LeftButton);

    QCOMPARE(messages.texts(),
             (QStringList{QStringLiteral("图表已导出到：") + pdf, QStringLiteral("图表已导出到：") + png}));
    const QString text = PdfText(pdf);
    QVERIFY2(text.contains(QStringLiteral("介绍信统计分析趋势图")), qPrintable(text));
    QVERIFY2(text.contains(QStringLiteral("张三")) && text.contains(QStringLiteral("300.46元")), qPrintable(text));
    const QImage image(png);
    // The PNG is twice the chart's size in pixels.
    QCOMPARE(image.size(), chartOf(&w)->chart()->size().toSize() * 2);
    // Bars are drawn: some pixels are neither white nor grey.
    bool coloured = false;
    for (int y = 0; y < image.height() && !coloured; y += 4)
        for (int x = 0; x < image.width() && !coloured; x += 4) {
            const QColor c = image.pixelColor(x, y);
            // Every fourth pixel in both directions is sampled. White and grey have equal red and
            // blue values, so a difference above 60 can only come from a coloured bar.
            coloured = std::abs(c.red() - c.blue()) > 60;
        }
    QVERIFY(coloured);
}

void TestRefChart::exportFailureSaysSo()
{
    Fixture f;
    addLetters(f);
    TFrmRefChart w;
    choose(&w, 0, 0);
    MessageRecorder messages;
    ModalDriver driver;
    driver.then<TFrmChartPreview>([](TFrmChartPreview *p) {
        p->ExportPdf();
        return int(QDialog::Rejected);
    });
    // The folder in this path does not exist, so the export must fail. The failure shows one
    // warning starting with 图表导出失败：, and no file is left behind.
    const QString path = f.path("no such folder/chart.pdf");
    driver.then<QFileDialog>([path](QFileDialog *d) {
        d->selectFile(path);
        return int(QDialog::Accepted);
    });
    QTest::mouseClick(w.findChild<QWidget *>("BtnPrint"), Qt::LeftButton);
    QCOMPARE(messages.count(), 1);
    QVERIFY(messages.last().text.startsWith(QStringLiteral("图表导出失败：")));
    QCOMPARE(messages.last().icon, MsgIcon::Warning);
    QVERIFY(!QFile::exists(path));
}

// The totals both statistics windows keep per person, in their two rounding formats.
void TestRefChart::runningTotals_data()
{
    QTest::addColumn<QString>("format");
    QTest::addColumn<QStringList>("values");
    QTest::addColumn<double>("total");
    // The first value is kept whole. After that, each add rounds the running sum to the format, so
    // 12.3456 + 1 = 13.3456 becomes 13.35 with "0.##" and stays 13.3456 with "0.######".
    QTest::newRow("first value kept whole") << "0.##" << QStringList{"12.3456"} << 12.3456;
    QTest::newRow("two decimals once added") << "0.##" << QStringList{"12.3456", "1"} << 13.35;
    QTest::newRow("six decimals") << "0.######" << QStringList{"12.3456", "1"} << 13.3456;
    // 0.004, 0.008 -> 0.01, 0.014 -> 0.01, 0.014 -> 0.01 (rounding only the sum would give 0.02)
    QTest::newRow("rounded at every step") << "0.##" << QStringList{"0.004", "0.004", "0.004", "0.004"} << 0.01;
    // An empty string and "abc" count as 0, while " 1 " counts as 1, so the total is 2.5 + 1 =
    // 3.5.
    QTest::newRow("empty and text count 0") << "0.##" << QStringList{"", "abc", "2.5", " 1 "} << 3.5;
}

void TestRefChart::runningTotals()
{
    QFETCH(QString, format);
    QFETCH(QStringList, values);
    QFETCH(double, total);
    RunningTotals totals(format);
    for (const QString &v : values)
        totals.add(QStringLiteral("Ann"), v);
    // All the values go to one person, so there is one point, labelled Ann.
    QCOMPARE(totals.points(), (Points{{total, "Ann"}}));
}

// QTEST_MAIN creates an application object, which the windows and charts need.
QTEST_MAIN(TestRefChart)
#include "test_refchart.moc"
