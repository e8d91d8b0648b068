#pragma once
#include "AppPaths.h"
#include <QString>

// First start in a data home outside the program's folder (the user's data folder,
// or an existing KORVEL_HOME folder): a new data file when there is none, as
// korvel-newdata makes it, and each shipped report template the Report/ folder
// lacks. Never overwrites a file that is there. The program's own folder is left
// as the user laid it out.
namespace UserHome {
bool prepare(const AppPaths::Home &home, const QString &sharedDir, QString *error);
} // namespace UserHome
