/*
 * Resets or creates an account when nobody can sign in, either in a local SQLite data file or on a
 * PostgreSQL server. For the file, run first claims the program's use mark exclusively, then opens
 * and verifies the file. It then takes SQLite's exclusive write lock and lets write() update or
 * insert the user and commit. For the server, onServer opens its own connection and begins a
 * transaction, then checks that the role may manage users. It hands the connection to a change
 * callback before committing. Each path uses a uniquely named connection and removes it before
 * returning.
 */
#include "UserReset.h"
#include "Rights.h"
#include "DataFile.h"
#include "Database.h"
#include "DataFileMark.h"
#include "PassHash.h"
#include "ServerRoles.h"
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QUuid>
#include <functional>

namespace {
// Every running copy of the program holds the data file's use mark; the tool takes it
// exclusively, as a restore does, and keeps it until it is done.
bool claimMark(DataFileMark &mark, QString *why)
{
    QStringList others;
    // On InUse, others is filled with the holders of the mark, which the message below lists.
    switch (mark.lockExclusive(&others)) {
    case DataFileMark::Taken:
    case DataFileMark::Failed: // no locks on this file system: SQLite's own lock still guards the write
        return true;
    case DataFileMark::InUse:
        break;
    case DataFileMark::Unsure:
        *why = QStringLiteral("this account may not lock %1, so a running Korvel may be using the data file unseen; "
                              "ask for the data folder's permissions to be set right and try again")
                   .arg(mark.lockFile());
        return false;
    }
    *why = QStringLiteral("the data file is in use by a running Korvel%1; close the program and try again")
               .arg(others.isEmpty() ? QString() : QStringLiteral(" (") + others.join(QStringLiteral(", ")) + u')');
    return false;
}

// A writer that holds no mark (another tool) is still kept out by SQLite's lock.
bool claimFile(QSqlDatabase &db, QString *why)
{
    QSqlQuery q(db);
    // The busy timeout lets a brief lock held by another writer clear for up to 300 ms before
    // BEGIN EXCLUSIVE gives up. Success leaves the transaction open for write() to commit or roll
    // back.
    if (q.exec(QStringLiteral("PRAGMA busy_timeout=300")) && q.exec(QStringLiteral("BEGIN EXCLUSIVE")))
        return true;
    *why = QStringLiteral("the data file is in use by a running Korvel (%1); close the program and try again")
               .arg(q.lastError().text());
    return false;
}

// The change itself, inside the transaction the caller opened.
UserReset::Outcome write(QSqlDatabase &db, const QString &name, const QString &password, QString *why)
{
    const QString hash = HashPassword(password);
    const QString pur = Permissions::allText();
    int changed = 0;
    // The update's row count decides. Zero rows means no user of that name, so one is inserted
    // with the same hash and full rights; changed stays 0, which later picks Created.
    bool ok = DataFile::run(db, QStringLiteral("UPDATE I_SysUser SET Pass=?, Pur=? WHERE Name=?"), {hash, pur, name},
                            why, &changed);
    if (ok && changed == 0)
        ok = DataFile::run(db, QStringLiteral("INSERT INTO I_SysUser (Name, Pass, Pur) VALUES (?, ?, ?)"),
                           {name, hash, pur}, why);
    // Whoever ran the reset knows the password: the user chooses their own at the next sign-in.
    ok = ok && DataFile::markMustChange(db, name, why);
    if (ok && DataFile::run(db, QStringLiteral("COMMIT"), {}, why))
        return changed == 0 ? UserReset::Outcome::Created : UserReset::Outcome::Changed;
    QString ignored;
    // Any failed step, the commit included, ends in a rollback whose own error is discarded, so
    // *why keeps the first reason.
    DataFile::run(db, QStringLiteral("ROLLBACK"), {}, &ignored);
    return UserReset::Outcome::Failed;
}
// A change of the server's users in one transaction, by a role allowed to manage them.
bool onServer(const QString &uri, QString *error, const std::function<bool(QSqlDatabase &, QString *)> &change)
{
    // A fresh UUID in the name keeps this connection apart from any other the process holds.
    const QString connection = QStringLiteral("korvel-reset-") + QUuid::createUuid().toString(QUuid::Id128);
    bool ok = false;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), connection);
        if (Database::openServer(db, uri, error) && DataFile::run(db, QStringLiteral("BEGIN"), {}, error)) {
            *error = ServerRoles::mayManage(db);
            ok = error->isEmpty() && change(db, error) && DataFile::run(db, QStringLiteral("COMMIT"), {}, error);
            if (!ok) {
                QString ignored;
                DataFile::run(db, QStringLiteral("ROLLBACK"), {}, &ignored);
            }
        }
        // The QSqlDatabase handle must go out of scope before removeDatabase, hence the inner
        // block.
        db.close();
    }
    QSqlDatabase::removeDatabase(connection);
    return ok;
}
} // namespace

namespace UserReset {
Outcome run(const QString &path, const QString &dbPassword, const QString &name, const QString &password,
            QString *error)
{
    if (!QFileInfo(path).isFile()) {
        *error = QStringLiteral("%1: no such data file").arg(path);
        return Outcome::Failed;
    }
    DataFileMark mark(path);
    if (!claimMark(mark, error))
        return Outcome::Failed;
    const QString connection = QStringLiteral("korvel-reset-") + QUuid::createUuid().toString(QUuid::Id128);
    Outcome outcome = Outcome::Failed;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection);
        db.setDatabaseName(DataFile::openUri(path));
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_URI"));
        if (!db.open()) {
            *error = db.lastError().text();
        } else if (const QString why = DataFile::verify(db, dbPassword); !why.isEmpty()) {
            *error = QStringLiteral("%1: %2").arg(path, why);
        } else {
            outcome = claimFile(db, error) ? write(db, name, password, error) : Outcome::Failed;
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(connection);
    return outcome;
}

Outcome runOnServer(const QString &uri, const QString &name, const QString &password, QString *error)
{
    bool created = false;
    const bool ok = onServer(uri, error, [&](QSqlDatabase &db, QString *why) {
        return ServerRoles::resetUser(db, name, password, &created, why);
    });
    // created is set by resetUser inside the callback; it is only reported once the whole
    // transaction has committed.
    return !ok ? Outcome::Failed : created ? Outcome::Created : Outcome::Changed;
}

bool addOnServer(const QString &uri, const QString &name, const QString &password, const QList<Right> &rights,
                 QString *error)
{
    return onServer(uri, error, [&](QSqlDatabase &db, QString *why) {
        return ServerRoles::addUser(db, name, password, rights, why);
    });
}
} // namespace UserReset
