#pragma once
#include "Rights.h"
#include "Session.h"
#include "UserAccess.h"
#include <QString>
#include <QStringList>

class Dataset;
class TADOClass;

// The program's users (I_SysUser): name, password hash and permission text. On a server
// every user is a login role of their own name: the server checks the password, I_SysUser
// holds no password, and users and rights change only through the server's user functions.
namespace UserStore {
// Every user, for the lists of the user and permission windows.
void openUsers(TADOClass &q);
// The user called name (none or one row), to set a new password on it.
void openByName(TADOClass &q, const QString &name);
// The names the login offers, in stored order; empty when the users cannot be read. On a
// server: the names last signed in on this computer, newest first.
QStringList names();
// Every account as stored now; inside a transaction a failed read stops the command.
QList<UserAccess::Account> storedAccounts();

enum class SignIn { NoSuchUser, WrongPassword, SignedIn, ServerUnusable };
// Checks the password typed for the user called name (looked up trimmed). Signed in,
// a password still stored in the legacy form is replaced by its hash (every user's, when
// the user manages users), and session takes name as given and the user's permissions. Throws when the stored password
// is in neither known form. On a server the server checks the password: signed in, the program's connections are made
// as that user from now on; ServerUnusable (the server does not answer) gives the reason in *why.
SignIn signIn(const QString &name, const QString &typed, Session &session, QString *why = nullptr);
// Data file: every password still stored in the legacy reversible form becomes a hash,
// in one transaction (one that decodes to nothing: a hash nobody can match, so the user
// needs a reset). Run when a user who manages users signs in; returns how many changed.
int retireLegacyPasswords();

// The writes of the security windows on users, the user list's data set (opened by
// openUsers). In the data file the row is appended, edited or deleted and posted; on a
// server the user functions do it and users is read again, on the same user. A refusal
// of the server is said to the user. True when written.
bool addUser(Dataset &users, const QString &name, const QString &password);
bool changeUser(Dataset &users, const QVariant &key, const QString &name, const QString &password);
// Deletes the user id, checked against the stored users in one transaction; returns the
// message that refuses it when it would lock the office out, empty otherwise.
QString deleteUser(Dataset &users, const QVariant &id);
// Gives the current user of users exactly the rights held, checked as deleteUser is.
QString setRights(Dataset &users, const QList<Right> &held);
// The signed-in user's own new password (q: the window's query wrapper).
void setOwnPassword(TADOClass &q, const QString &operatorName, const QString &password);
} // namespace UserStore
