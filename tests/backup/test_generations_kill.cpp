// Kill safety of the automatic backup: a child process makes backups one after the other
// (as the automatic backup makes them: its own connection, a generation, the second place,
// encrypted or not) and is killed with SIGKILL at random moments. After each kill every
// file that looks like a generation, here and in the second place, must be whole.
#include "AppPaths.h"
#include "AutoBackup.h"
#include "BackupCrypt.h"
#include "DataFile.h"
#include "Fixture.h"
#include "Generations.h"
#include <QApplication>
#include <QDir>
#include <QProcess>
#include <QRandomGenerator>
#include <QTest>
#include <cstdio>

namespace {
const QString kPass = "kill-test-passphrase";

int child(char **argv)
{
    AppPaths::setAppDir(QString::fromLocal8Bit(argv[2]));
    for (int n = 0;; ++n) {
        Generations::Added added;
        QString error;
        if (!AutoBackup::runNow(QStringLiteral("auto"), {}, &added, &error)) {
            std::fprintf(stderr, "%s\n", error.toUtf8().constData());
            return 2;
        }
        std::printf("made %d\n", n);
        std::fflush(stdout);
    }
}

// Empty when path is a whole backup of the fixture's data.
QString wholeness(const Generations::Generation &g)
{
    if (!g.encrypted)
        return DataFile::verifyFile(g.path, "$Mirtal$");
    const QString plain = g.path + ".check";
    QString error;
    if (BackupCrypt::decryptFile(g.path, kPass, plain, &error) != BackupCrypt::Opened::Done)
        return error;
    error = DataFile::verifyFile(plain, "$Mirtal$");
    QFile::remove(plain);
    return error;
}
} // namespace

class TestGenerationsKill : public QObject {
    Q_OBJECT
private slots:
    void killedBackupsLeaveNoBrokenGeneration();
};

void TestGenerationsKill::killedBackupsLeaveNoBrokenGeneration()
{
    Fixture f;
    // Several MB, so that a kill lands inside the copying, the encryption or the second copy.
    for (int i = 0; i < 1500; ++i)
        f.insert("E_JSB", {{"Name", QString(1500, QChar(u'名'))}});
    const QString second = f.path("Copy");
    QDir().mkpath(second);
    QString error;
    const quint32 seed = qEnvironmentVariableIsSet("KORVEL_KILL_SEED")
        ? qEnvironmentVariableIntValue("KORVEL_KILL_SEED")
        : QRandomGenerator::global()->generate();
    qInfo() << "seed" << seed;
    QRandomGenerator rnd(seed);
    int made = 0;
    QVERIFY(BackupCrypt::setPassphrase(kPass, &error));
    QFile key(BackupCrypt::keyFile());
    QVERIFY(key.open(QIODevice::ReadOnly));
    const QByteArray officeKey = key.readAll();
    key.close();
    for (int kill = 0; kill < 12; ++kill) {
        // Half of the rounds encrypted, all for the one office.
        QFile::remove(BackupCrypt::keyFile());
        if (kill % 2 == 1) {
            QVERIFY(key.open(QIODevice::WriteOnly));
            key.write(officeKey);
            key.close();
        }
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("KORVEL_BACKUP_COPY", second);
        env.insert("KORVEL_DB_PASSWORD", "$Mirtal$");
        p.setProcessEnvironment(env);
        p.start(QCoreApplication::applicationFilePath(), {"--child", f.dir()});
        QVERIFY(p.waitForStarted());
        QTest::qWait(int(rnd.bounded(30, 700)));
        p.kill();
        QVERIFY(p.waitForFinished());
        made += int(p.readAllStandardOutput().count("made"));
        QVERIFY2(p.exitStatus() == QProcess::CrashExit, p.readAllStandardError().constData());
        for (const QString &dir : {Generations::folder(), second})
            for (const Generations::Generation &g : Generations::list(dir))
                QVERIFY2(wholeness(g).isEmpty(), qPrintable(g.path + ": " + wholeness(g)));
        QCOMPARE(DataFile::verifyFile(f.path("Backup/Data.Bak"), "$Mirtal$").isEmpty(),
                 QFileInfo::exists(f.path("Backup/Data.Bak")));
    }
    QVERIFY(made > 0); // some backups were finished, so kills fell at many stages
    QVERIFY(!Generations::list(Generations::folder()).isEmpty());
}

int main(int argc, char **argv)
{
    if (argc > 2 && qstrcmp(argv[1], "--child") == 0) {
        QCoreApplication app(argc, argv);
        return child(argv);
    }
    QApplication app(argc, argv);
    TestGenerationsKill t;
    return QTest::qExec(&t, argc, argv);
}

#include "test_generations_kill.moc"
