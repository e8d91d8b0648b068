#include "FileLock.h"
#include "FileModes.h"
#include <QFileInfo>
#include <QFile>
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

// Open-file-description locks belong to the handle, not the process: closing another
// handle on the same file keeps them, and two handles in one process conflict. A
// conversion refused with EAGAIN keeps the lock held before.
// Kernels without them refuse with EINVAL: process locks then, which still keep
// other processes apart.
#ifdef F_OFD_SETLK
constexpr int kSetLock = F_OFD_SETLK;
#else
constexpr int kSetLock = F_SETLK;
#endif

FileLock::FileLock(const QString &path, Open how, int dirFd) : m_path(path), m_setLock(kSetLock)
{
    const QByteArray name = QFile::encodeName(path);
    const int at = dirFd >= 0 ? dirFd : AT_FDCWD;
    constexpr int kFlags = O_NOFOLLOW | O_CLOEXEC;
    if (how != Open::Existing) {
        m_fd = ::openat(at, name.constData(), O_RDWR | O_CREAT | O_EXCL | kFlags, 0600);
        if (m_fd >= 0) {
            // The folder decides who else may lock it; a folder held open is asked by its handle.
            const QString folder = dirFd >= 0 ? QFile::symLinkTarget(QStringLiteral("/proc/self/fd/%1").arg(dirFd))
                                              : QFileInfo(path).absolutePath();
            FileModes::apply(m_fd, FileModes::forNew(folder));
            m_made = m_writable = true;
            return;
        }
        if (how == Open::New || errno != EEXIST)
            return;
    }
    m_fd = ::openat(at, name.constData(), O_RDWR | kFlags);
    m_writable = m_fd >= 0;
    if (m_fd < 0 && errno == EACCES)
        m_fd = ::openat(at, name.constData(), O_RDONLY | kFlags);
}

FileLock::~FileLock()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

bool FileLock::tryLock(Mode mode)
{
    if (m_fd < 0)
        return false;
    if (mode == m_mode)
        return true;
    struct flock fl = {};
    fl.l_type = mode == Exclusive ? F_WRLCK : mode == Shared ? F_RDLCK : F_UNLCK;
    fl.l_whence = SEEK_SET; // the whole file, however long
    int rc;
    do
        rc = ::fcntl(m_fd, m_setLock, &fl);
    while (rc != 0 && errno == EINTR);
    if (rc != 0 && errno == EINVAL && m_setLock != F_SETLK) {
        m_setLock = F_SETLK;
        return tryLock(mode);
    }
    m_heldElsewhere = rc != 0 && (errno == EAGAIN || errno == EACCES);
    if (rc != 0)
        return false;
    m_mode = mode;
    return true;
}

bool FileLock::write(const QByteArray &content)
{
    if (m_fd < 0 || !m_made || ::ftruncate(m_fd, 0) != 0)
        return false;
    qint64 done = 0;
    while (done < content.size()) {
        const ssize_t n = ::pwrite(m_fd, content.constData() + done, size_t(content.size() - done), off_t(done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += n;
    }
    return true;
}
