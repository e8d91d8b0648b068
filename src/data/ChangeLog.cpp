/*
 * Records on a SQLite data file who changed which rows and columns, and reads that log back.
 * install registers SQL functions and commit and rollback hooks on one connection, then adds
 * temporary triggers to every logged table; these write one C_Change row per transaction and one
 * C_ChangeRow per row touched, with a JSON of the changed columns built by korvel_columns.
 * setOperator sets the name recorded, shared by every connection under a mutex, so it must be
 * called before saves are made. open and openHistory read the joined log into a query wrapper with
 * bound values.
 */
#include "ChangeLog.h"
#include "ADOClass.h"
#include "Clock.h"
#include "Dialect.h"
#include "FileRows.h"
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
    // Raised by both the commit and the rollback hook, so no two transactions on a connection
    // share a number.
    qint64 transaction = 0;
};

// Guards operatorName, which any connection's trigger may read while setOperator writes it.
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

// SQLITE_TRANSIENT makes SQLite copy the bytes, since t is freed on return.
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
// Local time as text of the form yyyy-MM-dd HH:mm:ss; open's date filters compare this text.
void atFn(sqlite3_context *ctx, int, sqlite3_value **)
{
    resultText(ctx, Clock::now().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
}
void transactionFn(sqlite3_context *ctx, int, sqlite3_value **)
{
    sqlite3_result_int64(ctx, static_cast<FileState *>(sqlite3_user_data(ctx))->transaction);
}
// A nonzero return would turn the commit into a rollback.
int onCommit(void *state)
{
    ++static_cast<FileState *>(state)->transaction;
    return 0; // the commit goes ahead
}
void onRollback(void *state) { ++static_cast<FileState *>(state)->transaction; }
void freeState(void *state) { delete static_cast<FileState *>(state); }

// A value as the log's JSON writes it, as SQLite's own JSON functions would.
bool appendJson(QByteArray &out, sqlite3_value *v)
{
    switch (sqlite3_value_type(v)) {
    case SQLITE_NULL:
        out += "null";
        return true;
    case SQLITE_INTEGER:
        out += QByteArray::number(sqlite3_value_int64(v));
        return true;
    // Up to 15 significant digits, with SQLite's own formatting.
    case SQLITE_FLOAT: {
        char buf[64];
        sqlite3_snprintf(sizeof buf, buf, "%!0.15g", sqlite3_value_double(v));
        out += buf;
        return true;
    }
    case SQLITE_TEXT: {
        const auto *t = reinterpret_cast<const char *>(sqlite3_value_text(v));
        const int size = sqlite3_value_bytes(v);
        out += '"';
        for (int i = 0; i < size; ++i) {
            const char c = t[i];
            if (c == '"' || c == '\\') {
                out += '\\';
                out += c;
            } else if (static_cast<unsigned char>(c) >= 0x20) {
                out += c;
            } else if (c == '\n') {
                out += "\\n";
            } else if (c == '\r') {
                out += "\\r";
            } else if (c == '\t') {
                out += "\\t";
            } else if (c == '\b') {
                out += "\\b";
            } else if (c == '\f') {
                out += "\\f";
            } else {
                char buf[8];
                sqlite3_snprintf(sizeof buf, buf, "\\u%04x", static_cast<unsigned char>(c));
                out += buf;
            }
        }
        out += '"';
        return true;
    }
    default:
        return false;
    }
}

// korvel_columns(table, op, old values…, new values…): for each column of logged table
// number `table` whose value differs, "Name":[old,new]; I passes only new values, D only
// old ones. Done here rather than in SQL: the trigger is compiled again with every statement
// that fires it, and a term per column made that cost more than the save itself.
void columnsFn(sqlite3_context *ctx, int argc, sqlite3_value **argv)
{
    // Filled on first call from the same list install numbers its triggers by, so a trigger's
    // index names the same table here.
    static const QList<const Schema::Table *> tables = Schema::loggedTables();
    const int index = argc >= 2 ? sqlite3_value_int(argv[0]) : -1;
    const auto *op = reinterpret_cast<const char *>(argc >= 2 ? sqlite3_value_text(argv[1]) : nullptr);
    if (index < 0 || index >= tables.size() || !op) {
        sqlite3_result_error(ctx, "korvel_columns: bad arguments", -1);
        return;
    }
    const Schema::Table &t = *tables[index];
    const int n = int(t.columns.size());
    // U passes both sets of values.
    const bool hasOld = op[0] != 'I', hasNew = op[0] != 'D';
    if (argc != 2 + n * (int(hasOld) + int(hasNew))) {
        sqlite3_result_error(ctx, "korvel_columns: bad arguments", -1);
        return;
    }
    QByteArray out("{");
    for (int i = 0; i < n; ++i) {
        // Old values start at argv[2]; new values follow them, or start there when there are no
        // old ones.
        sqlite3_value *o = hasOld ? argv[2 + i] : nullptr, *nv = hasNew ? argv[2 + (hasOld ? n : 0) + i] : nullptr;
        const bool oldNull = !o || sqlite3_value_type(o) == SQLITE_NULL,
                   newNull = !nv || sqlite3_value_type(nv) == SQLITE_NULL;
        if (oldNull && newNull)
            continue;
        if (!oldNull && !newNull) { // the same as SQL's IS: numbers by value, text by its bytes
            const int a = sqlite3_value_type(o), b = sqlite3_value_type(nv);
            const auto number = [](int type) { return type == SQLITE_INTEGER || type == SQLITE_FLOAT; };
            // Integer 1 and float 1.0 count as equal; text against a number always counts as a
            // change.
            if (a == SQLITE_INTEGER && b == SQLITE_INTEGER) {
                if (sqlite3_value_int64(o) == sqlite3_value_int64(nv))
                    continue;
            } else if (number(a) && number(b)) {
                if (sqlite3_value_double(o) == sqlite3_value_double(nv))
                    continue;
            } else if (a == SQLITE_TEXT && b == SQLITE_TEXT) {
                const auto *x = sqlite3_value_text(o), *y = sqlite3_value_text(nv);
                if (sqlite3_value_bytes(o) == sqlite3_value_bytes(nv) && memcmp(x, y, sqlite3_value_bytes(o)) == 0)
                    continue;
            }
        }
        if (out.size() > 1)
            out += ',';
        out += '"';
        out += QByteArrayView(t.columns[i].name);
        out += "\":[";
        // A password: only that it changed, never the value nor its hash.
        const bool hidden = t.columns[i].name == Schema::I_SysUser.Pass;
        const auto value = [&](bool null, sqlite3_value *v) {
            if (null)
                out += "null";
            else if (hidden)
                out += "\"***\"";
            else
                return appendJson(out, v);
            return true;
        };
        // The old value is written before the new, so each entry reads [old,new]; a null on one
        // side is written as null.
        bool ok = value(oldNull, o);
        out += ',';
        // Only a BLOB makes appendJson fail, and the whole result then becomes an SQL error,
        // failing the statement that fired the trigger.
        if (!ok || !value(newNull, nv))
            return sqlite3_result_error(ctx, "JSON cannot hold BLOB values", -1);
        out += ']';
    }
    out += '}';
    sqlite3_result_text(ctx, out.constData(), int(out.size()), SQLITE_TRANSIENT);
}

// The trigger's call of korvel_columns for table number index.
QString columnsOf(int index, const Schema::Table &t, const QString &op)
{
    QStringList args{QString::number(index), QLatin1Char('\'') + op + QLatin1Char('\'')};
    for (const QString &row : {QStringLiteral("OLD."), QStringLiteral("NEW.")}) {
        // An insert has no OLD row and a delete no NEW row.
        if ((row == u"OLD." && op == u"I") || (row == u"NEW." && op == u"D"))
            continue;
        for (const Schema::Column &c : t.columns)
            args << row + c.name;
    }
    return QStringLiteral("korvel_columns(%1)").arg(args.join(QStringLiteral(", ")));
}

QString triggerOf(int index, const Schema::Table &t, const QString &op)
{
    const QString event = op == u"I" ? QStringLiteral("INSERT")
        : op == u"U"                 ? QStringLiteral("UPDATE")
                                     : QStringLiteral("DELETE");
    // A delete's key comes from the row as it was, since the new row does not exist.
    const QString row = op == u"D" ? QStringLiteral("OLD.") : QStringLiteral("NEW.");
    QString when;
    // An update that changes no column fires nothing, so saving a row unchanged leaves no entry.
    if (op == u"U") {
        QStringList changed;
        for (const Schema::Column &c : t.columns)
            changed << QStringLiteral("OLD.%1 IS NOT NEW.%1").arg(c.name);
        when = QStringLiteral(" WHEN ") + changed.join(QStringLiteral(" OR "));
    }
    // The first statement drops marks of earlier transactions; C_Change gets a row only while none
    // is marked for this number; INSERT OR IGNORE keeps the first mark when later rows reuse the
    // same change. The key is cast to text so openHistory can match it as a string.
    return QStringLiteral(
               "CREATE TEMP TRIGGER IF NOT EXISTS korvel_log_%1_%2 AFTER %3 ON main.%1%4 BEGIN"
               " DELETE FROM korvel_tx WHERE n <> korvel_txn();"
               " INSERT INTO C_Change (At, UserName, Host) SELECT korvel_at(), korvel_user(), korvel_host()"
               " WHERE NOT EXISTS (SELECT 1 FROM korvel_tx WHERE n = korvel_txn());"
               " INSERT OR IGNORE INTO korvel_tx (n, id) VALUES (korvel_txn(), last_insert_rowid());"
               " INSERT INTO C_ChangeRow (ChangeID, TableName, RowKey, Op, Columns)"
               " SELECT (SELECT id FROM korvel_tx WHERE n = korvel_txn()), '%1', CAST(%5%6 AS TEXT), '%2', %7;"
               " END")
        .arg(QString(t.name), op, event, when, row, QString(t.columns[t.key()].name), columnsOf(index, t, op));
}

QString rowsSql()
{
    return QStringLiteral("Select c.ID As ChangeID, c.At, c.UserName, c.Host, r.TableName, r.RowKey, r.Op, r.Columns"
                          " From C_ChangeRow r Join C_Change c On c.ID = r.ChangeID");
}
} // namespace

