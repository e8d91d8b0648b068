#pragma once
#include "Rights.h"
#include <QHash>
#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>

// The rights as the server enforces them: on a shared database every user signs in as a
// login role of their own name, each right is a group role holding the table grants the
// right's commands need, and users and rights change only through functions owned by an
// administrator role. Role names start with the database's name, so two data sets in one
// cluster share no rights.
namespace ServerRoles {
enum Privilege : unsigned { Select = 1, Insert = 2, Update = 4, Delete = 8 };

struct TableGrant {
    TableGrant(const QString &t, unsigned p, const QStringList &c = {}) : table(t), privileges(p), columns(c) {}
    QString table;
    unsigned privileges; // Privilege bits
    QStringList columns; // only these columns; empty: the whole table
};

// The table grants of right r's group (none for rights kept by functions or by the
// server itself: own password, users, rights).
QList<TableGrant> grantsOf(Right r);
// "SELECT, INSERT" for the bits p, in that order.
QString privilegeWords(unsigned p);
// The rights→grants mapping as a Markdown table, for the README.
QString grantTable();

// The roles of the database called db.
QString groupRole(const QString &db, Right r); // db_p1 … db_p25
QString usersRole(const QString &db);          // every user is in it
QString adminRole(const QString &db);          // owns the user functions
// Why db cannot carry the role names (too long for the server), or empty.
QString unusableName(const QString &db);

// SQL quoting of an identifier and of a literal.
QString quoteIdent(const QString &name);
QString quoteLiteral(const QString &text);

// Every statement that gives the database db its roles, grants and user functions,
// run by its owner holding CREATEROLE; running them again changes nothing.
QStringList setupStatements(const QString &db);

// The longest role name the server keeps (bytes).
inline constexpr int MaxNameBytes = 63;
// The message that refuses a user name too long to be a role name; empty when it fits.
QString nameTooLong(const QString &name);

// The server's verifier of password for a login role (SCRAM-SHA-256), made on the
// client so the password itself never travels in a statement. Empty on failure.
QByteArray verifier(const QSqlDatabase &db, const QString &user, const QString &password);

// Administration on db, an open connection to a data set on a server, as its owner or
// an administrator. Each runs inside the caller's transaction and gives false with the
// reason in *error.

// The database db is connected to.
QString databaseOf(const QSqlDatabase &db);
// Makes or remakes the roles, grants and functions (needs CREATEROLE).
bool setUp(QSqlDatabase &db, QString *error);
// Gives every user of I_SysUser a login role of their name (an existing role is used as
// it is), the groups of the rights their stored text holds, and removes stored passwords.
// A role made here gets the password passwords holds for its name, or none: those users
// are added to *waiting (they cannot sign in until someone sets one).
bool adoptUsers(QSqlDatabase &db, const QHash<QString, QString> &passwords, QStringList *waiting, QString *error);
// Empty when the connected role may manage this data set's users (CREATEROLE or the
// administrator role), else why not.
QString mayManage(QSqlDatabase &db);
// A new user with password and exactly rights, who must choose a password of their own at
// the first sign-in.
bool addUser(QSqlDatabase &db, const QString &name, const QString &password, const QList<Right> &rights,
             QString *error);
// The user name gets password and every right (and must replace the password at the next
// sign-in); made when there is none. *created says which.
bool resetUser(QSqlDatabase &db, const QString &name, const QString &password, bool *created, QString *error);
} // namespace ServerRoles
