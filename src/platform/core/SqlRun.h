#pragma once
#include <QSqlDatabase>
#include <QStringList>
#include <QVariantList>

// One statement with bound values on either storage: the data file (through Qt's SQLite
// driver) or a database server (through ServerSql). Rows come back in the same form on
// both: integers and booleans as qlonglong, numbers as double, dates as 'yyyy-MM-dd' text.
namespace SqlRun {
struct Rows {
    QStringList columns;
    QList<QVariantList> rows;
    int changed = 0;       // rows a write changed
    QVariant lastInsertId; // the data file's rowid of a new row (the server says RETURNING)
};
// Throws SqlFault::Error when the statement fails.
Rows run(const QSqlDatabase &db, const QString &sql, const QVariantList &params = {});
} // namespace SqlRun
