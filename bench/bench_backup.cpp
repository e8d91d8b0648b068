// Backup and restore of a large data file: our stepped copies against the sqlite3
// shell's .backup of the same file, in one run, with the longest pause between two
// progress steps (how long the window goes without processing events); the encrypted
// generation (encrypted while the backup copies) against the plain backup, the time a save
// from another connection waits for it; and the longest pause of the window's event loop
// while the automatic backup runs beside it, with a save in the window.
#include "AppPaths.h"
#include "AutoBackup.h"
#include "BackupCrypt.h"
#include "BenchRow.h"
#include "BakData.h"
#include "DataCon.h"
#include "DataFile.h"
#include "Settings.h"
#include <QApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <atomic>
#include <cstdio>

namespace {
struct Run {
    double seconds = 0;
    qint64 longestStepMs = 0;
    int steps = 0;
};

BakData::Progress timing(Run &r, QElapsedTimer &gap)
{
    return [&r, &gap](qint64, qint64) {
        r.longestStepMs = std::max(r.longestStepMs, gap.restart());
        ++r.steps;
        QCoreApplication::processEvents();
    };
}
} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int megabytes = argc > 1 ? atoi(argv[1]) : 250;
    QTemporaryDir dir;
    AppPaths::setAppDir(dir.path());
    QString error;
    if (!DataFile::create(AppPaths::dataFile(), Settings::dbPassword(), QStringLiteral("admin"),
                          QStringLiteral("admin"), &error)) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
    DataFrmCon = new TDataFrmCon;
    DataFrmCon->DataPath = AppPaths::dataFile();
    {
        // About 2 KB per letter: two letters fill one 4 KB page.
        QSqlQuery q(DataFrmCon->ADOConData());
        q.exec(QStringLiteral("WITH RECURSIVE c(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM c WHERE i < %1)"
                              " INSERT INTO R_RefList (ItemID, RefNumber, ProjectName, Memo)"
                              " SELECT 1, i, 'project ' || i, hex(randomblob(900)) FROM c")
                   .arg(megabytes * 512));
    }
    const double sizeMb = QFileInfo(AppPaths::dataFile()).size() / 1048576.0;
    const QString bak = dir.filePath(QStringLiteral("Data.Bak"));

    Run backup, restore;
    QElapsedTimer t, gap;
    t.start();
    gap.start();
    if (!BakData::backupDatabase(DataFrmCon->ADOConData(), bak, timing(backup, gap), &error))
        std::fprintf(stderr, "backup failed: %s\n", qPrintable(error));
    backup.seconds = t.nsecsElapsed() / 1e9;

    t.start();
    const QString why = DataFile::verifyFile(bak, Settings::dbPassword());
    const double verifySeconds = t.nsecsElapsed() / 1e9;

    // Encrypting the finished backup after it, for comparison with the backup that encrypts
    // the same snapshot while it copies.
    if (!BackupCrypt::setPassphrase(QStringLiteral("bench passphrase"), &error))
        std::fprintf(stderr, "passphrase: %s\n", qPrintable(error));
    t.start();
    if (!BackupCrypt::encryptFile(bak, bak + QStringLiteral(".enc"), *BackupCrypt::officeKey(), &error))
        std::fprintf(stderr, "encryption failed: %s\n", qPrintable(error));
    const double encryptSeconds = t.nsecsElapsed() / 1e9;
    QFile::remove(bak + QStringLiteral(".enc"));

    // The encrypted backup, with another PC's save started while it runs: the save waits
    // for the backup's read transaction.
    Run encrypted;
    double saveWaitMs = -1;
    {
        std::atomic<bool> started{false};
        QThread *saver = QThread::create([&] {
            {
                QSqlDatabase other = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("saver"));
                other.setDatabaseName(AppPaths::dataFile());
                other.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=5000"));
                while (!started)
                    QThread::msleep(1);
                QThread::msleep(50);
                QElapsedTimer wait;
                wait.start();
                if (other.open() && QSqlQuery(other).exec(QStringLiteral("INSERT INTO E_XMJL (Name) VALUES ('saved')")))
                    saveWaitMs = wait.nsecsElapsed() / 1e6;
                other.close();
            }
            QSqlDatabase::removeDatabase(QStringLiteral("saver"));
        });
        saver->start();
        const QString enc = dir.filePath(QStringLiteral("Data-bench.Bak.enc"));
        const QString encBak = dir.filePath(QStringLiteral("Data2.Bak"));
        t.start();
        gap.start();
        started = true;
        if (!BakData::backupEncrypted(DataFrmCon->ADOConData(), encBak, enc, *BackupCrypt::officeKey(),
                                      timing(encrypted, gap), &error))
            std::fprintf(stderr, "encrypted backup failed: %s\n", qPrintable(error));
        encrypted.seconds = t.nsecsElapsed() / 1e9;
        saver->wait();
        delete saver;
        QFile::remove(enc);
        QFile::remove(encBak);
    }

    // The automatic backup (encrypted, as the key is set) while the event loop ticks.
    qint64 longestTick = 0;
    double autoSeconds = 0, windowSaveMs = -1;
    {
        AutoBackup autoBackup(nullptr);
        QTimer tick;
        QElapsedTimer since;
        since.start();
        QObject::connect(&tick, &QTimer::timeout, [&] { longestTick = std::max(longestTick, since.restart()); });
        tick.start(5);
        // A save in the window while it runs: it must not wait for the backup.
        QTimer::singleShot(100, [&] {
            QElapsedTimer wait;
            wait.start();
            if (QSqlQuery(DataFrmCon->ADOConData()).exec(QStringLiteral("INSERT INTO E_XMJL (Name) VALUES ('window')")))
                windowSaveMs = wait.nsecsElapsed() / 1e6;
        });
        t.start();
        autoBackup.start(QStringLiteral("bench"));
        autoBackup.wait();
        autoSeconds = t.nsecsElapsed() / 1e9;
    }

    DataFrmCon->Close();
    t.start();
    gap.start();
    if (!BakData::replaceFile(bak, AppPaths::dataFile(), timing(restore, gap), &error))
        std::fprintf(stderr, "restore failed: %s\n", qPrintable(error));
    restore.seconds = t.nsecsElapsed() / 1e9;

    t.start();
    QProcess shell;
    shell.start(QStringLiteral("sqlite3"),
                {AppPaths::dataFile(), QStringLiteral(".backup '%1'").arg(dir.filePath(QStringLiteral("shell.bak")))});
    shell.waitForFinished(-1);
    const double shellSeconds = t.nsecsElapsed() / 1e9;

    std::printf("data file: %.0f MB\n", sizeMb);
    std::printf("backup (online, stepped):  %.2f s, %d steps, longest step %lld ms\n", backup.seconds, backup.steps,
                backup.longestStepMs);
    std::printf("sqlite3 shell .backup:     %.2f s\n", shellSeconds);
    std::printf("ratio ours/shell: %.2f (goal <= 1.1)\n", backup.seconds / shellSeconds);
    bench::row("backup " + std::to_string(int(sizeMb)) + " MB file (wall)", backup.seconds * 1e3, shellSeconds * 1e3,
               "sqlite3 shell .backup", bench::peakMb(), "<= 1.1x", backup.seconds <= 1.1 * shellSeconds);
    const double serial = backup.seconds + encryptSeconds;
    std::printf("encrypted, one after the other: %.2f s (backup + encryption %.2f s), ratio to plain %.2f\n", serial,
                encryptSeconds, serial / backup.seconds);
    std::printf("encrypted backup:          %.2f s (side by side), %d steps, longest step %lld ms, ratio to plain"
                " %.2f (goal <= 1.5), to the shell %.2f\n",
                encrypted.seconds, encrypted.steps, encrypted.longestStepMs, encrypted.seconds / backup.seconds,
                encrypted.seconds / shellSeconds);
    std::printf("another connection's save during it waited %.0f ms (busy timeout 5000 ms)\n", saveWaitMs);
    bench::row("encrypted backup " + std::to_string(int(sizeMb)) + " MB file (wall)", encrypted.seconds * 1e3,
               backup.seconds * 1e3, "plain backup", bench::peakMb(), "<= 1.5x",
               encrypted.seconds <= 1.5 * backup.seconds);
    std::printf("automatic backup:          %.2f s, longest pause of the event loop %lld ms (goal <= 100)\n",
                autoSeconds, longestTick);
    bench::row("automatic backup: longest event-loop pause", double(longestTick), 100, "100 ms", bench::peakMb(),
               "<= 100 ms", longestTick <= 100);
    std::printf("a save in the window during it waited %.1f ms (-1: failed)\n", windowSaveMs);
    bench::row("automatic backup: a save in the window", windowSaveMs, 100, "100 ms", bench::peakMb(), "<= 100 ms",
               windowSaveMs >= 0 && windowSaveMs <= 100);
    std::printf("verify before restore:     %.2f s (%s)\n", verifySeconds, why.isEmpty() ? "ok" : qPrintable(why));
    std::printf("restore copy (stepped):    %.2f s, %d steps, longest step %lld ms\n", restore.seconds, restore.steps,
                restore.longestStepMs);
    delete DataFrmCon;
    DataFrmCon = nullptr;
    return 0;
}
