// Bid project management, its editor, the bid search and the summary by person, driven
// as a user would through the launchers.
#include "TestSession.h"
#include "AddEditBid.h"
#include "BidBuild.h"
#include "BidFind.h"
#include "Modal.h"
#include "BidRules.h"
#include "BidSUM.h"
#include "Clock.h"
#include "DataGrid.h"
#include "Dataset.h"
#include "Fixture.h"
#include "MessageRecorder.h"
#include "ModalDriver.h"
#include "PubModule.h"
#include "Report.h"
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QMenu>
#include "WindowTestKit.h"
#include <QTest>
#include <QToolBar>

using namespace WindowTestKit;

namespace {
// Inserts a B_Item row for a bid set and returns what insert gives back, used as the ItemID of
// that set's projects. YearText is the year plus 年, so 2009 gives "2009年".
int makeSet(const Fixture &f, int year, const QString &name)
{
    return int(f.insert("B_Item", {{"Year", year}, {"YearText", QString::number(year) + "年"}, {"ItemName", name}}));
}

// A project row as registration and confirmation leave it, plus what management wrote.
qint64 addProject(const Fixture &f, int set, const QString &code, const QString &name, const QString &date,
                  QVariantMap more = {})
{
    // The caller's map is a copy, so these four keys always come from the arguments and overwrite
    // any same keys in more. BidAffirm and BuildUnits are only defaults. A test passes BidAffirm 0
    // to make a registered but unconfirmed project, which the management list leaves out.
    more["ItemID"] = set;
    more["GcCode"] = code;
    more["ProjectName"] = name;
    more["BidDate"] = date;
    if (!more.contains("BidAffirm"))
        more["BidAffirm"] = 1;
    if (!more.contains("BuildUnits"))
        more["BuildUnits"] = QStringLiteral("建设局");
    return f.insert("B_BidList", more);
}

// Fills the session's bids fields the way choosing a set does. The year and name are fixed
// whatever set is passed, which is why PanelItem always reads "2009年  浙江建工投标".
void openSet(int set)
{
    CurrentSession().bids.id = set;
    CurrentSession().bids.year = 2009;
    CurrentSession().bids.name = QStringLiteral("浙江建工投标");
}

// Opens the management window on a set the way the set list leaves it, and runs body in it.
void inManagement(ModalDriver &d, int set, const std::function<void(TFrmBidBuild *)> &body)
{
    // The handler must be queued before LaunchModal, because LaunchModal blocks until the window
    // closes. The handler shows the window, runs body, and then closes it with Rejected. Any
    // d.then calls inside body queue handlers for the dialogs that body opens.
    openSet(set);
    d.then<TFrmBidBuild>([body](TFrmBidBuild *w) {
        w->show();
        body(w);
        return int(QDialog::Rejected);
    });
    LaunchModal<TFrmBidBuild>(CurrentSession());
}

// The four footers: count, price, fees receivable and received, performance pay.
QStringList footers(DataGrid *g)
{
    // Five footer texts: the count on GcCode, then the sums of price, receivable fee, received fee
    // and performance pay. A column with no values at all gives an empty text rather than 0.
    return {footer(g, "GcCode"), footer(g, "GcCost"), footer(g, "TBF"), footer(g, "YSTBF"), footer(g, "YWTC")};
}

void copyShippedTemplates(const Fixture &f)
{
    for (const QString &name : QDir(QStringLiteral(SHIPPED_DIR)).entryList({"*.fr3"}))
        QFile::copy(QStringLiteral(SHIPPED_DIR "/") + name, f.path("Report/" + name));
}

// With "-layout" and "-" as output, pdftotext writes the page text to standard output. If it
// cannot start or runs past 30 s, the text is empty, and the later contains checks fail and print
// that empty text.
QString pdfText(const QString &pdf)
{
    QProcess p;
    p.start("pdftotext", {"-layout", pdf, "-"});
    if (!p.waitForFinished(30000))
        return {};
    return QString::fromUtf8(p.readAllStandardOutput());
}
} // namespace

class TestBidBuild : public QObject {
    Q_OBJECT
private slots:
    // init runs before every test. The fixed clock of 2009-05-10 is the default end date of the
    // search window and the default start date of the summary window, and the tests rely on both.
    void init() { Clock::setFixed(QDateTime(QDate(2009, 5, 10), QTime(9, 30))); }

    void aDayOfBidManagement();
    void windowShowsConfirmedProjectsWithTotals();
    void commandsOnAnEmptyListDoNothing();
    void commandsCheckTheirPermission();
    void editorShowsTheProjectAndItsStaffLists();
    void editorRefusesABadMoneyText_data();
    void editorRefusesABadMoneyText();
    void editorEmptyNameAndEmptyMoney();
    void searchByKeyword();
    void searchByDatesAndMessages();
    void searchJumpsByID();
    void summaryMatchesThePersonExactly();
    void summaryPrintsTheKindChosenAtPrinting();
    void summaryDesignOpensTheKindsTemplate();
    void quotesAreOrdinaryText();
};

