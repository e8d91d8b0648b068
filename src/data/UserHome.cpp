#include "UserHome.h"
#include "DataFile.h"
#include "Database.h"
#include "Settings.h"
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace UserHome {
bool prepare(const AppPaths::Home &home, const QString &sharedDir, QString *error)
{
    if (home.kind == AppPaths::HomeKind::Program)
        return true;
    // A named folder that is not there (an unmounted share) gets no new, empty data
    // file: the program then says the data file was not found.
    if (home.kind == AppPaths::HomeKind::Explicit && !QFileInfo(home.dir).isDir())
        return true;
    const QDir dir(home.dir);
    if (!dir.mkpath(QStringLiteral("Report"))) {
        *error = QStringLiteral("cannot create %1").arg(dir.filePath(QStringLiteral("Report")));
        return false;
    }
    // On a database server the data lives there: no data file is made beside it.
    const QString data = dir.filePath(QStringLiteral("Data/Data.mdb"));
    if (!Database::isServer() && !QFileInfo::exists(data)
        && !DataFile::create(data, Settings::dbPassword(), Settings::firstUserName(), Settings::firstUserPassword(),
                             error, true))
        return false;
    const QDir shipped(sharedDir + QStringLiteral("/Report"));
    for (const QString &name : shipped.entryList({QStringLiteral("*.fr3")}, QDir::Files)) {
        const QString target = dir.filePath(QStringLiteral("Report/") + name);
        if (QFileInfo::exists(target))
            continue;
        if (!QFile::copy(shipped.filePath(name), target)) {
            *error = QStringLiteral("cannot copy %1 to %2").arg(shipped.filePath(name), target);
            return false;
        }
        // The shipped file is read-only; the user's copy is theirs to edit.
        QFile::setPermissions(target, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
    }
    return true;
}
} // namespace UserHome