bool install(const QSqlDatabase &db)
{
    // Any other driver counts as installed without doing anything here.
    if (db.driverName() != QLatin1String("QSQLITE"))
        return true; // the server writes its own log
    sqlite3 *h = FileRows::handle(db);
    if (!h)
        return false;
    // Hooks and functions share this one state, so the count they read is the same.
    auto *state = new FileState;
    // The connection owns the state: it goes with the transaction function.
    if (sqlite3_create_function_v2(h, "korvel_txn", 0, SQLITE_UTF8, state, transactionFn, nullptr, nullptr, freeState)
        != SQLITE_OK)
        return false;
    sqlite3_commit_hook(h, onCommit, state);
    sqlite3_rollback_hook(h, onRollback, state);
    if (sqlite3_create_function(h, "korvel_user", 0, SQLITE_UTF8, nullptr, userFn, nullptr, nullptr) != SQLITE_OK
        || sqlite3_create_function(h, "korvel_host", 0, SQLITE_UTF8, nullptr, hostFn, nullptr, nullptr) != SQLITE_OK
        || sqlite3_create_function(h, "korvel_at", 0, SQLITE_UTF8, nullptr, atFn, nullptr, nullptr) != SQLITE_OK
        || sqlite3_create_function(h, "korvel_columns", -1, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr, columnsFn,
                                   nullptr, nullptr)
            != SQLITE_OK)
        return false;
    // If this check fails or finds no table, no triggers are made and install still reports
    // success.
    QSqlQuery q(db);
    // A file of an older format that stays behind has no log to write.
    if (!q.exec(QStringLiteral("SELECT 1 FROM sqlite_master WHERE type='table' AND name='C_ChangeRow'")) || !q.next())
        return true;
    QStringList statements{
        QStringLiteral("CREATE TEMP TABLE IF NOT EXISTS korvel_tx (n INTEGER PRIMARY KEY, id INTEGER)")};
    const QList<const Schema::Table *> &tables = Schema::loggedTables();
    // Three triggers per logged table, numbered by its position in the list.
    for (int i = 0; i < tables.size(); ++i)
        for (const QString &op : {QStringLiteral("I"), QStringLiteral("U"), QStringLiteral("D")})
            statements << triggerOf(i, *tables[i], op);
    // Stops at the first failure; statements already run stay in place.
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
    // Text that is not a JSON object gives an empty object and so an empty description.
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
    // Each entry reads like "Name: old → new"; the hidden password shows as ***.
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
    // One placeholder per table name, each bound as a value.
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
        // At is date-time text, so "before the next day" takes in every time on the last day; the
        // from bound works the same way as a text comparison.
        params << QDate::fromString(filter.to, Qt::ISODate).addDays(1).toString(Qt::ISODate);
    }
    if (!filter.text.isEmpty()) {
        where << QStringLiteral("(%1 Or %2)")
                     .arg(Dialect::like(QStringLiteral("r.Columns")), Dialect::like(QStringLiteral("c.UserName")));
        // The same %text% pattern is bound twice, once for the columns' JSON and once for the user
        // name.
        const QString pattern = QLatin1Char('%') + filter.text + QLatin1Char('%');
        params << pattern << pattern;
    }
    // Newest change first; rows within one change in the order written.
    const QString sql = rowsSql()
        + (where.isEmpty() ? QString() : QStringLiteral(" Where ") + where.join(QStringLiteral(" And ")))
        + QStringLiteral(" Order By c.At Desc, c.ID Desc, r.ID");
    q.SetSQL(sql, params);
    q.Execute(q.GetSQL(), QStringLiteral("Search"));
}

void openHistory(TADOClass &q, const QString &table, const QString &key)
{
    // The key must be given as text, as the triggers stored it.
    q.SetSQL(rowsSql() + QStringLiteral(" Where r.TableName = ? And r.RowKey = ? Order By c.At Desc, c.ID Desc, r.ID"),
             {table, key});
    q.Execute(q.GetSQL(), QStringLiteral("Search"));
}
} // namespace ChangeLog