// Edit a confirmed project, search for it, summarise its handler, print that, delete it.
void TestBidBuild::aDayOfBidManagement()
{
    // The templates are needed because this test prints the summary to PDF at the end.
    Fixture f;
    copyShippedTemplates(f);
    MessageRecorder rec;
    login();
    for (const char *name : {"钱主办", "孙主办"})
        f.insert("E_Transactor", {{"Name", name}});
    f.insert("E_ZGHS", {{"Name", "周资格"}});
    f.insert("E_SWB", {{"Name", "吴商务"}});
    f.insert("E_JSB", {{"Name", "郑技术"}});
    const int set = makeSet(f, 2009, "浙江建工投标");
    const int other = makeSet(f, 2008, "往年");
    // Only TB-01 and TB-02 are confirmed projects in this set. TB-03 is unconfirmed, and OLD-1
    // belongs to the 2008 set although its date lies in May 2009. These two exist to show which
    // rows the search and the summary take.
    addProject(f, set, "TB-01", "城东小学教学楼", "2009-05-12", {{"GcCost", 120.5}, {"TBF", 500}, {"YSTBF", 500}});
    const qint64 road = addProject(f, set, "TB-02", "滨江路拓宽工程", "2009-05-20");
    addProject(f, set, "TB-03", "未确认的工程", "2009-05-21",
               {{"BidAffirm", 0}, {"Transactor", "钱主办"}, {"TBF", 100}});
    addProject(f, other, "OLD-1", "往年的工程", "2009-05-15", {{"Transactor", "钱主办"}});

    ModalDriver d;
    const QString pdf = f.path("summary.pdf");
    inManagement(d, set, [&](TFrmBidBuild *w) {
        DataGrid *g = w->cxGridBidBuild;
        // Only the set's confirmed rows are listed. The footers are 120.5 and 500/500 from TB-01
        // alone, and pay is empty because neither row has any.
        QCOMPARE(column(g, "GcCode"), (QStringList{"TB-01", "TB-02"}));
        QCOMPARE(footers(g), (QStringList{"共：2个", "120.5", "500", "500", ""}));

        // Price, people and fees of the road project.
        g->dataSet()->MoveTo(1);
        // The editor handler is queued before the modify action that opens it. It edits whichever
        // row is current, so MoveTo(1) above picks the road project.
        d.then<TFrmAddEditBid>([](TFrmAddEditBid *e) {
            e->show();
            // QCOMPARE returns from the enclosing function when it fails. The immediately called
            // void lambda keeps that return out of the handler, which must return an int.
            [&] {
                QCOMPARE(e->windowTitle(), QString("修改投标工程"));
                QCOMPARE(e->TxtName->text(), QString("滨江路拓宽工程"));
                QCOMPARE(e->BidDate->date(), QDate(2009, 5, 20));
            }();
            e->TxtGcCost->setText("88.125");
            // Index 0 is the first staff row by ID, 钱主办, which was inserted before 孙主办.
            e->CBXTransactor->setCurrentIndex(0);
            e->CBXZGHSR->setEditText("周资格");
            e->CBXSWBR->setEditText("吴商务");
            e->CBXJSBR->setEditText("新来的技术员"); // not in the staff table: stored as typed
            e->TxtTBF->setText("300");
            e->TxtYSTBF->setText("150.5");
            e->TxtYWTC->setText("1200");
            e->BtnOK->click();
            return e->result();
        });
        w->dxBarModifiyRef->trigger();
        // Worked totals after the edit: price 120.5 + 88.125 = 208.625, receivable 500 + 300 =
        // 800, received 500 + 150.5 = 650.5, pay 1200 from the road project only.
        QCOMPARE(footers(g), (QStringList{"共：2个", "208.625", "800", "650.5", "1200"}));
        QCOMPARE(cell(g, 1, "Transactor"), QString("钱主办"));
        // After the edit is saved and the list reloads, the current row stays on the edited
        // project.
        QCOMPARE(g->dataSet()->currentRow(), 1);

        // Search by handler, then jump to the road project.
        g->dataSet()->MoveTo(0);
        // Searching the handler field for "钱" finds only TB-02. TB-03 is unconfirmed and OLD-1 is
        // in another set. A double click on the result then moves the main list to that project,
        // which the ID check after the search confirms.
        d.then<TFrmBidFind>([&](TFrmBidFind *s) {
            s->show();
            s->ComBoxZD->setCurrentText("业务主办人");
            s->TxtFindtext->setText("钱");
            s->BtnOK->click();
            [&] { QCOMPARE(column(s->cxGridBidFind, "GcCode"), QStringList{"TB-02"}); }();
            emit s->cxGridBidFind->cellDoubleClicked(0, nameOf(s->cxGridBidFind, "GcCode"));
            return int(QDialog::Rejected);
        });
        w->dxBarFind->trigger();
        QCOMPARE(g->dataSet()->AsInteger("ID"), road);

        // The handler's month, printed to PDF.
        d.then<TFrmBidSUM>([&](TFrmBidSUM *s) {
            s->show();
            s->DatePStart->setDate(QDate(2009, 5, 1));
            s->DatePEnd->setDate(QDate(2009, 5, 20));
            s->TxtFindtext->setText("钱主办");
            s->BtnSUM->click();
            [&] {
                // The unconfirmed project counts; the other set's does not.
                QCOMPARE(column(s->cxGridBidSUM, "GcCode"), (QStringList{"TB-02"}));
                QVERIFY(s->BtnPrint->isEnabled());
            }();
            // TB-03 has no price, so the price sum stays 88.125. The receivable fees sum to 300 +
            // 100 = 400.
            s->DatePEnd->setDate(QDate(2009, 5, 21));
            s->BtnSUM->click();
            [&] {
                QCOMPARE(column(s->cxGridBidSUM, "GcCode"), (QStringList{"TB-02", "TB-03"}));
                QCOMPARE(footer(s->cxGridBidSUM, "GcCost"), QString("88.125"));
                QCOMPARE(footer(s->cxGridBidSUM, "TBF"), QString("400"));
            }();
            // Print opens a preview dialog and blocks, so its handler is queued first. The handler
            // exports the prepared report to the PDF file instead of printing it.
            d.then([&](QDialog *) {
                s->frxReportBid->ExportPdf(pdf);
                return int(QDialog::Rejected);
            });
            s->BtnPrint->click();
            return int(QDialog::Rejected);
        });
        w->dxBarBidSum->trigger();

        // Delete the school: the question, then the footers follow.
        g->dataSet()->MoveTo(0);
        // The recorded answer is given to the delete question, so the deletion goes ahead.
        rec.answer(MsgAnswer::Yes);
        w->dxBarDelRef->trigger();
        QCOMPARE(column(g, "GcCode"), QStringList{"TB-02"});
        // With TB-01 gone, every footer falls back to the road project's own values.
        QCOMPARE(footers(g), (QStringList{"共：1个", "88.125", "300", "150.5", "1200"}));
    });
    // No queued handler is left over, so every expected dialog did open.
    QCOMPARE(d.pending(), 0);
    QCOMPARE(rec.count(), 1);
    QCOMPARE(rec.last().text, QString("你真的要删除当前投标工程吗?\n\n删除后将不能恢复此投标工程。"));
    QCOMPARE(rec.last().caption, QString("提示"));
    QCOMPARE(rec.last().buttons, MsgButtons::YesNo);
    // The database holds the confirmed row as it was typed, including the technical author who is
    // not in the staff table. The money fields come back as doubles.
    QCOMPARE(
        f.rows("SELECT GcCode, GcCost, Transactor, ZGHSR, SWBR, JSBR, TBF, YSTBF, YWTC FROM B_BidList "
               "WHERE ItemID=? AND BidAffirm=True",
               {set}),
        (QList<QVariantList>{{"TB-02", 88.125, "钱主办", "周资格", "吴商务", "新来的技术员", 300.0, 150.5, 1200.0}}));

    // The PDF must name the person, the date range and both summarised projects. The fee figures
    // appear in the report's own number format, such as 1,200.00.
    const QString text = pdfText(pdf);
    QVERIFY2(text.contains("业务主办人投标项目汇总表"), qPrintable(text));
    // The person, the range, both projects and the totals (fees receivable: 300 + 100).
    for (const char *want : {"钱主办", "2009-05-01", "2009-05-21", "滨江路拓宽工程", "未确认的工程", "88.125",
                             "1,200.00", "400.00", "150.50", "共 2 个工程"})
        QVERIFY2(text.contains(QString::fromUtf8(want)), want);
    // The other set's project, though in the date range and by the same handler, is not in the
    // report.
    QVERIFY(!text.contains("往年的工程"));
}

