/*
 * Decides the permission bits and group of new files and folders from the set-group-id bit on
 * their folder or the folder above it, and gives them through an open descriptor. forNew computes
 * the Mode, and apply sets it: the group through fchown, then the bits through fchmod. makeDir and
 * createNew first create with owner-only bits and then call apply, so the wider bits are set only
 * after the group has been changed.
 */
#include "FileModes.h"
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace FileModes {
Mode forNew(const QString &dir, bool folder)
{
    const QString abs = QFileInfo(dir).absoluteFilePath();
    // The folder itself is checked first, then its parent. For example, Data/ without the bit,
    // under a home that has it, still gets 0660 and the home's group. A failed stat or a
    // non-folder falls through to the next candidate.
    for (const QString &candidate : {abs, QFileInfo(abs).absolutePath()}) {
        struct stat st {};
        if (::stat(QFile::encodeName(candidate).constData(), &st) == 0 && S_ISDIR(st.st_mode) && (st.st_mode & S_ISGID))
            return {folder ? 02770u : 0660u, int(st.st_gid)};
    }
    return {folder ? 0700u : 0600u, -1};
}

bool apply(int fd, const Mode &mode)
{
    if (mode.group >= 0) {
        struct stat st {};
        if (::fstat(fd, &st) != 0)
            return false;
        // The chown is skipped when the group already matches. A refused chown returns false
        // before fchmod, so the file keeps its creation bits.
        if (st.st_gid != gid_t(mode.group) && ::fchown(fd, uid_t(-1), gid_t(mode.group)) != 0)
            return false;
    }
    return ::fchmod(fd, mode_t(mode.bits)) == 0;
}

bool makeDir(const QString &path)
{
    const QString abs = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    if (QFileInfo(abs).isDir())
        return true;
    const QString parent = QFileInfo(abs).absolutePath();
    // Recursion stops at the root, whose absolutePath is itself.
    if (parent != abs && !makeDir(parent))
        return false;
    const Mode mode = forNew(parent, true);
    const QByteArray name = QFile::encodeName(abs);
    // A folder that another process made in the meantime counts as success, with whatever mode it
    // was given.
    if (::mkdir(name.constData(), 0700) != 0)
        return errno == EEXIST && QFileInfo(abs).isDir();
    const int fd = ::open(name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool ok = apply(fd, mode);
    ::close(fd);
    return ok;
}

int createNew(const QString &path)
{
    const Mode mode = forNew(QFileInfo(path).absolutePath());
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                          0600);
    if (fd < 0)
        return -1;
    // A file whose mode could not be set is removed. errno is saved across close and unlink, so
    // the caller sees why apply failed.
    if (!apply(fd, mode)) {
        const int err = errno;
        ::close(fd);
        ::unlink(QFile::encodeName(path).constData());
        errno = err;
        return -1;
    }
    return fd;
}
} // namespace FileModes
