#include "AppPaths.h"
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace {
QString &overrideDir()
{
    static QString d;
    return d;
}
} // namespace

namespace AppPaths {
bool isWritableFolder(const QString &dir)
{
    // System folders count as read-only even for root, so that an installed program
    // started by root still keeps its data in the user's folder, not in /usr/bin.
    const QString abs = QDir(dir).absolutePath();
    for (const char *system : {"/usr", "/bin", "/sbin", "/lib"})
        if (abs == QLatin1String(system) || abs.startsWith(QLatin1String(system) + QLatin1Char('/')))
            return false;
    const QFileInfo info(abs);
    return info.isDir() && info.isWritable();
}

Home chooseHome(const QString &programDir, const QString &korvelHome, const QString &userDataDir)
{
    if (!korvelHome.isEmpty())
        return {QDir::cleanPath(QDir(korvelHome).absolutePath()), HomeKind::Explicit};
    if (isWritableFolder(programDir))
        return {programDir, HomeKind::Program};
    return {QDir::cleanPath(userDataDir + QStringLiteral("/korvel")), HomeKind::User};
}

Home home()
{
    return chooseHome(QCoreApplication::applicationDirPath(), qEnvironmentVariable("KORVEL_HOME"),
                      QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation));
}

QString appDir()
{
    if (!overrideDir().isEmpty())
        return overrideDir();
    return home().dir;
}

QString file(const QString &relative)
{
    // Plain joining, as stored paths expect: nothing normalised, so an absolute
    // or drive-letter path names a file inside the program folder that is not there.
    QString rel = relative;
    rel.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return appDir() + QLatin1Char('/') + rel;
}

QString dataFile() { return file(QStringLiteral("Data/Data.mdb")); }

void setAppDir(const QString &dir) { overrideDir() = dir; }

QString sharedDataDir()
{
    return QDir::cleanPath(QCoreApplication::applicationDirPath() + QStringLiteral("/../share/korvel"));
}
} // namespace AppPaths