void TestBidBuild::windowShowsConfirmedProjectsWithTotals()
{
    Fixture f;
    MessageRecorder rec;
    login();
    const int set = makeSet(f, 2009, "浙江建工投标");
    // The memo holds a CR LF line break so that a multi-line cell is part of the displayed data.
    addProject(f, set, "A", "甲", "2009-05-01", {{"GcCost", 10.25}, {"TBF", 20.5}, {"Memo", "第一行\r\n第二行"}});
    addProject(f, set, "B", "乙", "2009-05-02", {{"GcCost", 2}, {"YWTC", 3}}); // empty fees add nothing
    ModalDriver d;
    inManagement(d, set, [&](TFrmBidBuild *w) {
        QCOMPARE(w->windowTitle(), QString("工程投标管理"));
        QVERIFY(w->windowState() & Qt::WindowMaximized);
        // The panel text comes from the session fields that openSet fixed.
        QCOMPARE(w->PanelItem->text(), QString("         投标工程帐套：2009年  浙江建工投标"));
        DataGrid *g = w->cxGridBidBuild;
        QStringList captions, widths;
        for (const GridColumn &c : g->columns())
            captions << c.caption, widths << QString::number(c.width);
        QCOMPARE(captions,
                 (QStringList{"工程编号", "工程名称", "建设单位", "工程类别", "投标报价(万元)", "投标结果",
                              "业务主办人", "资格后审编制人", "商务标编制人", "技术标编制人", "开标时间", "应收投标费",
                              "实收投标费", "计提绩效", "备注"}));
        QCOMPARE(widths.join(','), QString("70,150,150,60,90,60,70,90,80,80,90,70,70,70,150"));
        // Worked footers: price 10.25 + 2 = 12.25, receivable 20.5 from A only, received empty
        // since neither row has it, pay 3 from B.
        QCOMPARE(footers(g), (QStringList{"共：2个", "12.25", "20.5", "", "3"}));
        QCOMPARE(cell(g, 0, "BidDate"), QString("2009-05-01"));
        QStringList toolbar;
        for (QAction *a : w->dxBarManager->actions())
            toolbar << (a->isSeparator() ? "|" : a->text());
        QCOMPARE(toolbar, (QStringList{"打印", "|", "修改", "删除", "投标结果", "|", "查找", "统计", "|", "退出"}));
        QStringList menu;
        for (QAction *a : w->dxBarPopupMenu1->actions())
            menu << (a->isSeparator() ? "|" : a->text());
        QCOMPARE(menu,
                 (QStringList{"修改工程(&M)", "删除工程(&D)", "投标结果(&R)", "|", "统计分析(&S)", "|", "打印(&P)", "|",
                              "查看修改记录(&H)", "|", "导出到Excel", "导出CSV"}));

        g->dataSet()->MoveTo(1);
        // A click on a row puts its code and name into the status text.
        emit g->cellClicked(1, nameOf(g, "ProjectName"));
        QCOMPARE(w->StatusText->text(), QString("B    乙"));

        // Declining the question keeps the project.
        rec.answer(MsgAnswer::No);
        // This action asks a question first. The No answered above leaves both rows in the grid
        // and in the table.
        w->dxBarButton3->trigger();
        QCOMPARE(g->rowCount(), 2);
    });
    QCOMPARE(f.scalar("SELECT COUNT(*) FROM B_BidList").toInt(), 2);
    QCOMPARE(rec.count(), 1);
}

void TestBidBuild::commandsOnAnEmptyListDoNothing()
{
    Fixture f;
    MessageRecorder rec;
    login();
    const int set = makeSet(f, 2009, "浙江建工投标");
    // The only project is unconfirmed, so the list the window shows is empty.
    addProject(f, set, "A", "只登记未确认", "2009-05-01", {{"BidAffirm", 0}});
    ModalDriver d;
    inManagement(d, set, [&](TFrmBidBuild *w) {
        DataGrid *g = w->cxGridBidBuild;
        QCOMPARE(g->rowCount(), 0);
        QCOMPARE(g->emptyText(), QString("<当前无工程>"));
        QCOMPARE(footer(g, "GcCode"), QString("共：0个"));
        // On an empty list none of these actions, nor the double click below, opens an editor or
        // shows a message.
        for (QAction *a : {w->dxBarModifiyRef, w->dxBarButton2, w->dxBarDelRef, w->dxBarButton3})
            a->trigger();
        emit g->cellDoubleClicked(0, nameOf(g, "GcCode"));
    });
    QCOMPARE(d.shown(), QStringList{"FrmBidBuild"}); // no editor opened
    QCOMPARE(rec.count(), 0);
}

