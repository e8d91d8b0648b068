/*
 * Copies every table of a source store (a data file or a PostgreSQL server) into a new, empty
 * target and proves the copy, or just counts a source for check(). copy() opens the source in a
 * read transaction and the target in a write transaction through two Side connections. copyTable()
 * converts each value to the target column's kind, inserts it in batches and records a digest of
 * what was sent. verify() then compares row counts, money sums and a digest read back from the
 * target before COMMIT. A file target is built under a ".copying" name and renamed only after its
 * connection is closed.
 */
#include "DataCopy.h"
#include "DataFile.h"
#include "Database.h"
#include "PassHash.h"
#include "Schema.h"
#include <QCryptographicHash>
#include <QDate>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringDecoder>
#include <QUuid>
#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

namespace {
using Schema::Column;
using Schema::Kind;
using Schema::Table;

// The table's key column, by which rows are read in order and named in messages.
const Column &keyOf(const Table &t) { return t.columns[t.key()]; }

// The data file's own password check stays with the file: it is not part of the data. Nor
// is the list of its held-back upgrade steps: the target is made in the whole layout.
QString rowsOf(const Table &t)
{
    // Every other table gets an empty string, so callers append the result straight after the
    // table name. The same filter also makes openFileTarget's DELETE spare the new file's own
    // password and deferred-step rows.
    return t.name == Schema::I_DbInfo.table ? QStringLiteral(" WHERE %1 NOT IN ('PassSalt', 'PassCheck', '%2')")
                                                  .arg(Schema::I_DbInfo.Name, Schema::DeferredRow)
                                            : QString();
}

// One side of the copy on a private connection, removed with it.
struct Side {
    // The file path or server URI as given; whether it is a server is decided once, from its form.
    QString where;
    bool server = false;
    // Only openServerTarget sets it, and rollback() sends ROLLBACK only while it is set.
    bool began = false;                 // a transaction of ours is open on the server
    // Starts at the current format; openSource overwrites it with the stored one, and copy() and
    // verify() skip tables whose since is above it.
    int format = Schema::FormatVersion; // a source's stored format (an older one lacks later tables)
    // A fresh name per side, so two sides and the program's own connection never share a
    // registered connection.
    QString name = QStringLiteral("korvel-copy-") + QUuid::createUuid().toString(QUuid::Id128);
    QSqlDatabase db;
    explicit Side(const QString &w) : where(w), server(Database::isServerUri(w))
    {
        db = QSqlDatabase::addDatabase(server ? QStringLiteral("QPSQL") : QStringLiteral("QSQLITE"), name);
    }
    // The member handle is dropped before removeDatabase so no handle to the named connection is
    // left when Qt removes it.
    ~Side()
    {
        db.close();
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(name);
    }
    // A read-only open adds QSQLITE_OPEN_READONLY; a failure reports the path with the driver's
    // text.
    bool openFile(const QString &path, bool readOnly, QString *error)
    {
        db.setDatabaseName(DataFile::openUri(path, readOnly));
        db.setConnectOptions(readOnly ? QStringLiteral("QSQLITE_OPEN_URI;QSQLITE_OPEN_READONLY")
                                      : QStringLiteral("QSQLITE_OPEN_URI"));
        if (db.open())
            return true;
        *error = QStringLiteral("%1: %2").arg(path, db.lastError().text());
        return false;
    }
    bool exec(const QString &sql, QString *error) { return DataFile::run(db, sql, {}, error); }
    // Errors are ignored here because it runs only on a path that has already failed.
    void rollback()
    {
        QString ignored;
        if (began)
            exec(QStringLiteral("ROLLBACK"), &ignored);
        began = false;
    }
};

// Gives an empty string when the table or the Format row cannot be read, which the caller's
// toInt() turns into "unknown".
QString formatOf(QSqlDatabase &db)
{
    QSqlQuery q(db);
    if (!q.exec(QStringLiteral("SELECT Value FROM I_DbInfo WHERE Name='Format'")) || !q.next())
        return {};
    return q.value(0).toString();
}

// A 50-character text shows as its first 40 characters plus "…", in quotes; bytes are never
// printed.
QString shown(const QVariant &v)
{
    const QString s = v.typeId() == QMetaType::QByteArray ? QStringLiteral("<bytes>") : v.toString();
    return QLatin1Char('\'') + (s.size() > 40 ? s.left(40) + QStringLiteral("…") : s) + QLatin1Char('\'');
}

// A null carries the type the target binds for the column: on a server YesNo is bool and Date a
// QDate, in a file they are int and yyyy-MM-dd text.
QVariant nullOf(Kind kind, bool server)
{
    switch (kind) {
    case Kind::Identity:
    case Kind::Integer:
        return QVariant(QMetaType::fromType<int>());
    case Kind::Money:
        return QVariant(QMetaType::fromType<double>());
    case Kind::YesNo:
        return server ? QVariant(QMetaType::fromType<bool>()) : QVariant(QMetaType::fromType<int>());
    case Kind::Date:
        return server ? QVariant(QMetaType::fromType<QDate>()) : QVariant(QMetaType::fromType<QString>());
    case Kind::Text:
    case Kind::Time:
        break;
    }
    return QVariant(QMetaType::fromType<QString>());
}

// Only integer types count; a double holding 3.0 or the string "3" is not whole here.
bool isWhole(const QVariant &v)
{
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
        return true;
    default:
        return false;
    }
}

