#pragma once
#include <QList>
#include <QString>
#include <QVariant>
#include <optional>

class Dataset;

// Keeps the office from locking itself out: some user must be able to log in, and
// some user must hold both user management (P21) and permission management (P22).
namespace UserAccess {
struct Account {
    QVariant id; // I_SysUser.ID
    QString pur;
};

// True when the permission text grants both P21 and P22.
bool managesUsers(const QString &pur);
// The accounts of a data set on I_SysUser (its rows as read or changed since).
QList<Account> accountsOf(const Dataset &users);

// Why giving account id the permission text pur (no text: deleting the account)
// would lock the office out, as a message for the user; empty when it would not.
// A change is refused when it removes the last user, or the last user holding both
// P21 and P22; with no such holder before, nothing is made worse and it is allowed.
QString lockout(const QList<Account> &accounts, const QVariant &id, const std::optional<QString> &pur);
// Its two refusals: deleting the last user, and leaving nobody with both P21 and P22
// (deleting: true for a deletion, false for a change of rights).
QString lastUserText();
QString lastManagerText(bool deleting);
} // namespace UserAccess