void TestBidBuild::commandsCheckTheirPermission()
{
    Fixture f;
    MessageRecorder rec;
    const int set = makeSet(f, 2009, "浙江建工投标");
    addProject(f, set, "A", "甲", "2009-05-01");
    // The user holds only P13, enough to open the window. Each of the six actions below is then
    // refused with the same message.
    login(QStringLiteral("P13=1"));
    ModalDriver d;
    inManagement(d, set, [&](TFrmBidBuild *w) {
        for (QAction *a :
             {w->dxBarModifiyRef, w->dxBarDelRef, w->dxBarFind, w->dxBarBidSum, w->dxBarPrint, w->dxBarOutcome})
            a->trigger();
        // A double click without P14 does nothing and says nothing.
        emit w->cxGridBidBuild->cellDoubleClicked(0, nameOf(w->cxGridBidBuild, "GcCode"));
    });
    QCOMPARE(rec.count(), 6);
    for (const MessageRecord &m : rec.messages())
        QCOMPARE(m.text, refused());
    // The refused delete left the row in place.
    QCOMPARE(f.scalar("SELECT COUNT(*) FROM B_BidList").toInt(), 1);

    // With its code each command opens its window.
    rec.clear();
    // Each entry pairs a permission code with a pointer to the action member and the class name of
    // the window that action should open.
    const QList<std::tuple<QString, QAction * TFrmBidBuild::*, QString>> commands = {
        {"P14", &TFrmBidBuild::dxBarModifiyRef, "FrmAddEditBid"},
        {"P15", &TFrmBidBuild::dxBarFind, "FrmBidFind"},
        {"P17", &TFrmBidBuild::dxBarBidSum, "FrmBidSUM"},
        {"P16", &TFrmBidBuild::dxBarPrint, "FrmBidPrint"},
        {"P24", &TFrmBidBuild::dxBarOutcome, "FrmBidOutcome"}};
    for (const auto &[code, action, window] : commands) {
        login(code + "=1");
        ModalDriver d2;
        // The init-captures copy the loop's bound names into the lambda. The queued handler closes
        // the command's window at once, so only the list of shown windows is checked.
        inManagement(d2, set, [&, action = action, window = window](TFrmBidBuild *w) {
            if (!window.isEmpty())
                d2.then([](QDialog *) { return int(QDialog::Rejected); });
            (w->*action)->trigger();
        });
        const QStringList expected = window.isEmpty() ? QStringList{"FrmBidBuild"} : QStringList{"FrmBidBuild", window};
        QCOMPARE(d2.shown(), expected);
    }
    QCOMPARE(rec.count(), 0);
}

void TestBidBuild::editorShowsTheProjectAndItsStaffLists()
{
    Fixture f;
    MessageRecorder rec;
    login();
    // 乙主办 is inserted before 甲主办, so the combo box's order follows ID rather than name.
    for (const char *name : {"乙主办", "甲主办"})
        f.insert("E_Transactor", {{"Name", name}});
    f.insert("E_ZGHS", {{"Name", "周资格"}});
    f.insert("E_SWB", {{"Name", "吴商务"}});
    f.insert("E_JSB", {{"Name", "郑技术"}});
    const int set = makeSet(f, 2009, "浙江建工投标");
    // The handler stored here is not in the staff table, yet the editor still shows it. SWBR has
    // no value, so that box shows nothing although it lists a name.
    addProject(f, set, "TB-9", "城西污水管网", "2009-06-18",
               {{"BuildType", "市政"},
                {"GcCost", 1234.5},
                {"Transactor", "已离职的人"},
                {"ZGHSR", "周资格"},
                {"TBF", 800},
                {"Memo", "第一行\n第二行"}});
    ModalDriver d;
    inManagement(d, set, [&](TFrmBidBuild *w) {
        d.then<TFrmAddEditBid>([](TFrmAddEditBid *e) {
            e->show();
            [&] {
                QCOMPARE(e->TxtNumber->text(), QString("TB-9"));
                QCOMPARE(e->TxtUnit->text(), QString("建设局"));
                QCOMPARE(e->CBXType->currentText(), QString("市政"));
                QCOMPARE(e->CBXType->count(), 11);
                QCOMPARE(e->TxtGcCost->text(), QString("1234.5"));
                QCOMPARE(e->CBXTransactor->currentText(), QString("已离职的人"));
                QCOMPARE(e->CBXTransactor->itemText(0), QString("乙主办")); // ID order
                QCOMPARE(e->CBXTransactor->itemText(1), QString("甲主办"));
                QCOMPARE(e->CBXZGHSR->currentText(), QString("周资格"));
                QCOMPARE(e->CBXSWBR->currentText(), QString());
                QCOMPARE(e->CBXSWBR->itemText(0), QString("吴商务"));
                QCOMPARE(e->CBXJSBR->itemText(0), QString("郑技术"));
                QCOMPARE(e->TxtTBF->text(), QString("800"));
                QCOMPARE(e->TxtYSTBF->text(), QString()); // no value: empty field
                QCOMPARE(e->BidDate->date(), QDate(2009, 6, 18));
                QCOMPARE(e->BidMemo->toPlainText(), QString("第一行\n第二行"));
                QCOMPARE(e->TxtGcCost->toolTip(), QString("说明：请输入投标工程的报价(单位：万元)"));
                QCOMPARE(e->TxtYWTC->accessibleName(), QString("主办人计提绩效"));
                // The number key filter: letters and Ctrl+V go nowhere, digits and points pass.
                e->TxtYSTBF->setFocus();
                // The filter passes a second point, giving "12.5.". The money check made on OK,
                // tested below, is what refuses such text.
                QTest::keyClicks(e->TxtYSTBF, "1a2.5x.");
                QCOMPARE(e->TxtYSTBF->text(), QString("12.5."));
            }();
            // The date is changed and the dialog cancelled; the grid row below still shows the
            // stored date.
            e->BidDate->setDate(QDate(2009, 7, 1));
            e->BtnCancel->click(); // 关闭 stores nothing
            return e->result();
        });
        emit w->cxGridBidBuild->cellDoubleClicked(0, nameOf(w->cxGridBidBuild, "GcCode"));
        QCOMPARE(cell(w->cxGridBidBuild, 0, "BidDate"), QString("2009-06-18"));
    });
    QCOMPARE(d.pending(), 0);
    QCOMPARE(rec.count(), 0);
}