// The value in the target's type, or nullopt with *why when the target cannot hold it.
std::optional<QVariant> convert(const QVariant &v, Kind kind, bool toServer, QString *why)
{
    // A null is never refused, only retyped for the target.
    if (v.isNull())
        return nullOf(kind, toServer);
    switch (kind) {
    case Kind::Text:
    case Kind::Time:
        if (v.typeId() == QMetaType::QByteArray) {
            *why = QStringLiteral("holds bytes, not text");
            return std::nullopt;
        }
        // Refused for both targets, so a file-to-file copy moves exactly the values a server could
        // take.
        if (v.toString().contains(QChar(0))) {
            *why = QStringLiteral("holds a NUL character, which PostgreSQL text cannot store");
            return std::nullopt;
        }
        return v.toString();
    case Kind::Identity:
    case Kind::Integer: {
        // A double passes only if finite, integral and below 1e15, so 3.0 becomes 3 but 3.5 is
        // refused; a string must parse whole, so "42" passes and "4x" does not.
        bool ok = isWhole(v);
        qlonglong n = v.toLongLong();
        if (v.typeId() == QMetaType::Double)
            ok = std::isfinite(v.toDouble()) && v.toDouble() == std::floor(v.toDouble())
                && std::abs(v.toDouble()) < 1e15;
        else if (v.typeId() == QMetaType::QString)
            n = v.toString().toLongLong(&ok);
        // Anything outside 32-bit int is refused, e.g. 3000000000, since the value is stored as
        // int.
        if (!ok || n < std::numeric_limits<int>::min() || n > std::numeric_limits<int>::max()) {
            *why = QStringLiteral("%1 is not a whole number of the column's range").arg(shown(v));
            return std::nullopt;
        }
        return QVariant(int(n));
    }
    case Kind::Date: {
        QDate d;
        if (v.typeId() == QMetaType::QDate) {
            d = v.toDate();
        } else if (v.typeId() == QMetaType::QString) {
            // A string must match the exact form first, so "5/1/2020" is refused; a well-formed
            // but impossible day leaves d invalid and is refused too.
            static const QRegularExpression form(QStringLiteral("^\\d{4}-\\d{2}-\\d{2}$"));
            if (form.match(v.toString()).hasMatch())
                d = QDate::fromString(v.toString(), QStringLiteral("yyyy-MM-dd"));
        }
        if (!d.isValid() || d.year() < 1) {
            *why = QStringLiteral("%1 is not a date (yyyy-MM-dd)").arg(shown(v));
            return std::nullopt;
        }
        // The data file keeps dates as yyyy-MM-dd text, the server as a date.
        return toServer ? QVariant(d) : QVariant(d.toString(QStringLiteral("yyyy-MM-dd")));
    }
    case Kind::YesNo: {
        // -1 marks "not yet a valid value": only a bool, or a number exactly 0 or 1, sets it; 2 or
        // the string "1" stay -1 and are refused.
        int b = -1;
        if (v.typeId() == QMetaType::Bool)
            b = v.toBool() ? 1 : 0;
        else if ((isWhole(v) || v.typeId() == QMetaType::Double) && (v.toDouble() == 0 || v.toDouble() == 1))
            b = int(v.toDouble());
        if (b < 0) {
            *why = QStringLiteral("%1 is not a yes/no value (0 or 1)").arg(shown(v));
            return std::nullopt;
        }
        return toServer ? QVariant(b == 1) : QVariant(b);
    }
    case Kind::Money:
        // Only whole or double values that are finite pass; a money value held as text is refused.
        if ((!isWhole(v) && v.typeId() != QMetaType::Double) || !std::isfinite(v.toDouble())) {
            *why = QStringLiteral("%1 is not a finite number").arg(shown(v));
            return std::nullopt;
        }
        return QVariant(v.toDouble());
    }
    return std::nullopt;
}

