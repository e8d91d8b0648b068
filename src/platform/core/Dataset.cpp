#include "Dataset.h"
#include "UserError.h"
#include "ServerSql.h"
#include "SqlFault.h"
#include "SqlRun.h"
#include "Transactions.h"
#include <QPointer>
#include <QHash>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlDriver>
#include <cstring>
#include <libpq-fe.h>
#include <sqlite3.h>

namespace {
struct ColumnInfo {
    Dataset::FieldKind kind;
    bool isKey;
};

Dataset::FieldKind kindOfDeclared(const QString &declared)
{
    const QString t = declared.toUpper();
    if (t.contains(QLatin1String("BOOL")))
        return Dataset::FieldKind::Boolean;
    if (t.contains(QLatin1String("INT")))
        return Dataset::FieldKind::Integer;
    if (t.contains(QLatin1String("DATE")))
        return Dataset::FieldKind::Date;
    if (t.contains(QLatin1String("REAL")) || t.contains(QLatin1String("FLOA"))
        || t.contains(QLatin1String("DOUB")) || t.contains(QLatin1String("NUM")))
        return Dataset::FieldKind::Real;
    return Dataset::FieldKind::Text;
}

Dataset::FieldKind kindOfServer(unsigned int type)
{
    switch (ServerSql::kindOfType(type)) {
    case ServerSql::Kind::Integer: return Dataset::FieldKind::Integer;
    case ServerSql::Kind::Real: return Dataset::FieldKind::Real;
    case ServerSql::Kind::Boolean: return Dataset::FieldKind::Boolean;
    case ServerSql::Kind::Date: return Dataset::FieldKind::Date;
    default: return Dataset::FieldKind::Text;
    }
}

// A table or column name in the statements the data set writes: quoted, so that no name
// is a keyword, and in lower case, the case the server folds the windows' unquoted names
// to (the data file compares names without regard to case).
QString quoted(const QString &name) { return QLatin1Char('"') + name.toLower() + QLatin1Char('"'); }

// Column kinds and keys of a table, read once per connection and table.
QHash<QString, ColumnInfo> tableInfo(const QSqlDatabase &db, const QString &table)
{
    static QHash<QString, QHash<QString, ColumnInfo>> cache;
    const QString key = db.connectionName() + QLatin1Char('|') + db.databaseName()
        + QLatin1Char('|') + table.toLower();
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
            for (const auto &row : SqlRun::run(db, columns, {table.toLower()}).rows)
                info.insert(row[0].toString(), {kindOfServer(row[1].toUInt()), row[2].toBool()});
        } catch (const SqlFault::Error &) {
            // Unknown columns: the statement itself says what went wrong.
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
    static const QRegularExpression from(
        QStringLiteral("^\\s*select\\b.*?\\bfrom\\s+([A-Za-z_][A-Za-z0-9_]*)\\s*(?:$|where\\b|order\\b)"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption);
    const auto m = from.match(sql);
    return m.hasMatch() ? m.captured(1) : QString();
}

// The data file gives the rows of a plain SELECT in the order of its key (or of the index
// it reads by); a server gives them in whatever order its table happens to hold them, which
// changes as rows are updated. A plain SELECT of one table without an order of its own
// is read on the server in the order of the key.
QString inKeyOrder(const QString &sql, const QString &key)
{
    static const QRegularExpression plain(QStringLiteral("^\\s*select\\s+[^()]*?\\bfrom\\b(?!.*\\border\\s+by\\b)"),
                                          QRegularExpression::CaseInsensitiveOption
                                              | QRegularExpression::DotMatchesEverythingOption);
    if (key.isEmpty() || !plain.match(sql).hasMatch())
        return sql;
    return sql + QStringLiteral(" ORDER BY ") + quoted(key);
}

[[noreturn]] void fail(const QString &text) { throw UserError(text); }

// A failed write: a fault of the data file is said once by its handler (nothing more is
// shown here), a full disk or read-only file gets its own text, anything else its own.
[[noreturn]] void failWrite(SqlFault::Kind kind, const QString &text)
{
    if (kind == SqlFault::Kind::Damaged || kind == SqlFault::Kind::DiskIo) {
        SqlFault::raise(kind);
        fail(QString());
    }
    const QString why = SqlFault::refusal(kind);
    fail(why.isEmpty() ? text : why);
}

// Runs a write of the data set; a failure refuses the post with its reason.
SqlRun::Rows write(const QString &connection, const QString &sql, const QVariantList &values)
{
    try {
        return SqlRun::run(QSqlDatabase::database(connection, false), sql, values);
    } catch (const SqlFault::Error &e) {
        failWrite(e.kind(), e.text());
    }
}

// After a fault of the data file nothing more is written to it.
void refuseWhenHalted()
{
    if (SqlFault::halted())
        fail(QString());
}

[[noreturn]] void failRead(sqlite3 *h)
{
    const auto kind = SqlFault::kindOf(sqlite3_errcode(h));
    if (kind == SqlFault::Kind::Damaged || kind == SqlFault::Kind::DiskIo)
        SqlFault::raise(kind);
    throw std::runtime_error(sqlite3_errmsg(h));
}

QDate parseDate(const QString &text)
{
    const QString t = text.trimmed();
    QDate d = QDate::fromString(t.left(10), Qt::ISODate);
    return d;
}
} // namespace

namespace {
// Packed row: (n+1) uint32 offsets, then per cell one tag byte and its payload.
enum Tag : char { TagNull = 0, TagInt = 1, TagReal = 2, TagText = 3, TagBlob = 4 };

QByteArray encodeRow(const QVariantList &values)
{
    const int n = int(values.size());
    QByteArray out;
    out.resize((n + 1) * 4);
    QByteArray payload;
    for (int i = 0; i < n; ++i) {
        const quint32 at = quint32((n + 1) * 4 + payload.size());
        memcpy(out.data() + i * 4, &at, 4);
        const QVariant &v = values[i];
        const int id = v.metaType().id();
        if (v.isNull()) {
            payload.append(TagNull);
        } else if (id == QMetaType::LongLong || id == QMetaType::Int || id == QMetaType::Bool
                   || id == QMetaType::UInt || id == QMetaType::ULongLong) {
            const qint64 x = v.toLongLong();
            payload.append(TagInt);
            payload.append(reinterpret_cast<const char *>(&x), 8);
        } else if (id == QMetaType::Double || id == QMetaType::Float) {
            const double x = v.toDouble();
            payload.append(TagReal);
            payload.append(reinterpret_cast<const char *>(&x), 8);
        } else if (id == QMetaType::QByteArray) {
            payload.append(TagBlob);
            payload.append(v.toByteArray());
        } else {
            payload.append(TagText);
            payload.append(Dataset::DisplayText(v).toUtf8());
        }
    }
    const quint32 endAt = quint32((n + 1) * 4 + payload.size());
    memcpy(out.data() + n * 4, &endAt, 4);
    out.append(payload);
    return out;
}

QVariant decodeCell(const QByteArray &row, int col)
{
    quint32 from, to;
    memcpy(&from, row.constData() + col * 4, 4);
    memcpy(&to, row.constData() + (col + 1) * 4, 4);
    const char *p = row.constData() + from;
    const qsizetype len = qsizetype(to - from) - 1;
    switch (Tag(*p)) {
    case TagInt: {
        qint64 x;
        memcpy(&x, p + 1, 8);
        return QVariant(qlonglong(x));
    }
    case TagReal: {
        double x;
        memcpy(&x, p + 1, 8);
        return QVariant(x);
    }
    case TagText: return QVariant(QString::fromUtf8(p + 1, len));
    case TagBlob: return QVariant(QByteArray(p + 1, len));
    default: return QVariant();
    }
}

sqlite3 *handleOf(const QSqlDatabase &db)
{
    const QVariant v = db.driver()->handle();
    if (!v.isValid() || qstrcmp(v.typeName(), "sqlite3*") != 0)
        return nullptr;
    return *static_cast<sqlite3 *const *>(v.constData());
}

void bind(sqlite3_stmt *st, int i, const QVariant &v)
{
    const int id = v.metaType().id();
    if (v.isNull()) {
        sqlite3_bind_null(st, i);
    } else if (id == QMetaType::LongLong || id == QMetaType::Int || id == QMetaType::Bool
               || id == QMetaType::UInt || id == QMetaType::ULongLong) {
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

struct Statement {
    sqlite3_stmt *st = nullptr;
    ~Statement() { sqlite3_finalize(st); }
};
} // namespace

namespace {
QHash<QString, QString> &nameSpelling()
{
    static QHash<QString, QString> spelling;
    return spelling;
}
} // namespace

void Dataset::setNameSpelling(const QHash<QString, QString> &spelling) { nameSpelling() = spelling; }

Dataset::Dataset(QObject *parent) : QObject(parent) {}
Dataset::~Dataset() = default;

void Dataset::Open(const QString &connection, const QString &sql, const QVariantList &params)
{
    Close();
    QSqlDatabase db = QSqlDatabase::database(connection, false);
    if (ServerSql::isServer(db)) {
        openServer(connection, sql, params);
        return;
    }
    sqlite3 *h = db.isOpen() ? handleOf(db) : nullptr;
    if (!h)
        throw std::runtime_error("database connection is not open");
    // Read straight from SQLite: rows go into their packed form with one copy of each text.
    Statement stmt;
    const QByteArray text = sql.toUtf8();
    if (sqlite3_prepare_v2(h, text.constData(), int(text.size()), &stmt.st, nullptr) != SQLITE_OK || !stmt.st)
        failRead(h);
    if (sqlite3_bind_parameter_count(stmt.st) != params.size())
        throw std::runtime_error("wrong number of parameters");
    for (int i = 0; i < params.size(); ++i)
        bind(stmt.st, i + 1, params[i]);

    const QString table = singleTableOf(sql);
    const auto info = table.isEmpty() ? QHash<QString, ColumnInfo>() : tableInfo(db, table);
    const int n = sqlite3_column_count(stmt.st);
    QVector<Field> fields;
    fields.reserve(n);
    int keyCol = -1;
    for (int i = 0; i < n; ++i) {
        Field f;
        f.name = QString::fromUtf8(sqlite3_column_name(stmt.st, i));
        const auto ci = info.constFind(f.name.toLower());
        if (ci != info.constEnd()) {
            f.kind = ci->kind;
            f.isKey = ci->isKey;
            f.inTable = true;
            if (f.isKey && keyCol < 0)
                keyCol = i;
        } else if (const char *decl = sqlite3_column_decltype(stmt.st, i)) {
            f.kind = kindOfDeclared(QString::fromUtf8(decl));
        }
        fields.append(f);
    }
    QVector<QByteArray> rows;
    QVector<char> seenKind(n, 0); // first value type of undeclared columns
    QByteArray payload;
    int rc;
    // Offsets and payload are gathered first, so each row is allocated once at its size.
    QVector<quint32> offsets(n + 1);
    while ((rc = sqlite3_step(stmt.st)) == SQLITE_ROW) {
        payload.clear();
        for (int i = 0; i < n; ++i) {
            offsets[i] = quint32((n + 1) * 4 + payload.size());
            switch (sqlite3_column_type(stmt.st, i)) {
            case SQLITE_INTEGER: {
                const qint64 x = sqlite3_column_int64(stmt.st, i);
                payload.append(TagInt);
                payload.append(reinterpret_cast<const char *>(&x), 8);
                if (!seenKind[i]) seenKind[i] = TagInt;
                break;
            }
            case SQLITE_FLOAT: {
                const double x = sqlite3_column_double(stmt.st, i);
                payload.append(TagReal);
                payload.append(reinterpret_cast<const char *>(&x), 8);
                if (!seenKind[i]) seenKind[i] = TagReal;
                break;
            }
            case SQLITE_TEXT:
                payload.append(TagText);
                payload.append(reinterpret_cast<const char *>(sqlite3_column_text(stmt.st, i)),
                               sqlite3_column_bytes(stmt.st, i));
                if (!seenKind[i]) seenKind[i] = TagText;
                break;
            case SQLITE_BLOB:
                payload.append(TagBlob);
                payload.append(static_cast<const char *>(sqlite3_column_blob(stmt.st, i)),
                               sqlite3_column_bytes(stmt.st, i));
                break;
            default: payload.append(TagNull); break;
            }
        }
        offsets[n] = quint32((n + 1) * 4 + payload.size());
        QByteArray row((n + 1) * 4 + payload.size(), Qt::Uninitialized);
        memcpy(row.data(), offsets.constData(), size_t(n + 1) * 4);
        memcpy(row.data() + (n + 1) * 4, payload.constData(), size_t(payload.size()));
        rows.append(std::move(row));
    }
    if (rc != SQLITE_DONE)
        failRead(h);
    // Expressions without a declared type (aggregates): take the kind from the values.
    for (int c = 0; c < n; ++c) {
        if (fields[c].inTable || sqlite3_column_decltype(stmt.st, c))
            continue;
        fields[c].kind = seenKind[c] == TagInt ? FieldKind::Integer
            : seenKind[c] == TagReal           ? FieldKind::Real
                                               : FieldKind::Text;
    }

    adopt(connection, table, std::move(fields), std::move(rows), keyCol);
}

void Dataset::openServer(const QString &connection, const QString &sql, const QVariantList &params)
{
    QSqlDatabase db = QSqlDatabase::database(connection, false);
    // Read through libpq as text: rows go into the same packed form as the data file's,
    // each cell with the kind its column's type gives.
    const QString table = singleTableOf(sql);
    const auto info = table.isEmpty() ? QHash<QString, ColumnInfo>() : tableInfo(db, table);
    QString key;
    for (auto it = info.constBegin(); it != info.constEnd() && key.isEmpty(); ++it)
        if (it->isKey)
            key = it.key();
    ServerSql::Result result = ServerSql::exec(db, inKeyOrder(sql, key), params);
    PGresult *r = result.get();
    const int n = PQnfields(r);
    QVector<Field> fields;
    QVector<ServerSql::Kind> kinds;
    int keyCol = -1;
    for (int i = 0; i < n; ++i) {
        Field f;
        const QString name = QString::fromUtf8(PQfname(r, i));
        f.name = nameSpelling().value(name, name);
        kinds << ServerSql::kindOfType(PQftype(r, i));
        f.kind = kindOfServer(PQftype(r, i));
        const auto ci = info.constFind(f.name.toLower());
        if (ci != info.constEnd()) {
            f.isKey = ci->isKey;
            f.inTable = true;
            if (f.isKey && keyCol < 0)
                keyCol = i;
        }
        fields.append(f);
    }
    const int count = PQntuples(r);
    QVector<QByteArray> rows;
    rows.reserve(count);
    QByteArray payload;
    QVector<quint32> offsets(n + 1);
    for (int row = 0; row < count; ++row) {
        payload.clear();
        for (int i = 0; i < n; ++i) {
            offsets[i] = quint32((n + 1) * 4 + payload.size());
            if (PQgetisnull(r, row, i)) {
                payload.append(TagNull);
                continue;
            }
            const char *text = PQgetvalue(r, row, i);
            const int length = PQgetlength(r, row, i);
            switch (kinds[i]) {
            case ServerSql::Kind::Integer:
            case ServerSql::Kind::Boolean: {
                const qint64 x = ServerSql::cellValue(text, length, kinds[i]).toLongLong();
                payload.append(TagInt);
                payload.append(reinterpret_cast<const char *>(&x), 8);
                break;
            }
            case ServerSql::Kind::Real: {
                const double x = QByteArray::fromRawData(text, length).toDouble();
                payload.append(TagReal);
                payload.append(reinterpret_cast<const char *>(&x), 8);
                break;
            }
            case ServerSql::Kind::Bytes:
                payload.append(TagBlob);
                payload.append(ServerSql::cellValue(text, length, kinds[i]).toByteArray());
                break;
            default:
                payload.append(TagText);
                payload.append(text, length);
                break;
            }
        }
        offsets[n] = quint32((n + 1) * 4 + payload.size());
        QByteArray packed((n + 1) * 4 + payload.size(), Qt::Uninitialized);
        memcpy(packed.data(), offsets.constData(), size_t(n + 1) * 4);
        memcpy(packed.data() + (n + 1) * 4, payload.constData(), size_t(payload.size()));
        rows.append(std::move(packed));
    }
    result.reset();
    adopt(connection, table, std::move(fields), std::move(rows), keyCol);
}

void Dataset::adopt(const QString &connection, const QString &table, QVector<Field> fields,
                    QVector<QByteArray> rows, int keyCol)
{
    ++m_generation;
    m_connection = connection;
    m_table = table;
    m_fields = std::move(fields);
    m_rows = std::move(rows);
    m_keyCol = keyCol;
    m_state = State::Browse;
    m_cur = m_rows.isEmpty() ? -1 : 0;
    m_bof = true;
    m_eof = m_rows.isEmpty();
    emit reset();
    emit currentChanged(m_cur);
    emit stateChanged();
}

QVariantList Dataset::rowValues(int row) const
{
    if (editing() && row == m_cur)
        return m_buf;
    QVariantList out;
    out.reserve(m_fields.size());
    for (int c = 0; c < m_fields.size(); ++c)
        out.append(decodeCell(m_rows[row], c));
    return out;
}

void Dataset::Close()
{
    if (m_state == State::Inactive)
        return;
    ++m_generation;
    m_rows.clear();
    m_fields.clear();
    m_table.clear();
    m_keyCol = -1;
    m_cur = -1;
    m_bof = m_eof = true;
    m_state = State::Inactive;
    emit reset();
    emit currentChanged(-1);
    emit stateChanged();
}

void Dataset::setCurrent(int row)
{
    if (m_state == State::Edit || m_state == State::Insert) {
        if (row == m_cur)
            return;
        Post(); // moving away posts the pending row, as data sets do
    }
    if (row != m_cur) {
        m_cur = row;
        emit currentChanged(m_cur);
    }
}

void Dataset::First()
{
    setCurrent(m_rows.isEmpty() ? -1 : 0);
    m_bof = true;
    m_eof = m_rows.isEmpty();
}

void Dataset::Next()
{
    if (m_cur + 1 < m_rows.size()) {
        setCurrent(m_cur + 1);
        m_bof = false;
        m_eof = false;
    } else {
        m_eof = true;
    }
}

void Dataset::Prior()
{
    if (m_cur > 0) {
        setCurrent(m_cur - 1);
        m_eof = false;
        m_bof = false;
    } else {
        m_bof = true;
    }
}

void Dataset::Last()
{
    setCurrent(int(m_rows.size()) - 1);
    m_eof = true;
    m_bof = m_rows.isEmpty();
}

void Dataset::MoveTo(int row)
{
    if (row < 0 || row >= m_rows.size())
        return;
    setCurrent(row);
    m_bof = m_eof = false;
}

bool Dataset::Locate(const QString &field, const QVariant &value)
{
    const int c = FieldIndex(field);
    if (c < 0)
        return false;
    const QString wanted = DisplayText(value);
    for (int r = 0; r < m_rows.size(); ++r) {
        if (DisplayText(ValueAt(r, c)) == wanted) {
            MoveTo(r);
            return true;
        }
    }
    return false;
}

int Dataset::FieldIndex(const QString &name) const
{
    for (int i = 0; i < m_fields.size(); ++i)
        if (m_fields[i].name.compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

QStringList Dataset::FieldNames() const
{
    QStringList names;
    for (const auto &f : m_fields)
        names << f.name;
    return names;
}

int Dataset::fieldOrThrow(const QString &field) const
{
    const int c = FieldIndex(field);
    if (c < 0)
        fail(QStringLiteral("字段“%1”不存在").arg(field));
    return c;
}

QVariant Dataset::Value(const QString &field) const
{
    const int c = fieldOrThrow(field);
    if (m_cur < 0)
        return {};
    return ValueAt(m_cur, c);
}

QVariant Dataset::ValueAt(int row, int col) const
{
    if (row < 0 || row >= m_rows.size() || col < 0 || col >= m_fields.size())
        return {};
    if (editing() && row == m_cur)
        return m_buf[col];
    return decodeCell(m_rows[row], col);
}

QString Dataset::DisplayText(const QVariant &v)
{
    if (v.isNull())
        return {};
    switch (v.metaType().id()) {
    case QMetaType::Double: return QString::number(v.toDouble(), 'g', 15);
    case QMetaType::QDate: return v.toDate().toString(Qt::ISODate);
    case QMetaType::Bool: return v.toBool() ? QStringLiteral("1") : QStringLiteral("0");
    default: return v.toString();
    }
}

QString Dataset::TextAt(int row, int col) const { return DisplayText(ValueAt(row, col)); }
QString Dataset::AsString(const QString &field) const { return DisplayText(Value(field)); }

qint64 Dataset::AsInteger(const QString &field) const
{
    const QVariant v = Value(field);
    if (v.isNull())
        return 0;
    bool ok = false;
    const qint64 n = v.toLongLong(&ok);
    if (ok)
        return n;
    const double d = v.toString().trimmed().toDouble(&ok);
    if (!ok)
        fail(QStringLiteral("“%1”不是有效的整数").arg(v.toString()));
    return qint64(d);
}

double Dataset::AsFloat(const QString &field) const
{
    const QVariant v = Value(field);
    if (v.isNull())
        return 0.0;
    bool ok = false;
    const double d = v.toString().trimmed().toDouble(&ok);
    if (!ok)
        fail(QStringLiteral("“%1”不是有效的数值").arg(v.toString()));
    return d;
}

QDate Dataset::AsDate(const QString &field) const
{
    const QVariant v = Value(field);
    if (v.isNull())
        return {};
    if (v.metaType().id() == QMetaType::QDate)
        return v.toDate();
    return parseDate(v.toString());
}

bool Dataset::AsBoolean(const QString &field) const
{
    const QVariant v = Value(field);
    return !v.isNull() && v.toLongLong() != 0;
}

bool Dataset::IsNull(const QString &field) const { return Value(field).isNull(); }

void Dataset::Append()
{
    if (m_state == State::Inactive)
        fail(QStringLiteral("数据集没有打开"));
    if (m_state == State::Edit || m_state == State::Insert)
        Post();
    QVariantList row;
    row.resize(m_fields.size());
    m_before.clear();
    m_changed = QVector<bool>(m_fields.size(), false);
    const int at = int(m_rows.size());
    m_rows.append(encodeRow(row));
    m_buf = row;
    m_state = State::Insert;
    emit rowInserted(at);
    m_cur = at;
    m_bof = m_eof = false;
    emit currentChanged(m_cur);
    emit stateChanged();
}

void Dataset::Edit()
{
    if (m_state == State::Edit || m_state == State::Insert)
        return;
    if (m_state == State::Inactive || m_cur < 0)
        fail(QStringLiteral("没有可以修改的记录"));
    // An edit starts from what this data set shows only while no other user has changed
    // or deleted the row since it was read.
    if (!m_table.isEmpty() && m_keyCol >= 0 && !SqlFault::halted()) {
        QVariantList fresh;
        if (compareWithTable(m_cur, &fresh) != Fresh::Same)
            refuseStale(ValueAt(m_cur, m_keyCol));
    }
    m_before = rowValues(m_cur);
    m_buf = m_before;
    m_changed = QVector<bool>(m_fields.size(), false);
    m_state = State::Edit;
    emit stateChanged();
}

void Dataset::EditKey(const QVariant &key)
{
    if (!key.isNull() && !LocateKey(key))
        fail(DeletedText());
    Edit();
}

void Dataset::SetField(const QString &field, const QVariant &value)
{
    if (m_state != State::Edit && m_state != State::Insert)
        fail(QStringLiteral("数据集不在编辑状态"));
    const int c = fieldOrThrow(field);
    const QVariantList before = m_buf;
    m_buf[c] = value;
    m_changed[c] = true;
    emit rowUpdated(m_cur, before);
}

QVariant Dataset::convert(const Field &f, const QVariant &v) const
{
    if (v.isNull())
        return QVariant();
    const int id = v.metaType().id();
    switch (f.kind) {
    case FieldKind::Text:
        if (id == QMetaType::QDate)
            return v.toDate().toString(Qt::ISODate);
        return DisplayText(v);
    case FieldKind::Integer:
    case FieldKind::Real:
    case FieldKind::Boolean: {
        if (id == QMetaType::Bool)
            return qlonglong(v.toBool() ? 1 : 0);
        if (id == QMetaType::Int || id == QMetaType::LongLong || id == QMetaType::UInt
            || id == QMetaType::ULongLong)
            return f.kind == FieldKind::Real ? QVariant(v.toDouble()) : QVariant(v.toLongLong());
        if (id == QMetaType::Double)
            return f.kind == FieldKind::Real ? v : QVariant(qlonglong(qRound64(v.toDouble())));
        const QString t = v.toString().trimmed();
        if (t.isEmpty())
            return QVariant();
        bool ok = false;
        if (f.kind == FieldKind::Real) {
            const double d = t.toDouble(&ok);
            if (ok)
                return d;
        } else {
            const qlonglong n = t.toLongLong(&ok);
            if (ok)
                return n;
        }
        fail(QStringLiteral("“%1”不是有效的数值（字段 %2）").arg(v.toString(), f.name));
    }
    case FieldKind::Date: {
        if (id == QMetaType::QDate)
            return v.toDate().isValid() ? QVariant(v.toDate().toString(Qt::ISODate)) : QVariant();
        if (id == QMetaType::QDateTime)
            return v.toDateTime().date().toString(Qt::ISODate);
        const QString t = v.toString().trimmed();
        if (t.isEmpty())
            return QVariant();
        const QDate d = parseDate(t);
        if (!d.isValid())
            fail(QStringLiteral("“%1”不是有效的日期（字段 %2）").arg(v.toString(), f.name));
        return d.toString(Qt::ISODate);
    }
    }
    return v;
}

void Dataset::Post()
{
    if (m_state != State::Edit && m_state != State::Insert)
        return;
    if (m_table.isEmpty() || m_keyCol < 0) {
        Cancel();
        fail(QStringLiteral("这些数据不能保存"));
    }
    QVariantList row = m_buf;
    bool stale = false;
    try {
        refuseWhenHalted();
        for (int c = 0; c < m_fields.size(); ++c)
            if (m_changed[c])
                row[c] = convert(m_fields[c], row[c]);
        if (m_state == State::Insert)
            writeInsert(row);
        else
            stale = !writeUpdate(row);
    } catch (...) {
        Cancel();
        Transactions::fail(m_connection);
        throw;
    }
    if (stale) {
        const QVariant key = m_before[m_keyCol];
        Cancel();
        refuseStale(key);
    }
    const QVariantList before = m_buf;
    const int at = m_cur;
    if (m_state == State::Insert) {
        journal([at](Dataset &ds) { ds.removeRow(at); });
    } else {
        journal([at, old = m_rows[at]](Dataset &ds) {
            const QVariantList now = ds.rowValues(at);
            ds.m_rows[at] = old;
            emit ds.rowUpdated(at, now);
        });
    }
    m_rows[m_cur] = encodeRow(row);
    finishEdit();
    emit rowUpdated(m_cur, before);
}

void Dataset::journal(std::function<void(Dataset &)> undo)
{
    if (!Transactions::active(m_connection))
        return;
    Transactions::onRollback(m_connection, [self = QPointer<Dataset>(this), gen = m_generation, undo] {
        // A data set closed or read again since then shows the file as it was read.
        if (!self || self->m_generation != gen)
            return;
        if (self->editing())
            self->Cancel();
        undo(*self);
    });
}

void Dataset::removeRow(int at)
{
    emit rowAboutToBeRemoved(at);
    m_rows.removeAt(at);
    emit rowRemoved(at);
    m_cur = std::min(at, int(m_rows.size()) - 1);
    m_eof = m_rows.isEmpty();
    emit currentChanged(m_cur);
}

void Dataset::writeInsert(QVariantList &row)
{
    QStringList cols, marks;
    QVariantList values;
    for (int c = 0; c < m_fields.size(); ++c) {
        if (!m_fields[c].inTable || c == m_keyCol || !m_changed[c] || row[c].isNull())
            continue;
        cols << quoted(m_fields[c].name);
        marks << QStringLiteral("?");
        values << row[c];
    }
    // The key and the column defaults of the new row are read back with it.
    QStringList all;
    QVector<int> map;
    for (int c = 0; c < m_fields.size(); ++c) {
        if (m_fields[c].inTable) {
            all << quoted(m_fields[c].name);
            map << c;
        }
    }
    QString sql = cols.isEmpty()
        ? QStringLiteral("INSERT INTO %1 DEFAULT VALUES").arg(quoted(m_table))
        : QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
              .arg(quoted(m_table), cols.join(QLatin1Char(',')), marks.join(QLatin1Char(',')));
    const bool server = ServerSql::isServer(QSqlDatabase::database(m_connection, false));
    if (server)
        sql += QStringLiteral(" RETURNING ") + all.join(QLatin1Char(','));
    SqlRun::Rows back = write(m_connection, sql, values);
    if (!server) {
        try {
            back = SqlRun::run(QSqlDatabase::database(m_connection, false),
                               QStringLiteral("SELECT %1 FROM %2 WHERE rowid=?")
                                   .arg(all.join(QLatin1Char(',')), quoted(m_table)),
                               {back.lastInsertId});
        } catch (const SqlFault::Error &) {
            return; // written; only the defaults are not shown
        }
    }
    if (!back.rows.isEmpty())
        for (int i = 0; i < map.size(); ++i)
            row[map[i]] = back.rows.first().value(i);
}

bool Dataset::writeUpdate(const QVariantList &row)
{
    // Written only where the row still holds what this data set read, in every column of
    // the table it holds: another user's change to any of them is never overwritten.
    QStringList sets, same;
    QVariantList values, read;
    for (int c = 0; c < m_fields.size(); ++c) {
        if (!m_fields[c].inTable || c == m_keyCol)
            continue;
        const QString col = quoted(m_fields[c].name);
        if (m_changed[c]) {
            sets << col + QStringLiteral("=?");
            values << row[c];
        }
        same << col + QStringLiteral(" IS NOT DISTINCT FROM ?");
        read << m_before[c];
    }
    if (sets.isEmpty())
        return true;
    values << m_before[m_keyCol];
    values += read;
    return write(m_connection,
                 QStringLiteral("UPDATE %1 SET %2 WHERE %3=? AND %4")
                     .arg(quoted(m_table), sets.join(QLatin1Char(',')), quoted(m_fields[m_keyCol].name),
                          same.join(QStringLiteral(" AND "))),
                 values)
               .changed
        > 0;
}

Dataset::Fresh Dataset::compareWithTable(int at, QVariantList *fresh) const
{
    QStringList cols;
    QVector<int> map;
    for (int c = 0; c < m_fields.size(); ++c) {
        if (m_fields[c].inTable) {
            cols << quoted(m_fields[c].name);
            map << c;
        }
    }
    const SqlRun::Rows now = write(m_connection,
                                   QStringLiteral("SELECT %1 FROM %2 WHERE %3=?")
                                       .arg(cols.join(QLatin1Char(',')), quoted(m_table),
                                            quoted(m_fields[m_keyCol].name)),
                                   {ValueAt(at, m_keyCol)});
    if (now.rows.isEmpty())
        return Fresh::Gone;
    *fresh = rowValues(at);
    for (int i = 0; i < map.size(); ++i)
        (*fresh)[map[i]] = now.rows.first().value(i);
    // Compared in the packed form, where values read either way are alike.
    return encodeRow(*fresh) == m_rows[at] ? Fresh::Same : Fresh::Changed;
}

bool Dataset::applyFresh(int at, Fresh how, const QVariantList &fresh)
{
    if (how == Fresh::Gone) {
        removeRow(at);
        return false;
    }
    if (how == Fresh::Changed) {
        const QVariantList before = rowValues(at);
        m_rows[at] = encodeRow(fresh);
        emit rowUpdated(at, before);
    }
    return true;
}

bool Dataset::Refresh()
{
    if (m_state != State::Browse || m_cur < 0 || m_table.isEmpty() || m_keyCol < 0 || SqlFault::halted())
        return m_cur >= 0;
    QVariantList fresh;
    return applyFresh(m_cur, compareWithTable(m_cur, &fresh), fresh);
}

int Dataset::rowOfKey(const QVariant &key) const
{
    if (m_keyCol < 0 || key.isNull())
        return -1;
    const QString wanted = DisplayText(key);
    if (m_cur >= 0 && m_cur < m_rows.size() && DisplayText(decodeCell(m_rows[m_cur], m_keyCol)) == wanted)
        return m_cur;
    for (int r = 0; r < m_rows.size(); ++r)
        if (DisplayText(decodeCell(m_rows[r], m_keyCol)) == wanted)
            return r;
    return -1;
}

void Dataset::refuseStale(const QVariant &key)
{
    // A command writing several rows stops whole; the row is read after the rollback,
    // so it shows what the file holds.
    Transactions::fail(m_connection);
    const int at = rowOfKey(key);
    Fresh how = Fresh::Gone;
    if (at >= 0) {
        QVariantList fresh;
        how = compareWithTable(at, &fresh);
        applyFresh(at, how, fresh);
    }
    fail(how == Fresh::Gone ? DeletedText() : StaleText());
}

QString Dataset::StaleText()
{
    return QStringLiteral("此记录已被其他用户修改，本次修改没有保存。\n已重新读取这条记录，请核对后再修改。");
}

QString Dataset::DeletedText() { return QStringLiteral("此记录已被其他用户删除，本次修改没有保存。"); }

QVariant Dataset::KeyValue() const
{
    return m_keyCol < 0 || m_cur < 0 ? QVariant() : ValueAt(m_cur, m_keyCol);
}

bool Dataset::LocateKey(const QVariant &key)
{
    const int at = rowOfKey(key);
    if (at < 0)
        return false;
    MoveTo(at);
    return true;
}

void Dataset::finishEdit()
{
    m_state = State::Browse;
    m_before.clear();
    m_buf.clear();
    m_changed.clear();
    emit stateChanged();
}

void Dataset::Cancel()
{
    if (m_state == State::Insert) {
        const int at = m_cur;
        emit rowAboutToBeRemoved(at);
        m_rows.removeAt(at);
        finishEdit();
        emit rowRemoved(at);
        m_cur = std::min(at, int(m_rows.size()) - 1);
        emit currentChanged(m_cur);
    } else if (m_state == State::Edit) {
        const QVariantList now = m_buf;
        finishEdit();
        emit rowUpdated(m_cur, now);
    }
}

void Dataset::Delete()
{
    if (m_state == State::Insert) {
        Cancel();
        return;
    }
    if (m_state == State::Edit)
        Cancel();
    if (m_state == State::Inactive || m_cur < 0)
        fail(QStringLiteral("没有可以删除的记录"));
    if (m_table.isEmpty() || m_keyCol < 0)
        fail(QStringLiteral("这些数据不能删除"));
    refuseWhenHalted();
    try {
        write(m_connection, QStringLiteral("DELETE FROM %1 WHERE %2=?").arg(quoted(m_table), quoted(m_fields[m_keyCol].name)),
              {ValueAt(m_cur, m_keyCol)});
    } catch (...) {
        Transactions::fail(m_connection);
        throw;
    }
    const int at = m_cur;
    journal([at, old = m_rows[at]](Dataset &ds) {
        ds.m_rows.insert(at, old);
        emit ds.rowInserted(at);
        ds.m_cur = at;
        ds.m_bof = ds.m_eof = false;
        emit ds.currentChanged(at);
    });
    removeRow(at);
}