void TestBidBuild::editorRefusesABadMoneyText_data()
{
    // Each row gives a line edit's object name, the text put into it, and the exact message
    // expected. The message names the field by its label.
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("message");
    QTest::newRow("two points in the price") << "TxtGcCost"
                                             << "1.2.3"
                                             << "错误：投标报价(万元)“1.2.3”不是有效的金额，请重新输入。";
    QTest::newRow("a lone point in the pay") << "TxtYWTC"
                                             << "."
                                             << "错误：主办人计提绩效“.”不是有效的金额，请重新输入。";
    QTest::newRow("pasted letters in a fee") << "TxtTBF"
                                             << "五百"
                                             << "错误：应收投标费“五百”不是有效的金额，请重新输入。";
    QTest::newRow("pasted unit in a fee") << "TxtYSTBF"
                                          << "300元"
                                          << "错误：已收投标费“300元”不是有效的金额，请重新输入。";
}

void TestBidBuild::editorRefusesABadMoneyText()
{
    QFETCH(QString, field);
    QFETCH(QString, text);
    QFETCH(QString, message);
    Fixture f;
    MessageRecorder rec;
    login();
    const int set = makeSet(f, 2009, "浙江建工投标");
    addProject(f, set, "A", "甲", "2009-05-01", {{"GcCost", 10}, {"TBF", 20}, {"YSTBF", 30}, {"YWTC", 40}});
    const Fixture::Snapshot before = f.snapshot();
    QVERIFY(!before.isEmpty());
    ModalDriver d;
    inManagement(d, set, [&](TFrmBidBuild *w) {
        d.then<TFrmAddEditBid>([&](TFrmAddEditBid *e) {
            e->show();
            e->TxtName->setText("改过的名字");
            e->CBXTransactor->setEditText("钱主办");
            // setText bypasses the key filter, so text such as "五百" gets in the way a paste would.
            e->findChild<QLineEdit *>(field)->setText(text);
            e->BtnOK->click();
            [&] {
                // A result of 0 means the dialog was not accepted. It stays open with the bad text
                // and the other edits kept.
                QCOMPARE(e->result(), 0); // still open
                QCOMPARE(e->findChild<QLineEdit *>(field)->text(), text);
                QCOMPARE(e->TxtName->text(), QString("改过的名字"));
            }();
            return int(QDialog::Rejected);
        });
        w->dxBarModifiyRef->trigger();
        QCOMPARE(cell(w->cxGridBidBuild, 0, "ProjectName"), QString("甲"));
        QCOMPARE(footers(w->cxGridBidBuild), (QStringList{"共：1个", "10", "20", "30", "40"}));
    });
    QCOMPARE(rec.texts(), QStringList{message});
    // Equal snapshots show the refused OK wrote nothing anywhere.
    QVERIFY(f.snapshot() == before);
    // COALESCE turns a NULL handler into '-', proving the typed handler was not stored either.
    QCOMPARE(f.rows("SELECT ProjectName, COALESCE(Transactor, '-'), GcCost, TBF, YSTBF, YWTC FROM B_BidList"),
             (QList<QVariantList>{{"甲", "-", 10.0, 20.0, 30.0, 40.0}}));
}

void TestBidBuild::editorEmptyNameAndEmptyMoney()
{
    Fixture f;
    MessageRecorder rec;
    login();
    const int set = makeSet(f, 2009, "浙江建工投标");
    addProject(f, set, "A", "甲", "2009-05-01", {{"GcCost", 10}, {"TBF", 20}, {"YSTBF", 30}, {"YWTC", 40}});
    addProject(f, set, "B", "乙", "2009-05-02");
    ModalDriver d;
    inManagement(d, set, [&](TFrmBidBuild *w) {
        d.then<TFrmAddEditBid>([](TFrmAddEditBid *e) {
            e->show();
            // An empty name is refused with the message checked at the end, and the dialog stays
            // open.
            e->TxtName->clear();
            e->BtnOK->click();
            [&] { QCOMPARE(e->result(), 0); }();
            // Blanks are a name; emptied money fields clear their columns; the same name as
            // another project is not questioned.
            e->TxtName->setText(" ");
            e->TxtGcCost->clear();
            e->TxtYWTC->clear();
            e->TxtTBF->clear();
            // ".5" is accepted as money and stored as 0.5, while the lone "." in the data-driven
            // test is refused.
            e->TxtYSTBF->setText(".5");
            e->BtnOK->click();
            return e->result();
        });
        w->dxBarModifiyRef->trigger();
        // A's price, receivable fee and pay were cleared and B never had them, so those footers
        // are empty. The received footer shows ".5" as typed.
        QCOMPARE(footers(w->cxGridBidBuild), (QStringList{"共：2个", "", "", ".5", ""}));
        QCOMPARE(w->cxGridBidBuild->dataSet()->currentRow(), 0);
    });
    QCOMPARE(rec.texts(), QStringList{"错误：\r工程名称不能为空。"});
    // The IS NULL columns read 1: the emptied fields were stored as NULL, not as 0.
    QCOMPARE(f.rows("SELECT ProjectName, GcCost IS NULL, TBF IS NULL, YSTBF, YWTC IS NULL FROM B_BidList "
                    "WHERE GcCode='A'"),
             (QList<QVariantList>{{" ", 1, 1, 0.5, 1}}));
}

