// Faults of the data file set up for real: each gets its own message naming the file,
// and the data file and the backup stay byte for byte what they must be.
#include "ADOClass.h"
#include "AppPaths.h"
#include "BackupTestParts.h"
#include "BakData.h"
#include "DataCheck.h"
#include "DataCon.h"
#include "DataFile.h"
#include "DataFileMark.h"
#include "ErrorHandler.h"
#include "Generations.h"
#include "Fixture.h"
#include "MessageRecorder.h"
#include "SmallDisk.h"
#include "SqlFault.h"
#include <QDir>
#include <QFile>
#include <QSqlError>
#include <QSqlQuery>
#include <QTest>
#include <sqlite3.h>
#include <sys/mount.h>
#include <sys/stat.h>

namespace {
void writeAll(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(f.write(bytes), bytes.size());
}

// Runs SQL on a file through a private connection (closed again at once).
void sql(const QString &path, const char *text)
{
    sqlite3 *db = nullptr;
    QCOMPARE(sqlite3_open(QFile::encodeName(path).constData(), &db), SQLITE_OK);
    char *err = nullptr;
    const int rc = sqlite3_exec(db, text, nullptr, nullptr, &err);
    const QString why = err ? QString::fromUtf8(err) : QString();
    sqlite3_free(err);
    sqlite3_close(db);
    QVERIFY2(rc == SQLITE_OK, qPrintable(why));
}

// A data file with one table large enough to span many pages.
void fillNames(const QString &path, int rows)
{
    sql(path,
        qPrintable("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM n WHERE i<" + QString::number(rows)
                   + ") INSERT INTO E_XMJL (Name) SELECT printf('%0200d', i) FROM n"));
}

// Overwrites pages in the middle of the file, keeping the header: damaged inside.
void scramblePages(const QString &path)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::ReadWrite));
    const qint64 size = f.size();
    for (double at : {0.5, 0.6, 0.7, 0.8}) {
        f.seek(qint64(size * at) / 4096 * 4096);
        f.write(QByteArray(4096, '\xA5'));
    }
}

QString native(const QString &path) { return QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath()); }

// A size-limited file system over dir (root only); unmounted when it goes.
struct FaultHandler {
    int ends = 0;
    FaultHandler()
    {
        SqlFault::reset();
        DataCheck::install();
        DataCheck::setEndHook([this] { ++ends; });
    }
    ~FaultHandler()
    {
        DataCheck::setEndHook({});
        SqlFault::setHandler({});
        SqlFault::reset();
    }
};
} // namespace

class TestDataCheck : public QObject {
    Q_OBJECT
private slots:
    void startupFaults_data();
    void startupFaults();
    void soundFileGoesOn();
    void restoreAtStartupKeepsTheDamagedFile();
    void damageFoundDuringWorkIsSaidOnce();
    void damageFoundDuringWorkRestored();
    void backupOntoFullDisk();
    void postOnFullDisk();
};

void TestDataCheck::startupFaults_data()
{
    QTest::addColumn<QString>("setup");
    QTest::addColumn<QString>("says"); // the message starts so
    QTest::addColumn<bool>("offered"); // a restore of the (good) backup is offered
    QTest::newRow("cut short") << "truncate"
                               << "数据文件“%1”已损坏（文件不完整" << true;
    QTest::newRow("empty") << "empty"
                           << "数据文件“%1”已损坏（文件不完整，只有 0 字节" << true;
    QTest::newRow("unknown file version") << "version"
                                          << "数据文件“%1”已损坏（文件头已损坏" << true;
    QTest::newRow("damaged inside") << "scramble"
                                    << "数据文件“%1”已损坏（内部结构错误" << true;
    QTest::newRow("text file") << "text"
                               << "文件“%1”不是本系统的数据文件，系统没有改动它。" << true;
    QTest::newRow("other database") << "foreign-db"
                                    << "文件“%1”不是本系统的数据文件" << true;
    QTest::newRow("newer format") << "newer"
                                  << "数据文件“%1”由较新版本的本系统建立（数据格式 7，这个版本只能使用格式 "
            + QString::number(DataFile::FormatVersion) + "）"
                                  << false;
    QTest::newRow("read-only") << "readonly"
                               << "数据文件“%1”是只读的，无法保存数据。" << false;
    QTest::newRow("locked") << "locked"
                            << "数据文件“%1”正被其他程序锁定，无法使用。" << false;
}

