#include "UserStore.h"
#include "ADOClass.h"
#include "PassHash.h"

namespace UserStore {
void openUsers(TADOClass &q)
{
    q.SetSQL(QStringLiteral("Select * From I_SysUser"));
    q.Execute(q.GetSQL(), QStringLiteral("Search"));
}

void openByName(TADOClass &q, const QString &name)
{
    q.SetSQL(QStringLiteral("Select * From I_SysUser Where Name=?"), {name});
    q.Execute(q.GetSQL(), QStringLiteral("Search"));
}

QStringList names()
{
    TADOClass query;
    query.SetSQL(QStringLiteral("Select  *  From  I_SysUser"));
    query.Execute(query.GetSQL(), QStringLiteral("Search"));
    QStringList out;
    Dataset *q = query.Query;
    if (q->Active()) {
        for (q->First(); !q->Eof(); q->Next())
            out << q->AsString(QStringLiteral("Name"));
    }
    return out;
}

QList<UserAccess::Account> storedAccounts()
{
    TADOClass q;
    q.SetSQL(QStringLiteral("Select ID, Pur From I_SysUser"));
    q.Execute(q.GetSQL(), QStringLiteral("Search"));
    return UserAccess::accountsOf(*q.Query);
}

SignIn signIn(const QString &name, const QString &typed, Session &session)
{
    TADOClass query;
    query.SetSQL(QStringLiteral(" Select  *  From  I_SysUser where Name=?"), {name.trimmed()});
    query.Execute(query.GetSQL(), QStringLiteral("Search"));
    Dataset *q = query.Query;
    if (!q->Active() || q->IsEmpty())
        return SignIn::NoSuchUser;
    q->First();
    const PassCheck check = CheckPassword(typed, q->AsString(QStringLiteral("Pass")));
    if (check == PassCheck::Wrong)
        return SignIn::WrongPassword;
    if (check == PassCheck::MatchLegacy) {
        // The reversible legacy form gives way to a hash now that the password is known.
        TADOClass upgrade;
        upgrade.SetSQL(QStringLiteral("Update  I_SysUser  Set  Pass=?  Where  ID=?"),
                       {HashPassword(typed), q->AsInteger(QStringLiteral("ID"))});
        upgrade.Execute(upgrade.GetSQL(), QStringLiteral("ExecSQL"));
    }
    session.operatorName = name;
    session.rights = Permissions::parse(q->AsString(QStringLiteral("Pur")));
    return SignIn::SignedIn;
}
} // namespace UserStore
