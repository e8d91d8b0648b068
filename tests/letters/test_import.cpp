// "导入" in the letter and bid registers: a spreadsheet's rows matched to the fields,
// previewed with the refused rows and their reasons, stored all at once, and the mapping
// remembered for next time.
#include "TestSession.h"
#include "BidRegister.h"
#include "DataGrid.h"
#include "Fixture.h"
#include "Import.h"
#include "LetterWindows.h"
#include "MessageRecorder.h"
#include "ModalDriver.h"
#include "PubModule.h"
#include "Referral.h"
#include "SheetRead.h"
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QSettings>
#include <QStringEncoder>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QToolBar>

// Windows are driven through ModalDriver: each handler queued with then<T> gets the next window of
// that type and returns its dialog result. pending() reaching 0 shows every queued handler was
// used.
class TestImport : public QObject {
    Q_OBJECT
private slots:
    // The remembered mappings of this run stay in its own folder.
    void initTestCase() { QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, m_dir.filePath("settings")); }
    void lettersFromAGbkCsv();
    void bidsFromAnXlsxWithSameNames();
    void cancelAndBadFilesStoreNothing();

private:
    // Holds the remembered settings and every written file for the whole run, and is removed when
    // the test object goes.
    QTemporaryDir m_dir;
};

namespace {
// Gives the session the rights the letter register needs, creates a letter set, and selects it the
// way the set list would. Returns the set's ID.
int letterSet(const Fixture &f)
{
    CurrentSession().operatorName = QStringLiteral("张三");
    CurrentSession().rights = Permissions::parse(QStringLiteral("P1=1\r\nP2=1\r\nP4=1\r\nP13=1\r\nP14=1"));
    const int id = int(f.insert("R_Item", {{"Year", 2009}, {"YearText", "2009年"}, {"CorpName", "浙江建工"}}));
    CurrentSession().letters.id = id;
    CurrentSession().letters.year = 2009;
    CurrentSession().letters.name = QStringLiteral("浙江建工");
    return id;
}

// Writes GB18030, whose Chinese text is encoded as in GBK, so the import has to read a file that
// is not UTF-8.
QString writeGbk(const QString &path, const QString &text)
{
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    QStringEncoder gbk("GB18030");
    f.write(gbk(text));
    return path;
}

// Stands in for the clerk's choice in the file dialog: selects the path and accepts.
auto pick(const QString &path)
{
    return [path](QFileDialog *d) {
        d->selectFile(path);
        return int(QDialog::Accepted);
    };
}

// Empty cells read as empty text, so a whole row compares as one list; the last column holds the
// refusal reason.
QStringList previewRow(TFrmImport *w, int row)
{
    QStringList out;
    for (int c = 0; c < w->TblPreview->columnCount(); ++c)
        out << (w->TblPreview->item(row, c) ? w->TblPreview->item(row, c)->text() : QString());
    return out;
}
} // namespace

