#include "Dataset.h"
#include "RowCodec.h"
#include "RowSource.h"
#include "ServerSql.h"
#include "SqlFault.h"
#include "SqlRun.h"
#include "Transactions.h"
#include "UserError.h"
#include <QPointer>

// Editing a data set: the edit buffer, writes through to the table, the checks against
// other users' changes, and the undo journal of an open transaction.

using RowSource::quoted;

namespace {
[[noreturn]] void fail(const QString &text) { throw UserError(text); }

// A failed write: a fault of the data file is said once by its handler (nothing more is
// shown here), a full disk or read-only file gets its own text, anything else its own.
[[noreturn]] void failWrite(SqlFault::Kind kind, const QString &text)
{
    if (kind == SqlFault::Kind::Damaged || kind == SqlFault::Kind::DiskIo) {
        SqlFault::raise(kind);
        fail(QString());
    }
    // A lost connection once per command: an empty text is not shown again.
    if (kind == SqlFault::Kind::Lost && !SqlFault::sayLost())
        fail(QString());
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

// A value set back to what was read; an editor shows an empty column as an empty text.
bool unchanged(const QVariant &now, const QVariant &read)
{
    const auto empty = [](const QVariant &v) {
        return v.isNull() || (v.typeId() == QMetaType::QString && v.toString().isEmpty());
    };
    if (empty(now) || empty(read))
        return empty(now) && empty(read);
    return RowCodec::encode({now}) == RowCodec::encode({read});
}

// After a fault of the data file nothing more is written to it.
void refuseWhenHalted()
{
    if (SqlFault::halted())
        fail(QString());
}
} // namespace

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
    m_rows.append(RowCodec::encode(row));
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
    // A row another user deleted cannot be edited. Another user's changes are no reason to
    // refuse yet: Post refuses only when they touch a column this edit changes, and the
    // edit is measured against the row as this data set read it (what the user saw).
    if (!m_table.isEmpty() && m_keyCol >= 0 && !SqlFault::halted()) {
        QVariantList fresh;
        if (compareWithTable(m_cur, &fresh) == Fresh::Gone)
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
    m_rows[m_cur] = RowCodec::encode(row);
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
    QString sql = cols.isEmpty() ? QStringLiteral("INSERT INTO %1 DEFAULT VALUES").arg(quoted(m_table))
                                 : QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                                       .arg(quoted(m_table), cols.join(QLatin1Char(',')), marks.join(QLatin1Char(',')));
    const bool server = ServerSql::isServer(QSqlDatabase::database(m_connection, false));
    if (server)
        sql += QStringLiteral(" RETURNING ") + all.join(QLatin1Char(','));
    SqlRun::Rows back = write(m_connection, sql, values);
    if (!server) {
        try {
            back = SqlRun::run(
                QSqlDatabase::database(m_connection, false),
                QStringLiteral("SELECT %1 FROM %2 WHERE rowid=?").arg(all.join(QLatin1Char(',')), quoted(m_table)),
                {back.lastInsertId});
        } catch (const SqlFault::Error &) {
            return; // written; only the defaults are not shown
        }
    }
    if (!back.rows.isEmpty())
        for (int i = 0; i < map.size(); ++i)
            row[map[i]] = back.rows.first().value(i);
}

bool Dataset::writeUpdate(QVariantList &row)
{
    // Only the columns this edit changed are written, and only where the row still holds
    // what this data set read in them: another user's change to one of them is never
    // overwritten, and their change to any other column is kept. A value set back to what
    // was read is no change (editors set every field they show).
    QStringList sets, same;
    QVariantList values, read;
    for (int c = 0; c < m_fields.size(); ++c) {
        if (!m_fields[c].inTable || c == m_keyCol || !m_changed[c])
            continue;
        if (unchanged(row[c], m_before[c]))
            continue;
        const QString col = quoted(m_fields[c].name);
        sets << col + QStringLiteral("=?");
        values << row[c];
        same << col + QStringLiteral(" IS NOT DISTINCT FROM ?");
        read << m_before[c];
    }
    if (sets.isEmpty())
        return true;
    values << m_before[m_keyCol];
    values += read;
    const bool written = write(m_connection,
                               QStringLiteral("UPDATE %1 SET %2 WHERE %3=? AND %4")
                                   .arg(quoted(m_table), sets.join(QLatin1Char(',')), quoted(m_fields[m_keyCol].name),
                                        same.join(QStringLiteral(" AND "))),
                               values)
                             .changed
        > 0;
    if (written) {
        // The row as stored now: this edit's values with the other users' changes.
        try {
            QVariantList fresh;
            if (compareWithTable(m_cur, &fresh) != Fresh::Gone)
                for (int c = 0; c < m_fields.size(); ++c)
                    if (m_fields[c].inTable)
                        row[c] = fresh[c];
        } catch (const UserError &) {
            // written; only other users' changes are not shown yet
        }
    }
    return written;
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
    const SqlRun::Rows now = write(
        m_connection,
        QStringLiteral("SELECT %1 FROM %2 WHERE %3=?")
            .arg(cols.join(QLatin1Char(',')), quoted(m_table), quoted(m_fields[m_keyCol].name)),
        {ValueAt(at, m_keyCol)});
    if (now.rows.isEmpty())
        return Fresh::Gone;
    *fresh = rowValues(at);
    for (int i = 0; i < map.size(); ++i)
        (*fresh)[map[i]] = now.rows.first().value(i);
    // Compared in the packed form, where values read either way are alike.
    return RowCodec::encode(*fresh) == m_rows[at] ? Fresh::Same : Fresh::Changed;
}

bool Dataset::applyFresh(int at, Fresh how, const QVariantList &fresh)
{
    if (how == Fresh::Gone) {
        removeRow(at);
        return false;
    }
    if (how == Fresh::Changed) {
        const QVariantList before = rowValues(at);
        m_rows[at] = RowCodec::encode(fresh);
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
    if (m_cur >= 0 && m_cur < m_rows.size() && DisplayText(RowCodec::decode(m_rows[m_cur], m_keyCol)) == wanted)
        return m_cur;
    for (int r = 0; r < m_rows.size(); ++r)
        if (DisplayText(RowCodec::decode(m_rows[r], m_keyCol)) == wanted)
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

QVariant Dataset::KeyValue() const { return m_keyCol < 0 || m_cur < 0 ? QVariant() : ValueAt(m_cur, m_keyCol); }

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
        write(m_connection,
              QStringLiteral("DELETE FROM %1 WHERE %2=?").arg(quoted(m_table), quoted(m_fields[m_keyCol].name)),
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