// Every fault: its own message naming the file, never the query wrapper's; answered
// No (or with no backup at all) the program ends and neither file has changed.
void TestDataCheck::startupFaults()
{
    QFETCH(QString, setup);
    QFETCH(QString, says);
    QFETCH(bool, offered);
    // A good backup, none, and one cut short that the restore checks refuse.
    for (const QString backup : {"good", "none", "cut"}) {
        const bool withBackup = backup == "good";
        Fixture f;
        const QString data = AppPaths::dataFile();
        const QString bak = f.path("Backup/Data.Bak");
        fillNames(data, 2000);
        QDir().mkpath(f.path("Backup"));
        if (backup != "none")
            QVERIFY(QFile::copy(data, bak));
        if (backup == "cut")
            writeAll(bak, readAll(bak).left(8192));
        sqlite3 *holder = nullptr;
        if (setup == "truncate")
            writeAll(data, readAll(data).left(int(QFileInfo(data).size() / 2)));
        else if (setup == "empty")
            writeAll(data, {});
        else if (setup == "version") {
            // SQLite opens a file of a write version it does not know read-only.
            QByteArray bytes = readAll(data);
            bytes[18] = 5;
            writeAll(data, bytes);
        } else if (setup == "scramble")
            scramblePages(data);
        else if (setup == "text")
            writeAll(data, "这不是数据文件\n");
        else if (setup == "foreign-db") {
            QFile::remove(data);
            sql(data, "CREATE TABLE notes(t TEXT); INSERT INTO notes VALUES ('mine')");
        } else if (setup == "newer")
            sql(data, "UPDATE I_DbInfo SET Value='7' WHERE Name='Format'");
        else if (setup == "readonly")
            QVERIFY(::chmod(QFile::encodeName(data).constData(), 0444) == 0);
        else if (setup == "locked") {
            // A second connection in the middle of a write.
            QCOMPARE(sqlite3_open(QFile::encodeName(data).constData(), &holder), SQLITE_OK);
            QCOMPARE(sqlite3_exec(holder, "BEGIN EXCLUSIVE; DELETE FROM E_XMJL", nullptr, nullptr, nullptr), SQLITE_OK);
        }
        const QByteArray before = readAll(data);
        const QByteArray bakBefore = readAll(bak);

        QVERIFY(DataFrmCon->DataModuleCreate());
        MessageRecorder rec;
        if (offered && withBackup)
            rec.answer(MsgAnswer::No);
        QVERIFY(!DataCheck::atStartup());
        if (holder) {
            sqlite3_exec(holder, "ROLLBACK", nullptr, nullptr, nullptr);
            sqlite3_close(holder);
        }
        QCOMPARE(rec.count(), 1);
        const MessageRecord m = rec.last();
        QVERIFY2(m.text.startsWith(says.arg(native(data))), qPrintable(m.text));
        QVERIFY(m.icon == MsgIcon::Error);
        if (offered && withBackup) {
            QVERIFY(m.buttons == MsgButtons::YesNo);
            const QFileInfo b(bak);
            QVERIFY2(m.text.contains(native(bak)) && m.text.contains(b.lastModified().toString("yyyy-MM-dd HH:mm"))
                         && m.text.contains(QStringLiteral("%1 KB").arg((b.size() + 1023) / 1024)),
                     qPrintable(m.text));
        } else {
            QVERIFY(m.buttons == MsgButtons::OK);
            QVERIFY2(m.text.endsWith(offered ? "\n\n没有可用的备份文件，系统停止运行。" : "\n\n系统停止运行。"),
                     qPrintable(m.text));
        }
        QVERIFY(readAll(data) == before);
        QVERIFY(readAll(bak) == bakBefore);
        QCOMPARE(QDir(f.path("Data")).entryList(QDir::Files), (QStringList{"Data.mdb", "Data.mdb.lock"}));
        ::chmod(QFile::encodeName(data).constData(), 0644);
    }
}

