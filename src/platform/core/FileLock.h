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

    // How the file is opened; never through a symbolic link.
    //  Use: made when missing (with the mode FileModes gives its folder), never truncated;
    //   where this account may only read it, opened for reading: a shared hold works then,
    //   an exclusive one does not (writable() says which).
    //  New: made here and now under this name; refused when anything has the name.
    //  Existing: opened only when it is there.
    enum class Open { Use, New, Existing };
    // dirFd >= 0: path is taken relative to that open folder.
    explicit FileLock(const QString &path, Open how = Open::Use, int dirFd = -1);
    ~FileLock();
    FileLock(const FileLock &) = delete;
    FileLock &operator=(const FileLock &) = delete;

    bool isOpen() const { return m_fd >= 0; }
    bool writable() const { return m_writable; }
    int handle() const { return m_fd; }
    QString path() const { return m_path; }
    Mode mode() const { return m_mode; }
    // Never waits. Going between Shared and Exclusive keeps the old hold when refused.
    bool tryLock(Mode mode);
    // Whether the last refusal came from another holder (not from a file system
    // without locks).
    bool heldElsewhere() const { return m_heldElsewhere; }
    // Replaces the file's content through the handle (small records); only a file this
    // handle made (Open::New), so nobody else's file is ever cut short.
    bool write(const QByteArray &content);

private:
    QString m_path;
    int m_fd = -1;
    Mode m_mode = Unlocked;
    bool m_heldElsewhere = false;
    bool m_writable = false;
    bool m_made = false;
    int m_setLock; // the fcntl command in use
};
