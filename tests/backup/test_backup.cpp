// Backup and restore of the data file.
#include "OlderFormat.h"
#include "AppPaths.h"
#include "BackupTestParts.h"
#include "BakData.h"
#include "DataCon.h"
#include "DataFile.h"
#include "Fixture.h"
#include "FrmClass.h"
#include "MessageRecorder.h"
#include "ModalDriver.h"
#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QSqlQuery>
#include <QTest>

namespace {
// On a failed open, QVERIFY records the failure and returns from this helper only, so the calling
// test carries on; Truncate makes a shorter write replace the whole file, which the truncated case
// relies on.
void writeAll(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}
} // namespace

// Each private slot is one test case; a slot with the _data suffix supplies the rows for the slot
// of the same name.
class TestBackup : public QObject {
    Q_OBJECT
private slots:
    void firstBackupCreatesFolder();
    void backupChangeRestore();
    void restoreRefusesBadBackups_data();
    void restoreRefusesBadBackups();
    void restoresBackupsOfOlderFormats();
    void restoreWithoutBackupFile();
    void noToTheQuestionChangesNothing();
    void failedBackupKeepsThePreviousOne();
    void largeFilesReportProgress();
};

void TestBackup::firstBackupCreatesFolder()
{
    Fixture f;
    f.insert("E_XMJL", {{"Name", "第一次"}});
    // The backup folder must not exist yet, so the press below is what creates it.
    QVERIFY(!QDir(f.path("Backup")).exists());
    MessageRecorder rec;
    press({"BtnBakup"});
    QCOMPARE(rec.texts(), QStringList{"备份成功！"});
    QCOMPARE(rec.last().caption, QString("提示"));
    QVERIFY(rec.last().icon == MsgIcon::Information);
    const QString bak = f.path("Backup/Data.Bak");
    // An empty string from verifyFile is taken as a backup that opens with this key and passes its
    // checks.
    QCOMPARE(DataFile::verifyFile(bak, "$Mirtal$"), QString());
    QVERIFY(DataFrmCon->Connected()); // the connection stays open during a backup

    // A second backup replaces the first without a question.
    f.insert("E_XMJL", {{"Name", "第二次"}});
    press({"BtnBakup"});
    QCOMPARE(rec.texts(), (QStringList{"备份成功！", "备份成功！"}));
    // The second backup leaves no temporary file beside the backup it replaced.
    QCOMPARE(QDir(f.path("Backup")).entryList({"*.tmp"}), QStringList());
    // Two rows show that the second backup holds both inserts, so it replaced the first rather
    // than being skipped.
    QCOMPARE(countIn(bak, "SELECT count(*) FROM E_XMJL"), 2);
}

void TestBackup::backupChangeRestore()
{
    Fixture f;
    f.insert("R_Item", {{"Year", 2009}, {"CorpName", "备份前"}});
    MessageRecorder rec;
    // The hook is swapped for a counter, so a successful restore is counted and the test process
    // keeps running.
    RestartCounter restart;
    press({"BtnBakup"});
    f.insert("R_Item", {{"Year", 2010}, {"CorpName", "备份后"}});
    f.exec("UPDATE R_Item SET CorpName='改过' WHERE Year=2009");
    // The answer is set before the press, because the question comes up while the window is being
    // driven.
    rec.answer(MsgAnswer::Yes);
    press({"BtnRenew"});
    QCOMPARE(rec.texts(), (QStringList{"备份成功！", kQuestion, "恢复成功，软件将重新启动！"}));
    QVERIFY(rec.messages()[1].icon == MsgIcon::Question);
    QVERIFY(rec.messages()[1].buttons == MsgButtons::YesNo);
    QVERIFY(rec.last().icon == MsgIcon::Information);
    QCOMPARE(restart.count, 1);
    QVERIFY(!DataFrmCon->Connected());
    // The restored file opens and holds the data as it was at the backup.
    const auto rows = f.rows("SELECT Year, CorpName FROM R_Item");
    // One row left means the 2010 insert made after the backup is gone, and the 2009 row has lost
    // its later update.
    QCOMPARE(rows.size(), 1);
    QCOMPARE(rows[0][1].toString(), QString("备份前"));
    // The restore leaves no temporary files in the data folder.
    QVERIFY(QDir(f.path("Data")).entryList({"*.tmp"}, QDir::Files).isEmpty());
}

