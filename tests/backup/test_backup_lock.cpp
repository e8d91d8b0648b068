// Restore and other running copies of the program: two real processes on one data
// file. The test program runs itself with "--hold <program folder>" as the other copy.
#include "AppPaths.h"
#include "BackupTestParts.h"
#include "DataCon.h"
#include "DataFile.h"
#include "DataFileMark.h"
#include "FileModes.h"
#include "Fixture.h"
#include "FrmClass.h"
#include "MessageRecorder.h"
#include "ModalDriver.h"
#include "UserReset.h"
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QPushButton>
#include <QSqlError>
#include <QSqlQuery>
#include <QTest>
#include <cstdio>
#include <iostream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {
// The other copy: marks and opens the data file like the program does, says "ready",
// then waits idle for "save <name>" lines on its input.
int holdDataFile(int argc, char **argv)
{
    QApplication app(argc, argv);
    AppPaths::setAppDir(QString::fromLocal8Bit(argv[2]));
    const auto say = [](const QString &line) {
        std::printf("%s\n", line.toUtf8().constData());
        std::fflush(stdout);
    };
    Messages::setHandler([&](const MessageRecord &m) {
        say("message: " + m.text);
        return MsgAnswer::OK;
    });
    DataFrmCon = new TDataFrmCon;
    if (!DataFrmCon->DataModuleCreate())
        return 3;
    QSqlQuery open(DataFrmCon->ADOConData());
    if (!open.exec("SELECT count(*) FROM E_XMJL"))
        return 4;
    say("ready");
    std::string line;
    while (std::getline(std::cin, line)) {
        const QString cmd = QString::fromStdString(line);
        if (!cmd.startsWith("save "))
            continue;
        QSqlQuery q(DataFrmCon->ADOConData());
        q.prepare("INSERT INTO E_XMJL (Name) VALUES (?)");
        q.addBindValue(cmd.mid(5));
        say(q.exec() ? QStringLiteral("saved") : "failed: " + q.lastError().text());
    }
    return 0;
}

struct OtherCopy {
    QProcess p;
    QString out;
    explicit OtherCopy(const QString &appDir)
    {
        p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        p.start(QCoreApplication::applicationFilePath(), {"--hold", appDir});
    }
    ~OtherCopy()
    {
        p.kill();
        p.waitForFinished(10000);
    }
    // Waits until its output holds text (or it ends).
    bool waitFor(const QString &text, int ms = 30000)
    {
        QElapsedTimer t;
        t.start();
        while (!out.contains(text) && t.elapsed() < ms) {
            if (p.state() == QProcess::NotRunning) {
                out += QString::fromUtf8(p.readAllStandardOutput());
                break;
            }
            p.waitForReadyRead(100);
            out += QString::fromUtf8(p.readAllStandardOutput());
        }
        return out.contains(text);
    }
    void send(const QString &line) { p.write((line + "\n").toUtf8()); }
};

} // namespace

class TestBackupLock : public QObject {
    Q_OBJECT
private slots:
    void restoreWaitsForTheOtherCopyToEnd();
    void startingCopyWaitsForARestore();
    void refusedUpgradeKeepsTheSharedHold();
    void plantedLinksLeadNowhere_data();
    void plantedLinksLeadNowhere();
    void unlockableMarkIsSaidAndBlocksRestore();
    void createdFilesHaveTheirModes_data();
    void createdFilesHaveTheirModes();
};