// Schema order is relied on throughout: values[i] is column i, and the raw text columns follow the
// regular ones.
QString columnList(const Table &t)
{
    QStringList names;
    for (const Column &c : t.columns)
        names << c.name;
    return names.join(QStringLiteral(", "));
}

bool isText(Kind kind) { return kind == Kind::Text || kind == Kind::Time; }

// The stored bytes of each text column of a data file, read beside the values: the driver
// would turn bytes that are not UTF-8 into replacement characters without a word.
QString rawTextList(const Table &t)
{
    // One extra column per text column, in column order; the CASE yields null when SQLite holds a
    // non-text value there, so only stored text is checked for UTF-8.
    QString out;
    for (const Column &c : t.columns)
        if (isText(c.kind))
            out += QStringLiteral(", CASE WHEN typeof(%1)='text' THEN CAST(%1 AS BLOB) END").arg(c.name);
    return out;
}

bool validUtf8(const QByteArray &bytes)
{
    // Stateless, so each call judges only the given bytes and hasError() covers just this decode.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString ignored = utf8.decode(bytes);
    return !utf8.hasError();
}

// A table's rows hashed alike wherever they were read: each value in the data file's
// form, typed and length-prefixed, rows in key order.
class RowDigest {
public:
    // Holds a reference to the Table, which must outlive the digest.
    explicit RowDigest(const Table &t) : m_table(t) {}
    void add(const QVariantList &values)
    {
        QCryptographicHash row(QCryptographicHash::Sha256);
        for (qsizetype i = 0; i < values.size(); ++i) {
            QString why;
            // Every value is converted to the file's form (toServer false), so a server bool and a
            // file 1 hash the same.
            const auto v = convert(values[i], m_table.columns[i].kind, false, &why);
            QByteArray field;
            if (!v || v->isNull())
                field = v ? QByteArray("N") : QByteArray("?") + why.toUtf8();
            else if (v->typeId() == QMetaType::Double)
                field = "R" + QByteArray::number(v->toDouble(), 'g', 17);
            else
                field = (v->typeId() == QMetaType::Int ? "I" : "T") + v->toString().toUtf8();
            // The length prefix stops fields from blending: int 42 is added as "3:I42", so
            // "ab","c" and "a","bc" hash differently.
            row.addData(QByteArray::number(field.size()) + ':' + field);
        }
        m_rows.append({values.value(m_table.key()), row.result()});
    }
    // Sorts the collected rows in place, so both sides feed the final hash in one order whatever
    // order they were read in.
    QString result()
    {
        // Both stores sort keys their own way (text by collation): sorted here the same.
        std::sort(m_rows.begin(), m_rows.end(), [](const auto &a, const auto &b) {
            // Integer keys compare numerically; any other pair compares as QString, by code unit.
            if (isWhole(a.first) && isWhole(b.first))
                return a.first.toLongLong() < b.first.toLongLong();
            return a.first.toString() < b.first.toString();
        });
        QCryptographicHash all(QCryptographicHash::Sha256);
        for (const auto &r : m_rows)
            all.addData(r.second);
        return QString::fromLatin1(all.result().toHex());
    }

private:
    const Table &m_table;
    QList<QPair<QVariant, QByteArray>> m_rows;
};

