// The bid statistics chart: the points, titles and marks of each condition, confirmed
// projects only, chart types, and the window's behaviour without a condition or a set.
#include "BidChart.h"
#include "ChartParts.h"
#include "Fixture.h"
#include "FrmClass.h"
#include "MessageRecorder.h"
#include "ModalDriver.h"
#include "PdfText.h"
#include "PubModule.h"
#include <QBarSet>
#include <QBarSeries>
#include <QComboBox>
#include <QFileDialog>
#include <QGroupBox>
#include <QLineSeries>
#include <QPieSeries>
#include <QPointer>
#include <QRadioButton>
#include <QTest>

using Points = QList<ChartPoint>;
// Registered as a metatype so QTest data columns can carry a list of ChartPoint.
Q_DECLARE_METATYPE(Points)

namespace {
// Two sets. The first: two handlers spelled two ways (Bob/bob), an empty and a missing
// person in each grouping column, empty money columns, no project in February but an
// unconfirmed one. The second: one confirmed project.
void addProjects(const Fixture &f)
{
    // The item numbers 1 and 2 below refer to these two sets, in the order they are inserted.
    f.insert("B_Item", {{"Year", 2009}, {"YearText", "2009年"}, {"ItemName", QStringLiteral("2009年投标工程")}});
    f.insert("B_Item", {{"Year", 2010}, {"YearText", "2010年"}, {"ItemName", QStringLiteral("2010年投标工程")}});
    const struct {
        int item;
        int affirmed;
        const char *date;
        QVariant handler, swbr, jsbr, cost, tbf, ystbf, ywtc;
    } projects[] = {
        {1, 1, "2009-01-05", "张三", "李四", "王五", 12.3456, 500, 300, 100},
        {1, 1, "2009-03-10", "张三", "李四", "", 1, 200.004, 150, 50},
        {1, 1, "2009-03-20", QVariant(), "", QVariant(), 2, QVariant(), 20, 7.5},
        {1, 1, "2009-12-31", "Bob", "Bob", "王五", 5, QVariant(), 0, 10},
        {1, 1, "2009-12-01", "bob", QVariant(), "王五", 3, QVariant(), QVariant(), 1.25},
        {1, 0, "2009-02-01", "张三", "李四", "王五", 1000, 1000, 1000, 1000},
        {2, 1, "2010-06-01", "赵六", "赵六", "赵六", 12.3456, 1, 1, 1},
    };
    // A QVariant() field inserts a missing value and "" an empty one, and the grouping rows below
    // expect both to fall in the same group.
    for (const auto &p : projects)
        f.insert("B_BidList",
                 {{"ItemID", p.item},
                  {"BidAffirm", p.affirmed},
                  {"BidDate", p.date},
                  {"ProjectName", QStringLiteral("工程")},
                  {"Transactor", p.handler},
                  {"SWBR", p.swbr},
                  {"JSBR", p.jsbr},
                  {"GcCost", p.cost},
                  {"TBF", p.tbf},
                  {"YSTBF", p.ystbf},
                  {"YWTC", p.ywtc}});
}

// Builds twelve zero points labelled "1月" to "12月", then fills the months given. For example,
// months({{6, 12.3456}}) has only its sixth point non-zero.
Points months(std::initializer_list<std::pair<int, double>> nonZero)
{
    Points p;
    for (int i = 1; i <= 12; ++i)
        p.append({0, QString::number(i) + QStringLiteral("月")});
    for (const auto &[month, value] : nonZero)
        p[month - 1].value = value;
    return p;
}

StatChart *chartOf(QWidget *w) { return w->findChild<StatChart *>("ChartBid"); }
QComboBox *items(QWidget *w) { return w->findChild<QComboBox *>("CBXItem"); }
QComboBox *kinds(QWidget *w) { return w->findChild<QComboBox *>("CBXSumIF"); }

// Picks the set first and the condition second. Either change redraws the chart, so it ends up
// showing both.
void choose(QWidget *w, int set, int kind)
{
    items(w)->setCurrentIndex(set);
    kinds(w)->setCurrentIndex(kind);
}

// The radios are taken in findChildren order, and the checks below show 0 is bar, 1 line and 2
// pie.
void clickType(QWidget *w, int type)
{
    const auto radios = w->findChild<QGroupBox *>("RadioGroupChart")->findChildren<QRadioButton *>();
    QTest::mouseClick(radios.at(type), Qt::LeftButton);
}

// The bar, line and pie series hold the same values as the chart's points.
bool seriesAgree(StatChart *c)
{
    // The first bar set is compared, and a chart with no bar set counts as disagreeing.
    const QBarSet *set = c->SeriesBar->barSets().value(0);
    const auto slices = c->SeriesPie->slices();
    const Points p = c->points();
    if (!set || set->count() != p.size() || c->SeriesLine->count() != p.size() || slices.size() != p.size())
        return false;
    for (int i = 0; i < p.size(); ++i)
        if (set->at(i) != p[i].value || c->SeriesLine->at(i).y() != p[i].value || slices[i]->value() != p[i].value)
            return false;
    return true;
}
} // namespace

