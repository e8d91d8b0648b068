#include "Settings.h"
#include <QProcessEnvironment>
#include <QSettings>

namespace {
QString env(const char *name, const QString &fallback)
{
    const QByteArray v = qgetenv(name);
    return v.isNull() ? fallback : QString::fromLocal8Bit(v);
}

QSettings userSettings()
{
    return QSettings(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("korvel"), QStringLiteral("korvel"));
}

constexpr int kRecentUsers = 10;
} // namespace

namespace Settings {
QString dbPassword() { return env("KORVEL_DB_PASSWORD", QStringLiteral("$Mirtal$")); }
QString firstUserName() { return env("KORVEL_FIRST_USER", QStringLiteral("admin")); }
QString firstUserPassword() { return env("KORVEL_FIRST_PASSWORD", QStringLiteral("admin")); }

QStringList recentUsers() { return userSettings().value(QStringLiteral("login/recentUsers")).toStringList(); }

void rememberUser(const QString &name)
{
    QStringList names = recentUsers();
    names.removeAll(name);
    names.prepend(name);
    userSettings().setValue(QStringLiteral("login/recentUsers"), names.mid(0, kRecentUsers));
}

QString importMapping(const QString &registerName)
{
    return userSettings().value(QStringLiteral("import/") + registerName).toString();
}

void rememberImportMapping(const QString &registerName, const QString &mapping)
{
    userSettings().setValue(QStringLiteral("import/") + registerName, mapping);
}
} // namespace Settings
