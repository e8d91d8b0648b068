#pragma once
#include "Session.h"
#include "UserAccess.h"
#include <QString>
#include <QStringList>

class TADOClass;

// The program's users (I_SysUser): name, password hash and permission text.
namespace UserStore {
// Every user, for the lists of the user and permission windows (their grids edit the rows).
void openUsers(TADOClass &q);
// The user called name (none or one row), to set a new password on it.
void openByName(TADOClass &q, const QString &name);
// The names the login offers, in stored order; empty when the users cannot be read.
QStringList names();
// Every account as stored now; inside a transaction a failed read stops the command.
QList<UserAccess::Account> storedAccounts();

enum class SignIn { NoSuchUser, WrongPassword, SignedIn };
// Checks the password typed for the user called name (looked up trimmed). Signed in,
// a password still stored in the legacy form is replaced by its hash, and session
// takes name as given and the user's permissions. Throws when the stored password is
// in neither known form.
SignIn signIn(const QString &name, const QString &typed, Session &session);
} // namespace UserStore
