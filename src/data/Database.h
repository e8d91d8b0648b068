#pragma once
#include <QSqlDatabase>
#include <QString>
#include <QStringList>

// Where the program's data lives: the data file beside the program (the default), or,
// when KORVEL_DATABASE holds a postgresql:// URI, that PostgreSQL database shared by
// the office. The password comes from the URI, PGPASSWORD or ~/.pgpass (libpq's rules).
namespace Database {
bool isServerUri(const QString &text);
bool isServer();     // KORVEL_DATABASE names a server
QString serverUri(); // as set, password included: never shown or logged
// The URI without its password, for messages and the status bar.
QString withoutPassword(const QString &uri);
// "PostgreSQL user@host:port/db", or the data file's path in file mode.
QString displayName();
QString driverName(); // the Qt driver of the current mode

// What this process's connections call themselves on the server ("korvel/<pid>").
QString applicationName();
// Opens db (a QPSQL connection) on uri. False with the reason (no password in it).
bool openServer(QSqlDatabase &db, const QString &uri, QString *error);
// The other copies of the program connected to the database at uri, as "user@address".
bool otherCopies(const QString &uri, QStringList *others, QString *error);
} // namespace Database
