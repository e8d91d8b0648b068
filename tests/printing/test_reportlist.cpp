// The shared report-format list and the add-format dialog.
#include "ADOClass.h"
#include "AddReport.h"
#include "DesignerWindow.h"
#include "Clock.h"
#include "AppPaths.h"
#include "Fixture.h"
#include "MessageRecorder.h"
#include "ModalDriver.h"
#include "PreviewWindow.h"
#include "Report.h"
#include "ReportFormatList.h"
#include "ReportTemplate.h"
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QTabWidget>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

namespace {
// A template whose title names it, so a preview shows which one was loaded.
void writeTemplate(const QString &path, const QString &title)
{
    // The template gets one ReportTitle band holding one text object, so the title is the only
    // text a preview of it can show.
    rpt::Template t;
    rpt::Band b;
    b.kind = rpt::BandKind::ReportTitle;
    rpt::ReportObject o;
    o.text = title;
    o.w = 100;
    b.objects << o;
    t.bands << b;
    // The target folder may not exist yet, for example the fixture's Report folder or its parent.
    // The save is checked with QVERIFY, which returns from this helper on failure.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QVERIFY(rpt::saveTemplate(path, t, nullptr));
}

// Host owns the dialog by value and parents the list to it, so the list goes away with the dialog.
struct Host {
    QDialog dialog;
    TReportFormatList *list;
    // The defaults are the letter table and the BtnPrint object name. controlsAndTexts passes the
    // bid table and BtnBidPrint, then finds that button on the dialog by name.
    explicit Host(const QString &table = "R_Report", const QString &print = "BtnPrint")
    {
        list = new TReportFormatList(table, print, &dialog);
        // The list is filled before ChooseFirst runs. With rows present the first entry is chosen
        // (index 0); with an empty table chosen() stays -1.
        list->FillReportList();
        list->ChooseFirst();
    }
};

// Runs a preview of the chosen entry and returns the prepared page dump.
QString previewDump(TReportFormatList *list)
{
    // The dump stays empty if no preview window opens, so callers' contains() checks fail rather
    // than hang.
    QString dump;
    ModalDriver driver;
    // The handler must be queued before the click, because the click opens the preview modally.
    // The dump is read while the window is still open, and the handler then accepts.
    driver.then<rpt::PreviewWindow>([&](rpt::PreviewWindow *) {
        dump = list->report()->prepared().dump();
        return int(QDialog::Accepted);
    });
    list->BtnPreviewClick();
    return dump;
}
} // namespace

class TestReportList : public QObject {
    Q_OBJECT
private slots:
    void newDataFileListsTheShippedFormats();
    void controlsAndTexts();
    void listFollowsTableOrderAndPositionsChooseRows();
    void missingOrOutsideTemplatesPreviewEmptySilently();
    void deleteAsksAndKeepsPositionsAligned();
    void nothingChosenDoesNothing();
    void addFormatCopiesIntoReportFolder();
    void addFormatRefusesForeignFiles();
    void cancelClosesTheWindow();
    void excelAndDesignerWorkOnTheChosenFormat();
    void shippedTemplatesPrintRealData();
};

// The list is built from an ID-ordered query. Each path names a file under a Report folder with a
// backslash separator, and both tables hold at least one row.
void TestReportList::newDataFileListsTheShippedFormats()
{
    Fixture f;
    // ReprotName and ReprotPath are used as the columns are spelled in the tables.
    const auto rows = f.rows("SELECT ReprotName, ReprotPath FROM R_Report ORDER BY ID");
    QCOMPARE(rows.size(), 2);
    QCOMPARE(rows[0][1].toString(), QString("Report\\介绍信.fr3"));
    QCOMPARE(f.rows("SELECT ReprotPath FROM B_Report").value(0).value(0).toString(),
             QString("Report\\投标项目一览表.fr3"));
    // Every path a new data file stores names a template shipped with the program.
    for (const auto &table : {"R_Report", "B_Report"})
        for (const auto &r : f.rows(QStringLiteral("SELECT ReprotPath FROM %1").arg(table))) {
            // Backslashes become slashes so QFileInfo can take the bare file name. For example
            // "Report\\介绍信.fr3" turns into "Report/介绍信.fr3", and its file name "介绍信.fr3" is then
            // loaded from SHIPPED_DIR.
            QString rel = r[0].toString();
            rel.replace('\\', '/');
            rpt::Template t;
            QString err;
            QVERIFY2(rpt::loadTemplate(QStringLiteral(SHIPPED_DIR "/") + QFileInfo(rel).fileName(), &t, &err),
                     qPrintable(rel + ": " + err));
        }
}