void TestBackupLock::restoreWaitsForTheOtherCopyToEnd()
{
    Fixture f;
    f.insert("E_XMJL", {{"Name", "备份前"}});
    MessageRecorder rec;
    RestartCounter restart;
    press({"BtnBakup"});
    QCOMPARE(rec.texts(), QStringList{"备份成功！"});
    const QString data = AppPaths::dataFile(), bak = f.path("Backup/Data.Bak");

    auto other = std::make_unique<OtherCopy>(f.dir());
    QVERIFY2(other->waitFor("ready"), qPrintable(other->out));
    const QByteArray dataBefore = readAll(data), bakBefore = readAll(bak);
    QVERIFY(!dataBefore.isEmpty() && !bakBefore.isEmpty());

    rec.clear();
    rec.answer(MsgAnswer::Yes);
    press({"BtnRenew"});
    QCOMPARE(rec.count(), 2);
    QCOMPARE(rec.messages()[0].text, kQuestion);
    const MessageRecord refusal = rec.last();
    QVERIFY2(refusal.text.startsWith("数据文件正被另一个运行中的本程序使用") && refusal.text.contains("请先关闭它"),
             qPrintable(refusal.text));
    // The other copy is named: its computer and its process.
    QVERIFY2(refusal.text.contains(QSysInfo::machineHostName())
                 && refusal.text.contains(QStringLiteral("进程 %1").arg(other->p.processId())),
             qPrintable(refusal.text));
    QCOMPARE(refusal.caption, QString("提示"));
    QVERIFY(refusal.icon == MsgIcon::Error);
    QCOMPARE(restart.count, 0);
    // Nothing changed: the files byte for byte, this copy's connection still open.
    QCOMPARE(readAll(data), dataBefore);
    QCOMPARE(readAll(bak), bakBefore);
    QVERIFY(DataFrmCon->Connected());

    // The other copy's next save lands in the data file.
    other->send("save 另一个程序");
    QVERIFY2(other->waitFor("saved"), qPrintable(other->out));
    QCOMPARE(countIn(data, "SELECT count(*) FROM E_XMJL WHERE Name='另一个程序'"), 1);

    // Killed outright, it leaves no mark behind: the restore goes through.
    other->p.kill();
    QVERIFY(other->p.waitForFinished(10000));
    other.reset();
    rec.clear();
    rec.answer(MsgAnswer::Yes);
    press({"BtnRenew"});
    QCOMPARE(rec.texts(), (QStringList{kQuestion, "恢复成功，软件将重新启动！"}));
    QCOMPARE(restart.count, 1);
    QCOMPARE(countIn(data, "SELECT count(*) FROM E_XMJL WHERE Name='另一个程序'"), 0);
    QCOMPARE(countIn(data, "SELECT count(*) FROM E_XMJL WHERE Name='备份前'"), 1);
    QVERIFY(QDir(data + ".users").entryList(QDir::Files).isEmpty()); // the dead copy's record is swept
}

void TestBackupLock::startingCopyWaitsForARestore()
{
    Fixture f;
    const QString data = AppPaths::dataFile();
    DataFileMark restoring(data);
    QCOMPARE(restoring.lockExclusive(nullptr), DataFileMark::Taken);
    {
        // It waits while the restore runs, and starts once the restore is done.
        OtherCopy starter(f.dir());
        QVERIFY(!starter.waitFor("ready", 1500));
        QCOMPARE(starter.p.state(), QProcess::Running);
        restoring.unlockExclusive();
        QVERIFY2(starter.waitFor("ready"), qPrintable(starter.out));
        QVERIFY(!starter.out.contains("message:"));
        // Now it holds the mark: a restore here is refused and names it.
        QStringList others;
        QCOMPARE(restoring.lockExclusive(&others), DataFileMark::InUse);
        QCOMPARE(others.size(), 1);
        QVERIFY2(others[0].contains(QStringLiteral("进程 %1").arg(starter.p.processId())), qPrintable(others[0]));
    }
    // A restore that takes longer than the start-up is willing to wait: it says so and ends.
    QCOMPARE(restoring.lockExclusive(nullptr), DataFileMark::Taken);
    OtherCopy late(f.dir());
    QVERIFY(late.p.waitForFinished(30000));
    late.out += QString::fromUtf8(late.p.readAllStandardOutput());
    QCOMPARE(late.p.exitCode(), 3);
    QVERIFY2(late.out.contains("message: 数据文件正在由另一个运行中的本程序恢复备份，请稍后再启动。"),
             qPrintable(late.out));
    QVERIFY(!late.out.contains("ready"));
}