void TestBackup::restoreRefusesBadBackups_data()
{
    // The first five kinds build a broken file by hand; every other row is SQL that is run against
    // a good backup.
    QTest::addColumn<QString>("kind");
    QTest::newRow("garbage") << "garbage";
    QTest::newRow("truncated") << "truncated";
    QTest::newRow("foreign database") << "foreign";
    QTest::newRow("other database password") << "password";
    QTest::newRow("unknown file version") << "version"; // SQLite would open it read-only
    // Ours in every other way, with something the program did not make.
    QTest::newRow("extra trigger") << "CREATE TRIGGER t AFTER UPDATE ON I_SysUser BEGIN"
                                      " INSERT INTO I_SysUser (Name, Pur) VALUES ('x', 'P1=1'); END";
    QTest::newRow("extra view") << "CREATE VIEW v AS SELECT Name, Pass FROM I_SysUser";
    QTest::newRow("extra column") << "ALTER TABLE B_BidList ADD COLUMN Extra TEXT";
    QTest::newRow("extra table") << "CREATE TABLE Extra (ID INTEGER)";
    QTest::newRow("missing index") << "DROP INDEX B_BidList_Date";
    // The two statements are separated by a newline because the test splits the kind on '\n' and
    // runs each part on its own.
    QTest::newRow("changed column type")
        << "DROP TABLE E_JSB\nCREATE TABLE E_JSB (ID INTEGER PRIMARY KEY AUTOINCREMENT,"
           " Name BLOB)";
}

void TestBackup::restoreRefusesBadBackups()
{
    QFETCH(QString, kind);
    Fixture f;
    f.insert("E_SWB", {{"Name", "现在的数据"}});
    QDir().mkpath(f.path("Backup"));
    const QString bak = f.path("Backup/Data.Bak");
    if (kind == "garbage") {
        // The file starts with text instead of the SQLite header and is padded to 5000 more bytes.
        writeAll(bak, QByteArray("Standard Jet DB").append(QByteArray(5000, 'x')));
    } else if (kind == "truncated") {
        // Many pages, so cutting the file in half loses pages that the schema points at.
        for (int i = 0; i < 200; ++i)
            f.insert("E_JSB", {{"Name", QString(500, QChar(u'名'))}});
        QString error;
        QVERIFY(BakData::backupDatabase(f.db(), bak, {}, &error));
        const QByteArray whole = readAll(bak);
        // Keeping only the first half of 200 rows of 500 characters cuts off pages that the schema
        // still refers to.
        writeAll(bak, whole.left(whole.size() / 2));
    } else if (kind == "foreign") {
        {
            QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "foreign");
            db.setDatabaseName(bak);
            QVERIFY(db.open());
            // A valid SQLite file with a table of the same name but none of the program's own
            // format.
            QSqlQuery(db).exec("CREATE TABLE E_SWB (ID INTEGER PRIMARY KEY, Name TEXT)");
            db.close();
        }
        QSqlDatabase::removeDatabase("foreign");
    } else if (kind == "password") {
        QString error;
        // The file is made by the program's own creator, but with a password other than the one
        // the restore uses.
        QVERIFY(DataFile::create(bak, "another", "x", "y", &error));
    } else if (kind == "version") {
        QString error;
        QVERIFY(BakData::backupDatabase(f.db(), bak, {}, &error));
        QByteArray bytes = readAll(bak);
        // Offset 18 of the SQLite header is the file format write version, and 5 is not a value
        // SQLite defines.
        bytes[18] = 5;
        writeAll(bak, bytes);
    } else {
        QString error;
        QVERIFY(BakData::backupDatabase(f.db(), bak, {}, &error));
        {
            QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "altered");
            db.setDatabaseName(bak);
            QVERIFY(db.open());
            // Each line of the row's SQL runs in turn, and QVERIFY2 prints the statement that
            // failed.
            for (const QString &sql : kind.split('\n'))
                QVERIFY2(QSqlQuery(db).exec(sql), qPrintable(sql));
            db.close();
        }
        QSqlDatabase::removeDatabase("altered");
    }
    // The live file's bytes are kept so the refused restore can be shown to leave it exactly as it
    // was.
    const QByteArray before = readAll(AppPaths::dataFile());
    MessageRecorder rec;
    RestartCounter restart;
    rec.answer(MsgAnswer::Yes);
    press({"BtnRenew"});
    QCOMPARE(rec.texts(), (QStringList{kQuestion, "恢复失败！"}));
    QVERIFY(rec.last().icon == MsgIcon::Error);
    QCOMPARE(rec.last().caption, QString("提示"));
    // A refused restore must never trigger the restart.
    QCOMPARE(restart.count, 0);
    QCOMPARE(readAll(AppPaths::dataFile()), before);
    QCOMPARE(f.scalar("SELECT Name FROM E_SWB").toString(), QString("现在的数据"));
}

void TestBackup::restoresBackupsOfOlderFormats()
{
    // A backup made by the version before the letter numbers' unique index.
    Fixture f;
    f.insert("E_SWB", {{"Name", "旧备份"}});
    MessageRecorder rec;
    RestartCounter restart;
    press({"BtnBakup"});
    const QString bak = f.path("Backup/Data.Bak");
    {
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "older");
        db.setDatabaseName(bak);
        QVERIFY(db.open());
        // Each statement from olderFormat(1) is applied to the backup, and QVERIFY2 names the
        // statement that failed.
        for (const QString &sql : olderFormat(1))
            QVERIFY2(QSqlQuery(db).exec(sql), qPrintable(sql));
        db.close();
    }
    QSqlDatabase::removeDatabase("older");
    // With the table emptied, the name found after the restore can only have come from the backup.
    f.exec("DELETE FROM E_SWB");
    // Clearing drops the backup message, so the expected texts begin with the question.
    rec.clear();
    rec.answer(MsgAnswer::Yes);
    press({"BtnRenew"});
    QCOMPARE(rec.texts(), (QStringList{kQuestion, "恢复成功，软件将重新启动！"}));
    QCOMPARE(f.scalar("SELECT Name FROM E_SWB").toString(), QString("旧备份"));
    // Opened, it is brought up to this format.
    QCOMPARE(f.scalar("SELECT Value FROM I_DbInfo WHERE Name='Format'").toInt(), DataFile::FormatVersion);
}

