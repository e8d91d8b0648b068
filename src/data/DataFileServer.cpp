/*
 * Prepares, upgrades and inspects a PostgreSQL database for the program. Each function works on a
 * short-lived QPSQL connection whose name carries a fresh UUID, opens it through
 * Database::openServer, and removes it before returning. createServer goes ahead only on a
 * database without tables, and builds the schema, the first user and the roles in one transaction.
 * upgradeServer needs an existing data set: it upgrades the layout, then sets up roles and adopts
 * users in a transaction of its own. ownsServer asks whether the connected role may use the
 * database owner's rights.
 */
#include "DataFile.h"
#include "Database.h"
#include "ServerRoles.h"
#include <QSqlError>
#include <QSqlQuery>
#include <QUuid>

namespace DataFile {
// Counts ordinary, partitioned and foreign tables, views and materialized views outside the system
// schemas. It returns -1 when the query fails or gives no row, so callers can tell an unreadable
// catalog from an empty database.
int serverTableCount(QSqlDatabase &db)
{
    QSqlQuery q(db);
    // pg_class lists every table and view, also those this user may not read.
    if (!q.exec(QStringLiteral("SELECT count(*) FROM pg_class c JOIN pg_namespace n ON n.oid = c.relnamespace"
                               " WHERE c.relkind IN ('r', 'p', 'v', 'm', 'f')"
                               " AND n.nspname NOT IN ('pg_catalog', 'information_schema')"))
        || !q.next())
        return -1;
    return q.value(0).toInt();
}

bool createServer(const QString &uri, const QString &userName, const QString &userPassword, QString *error,
                  bool mustChange)
{
    // Qt keeps connections by name, so a unique name keeps this one apart from the program's
    // default connection and from other calls running at once.
    const QString name = QStringLiteral("korvel-server-") + QUuid::createUuid().toString(QUuid::Id128);
    bool ok = false;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), name);
        if (!Database::openServer(db, uri, error)) {
            // The handle is emptied before removeDatabase, which otherwise warns that the
            // connection is still in use.
            db = QSqlDatabase();
            QSqlDatabase::removeDatabase(name);
            return false;
        }
        const int tables = serverTableCount(db);
        // Any existing table stops the setup, so a database that already holds data is never
        // written over.
        if (tables < 0) {
            *error = QStringLiteral("cannot read the database's tables");
        } else if (tables > 0) {
            *error = QStringLiteral("%1 already holds tables; it is left as it is").arg(Database::withoutPassword(uri));
        } else {
            // All or nothing: PostgreSQL runs table creation inside the transaction too.
            ok = run(db, QStringLiteral("BEGIN"), {}, error);
            for (const QString &stmt : Schema::statements(Schema::Store::Server))
                ok = ok && run(db, stmt, {}, error);
            // Every user signs in as a role of their own; the rights are the roles' grants.
            QStringList waiting;
            // Each step runs only while ok holds, so *error keeps the text of the first step that
            // failed.
            ok = ok && fill(db, userName, userPassword, error, mustChange) && ServerRoles::setUp(db, error)
                && ServerRoles::adoptUsers(db, {{userName, userPassword}}, &waiting, error)
                && run(db, QStringLiteral("COMMIT"), {}, error);
            if (!ok) {
                QString ignored;
                // The rollback's own error goes to ignored, so the first failure's reason
                // survives; the rollback also drops any tables already created in the transaction.
                run(db, QStringLiteral("ROLLBACK"), {}, &ignored);
            }
        }
        db.close();
    }
    // The block has ended, so db is destroyed and no handle to the named connection remains.
    QSqlDatabase::removeDatabase(name);
    return ok;
}
} // namespace DataFile

namespace DataFile {
bool upgradeServer(const QString &uri, QStringList *waiting, QString *error)
{
    const QString name = QStringLiteral("korvel-upgrade-") + QUuid::createUuid().toString(QUuid::Id128);
    bool outcome = false;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), name);
        if (Database::openServer(db, uri, error)) {
            QSqlQuery q(db);
            // Reading the Format row is the test for an existing data set; a missing I_DbInfo
            // table makes the query fail and gives the same message.
            if (!q.exec(QStringLiteral("SELECT Value FROM I_DbInfo WHERE Name='Format'")) || !q.next()) {
                *error = QStringLiteral("%1 holds no Korvel data set").arg(Database::withoutPassword(uri));
            } else {
                // The layout first, as the program does on opening it (its own transaction).
                upgrade(db);
                bool ok = run(db, QStringLiteral("BEGIN"), {}, error);
                ok = ok && ServerRoles::setUp(db, error) && ServerRoles::adoptUsers(db, {}, waiting, error)
                    && run(db, QStringLiteral("COMMIT"), {}, error);
                if (ok) {
                    outcome = true;
                } else {
                    QString ignored;
                    run(db, QStringLiteral("ROLLBACK"), {}, &ignored);
                }
            }
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    return outcome;
}
} // namespace DataFile

namespace DataFile {
bool ownsServer(const QString &uri, bool *owns, QString *error)
{
    const QString name = QStringLiteral("korvel-owner-") + QUuid::createUuid().toString(QUuid::Id128);
    bool ok = false;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), name);
        if (Database::openServer(db, uri, error)) {
            QSqlQuery q(db);
            // pg_has_role with USAGE is true when current_user is the owner role datdba or
            // inherits its rights through membership.
            ok = q.exec(QStringLiteral("SELECT pg_catalog.pg_has_role(current_user, datdba, 'USAGE')"
                                       " FROM pg_catalog.pg_database WHERE datname = current_database()"))
                && q.next();
            // *owns is written only when the query gave a row; otherwise *owns keeps its value and
            // *error gets the query's error.
            if (ok)
                *owns = q.value(0).toBool();
            else
                *error = q.lastError().text();
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    return ok;
}
} // namespace DataFile
