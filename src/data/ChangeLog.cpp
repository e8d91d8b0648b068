#include "ChangeLog.h"
#include "ADOClass.h"
#include "Clock.h"
#include "Dialect.h"
#include "Schema.h"
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutex>
#include <QSqlDriver>
#include <QSqlQuery>
#include <QSysInfo>
#include <sqlite3.h>

namespace ChangeLog {
namespace {
// What the data file's log says for the connection: who, from where, and a number that
// changes with every transaction's end, so that each transaction gets one change.
struct FileState {
    qint64 transaction = 0;
};

QMutex &operatorLock()
{
    static QMutex m;
    return m;
}
QString &operatorName()
{
    static QString name;
    return name;
}

void resultText(sqlite3_context *ctx, const QString &text)
{
    const QByteArray t = text.toUtf8();
    sqlite3_result_text(ctx, t.constData(), int(t.size()), SQLITE_TRANSIENT);
}

void userFn(sqlite3_context *ctx, int, sqlite3_value **)
{
    const QMutexLocker lock(&operatorLock());
    resultText(ctx, operatorName());
}
void hostFn(sqlite3_context *ctx, int, sqlite3_value **) { resultText(ctx, QSysInfo::machineHostName()); }
void atFn(sqlite3_context *ctx, int, sqlite3_value **)
{
    resultText(ctx, Clock::now().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
}
void transactionFn(sqlite3_context *ctx, int, sqlite3_value **)
{
    sqlite3_result_int64(ctx, static_cast<FileState *>(sqlite3_user_data(ctx))->transaction);
}
int onCommit(void *state)
{
    ++static_cast<FileState *>(state)->transaction;
    return 0; // the commit goes ahead
}
void onRollback(void *state) { ++static_cast<FileState *>(state)->transaction; }
void freeState(void *state) { delete static_cast<FileState *>(state); }

// The columns of the row in the log's form: for each column, [old, new] when they differ.
// One flat expression: the trigger is compiled again with every statement that fires it,
// and a subquery per column made that cost more than the save itself.
QString columnsOf(const Schema::Table &t, const QString &op)
{
    QStringList parts;
    for (const Schema::Column &c : t.columns) {
        const QString o = QStringLiteral("OLD.") + c.name, n = QStringLiteral("NEW.") + c.name;
        QString differs, oldValue = op == u"I" ? QStringLiteral("NULL") : o,
                         newValue = op == u"D" ? QStringLiteral("NULL") : n;
        if (op == u"I")
            differs = n + QStringLiteral(" IS NOT NULL");
        else if (op == u"D")
            differs = o + QStringLiteral(" IS NOT NULL");
        else
            differs = o + QStringLiteral(" IS NOT ") + n;
        if (c.name == Schema::I_SysUser.Pass) {
            const QString hidden = QStringLiteral("CASE WHEN %1 IS NULL THEN NULL ELSE '***' END");
            oldValue = oldValue == u"NULL" ? oldValue : hidden.arg(oldValue);
            newValue = newValue == u"NULL" ? newValue : hidden.arg(newValue);
        }
        parts << QStringLiteral("CASE WHEN %1 THEN '\"%2\":' || json_array(%3, %4) || ',' ELSE '' END")
                     .arg(differs, QString(c.name), oldValue, newValue);
    }
    return QStringLiteral("'{' || rtrim(%1, ',') || '}'").arg(parts.join(QStringLiteral(" || ")));
}

QString triggerOf(const Schema::Table &t, const QString &op)
{
    const QString event = op == u"I" ? QStringLiteral("INSERT")
        : op == u"U"                 ? QStringLiteral("UPDATE")
                                     : QStringLiteral("DELETE");
    const QString row = op == u"D" ? QStringLiteral("OLD.") : QStringLiteral("NEW.");
    QString when;
    if (op == u"U") {
        QStringList changed;
        for (const Schema::Column &c : t.columns)
            changed << QStringLiteral("OLD.%1 IS NOT NEW.%1").arg(c.name);
        when = QStringLiteral(" WHEN ") + changed.join(QStringLiteral(" OR "));
    }
    return QStringLiteral(
               "CREATE TEMP TRIGGER IF NOT EXISTS korvel_log_%1_%2 AFTER %3 ON main.%1%4 BEGIN"
               " DELETE FROM korvel_tx WHERE n <> korvel_txn();"
               " INSERT INTO C_Change (At, UserName, Host) SELECT korvel_at(), korvel_user(), korvel_host()"
               " WHERE NOT EXISTS (SELECT 1 FROM korvel_tx WHERE n = korvel_txn());"
               " INSERT OR IGNORE INTO korvel_tx (n, id) VALUES (korvel_txn(), last_insert_rowid());"
               " INSERT INTO C_ChangeRow (ChangeID, TableName, RowKey, Op, Columns)"
               " SELECT (SELECT id FROM korvel_tx WHERE n = korvel_txn()), '%1', CAST(%5%6 AS TEXT), '%2', %7;"
               " END")
        .arg(QString(t.name), op, event, when, row, QString(t.columns[t.key()].name), columnsOf(t, op));
}

QString rowsSql()
{
    return QStringLiteral("Select c.ID As ChangeID, c.At, c.UserName, c.Host, r.TableName, r.RowKey, r.Op, r.Columns"
                          " From C_ChangeRow r Join C_Change c On c.ID = r.ChangeID");
}
} // namespace

bool install(const QSqlDatabase &db)
{
    if (db.driverName() != QLatin1String("QSQLITE"))
        return true; // the server writes its own log
    const QVariant v = db.driver()->handle();
    if (!v.isValid() || qstrcmp(v.typeName(), "sqlite3*") != 0)
        return false;
    sqlite3 *h = *static_cast<sqlite3 *const *>(v.constData());
    if (!h)
        return false;
    auto *state = new FileState;
    // The connection owns the state: it goes with the transaction function.
    if (sqlite3_create_function_v2(h, "korvel_txn", 0, SQLITE_UTF8, state, transactionFn, nullptr, nullptr, freeState)
        != SQLITE_OK)
        return false;
    sqlite3_commit_hook(h, onCommit, state);
    sqlite3_rollback_hook(h, onRollback, state);
    if (sqlite3_create_function(h, "korvel_user", 0, SQLITE_UTF8, nullptr, userFn, nullptr, nullptr) != SQLITE_OK
        || sqlite3_create_function(h, "korvel_host", 0, SQLITE_UTF8, nullptr, hostFn, nullptr, nullptr) != SQLITE_OK
        || sqlite3_create_function(h, "korvel_at", 0, SQLITE_UTF8, nullptr, atFn, nullptr, nullptr) != SQLITE_OK)
        return false;
    QSqlQuery q(db);
    // A file of an older format that stays behind has no log to write.
    if (!q.exec(QStringLiteral("SELECT 1 FROM sqlite_master WHERE type='table' AND name='C_ChangeRow'")) || !q.next())
        return true;
    QStringList statements{
        QStringLiteral("CREATE TEMP TABLE IF NOT EXISTS korvel_tx (n INTEGER PRIMARY KEY, id INTEGER)")};
    for (const Schema::Table *t : Schema::loggedTables())
        for (const QString &op : {QStringLiteral("I"), QStringLiteral("U"), QStringLiteral("D")})
            statements << triggerOf(*t, op);
    for (const QString &s : statements)
        if (!q.exec(s))
            return false;
    return true;
}

void setOperator(const QString &name)
{
    const QMutexLocker lock(&operatorLock());
    operatorName() = name;
}

QString describe(const QString &columnsJson)
{
    const QJsonObject o = QJsonDocument::fromJson(columnsJson.toUtf8()).object();
    const auto text = [](const QJsonValue &v) {
        if (v.isNull() || v.isUndefined())
            return QStringLiteral("（空）");
        if (v.isString())
            return v.toString();
        if (v.isBool())
            return v.toBool() ? QStringLiteral("是") : QStringLiteral("否");
        return QString::number(v.toDouble(), 'g', 15);
    };
    QStringList parts;
    for (const QString &key : o.keys()) {
        const QJsonArray pair = o.value(key).toArray();
        parts << QStringLiteral("%1: %2 → %3").arg(key, text(pair.at(0)), text(pair.at(1)));
    }
    return parts.join(QStringLiteral("; "));
}

void open(TADOClass &q, const Filter &filter)
{
    QStringList where;
    QVariantList params;
    if (!filter.tables.isEmpty()) {
        where << QStringLiteral("r.TableName In (%1)")
                     .arg(QStringList(filter.tables.size(), QStringLiteral("?")).join(u','));
        for (const QString &t : filter.tables)
            params << t;
    }
    if (!filter.user.isEmpty()) {
        where << QStringLiteral("c.UserName = ?");
        params << filter.user;
    }
    if (!filter.from.isEmpty()) {
        where << QStringLiteral("c.At >= ?");
        params << filter.from;
    }
    if (!filter.to.isEmpty()) {
        where << QStringLiteral("c.At < ?"); // the whole last day
        params << QDate::fromString(filter.to, Qt::ISODate).addDays(1).toString(Qt::ISODate);
    }
    if (!filter.text.isEmpty()) {
        where << QStringLiteral("(%1 Or %2)")
                     .arg(Dialect::like(QStringLiteral("r.Columns")), Dialect::like(QStringLiteral("c.UserName")));
        const QString pattern = QLatin1Char('%') + filter.text + QLatin1Char('%');
        params << pattern << pattern;
    }
    const QString sql = rowsSql()
        + (where.isEmpty() ? QString() : QStringLiteral(" Where ") + where.join(QStringLiteral(" And ")))
        + QStringLiteral(" Order By c.At Desc, c.ID Desc, r.ID");
    q.SetSQL(sql, params);
    q.Execute(q.GetSQL(), QStringLiteral("Search"));
}

void openHistory(TADOClass &q, const QString &table, const QString &key)
{
    q.SetSQL(rowsSql() + QStringLiteral(" Where r.TableName = ? And r.RowKey = ? Order By c.At Desc, c.ID Desc, r.ID"),
             {table, key});
    q.Execute(q.GetSQL(), QStringLiteral("Search"));
}
} // namespace ChangeLog