void TestBackupLock::refusedUpgradeKeepsTheSharedHold()
{
    // Two marks conflict like two processes, also inside one.
    Fixture f;
    const QString data = AppPaths::dataFile();
    DataFileMark mine(data);
    auto other = std::make_unique<DataFileMark>(data);
    QCOMPARE(mine.hold(0), DataFileMark::Held);
    QCOMPARE(other->hold(0), DataFileMark::Held);
    QStringList others;
    QCOMPARE(mine.lockExclusive(&others), DataFileMark::InUse);
    QCOMPARE(others.size(), 1); // the other mark's record
    QVERIFY(mine.isHeld());
    other.reset();
    // The refused upgrade left the shared hold in place: a third mark cannot take it.
    DataFileMark third(data);
    QCOMPARE(third.lockExclusive(nullptr), DataFileMark::InUse);
    QCOMPARE(mine.lockExclusive(nullptr), DataFileMark::Taken);
    mine.unlockExclusive();
    QVERIFY(mine.isHeld());
    QCOMPARE(third.lockExclusive(nullptr), DataFileMark::InUse);
}

void TestBackupLock::plantedLinksLeadNowhere_data()
{
    QTest::addColumn<QString>("where");
    QTest::newRow("lock file") << "lock";
    QTest::newRow("records folder") << "folder";
    QTest::newRow("record names") << "records";
}

void TestBackupLock::plantedLinksLeadNowhere()
{
    // Another account plants links where the mark writes; the files they point at stay as they were.
    QFETCH(QString, where);
    Fixture f;
    const QString data = AppPaths::dataFile(), victim = f.path("victim"), victimDir = f.path("victimdir");
    {
        QFile v(victim);
        QVERIFY(v.open(QIODevice::WriteOnly));
        v.write("not yours");
    }
    QVERIFY(QDir().mkpath(victimDir));
    const QString pid = QString::number(QCoreApplication::applicationPid());
    if (where == "lock") {
        QVERIFY(QFile::link(victim, data + ".lock"));
    } else if (where == "folder") {
        QVERIFY(QFile::link(victimDir, data + ".users"));
    } else {
        QVERIFY(QDir().mkpath(data + ".users"));
        // Every name the records used to take, for a run of marks.
        const QString base = data + ".users/" + pid + "@" + QSysInfo::machineHostName() + ".";
        for (int i = 1; i <= 20; ++i) {
            QVERIFY(QFile::link(victim, base + QString::number(i)));
            QVERIFY(QFile::link(victim, base + QString::number(i) + ".tmp"));
        }
    }
    DataFileMark mark(data);
    const auto held = mark.hold(0);
    QCOMPARE(held, where == "lock" ? DataFileMark::Unavailable : DataFileMark::Held);
    DataFileMark other(data);
    QStringList others;
    if (where == "lock") {
        // A link in the lock's place may hide a copy: nothing treats the file as free.
        QCOMPARE(other.lockExclusive(&others), DataFileMark::Unsure);
    } else {
        QCOMPARE(other.lockExclusive(&others), DataFileMark::InUse);
        // This copy is named once where it could leave a record; the links are never read.
        QCOMPARE(others.size(), where == "records" ? 1 : 0);
        QVERIFY(!others.join("").contains("not yours"));
    }
    QCOMPARE(readAll(victim), QByteArray("not yours"));
    QCOMPARE(QFileInfo(victim).size(), qint64(9));
    QVERIFY(QDir(victimDir).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System).isEmpty());
}

void TestBackupLock::unlockableMarkIsSaidAndBlocksRestore()
{
    Fixture f;
    const QString data = AppPaths::dataFile();
    QVERIFY(QFile::link(f.path("elsewhere"), data + ".lock")); // a mark nobody can take
    MessageRecorder rec;
    QVERIFY(DataFrmCon->DataModuleCreate());
    QCOMPARE(rec.count(), 1);
    QVERIFY2(rec.last().text.startsWith("无法在数据文件旁建立使用标记") && rec.last().text.contains("Data.mdb.lock"),
             qPrintable(rec.last().text));
    // Neither the restore nor the user reset take the file for free.
    f.insert("E_XMJL", {{"Name", "留着"}});
    press({"BtnBakup"});
    rec.clear();
    RestartCounter restart;
    rec.answer(MsgAnswer::Yes);
    const QByteArray before = readAll(data);
    press({"BtnRenew"});
    QCOMPARE(rec.count(), 2);
    QVERIFY2(rec.last().text.contains("无法确认没有其他运行中的本程序在使用数据文件"), qPrintable(rec.last().text));
    QCOMPARE(restart.count, 0);
    QCOMPARE(readAll(data), before);
    DataFrmCon->Close();
    QString error;
    QCOMPARE(UserReset::run(data, "$Mirtal$", "admin", "new", &error), UserReset::Outcome::Failed);
    QVERIFY2(error.contains("may not lock"), qPrintable(error));
    QCOMPARE(readAll(data), before);
}