void TestBidBuild::searchByKeyword()
{
    Fixture f;
    MessageRecorder rec;
    login();
    const int set = makeSet(f, 2009, "浙江建工投标");
    const int other = makeSet(f, 2009, "别的");
    // The rows are built so that each search separates cases. JSBR holds 张 in 1 and 3, and also in
    // 4 (unconfirmed) and 5 (other set). The memos differ only after "50".
    addProject(f, set, "1", "甲", "2009-05-01", {{"JSBR", "张技术"}, {"Memo", "50%定金"}, {"GcCost", 5}});
    addProject(f, set, "2", "乙", "2009-05-02", {{"JSBR", "李技术"}, {"Memo", "500定金"}});
    addProject(f, set, "3", "丙", "2009-05-03", {{"JSBR", "老张"}, {"BuildType", "市政 "}, {"GcCost", 7.25}});
    addProject(f, set, "4", "丁", "2009-05-03", {{"JSBR", "张未确认"}, {"BidAffirm", 0}});
    addProject(f, other, "5", "戊", "2009-05-03", {{"JSBR", "张别的"}});
    ModalDriver d;
    inManagement(d, set, [&](TFrmBidBuild *w) {
        d.then<TFrmBidFind>([&](TFrmBidFind *s) {
            s->show();
            [&] {
                QCOMPARE(s->windowTitle(), QString("查找投标工程"));
                // The window opens with 8 fields and none chosen, and its date range is off. The
                // end date is the fixed clock's day.
                QCOMPARE(s->ComBoxZD->count(), 8);
                QCOMPARE(s->ComBoxZD->currentIndex(), -1);
                QVERIFY(!s->DatePStart->isEnabled());
                QCOMPARE(s->DatePEnd->date(), QDate(2009, 5, 10));
                QCOMPARE(s->cxGridBidFind->columns().last().width, 100);
                // A keyword with no field chosen runs nothing: the empty result is "not found".
                s->TxtFindtext->setText("张");
                s->BtnOK->click();
                QCOMPARE(rec.texts(), QStringList{"满足你查找条件的投标项目没有找到？"});
                rec.clear();
                auto search = [&](const QString &field, const QString &keyword) {
                    s->ComBoxZD->setCurrentText(field);
                    s->TxtFindtext->setText(keyword);
                    s->BtnOK->click();
                    return column(s->cxGridBidFind, "GcCode");
                };
                QCOMPARE(search("技术标编制人", "张"), (QStringList{"1", "3"}));
                QCOMPARE(footer(s->cxGridBidFind, "GcCode"), QString("共：2个"));
                // Only 1 and 3 match, so the price sum is 5 + 7.25 = 12.25.
                QCOMPARE(footer(s->cxGridBidFind, "GcCost"), QString("12.25"));
                // "50%定" also finds "500定金", and "5_%定" finds both, so % and _ in a keyword act as
                // wildcards.
                QCOMPARE(search("备注", "50%定"), (QStringList{"1", "2"}));
                QCOMPARE(search("备注", "5_%定"), (QStringList{"1", "2"}));
                // The stored type "市政 " is found with its trailing blank, but not with a leading
                // one, because the keyword is not trimmed.
                QCOMPARE(search("工程类型", "市政 "), QStringList{"3"});
                QCOMPARE(rec.count(), 0);
                QCOMPARE(search("工程类型", " 市政"), QStringList{});
                QCOMPARE(rec.texts(), QStringList{"满足你查找条件的投标项目没有找到？"});
                rec.clear();
                // Empty or blank keywords run nothing and keep the results.
                search("工程名称", "甲");
                // After the blank keyword the grid still holds the earlier result for 甲, and the
                // message asks for a keyword.
                QCOMPARE(search("工程名称", "  "), QStringList{"1"});
                QCOMPARE(rec.texts(), QStringList{"\"关键字\"不能为空，请重新输入后再试？"});
            }();
            return int(QDialog::Rejected);
        });
        w->dxBarFind->trigger();
    });
    QCOMPARE(d.pending(), 0);
}

void TestBidBuild::searchByDatesAndMessages()
{
    Fixture f;
    MessageRecorder rec;
    login();
    const int set = makeSet(f, 2009, "浙江建工投标");
    addProject(f, set, "A", "四月底", "2009-04-30");
    addProject(f, set, "B", "五月初", "2009-05-01");
    addProject(f, set, "C", "五月底", "2009-05-31", {{"TBF", 100}});
    addProject(f, set, "D", "六月", "2009-06-01");
    addProject(f, set, "E", "五月未确认", "2009-05-15", {{"BidAffirm", 0}});
    ModalDriver d;
    inManagement(d, set, [&](TFrmBidBuild *w) {
        d.then<TFrmBidFind>([&](TFrmBidFind *s) {
            s->show();
            [&] {
                // Ticking the date box enables the range and clears both the chosen field and the
                // keyword.
                s->ComBoxZD->setCurrentIndex(2);
                s->TxtFindtext->setText("钱");
                s->ChBDate->click();
                QVERIFY(s->DatePStart->isEnabled());
                QCOMPARE(s->ComBoxZD->currentIndex(), -1);
                QCOMPARE(s->TxtFindtext->text(), QString());
                s->DatePStart->setDate(QDate(2009, 5, 1));
                s->DatePEnd->setDate(QDate(2009, 5, 31));
                s->BtnOK->click();
                // The range is inclusive at both ends. 04-30 and 06-01 fall outside, and E is
                // unconfirmed, so only B and C are found.
                QCOMPARE(column(s->cxGridBidFind, "GcCode"), (QStringList{"B", "C"}));
                QCOMPARE(footer(s->cxGridBidFind, "TBF"), QString("100"));
                QCOMPARE(rec.count(), 0);
                // Start after end finds nothing.
                s->DatePStart->setDate(QDate(2009, 6, 2));
                s->BtnOK->click();
                QCOMPARE(s->cxGridBidFind->rowCount(), 0);
                QCOMPARE(rec.texts(), QStringList{"满足你查找条件的投标项目没有找到？"});
                // Clearing the box leaves the field choice and keyword empty.
                s->ChBDate->click();
                QVERIFY(!s->DatePEnd->isEnabled());
                QCOMPARE(s->ComBoxZD->currentIndex(), -1);
            }();
            return int(QDialog::Rejected);
        });
        w->dxBarFind->trigger();
    });
    QCOMPARE(d.pending(), 0);
}

