// The bid printing window over the management window: set information, the bid
// variables, shipped bid formats printing the management list in its order, and the
// format buttons with nothing chosen.
#include "TestSession.h"
#include "BidBuild.h"
#include "Modal.h"
#include "BidPrint.h"
#include "Dataset.h"
#include "Fixture.h"
#include "MessageRecorder.h"
#include "ModalDriver.h"
#include "PdfText.h"
#include "PreviewWindow.h"
#include "PubModule.h"
#include "Report.h"
#include "ReportFormatList.h"
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTest>

namespace {
// Set 1 (2009) with three confirmed projects stored out of name and number order, one
// unconfirmed; set 2 with a confirmed project of its own.
void addProjects(const Fixture &f)
{
    // Both sets are inserted first so that the projects' ItemID values 1 and 2 refer to them.
    f.insert("B_Item", {{"Year", 2009}, {"YearText", "2009年"}, {"ItemName", QStringLiteral("2009年投标工程")}});
    f.insert("B_Item", {{"Year", 2010}, {"YearText", "2010年"}, {"ItemName", QStringLiteral("2010年投标工程")}});
    // The order stored is TB-003, TB-009 (unconfirmed), TB-001, TB-101 (set 2) and TB-002. The
    // three projects that print are therefore out of code order.
    const struct {
        int item;
        int affirmed;
        const char *code, *name;
        double cost;
    } projects[] = {
        {1, 1, "TB-003", "丙号住宅楼工程", 100.5},  {1, 0, "TB-009", "未确认的工程", 999},
        {1, 1, "TB-001", "甲号办公楼工程", 200.25}, {2, 1, "TB-101", "别的帐套工程", 50},
        {1, 1, "TB-002", "乙号厂房工程", 300},
    };
    // Only code, name and cost differ from one project to the next. The printed totals are 100.5 +
    // 200.25 + 300 = 600.75 and 3 × 500 = 1500.
    for (const auto &p : projects)
        f.insert("B_BidList",
                 {{"ItemID", p.item},
                  {"BidAffirm", p.affirmed},
                  {"GcCode", p.code},
                  {"ProjectName", QString::fromUtf8(p.name)},
                  {"BuildUnits", QStringLiteral("市建设局")},
                  {"BuildType", QStringLiteral("土建")},
                  {"BidDate", "2009-05-12"},
                  {"Transactor", QStringLiteral("张三")},
                  {"SWBR", QStringLiteral("李四")},
                  {"JSBR", QStringLiteral("王五")},
                  {"GcCost", p.cost},
                  {"TBF", 500},
                  {"YSTBF", 300},
                  {"YWTC", 50.5}});
}

void copyShippedTemplates(const Fixture &f)
{
    // Copies every shipped .fr3 file from SHIPPED_DIR into the fixture's Report folder.
    for (const QString &name : QDir(QStringLiteral(SHIPPED_DIR)).entryList({"*.fr3"}))
        QFile::copy(QStringLiteral(SHIPPED_DIR "/") + name, f.path("Report/" + name));
}

// Opens the management window on set 1 of 2009 and runs body in the printing window
// its print command opens.
void withBidPrint(ModalDriver &d, const std::function<void(TFrmBidBuild *, TFrmBidPrint *)> &body)
{
    // The session is set to set 1 of 2009, with operator 张三 and rights P13, P14 and P16, before
    // the management window opens.
    CurrentSession().operatorName = QStringLiteral("张三");
    CurrentSession().rights = Permissions::parse(QStringLiteral("P13=1\r\nP14=1\r\nP16=1"));
    CurrentSession().bids.id = 1;
    CurrentSession().bids.year = 2009;
    CurrentSession().bids.name = QStringLiteral("2009年投标工程");
    // The outer step shows the management window and queues the printing step before it clicks
    // print, because that click opens TFrmBidPrint modally. The inner window closes first, then
    // the outer one.
    d.then<TFrmBidBuild>([&d, body](TFrmBidBuild *build) {
        build->show();
        d.then<TFrmBidPrint>([build, body](TFrmBidPrint *w) {
            body(build, w);
            return int(QDialog::Rejected);
        });
        build->dxBarPrintClick();
        return int(QDialog::Rejected);
    });
    // This returns only after both steps have run and both windows have closed.
    LaunchModal<TFrmBidBuild>(CurrentSession());
}

// Previews the chosen format through the window and writes what the preview shows to a PDF.
QString previewToPdf(ModalDriver &d, TFrmBidPrint *w, const QString &pdf)
{
    // While the preview is open, the chosen format's report is written to a PDF.
    d.then<rpt::PreviewWindow>([pdf, w](rpt::PreviewWindow *) {
        w->Formats->report()->ExportPdf(pdf);
        return int(QDialog::Rejected);
    });
    w->Formats->BtnPreviewClick();
    // Spaces are removed so that text spread out by the PDF, such as "合计（共3个工程）", still matches.
    return PdfText(pdf).remove(' ');
}
} // namespace

class TestBidPrint : public QObject {
    Q_OBJECT
private slots:
    void showsTheSetAndAnswersBidVariables();
    void formatsPrintTheManagementListInItsOrder();
    void buttonsDoNothingWithoutAFormat();
};