void TestDataCheck::soundFileGoesOn()
{
    Fixture f;
    fillNames(AppPaths::dataFile(), 10);
    const QByteArray before = readAll(AppPaths::dataFile());
    QVERIFY(DataFrmCon->DataModuleCreate());
    MessageRecorder rec;
    QVERIFY(DataCheck::atStartup());
    QCOMPARE(rec.count(), 0);
    QVERIFY(readAll(AppPaths::dataFile()) == before);
}

// Yes to the offer: the backup takes the file's place whole (through the restore that
// takes the mark), the damaged file is kept beside it, and the program goes on.
void TestDataCheck::restoreAtStartupKeepsTheDamagedFile()
{
    Fixture f;
    const QString data = AppPaths::dataFile();
    fillNames(data, 2000);
    QDir().mkpath(f.path("Backup"));
    QVERIFY(QFile::copy(data, f.path("Backup/Data.Bak")));
    const QByteArray bak = readAll(f.path("Backup/Data.Bak"));
    writeAll(data, bak.left(bak.size() / 3));
    const QByteArray damaged = readAll(data);
    QVERIFY(DataFrmCon->DataModuleCreate());
    MessageRecorder rec;
    rec.answer(MsgAnswer::Yes);
    QVERIFY(DataCheck::atStartup());
    QCOMPARE(rec.count(), 2);
    QCOMPARE(rec.last().text, QString("恢复成功！"));
    QVERIFY(readAll(data) == bak);
    QVERIFY(readAll(f.path("Backup/Data.Bak")) == bak);
    const QStringList kept = QDir(f.path("Data")).entryList({"Data.mdb.*.bad"}, QDir::Files);
    QCOMPARE(kept.size(), 1);
    QVERIFY(rec.messages()[0].text.contains(native(f.path("Data/" + kept[0]))));
    QVERIFY(readAll(f.path("Data/" + kept[0])) == damaged);
    QVERIFY(DataFrmCon->UseMark().isHeld()); // given back to shared use after the restore
    QCOMPARE(f.scalar("SELECT count(*) FROM E_XMJL").toInt(), 2000);
}

// Damage found by a query during work: one message (not one per query), no further
// writing, and the program is ended.
void TestDataCheck::damageFoundDuringWorkIsSaidOnce()
{
    Fixture f;
    const QString data = AppPaths::dataFile();
    fillNames(data, 3000);
    QVERIFY(DataFrmCon->DataModuleCreate());
    TADOClass q;
    q.Execute("SELECT ID, Name FROM E_XMJL WHERE ID<3", "Search"); // opened while sound
    QCOMPARE(q.Query->RecordCount(), 2);
    DataFrmCon->Close();
    scramblePages(data);
    const QByteArray damaged = readAll(data);

    FaultHandler faults;
    MessageRecorder rec;
    TADOClass reader, writer;
    for (int i = 0; i < 3; ++i)
        reader.Execute("SELECT Name FROM E_XMJL ORDER BY Name DESC", "Search");
    QCOMPARE(rec.count(), 1);
    QVERIFY2(rec.last().text.startsWith(QStringLiteral("数据文件“%1”已损坏").arg(native(data))),
             qPrintable(rec.last().text));
    QVERIFY(rec.last().text.contains("没有可用的备份文件"));
    QCOMPARE(faults.ends, 1);
    // Nothing more is written, and nothing more is said.
    writer.Execute("INSERT INTO E_XMJL (Name) VALUES (?)", "Add", {"之后"});
    QVERIFY_THROWS_EXCEPTION(UserError, q.Query->Delete());
    q.Query->Edit();
    q.Query->SetField("Name", "改了");
    try {
        q.Query->Post();
        QFAIL("a post went through after the fault");
    } catch (const UserError &e) {
        QCOMPARE(e.text(), QString()); // said once already
    }
    QCOMPARE(rec.count(), 1);
    QCOMPARE(faults.ends, 1);
    QVERIFY(readAll(data) == damaged);
}

