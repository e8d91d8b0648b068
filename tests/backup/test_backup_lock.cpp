// Restore and other running copies of the program: two real processes on one data
// file. The test program runs itself with "--hold <program folder>" as the other copy.
#include "AppPaths.h"
#include "BackupTestParts.h"
#include "DataCon.h"
#include "DataFileMark.h"
#include "Fixture.h"
#include "FrmClass.h"
#include "MessageRecorder.h"
#include "ModalDriver.h"
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QPushButton>
#include <QSqlError>
#include <QSqlQuery>
#include <QTest>
#include <cstdio>
#include <iostream>
#include <string>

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

int main(int argc, char **argv)
{
    if (argc >= 3 && qstrcmp(argv[1], "--hold") == 0)
        return holdDataFile(argc, argv);
    QApplication app(argc, argv);
    TestBackupLock t;
    return QTest::qExec(&t, argc, argv);
}

#include "test_backup_lock.moc"