void TestBidPrint::showsTheSetAndAnswersBidVariables()
{
    Fixture f;
    addProjects(f);
    MessageRecorder messages;
    ModalDriver d;
    QPointer<TFrmBidPrint> opened;
    withBidPrint(d, [&opened](TFrmBidBuild *, TFrmBidPrint *w) {
        opened = w;
        QCOMPARE(w->windowTitle(), QStringLiteral("投标项目打印"));
        QCOMPARE(w->size(), QSize(408, 298));
        QCOMPARE(w->GroupBox1->title(), QStringLiteral("打印信息"));
        QCOMPARE(w->Label3->text(), QStringLiteral("项目年度："));
        QCOMPARE(w->lblname->text(), QStringLiteral("2009年"));
        QCOMPARE(w->Label4->text(), QStringLiteral("帐套名称："));
        QCOMPARE(w->lblBuild->text(), QStringLiteral("2009年投标工程"));
        QCOMPARE(w->findChild<QPushButton *>("BtnBidPrint")->text(), QStringLiteral("打印"));
        QCOMPARE(w->Formats->CBXReport->count(), 2);
        QCOMPARE(w->Formats->chosen(), 0);

        // Only exact names in braces are answered, and the year comes back as an Int rather than a
        // string.
        const auto year = w->frxReportBidGetValue(QStringLiteral("{年度}"));
        QVERIFY(year.has_value());
        QCOMPARE(year->typeId(), QMetaType::Int); // a number, not text
        QCOMPARE(year->toInt(), 2009);
        QCOMPARE(w->frxReportBidGetValue(QStringLiteral("{软件名称}")),
                 QVariant(QStringLiteral("Korvel介绍信管理软件")));
        // A name without braces, one with a padded space, or one that is not a set variable gives
        // no value.
        for (const char *other : {"年度", "{年度 }", "{公司名称}", "{工程名称}"})
            QVERIFY2(!w->frxReportBidGetValue(QString::fromUtf8(other)).has_value(), other);
    });
    QCOMPARE(d.pending(), 0);
    QVERIFY(opened.isNull()); // gone once closed
    QCOMPARE(messages.count(), 0);
}

void TestBidPrint::formatsPrintTheManagementListInItsOrder()
{
    Fixture f;
    copyShippedTemplates(f);
    addProjects(f);
    MessageRecorder messages;
    ModalDriver d;
    QStringList texts;
    withBidPrint(d, [&](TFrmBidBuild *build, TFrmBidPrint *w) {
        // The cursor moves to record 3, the last confirmed project. After both previews RecNo must
        // still be 3.
        build->BidList()->Last(); // whatever project is current
        for (int i = 0; i < w->Formats->CBXReport->count(); ++i) {
            w->Formats->CBXReport->setCurrentIndex(i);
            texts << previewToPdf(d, w, f.path(QStringLiteral("bids%1.pdf").arg(i)));
        }
        QCOMPARE(build->BidList()->RecNo(), 3); // the cursor comes back
    });
    QCOMPARE(texts.size(), 2);
    QVERIFY2(texts[0].contains(QStringLiteral("2009年度投标项目一览表")), qPrintable(texts[0]));
    QVERIFY2(texts[1].contains(QStringLiteral("2009年度投标工程管理台帐")), qPrintable(texts[1]));
    for (const QString &text : texts) {
        int at = -1;
        // The names must appear as 丙, 甲, 乙, the management list's order and the stored order. Code
        // order would put 甲 (TB-001) first.
        for (const char *name : {"丙号住宅楼工程", "甲号办公楼工程", "乙号厂房工程"}) {
            const int next = int(text.indexOf(QString::fromUtf8(name)));
            // at starts at -1, so a missing name (indexOf returning -1) fails here as well.
            QVERIFY2(next > at, name);
            at = next;
        }
        QVERIFY(!text.contains(QStringLiteral("未确认的工程")) && !text.contains(QStringLiteral("别的帐套工程")));
        QVERIFY2(text.contains(QStringLiteral("合计（共3个工程）")), qPrintable(text));
        // The totals print as 600.750 for cost and 1,500.00 for the fee.
        QVERIFY(text.contains(QStringLiteral("600.750")) && text.contains(QStringLiteral("1,500.00")));
    }
    QVERIFY(texts[1].contains(QStringLiteral("Korvel介绍信管理软件"))); // the footer's {软件名称}
    QCOMPARE(messages.count(), 0);
}

void TestBidPrint::buttonsDoNothingWithoutAFormat()
{
    Fixture f;
    copyShippedTemplates(f);
    addProjects(f);
    MessageRecorder messages;
    // Yes answers the delete question.
    messages.answer(MsgAnswer::Yes);
    ModalDriver d;
    withBidPrint(d, [&](TFrmBidBuild *, TFrmBidPrint *w) {
        w->Formats->BtndelReportClick(); // deletes entry 0; nothing is chosen after it
        QCOMPARE(w->Formats->chosen(), -1);
        // Counts the windows shown so far, so that any window a click opens would raise the count.
        const int shown = int(d.shown().size());
        // Any window opened now would find no step and fail the test.
        for (const char *name : {"BtnDesigner", "BtnExcel", "BtnBidPrint", "BtnPreview", "BtndelReport"})
            QTest::mouseClick(w->findChild<QAbstractButton *>(name), Qt::LeftButton);
        QCOMPARE(int(d.shown().size()), shown);
    });
    QCOMPARE(messages.count(), 1); // the delete question only
    // One format row is left after the delete. The file of format 0 stays on disk.
    QCOMPARE(f.scalar("SELECT count(*) FROM B_Report").toInt(), 1);
    QVERIFY(QFile::exists(f.path("Report/投标项目一览表.fr3")));
}

QTEST_MAIN(TestBidPrint)
#include "test_bidprint.moc"
