#include "DataFile.h"
#include "Database.h"
#include <QSqlQuery>
#include <QUuid>

namespace DataFile {
QStringList serverFunctions()
{
    // NULL for an interval they do not know, as on the data file.
    return {
        QStringLiteral(
            "CREATE FUNCTION datepart(part text, at timestamp) RETURNS integer LANGUAGE sql IMMUTABLE AS $$"
            " SELECT (CASE lower(part)"
            " WHEN 'yyyy' THEN extract(year FROM at) WHEN 'q' THEN extract(quarter FROM at)"
            " WHEN 'm' THEN extract(month FROM at) WHEN 'y' THEN extract(doy FROM at)"
            " WHEN 'd' THEN extract(day FROM at) WHEN 'w' THEN extract(dow FROM at) + 1"
            " WHEN 'h' THEN extract(hour FROM at) WHEN 'n' THEN extract(minute FROM at)"
            " WHEN 's' THEN floor(extract(second FROM at)) END)::integer $$"),
        // Boundaries crossed, not spans: days between calendar dates, months between months.
        QStringLiteral(
            "CREATE FUNCTION datediff(part text, a timestamp, b timestamp) RETURNS bigint LANGUAGE sql IMMUTABLE AS $$"
            " SELECT (CASE lower(part)"
            " WHEN 'd' THEN b::date - a::date WHEN 'y' THEN b::date - a::date"
            " WHEN 'yyyy' THEN extract(year FROM b) - extract(year FROM a)"
            " WHEN 'm' THEN (extract(year FROM b) - extract(year FROM a)) * 12"
            "  + extract(month FROM b) - extract(month FROM a)"
            " WHEN 'q' THEN (extract(year FROM b) - extract(year FROM a)) * 4"
            "  + floor((extract(month FROM b) - 1) / 3) - floor((extract(month FROM a) - 1) / 3)"
            " WHEN 'h' THEN floor(extract(epoch FROM b) / 3600) - floor(extract(epoch FROM a) / 3600)"
            " WHEN 'n' THEN floor(extract(epoch FROM b) / 60) - floor(extract(epoch FROM a) / 60)"
            " WHEN 's' THEN floor(extract(epoch FROM b)) - floor(extract(epoch FROM a)) END)::bigint $$"),
    };
}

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
            *error = QStringLiteral("%1 already holds tables; it is left as it is")
                         .arg(Database::withoutPassword(uri));
        } else {
            // All or nothing: PostgreSQL runs table creation inside the transaction too.
            ok = run(db, QStringLiteral("BEGIN"), {}, error);
            for (const QString &stmt : serverSchema() + serverFunctions())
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
