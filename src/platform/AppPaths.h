#pragma once
#include <QString>

// The program's folder: where Data/, Report/ and Backup/ live. Found from the
// program file, never the working directory.
namespace AppPaths {
QString appDir();                       // no trailing separator
QString file(const QString &relative);  // appDir + relative; '\' in stored paths read as '/'
QString dataFile();                     // Data/Data.mdb
void setAppDir(const QString &dir);     // tests: a temporary program folder
} // namespace AppPaths