// Reads the source in key order, checks and converts each row, then writes batches; on success
// sent holds the digest and the password notes verify() reports.
bool copyTable(const Table &t, Side &from, Side &to, DataCopy::TableTotals *sent, QString *error)
{
    QSqlQuery in(from.db);
    in.setForwardOnly(true);
    // Raw bytes are read only from a data file source; a server's text already arrives as text.
    const QString raw = from.server ? QString() : rawTextList(t);
    if (!in.exec(QStringLiteral("SELECT %1%2 FROM %3%4 ORDER BY %5")
                     .arg(columnList(t), raw, t.name, rowsOf(t), keyOf(t).name))) {
        *error = QStringLiteral("cannot read %1: %2").arg(t.name, in.lastError().text());
        return false;
    }
    // Rows go over many at a time: one round trip per batch, not per row.
    constexpr int batch = 100;
    // For a 5-column table the batch statement binds 500 values; insert() binds row r, column i at
    // r*5+i, so row 2, column 3 lands at 13.
    const QString head = QStringLiteral("INSERT INTO %1 (%2) VALUES ").arg(t.name, columnList(t));
    const QString one = QStringLiteral("(%1)").arg(
        QStringList(t.columns.size(), QStringLiteral("?")).join(QStringLiteral(", ")));
    QSqlQuery many(to.db), single(to.db);
    if (!many.prepare(head + QStringList(batch, one).join(QStringLiteral(", "))) || !single.prepare(head + one)) {
        *error = QStringLiteral("cannot write %1: %2").arg(t.name, many.lastError().text() + single.lastError().text());
        return false;
    }
    QList<QVariantList> rows;
    QStringList names;
    const auto insert = [&](QSqlQuery &q, qsizetype first, qsizetype count) {
        for (qsizetype r = 0; r < count; ++r)
            for (qsizetype i = 0; i < t.columns.size(); ++i)
                q.bindValue(int(r * t.columns.size() + i), rows[first + r][i]);
        return q.exec();
    };
    // A full batch goes in one statement inside a savepoint; a refused batch is rolled back to it
    // and, like a short final batch, retried one row at a time so the failing row can be named.
    const auto flush = [&] {
        if (rows.size() == batch) {
            // Within a savepoint, so a batch the target refuses can be tried row by row.
            if (!to.exec(QStringLiteral("SAVEPOINT batch"), error))
                return false;
            if (insert(many, 0, batch)) {
                rows.clear();
                names.clear();
                return to.exec(QStringLiteral("RELEASE SAVEPOINT batch"), error);
            }
            if (!to.exec(QStringLiteral("ROLLBACK TO SAVEPOINT batch"), error))
                return false;
        }
        for (qsizetype r = 0; r < rows.size(); ++r)
            if (!insert(single, r, 1)) {
                // A constraint of the target (a number taken twice in a set) names the row.
                *error = QStringLiteral("%1: %2").arg(names[r], single.lastError().text());
                // Out of the failed transaction first, so the statements can be freed after it.
                to.rollback();
                return false;
            }
        rows.clear();
        names.clear();
        return true;
    };
    RowDigest digest(t);
    const bool users = t.name == Schema::I_SysUser.table;
    // -1 when the column is absent, which keeps the password handling below from running.
    int passAt = -1, nameAt = -1;
    for (int i = 0; i < t.columns.size(); ++i) {
        if (t.columns[i].name == Schema::I_SysUser.Pass)
            passAt = i;
        else if (t.columns[i].name == Schema::I_SysUser.Name)
            nameAt = i;
    }
    while (in.next()) {
        const QString row = QStringLiteral("%1 %2=%3").arg(t.name, keyOf(t).name, in.value(t.key()).toString());
        QVariantList values;
        // rawAt starts after the regular columns and advances once per text column, matching
        // rawTextList's order.
        for (int i = 0, rawAt = int(t.columns.size()); i < t.columns.size(); ++i) {
            QString why;
            if (!raw.isEmpty() && isText(t.columns[i].kind)) {
                const QVariant bytes = in.value(rawAt++);
                // Null here means the stored value was not text or was null, and it is left to
                // convert().
                if (!bytes.isNull() && !validUtf8(bytes.toByteArray())) {
                    *error = QStringLiteral("%1, column %2: holds bytes that are not valid UTF-8 text (%3);"
                                            " nothing is changed on the way, so it is not copied")
                                 .arg(row, t.columns[i].name,
                                      QString::fromLatin1(bytes.toByteArray().left(20).toHex()));
                    return false;
                }
            }
            const auto value = convert(in.value(i), t.columns[i].kind, to.server, &why);
            if (!value) {
                *error = QStringLiteral("%1, column %2: %3").arg(row, t.columns[i].name, why);
                return false;
            }
            values << *value;
        }
        // The target is built in the current layout, so its Format row names this program's
        // format; this relies on I_DbInfo's first two columns being name and value.
        if (t.name == Schema::I_DbInfo.table && values[0] == Schema::FormatRow)
            values[1] = QString::number(Schema::FormatVersion);
        // No reversible password goes on: a legacy value arrives as the hash of what it decodes to.
        if (users && passAt >= 0 && !values[passAt].isNull() && !values[passAt].toString().isEmpty()
            && !IsPasswordHash(values[passAt].toString())) {
            bool decoded = true;
            values[passAt] = RetireLegacy(values[passAt].toString(), &decoded);
            ++sent->passwordsRetired;
            if (!decoded)
                sent->passwordsLost << values[nameAt].toString();
        }
        // The digest takes the converted values, exactly what is inserted, so verify() can compare
        // them with what the target returns.
        digest.add(values);
        rows << values;
        names << row;
        if (rows.size() == batch && !flush())
            return false;
    }
    // Sends the last partial batch; with no rows left it returns true without writing.
    if (!flush())
        return false;
    sent->digest = digest.result();
    // next() also returns false on a read error, so a stop without this check would look like the
    // end of the table.
    if (in.lastError().isValid()) {
        *error = QStringLiteral("cannot read %1: %2").arg(t.name, in.lastError().text());
        return false;
    }
    // New rows on the server take keys after the copied ones.
    if (keyOf(t).kind == Kind::Identity && to.server) {
        const QString key = QString(keyOf(t).name).toLower();
        return to.exec(QStringLiteral("SELECT setval(pg_get_serial_sequence('%1', '%2'), coalesce(max(%2), 0) + 1,"
                                      " false) FROM %1")
                           .arg(QString(t.name).toLower(), key),
                       error);
    }
    return true;
}

