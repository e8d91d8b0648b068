#pragma once
#include <QString>
#include <QStringList>

// The program's few settings, read from the environment (documented in the README).
namespace Settings {
QString dbPassword();        // KORVEL_DB_PASSWORD, default "$Mirtal$"
QString firstUserName();     // KORVEL_FIRST_USER, default "admin"
QString firstUserPassword(); // KORVEL_FIRST_PASSWORD, default "admin"
// Backup generations kept: every one of the last KORVEL_BACKUP_DAYS days (7), the newest
// of each of the last KORVEL_BACKUP_WEEKS weeks (8) and KORVEL_BACKUP_MONTHS months (12).
int backupDays();
int backupWeeks();
int backupMonths();
// KORVEL_BACKUP_AUTO: when the automatic backup of the day runs: "signin" (default, the
// first sign-in of the day), "close" (the last close of the day) or "off".
QString backupAuto();
// KORVEL_BACKUP_COPY: a second folder each generation is copied to (empty: none).
QString backupCopyFolder();
// The days after the outcome date by which a bid bond is due back (the default due date
// of a bid bond): KORVEL_BOND_REFUND_DAYS, default 35; a value that is not a whole number
// from 0 to 3650 is ignored.
int bondRefundDays();
// The windows of days of "今日提醒" (a whole number from 0 to 3650; anything else: the
// default): KORVEL_REMIND_AHEAD_DAYS (7), tenders opening and bonds due within them;
// KORVEL_REMIND_UNDECIDED_DAYS (3), unconfirmed projects opening within them;
// KORVEL_REMIND_LAPSING_DAYS (3), letters lapsing within them; KORVEL_REMIND_LAPSED_DAYS
// (7), letters lapsed at most that long ago and not voided.
int remindAheadDays();
int remindUndecidedDays();
int remindLapsingDays();
int remindLapsedDays();
// The user names last signed in to a database server on this computer, newest first
// (the login's list in the shared-office mode; kept in the user's settings file).
QStringList recentUsers();
void rememberUser(const QString &name);
// How the columns of a file went to a register's fields last time ("caption=column" lines),
// per register ("letters", "bids").
QString importMapping(const QString &registerName);
void rememberImportMapping(const QString &registerName, const QString &mapping);
} // namespace Settings
