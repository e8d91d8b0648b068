/*
 * Restores a server's data from a plain-text pg_dump script: parse checks the script and holds its
 * rows in memory, and load writes them to the server in one transaction. parse walks the script
 * line by line and reads only the COPY blocks of the schema's tables. It unescapes each field and
 * checks it against its column kind, then requires every table to be present or newer than the
 * backup's format, and the format to be one this program opens. load opens its own connection.
 * write locks the tables, replaces their rows in batches, keeps the live format, deferred and
 * backup-key rows, and resets each identity sequence.
 */
#include "ServerRestore.h"
#include "BackupKeyStore.h"
#include "Database.h"
#include "ServerSql.h"
#include "SqlFault.h"
#include <QDate>
#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <QSqlDatabase>
#include <QStringDecoder>
#include <QUuid>
#include <algorithm>
#include <cctype>
#include <limits>

namespace ServerRestore {
namespace {
// COPY lines name tables in lower case, so the schema's spelling is lowered before it is compared.
const Schema::Table *tableNamed(const QString &lowerName)
{
    for (const Schema::Table &t : Schema::tables())
        if (QString(t.name).toLower() == lowerName)
            return &t;
    return nullptr;
}

// One field of COPY's text format with its backslash escapes undone; false on a lone
// backslash at its end, which no dump writes.
bool unescape(QByteArrayView field, QByteArray *out)
{
    out->clear();
    out->reserve(field.size());
    for (qsizetype i = 0; i < field.size(); ++i) {
        if (field[i] != '\\') {
            *out += field[i];
            continue;
        }
        // The escape letter comes right after the backslash; nothing left means the field ended in
        // a lone backslash.
        if (++i == field.size())
            return false;
        const char c = field[i];
        switch (c) {
        case 'b':
            *out += '\b';
            break;
        case 'f':
            *out += '\f';
            break;
        case 'n':
            *out += '\n';
            break;
        case 'r':
            *out += '\r';
            break;
        case 't':
            *out += '\t';
            break;
        case 'v':
            *out += '\v';
            break;
        // \x takes one or two hex digits: \x41 gives the byte 0x41. With no digit the x itself is
        // kept and the next byte is read normally.
        case 'x': {
            qsizetype digits = 0;
            while (digits < 2 && i + 1 + digits < field.size() && std::isxdigit(uchar(field[i + 1 + digits])))
                ++digits;
            *out += digits ? char(QByteArray(field.data() + i + 1, digits).toInt(nullptr, 16)) : 'x';
            i += digits;
            break;
        }
        default:
            // Octal takes up to three digits: \101 gives 65. The value is cut to one byte, so \777
            // (511) gives 255.
            if (c >= '0' && c <= '7') {
                int value = c - '0';
                for (int digits = 1; digits < 3 && i + 1 < field.size() && field[i + 1] >= '0' && field[i + 1] <= '7';
                     ++digits)
                    value = value * 8 + (field[++i] - '0');
                *out += char(value & 0xff);
            } else {
                *out += c; // any other escaped byte stands for itself
            }
        }
    }
    return true;
}

// The columns are the server's integer (32 bits).
bool isInteger(const QByteArray &v)
{
    // The pattern admits only an optional minus and 1 to 19 digits. For example, 2147483648 passes
    // the pattern but fails the 32-bit range check below.
    static const QRegularExpression digits(QStringLiteral("^-?[0-9]{1,19}$"));
    if (!digits.match(QLatin1String(v)).hasMatch())
        return false;
    bool ok = false;
    const qlonglong n = v.toLongLong(&ok);
    return ok && n >= std::numeric_limits<qint32>::min() && n <= std::numeric_limits<qint32>::max();
}

// Why v is not a value of kind, or empty.
QString badValue(const QByteArray &v, Schema::Kind kind)
{
    switch (kind) {
    case Schema::Kind::Identity:
    case Schema::Kind::Integer:
        return isInteger(v) ? QString() : QStringLiteral("is not an integer");
    case Schema::Kind::Money: {
        // Plain and exponent decimals pass, as do a leading-dot form such as -.5 and the words
        // Infinity, -Infinity and NaN.
        static const QRegularExpression number(QStringLiteral("^(-?[0-9]+(\\.[0-9]*)?([eE][-+]?[0-9]+)?|"
                                                              "-?\\.[0-9]+([eE][-+]?[0-9]+)?|-?Infinity|NaN)$"));
        return number.match(QLatin1String(v)).hasMatch() ? QString() : QStringLiteral("is not a number");
    }
    case Schema::Kind::YesNo:
        return v == "t" || v == "f" ? QString() : QStringLiteral("is not t or f");
    case Schema::Kind::Date: {
        static const QRegularExpression iso(QStringLiteral("^[0-9]{4}-[0-9]{2}-[0-9]{2}$"));
        // The pattern demands the ten-character form, and QDate then refuses impossible days, such
        // as day 30 of month 02.
        return iso.match(QLatin1String(v)).hasMatch() && QDate::fromString(QLatin1String(v), Qt::ISODate).isValid()
            ? QString()
            : QStringLiteral("is not a date");
    }
    case Schema::Kind::Text:
    case Schema::Kind::Time:
        break;
    }
    // Only Text and Time reach here; every other kind has returned already.
    if (v.contains('\0'))
        return QStringLiteral("holds a NUL character");
    QStringDecoder utf8(QStringDecoder::Utf8);
    // The decoded text is not used; only the decoder's error flag decides.
    const QString text = utf8.decode(v);
    return utf8.hasError() ? QStringLiteral("is not UTF-8 text") : QString();
}

// A value for a message: its start, control characters shown as escapes.
QString quoted(const QByteArray &v)
{
    QString text;
    // At most the first 40 bytes are shown, followed by an ellipsis; a cut inside a multi-byte
    // character decodes as a replacement mark.
    for (const QChar c : QString::fromUtf8(v.left(40)))
        text += c.unicode() < 0x20 ? QStringLiteral("\\x%1").arg(c.unicode(), 2, 16, QLatin1Char('0')) : QString(c);
    return QLatin1Char('\'') + text + (v.size() > 40 ? QStringLiteral("…'") : QStringLiteral("'"));
}

// The block of a COPY line: its table and the schema's index of each column.
QString readCopyLine(const QString &line, TableRows *block)
{
    // Exactly what pg_dump writes for one of our tables; any other text is refused.
    static const QRegularExpression copy(QStringLiteral(
        "^COPY public\\.([a-z_][a-z0-9_]*) \\(([a-z_][a-z0-9_]*(?:, [a-z_][a-z0-9_]*)*)\\) FROM stdin;$"));
    const auto m = copy.match(line);
    if (!m.hasMatch())
        return QStringLiteral("not a backup of this program: it holds the statement %1").arg(line.left(200));
    block->table = tableNamed(m.captured(1));
    if (!block->table)
        return QStringLiteral("not a backup of this program: it holds rows of a table %1").arg(m.captured(1));
    const QStringList names = m.captured(2).split(QStringLiteral(", "));
    QList<int> columns;
    // Each listed name must be a schema column not listed before. The first miss stops the loop,
    // and the size check below then reports it.
    for (const QString &name : names) {
        int found = -1;
        for (int c = 0; c < block->table->columns.size(); ++c)
            if (QString(block->table->columns[c].name).toLower() == name)
                found = c;
        if (found < 0 || columns.contains(found))
            break;
        columns << found;
    }
    // The dump must list every column of the table, in any order. block->columns maps each dump
    // position to its schema index, so columns A, B, C dumped as C, A, B give 2, 0, 1.
    if (columns.size() != names.size() || columns.size() != block->table->columns.size()) {
        QStringList ours;
        for (const Schema::Column &c : block->table->columns)
            ours << QString(c.name).toLower();
        return QStringLiteral("not a backup of this program: the columns of %1 are %2, not %3")
            .arg(block->table->name, names.join(QStringLiteral(", ")), ours.join(QStringLiteral(", ")));
    }
    block->columns = columns;
    return {};
}

// The format of the data in tables, or 0 when it holds no format row.
int formatOf(const QList<TableRows> &tables)
{
    // In the I_DbInfo block, indexOf finds the dump positions of the first two schema columns,
    // which are read as name and value. A value that is not a 32-bit integer reads as 0, like a
    // missing row.
    for (const TableRows &t : tables) {
        if (t.table->name != Schema::I_DbInfo.table)
            continue;
        const int name = int(t.columns.indexOf(0)), value = int(t.columns.indexOf(1));
        for (const QVariantList &row : t.rows)
            if (row[name].toString() == Schema::FormatRow) {
                const QByteArray text = row[value].toString().toLatin1();
                return isInteger(text) ? text.toInt() : 0;
            }
    }
    return 0;
}

using Progress = std::function<void(qint64, qint64)>;

// The statements of the load, in the caller's transaction; throws SqlFault::Error.
void write(const QSqlDatabase &db, const QList<TableRows> &tables, const Progress &progress)
{
    // I_SysUser is left out of both the lock and the load, so the server's user rows stay as they
    // are.
    QStringList names;
    for (const TableRows &t : tables)
        if (t.table->name != Schema::I_SysUser.table)
            names << t.table->name;
    // Another office PC in the middle of a save holds its rows: wait for it a while, then
    // give up rather than hang.
    ServerSql::exec(db, QStringLiteral("SET LOCAL lock_timeout = '30s'"), {});
    // The rows and their change log come back as they were: the restore logs no change.
    ServerSql::exec(db, QStringLiteral("SET LOCAL korvel.quiet = 'on'"), {});
    // An ACCESS EXCLUSIVE lock blocks other sessions' reads and writes of these tables until the
    // transaction ends; all of them are locked before the first delete.
    ServerSql::exec(db, QStringLiteral("LOCK TABLE %1 IN ACCESS EXCLUSIVE MODE").arg(names.join(QStringLiteral(", "))),
                    {});
    qint64 done = 0;
    for (const TableRows &t : tables) {
        const Schema::Table &table = *t.table;
        if (table.name != Schema::I_SysUser.table) {
            // The format rows tell the layout of the tables, which stay: they keep the live
            // values, and an older backup's rows come into the live layout. The office's
            // backup key stays too, as it does beside a data file: a restore must not bring
            // back an older passphrase, or none.
            const bool info = table.name == Schema::I_DbInfo.table;
            const QStringList live{Schema::FormatRow, Schema::DeferredRow, QString(BackupKeyStore::Row)};
            QList<QVariantList> rows;
            const int name = int(t.columns.indexOf(0));
            // The backup's copies of the live rows are dropped here, and the DELETE below spares
            // the stored ones, so I_DbInfo keeps its current values for them.
            for (const QVariantList &row : t.rows)
                if (!info || !live.contains(row[name].toString()))
                    rows << row;
            if (info)
                ServerSql::exec(db, QStringLiteral("DELETE FROM I_DbInfo WHERE Name NOT IN (?, ?, ?)"),
                                {live[0], live[1], live[2]});
            else
                ServerSql::exec(db, QStringLiteral("DELETE FROM %1").arg(table.name), {});
            QStringList columns;
            for (int c : t.columns)
                columns << table.columns[c].name;
            // There is one placeholder group per row; three columns give (?, ?, ?).
            const QString marks = QStringLiteral("(?") + QStringLiteral(", ?").repeated(columns.size() - 1)
                + QLatin1Char(')');
            // Many rows a statement, well below the server's 65535 parameters.
            const int perBatch = std::max(1, 4000 / int(columns.size()));
            // Each INSERT stays near 4000 values. With 11 columns that is 363 rows and 3993
            // values; a table wider than 4000 columns still sends one row a statement.
            for (int first = 0; first < rows.size(); first += perBatch) {
                const int count = std::min(perBatch, int(rows.size()) - first);
                QVariantList values;
                for (int r = first; r < first + count; ++r)
                    values << rows[r];
                const QString insert = QStringLiteral("INSERT INTO %1 (%2) VALUES %3")
                                           .arg(table.name, columns.join(QStringLiteral(", ")),
                                                QStringList(count, marks).join(QStringLiteral(", ")));
                try {
                    ServerSql::exec(db, insert, values);
                } catch (const SqlFault::Error &e) {
                    // The fault keeps its kind, but its text names the table and the 1-based row
                    // span of the failed batch, such as rows 364 to 726.
                    throw SqlFault::Error(e.kind(),
                                          QStringLiteral("%1, rows %2 to %3: %4")
                                              .arg(table.name)
                                              .arg(first + 1)
                                              .arg(first + count)
                                              .arg(e.text()));
                }
            }
            // An identity key's sequence is set so that the next number is the highest key plus
            // one (is_called false), or 1 for an empty table. The names are passed in lower case
            // for pg_get_serial_sequence.
            const Schema::Column &key = table.columns[table.key()];
            if (key.kind == Schema::Kind::Identity)
                ServerSql::exec(db,
                                QStringLiteral("SELECT setval(pg_get_serial_sequence(?, ?), coalesce(max(%1), 0) + 1,"
                                               " false) FROM %2")
                                    .arg(key.name, table.name),
                                {QString(table.name).toLower(), QString(key.name).toLower()});
        }
        // Progress counts tables, I_SysUser included, out of the list's size.
        if (progress)
            progress(++done, tables.size());
    }
}
} // namespace

QString parse(const QByteArray &script, QList<TableRows> *tables)
{
    // Any earlier content of tables is cleared, so on an error it holds only the blocks finished
    // before it.
    tables->clear();
    QSet<const Schema::Table *> seen;
    TableRows block;
    bool inBlock = false;
    QByteArray value;
    for (qsizetype at = 0; at < script.size();) {
        qsizetype end = script.indexOf('\n', at);
        if (end < 0)
            end = script.size();
        const QByteArray line = script.mid(at, end - at);
        at = end + 1;
        // Outside a block, a client_encoding other than UTF8 ends the parse, because fields are
        // decoded as UTF-8. A COPY line starts a block for one table, and a second block for the
        // same table is refused.
        if (!inBlock) {
            // The rest (settings, comments, the sequences' values) is never run nor read:
            // the keys are set from the restored rows.
            if (line.startsWith("SET client_encoding") && line != "SET client_encoding = 'UTF8';")
                return QStringLiteral("the backup's text is not UTF-8: %1").arg(QString::fromUtf8(line));
            if (!line.startsWith("COPY "))
                continue;
            block = TableRows();
            if (const QString why = readCopyLine(QString::fromUtf8(line), &block); !why.isEmpty())
                return why;
            if (seen.contains(block.table))
                return QStringLiteral("not a backup of this program: it holds the rows of %1 twice")
                    .arg(block.table->name);
            seen << block.table;
            inBlock = true;
            continue;
        }
        // The line \. ends the block, and only then are its rows kept.
        if (line == "\\.") {
            *tables << block;
            inBlock = false;
            continue;
        }
        // Row numbers in messages start at 1 within each table.
        const int row = int(block.rows.size()) + 1;
        // Fields are split at raw tabs before unescaping, since a tab inside a value is written as
        // \t.
        const QList<QByteArray> fields = line.split('\t');
        if (fields.size() != block.columns.size())
            return QStringLiteral("%1, row %2: %3 values for %4 columns")
                .arg(block.table->name)
                .arg(row)
                .arg(fields.size())
                .arg(block.columns.size());
        QVariantList values;
        for (int f = 0; f < fields.size(); ++f) {
            const Schema::Column &column = block.table->columns[block.columns[f]];
            // \N is COPY's NULL marker and is compared before unescaping; a text value \N is
            // dumped with its backslash doubled and so stays text.
            if (fields[f] == "\\N") {
                values << QVariant();
                continue;
            }
            // A bad escape, or a value that does not fit its column kind, ends the whole parse
            // with the table, row, column and the start of the value.
            QString why = unescape(fields[f], &value) ? badValue(value, column.kind) : QStringLiteral("ends in \\");
            if (!why.isEmpty())
                return QStringLiteral("%1, row %2, column %3: %4 %5")
                    .arg(block.table->name)
                    .arg(row)
                    .arg(column.name, quoted(value), why);
            // Every non-null value is kept as text decoded from UTF-8, whatever its kind.
            values << QString::fromUtf8(value);
        }
        block.rows << values;
    }
    if (inBlock)
        return QStringLiteral("the backup ends inside the rows of %1").arg(block.table->name);
    // Tables added after the backup's format come back as empty blocks, so write empties them; any
    // other missing table refuses the backup. With no format row the format is 0, so every missing
    // table is refused.
    const int format = formatOf(*tables);
    for (const Schema::Table &t : Schema::tables()) {
        if (seen.contains(&t))
            continue;
        // A table newer than the backup's format was not in it: it comes back empty, as it
        // was then, rather than keeping rows of data the backup replaces.
        if (format >= Schema::OldestFormat && t.since > format) {
            TableRows empty;
            empty.table = &t;
            for (int c = 0; c < t.columns.size(); ++c)
                empty.columns << c;
            tables->append(empty);
            continue;
        }
        return QStringLiteral("not a backup of this program: it lacks the rows of %1").arg(t.name);
    }
    // The format must lie from OldestFormat to FormatVersion (1 to 6), so a backup from a newer
    // program is refused.
    if (format < Schema::OldestFormat || format > Schema::FormatVersion)
        return QStringLiteral("the backup holds data of another version of this program");
    return {};
}

bool load(const QString &uri, const QList<TableRows> &tables, const Progress &progress, QString *error)
{
    // A unique connection name keeps this connection apart from the program's others and lets
    // removeDatabase drop it afterwards.
    const QString name = QStringLiteral("korvel-restore-") + QUuid::createUuid().toString(QUuid::Id128);
    bool ok = false;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), name);
        // A failed open returns false with whatever openServer put in error.
        if (Database::openServer(db, uri, error)) {
            try {
                // The explicit BEGIN makes write's SET LOCAL settings and table locks last until
                // COMMIT or ROLLBACK.
                ServerSql::exec(db, QStringLiteral("BEGIN"), {});
                try {
                    write(db, tables, progress);
                    ServerSql::exec(db, QStringLiteral("COMMIT"), {});
                    ok = true;
                } catch (const SqlFault::Error &) {
                    // A lost connection has rolled back already.
                    try {
                        // A failing ROLLBACK is ignored; the original fault is rethrown and its
                        // text becomes the error.
                        ServerSql::exec(db, QStringLiteral("ROLLBACK"), {});
                    } catch (const SqlFault::Error &) {
                    }
                    throw;
                }
            } catch (const SqlFault::Error &e) {
                *error = e.text();
            }
        }
        // db is closed and leaves scope before removeDatabase, so no QSqlDatabase handle to the
        // connection is still alive when it is removed.
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    return ok;
}
} // namespace ServerRestore