// Row count and the sum of every money column, as the database holds them. The sums add
// the values in sorted order, so the same values give the same sum on either side.
std::optional<DataCopy::TableTotals> totalsOf(const Table &t, QSqlDatabase &db, QString *error)
{
    DataCopy::TableTotals totals;
    totals.table = t.name;
    QStringList money;
    for (const Column &c : t.columns)
        if (c.kind == Kind::Money)
            money << c.name;
    // The count uses rowsOf's filter, but the money query reads every row of the table.
    QSqlQuery q(db);
    q.setForwardOnly(true);
    if (!q.exec(QStringLiteral("SELECT count(*) FROM %1%2").arg(t.name, rowsOf(t))) || !q.next()) {
        *error = QStringLiteral("cannot count %1: %2").arg(t.name, q.lastError().text());
        return std::nullopt;
    }
    totals.rows = q.value(0).toLongLong();
    if (money.isEmpty())
        return totals;
    if (!q.exec(QStringLiteral("SELECT %1 FROM %2").arg(money.join(QStringLiteral(", ")), t.name))) {
        *error = QStringLiteral("cannot sum %1: %2").arg(t.name, q.lastError().text());
        return std::nullopt;
    }
    QList<QList<double>> values(money.size());
    // Nulls are skipped, and each column's values are added in ascending order so both stores
    // round identically.
    while (q.next())
        for (int i = 0; i < money.size(); ++i)
            if (!q.value(i).isNull())
                values[i].append(q.value(i).toDouble());
    for (int i = 0; i < money.size(); ++i) {
        std::sort(values[i].begin(), values[i].end());
        double sum = 0;
        for (double v : values[i])
            sum += v;
        totals.sums.append({money[i], sum});
    }
    return totals;
}

// The digest of what the target holds, read back.
std::optional<QString> digestOf(const Table &t, QSqlDatabase &db, QString *error)
{
    // No ORDER BY is needed, since RowDigest::result() sorts by key.
    QSqlQuery q(db);
    q.setForwardOnly(true);
    if (!q.exec(QStringLiteral("SELECT %1 FROM %2%3").arg(columnList(t), t.name, rowsOf(t)))) {
        *error = QStringLiteral("cannot read %1 back: %2").arg(t.name, q.lastError().text());
        return std::nullopt;
    }
    RowDigest digest(t);
    while (q.next()) {
        QVariantList values;
        for (int i = 0; i < t.columns.size(); ++i)
            values << q.value(i);
        digest.add(values);
    }
    return digest.result();
}

