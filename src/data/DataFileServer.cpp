#include "DataFile.h"
#include "Database.h"
#include <QSqlQuery>
#include <QUuid>

namespace DataFile {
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

bool createServer(const QString &uri, const QString &userName, const QString &userPassword, QString *error)
{
    const QString name = QStringLiteral("korvel-server-") + QUuid::createUuid().toString(QUuid::Id128);
    bool ok = false;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), name);
        if (!Database::openServer(db, uri, error)) {
            db = QSqlDatabase();
            QSqlDatabase::removeDatabase(name);
            return false;
        }
        const int tables = serverTableCount(db);
        if (tables < 0) {
            *error = QStringLiteral("cannot read the database's tables");
        } else if (tables > 0) {
            *error = QStringLiteral("%1 already holds tables; it is left as it is").arg(Database::withoutPassword(uri));
        } else {
            // All or nothing: PostgreSQL runs table creation inside the transaction too.
            ok = run(db, QStringLiteral("BEGIN"), {}, error);
            for (const QString &stmt : Schema::statements(Schema::Store::Server))
                ok = ok && run(db, stmt, {}, error);
            ok = ok && fill(db, userName, userPassword, error) && run(db, QStringLiteral("COMMIT"), {}, error);
            if (!ok) {
                QString ignored;
                run(db, QStringLiteral("ROLLBACK"), {}, &ignored);
            }
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    return ok;
}
} // namespace DataFile
