#include "ServerSql.h"
#include "Dataset.h"
#include "Transactions.h"
#include <QHash>
#include <QMutex>
#include <QDate>
#include <QDateTime>
#include <QSqlDriver>
#include <QVarLengthArray>
#include <algorithm>
#include <libpq-fe.h>

namespace ServerSql {
namespace {
// Type OIDs of the built-in types (pg_type.dat); they never change.
enum : Oid {
    BoolOid = 16,
    ByteaOid = 17,
    Int8Oid = 20,
    Int2Oid = 21,
    Int4Oid = 23,
    OidOid = 26,
    Float4Oid = 700,
    Float8Oid = 701,
    NumericOid = 1700,
    DateOid = 1082,
};
} // namespace

bool isServer(const QSqlDatabase &db) { return db.driverName() == QLatin1String("QPSQL"); }

pg_conn *handle(const QSqlDatabase &db)
{
    if (!isServer(db) || !db.isOpen())
        return nullptr;
    const QVariant v = db.driver()->handle();
    // The driver declares the handle by the struct's own name.
    if (!v.isValid() || (qstrcmp(v.typeName(), "pg_conn*") != 0 && qstrcmp(v.typeName(), "PGconn*") != 0))
        return nullptr;
    return *static_cast<PGconn *const *>(v.constData());
}

bool lost(const QSqlDatabase &db)
{
    PGconn *conn = handle(db);
    return conn && PQstatus(conn) != CONNECTION_OK;
}

namespace {
// A byte that continues an identifier (or a keyword): a '$' or 'E' after one belongs to it.
bool identifierByte(char c)
{
    const auto u = static_cast<unsigned char>(c);
    return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || c == '_' || c == '$'
        || u >= 0x80;
}

// The end of the text quoted by in[open]; backslashes escape the next byte in an E'' string.
// An unclosed quote runs to the end: the server then says what is wrong.
qsizetype quotedEnd(const QByteArray &in, qsizetype open, bool backslashes)
{
    const char quote = in[open];
    for (qsizetype i = open + 1; i < in.size(); ++i) {
        if (backslashes && in[i] == '\\')
            ++i;
        else if (in[i] == quote && i + 1 < in.size() && in[i + 1] == quote)
            ++i; // a doubled quote is one quote of the text
        else if (in[i] == quote)
            return i + 1;
    }
    return in.size();
}

// The end of the comment that opens at in[open] ("/*"); comments nest.
qsizetype commentEnd(const QByteArray &in, qsizetype open)
{
    int depth = 0;
    for (qsizetype i = open; i + 1 < in.size(); ++i) {
        if (in[i] == '/' && in[i + 1] == '*') {
            ++depth;
            ++i;
        } else if (in[i] == '*' && in[i + 1] == '/') {
            ++i;
            if (--depth == 0)
                return i + 1;
        }
    }
    return in.size();
}

// The end of the dollar-quoted text opening at in[open], or open when no "$tag$" opens there.
qsizetype dollarEnd(const QByteArray &in, qsizetype open)
{
    qsizetype i = open + 1;
    // A tag is an identifier without '$'; "$1" is a parameter, not a tag.
    if (i < in.size() && in[i] >= '0' && in[i] <= '9')
        return open;
    while (i < in.size() && in[i] != '$' && identifierByte(in[i]))
        ++i;
    if (i >= in.size() || in[i] != '$')
        return open;
    const QByteArray tag = in.mid(open, i + 1 - open);
    const qsizetype close = in.indexOf(tag, i + 1);
    return close < 0 ? in.size() : close + tag.size();
}
} // namespace

// The program's statements use no operator holding '?' (the server's ?| and ?& on JSON): a
// '?' outside quoted text, identifiers and comments is always a value's place.
QByteArray numbered(const QString &sql, int *count)
{
    QByteArray out;
    const QByteArray in = sql.toUtf8();
    out.reserve(in.size() + 16);
    int n = 0;
    qsizetype i = 0;
    while (i < in.size()) {
        const char c = in[i];
        const char next = i + 1 < in.size() ? in[i + 1] : '\0';
        const bool tokenStart = i == 0 || !identifierByte(in[i - 1]);
        qsizetype end = i + 1; // what is copied as it stands
        if (c == '\'' || c == '"')
            end = quotedEnd(in, i, false);
        else if ((c == 'E' || c == 'e') && next == '\'' && tokenStart)
            end = quotedEnd(in, i + 1, true);
        else if (c == '-' && next == '-')
            end = in.indexOf('\n', i) < 0 ? in.size() : in.indexOf('\n', i);
        else if (c == '/' && next == '*')
            end = commentEnd(in, i);
        else if (c == '$' && tokenStart)
            end = std::max(dollarEnd(in, i), i + 1);
        if (c == '?') {
            out += '$' + QByteArray::number(++n);
        } else {
            out += in.mid(i, end - i);
        }
        i = end;
    }
    if (count)
        *count = n;
    return out;
}

QByteArray valueText(const QVariant &v, bool *isNull)
{
    *isNull = v.isNull();
    if (*isNull)
        return {};
    switch (v.metaType().id()) {
    // '1' and '0' read as a boolean and as a number alike.
    case QMetaType::Bool:
        return v.toBool() ? QByteArrayLiteral("1") : QByteArrayLiteral("0");
    case QMetaType::Double:
    case QMetaType::Float:
        return QByteArray::number(v.toDouble(), 'g', QLocale::FloatingPointShortest);
    case QMetaType::QDate:
        return v.toDate().toString(Qt::ISODate).toUtf8();
    case QMetaType::QDateTime:
        return v.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")).toUtf8();
    case QMetaType::QByteArray:
        return v.toByteArray();
    default:
        return Dataset::DisplayText(v).toUtf8();
    }
}

Kind kindOfType(unsigned int type)
{
    switch (type) {
    case BoolOid:
        return Kind::Boolean;
    case Int2Oid:
    case Int4Oid:
    case Int8Oid:
    case OidOid:
        return Kind::Integer;
    case Float4Oid:
    case Float8Oid:
    case NumericOid:
        return Kind::Real;
    case DateOid:
        return Kind::Date;
    case ByteaOid:
        return Kind::Bytes;
    default:
        return Kind::Text;
    }
}

QVariant cellValue(const char *text, int length, Kind kind)
{
    switch (kind) {
    case Kind::Integer:
        return QVariant(qlonglong(QByteArray::fromRawData(text, length).toLongLong()));
    case Kind::Boolean:
        return QVariant(qlonglong(length > 0 && text[0] == 't' ? 1 : 0));
    case Kind::Real:
        return QVariant(QByteArray::fromRawData(text, length).toDouble());
    case Kind::Bytes: {
        size_t n = 0;
        unsigned char *raw = PQunescapeBytea(reinterpret_cast<const unsigned char *>(text), &n);
        QByteArray b(reinterpret_cast<const char *>(raw), qsizetype(n));
        PQfreemem(raw);
        return QVariant(b);
    }
    default:
        return QVariant(QString::fromUtf8(text, length));
    }
}

SqlFault::Kind kindOfState(const QByteArray &state, bool connectionLost)
{
    if (connectionLost || state.startsWith("08") || state == "57P01" || state == "57P02" || state == "57P03")
        return SqlFault::Kind::Lost;
    if (state == "40001" || state == "40P01")
        return SqlFault::Kind::Conflict;
    if (state == "23505")
        return SqlFault::Kind::Duplicate;
    if (state == "53100")
        return SqlFault::Kind::Full;
    return SqlFault::Kind::None;
}

void ResultDeleter::operator()(pg_result *r) const { PQclear(r); }

namespace {
// A statement's text with numbered marks and its parameters in libpq's form.
struct Bound {
    QByteArray text;
    int marks = 0;
    QList<QByteArray> values;
    QVarLengthArray<const char *, 16> pointers;
    QVarLengthArray<int, 16> lengths, formats;