void TestReportList::controlsAndTexts()
{
    Fixture f;
    // This is the bid-list variant, built from B_Report with a print button named BtnBidPrint.
    Host h("B_Report", "BtnBidPrint");
    auto *l = h.list;
    QCOMPARE(l->PageControl1->tabText(0), QString(" 报表(&R) "));
    QCOMPARE(l->Label1->text(), QString("表格："));
    QCOMPARE(l->CBXReport->toolTip(), QString("说明：请选择一张你要打印的报表。"));
    QCOMPARE(l->BtnAppReport->toolTip(), QString("说明：点击此处“添加报表格式”"));
    QCOMPARE(l->BtndelReport->toolTip(), QString("删除当前选择的报表格式"));
    QCOMPARE(l->BtnDesigner->text(), QString("设计报表"));
    QCOMPARE(l->BtnDesigner->toolTip(), QString("设计、制作当前报表格式"));
    QCOMPARE(l->BtnExcel->text(), QString("导出Excel"));
    QCOMPARE(l->BtnPreview->text(), QString("预览"));
    QCOMPARE(l->BtnCancel->text(), QString("关闭(&C)"));
    QCOMPARE(h.dialog.findChild<QPushButton *>("BtnBidPrint")->text(), QString("打印"));
    // A new data file has exactly two B_Report rows, and the combo box shows their names in table
    // order.
    QCOMPARE(l->CBXReport->count(), 2);
    QCOMPARE(l->CBXReport->itemText(0), QString("投标项目一览表"));
    QCOMPARE(l->CBXReport->itemText(1), QString("投标工程管理台帐"));
    QVERIFY(!l->CBXReport->itemIcon(0).isNull());
    // ChooseFirst leaves the first entry chosen.
    QCOMPARE(l->chosen(), 0);
}

void TestReportList::listFollowsTableOrderAndPositionsChooseRows()
{
    Fixture f;
    f.exec("DELETE FROM R_Report");
    // Two separate Hosts are built here, and each must see an empty list with nothing chosen.
    QVERIFY(Host().list->CBXReport->count() == 0 && Host().list->chosen() == -1); // empty table: nothing chosen
    writeTemplate(f.path("Report/a.fr3"), "甲格式");
    writeTemplate(f.path("Report/b.fr3"), "乙格式");
    // Both rows share a name, so only list position can tell them apart. Index 0 must preview
    // a.fr3 and index 1 must preview b.fr3.
    f.insert("R_Report", {{"ReprotName", "同名"}, {"ReprotPath", "Report\\a.fr3"}});
    f.insert("R_Report", {{"ReprotName", "同名"}, {"ReprotPath", "Report\\b.fr3"}});
    Host h;
    int hooks = 0;
    // beforeReport runs once per preview, so two previews give hooks == 2.
    h.list->beforeReport = [&] { ++hooks; };
    QCOMPARE(h.list->CBXReport->count(), 2);
    QVERIFY(previewDump(h.list).contains("甲格式"));
    h.list->CBXReport->setCurrentIndex(1);
    const QString second = previewDump(h.list);
    QVERIFY(second.contains("乙格式"));
    // The second dump must come from a freshly prepared report, not one appended to the first.
    QVERIFY(!second.contains("甲格式")); // nothing of the previous preview remains
    QCOMPARE(hooks, 2);
}

