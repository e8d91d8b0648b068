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

int bondRefundDays()
{
    bool ok = false;
    const int days = env("KORVEL_BOND_REFUND_DAYS", {}).trimmed().toInt(&ok);
    return ok && days >= 0 && days <= 3650 ? days : 35;
}

QStringList recentUsers() { return userSettings().value(QStringLiteral("login/recentUsers")).toStringList(); }

void rememberUser(const QString &name)
{
    QStringList names = recentUsers();
    names.removeAll(name);
    names.prepend(name);
    userSettings().setValue(QStringLiteral("login/recentUsers"), names.mid(0, kRecentUsers));
}
} // namespace Settings