void TestBackupLock::createdFilesHaveTheirModes_data()
{
    QTest::addColumn<bool>("shared");
    QTest::newRow("private data home") << false;
    QTest::newRow("group-shared data home") << true;
}

void TestBackupLock::createdFilesHaveTheirModes()
{
    QFETCH(bool, shared);
    Fixture f;
    const mode_t umaskBefore = ::umask(022); // the modes do not follow the umask
    const gid_t group = 4242;
    const QString home = f.path("home");
    QVERIFY(QDir().mkpath(home));
    if (shared) {
        QVERIFY(::chown(QFile::encodeName(home).constData(), uid_t(-1), group) == 0);
        QVERIFY(::chmod(QFile::encodeName(home).constData(), 02770) == 0);
    }
    const QString data = home + "/Data/Data.mdb", bak = home + "/Backup/Data.Bak";
    QString error;
    QVERIFY2(DataFile::create(data, "$Mirtal$", "admin", "admin", &error), qPrintable(error));
    DataFileMark mark(data);
    QCOMPARE(mark.hold(0), DataFileMark::Held);
    QVERIFY(FileModes::makeDir(home + "/Backup"));
    {
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "modes");
        db.setDatabaseName(data);
        QVERIFY(db.open());
        QVERIFY2(BakData::backupDatabase(db, bak, {}, &error), qPrintable(error));
        db.close();
    }
    QSqlDatabase::removeDatabase("modes");
    const QStringList records = QDir(data + ".users").entryList(QDir::Files);
    QCOMPARE(records.size(), 1);
    const mode_t file = shared ? 0660 : 0600, folder = shared ? 02770 : 0700;
    const QList<std::pair<QString, mode_t>> expected = {
        {home + "/Data", folder},
        {data, file},
        {data + ".lock", file},
        {data + ".users", folder},
        {data + ".users/" + records[0], file},
        {home + "/Backup", folder},
        {bak, file},
    };
    for (const auto &[path, mode] : expected) {
        struct stat st {};
        QVERIFY2(::lstat(QFile::encodeName(path).constData(), &st) == 0, qPrintable(path));
        QVERIFY2((st.st_mode & 07777) == mode, qPrintable(QString("%1: %2").arg(path).arg(st.st_mode & 07777, 0, 8)));
        if (shared)
            QVERIFY2(st.st_gid == group, qPrintable(path));
    }
    // A restore keeps the replaced file's group and mode, whatever the folder says.
    QVERIFY(::chown(QFile::encodeName(data).constData(), uid_t(-1), 4343) == 0);
    QVERIFY(::chmod(QFile::encodeName(data).constData(), 0640) == 0);
    QCOMPARE(BakData::restore(mark, bak, data, {}, nullptr, &error), BakData::RestoreResult::Done);
    struct stat st {};
    QVERIFY(::stat(QFile::encodeName(data).constData(), &st) == 0);
    QCOMPARE(st.st_mode & 07777, mode_t(0640));
    QCOMPARE(st.st_gid, gid_t(4343));
    ::umask(umaskBefore);
}

int main(int argc, char **argv)
{
    if (argc >= 3 && qstrcmp(argv[1], "--hold") == 0)
        return holdDataFile(argc, argv);
    QApplication app(argc, argv);
    TestBackupLock t;
    return QTest::qExec(&t, argc, argv);
}

#include "test_backup_lock.moc"