void TestReportList::missingOrOutsideTemplatesPreviewEmptySilently()
{
    Fixture f;
    f.exec("DELETE FROM R_Report");
    // A template outside the program folder exists but must not be reached.
    writeTemplate(QFileInfo(f.dir() + "/../outside.fr3").absoluteFilePath(), "外面的格式");
    writeTemplate(f.path("Report/in.fr3"), "里面的格式");
    // There are six paths: a missing file, a relative escape, an escape with mixed separators, an
    // absolute path outside, a drive-letter path and a rooted path. None may load a template.
    const QString paths[] = {"Report\\gone.fr3",         "..\\outside.fr3",
                             "Report/../../outside.fr3", QFileInfo(f.dir() + "/../outside.fr3").absoluteFilePath(),
                             "C:\\Report\\in.fr3",       "\\Report\\in.fr3"};
    for (const QString &p : paths)
        f.insert("R_Report", {{"ReprotName", p}, {"ReprotPath", p}});
    Host h;
    MessageRecorder rec;
    // paths[i] lines up with combo index i only because the table was emptied and rows are listed
    // in insertion order.
    for (int i = 0; i < h.list->CBXReport->count(); ++i) {
        h.list->CBXReport->setCurrentIndex(i);
        const QString dump = previewDump(h.list);
        // A dump that starts with one page and has no text lines is a blank preview.
        QVERIFY2(dump.startsWith("pages 1\n") && !dump.contains("text "), qPrintable(paths[i] + "\n" + dump));
    }
    // Refused and missing templates fail silently, with no message box.
    QCOMPARE(rec.count(), 0);
    // ReportTemplatePath gives an empty string for a path that leaves the program folder. It maps
    // a stored relative path to the fixture's file.
    QVERIFY(ReportTemplatePath("..\\outside.fr3").isEmpty());
    QCOMPARE(ReportTemplatePath("Report\\in.fr3"), f.path("Report/in.fr3"));
    // The outside template lies beyond f.dir(), so it is removed here.
    QFile::remove(QFileInfo(f.dir() + "/../outside.fr3").absoluteFilePath());
}

void TestReportList::deleteAsksAndKeepsPositionsAligned()
{
    Fixture f;
    f.exec("DELETE FROM R_Report");
    for (const char *n : {"一", "二", "三"}) {
        writeTemplate(f.path(QStringLiteral("Report/%1.fr3").arg(n)), QStringLiteral("格式%1").arg(n));
        f.insert("R_Report", {{"ReprotName", n}, {"ReprotPath", QStringLiteral("Report\\%1.fr3").arg(n)}});
    }
    Host h;
    MessageRecorder rec;
    h.list->CBXReport->setCurrentIndex(1);
    // Answering No must leave both the table and the list untouched.
    rec.answer(MsgAnswer::No);
    h.list->BtndelReportClick();
    // The confirmation quotes the chosen entry's name, "二" at index 1.
    QCOMPARE(rec.last().text, QString("你真的要删除当前报表格式:“二“吗?"));
    QCOMPARE(rec.last().caption, QString("提示"));
    QCOMPARE(rec.last().buttons, MsgButtons::YesNo);
    QCOMPARE(f.scalar("SELECT count(*) FROM R_Report").toInt(), 3);
    QCOMPARE(h.list->CBXReport->count(), 3);

    rec.answer(MsgAnswer::Yes);
    h.list->BtndelReportClick();
    QCOMPARE(f.rows("SELECT ReprotName FROM R_Report ORDER BY ID").size(), 2);
    QCOMPARE(f.scalar("SELECT count(*) FROM R_Report WHERE ReprotName='二'").toInt(), 0);
    QCOMPARE(h.list->CBXReport->count(), 2);
    // After a deletion nothing is chosen, so a following action needs a fresh selection.
    QCOMPARE(h.list->chosen(), -1);
    // Only the row is deleted; the template file stays on disk.
    QVERIFY(QFile::exists(f.path("Report/二.fr3"))); // the file stays
    // The entry now at position 1 previews the third row.
    h.list->CBXReport->setCurrentIndex(1);
    QVERIFY(previewDump(h.list).contains("格式三"));
    // Deleting the last remaining entries leaves an empty list.
    for (int i = 0; i < 2; ++i) {
        h.list->CBXReport->setCurrentIndex(0);
        rec.answer(MsgAnswer::Yes);
        h.list->BtndelReportClick();
    }
    QCOMPARE(h.list->CBXReport->count(), 0);
    QCOMPARE(f.scalar("SELECT count(*) FROM R_Report").toInt(), 0);
}

void TestReportList::nothingChosenDoesNothing()
{
    Fixture f;
    Host h;
    // setCurrentIndex(-1) leaves no entry chosen.
    h.list->CBXReport->setCurrentIndex(-1);
    MessageRecorder rec;
    // No handlers are queued, so any modal window opened by the clicks below would fail the test.
    ModalDriver driver; // any window shown would fail the test
    h.list->BtnPreviewClick();
    h.list->BtndelReportClick();
    h.list->BtnDesignerClick();
    h.list->BtnExcelClick();
    h.list->BtnPrintClick();
    QCOMPARE(rec.count(), 0);
    // The delete click did nothing, so both shipped rows remain.
    QCOMPARE(f.scalar("SELECT count(*) FROM R_Report").toInt(), 2);
}

