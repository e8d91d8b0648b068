/*
 * Reads a data set and moves over it. Open picks the file or server reader for the connection, and
 * adopt stores the packed rows and puts the cursor on the first row. Cursor moves go through
 * setCurrent, which posts a pending edit before leaving its row; each move then sets Eof and Bof
 * itself. Field reads take the edit buffer for the row being edited and decode packed rows
 * otherwise. convert brings values set during an edit to their column's kind before they are
 * written.
 */
#include "Dataset.h"
#include "FileRows.h"
#include "RowCodec.h"
#include "ServerRows.h"
#include "ServerSql.h"
#include "UserError.h"

// The cursor and the fields of the current row; editing is in DatasetEdit.cpp, the rows'
// packed form in RowCodec, their reading in FileRows and ServerRows.

namespace {
// Only the first ten characters are read as yyyy-MM-dd, so a date followed by a time keeps just
// its date part; any other text gives an invalid QDate.
QDate parseDate(const QString &text)
{
    const QString t = text.trimmed();
    QDate d = QDate::fromString(t.left(10), Qt::ISODate);
    return d;
}
} // namespace

void Dataset::setNameSpelling(const QHash<QString, QString> &spelling) { ServerRows::setNameSpelling(spelling); }

Dataset::Dataset(QObject *parent) : QObject(parent) {}
Dataset::~Dataset() = default;

// Closing first means a reader that throws leaves the data set closed, with its old rows already
// gone.
void Dataset::Open(const QString &connection, const QString &sql, const QVariantList &params)
{
    Close();
    const QSqlDatabase db = QSqlDatabase::database(connection, false);
    RowSource::RowSet set = ServerSql::isServer(db) ? ServerRows::read(db, sql, params)
                                                    : FileRows::read(db, sql, params);
    adopt(connection, set.table, std::move(set.fields), std::move(set.rows), set.keyCol);
}

// Raising m_generation makes undo steps journaled against the previous reading do nothing. The
// cursor starts on row 0 with Bof set, and Eof is set only when there are no rows.
void Dataset::adopt(const QString &connection, const QString &table, QVector<Field> fields, QVector<QByteArray> rows,
                    int keyCol)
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

// The row being edited or appended answers with its edit buffer, so pending values are seen before
// Post.
QVariantList Dataset::rowValues(int row) const
{
    if (editing() && row == m_cur)
        return m_buf;
    QVariantList out;
    out.reserve(m_fields.size());
    for (int c = 0; c < m_fields.size(); ++c)
        out.append(RowCodec::decode(m_rows[row], c));
    return out;
}

// An inactive data set returns at once, so closing twice sends no second round of signals.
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

// If Post throws, the cursor stays on the edited row. currentChanged is sent only when the row
// really changes.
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

// At the last row the cursor stays where it is and only Eof is set. For example, with 3 rows at
// index 2, Next keeps index 2 and sets Eof.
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

// Eof is set even when rows exist. On an empty set the cursor goes to -1 with Bof set.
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

// Values are compared by their DisplayText, so an integer 5 finds the text "5". When nothing
// matches, the cursor does not move.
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

// A linear search; when two names differ only in case, the first one wins.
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
        throw UserError(QStringLiteral("字段“%1”不存在").arg(field));
    return c;
}

// An unknown field throws even when there is no current row. With no current row the answer is
// null.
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
    return RowCodec::decode(m_rows[row], col);
}

// Doubles use at most 15 significant digits, so 2.50 shows as "2.5". Booleans show as "1" or "0",
// dates as yyyy-MM-dd, and null as empty text.
QString Dataset::DisplayText(const QVariant &v)
{
    if (v.isNull())
        return {};
    switch (v.metaType().id()) {
    case QMetaType::Double:
        return QString::number(v.toDouble(), 'g', 15);
    case QMetaType::QDate:
        return v.toDate().toString(Qt::ISODate);
    case QMetaType::Bool:
        return v.toBool() ? QStringLiteral("1") : QStringLiteral("0");
    default:
        return v.toString();
    }
}

QString Dataset::TextAt(int row, int col) const { return DisplayText(ValueAt(row, col)); }
QString Dataset::AsString(const QString &field) const { return DisplayText(Value(field)); }

// Null reads as 0. A value that does not convert directly is parsed from its text and truncated
// toward zero, so "3.7" gives 3.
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
        throw UserError(QStringLiteral("“%1”不是有效的整数").arg(v.toString()));
    return qint64(d);
}

// Every non-null value is read through its text form; text that is not a number throws.
double Dataset::AsFloat(const QString &field) const
{
    const QVariant v = Value(field);
    if (v.isNull())
        return 0.0;
    bool ok = false;
    const double d = v.toString().trimmed().toDouble(&ok);
    if (!ok)
        throw UserError(QStringLiteral("“%1”不是有效的数值").arg(v.toString()));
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

// Any value that does not convert to a non-zero integer counts as false.
bool Dataset::AsBoolean(const QString &field) const
{
    const QVariant v = Value(field);
    return !v.isNull() && v.toLongLong() != 0;
}

bool Dataset::IsNull(const QString &field) const { return Value(field).isNull(); }

// Null stays null in every kind. Text columns get the DisplayText form, with dates as yyyy-MM-dd.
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
        // Boolean input is stored as 1 or 0. Whole numbers become doubles only for Real columns.
        if (id == QMetaType::Bool)
            return qlonglong(v.toBool() ? 1 : 0);
        if (id == QMetaType::Int || id == QMetaType::LongLong || id == QMetaType::UInt || id == QMetaType::ULongLong)
            return f.kind == FieldKind::Real ? QVariant(v.toDouble()) : QVariant(v.toLongLong());
        // A double going into an Integer or Boolean column is rounded, so 2.6 is stored as 3.
        if (id == QMetaType::Double)
            return f.kind == FieldKind::Real ? v : QVariant(qlonglong(qRound64(v.toDouble())));
        // Text is trimmed, and empty text stores null. Text that does not parse for the column's
        // kind throws and names the field.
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
        throw UserError(QStringLiteral("“%1”不是有效的数值（字段 %2）").arg(v.toString(), f.name));
    }
    // Dates are stored as yyyy-MM-dd text. An invalid QDate stores null, and a date-time keeps
    // only its date.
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
            throw UserError(QStringLiteral("“%1”不是有效的日期（字段 %2）").arg(v.toString(), f.name));
        return d.toString(Qt::ISODate);
    }
    }
    // Reached only for a kind the switch does not handle; the value passes through unchanged.
    return v;
}