// Yes to the offer during work: the same restore, then the program starts again.
void TestDataCheck::damageFoundDuringWorkRestored()
{
    Fixture f;
    const QString data = AppPaths::dataFile();
    fillNames(data, 3000);
    QDir().mkpath(f.path("Backup"));
    QVERIFY(QFile::copy(data, f.path("Backup/Data.Bak")));
    const QByteArray bak = readAll(f.path("Backup/Data.Bak"));
    scramblePages(data);
    const QByteArray damaged = readAll(data);
    QVERIFY(DataFrmCon->DataModuleCreate());
    FaultHandler faults;
    RestartCounter restart;
    MessageRecorder rec;
    rec.answer(MsgAnswer::Yes);
    TADOClass reader;
    reader.Execute("SELECT Name FROM E_XMJL ORDER BY Name DESC", "Search");
    reader.Execute("SELECT Name FROM E_XMJL", "Search");
    QCOMPARE(rec.count(), 2);
    QVERIFY(rec.messages()[0].buttons == MsgButtons::YesNo);
    QCOMPARE(rec.last().text, QString("恢复成功，软件将重新启动！"));
    QCOMPARE(restart.count, 1);
    QCOMPARE(faults.ends, 0);
    QVERIFY(readAll(data) == bak);
    const QStringList kept = QDir(f.path("Data")).entryList({"Data.mdb.*.bad"}, QDir::Files);
    QCOMPARE(kept.size(), 1);
    QVERIFY(readAll(f.path("Data/" + kept[0])) == damaged);
}

// The backup folder on a full file system: a clear message, the previous backup whole,
// no temporary file left.
void TestDataCheck::backupOntoFullDisk()
{
    Fixture f;
    SmallDisk disk(f.path("Backup"), 256);
    if (!disk.mounted)
        QSKIP("mounting a size-limited file system needs root");
    const QString bak = f.path("Backup/Data.Bak");
    MessageRecorder rec;
    press({"BtnBakup"});
    QCOMPARE(rec.texts(), QStringList{"备份成功！"});
    const QByteArray previous = readAll(bak);
    fillNames(AppPaths::dataFile(), 2000); // about 500 KB: no room for it
    press({"BtnBakup"});
    QCOMPARE(rec.count(), 2);
    QVERIFY2(rec.last().text.startsWith("备份失败！\n备份所在的磁盘") && rec.last().text.contains("空间不足"),
             qPrintable(rec.last().text));
    QVERIFY(readAll(bak) == previous);
    // Beside it only the first backup's generation and its note: nothing of the failed one.
    const QString first = QFileInfo(Generations::list(f.path("Backup")).value(0).path).fileName();
    QCOMPARE(QDir(f.path("Backup")).entryList(QDir::Files | QDir::Hidden),
             (QStringList{first, first + ".info", "Data.Bak"}));
    QCOMPARE(DataFile::verifyFile(bak, "$Mirtal$"), QString());
}

// A post on a full disk is refused with its reason; the row keeps its old values, in
// the file and on screen.
void TestDataCheck::postOnFullDisk()
{
    Fixture f(false);
    SmallDisk disk(f.path("Data"), 1024);
    if (!disk.mounted)
        QSKIP("mounting a size-limited file system needs root");
    QString error;
    QVERIFY2(DataFile::create(AppPaths::dataFile(), "$Mirtal$", "admin", "admin", &error), qPrintable(error));
    f.insert("E_XMJL", {{"Name", "原来的名字"}});
    TADOClass q;
    q.Execute("SELECT * FROM E_XMJL", "Search");
    disk.fill();
    const QByteArray before = readAll(AppPaths::dataFile());
    q.Query->Edit();
    q.Query->SetField("Name", QString(3000, QChar(u'长')));
    try {
        q.Query->Post();
        QFAIL("a post went through on a full disk");
    } catch (const UserError &e) {
        QCOMPARE(e.text(), SqlFault::refusal(SqlFault::Kind::Full));
    }
    QCOMPARE(q.Query->AsString("Name"), QString("原来的名字"));
    QVERIFY(readAll(AppPaths::dataFile()) == before);
    QCOMPARE(f.scalar("SELECT Name FROM E_XMJL").toString(), QString("原来的名字"));

    // The query wrapper's writes say the same instead of its general message.
    MessageRecorder rec;
    q.Execute("INSERT INTO E_XMJL (Name) VALUES (?)", "Add", {QString(3000, QChar(u'新'))});
    QCOMPARE(rec.texts(), QStringList{SqlFault::refusal(SqlFault::Kind::Full)});
    QVERIFY(readAll(AppPaths::dataFile()) == before);
    QVERIFY(!SqlFault::halted()); // a full disk is no damage: work goes on once there is room
}

QTEST_MAIN(TestDataCheck)
#include "test_datacheck.moc"
