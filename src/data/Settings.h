#pragma once
#include <QString>
#include <QStringList>

// The program's few settings, read from the environment (documented in the README).
namespace Settings {
QString dbPassword();        // KORVEL_DB_PASSWORD, default "$Mirtal$"
QString firstUserName();     // KORVEL_FIRST_USER, default "admin"
QString firstUserPassword(); // KORVEL_FIRST_PASSWORD, default "admin"
// The days after the outcome date by which a bid bond is due back (the default due date
// of a bid bond): KORVEL_BOND_REFUND_DAYS, default 35; a value that is not a whole number
// from 0 to 3650 is ignored.
int bondRefundDays();
// The user names last signed in to a database server on this computer, newest first
// (the login's list in the shared-office mode; kept in the user's settings file).
QStringList recentUsers();
void rememberUser(const QString &name);
} // namespace Settings
