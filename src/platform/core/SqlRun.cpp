/*
 * Runs one statement with bound values on the data file or a server and returns its rows in one
 * shape. Server connections go wholly to ServerSql; the data file goes through a prepared
 * QSqlQuery.
 */
#include "SqlRun.h"
#include "ServerSql.h"
#include "SqlFault.h"
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

namespace SqlRun {
Rows run(const QSqlDatabase &db, const QString &sql, const QVariantList &params)
{
    if (ServerSql::isServer(db))
        return ServerSql::rowsOf(ServerSql::exec(db, sql, params).get());
    QSqlQuery q(db);
    bool ok = q.prepare(sql);
    for (const auto &p : params)
        q.addBindValue(p);
    // A failed prepare skips exec. Either failure throws with its kind, read from the driver's
    // native error code.
    ok = ok && q.exec();
    if (!ok)
        throw SqlFault::Error(SqlFault::kindOf(q.lastError()), q.lastError().text());
    Rows out;
    const QSqlRecord record = q.record();
    for (int i = 0; i < record.count(); ++i)
        out.columns << record.fieldName(i);
    while (q.next()) {
        QVariantList row;
        for (int i = 0; i < record.count(); ++i)
            row << q.value(i);
        out.rows << row;
    }
    out.changed = q.numRowsAffected();
    out.lastInsertId = q.lastInsertId();
    return out;
}
} // namespace SqlRun
