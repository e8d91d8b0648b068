#pragma once
#include <QString>

// The program's few settings, read from the environment (documented in the README).
namespace Settings {
QString dbPassword();        // KORVEL_DB_PASSWORD, default "$Mirtal$"
QString firstUserName();     // KORVEL_FIRST_USER, default "admin"
QString firstUserPassword(); // KORVEL_FIRST_PASSWORD, default "admin"
} // namespace Settings
