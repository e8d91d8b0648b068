/*
 * Makes the daily backup, either in the calling thread (runNow) or on a low-priority thread
 * started by start(). A process-wide flag lets only one backup run at a time, whichever path
 * started it. The thread never touches widgets: its progress and its final result are queued back
 * to the AutoBackup object. That object writes them to its status label and emits finished().
 * wait() and the destructor pump a local event loop until the thread ends, so queued reports still
 * arrive.
 */
#include "AutoBackup.h"
#include "AppPaths.h"
#include "Clock.h"
#include "DataFile.h"
#include "Database.h"
#include "FileModes.h"
#include "Settings.h"
#include <QCoreApplication>
#include <QEventLoop>
#include <QLabel>
#include <QSqlDatabase>
#include <QThread>
#include <QUuid>
#include <atomic>

namespace {
// Shared by every AutoBackup and every runNow caller in the process.
std::atomic<bool> g_running{false};
} // namespace

AutoBackup::AutoBackup(QLabel *line, QObject *parent) : QObject(parent), m_line(line) {}

AutoBackup::~AutoBackup() { wait(); }

bool AutoBackup::due()
{
    const QDate today = Clock::today();
    // Returns false as soon as any generation in the folder is dated today; an empty folder means
    // due.
    for (const Generations::Generation &g : Generations::list(Generations::folder()))
        if (g.made.date() == today)
            return false;
    return true;
}

bool AutoBackup::running() { return g_running; }

bool AutoBackup::runNow(const QString &who, const BakData::Progress &progress, Generations::Added *added,
                        QString *error)
{
    bool expected = false;
    // Only one caller can switch the flag from false to true; a caller that loses gets the error
    // and leaves the flag alone.
    if (!g_running.compare_exchange_strong(expected, true)) {
        *error = QStringLiteral("另一个备份正在进行");
        return false;
    }
    // Clears the flag on every later return and also when an exception leaves runNow.
    struct Done {
        ~Done() { g_running = false; }
    } done;
    FileModes::makeDir(Generations::folder());
    const bool server = Database::isServer();
    QString dest;
    bool ok = false;
    if (server) {
        if (const QString missing = BakData::missingServerTool(); !missing.isEmpty()) {
            *error = QStringLiteral("未找到 PostgreSQL 客户端程序 %1").arg(missing);
            return false;
        }
        dest = BakData::serverBackupFile();
        ok = BakData::backupServer(Database::serverUri(), dest, progress, error);
    } else {
        // A connection of this thread's own, read-only: the program's stays with the window.
        // The copy holds no lock between its steps, so a save in the window never waits for
        // it; the generation is encrypted after it (a snapshot held for both at once, as the
        // button's backup does, would keep every save waiting until the end).
        dest = AppPaths::file(QStringLiteral("Backup/Data.Bak"));
        // A fresh connection name for each run, so it cannot clash with the program's own
        // connection or with a previous run's.
        const QString name = QStringLiteral("korvel-auto-") + QUuid::createUuid().toString(QUuid::Id128);
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
            db.setDatabaseName(DataFile::openUri(AppPaths::dataFile(), true));
            db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_URI;QSQLITE_OPEN_READONLY;QSQLITE_BUSY_TIMEOUT=5000"));
            if (!db.open())
                *error = QStringLiteral("无法打开数据文件");
            else
                ok = BakData::backupDatabase(db, dest, progress, error);
            // The handle is closed and leaves scope before removeDatabase, because Qt warns when a
            // connection still in use is removed.
            db.close();
        }
        QSqlDatabase::removeDatabase(name);
    }
    // A generation is recorded only after the copy succeeded; on failure the error already set is
    // kept.
    return ok && Generations::add(dest, who, added, error);
}

void AutoBackup::signedIn(const QString &who)
{
    // The !m_thread check keeps a second backup from starting while this object's thread still
    // exists.
    if (Settings::backupAuto() == QLatin1String("signin") && !m_thread && due())
        start(who);
}

void AutoBackup::closing(const QString &who)
{
    if (Settings::backupAuto() == QLatin1String("close") && !m_thread && due())
        start(who);
    // Waits even when nothing was started here, so closing also returns only after a backup begun
    // at sign-in has ended and reported.
    wait();
}

void AutoBackup::start(const QString &who)
{
    if (m_thread)
        return;
    show(QStringLiteral("自动备份：正在备份…"));
    // Lets the thread's queued calls find out whether this object was destroyed in the meantime.
    QPointer<AutoBackup> self(this);
    // The thread reports through queued calls: the window is touched in its own thread only.
    m_thread = QThread::create([self, who] {
        // Reports only when the whole percentage changes. For example, with total 1000, done 5 and
        // done 9 both give 0, so only one report is queued.
        int shown = -1;
        const BakData::Progress progress = [self, &shown](qint64 done, qint64 total) {
            const int percent = total > 0 ? int(done * 100 / total) : 0;
            if (percent == shown)
                return;
            shown = percent;
            QMetaObject::invokeMethod(
                self.data(),
                [self, percent] {
                    if (self)
                        self->show(QStringLiteral("自动备份：正在备份… %1%").arg(percent));
                },
                Qt::QueuedConnection);
        };
        Generations::Added added;
        QString error;
        bool ok = false;
        // An exception from runNow is caught inside the thread and becomes the error text shown to
        // the user.
        try {
            ok = runNow(who, progress, &added, &error);
        } catch (const std::exception &e) {
            error = QString::fromUtf8(e.what());
        }
        QMetaObject::invokeMethod(
            self.data(),
            [self, ok, error, added] {
                if (!self)
                    return;
                QString said;
                if (!ok)
                    said = QStringLiteral("自动备份失败：%1。下次登录或退出时再试。").arg(error);
                else if (!added.secondPlace.isEmpty())
                    said = QStringLiteral("自动备份已完成，但%1").arg(added.secondPlace);
                else
                    said = QStringLiteral("自动备份已完成（%1）").arg(Clock::now().toString(QStringLiteral("HH:mm")));
                // Red text for a failure, and also for a backup that succeeded but reported a
                // problem with its second place.
                self->show(said, !ok || !added.secondPlace.isEmpty());
                emit self->finished(ok, said);
            },
            Qt::QueuedConnection);
    });
    // Owned by this object, so it is deleted with it at the latest.
    m_thread->setParent(this);
    // Clearing m_thread when the thread ends is what allows signedIn, closing and start to begin
    // another backup.
    connect(m_thread, &QThread::finished, this, [this] {
        m_thread->deleteLater();
        m_thread = nullptr;
    });
    m_thread->start(QThread::LowPriority);
}

void AutoBackup::wait()
{
    if (!m_thread)
        return;
    // A local loop keeps delivering the queued progress and result calls while waiting.
    QEventLoop loop;
    connect(m_thread, &QThread::finished, &loop, &QEventLoop::quit);
    // If the thread has already ended, finished was emitted before the connection existed, so the
    // loop would never quit and is skipped.
    if (m_thread->isRunning())
        loop.exec();
    // The last report arrives queued after the thread ends.
    QCoreApplication::sendPostedEvents(this);
}

void AutoBackup::show(const QString &text, bool fault)
{
    // m_line is a guarded pointer, so it is also null once the label has been deleted.
    if (!m_line)
        return;
    m_line->setText(text);
    m_line->setVisible(!text.isEmpty());
    m_line->setToolTip(text);
    m_line->setStyleSheet(fault ? QStringLiteral("color: red") : QString());
}
