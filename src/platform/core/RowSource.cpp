#include "RowSource.h"
#include "ServerSql.h"
#include "SqlFault.h"
#include "SqlRun.h"
#include <QRegularExpression>
#include <QSqlQuery>

namespace RowSource {
Dataset::FieldKind kindOfDeclared(const QString &declared)
{
    // The tests run in this order and the first match wins: "BIGINT" gives Integer, "DATETIME"
    // gives Date, "NUMERIC(10,2)" gives Real, and "VARCHAR", matching none, gives Text.
    const QString t = declared.toUpper();
    if (t.contains(QLatin1String("BOOL")))
        return Dataset::FieldKind::Boolean;
    if (t.contains(QLatin1String("INT")))
        return Dataset::FieldKind::Integer;
    if (t.contains(QLatin1String("DATE")))
        return Dataset::FieldKind::Date;
    if (t.contains(QLatin1String("REAL")) || t.contains(QLatin1String("FLOA")) || t.contains(QLatin1String("DOUB"))
        || t.contains(QLatin1String("NUM")))
        return Dataset::FieldKind::Real;
    return Dataset::FieldKind::Text;
}

Dataset::FieldKind kindOfServer(unsigned int type)
{
    switch (ServerSql::kindOfType(type)) {
    case ServerSql::Kind::Integer:
        return Dataset::FieldKind::Integer;
    case ServerSql::Kind::Real:
        return Dataset::FieldKind::Real;
    case ServerSql::Kind::Boolean:
        return Dataset::FieldKind::Boolean;
    case ServerSql::Kind::Date:
        return Dataset::FieldKind::Date;
    default:
        return Dataset::FieldKind::Text;
    }
}

QHash<QString, ColumnInfo> tableInfo(const QSqlDatabase &db, const QString &table)
{
    // Only non-empty results are stored, so a table that is not found is looked up again on the
    // next call.
    static QHash<QString, QHash<QString, ColumnInfo>> cache;
    const QString key = db.connectionName() + QLatin1Char('|') + db.databaseName() + QLatin1Char('|') + table.toLower();
    auto it = cache.constFind(key);
    if (it != cache.constEnd())
        return *it;
    QHash<QString, ColumnInfo> info;
    if (ServerSql::isServer(db)) {
        // The server's catalogue: unquoted names are folded to lower case there.
        static const QString columns = QStringLiteral(
            "SELECT a.attname, a.atttypid, EXISTS (SELECT 1 FROM pg_index i WHERE i.indrelid = a.attrelid"
            " AND i.indisprimary AND a.attnum = ANY (i.indkey)) FROM pg_attribute a"
            " WHERE a.attrelid = to_regclass(?) AND a.attnum > 0 AND NOT a.attisdropped");
        try {
            // Any failure other than a lost connection leaves info empty, and the caller then sees
            // no known columns.
            for (const auto &row : SqlRun::run(db, columns, {table.toLower()}).rows)
                info.insert(row[0].toString(), {kindOfServer(row[1].toUInt()), row[2].toBool()});
        } catch (const SqlFault::Error &e) {
            // Unknown columns: the statement itself says what went wrong. A lost connection
            // is that statement's failure, not a reason to open a new one for it unsaid.
            if (e.kind() == SqlFault::Kind::Lost)
                throw;
        }
    } else {
        QSqlQuery q(db);
        // The table name comes from our own statement text, never from input.
        if (q.exec(QStringLiteral("PRAGMA table_info(\"%1\")").arg(table))) {
            while (q.next())
                info.insert(q.value(1).toString().toLower(),
                            {kindOfDeclared(q.value(2).toString()), q.value(5).toInt() > 0});
        }
    }
    if (!info.isEmpty())
        cache.insert(key, info);
    return info;
}

QString singleTableOf(const QString &sql)
{
    // The lazy match stops at the first word from: "select a from t where a>1" gives "t", while a
    // comma list, a join or an alias after the name gives empty.
    static const QRegularExpression from(
        QStringLiteral("^\\s*select\\b.*?\\bfrom\\s+([A-Za-z_][A-Za-z0-9_]*)\\s*(?:$|where\\b|order\\b)"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption);
    const auto m = from.match(sql);
    return m.hasMatch() ? m.captured(1) : QString();
}

QString quoted(const QString &name) { return QLatin1Char('"') + name.toLower() + QLatin1Char('"'); }
} // namespace RowSource