// For each table the source is counted first, and the target only if that worked; error holds the
// first failure's text.
bool verify(Side &from, Side &to, const QHash<QString, DataCopy::TableTotals> &sent,
            QList<DataCopy::TableTotals> *totals, QString *error)
{
    for (const Table &t : Schema::tables()) {
        if (t.since > from.format) // not in the source's format: the copy's table stays empty
            continue;
        auto a = totalsOf(t, from.db, error);
        const auto b = a ? totalsOf(t, to.db, error) : std::nullopt;
        if (!b)
            return false;

        // Any mismatch stops the whole copy, with both numbers in the message.
        if (a->rows != b->rows) {
            *error = QStringLiteral("check failed: %1 has %2 rows in the source but %3 in the copy")
                         .arg(t.name)
                         .arg(a->rows)
                         .arg(b->rows);
            return false;
        }
        // Sums are compared by index, which lines up because both sides list the same Table's
        // money columns in order.
        for (int i = 0; i < a->sums.size(); ++i)
            if (a->sums[i].second != b->sums[i].second) {
                *error = QStringLiteral("check failed: %1.%2 sums to %3 in the source but %4 in the copy")
                             .arg(t.name, a->sums[i].first)
                             .arg(a->sums[i].second, 0, 'g', 17)
                             .arg(b->sums[i].second, 0, 'g', 17);
                return false;
            }
        const auto held = digestOf(t, to.db, error);
        if (!held)
            return false;
        // A table never copied gives an empty default entry, whose digest then fails to match.
        const DataCopy::TableTotals &out = sent.value(t.name);
        if (*held != out.digest) {
            *error = QStringLiteral("check failed: the values of %1 in the copy differ from those sent"
                                    " (digest %2 sent, %3 held)")
                         .arg(t.name, out.digest.left(16), held->left(16));
            return false;
        }
        // The reported totals are the source's counts and sums plus what copyTable recorded while
        // sending.
        a->digest = out.digest;
        a->passwordsRetired = out.passwordsRetired;
        a->passwordsLost = out.passwordsLost;
        if (totals)
            totals->append(*a);
    }
    return true;
}

// A data file's password is checked before the file is opened, and then it is opened read-only.
bool openSource(Side &s, const QString &dbPassword, QString *error)
{
    if (s.server) {
        if (!Database::openServer(s.db, s.where, error))
            return false;
    } else {
        if (const QString why = DataFile::verifyFile(s.where, dbPassword); !why.isEmpty()) {
            *error = QStringLiteral("%1: %2").arg(s.where, why);
            return false;
        }
        if (!s.openFile(s.where, true, error))
            return false;
    }
    // An older layout moves too: the target is made in this one, and says so.
    bool known = false;
    const int format = formatOf(s.db).toInt(&known);
    // Formats from OldestFormat to FormatVersion are accepted; anything else, or an unreadable
    // value, is refused.
    if (!known || format < Schema::OldestFormat || format > Schema::FormatVersion) {
        *error = QStringLiteral("%1 holds no data of this program's version").arg(DataCopy::label(s.where));
        return false;
    }
    s.format = format;
    // One snapshot for reading and checking: a clerk saving meanwhile changes neither.
    return s.exec(
        s.server ? QStringLiteral("BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY") : QStringLiteral("BEGIN"), error);
}

// The server target: empty, then the schema and functions inside the copy's transaction.
bool openServerTarget(Side &s, QString *error)
{
    // Refuses any existing table; a negative count means the tables could not be listed.
    if (!Database::openServer(s.db, s.where, error))
        return false;
    const int tables = DataFile::serverTableCount(s.db);
    if (tables != 0) {
        *error = tables < 0
            ? QStringLiteral("cannot read the tables of %1").arg(DataCopy::label(s.where))
            : QStringLiteral("%1 already holds tables; it is left as it is").arg(DataCopy::label(s.where));
        return false;
    }
    // The schema is made inside the copy's transaction, so a rollback leaves the server as empty
    // as it was.
    bool ok = s.began = s.exec(QStringLiteral("BEGIN"), error);
    for (const QString &stmt : Schema::statements(Schema::Store::Server))
        ok = ok && s.exec(stmt, error);
    return ok;
}