void TestBidBuild::searchJumpsByID()
{
    Fixture f;
    MessageRecorder rec;
    login();
    const int set = makeSet(f, 2009, "浙江建工投标");
    addProject(f, set, "A", "同名工程", "2009-05-01");
    const qint64 second = addProject(f, set, "B", "同名工程", "2009-05-02");
    addProject(f, set, "C", "别的工程", "2009-05-03");
    ModalDriver d;
    inManagement(d, set, [&](TFrmBidBuild *w) {
        // The main list is moved to C first, so any jump made by the search shows up as a change
        // of row.
        Dataset *list = w->BidList();
        list->MoveTo(2);
        d.then<TFrmBidFind>([&](TFrmBidFind *s) {
            s->show();
            s->ComBoxZD->setCurrentText("工程名称");
            s->TxtFindtext->setText("同名");
            s->BtnOK->click();
            DataGrid *g = s->cxGridBidFind;
            // The second of two same-named projects: found by its ID, not its name.
            emit g->cellDoubleClicked(1, nameOf(g, "GcCode"));
            [&] { QCOMPARE(list->AsInteger("ID"), second); }();
            // A project deleted meanwhile moves nothing.
            list->MoveTo(0);
            // Deleting A directly in the main dataset leaves B and C, and MoveTo(1) is C. Result
            // row 0 still names A, so the jump finds no row and the list stays on C.
            list->Delete();
            list->MoveTo(1);
            emit g->cellDoubleClicked(0, nameOf(g, "GcCode"));
            [&] { QCOMPARE(list->AsString("GcCode"), QString("C")); }();
            return int(QDialog::Rejected);
        });
        w->dxBarFind->trigger();
        QCOMPARE(list->AsString("GcCode"), QString("C"));
    });
    QCOMPARE(rec.count(), 0);
}

void TestBidBuild::summaryMatchesThePersonExactly()
{
    Fixture f;
    MessageRecorder rec;
    login();
    const int set = makeSet(f, 2009, "浙江建工投标");
    addProject(f, set, "A", "甲", "2009-05-01", {{"ZGHSR", "周资格"}, {"SWBR", "吴商务"}, {"TBF", 100}});
    addProject(f, set, "B", "乙", "2009-05-10", {{"ZGHSR", "周资格"}, {"TBF", 50.5}});
    addProject(f, set, "C", "丙", "2009-05-11", {{"ZGHSR", "周资格"}});
    // D's author has a trailing blank, so the exact match below tells it apart from the others.
    addProject(f, set, "D", "丁", "2009-05-05", {{"ZGHSR", "周资格 "}});
    ModalDriver d;
    inManagement(d, set, [&](TFrmBidBuild *w) {
        d.then<TFrmBidSUM>([&](TFrmBidSUM *s) {
            s->show();
            [&] {
                QCOMPARE(s->windowTitle(), QString("投标项目统计"));
                // The defaults are the handler field and a start date equal to the fixed clock's
                // day. Print and design stay disabled until a summary has rows.
                QCOMPARE(s->CBXZD->currentText(), QString("业务主办人"));
                QCOMPARE(s->DatePStart->date(), QDate(2009, 5, 10));
                QVERIFY(!s->BtnPrint->isEnabled() && !s->BtnDesign->isEnabled());
                // A keyword of blanks and a tab counts as empty.
                s->TxtFindtext->setText(" \t");
                s->BtnSUM->click();
                QCOMPARE(rec.texts(), QStringList{"\"关键字\"不能为空，请重新输入后再试？"});
                rec.clear();

                s->CBXZD->setCurrentText("资格后审编制人");
                s->TxtFindtext->setText("周资格");
                s->DatePStart->setDate(QDate(2009, 5, 1));
                s->BtnSUM->click();
                // From 05-01 to the end date 05-10: A and B match. C is dated 05-11, and D's name
                // has a blank. Receivable fees 100 + 50.5 = 150.5.
                QCOMPARE(column(s->cxGridBidSUM, "GcCode"), (QStringList{"A", "B"}));
                QCOMPARE(footer(s->cxGridBidSUM, "GcCode"), QString("共：2个"));
                QCOMPARE(footer(s->cxGridBidSUM, "TBF"), QString("150.5"));
                QVERIFY(s->BtnPrint->isEnabled() && s->BtnDesign->isEnabled());
                QCOMPARE(rec.count(), 0);

                // Exact: a blank more finds only the project stored with that blank; the
                // report's name is trimmed.
                s->TxtFindtext->setText("周资格 ");
                s->BtnSUM->click();
                QCOMPARE(column(s->cxGridBidSUM, "GcCode"), QStringList{"D"});
                // The report variables hold the trimmed name and the range, and there is no year
                // variable.
                QCOMPARE(s->frxReportBidGetValue("{姓名}")->toString(), QString("周资格"));
                QCOMPARE(s->frxReportBidGetValue("{开始日期}")->toString(), QString("2009-05-01"));
                QCOMPARE(s->frxReportBidGetValue("{结束日期}")->toString(), QString("2009-05-10"));
                QVERIFY(!s->frxReportBidGetValue("{年度}"));

                // A part of the name matches nothing, the message differs from the search
                // window's, and printing is disabled again.
                s->TxtFindtext->setText("周");
                s->BtnSUM->click();
                QCOMPARE(rec.texts(), QStringList{"满足你查找条件的资料没有找到？"});
                QVERIFY(!s->BtnPrint->isEnabled() && !s->BtnDesign->isEnabled());
                rec.clear();

                // Start after end finds nothing.
                s->CBXZD->setCurrentText("商务标编制人");
                s->TxtFindtext->setText("吴商务");
                s->BtnSUM->click();
                QCOMPARE(s->cxGridBidSUM->rowCount(), 1);
                // The start of 05-11 is now after the end of 05-10, so the one row found just
                // before is lost.
                s->DatePStart->setDate(QDate(2009, 5, 11));
                s->BtnSUM->click();
                QCOMPARE(s->cxGridBidSUM->rowCount(), 0);
                QVERIFY(!s->BtnPrint->isEnabled());
                QCOMPARE(rec.texts(), QStringList{"满足你查找条件的资料没有找到？"});
            }();
            return int(QDialog::Rejected);
        });
        w->dxBarBidSum->trigger();
    });
    QCOMPARE(d.pending(), 0);
}

