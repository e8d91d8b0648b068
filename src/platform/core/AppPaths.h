#pragma once
#include <QString>

// The program's data home: where Data/, Report/ and Backup/ live. Found from the
// program file, never the working directory:
//  - KORVEL_HOME when set (an office's shared folder);
//  - else the program's own folder when the user can write to it (a build, an
//    unpacked copy);
//  - else the user's data folder, $XDG_DATA_HOME/korvel (an installed package).
namespace AppPaths {
QString appDir();                      // the data home, no trailing separator
QString file(const QString &relative); // appDir + relative; '\' in stored paths read as '/'
QString dataFile();                    // Data/Data.mdb
void setAppDir(const QString &dir);    // tests: a temporary program folder

enum class HomeKind { Explicit, Program, User };
struct Home {
    QString dir;
    HomeKind kind;
};
// The rule above, given the program's folder, KORVEL_HOME's value and the user's
// data folder (QStandardPaths' GenericDataLocation).
Home chooseHome(const QString &programDir, const QString &korvelHome, const QString &userDataDir);
Home home(); // chooseHome for this process (ignores setAppDir)
bool isWritableFolder(const QString &dir);
QString sharedDataDir(); // the installed read-only files: <prefix>/share/korvel
} // namespace AppPaths