void TestBackup::restoreWithoutBackupFile()
{
    Fixture f;
    f.insert("E_SWB", {{"Name", "留着"}});
    MessageRecorder rec;
    RestartCounter restart;
    rec.answer(MsgAnswer::Yes);
    press({"BtnRenew"});
    // No backup was made in this test, so the missing-file error follows the Yes answer.
    QCOMPARE(rec.texts(), (QStringList{kQuestion, "备份文件不存在，无法进行恢复?"}));
    QVERIFY(rec.last().icon == MsgIcon::Error);
    QCOMPARE(restart.count, 0);
    QCOMPARE(f.scalar("SELECT Name FROM E_SWB").toString(), QString("留着"));
}

void TestBackup::noToTheQuestionChangesNothing()
{
    Fixture f;
    MessageRecorder rec;
    RestartCounter restart;
    press({"BtnBakup"});
    f.insert("E_SWB", {{"Name", "备份后"}});
    QVERIFY(DataFrmCon->Connected());
    // Answering No must stop the restore before it touches the connection or the file.
    rec.answer(MsgAnswer::No);
    press({"BtnRenew"});
    QCOMPARE(rec.texts(), (QStringList{"备份成功！", kQuestion}));
    QVERIFY(DataFrmCon->Connected());
    QCOMPARE(restart.count, 0);
    // The row inserted after the backup survives, so nothing was restored.
    QCOMPARE(f.scalar("SELECT Name FROM E_SWB").toString(), QString("备份后"));
}

void TestBackup::failedBackupKeepsThePreviousOne()
{
    Fixture f;
    f.insert("E_ZGHS", {{"Name", "旧备份"}});
    MessageRecorder rec;
    press({"BtnBakup"});
    const QString bak = f.path("Backup/Data.Bak");
    const QByteArray previous = readAll(bak);
    // Something that cannot be removed stands where the new backup would be written.
    QVERIFY(QDir().mkpath(BakData::tempBeside(bak) + "/blocker"));
    f.insert("E_ZGHS", {{"Name", "新数据"}});
    press({"BtnBakup"});
    QCOMPARE(rec.texts(), (QStringList{"备份成功！", "备份失败！"}));
    QVERIFY(rec.last().icon == MsgIcon::Error);
    // The failed attempt leaves the earlier backup byte for byte, and it still passes
    // verification.
    QCOMPARE(readAll(bak), previous);
    QCOMPARE(DataFile::verifyFile(bak, "$Mirtal$"), QString());
}

void TestBackup::largeFilesReportProgress()
{
    Fixture f;
    // About 8 MB: enough pages for several copy steps of each kind.
    f.exec("BEGIN");
    for (int i = 0; i < 2000; ++i)
        f.insert("E_JSB", {{"Name", QString(2000, QChar(u'大'))}});
    f.exec("COMMIT");
    QList<QPair<qint64, qint64>> steps;
    // Every progress call is appended as a (done, total) pair.
    const auto record = [&](qint64 done, qint64 total) { steps << qMakePair(done, total); };
    QDir().mkpath(f.path("Backup"));
    const QString bak = f.path("Backup/Data.Bak");
    QString error;
    QVERIFY(BakData::backupDatabase(f.db(), bak, record, &error));
    // A run passes with more than three steps, a done count that never goes down, and a last step
    // where done equals total.
    const auto checkSteps = [&] {
        QVERIFY(steps.size() > 3);
        for (int i = 1; i < steps.size(); ++i)
            QVERIFY(steps[i].first >= steps[i - 1].first);
        QCOMPARE(steps.last().first, steps.last().second);
    };
    checkSteps();
    steps.clear();
    const QString copy = f.path("Data/Copy.mdb");
    // The same callback is reused for the file copy, after the steps of the backup have been
    // cleared.
    QVERIFY(BakData::replaceFile(bak, copy, record, &error));
    checkSteps();
    // The copy must match the backup byte for byte and open with the program's key.
    QCOMPARE(readAll(copy), readAll(bak));
    QCOMPARE(DataFile::verifyFile(copy, "$Mirtal$"), QString());
}

// QTEST_MAIN supplies main, which creates the application object and runs every slot of
// TestBackup.
QTEST_MAIN(TestBackup)
#include "test_backup.moc"