class TestBidChart : public QObject {
    Q_OBJECT
private slots:
    void opensWithListsAndNoChart();
    void pointsOfEachCondition_data();
    void pointsOfEachCondition();
    void noConditionOnlyClearsTheChart();
    void chartTypeSwitchesWithoutQuerying();
    void noAccountSetsDrawNothing();
    void printPreviewExportsTheChart();
};

void TestBidChart::opensWithListsAndNoChart()
{
    Fixture f;
    addProjects(f);
    MessageRecorder messages;
    ModalDriver driver;
    QPointer<TFrmBidChart> opened;
    // The step runs while TFrmBidChart is modal. The inner lambda is called at once so that
    // QCOMPARE can return from a void function. Returning Rejected closes the window.
    driver.then<TFrmBidChart>([&opened](TFrmBidChart *w) {
        opened = w;
        [&] {
            QCOMPARE(w->windowTitle(), QStringLiteral("投标项目统计分析"));
            QCOMPARE(w->size(), QSize(720, 591));
            QCOMPARE(items(w)->count(), 2);
            QCOMPARE(items(w)->itemText(1), QStringLiteral("2010年投标工程"));
            QCOMPARE(items(w)->currentIndex(), 0);
            QStringList texts;
            for (int i = 0; i < kinds(w)->count(); ++i)
                texts << kinds(w)->itemText(i);
            QCOMPARE(texts,
                     (QStringList{"业务主办人投标产值分析", "业务主办人应收投标费分析", "业务主办人实收投标费分析",
                                  "业务主办人计提绩效分析", "商务标编制人预算产值分析", "商务标编制人计提绩效分析",
                                  "技术标编制人产值分析", "技术标编制人计提绩效分析", "按月份统计公司投标产值"}));
            // No condition is chosen when the window opens, so the chart starts empty and
            // untitled.
            QCOMPARE(kinds(w)->currentIndex(), -1);
            QCOMPARE(kinds(w)->maxVisibleItems(), 10);
            StatChart *c = chartOf(w);
            QVERIFY(c && c->points().isEmpty());
            QCOMPARE(c->title(), QString());
            QVERIFY(c->SeriesBar->isVisible() && !c->SeriesLine->isVisible() && !c->SeriesPie->isVisible());
        }();
        return int(QDialog::Rejected);
    });
    FrmClass::ShowBidChart();
    // No step is left, so the window really was opened and closed.
    QCOMPARE(driver.pending(), 0);
    QVERIFY(opened.isNull()); // gone once closed
    QCOMPARE(messages.count(), 0);
}

