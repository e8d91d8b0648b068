/*
 * Answers each setting from an environment variable, falling back to a built-in default when the
 * variable is unset or outside its range, and keeps recent sign-in names and per-register import
 * mappings in a per-user INI settings file. Nothing is cached: every call reads the environment or
 * the file again.
 */
#include "Settings.h"
#include <QProcessEnvironment>
#include <QSettings>

namespace {
QString env(const char *name, const QString &fallback)
{
    const QByteArray v = qgetenv(name);
    // The fallback is used only when qgetenv returns a null array, that is when the variable is
    // unset; the value is not trimmed here.
    return v.isNull() ? fallback : QString::fromLocal8Bit(v);
}

QSettings userSettings()
{
    return QSettings(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("korvel"), QStringLiteral("korvel"));
}

// A whole number of at least 0 from the environment, else the fallback.
int count(const char *name, int fallback)
{
    bool ok = false;
    // Unset or non-numeric text fails toInt, and a negative number fails the check; both give the
    // fallback, while "0" is kept as zero.
    const int n = qEnvironmentVariable(name).trimmed().toInt(&ok);
    return ok && n >= 0 ? n : fallback;
}

constexpr int kRecentUsers = 10;
} // namespace

namespace Settings {
QString dbPassword() { return env("KORVEL_DB_PASSWORD", QStringLiteral("$Mirtal$")); }
QString firstUserName() { return env("KORVEL_FIRST_USER", QStringLiteral("admin")); }
QString firstUserPassword() { return env("KORVEL_FIRST_PASSWORD", QStringLiteral("admin")); }
int backupDays() { return count("KORVEL_BACKUP_DAYS", 7); }
int backupWeeks() { return count("KORVEL_BACKUP_WEEKS", 8); }
int backupMonths() { return count("KORVEL_BACKUP_MONTHS", 12); }

QString backupAuto()
{
    const QString v = env("KORVEL_BACKUP_AUTO", QStringLiteral("signin")).trimmed().toLower();
    // Anything but close or off becomes signin; " Close " trims and lowers to close.
    return v == QLatin1String("close") || v == QLatin1String("off") ? v : QStringLiteral("signin");
}

QString backupCopyFolder() { return env("KORVEL_BACKUP_COPY", QString()).trimmed(); }

namespace {
// A number of days from 0 to 3650 from the environment, else the fallback.
int days(const char *name, int fallback)
{
    bool ok = false;
    const int n = env(name, {}).trimmed().toInt(&ok);
    // Here an unset variable comes back from env as an empty string, which fails toInt; 4000 is
    // above 3650, so the fallback comes back.
    return ok && n >= 0 && n <= 3650 ? n : fallback;
}
} // namespace

int bondRefundDays() { return days("KORVEL_BOND_REFUND_DAYS", 35); }
int remindAheadDays() { return days("KORVEL_REMIND_AHEAD_DAYS", 7); }
int remindUndecidedDays() { return days("KORVEL_REMIND_UNDECIDED_DAYS", 3); }
int remindLapsingDays() { return days("KORVEL_REMIND_LAPSING_DAYS", 3); }
int remindLapsedDays() { return days("KORVEL_REMIND_LAPSED_DAYS", 7); }

QStringList recentUsers() { return userSettings().value(QStringLiteral("login/recentUsers")).toStringList(); }

void rememberUser(const QString &name)
{
    QStringList names = recentUsers();
    // Moves name to the front with no duplicate and keeps the newest kRecentUsers; with ten
    // stored, a new eleventh name drops the oldest.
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
