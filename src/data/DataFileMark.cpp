#include "DataFileMark.h"
#include "FileLock.h"
#include "FileModes.h"
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QSysInfo>
#include <QThread>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace {
QString recordDir(const QString &dataFile) { return dataFile + QStringLiteral(".users"); }

// The records folder held open: names inside it are taken relative to it, so a link put
// in its place never leads a record elsewhere. -1 when it is a link or cannot be opened.
int openRecordDir(const QString &dataFile)
{
    return ::open(QFile::encodeName(recordDir(dataFile)).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

QString userName()
{
    for (const char *var : {"USER", "LOGNAME", "USERNAME"})
        if (qEnvironmentVariableIsSet(var))
            return qEnvironmentVariable(var);
    return QFileInfo(QDir::homePath()).fileName(); // the home folder bears the name
}
} // namespace

DataFileMark::DataFileMark(const QString &dataFile) : m_dataFile(dataFile) {}

DataFileMark::~DataFileMark()
{
    // The record goes with the hold; were the process killed, the next reader would
    // find its lock free and remove it.
    if (m_record) {
        ::unlinkat(m_recordDir, QFile::encodeName(m_recordName).constData(), 0);
        m_record.reset();
    }
    if (m_recordDir >= 0)
        ::close(m_recordDir);
}

QString DataFileMark::lockFile() const { return m_dataFile + QStringLiteral(".lock"); }

void DataFileMark::openLock()
{
    if (!m_lock)
        m_lock = std::make_unique<FileLock>(lockFile());
}

bool DataFileMark::isHeld() const { return m_lock && m_lock->mode() != FileLock::Unlocked; }

DataFileMark::HoldResult DataFileMark::hold(int waitMs)
{
    openLock();
    if (!m_lock->isOpen())
        return Unavailable;
    QElapsedTimer waited;
    waited.start();
    while (!m_lock->tryLock(FileLock::Shared)) {
        if (!m_lock->heldElsewhere())
            return Unavailable;
        if (waited.elapsed() >= waitMs)
            return Restoring;
        QThread::msleep(100);
        if (QCoreApplication::instance())
            QCoreApplication::processEvents();
    }
    writeRecord();
    return Held;
}

void DataFileMark::writeRecord()
{
    if (m_record)
        return;
    if (!FileModes::makeDir(recordDir(m_dataFile)))
        return; // the mark still works, only the names of its holders are unknown
    if (m_recordDir < 0)
        m_recordDir = openRecordDir(m_dataFile);
    if (m_recordDir < 0)
        return;
    QString host = QSysInfo::machineHostName();
    const QString pid = QString::number(QCoreApplication::applicationPid());
    QString safeHost = host;
    safeHost.replace(QLatin1Char('/'), QLatin1Char('_'));
    // A name nobody can guess ahead, so none can be laid in wait for it; one per mark,
    // also where a process holds two.
    const QString name = pid + QLatin1Char('@') + safeHost + QLatin1Char('.')
        + QString::number(QRandomGenerator::system()->generate64(), 16);
    const QString tmp = name + QStringLiteral(".tmp");
    // Locked before it gets its name, so no reader takes it for a stale record.
    auto record = std::make_unique<FileLock>(tmp, FileLock::Open::New, m_recordDir);
    if (!record->isOpen())
        return;
    if (!record->tryLock(FileLock::Exclusive)
        || !record->write(
            (host + QLatin1Char('\n') + userName() + QLatin1Char('\n') + pid + QLatin1Char('\n')).toUtf8())
        || ::renameat(m_recordDir, QFile::encodeName(tmp).constData(), m_recordDir, QFile::encodeName(name).constData())
            != 0) {
        ::unlinkat(m_recordDir, QFile::encodeName(tmp).constData(), 0);
        return;
    }
    m_record = std::move(record); // the lock follows the file to its name
    m_recordName = name;
}

QStringList DataFileMark::otherHolders() const
{
    QStringList out;
    const int dirFd = m_recordDir >= 0 ? m_recordDir : openRecordDir(m_dataFile);
    if (dirFd < 0)
        return out;
    const QDir dir(recordDir(m_dataFile));
    for (const QString &name : dir.entryList(QDir::Files | QDir::System, QDir::Name)) {
        if (name == m_recordName || name.endsWith(QStringLiteral(".tmp")))
            continue;
        const QByteArray entry = QFile::encodeName(name);
        // Read through its own handle, never through a link.
        FileLock probe(name, FileLock::Open::Existing, dirFd);
        if (!probe.isOpen())
            continue;
        // Its copy holds it exclusively; a hold that goes through means it was left by a crash.
        if (probe.tryLock(probe.writable() ? FileLock::Exclusive : FileLock::Shared)) {
            ::unlinkat(dirFd, entry.constData(), 0);
            continue;
        }
        QByteArray text(4096, '\0');
        const ssize_t n = ::pread(probe.handle(), text.data(), size_t(text.size()), 0);
        text.truncate(n > 0 ? int(n) : 0);
        const QStringList fields = QString::fromUtf8(text).split(QLatin1Char('\n'));
        const QString host = fields.value(0), user = fields.value(1), pid = fields.value(2);
        QString who = QStringLiteral("计算机“%1”").arg(host);
        if (!user.isEmpty())
            who += QStringLiteral("上的用户“%1”").arg(user);
        if (!pid.isEmpty())
            who += QStringLiteral("，进程 %1").arg(pid);
        out << who;
    }
    if (dirFd != m_recordDir)
        ::close(dirFd);
    return out;
}

DataFileMark::ExclusiveResult DataFileMark::lockExclusive(QStringList *others)
{
    openLock();
    if (!m_lock->isOpen()) {
        // One that is there (or a link in its place) may be held by a copy this account cannot see.
        const QFileInfo lock(lockFile());
        return lock.exists() || lock.isSymLink() ? Unsure : Failed;
    }
    const FileLock::Mode before = m_lock->mode();
    if (m_lock->tryLock(FileLock::Exclusive)) {
        m_modeBefore = before;
        otherHolders(); // no other copy runs now: this sweeps the records crashes left
        return Taken;
    }
    if (!m_lock->writable())
        return Unsure;
    if (!m_lock->heldElsewhere())
        return Failed;
    if (others)
        *others = otherHolders();
    return InUse;
}

void DataFileMark::unlockExclusive()
{
    if (m_lock && m_lock->mode() == FileLock::Exclusive)
        m_lock->tryLock(FileLock::Mode(m_modeBefore));
}
