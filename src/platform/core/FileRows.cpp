/*
 * Runs a query on the data file through the SQLite C API instead of Qt's query classes, and packs
 * each result row with RowCodec::Packer. read prepares the statement, binds its parameters and
 * labels each column from one of three sources: the table's schema when the query reads a single
 * table, the declared type, or the first value type seen. Errors leave through failRead. handle
 * takes the sqlite3 pointer out of the Qt driver. waitForLocks installs busyWait, which keeps its
 * start time per thread.
 */
#include "FileRows.h"
#include "RowCodec.h"
#include "SqlFault.h"
#include <QSqlDriver>
#include <sqlite3.h>
#include <chrono>
#include <cstdint>
#include <stdexcept>
#include <thread>

namespace {
// Finalizes on every exit, a throw included; finalizing null does nothing.
struct Statement {
    sqlite3_stmt *st = nullptr;
    ~Statement() { sqlite3_finalize(st); }
};

// The statement is finalized before the fault is raised: its handler may close the
// connection (a restore), and SQLite cannot close one with a statement still open.
[[noreturn]] void failRead(sqlite3 *h, Statement &stmt)
{
    const auto kind = SqlFault::kindOf(sqlite3_errcode(h));
    // The message is copied before finalize, because later calls on the connection can replace
    // SQLite's error text.
    const std::string message = sqlite3_errmsg(h);
    sqlite3_finalize(stmt.st);
    stmt.st = nullptr;
    // Only damaged-file and disk I/O faults go to SqlFault; every other error becomes a
    // runtime_error carrying SQLite's message.
    if (kind == SqlFault::Kind::Damaged || kind == SqlFault::Kind::DiskIo)
        SqlFault::raise(kind);
    throw std::runtime_error(message);
}

// One wait of one thread at a time: SQLite calls the handler only inside a statement.
thread_local std::chrono::steady_clock::time_point g_waitStart;

// limitMs carries the millisecond limit in the pointer value itself. count is SQLite's retry
// number within one wait, so 0 marks the start. Returning 0 makes the statement fail with
// SQLITE_BUSY; returning 1 retries.
int busyWait(void *limitMs, int count)
{
    const auto now = std::chrono::steady_clock::now();
    if (count == 0)
        g_waitStart = now;
    const auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(now - g_waitStart).count();
    if (waited >= reinterpret_cast<intptr_t>(limitMs))
        return 0;
    // Short steps while a save is likely to end soon; longer ones in a long wait (a backup).
    std::this_thread::sleep_for(std::chrono::microseconds(waited < 200 ? 500 : 10000));
    return 1;
}
// Integer-like types bind as 64-bit values, so true becomes 1. Anything not listed binds as its
// Dataset::DisplayText, the same mapping RowCodec::encode packs with. SQLITE_TRANSIENT makes
// SQLite copy b and t, which die at the end of their branch.
void bind(sqlite3_stmt *st, int i, const QVariant &v)
{
    const int id = v.metaType().id();
    if (v.isNull()) {
        sqlite3_bind_null(st, i);
    } else if (id == QMetaType::LongLong || id == QMetaType::Int || id == QMetaType::Bool || id == QMetaType::UInt
               || id == QMetaType::ULongLong) {
        sqlite3_bind_int64(st, i, v.toLongLong());
    } else if (id == QMetaType::Double || id == QMetaType::Float) {
        sqlite3_bind_double(st, i, v.toDouble());
    } else if (id == QMetaType::QByteArray) {
        const QByteArray b = v.toByteArray();
        sqlite3_bind_blob(st, i, b.constData(), int(b.size()), SQLITE_TRANSIENT);
    } else {
        const QByteArray t = Dataset::DisplayText(v).toUtf8();
        sqlite3_bind_text(st, i, t.constData(), int(t.size()), SQLITE_TRANSIENT);
    }
}

} // namespace

