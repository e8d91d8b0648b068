#include "UserStore.h"
#include "ChangeLog.h"
#include "ADOClass.h"
#include "DataCon.h"
#include "Database.h"
#include "DataFile.h"
#include "PassHash.h"
#include "ServerRoles.h"
#include "ServerSql.h"
#include "Settings.h"
#include "SqlRun.h"
#include "TransactionGuard.h"
#include "UserError.h"
#include "Messages.h"
#include <QUuid>

namespace {
bool server() { return DataFrmCon ? DataFrmCon->IsServer() : Database::isServer(); }

// On a server the password column is not for reading.
QString usersSql()
{
    return server() ? QStringLiteral("Select ID, Name, Pur From I_SysUser") : QStringLiteral("Select * From I_SysUser");
}

// Reads users again after a server write and goes to the user key.
void reread(Dataset &users, const QVariant &key)
{
    users.Open(DataFrmCon->ADOConData().connectionName(), usersSql());
    if (!users.LocateKey(key))
        users.First();
}

// The server's verifier of password for user, made on the program's connection.
QString verifierFor(const QString &user, const QString &password)
{
    const QByteArray v = ServerRoles::verifier(DataFrmCon->ADOConData(), user, password);
    if (v.isEmpty())
        throw std::runtime_error("the password could not be prepared for the server");
    return QString::fromUtf8(v);
}

// Runs a user function. A lockout refusal goes to *lockout (false); another refusal it
// states (a name in use or too long, a caller without the right) is said as it is and
// ends the command; other failures throw as they are.
bool callServer(const QString &sql, const QVariantList &params, QVariant *result = nullptr, QString *lockout = nullptr)
{
    try {
        const auto rows = SqlRun::run(DataFrmCon->ADOConData(), sql, params);
        if (result && !rows.rows.isEmpty())
            *result = rows.rows.first().value(0);
        return true;
    } catch (const SqlFault::Error &e) {
        static const QList<QByteArray> stated = {"KV001", "42710", "22023", "55006", "42501"};
        if (!stated.contains(e.state()))
            throw;
        if (lockout && e.state() == "KV001") {
            *lockout = e.primary();
            return false;
        }
        Messages::info(e.primary());
        throw CommandAborted();
    }
}

QString intArray(const QList<Right> &held)
{
    QStringList n;
    for (Right r : held)
        n << QString::number(int(r));
    return QLatin1Char('{') + n.join(QLatin1Char(',')) + QLatin1Char('}');
}

// A server sign-in: a connection of its own as name proves the password, and reads the
// user's row before the program's connections change over.
UserStore::SignIn serverSignIn(const QString &name, const QString &typed, Session &session, QString *why)
{
    const QString uri = Database::withUser(Database::serverUri(), name, typed);
    const QString connection = QStringLiteral("korvel-signin-") + QUuid::createUuid().toString(QUuid::Id128);
    UserStore::SignIn outcome = UserStore::SignIn::WrongPassword;
    QString pur, error;
    bool mustChange = false;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), connection);
        if (Database::openServer(db, uri, &error)) {
            const auto rows = SqlRun::run(db,
                                          QStringLiteral("Select u.Pur, (Select count(*) From I_DbInfo d"
                                                         " Where d.Name = 'MustChange:' || u.ID)"
                                                         " From I_SysUser u Where u.Name=?"),
                                          {name});
            outcome = rows.rows.isEmpty() ? UserStore::SignIn::NoSuchUser : UserStore::SignIn::SignedIn;
            if (!rows.rows.isEmpty()) {
                pur = rows.rows.first().value(0).toString();
                mustChange = rows.rows.first().value(1).toLongLong() > 0;
            }
        } else if (!Database::answers(uri)) {
            outcome = UserStore::SignIn::ServerUnusable;
            if (why)
                *why = error;
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(connection);
    if (outcome != UserStore::SignIn::SignedIn)
        return outcome;
    Database::signIn(name, typed);
    if (DataFrmCon)
        DataFrmCon->Close(); // the next statement connects as the user signed in
    Settings::rememberUser(name);
    session.operatorName = name;
    session.rights = Permissions::parse(pur);
    session.mustChangePassword = mustChange;
    return outcome;
}
} // namespace