void TestReportList::addFormatCopiesIntoReportFolder()
{
    Fixture f;
    QTemporaryDir elsewhere;
    writeTemplate(elsewhere.filePath("新格式.fr3"), "新的格式");
    // A different file already holds the target name, so the copy must not overwrite it.
    writeTemplate(f.path("Report/新格式.fr3"), "同名的旧格式"); // a different file of that name is there
    Host h("B_Report", "BtnBidPrint");
    ModalDriver driver;
    driver.then<TFrmAddReport>([&](TFrmAddReport *d) {
        // If the title or size differs, the dialog is rejected and the row checks below fail.
        if (d->windowTitle() != u"添加报表" || d->size() != QSize(327, 157))
            return int(QDialog::Rejected);
        // The file dialog it opens is answered by the handler queued next. OK is clicked only
        // after the path has been picked.
        d->cxTxtReportPathPropertiesButtonClick(); // the file dialog arrives next
        d->BtnOKClick();
        return d->result();
    });
    driver.then<QFileDialog>([&](QFileDialog *dlg) {
        if (dlg->windowTitle() != u"选择报表文件")
            return int(QDialog::Rejected);
        dlg->selectFile(elsewhere.filePath("新格式.fr3"));
        return int(QDialog::Accepted);
    });
    h.list->BtnAppReportClick();
    const auto rows = f.rows("SELECT ReprotName, ReprotPath FROM B_Report ORDER BY ID");
    QCOMPARE(rows.size(), 3);
    // No name was typed, yet the stored name is the picked file's base name.
    QCOMPARE(rows[2][0].toString(), QString("新格式"));
    // The name was taken, so the copy gets a "(2)" suffix: "新格式.fr3" becomes "新格式(2).fr3".
    QCOMPARE(rows[2][1].toString(), QString("Report\\新格式(2).fr3"));
    QCOMPARE(h.list->CBXReport->count(), 3);
    // The list is refilled and the new third entry is chosen.
    QCOMPARE(h.list->chosen(), 2);
    // The preview shows the copied template, not the older file of the same base name.
    QVERIFY(previewDump(h.list).contains("新的格式"));

    // A file already in Report/ is used where it lies.
    TFrmAddReport d("B_Report");
    // The path already lies under Report, so it is stored relative with backslashes and no copy is
    // made. The folder still holds just the two files.
    d.cxTxtReportPath->setText(f.path("Report/新格式.fr3"));
    d.TxtReportName->setText("旧的");
    d.BtnOKClick();
    QCOMPARE(d.result(), int(QDialog::Accepted));
    QCOMPARE(d.storedPath(), QString("Report\\新格式.fr3"));
    QCOMPARE(QDir(f.path("Report")).entryList(QDir::Files).size(), 2);
}

void TestReportList::addFormatRefusesForeignFiles()
{
    Fixture f;
    QTemporaryDir elsewhere;
    QFile bad(elsewhere.filePath("别的.fr3"));
    QVERIFY(bad.open(QIODevice::WriteOnly));
    // The file has the right extension and a Report root element, but it is still refused as an
    // invalid format.
    bad.write("<Report Version=\"4.0\"/>");
    bad.close();
    MessageRecorder rec;
    // Each case breaks one rule: an empty path, a name of blanks only, a missing file, or content
    // that is not a usable template. Each must keep the dialog open and show a message containing
    // the given text.
    struct Case {
        QString path, name, message;
    } cases[] = {
        {"", "x", "请选择一个报表文件。"},
        {bad.fileName(), " ", "请输入报表名称。"},
        {elsewhere.filePath("无.fr3"), "x", "不存在"},
        {bad.fileName(), "别的", "不是有效的报表格式文件"},
    };
    for (const Case &c : cases) {
        TFrmAddReport d("R_Report");
        d.cxTxtReportPath->setText(c.path);
        d.TxtReportName->setText(c.name);
        d.BtnOKClick();
        QVERIFY(d.result() != QDialog::Accepted);
        QVERIFY2(rec.last().text.contains(c.message), qPrintable(rec.last().text));
    }
    // No refused case added a row or copied a file.
    QCOMPARE(f.scalar("SELECT count(*) FROM R_Report").toInt(), 2);
    QVERIFY(!QFile::exists(f.path("Report/别的.fr3")));
}

