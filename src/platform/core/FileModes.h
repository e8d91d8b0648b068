#pragma once
#include <QString>

// Who may read the files the program makes beside its data (the data file, its lock and
// use records, backups, dumps, a restored file): only the account that runs it, unless
// the data home is shared with a group. A folder is shared when it, or the folder holding
// it (the data home above Data/ and Backup/), carries the set-group-id bit: the group
// then reads and writes too, and the files take that folder's group.
namespace FileModes {
struct Mode {
    unsigned bits = 0600; // permission bits, set as they are (the umask does not apply)
    int group = -1;       // the group to give, -1: the one the file was created with
};
// The mode of a new file (or folder) in dir: 0600/0700, or 0660/2770 when shared.
Mode forNew(const QString &dir, bool folder = false);
// Gives an open file that this process made its mode and group.
bool apply(int fd, const Mode &mode);
// Creates the folder and the missing ones above it, each new one with its mode.
bool makeDir(const QString &path);
// Creates a new file for writing, with the mode of its folder: never an existing name,
// never through a symbolic link. The open descriptor, or -1 with errno.
int createNew(const QString &path);
} // namespace FileModes