void TestImport::lettersFromAGbkCsv()
{
    Fixture f;
    const int set = letterSet(f);
    // This existing letter number makes the second CSV row a duplicate.
    f.insert("R_RefList", {{"ItemID", set}, {"RefNumber", 2009001}, {"ProjectName", "旧工程"}});
    // Row one has no number, a quoted line break, a quoted comma, a written-out date and "1,000";
    // the preview expects number 2009002, an ISO date and 1000. Row two repeats a used number, and
    // row three has no date.
    const QString csv = writeGbk(m_dir.filePath("台帐.csv"),
                                 QStringLiteral("编号,项目名称,建设单位,开具日期,报名费,经办\r\n"
                                                ",\"教学楼\r\n及附属工程\",\"某局,三处\",2009年1月5日,\"1,000\",王\r\n"
                                                "2009001,重号工程,,2009-1-6,,李\r\n"
                                                ",坏日期工程,,明天,,赵\r\n"));
    MessageRecorder rec;
    ModalDriver d;
    QStringList refused;
    // The file dialog and import handlers are queued from inside the register's handler, so they
    // are ready when the import action fires within it.
    d.then<TFrmReferral>([&](TFrmReferral *reg) {
        reg->show();
        // Immediately-called lambdas let QVERIFY and QCOMPARE return from the lambda on failure,
        // while the handler still returns a dialog result.
        [&] {
            QStringList menu;
            for (QAction *a : reg->dxBarPopupMenu1->actions())
                menu << a->text();
            QVERIFY(menu.contains("导入"));
            QVERIFY(reg->dxBarManager->actions().contains(reg->dxBarImport));
        }();
        d.then<QFileDialog>(pick(csv));
        d.then<TFrmImport>([&](TFrmImport *w) {
            w->show();
            [&] {
                // Known captions found their fields; "经办" is left out until chosen.
                QCOMPARE(w->fieldChoice(0)->currentText(), QString("介绍信号"));
                QCOMPARE(w->fieldChoice(1)->currentText(), QString("工程名称"));
                QCOMPARE(w->fieldChoice(4)->currentText(), QString("报名费用"));
                QCOMPARE(w->fieldChoice(5)->currentText(), QString("（不导入）"));
                // This manual choice is the mapping the second run expects to find remembered.
                w->fieldChoice(5)->setCurrentText("业务主办人");
                QCOMPARE(w->LblSummary->text(), QString("共3行，可导入1行，不能导入2行"));
                QCOMPARE(previewRow(w, 0),
                         (QStringList{"2009002", "教学楼\n及附属工程", "某局,三处", "2009-01-05", "1000", "王", ""}));
                QCOMPARE(previewRow(w, 1).last(), QString("介绍信号已被使用：2009001"));
                QCOMPARE(previewRow(w, 2).last(), QString("“开具日期”不是日期：明天"));
                QVERIFY(w->TblPreview->item(2, 0)->foreground().color() == Qt::red);
            }();
            w->BtnImport->click();
            [&] {
                QVERIFY2(rec.last().text.startsWith("已导入1行。另有2行不能导入"), qPrintable(rec.last().text));
                // Import is disabled once the rows are stored.
                QVERIFY(!w->BtnImport->isEnabled());
                // The saved refused rows are read back as CSV: the original header plus a reason
                // column, and each refused row with its reason.
                QVERIFY(w->saveRefused(m_dir.filePath("未导入.csv")));
                QList<QStringList> back;
                QString error;
                QVERIFY2(ReadCsv(m_dir.filePath("未导入.csv"), &back, &error), qPrintable(error));
                for (const QStringList &r : back)
                    refused << r.join('|');
            }();
            w->BtnCancel->click(); // after storing, closing ends the window accepted
            return w->result();
        });
        reg->dxBarImport->trigger();
        // Two rows: the letter already there and the one just imported.
        [&] { QCOMPARE(reg->cxGridRefItem->rowCount(), 2); }(); // the register shows the new letter
        return int(QDialog::Rejected);
    });
    LetterWindows::ShowReferral(CurrentSession());
    QCOMPARE(d.pending(), 0);
    QCOMPARE(refused,
             (QStringList{"编号|项目名称|建设单位|开具日期|报名费|经办|不能导入的原因",
                          "2009001|重号工程||2009-1-6||李|介绍信号已被使用：2009001",
                          "|坏日期工程||明天||赵|“开具日期”不是日期：明天"}));
    // Ordered by number, so rows[1] is the new 2009002 after the existing 2009001.
    const auto rows = f.rows("SELECT RefNumber, ProjectName, BuildUnits, DateStart, SignUpCost, Transactor "
                             "FROM R_RefList ORDER BY RefNumber");
    QCOMPARE(rows.size(), 2);
    QCOMPARE(rows[1][0].toLongLong(), 2009002);
    QCOMPARE(rows[1][1].toString(), QString("教学楼\n及附属工程"));
    QCOMPARE(rows[1][2].toString(), QString("某局,三处"));
    QCOMPARE(rows[1][3].toString().left(10), QString("2009-01-05"));
    QCOMPARE(rows[1][4].toDouble(), 1000.0);
    QCOMPARE(rows[1][5].toString(), QString("王"));

    // Next time the clerk's choice for "经办" is remembered.
    ModalDriver again;
    QString chosen;
    // The second run goes through TFrmImport::run directly, without the register window.
    again.then<QFileDialog>(pick(csv));
    again.then<TFrmImport>([&](TFrmImport *w) {
        chosen = w->fieldChoice(5)->currentText();
        return int(QDialog::Rejected);
    });
    TFrmImport::run(CurrentSession(), ImportStore::Register::Letters, nullptr);
    QCOMPARE(chosen, QString("业务主办人"));
}