namespace FileRows {
RowSource::RowSet read(const QSqlDatabase &db, const QString &sql, const QVariantList &params)
{
    using RowCodec::Tag;
    sqlite3 *h = db.isOpen() ? FileRows::handle(db) : nullptr;
    if (!h)
        throw std::runtime_error("database connection is not open");
    Statement stmt;
    const QByteArray text = sql.toUtf8();
    if (sqlite3_prepare_v2(h, text.constData(), int(text.size()), &stmt.st, nullptr) != SQLITE_OK || !stmt.st)
        failRead(h, stmt);
    // A missing or extra parameter is refused rather than left to run as null.
    if (sqlite3_bind_parameter_count(stmt.st) != params.size())
        throw std::runtime_error("wrong number of parameters");
    for (int i = 0; i < params.size(); ++i)
        bind(stmt.st, i + 1, params[i]);

    RowSource::RowSet set;
    // Schema information is used only when the query reads one table; each column is looked up by
    // its lowercased name.
    set.table = RowSource::singleTableOf(sql);
    const auto info = set.table.isEmpty() ? QHash<QString, RowSource::ColumnInfo>()
                                          : RowSource::tableInfo(db, set.table);
    const int n = sqlite3_column_count(stmt.st);
    set.fields.reserve(n);
    for (int i = 0; i < n; ++i) {
        Dataset::Field f;
        f.name = QString::fromUtf8(sqlite3_column_name(stmt.st, i));
        const auto ci = info.constFind(f.name.toLower());
        if (ci != info.constEnd()) {
            f.kind = ci->kind;
            f.isKey = ci->isKey;
            f.inTable = true;
            // keyCol is the first key column in the result; later parts of a composite key leave
            // it unchanged.
            if (f.isKey && set.keyCol < 0)
                set.keyCol = i;
        } else if (const char *decl = sqlite3_column_decltype(stmt.st, i)) {
            f.kind = RowSource::kindOfDeclared(QString::fromUtf8(decl));
        }
        set.fields.append(f);
    }
    // Holds a Tag per column, 0 until the first integer, real or text value; nulls and blobs leave
    // it untouched.
    QVector<char> seenKind(n, 0); // first value type of undeclared columns
    RowCodec::Packer packer(n);
    int rc;
    while ((rc = sqlite3_step(stmt.st)) == SQLITE_ROW) {
        for (int i = 0; i < n; ++i) {
            switch (sqlite3_column_type(stmt.st, i)) {
            case SQLITE_INTEGER:
                packer.integer(sqlite3_column_int64(stmt.st, i));
                if (!seenKind[i])
                    seenKind[i] = Tag::TagInt;
                break;
            case SQLITE_FLOAT:
                packer.real(sqlite3_column_double(stmt.st, i));
                if (!seenKind[i])
                    seenKind[i] = Tag::TagReal;
                break;
            case SQLITE_TEXT:
                packer.text(reinterpret_cast<const char *>(sqlite3_column_text(stmt.st, i)),
                            sqlite3_column_bytes(stmt.st, i));
                if (!seenKind[i])
                    seenKind[i] = Tag::TagText;
                break;
            case SQLITE_BLOB:
                packer.blob(static_cast<const char *>(sqlite3_column_blob(stmt.st, i)),
                            sqlite3_column_bytes(stmt.st, i));
                break;
            default:
                packer.null();
                break;
            }
        }
        // finish resets the packer, so one packer serves every row.
        set.rows.append(packer.finish());
    }
    if (rc != SQLITE_DONE)
        failRead(h, stmt);
    // Expressions without a declared type (aggregates): take the kind from the values.
    for (int c = 0; c < n; ++c) {
        // Table columns and declared columns keep their kind. For example, SUM(x) whose first
        // value was an integer becomes Integer, and a column holding only nulls or blobs becomes
        // Text.
        if (set.fields[c].inTable || sqlite3_column_decltype(stmt.st, c))
            continue;
        set.fields[c].kind = seenKind[c] == Tag::TagInt ? Dataset::FieldKind::Integer
            : seenKind[c] == Tag::TagReal               ? Dataset::FieldKind::Real
                                                        : Dataset::FieldKind::Text;
    }
    return set;
}
} // namespace FileRows

sqlite3 *FileRows::handle(const QSqlDatabase &db)
{
    const QVariant v = db.driver() ? db.driver()->handle() : QVariant();
    // The type-name check refuses other drivers before the QVariant's content is read as a sqlite3
    // pointer.
    if (!v.isValid() || qstrcmp(v.typeName(), "sqlite3*") != 0)
        return nullptr;
    return *static_cast<sqlite3 *const *>(v.constData());
}

bool FileRows::waitForLocks(const QSqlDatabase &db, int ms)
{
    sqlite3 *h = handle(db);
    // The limit travels as the handler's user pointer; installing this handler replaces any busy
    // handler or timeout set earlier on the connection.
    return h && sqlite3_busy_handler(h, busyWait, reinterpret_cast<void *>(intptr_t(ms))) == SQLITE_OK;
}