void TestBidBuild::summaryPrintsTheKindChosenAtPrinting()
{
    Fixture f;
    copyShippedTemplates(f);
    MessageRecorder rec;
    login();
    const int set = makeSet(f, 2009, "浙江建工投标");
    addProject(f, set, "A", "甲", "2009-05-01", {{"Transactor", "钱主办"}, {"JSBR", "郑技术"}});
    ModalDriver d;
    QStringList titles;
    inManagement(d, set, [&](TFrmBidBuild *w) {
        d.then<TFrmBidSUM>([&](TFrmBidSUM *s) {
            s->show();
            s->DatePStart->setDate(QDate(2009, 4, 1));
            s->TxtFindtext->setText("钱主办");
            s->BtnSUM->click();
            // The summary is run once for the handler 钱主办. Each kind is then chosen and printed
            // without running it again, and the preview handler records the template title and
            // whether the rows were printed.
            for (int kind = 0; kind < 4; ++kind) {
                s->CBXZD->setCurrentIndex(kind); // over the rows of the earlier summary
                d.then([&](QDialog *) {
                    titles << s->frxReportBid->templ().title;
                    const QString pages = s->frxReportBid->prepared().dump();
                    titles << (pages.contains("甲") && pages.contains("钱主办") ? "rows" : "no rows");
                    return int(QDialog::Rejected);
                });
                s->BtnPrint->click();
            }
            return int(QDialog::Rejected);
        });
        w->dxBarBidSum->trigger();
    });
    // The template title follows the kind chosen at print time, while the printed rows stay those
    // of the summary run for the handler.
    QCOMPARE(titles,
             (QStringList{"业务主办人投标项目汇总表", "rows", "资格后审编制人工程汇总表", "rows",
                          "商务标编制人工程汇总表", "rows", "技术标编制人工程汇总表", "rows"}));
    QCOMPARE(rec.count(), 0);
    // The kind's template path is relative, with a backslash separator.
    QCOMPARE(BidRules::SummaryTemplate(1), QString("Report\\资格后审编制人工程汇总表.fr3"));
}

void TestBidBuild::summaryDesignOpensTheKindsTemplate()
{
    Fixture f;
    copyShippedTemplates(f);
    // The business-bid template is removed so that kind 2 has no file to load.
    QFile::remove(f.path("Report/商务标编制人工程汇总表.fr3"));
    MessageRecorder rec;
    login();
    const int set = makeSet(f, 2009, "浙江建工投标");
    addProject(f, set, "A", "甲", "2009-05-01", {{"SWBR", "吴商务"}});
    ModalDriver d;
    QStringList opened;
    inManagement(d, set, [&](TFrmBidBuild *w) {
        d.then<TFrmBidSUM>([&](TFrmBidSUM *s) {
            s->show();
            s->DatePStart->setDate(QDate(2009, 4, 1));
            s->CBXZD->setCurrentIndex(2);
            s->TxtFindtext->setText("吴商务");
            s->BtnSUM->click();
            // Kind 3 is opened in the designer first, then kind 2. For each, the handler records
            // the designer class, the template file, whether it has bands, and the variable names
            // in the category whose name starts with a blank.
            for (int kind : {3, 2}) {
                s->CBXZD->setCurrentIndex(kind);
                d.then([&](QDialog *designer) {
                    Report *r = s->frxReportBid;
                    opened << QString(designer->metaObject()->className()).section("::", -1)
                           << QFileInfo(r->fileName()).fileName() << QString::number(r->templ().bands.size() > 0)
                           << r->Variables().names(" 统计条件变量").join(',');
                    return int(QDialog::Rejected);
                });
                s->BtnDesign->click();
            }
            return int(QDialog::Rejected);
        });
        w->dxBarBidSum->trigger();
    });
    // A missing template opens empty, to be saved where the kind's template belongs.
    QCOMPARE(opened,
             (QStringList{"DesignerWindow", "技术标编制人工程汇总表.fr3", "1", "{开始日期},{结束日期},{姓名}",
                          "DesignerWindow", "商务标编制人工程汇总表.fr3", "0", "{开始日期},{结束日期},{姓名}"}));
    QCOMPARE(rec.count(), 0);
}

void TestBidBuild::quotesAreOrdinaryText()
{
    Fixture f;
    MessageRecorder rec;
    login();
    const int set = makeSet(f, 2009, "浙江建工投标");
    // The name and the handler contain double quotes, and B's handler differs from A's only by the
    // quote.
    addProject(f, set, "A", "名为\"甲\"的工程", "2009-05-01", {{"Transactor", "钱\"主办"}});
    addProject(f, set, "B", "乙", "2009-05-01", {{"Transactor", "钱主办"}});
    ModalDriver d;
    inManagement(d, set, [&](TFrmBidBuild *w) {
        d.then<TFrmBidFind>([&](TFrmBidFind *s) {
            s->show();
            s->ComBoxZD->setCurrentText("工程名称");
            s->TxtFindtext->setText("\"甲\"");
            s->BtnOK->click();
            [&] { QCOMPARE(column(s->cxGridBidFind, "GcCode"), QStringList{"A"}); }();
            // A keyword shaped like a condition is matched as plain text and finds no rows. Its
            // not-found message is the only message the whole test records.
            s->TxtFindtext->setText("\" or \"1\"=\"1");
            s->BtnOK->click();
            [&] { QCOMPARE(s->cxGridBidFind->rowCount(), 0); }();
            return int(QDialog::Rejected);
        });
        w->dxBarFind->trigger();
        d.then<TFrmBidSUM>([&](TFrmBidSUM *s) {
            s->show();
            s->DatePStart->setDate(QDate(2009, 5, 1));
            s->DatePEnd->setDate(QDate(2009, 5, 1));
            // The summary's exact match with the quote finds A but not B, whose handler has no
            // quote.
            s->TxtFindtext->setText("钱\"主办");
            s->BtnSUM->click();
            [&] { QCOMPARE(column(s->cxGridBidSUM, "GcCode"), QStringList{"A"}); }();
            return int(QDialog::Rejected);
        });
        w->dxBarBidSum->trigger();
        // And the editor stores a quote as typed.
        d.then<TFrmAddEditBid>([](TFrmAddEditBid *e) {
            e->show();
            e->CBXSWBR->setEditText("吴\"商务");
            e->BtnOK->click();
            return e->result();
        });
        w->dxBarModifiyRef->trigger();
    });
    QCOMPARE(rec.texts(), QStringList{"满足你查找条件的投标项目没有找到？"});
    QCOMPARE(f.scalar("SELECT SWBR FROM B_BidList WHERE GcCode='A'").toString(), QString("吴\"商务"));
}

// QTEST_MAIN builds the application and runs every private slot above in turn, with init before
// each.
QTEST_MAIN(TestBidBuild)
#include "test_bidbuild.moc"
