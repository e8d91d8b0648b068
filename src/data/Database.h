#pragma once
#include <QSqlDatabase>
#include <QString>
#include <QStringList>

// Where the program's data lives: the data file beside the program (the default), or,
// when KORVEL_DATABASE holds a postgresql:// URI, that PostgreSQL database shared by
// the office. The password comes from the URI, PGPASSWORD or ~/.pgpass (libpq's rules).
namespace Database {
bool isServerUri(const QString &text);
bool isServer(); // KORVEL_DATABASE names a server
// As set, password included: never shown or logged. After a sign-in on this database,
// the signed-in user's name and password take the place of the address's own.
QString serverUri();
// Every later connection of the program to its database is made as user with password
// (the login's sign-in); forgotten when KORVEL_DATABASE names another database.
void signIn(const QString &user, const QString &password);
// The user signed in, or empty before a sign-in.
QString signedInUser();
// uri with another user name and password.
QString withUser(const QString &uri, const QString &user, const QString &password);
// The URI without its password (of the user part and of the query), for messages and the status bar.
QString withoutPassword(const QString &uri);
// The URI, encoded for libpq, without any password; the password libpq would take from it
// goes to *password (empty when it holds none), for a client program's environment.
QString splitPassword(const QString &uri, QString *password);
// "PostgreSQL user@host:port/db", or the data file's path in file mode.
QString displayName();
QString driverName(); // the Qt driver of the current mode

// What this process's connections call themselves on the server ("korvel/<pid>").
QString applicationName();
// Opens db (a QPSQL connection) on uri. False with the reason (no password in it).
bool openServer(QSqlDatabase &db, const QString &uri, QString *error);
// Whether a server answers at uri at all (whoever may sign in to it).
bool answers(const QString &uri);
// The other copies of the program connected to the database at uri, as "user@address".
bool otherCopies(const QString &uri, QStringList *others, QString *error);
} // namespace Database