    Bound(const QString &sql, const QVariantList &params)
    {
        text = numbered(sql, &marks);
        if (marks != params.size())
            throw SqlFault::Error(SqlFault::Kind::None, QStringLiteral("wrong number of parameters"));
        values.reserve(params.size());
        for (const QVariant &v : params) {
            bool isNull = false;
            values << valueText(v, &isNull);
            pointers.append(isNull ? nullptr : values.last().constData());
            lengths.append(int(values.last().size()));
            // Bytes go as binary: no text escaping to get wrong.
            formats.append(v.metaType().id() == QMetaType::QByteArray ? 1 : 0);
        }
    }
};

// By connection name; a backup thread's statements read it while connections come and go.
QMutex g_reopenersLock;
QHash<QString, std::function<void()>> &reopeners()
{
    static QHash<QString, std::function<void()>> r;
    return r;
}

std::function<void()> reopenerOf(const QString &connection)
{
    const QMutexLocker lock(&g_reopenersLock);
    return reopeners().value(connection);
}

PGconn *openHandle(const QSqlDatabase &db)
{
    if (SqlFault::lostInCommand())
        throw SqlFault::Error(SqlFault::Kind::Lost, QStringLiteral("the connection was lost during this command"));
    PGconn *conn = handle(db);
    // Never inside a transaction: its earlier statements went with the old connection.
    if ((!conn || PQstatus(conn) != CONNECTION_OK) && !Transactions::active(db.connectionName())) {
        if (const auto reopen = reopenerOf(db.connectionName())) {
            reopen();
            conn = handle(db);
        }
    }
    if (!conn)
        throw SqlFault::Error(SqlFault::Kind::Lost, QStringLiteral("database connection is not open"));
    return conn;
}

// The failure of a statement (r may be null), as the error it throws.
[[noreturn]] void fail(PGconn *conn, const PGresult *r)
{
    const QByteArray state = r ? QByteArray(PQresultErrorField(r, PG_DIAG_SQLSTATE)) : QByteArray();
    const QString why = QString::fromUtf8(r ? PQresultErrorMessage(r) : PQerrorMessage(conn)).trimmed();
    const QString primary = r ? QString::fromUtf8(PQresultErrorField(r, PG_DIAG_MESSAGE_PRIMARY)) : why;
    throw SqlFault::Error(kindOfState(state, PQstatus(conn) != CONNECTION_OK), why, state, primary);
}
} // namespace

void setReopener(const QString &connection, std::function<void()> reopen)
{
    const QMutexLocker lock(&g_reopenersLock);
    if (reopen)
        reopeners().insert(connection, std::move(reopen));
    else
        reopeners().remove(connection);
}

Result exec(const QSqlDatabase &db, const QString &sql, const QVariantList &params)
{
    PGconn *conn = openHandle(db);
    const Bound b(sql, params);
    Result r(PQexecParams(conn, b.text.constData(), b.marks, nullptr, b.pointers.constData(), b.lengths.constData(),
                          b.formats.constData(), 0));
    const ExecStatusType status = r ? PQresultStatus(r.get()) : PGRES_FATAL_ERROR;
    if (status == PGRES_TUPLES_OK || status == PGRES_COMMAND_OK)
        return r;
    fail(conn, r.get());
}

void execRows(const QSqlDatabase &db, const QString &sql, const QVariantList &params,
              const std::function<void(const pg_result *)> &each)
{
    PGconn *conn = openHandle(db);
    const Bound b(sql, params);
    if (!PQsendQueryParams(conn, b.text.constData(), b.marks, nullptr, b.pointers.constData(), b.lengths.constData(),
                           b.formats.constData(), 0))
        fail(conn, nullptr);
    const bool single = PQsetSingleRowMode(conn) == 1;
    // Every result is read to the end, also after a failure, so the connection is ready
    // for the next statement.
    Result failed;
    bool gaveAny = false;
    std::exception_ptr thrown;
    while (Result r{PQgetResult(conn)}) {
        const ExecStatusType status = PQresultStatus(r.get());
        if (failed || thrown)
            continue;
        if (status == PGRES_SINGLE_TUPLE || (status == PGRES_TUPLES_OK && (!single || !gaveAny))) {
            try {
                each(r.get());
            } catch (...) {
                thrown = std::current_exception();
            }
            gaveAny = true;
        } else if (status != PGRES_TUPLES_OK && status != PGRES_COMMAND_OK) {
            failed = std::move(r);
        }
    }
    if (thrown)
        std::rethrow_exception(thrown);
    if (failed || PQstatus(conn) != CONNECTION_OK)
        fail(conn, failed.get());
}

SqlRun::Rows rowsOf(pg_result *r)
{
    SqlRun::Rows out;
    const int n = PQnfields(r);
    QVector<Kind> kinds;
    for (int c = 0; c < n; ++c) {
        out.columns << QString::fromUtf8(PQfname(r, c));
        kinds << kindOfType(PQftype(r, c));
    }
    const int count = PQntuples(r);
    for (int row = 0; row < count; ++row) {
        QVariantList values;
        for (int c = 0; c < n; ++c)
            values << (PQgetisnull(r, row, c) ? QVariant()
                                              : cellValue(PQgetvalue(r, row, c), PQgetlength(r, row, c), kinds[c]));
        out.rows << values;
    }
    out.changed = QByteArray(PQcmdTuples(r)).toInt();
    return out;
}
} // namespace ServerSql
