#include "DataFileMark.h"
#include "FileLock.h"
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSysInfo>
#include <QThread>

namespace {
QString recordDir(const QString &dataFile) { return dataFile + QStringLiteral(".users"); }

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
        QFile::remove(m_recordPath);
        m_record.reset();
    }
}

bool DataFileMark::isHeld() const { return m_lock && m_lock->mode() != FileLock::Unlocked; }

DataFileMark::HoldResult DataFileMark::hold(int waitMs)
{
    if (!m_lock)
        m_lock = std::make_unique<FileLock>(m_dataFile + QStringLiteral(".lock"));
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
    const QString dir = recordDir(m_dataFile);
    if (!QDir().mkpath(dir))
        return; // the mark still works, only the names of its holders are unknown
    QString host = QSysInfo::machineHostName();
    const QString pid = QString::number(QCoreApplication::applicationPid());
    QString safeHost = host;
    safeHost.replace(QLatin1Char('/'), QLatin1Char('_'));
    static int marks = 0; // one record per mark, also where a process holds two
    const QString name = dir + QLatin1Char('/') + pid + QLatin1Char('@') + safeHost + QLatin1Char('.')
        + QString::number(++marks);
    // Locked before it gets its name, so no reader takes it for a stale record.
    auto record = std::make_unique<FileLock>(name + QStringLiteral(".tmp"));
    if (!record->tryLock(FileLock::Exclusive)
        || !record->write(
            (host + QLatin1Char('\n') + userName() + QLatin1Char('\n') + pid + QLatin1Char('\n')).toUtf8())
        || !QFile::rename(record->path(), name)) {
        QFile::remove(record->path());
        return;
    }
    m_record = std::move(record); // the lock follows the file to its name
    m_recordPath = name;
}

QStringList DataFileMark::otherHolders() const
{
    QStringList out;
    const QDir dir(recordDir(m_dataFile));
    const QString own = QFileInfo(m_recordPath).fileName();
    for (const QString &name : dir.entryList(QDir::Files, QDir::Name)) {
        if (name == own || name.endsWith(QStringLiteral(".tmp")))
            continue;
        const QString path = dir.filePath(name);
        {
            FileLock probe(path);
            if (probe.tryLock(FileLock::Exclusive)) { // nobody holds it: left by a crash
                QFile::remove(path);
                continue;
            }
        }
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly))
            continue;
        const QStringList fields = QString::fromUtf8(f.read(4096)).split(QLatin1Char('\n'));
        const QString host = fields.value(0), user = fields.value(1), pid = fields.value(2);
        QString who = QStringLiteral("计算机“%1”").arg(host);
        if (!user.isEmpty())
            who += QStringLiteral("上的用户“%1”").arg(user);
        if (!pid.isEmpty())
            who += QStringLiteral("，进程 %1").arg(pid);
        out << who;
    }
    return out;
}

DataFileMark::ExclusiveResult DataFileMark::lockExclusive(QStringList *others)
{
    if (!m_lock)
        m_lock = std::make_unique<FileLock>(m_dataFile + QStringLiteral(".lock"));
    if (!m_lock->isOpen())
        return Failed;
    const FileLock::Mode before = m_lock->mode();
    if (m_lock->tryLock(FileLock::Exclusive)) {
        m_modeBefore = before;
        otherHolders(); // no other copy runs now: this sweeps the records crashes left
        return Taken;
    }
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