namespace UserStore {
void openUsers(TADOClass &q)
{
    q.SetSQL(usersSql());
    q.Execute(q.GetSQL(), QStringLiteral("Search"));
}

void openByName(TADOClass &q, const QString &name)
{
    q.SetSQL(usersSql() + QStringLiteral(" Where Name=?"), {name});
    q.Execute(q.GetSQL(), QStringLiteral("Search"));
}

QStringList names()
{
    if (server())
        return Settings::recentUsers();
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

SignIn signIn(const QString &name, const QString &typed, Session &session, QString *why)
{
    if (server())
        return serverSignIn(name, typed, session, why);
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
    ChangeLog::setOperator(name);
    if (check == PassCheck::MatchLegacy) {
        // The reversible legacy form gives way to a hash now that the password is known.
        TADOClass upgrade;
        upgrade.SetSQL(QStringLiteral("Update  I_SysUser  Set  Pass=?  Where  ID=?"),
                       {HashPassword(typed), q->AsInteger(QStringLiteral("ID"))});
        upgrade.Execute(upgrade.GetSQL(), QStringLiteral("ExecSQL"));
    }
    session.operatorName = name;
    session.rights = Permissions::parse(q->AsString(QStringLiteral("Pur")));
    {
        TADOClass mark;
        mark.SetSQL(QStringLiteral("Select  Value  From  I_DbInfo  Where  Name=?"),
                    {DataFile::mustChangeRow(q->AsInteger(QStringLiteral("ID")))});
        mark.Execute(mark.GetSQL(), QStringLiteral("Search"));
        session.mustChangePassword = mark.Query->Active() && !mark.Query->IsEmpty();
    }
    // Whoever manages the users retires every other reversible value too: they need not
    // wait for each user to sign in.
    if (session.rights.has(Right::ManageUsers))
        retireLegacyPasswords();
    return SignIn::SignedIn;
}

int retireLegacyPasswords()
{
    TADOClass read;
    read.SetSQL(QStringLiteral("Select ID, Pass From I_SysUser"));
    read.Execute(read.GetSQL(), QStringLiteral("Search"));
    QList<QPair<int, QString>> legacy;
    Dataset *q = read.Query;
    if (q->Active())
        for (q->First(); !q->Eof(); q->Next()) {
            const QString pass = q->AsString(QStringLiteral("Pass"));
            if (!pass.isEmpty() && !IsPasswordHash(pass))
                legacy.append({q->AsInteger(QStringLiteral("ID")), pass});
        }
    if (legacy.isEmpty())
        return 0;
    TransactionGuard tx;
    for (const auto &[id, pass] : legacy) {
        TADOClass write;
        // Only where the value is still the one read: a change meanwhile is already a hash.
        write.SetSQL(QStringLiteral("Update  I_SysUser  Set  Pass=?  Where  ID=?  And  Pass=?"),
                     {RetireLegacy(pass), id, pass});
        write.Execute(write.GetSQL(), QStringLiteral("ExecSQL"));
    }
    tx.commit();
    return int(legacy.size());
}

bool addUser(Dataset &users, const QString &name, const QString &password)
{
    if (server()) {
        if (const QString why = ServerRoles::nameTooLong(name); !why.isEmpty()) {
            Messages::info(why);
            return false;
        }
        QVariant id;
        if (!callServer(QStringLiteral("SELECT korvel_add_user(?, ?)"), {name, verifierFor(name, password)}, &id))
            return false;
        reread(users, id);
        return true;
    }
    users.Append();
    users.SetField(QStringLiteral("Name"), name);
    users.SetField(QStringLiteral("Pass"), HashPassword(password));
    users.SetField(QStringLiteral("Pur"), Permissions::newUserText());
    users.Post(); // a refused row goes back as it was; the error reaches the user
    return true;
}

bool changeUser(Dataset &users, const QVariant &key, const QString &name, const QString &password)
{
    if (server()) {
        if (const QString why = ServerRoles::nameTooLong(name); !why.isEmpty()) {
            Messages::info(why);
            return false;
        }
        if (!callServer(QStringLiteral("SELECT korvel_change_user(?, ?, ?)"), {key, name, verifierFor(name, password)}))
            return false;
        reread(users, key);
        return true;
    }
    users.EditKey(key); // the user the editor opened on
    users.SetField(QStringLiteral("Name"), name);
    users.SetField(QStringLiteral("Pass"), HashPassword(password));
    users.Post();
    return true;
}

QString deleteUser(Dataset &users, const QVariant &id)
{
    QString why;
    if (server()) {
        if (callServer(QStringLiteral("SELECT korvel_delete_user(?)"), {id}, nullptr, &why))
            reread(users, QVariant());
        return why;
    }
    // Checked again on the stored users, in the same transaction as the deletion.
    TransactionGuard tx;
    why = UserAccess::lockout(storedAccounts(), id, std::nullopt);
    if (why.isEmpty()) {
        users.Delete();
        tx.commit();
    }
    return why;
}

QString setRights(Dataset &users, const QList<Right> &held)
{
    QString why;
    if (server()) {
        const QVariant id = users.Value(QStringLiteral("ID"));
        if (callServer(QStringLiteral("SELECT korvel_set_rights(?, ?)"), {id, intArray(held)}, nullptr, &why))
            reread(users, id);
        return why;
    }
    const QString pur = Permissions::text(held);
    // Checked on the stored users and written in one transaction.
    TransactionGuard tx;
    if (users.currentRow() >= 0)
        why = UserAccess::lockout(storedAccounts(), users.Value(QStringLiteral("ID")), pur);
    if (why.isEmpty()) {
        users.Edit();
        users.SetField(QStringLiteral("Pur"), pur);
        users.Post();
        tx.commit();
    }
    return why;
}

void setOwnPassword(TADOClass &q, const QString &operatorName, const QString &password)
{
    if (server()) {
        // A role may set its own password; the statement carries only the verifier. Without
        // a sign-in the address's own user is connected, and the operator's role is named.
        const bool signedIn = Database::signedInUser() == operatorName;
        if (!signedIn) {
            openByName(q, operatorName);
            if (!q.Query->Active() || q.Query->IsEmpty())
                return; // no such user: nothing to set, as in the data file
        }
        const QString v = verifierFor(operatorName, password);
        // The new password and its record in the change log, together.
        TransactionGuard tx;
        SqlRun::run(DataFrmCon->ADOConData(),
                    QStringLiteral("ALTER ROLE %1 PASSWORD %2")
                        .arg(signedIn ? QStringLiteral("CURRENT_USER") : ServerRoles::quoteIdent(operatorName),
                             ServerRoles::quoteLiteral(v)));
        // A server not yet set up for the log has no such function.
        const auto logs = SqlRun::run(
            DataFrmCon->ADOConData(),
            QStringLiteral("SELECT to_regprocedure('korvel_log_password(text)') IS NOT NULL"));
        if (logs.rows.value(0).value(0).toBool())
            SqlRun::run(DataFrmCon->ADOConData(), QStringLiteral("SELECT korvel_log_password(?)"), {operatorName});
        tx.commit();
        if (signedIn) {
            // Their own password now: the mark that asked for it goes (only a server that
            // wrote a mark knows the function).
            const auto marked = SqlRun::run(DataFrmCon->ADOConData(),
                                            QStringLiteral("Select count(*) From I_DbInfo d, I_SysUser u"
                                                           " Where u.Name = CURRENT_USER"
                                                           " And d.Name = 'MustChange:' || u.ID"));
            if (marked.rows.value(0).value(0).toLongLong() > 0)
                SqlRun::run(DataFrmCon->ADOConData(), QStringLiteral("SELECT korvel_own_password_set()"));
            Database::signIn(operatorName, password); // reconnecting needs the new one
        }
        return;
    }
    openByName(q, operatorName);
    Dataset *d = q.Query;
    if (d->Active() && !d->IsEmpty()) {
        d->First();
        const QString mark = DataFile::mustChangeRow(d->AsInteger(QStringLiteral("ID")));
        TransactionGuard tx;
        d->Edit();
        d->SetField(QStringLiteral("Pass"), HashPassword(password));
        d->Post();
        // Their own password now: the mark that asked for it goes.
        TADOClass clear;
        clear.SetSQL(QStringLiteral("Delete  From  I_DbInfo  Where  Name=?"), {mark});
        clear.Execute(clear.GetSQL(), QStringLiteral("ExecSQL"));
        tx.commit();
    }
}
} // namespace UserStore
