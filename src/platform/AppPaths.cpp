#include "AppPaths.h"
#include <QCoreApplication>

namespace {
QString &overrideDir()
{
    static QString d;
    return d;
}
} // namespace

namespace AppPaths {
QString appDir()
{
    if (!overrideDir().isEmpty())
        return overrideDir();
    return QCoreApplication::applicationDirPath();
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
} // namespace AppPaths
