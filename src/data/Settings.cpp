#include "Settings.h"
#include <QProcessEnvironment>

namespace {
QString env(const char *name, const QString &fallback)
{
    const QByteArray v = qgetenv(name);
    return v.isNull() ? fallback : QString::fromLocal8Bit(v);
}
} // namespace

namespace Settings {
QString dbPassword() { return env("KORVEL_DB_PASSWORD", QStringLiteral("$Mirtal$")); }
QString firstUserName() { return env("KORVEL_FIRST_USER", QStringLiteral("admin")); }
QString firstUserPassword() { return env("KORVEL_FIRST_PASSWORD", QStringLiteral("admin")); }
} // namespace Settings