void TestReportList::excelAndDesignerWorkOnTheChosenFormat()
{
    Fixture f;
    f.exec("DELETE FROM R_Report");
    writeTemplate(f.path("Report/a.fr3"), "甲格式");
    f.insert("R_Report", {{"ReprotName", "甲"}, {"ReprotPath", "Report\\a.fr3"}});
    // The second row names a file that does not exist, which the designer step below relies on.
    f.insert("R_Report", {{"ReprotName", "新建"}, {"ReprotPath", "Report\\新建.fr3"}});
    Host h;
    int hooks = 0;
    h.list->beforeReport = [&] { ++hooks; };
    MessageRecorder rec;
    ModalDriver driver;
    const QString xlsx = f.path("甲.xlsx");
    // The export's save dialog is answered with a path inside the fixture folder.
    driver.then<QFileDialog>([&](QFileDialog *d) {
        d->selectFile(xlsx);
        return int(QDialog::Accepted);
    });
    h.list->BtnExcelClick();
    // beforeReport also runs before an Excel export.
    QCOMPARE(hooks, 1);
    QVERIFY(rec.last().text.startsWith("已导出到"));
    QFile x(xlsx);
    QVERIFY(x.open(QIODevice::ReadOnly));
    QCOMPARE(x.read(2), QByteArray("PK")); // a zip container, as .xlsx files are

    // Designing a format whose file is missing starts a new template and saves it
    // where the format points.
    h.list->CBXReport->setCurrentIndex(1);
    // The handler adds a text object and saves. It accepts only if the save succeeds.
    driver.then<rpt::DesignerWindow>([](rpt::DesignerWindow *w) {
        w->addObject(rpt::ObjectKind::Text);
        return w->save() ? int(QDialog::Accepted) : int(QDialog::Rejected);
    });
    h.list->BtnDesignerClick();
    rpt::Template t;
    QVERIFY(rpt::loadTemplate(f.path("Report/新建.fr3"), &t, nullptr));
    // The template the designer saved at the row's path has three bands.
    QCOMPARE(t.bands.size(), 3);
    QCOMPARE(hooks, 2);
}

void TestReportList::cancelClosesTheWindow()
{
    Fixture f;
    Host h;
    // The dialog is shown first so that the visibility check after Cancel means something.
    h.dialog.show();
    h.list->BtnCancel->click();
    QCOMPARE(h.dialog.result(), int(QDialog::Rejected));
    QVERIFY(!h.dialog.isVisible());
}

namespace {
// shippedDump registers each dataset under its template name. It answers value requests from the
// map, returning nullopt for unknown names, and returns either the prepared dump or a readable
// load error.
QString shippedDump(const QString &file, const QList<std::pair<QString, Dataset *>> &sources,
                    const QMap<QString, QVariant> &values)
{
    Report r;
    for (const auto &s : sources)
        r.RegisterDataSource(s.first, s.second);
    // The lambda captures values by reference, which is safe only because the report is used and
    // dropped inside this function.
    r.setValueRequest([&](const QString &n) -> std::optional<QVariant> {
        if (values.contains(n))
            return values[n];
        return std::nullopt;
    });
    if (!r.LoadFromFile(QStringLiteral(SHIPPED_DIR "/") + file))
        return "cannot load " + file + ": " + r.lastError();
    return r.Prepare().dump();
}
} // namespace