void TestBidChart::pointsOfEachCondition_data()
{
    QTest::addColumn<int>("set");
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("title");
    QTest::addColumn<Points>("points");
    QTest::addColumn<QStringList>("marks");
    // Row 0 works out as follows. Project 3 with no handler gives 2. Bob and bob give 5 + 3 = 8.
    // 张三 gives 12.3456 + 1 = 13.3456, and the unconfirmed 1000 is left out. The value keeps its
    // decimals, while the mark shows three.
    const QString zhang = QStringLiteral("张三");
    // Missing and empty names form one group, first; Bob and bob one group under the
    // first spelling; the unconfirmed project of 1000 counts nowhere.
    QTest::newRow("0: handler value keeps six decimals")
        << 0 << 0 << "业务主办人投标产值分析图" << Points{{2, ""}, {8, "Bob"}, {13.3456, zhang}}
        << QStringList{"2万元", "8万元", "13.346万元"};
    // 张三 gets 500 + 200.004, which comes out as exactly 700. The Bob group and the empty group get
    // 0 because all of their fees are missing.
    QTest::newRow("1: receivable fee, empty counts 0")
        << 0 << 1 << "业务主办人应收投标费分析图" << Points{{0, ""}, {0, "Bob"}, {700, zhang}}
        << QStringList{"0元", "0元", "700元"};
    // The empty group is 20 and 张三 is 300 + 150. Bob's 0 and bob's missing value sum to 0.
    QTest::newRow("2: received fee") << 0 << 2 << "业务主办人实收投标费分析图"
                                     << Points{{20, ""}, {0, "Bob"}, {450, zhang}}
                                     << QStringList{"20元", "0元", "450元"};
    // Bob is 10 + 1.25 and 张三 is 100 + 50.
    QTest::newRow("3: performance pay") << 0 << 3 << "业务主办人计提绩效分析图"
                                        << Points{{7.5, ""}, {11.25, "Bob"}, {150, zhang}}
                                        << QStringList{"7.5元", "11.25元", "150元"};
    // Grouped by SWBR. The empty group is project 3 (2) plus bob's project with no SWBR (3),
    // giving 5. 李四 is 12.3456 + 1 = 13.3456, kept as 13.35.
    QTest::newRow("4: commercial compiler value keeps two decimals")
        << 0 << 4 << "商务标编制人预算产值分析" << Points{{5, ""}, {5, "Bob"}, {13.35, QStringLiteral("李四")}}
        << QStringList{"5万元", "5万元", "13.35万元"};
    QTest::newRow("5: commercial compiler pay")
        << 0 << 5 << "商务标编制人计提绩效分析" << Points{{8.75, ""}, {10, "Bob"}, {150, QStringLiteral("李四")}}
        << QStringList{"8.75元", "10元", "150元"};
    // Grouped by JSBR. The empty group is 1 + 2 = 3, and 王五 is 12.3456 + 5 + 3 = 20.3456, giving
    // 20.35. There is no Bob group because both Bob projects name 王五.
    QTest::newRow("6: technical compiler value")
        << 0 << 6 << "技术标编制人产值分析" << Points{{3, ""}, {20.35, QStringLiteral("王五")}}
        << QStringList{"3万元", "20.35万元"};
    // The empty group is 50 + 7.5 and 王五 is 100 + 10 + 1.25.
    QTest::newRow("7: technical compiler pay")
        << 0 << 7 << "技术标编制人计提绩效分析" << Points{{57.5, ""}, {111.25, QStringLiteral("王五")}}
        << QStringList{"57.5元", "111.25元"};
    // January holds 12.3456, March 1 + 2 = 3 and December 5 + 3 = 8. February stays 0 because its
    // only project is unconfirmed.
    QTest::newRow("8: per month, February empty")
        << 0 << 8 << "月份投标产值分析趋势" << months({{1, 12.3456}, {3, 3}, {12, 8}})
        << QStringList{"12.346万元", "0万元", "3万元"};
    // Set 2 has a single project, so even the two-decimal condition 4 keeps 12.3456.
    QTest::newRow("0: a first value is not rounded")
        << 1 << 0 << "业务主办人投标产值分析图" << Points{{12.3456, QStringLiteral("赵六")}}
        << QStringList{"12.346万元"};
    QTest::newRow("4: a first value is not rounded")
        << 1 << 4 << "商务标编制人预算产值分析" << Points{{12.3456, QStringLiteral("赵六")}}
        << QStringList{"12.346万元"};
    // Only the first three marks are compared, and all of them are zero months.
    QTest::newRow("8: another year") << 1 << 8 << "月份投标产值分析趋势" << months({{6, 12.3456}})
                                     << QStringList{"0万元", "0万元", "0万元"};
}

void TestBidChart::pointsOfEachCondition()
{
    QFETCH(int, set);
    QFETCH(int, kind);
    QFETCH(QString, title);
    QFETCH(Points, points);
    QFETCH(QStringList, marks);
    Fixture f;
    addProjects(f);
    MessageRecorder messages;
    TFrmBidChart w;
    choose(&w, set, kind);
    StatChart *c = chartOf(&w);
    QCOMPARE(c->points(), points);
    QVERIFY(seriesAgree(c));
    QCOMPARE(c->title(), title);
    // Only the leading marks given by the row are compared.
    QCOMPARE(c->markTexts().mid(0, marks.size()), marks);
    QCOMPARE(messages.count(), 0);
}