void TestImport::bidsFromAnXlsxWithSameNames()
{
    // The workbook is written by a Python script, so without its library there is no file to
    // import.
    if (!HaveOpenpyxl())
        QSKIP("python3-openpyxl is not installed (scripts/deps.sh installs it)");
    Fixture f;
    CurrentSession().rights = Permissions::parse(QStringLiteral("P7=1\r\nP8=1\r\nP9=1\r\nP10=1"));
    const int set = int(f.insert("B_Item", {{"Year", 2009}, {"YearText", "2009年"}, {"ItemName", "投标"}}));
    CurrentSession().bids.id = set;
    f.insert("B_BidList", {{"ItemID", set}, {"ProjectName", "甲工程"}});
    const QString xlsx = m_dir.filePath("投标.xlsx");
    QString error;
    // A merged title row sits above the header. The data rows are a name already in the register,
    // an amount written as "300元", and the text "1,200.5", which is read as 1200.5.
    RunPython(QStringLiteral("import openpyxl,sys,datetime\n"
                             "wb=openpyxl.Workbook();ws=wb.active\n"
                             "ws.append(['2009年投标工程一览']);ws.merge_cells('A1:C1')\n"
                             "ws.append(['项目名称','招标人','开标时间','投标报价（万元）'])\n"
                             "ws.append(['甲工程','某局',datetime.date(2009,3,1),12.5])\n"
                             "ws.append(['乙工程','某局',datetime.date(2009,3,2),'300元'])\n"
                             "ws.append(['丙工程',None,datetime.date(2009,3,3),'1,200.5'])\n"
                             "wb.save(sys.argv[1])\n"),
              {xlsx}, &error);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    MessageRecorder rec;
    ModalDriver d;
    d.then<QFileDialog>(pick(xlsx));
    d.then<TFrmImport>([&](TFrmImport *w) {
        [&] {
            QCOMPARE(w->LblSummary->text(), QString("共3行，可导入1行，不能导入2行"));
            QCOMPARE(previewRow(w, 0).last(), QString("工程名称已存在：甲工程"));
            QCOMPARE(previewRow(w, 1).last(), QString("“投标报价(万元)”不是金额：300元"));
            w->ChkSameNames->setChecked(true); // the clerk adds the same name, as the editor lets him
            // With same names allowed, the existing-name row counts as importable: 1 becomes 2.
            QCOMPARE(w->acceptedCount(), 2);
        }();
        w->BtnImport->click();
        w->BtnCancel->click(); // the refused row is left: closing ends the window as stored
        return w->result();
    });
    TFrmBidRegister reg(CurrentSession());
    reg.dxBarImportPop->trigger();
    QCOMPARE(d.pending(), 0);
    // Ordered by ID: the existing row, then the imported 甲工程 and 丙工程; 乙工程 stays refused.
    const auto rows = f.rows("SELECT ProjectName, BuildUnits, BidDate, GcCost FROM B_BidList ORDER BY ID");
    QCOMPARE(rows.size(), 3);
    QCOMPARE(rows[1][0].toString(), QString("甲工程"));
    QCOMPARE(rows[1][2].toString().left(10), QString("2009-03-01"));
    QCOMPARE(rows[1][3].toDouble(), 12.5);
    QCOMPARE(rows[2][0].toString(), QString("丙工程"));
    QCOMPARE(rows[2][3].toDouble(), 1200.5);
}

void TestImport::cancelAndBadFilesStoreNothing()
{
    Fixture f;
    letterSet(f);
    // Compared with the snapshot at the end to show that neither the cancel nor the bad files
    // stored anything.
    const auto before = f.snapshot();
    MessageRecorder rec;
    ModalDriver d;
    // Closing the window stores nothing.
    const QString csv = writeGbk(m_dir.filePath("a.csv"), QStringLiteral("工程名称,建设单位\r\n甲,某局\r\n"));
    d.then<QFileDialog>(pick(csv));
    d.then<TFrmImport>([](TFrmImport *w) {
        w->BtnCancel->click();
        return w->result();
    });
    // run returns false when nothing was stored.
    QVERIFY(!TFrmImport::run(CurrentSession(), ImportStore::Register::Letters, nullptr));
    // A file that is no spreadsheet, one without a header row: refused, naming the file.
    QFile bad(m_dir.filePath("坏.xlsx"));
    bad.open(QIODevice::WriteOnly);
    // Starts with the zip local-file signature, so it looks like a zip container until the data
    // after it is read.
    bad.write("PK\x03\x04garbage");
    bad.close();
    const QString noHeader = writeGbk(m_dir.filePath("b.csv"), QStringLiteral("甲,乙\r\n丙,丁\r\n"));
    for (const QString &path : {bad.fileName(), noHeader}) {
        d.then<QFileDialog>(pick(path));
        QVERIFY(!TFrmImport::run(CurrentSession(), ImportStore::Register::Letters, nullptr));
        // The refusal message starts with the file's path in the fixed wording.
        QVERIFY2(rec.last().text.startsWith(QStringLiteral("不能导入“%1”：").arg(path)), qPrintable(rec.last().text));
    }
    QCOMPARE(d.pending(), 0);
    QCOMPARE(f.snapshot(), before);
}

// Runs with a full application, because the tests open widgets.
QTEST_MAIN(TestImport)
#include "test_import.moc"