void TestReportList::shippedTemplatesPrintRealData()
{
    Fixture f;
    // A fixed clock keeps any date the templates print steady. It is reset at the end.
    Clock::setFixed(QDateTime(QDate(2009, 3, 1), QTime(10, 0)));
    // 30 bid projects of one set, three handlers; 25 letters of two handlers.
    for (int i = 1; i <= 30; ++i)
        f.insert("B_BidList",
                 {{"ItemID", 1},
                  {"GcCode", QStringLiteral("TB%1").arg(i, 3, 10, QChar('0'))},
                  {"ProjectName", QStringLiteral("第%1号住宅楼工程").arg(i)},
                  {"BuildUnits", "市建设局"},
                  {"BidDate", QStringLiteral("2009-02-%1").arg(1 + i % 28, 2, 10, QChar('0'))},
                  {"Transactor", i % 3 ? "张三" : "李四"},
                  {"GcCost", 100.125 * i},
                  {"TBF", 500},
                  {"YSTBF", 300},
                  {"YWTC", 50.5},
                  {"BidAffirm", 1}});
    for (int i = 1; i <= 25; ++i)
        f.insert("R_RefList",
                 {{"ItemID", 1},
                  {"RefNumber", i},
                  {"ProjectName", QStringLiteral("工程%1").arg(i)},
                  {"Transactor", i <= 15 ? "王五" : "赵六"},
                  {"DateStart", "2009-01-10"},
                  {"DateEnd", "2009-01-25"},
                  {"SignUpCost", 200},
                  {"ElseCost", 50.5},
                  {"CountCost", 250.5}});
    TADOClass bids, letters;
    // Both queries are parameterised with set ID 1, which every inserted row uses.
    bids.SetSQL("Select * From B_BidList Where ItemID=?", {1});
    bids.Execute(bids.GetSQL(), "Search");
    // Letters are sorted by handler so each handler's rows are contiguous for the group subtotals
    // below.
    letters.SetSQL("Select * From R_RefList Where ItemID=? Order BY Transactor,DateStart", {1});
    letters.Execute(letters.GetSQL(), "Search");

    const QString list = shippedDump("投标项目一览表.fr3", {{"frxDBDatasetBid", bids.Query}}, {{"{年度}", 2009}});
    QVERIFY2(list.contains("\"2009年度投标项目一览表\""), qPrintable(list.left(300)));
    QVERIFY(list.contains("\"第30号住宅楼工程\""));
    QVERIFY(list.contains("\"合  计（共 30 个工程）\""));
    // 1 + … + 30 = 465, and 465 × 100.125 = 46,558.125.
    QVERIFY(list.contains("\"46,558.125\"")); // 100.125 × (1 + … + 30)
    QVERIFY(list.contains("\"1,515.00\""));   // performance pay 50.5 × 30
    // Thirty rows fill two pages.
    QVERIFY(list.contains("第 2 页 共 2 页"));

    // Each summary template gets a date range and a name. The 15,000.00 total covers all 30 rows,
    // even though only 20 of them (i % 3 ≠ 0) have 张三 as handler.
    for (const char *file : {"业务主办人投标项目汇总表.fr3", "资格后审编制人工程汇总表.fr3",
                             "商务标编制人工程汇总表.fr3", "技术标编制人工程汇总表.fr3"}) {
        const QString d = shippedDump(QString::fromUtf8(file), {{"frxDBDatasetBid", bids.Query}},
                                      {{"{开始日期}", "2009-02-01"}, {"{结束日期}", "2009-02-28"}, {"{姓名}", "张三"}});
        QVERIFY2(d.contains("统计期间：2009-02-01 — 2009-02-28") && d.contains("：张三\""), qPrintable(d.left(400)));
        QVERIFY2(d.contains("\"15,000.00\""), file); // receivable fees 500 × 30
    }
    const QString reg = shippedDump("投标工程登记表.fr3", {{"frxDBDatasetBid", bids.Query}}, {});
    QVERIFY(reg.contains("\"合计：共 30 个工程\""));

    const QString ledger = shippedDump("介绍信登记台帐.fr3", {{"frxDBDatasetGroup", letters.Query}},
                                       {{"{公司名称}", "某建设公司"}});
    QVERIFY(ledger.contains("\"某建设公司介绍信登记台帐\""));
    // The subtotals are 15 × 250.5 = 3,757.50 and 10 × 250.5 = 2,505.00, and the grand total is 25
    // × 250.5 = 6,262.50.
    QVERIFY2(ledger.contains("\"王五 小计（15 封）：\"") && ledger.contains("\"3,757.50\""),
             qPrintable(ledger)); // 250.5 × 15
    QVERIFY(ledger.contains("\"赵六 小计（10 封）：\"") && ledger.contains("\"2,505.00\""));
    QVERIFY(ledger.contains("\"总计（25 封）：\"") && ledger.contains("\"6,262.50\""));

    const QMap<QString, QVariant> letterValues = {{"{公司名称}", "某建设公司"}, {"{编号简称}", "建介"},
                                                  {"{介绍信编号}", "12"},       {"{金额大写}", "壹仟零壹元整"},
                                                  {"{金额小写}", "1001.00"},    {"{开具日期大写}", "二○○九年一月十日"}};
    // The letter uses no dataset, only requested values.
    const QString letter = shippedDump("介绍信.fr3", {}, letterValues);
    QVERIFY2(letter.startsWith("pages 1\n"), qPrintable(letter));
    QCOMPARE(letter.count("建介12号"), 2); // the letter and its counterfoil
    QVERIFY(letter.contains("随带报名费人民币壹仟零壹元整（￥1001.00元）"));
    Clock::setFixed({});
}

QTEST_MAIN(TestReportList)
#include "test_reportlist.moc"
