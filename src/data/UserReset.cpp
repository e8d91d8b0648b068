#include "UserReset.h"
#include "DataFile.h"
#include "PassHash.h"
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QUuid>

namespace {
// Takes the file for this tool alone. A copy of the program in the middle of writing
// holds SQLite's lock and makes this fail after a short wait.
bool claimFile(QSqlDatabase &db, QString *why)
{
    QSqlQuery q(db);
    if (q.exec(QStringLiteral("PRAGMA busy_timeout=300")) && q.exec(QStringLiteral("BEGIN EXCLUSIVE")))
        return true;
    *why = QStringLiteral("the data file is in use by a running Korvel (%1); close the program and try again")
               .arg(q.lastError().text());
    return false;
}

UserReset::Outcome write(QSqlDatabase &db, const QString &name, const QString &password, QString *why)
{
    if (!claimFile(db, why))
        return UserReset::Outcome::Failed;
    const QString hash = HashPassword(password);
    const QString pur = DataFile::allPermissions();
    int changed = 0;
    bool ok = DataFile::run(db, QStringLiteral("UPDATE I_SysUser SET Pass=?, Pur=? WHERE Name=?"), {hash, pur, name},
                            why, &changed);
    if (ok && changed == 0)
        ok = DataFile::run(db, QStringLiteral("INSERT INTO I_SysUser (Name, Pass, Pur) VALUES (?, ?, ?)"),
                           {name, hash, pur}, why);
    if (ok && DataFile::run(db, QStringLiteral("COMMIT"), {}, why))
        return changed == 0 ? UserReset::Outcome::Created : UserReset::Outcome::Changed;
    QString ignored;
    DataFile::run(db, QStringLiteral("ROLLBACK"), {}, &ignored);
    return UserReset::Outcome::Failed;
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
            outcome = write(db, name, password, error);
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(connection);
    return outcome;
}
} // namespace UserReset