// The file target: a new data file (schema and password check as any new one) under a
// temporary name beside the target, emptied of its first rows.
bool openFileTarget(Side &s, const QString &tmp, const QString &dbPassword, QString *error)
{
    // A leftover temp file from an earlier attempt is removed first; failure to remove it stops
    // the copy.
    if (QFileInfo::exists(tmp) && !QFile::remove(tmp)) {
        *error = QStringLiteral("cannot remove %1").arg(tmp);
        return false;
    }
    if (!DataFile::create(tmp, dbPassword, QStringLiteral("-"), QStringLiteral("-"), error)
        || !s.openFile(tmp, false, error))
        return false;
    // The rows DataFile::create put in are deleted, except the I_DbInfo rows rowsOf spares, and
    // the AUTOINCREMENT counters are reset so only copied keys drive them.
    bool ok = s.exec(QStringLiteral("BEGIN"), error);
    for (const Table &t : Schema::tables())
        ok = ok && s.exec(QStringLiteral("DELETE FROM %1%2").arg(t.name, rowsOf(t)), error);
    return ok && s.exec(QStringLiteral("DELETE FROM sqlite_sequence"), error);
}
} // namespace

namespace DataCopy {
// Server URIs are shown without their password; file paths as given.
QString label(const QString &where) { return Database::isServerUri(where) ? Database::withoutPassword(where) : where; }

// Runs SQLite's integrity check on a data file, then counts and sums every table; on failure
// totals is left empty, never partial.
bool check(const QString &from, const QString &dbPassword, QList<TableTotals> *totals, QString *error)
{
    totals->clear();
    Side source(from);
    if (!openSource(source, dbPassword, error))
        return false;
    if (!source.server) {
        QSqlQuery q(source.db);
        if (!q.exec(QStringLiteral("PRAGMA integrity_check")) || !q.next()) {
            *error = QStringLiteral("%1: %2").arg(from, q.lastError().text());
            return false;
        }
        // SQLite answers "ok" when sound; otherwise its first line of findings is reported, cut to
        // 200 characters.
        if (const QString said = q.value(0).toString(); said != QLatin1String("ok")) {
            *error = QStringLiteral("%1: %2").arg(from, said.left(200));
            return false;
        }
    }
    for (const Table &t : Schema::tables()) {
        const auto one = totalsOf(t, source.db, error);
        if (!one) {
            totals->clear();
            return false;
        }
        totals->append(*one);
    }
    return true;
}

bool copy(const QString &from, const QString &to, const QString &dbPassword, QList<TableTotals> *totals, QString *error)
{
    if (totals)
        totals->clear();
    // An existing target file is never overwritten; a server target must be empty, which
    // openServerTarget checks.
    const bool toFile = !Database::isServerUri(to);
    if (toFile && QFileInfo::exists(to)) {
        *error = QStringLiteral("%1 already exists; it is left as it is").arg(to);
        return false;
    }
    const QString tmp = to + QStringLiteral(".copying");
    bool ok = false;
    {
        Side source(from), target(to);
        ok = openSource(source, dbPassword, error)
            && (target.server ? openServerTarget(target, error) : openFileTarget(target, tmp, dbPassword, error));
        QHash<QString, TableTotals> sent;
        for (const Table &t : Schema::tables())
            ok = ok && (t.since > source.format || copyTable(t, source, target, &sent[t.name], error));
        ok = ok && verify(source, target, sent, totals, error) && target.exec(QStringLiteral("COMMIT"), error);
        if (!ok)
            target.rollback();
    }
    if (toFile) {
        // rename() of QFile never replaces: a file that appeared meanwhile is kept.
        if (ok && !QFile::rename(tmp, to)) {
            *error = QStringLiteral("cannot rename %1 to %2").arg(tmp, to);
            ok = false;
        }
        if (!ok)
            QFile::remove(tmp);
    }
    // A failed copy never hands back totals.
    if (!ok && totals)
        totals->clear();
    return ok;
}
} // namespace DataCopy
