/*
 * Decides whether a change to the user table would lock everyone out. It counts managers over a
 * snapshot of (ID, permission text) pairs, before and after the change, and supplies the refusal
 * texts.
 */
#include "UserAccess.h"
#include "Dataset.h"
#include "Rights.h"

namespace UserAccess {
bool managesUsers(const QString &pur)
{
    const Permissions p = Permissions::parse(pur);
    return p.has(Right::ManageUsers) && p.has(Right::ManageRights);
}

QList<Account> accountsOf(const Dataset &users)
{
    QList<Account> out;
    const int id = users.FieldIndex(QStringLiteral("ID"));
    const int pur = users.FieldIndex(QStringLiteral("Pur"));
    if (id < 0 || pur < 0)
        return out;
    for (int r = 0; r < users.RecordCount(); ++r)
        out << Account{users.ValueAt(r, id), users.TextAt(r, pur)};
    return out;
}

QString lockout(const QList<Account> &accounts, const QVariant &id, const std::optional<QString> &pur)
{
    int managersBefore = 0, managersAfter = 0, usersAfter = 0;
    for (const Account &a : accounts) {
        // The changed account is matched by ID. A deleted account is skipped; otherwise its new
        // text replaces the stored one. With two managers and one demoted, the count goes from 2
        // before to 1 after, so the change is allowed.
        const bool changed = a.id == id;
        managersBefore += managesUsers(a.pur) ? 1 : 0;
        if (changed && !pur)
            continue;
        ++usersAfter;
        managersAfter += managesUsers(changed ? *pur : a.pur) ? 1 : 0;
    }
    // The non-empty check keeps an empty snapshot from being refused as losing its last user.
    if (!pur && usersAfter == 0 && !accounts.isEmpty())
        return lastUserText();
    if (managersBefore > 0 && managersAfter == 0)
        return lastManagerText(!pur);
    return {};
}

QString lastUserText() { return QStringLiteral("不能删除最后一个用户：删除后将没有人能登录系统。"); }

QString lastManagerText(bool deleting)
{
    const QString rule = QStringLiteral("至少要保留一个同时拥有“用户管理”和“权限管理”权限的用户，"
                                        "否则将没有人能管理用户和权限。");
    return (deleting ? QStringLiteral("不能删除此用户：") : QStringLiteral("不能这样授权：")) + rule;
}
} // namespace UserAccess