void TestBidChart::noConditionOnlyClearsTheChart()
{
    Fixture f;
    addProjects(f);
    TFrmBidChart w;
    StatChart *c = chartOf(&w);
    // Changing the set while no condition is chosen neither queries nor sets a title.
    items(&w)->setCurrentIndex(1); // no condition yet: nothing drawn, no title
    QVERIFY(c->points().isEmpty());
    QCOMPARE(c->title(), QString());
    choose(&w, 0, 3);
    QCOMPARE(c->points().size(), 3);
    // Clearing the condition empties the points but keeps the title, as the check below shows.
    kinds(&w)->setCurrentIndex(-1);
    QVERIFY(c->points().isEmpty());
    items(&w)->setCurrentIndex(1);
    QVERIFY(c->points().isEmpty());
    QCOMPARE(c->title(), QStringLiteral("业务主办人计提绩效分析图")); // the title stays
    kinds(&w)->setCurrentIndex(3);
    // Set 2's only project has YWTC 1.
    QCOMPARE(c->points(), (Points{{1, QStringLiteral("赵六")}}));
}

void TestBidChart::chartTypeSwitchesWithoutQuerying()
{
    Fixture f;
    addProjects(f);
    TFrmBidChart w;
    choose(&w, 0, 8);
    StatChart *c = chartOf(&w);
    const Points before = c->points();
    // From here on any query fails, so the clean type switches below show they redraw from the
    // stored points.
    f.exec("DROP TABLE B_BidList"); // a query now would fail with a message
    MessageRecorder messages;
    clickType(&w, 2);
    QVERIFY(!c->SeriesBar->isVisible() && !c->SeriesLine->isVisible() && c->SeriesPie->isVisible());
    // 12.3456 divided by the total 12.3456 + 3 + 8 = 23.3456 gives 52.88%.
    QCOMPARE(c->markTexts().value(0), QStringLiteral("1月 52.88%")); // 12.3456 of 23.3456
    clickType(&w, 1);
    QVERIFY(!c->SeriesBar->isVisible() && c->SeriesLine->isVisible() && !c->SeriesPie->isVisible());
    clickType(&w, 0);
    QCOMPARE(c->points(), before);
    QVERIFY(seriesAgree(c));
    QCOMPARE(messages.count(), 0);
    // A redraw does query, and the wrapper's message shows.
    kinds(&w)->setCurrentIndex(0);
    QCOMPARE(messages.texts(), QStringList{QStringLiteral("执行SQL查询操作失败，请检查！")});
    // After the failed query the chart holds no points.
    QVERIFY(c->points().isEmpty());
}

void TestBidChart::noAccountSetsDrawNothing()
{
    Fixture f;
    MessageRecorder messages;
    TFrmBidChart w;
    QCOMPARE(items(&w)->count(), 0);
    // An index with no set behind it gives -1.
    QCOMPARE(w.GetItemID(0), -1);
    for (int kind = 0; kind < 9; ++kind) {
        kinds(&w)->setCurrentIndex(kind);
        QVERIFY(chartOf(&w)->points().isEmpty());
    }
    // A pie with no points has no marks.
    clickType(&w, 2);
    QVERIFY(chartOf(&w)->markTexts().isEmpty());
    QCOMPARE(messages.count(), 0);
}

void TestBidChart::printPreviewExportsTheChart()
{
    Fixture f;
    addProjects(f);
    TFrmBidChart w;
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    choose(&w, 0, 0);
    const QString pdf = f.path("chart.pdf");
    MessageRecorder messages;
    ModalDriver driver;
    // The steps run in order. The preview's ExportPdf opens the file dialog, and the second step
    // answers it with the fixture path.
    driver.then<TFrmChartPreview>([](TFrmChartPreview *p) {
        p->ExportPdf();
        return int(QDialog::Rejected);
    });
    driver.then<QFileDialog>([pdf](QFileDialog *d) {
        d->selectFile(pdf);
        return int(QDialog::Accepted);
    });
    QTest::mouseClick(w.findChild<QWidget *>("BtnPrint"), Qt::LeftButton);
    QCOMPARE(driver.pending(), 0);
    // A successful export gives exactly one message, and it carries the chosen path.
    QCOMPARE(messages.texts(), QStringList{QStringLiteral("图表已导出到：") + pdf});
    const QString text = PdfText(pdf, false);
    for (const char *want : {"业务主办人投标产值分析图", "张三", "13.346万元"})
        QVERIFY2(text.contains(QString::fromUtf8(want)), qPrintable(text));
}

QTEST_MAIN(TestBidChart)
#include "test_bidchart.moc"
