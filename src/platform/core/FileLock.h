#pragma once
#include <QByteArray>
#include <QString>

// An advisory lock on a whole file, held through an open handle: the operating system
// drops it when the handle closes or the process ends, so a crash leaves no stale lock.
// Handles conflict with each other also inside one process. The POSIX form lives in
// FileLock_posix.cpp; another system needs only its own twin of that file.
class FileLock {
public:
    enum Mode { Unlocked, Shared, Exclusive };

    explicit FileLock(const QString &path); // opens (creates) the file
    ~FileLock();
    FileLock(const FileLock &) = delete;
    FileLock &operator=(const FileLock &) = delete;

    bool isOpen() const { return m_fd >= 0; }
    QString path() const { return m_path; }
    Mode mode() const { return m_mode; }
    // Never waits. Going between Shared and Exclusive keeps the old hold when refused.
    bool tryLock(Mode mode);
    // Whether the last refusal came from another holder (not from a file system
    // without locks).
    bool heldElsewhere() const { return m_heldElsewhere; }
    // Replaces the file's content through the handle (small records).
    bool write(const QByteArray &content);

private:
    QString m_path;
    int m_fd = -1;
    Mode m_mode = Unlocked;
    bool m_heldElsewhere = false;
    int m_setLock; // the fcntl command in use
};
