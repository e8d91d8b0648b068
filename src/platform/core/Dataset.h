#pragma once
#include <QDate>
#include <QHash>
#include <QObject>
#include <QStringList>
#include <QVariant>
#include <QVector>
#include <functional>

// A cached result set with a cursor, standing in for the query objects the windows
// work on. Rows are read whole on Open; Append/Edit/Post/Delete write the current
// row through to its table by its key, so a grid on the data set follows at once
// and nothing is re-queried.
class Dataset : public QObject {
    Q_OBJECT
public:
    enum class State { Inactive, Browse, Edit, Insert };
    enum class FieldKind { Text, Integer, Real, Date, Boolean };

    struct Field {
        QString name;
        FieldKind kind = FieldKind::Text;
        bool isKey = false;
        bool inTable = false; // a column of the write-through table
    };

    explicit Dataset(QObject *parent = nullptr);
    ~Dataset() override;

    // A server gives column names in lower case (it folds unquoted names); field names
    // read from it take the spelling given here (lower case → spelled), so windows,
    // reports and the designer see the same names as on the data file.
    static void setNameSpelling(const QHash<QString, QString> &spelling);

    // Runs a SELECT on the named connection with bound parameters. Throws
    // std::runtime_error on failure, leaving the data set closed.
    void Open(const QString &connection, const QString &sql, const QVariantList &params = {});
    void Close();
    bool Active() const { return m_state != State::Inactive; }
    State state() const { return m_state; }
    QString tableName() const { return m_table; }

    // Cursor. RecNo is 1-based (0 when empty); Eof/Bof behave as the classic data sets:
    // Next past the last row sets Eof, Prior before the first sets Bof, Last sets Eof.
    int RecordCount() const { return int(m_rows.size()); }
    int RecNo() const { return m_cur + 1; }
    int currentRow() const { return m_cur; }
    bool Eof() const { return m_eof; }
    bool Bof() const { return m_bof; }
    bool IsEmpty() const { return m_rows.isEmpty(); }
    void First();
    void Next();
    void Prior();
    void Last();
    void MoveTo(int row); // 0-based; out of range is ignored
    // Moves to the first row whose field equals value (exact, case-sensitive text compare).
    bool Locate(const QString &field, const QVariant &value);
    // The current row's key in its table (null without one), and the move back to the
    // row with that key: false, cursor unchanged, when the data set no longer holds it.
    QVariant KeyValue() const;
    bool LocateKey(const QVariant &key);

    // Fields of the current row (or of the row being edited or appended).
    int FieldCount() const { return int(m_fields.size()); }
    const Field &FieldAt(int col) const { return m_fields[col]; }
    int FieldIndex(const QString &name) const; // -1 if absent (names are case-insensitive)
    QStringList FieldNames() const;
    QVariant Value(const QString &field) const;
    QString AsString(const QString &field) const;
    qint64 AsInteger(const QString &field) const;
    double AsFloat(const QString &field) const;
    QDate AsDate(const QString &field) const;
    bool AsBoolean(const QString &field) const;
    bool IsNull(const QString &field) const;

    QVariant ValueAt(int row, int col) const;
    QString TextAt(int row, int col) const;
    static QString DisplayText(const QVariant &v);

    // Editing. SetField works in Edit or Insert state; Post converts every changed value
    // to its column's kind and writes it. A value a column cannot read refuses the whole
    // post: the row goes back to what it was and a UserError says why.
    //
    // Other users may change the table meanwhile. Edit reads the row again by its key,
    // and Post writes only while the table still holds the values this data set read
    // (every column of the table it holds). Where another user got there first, the
    // change is refused with a UserError (StaleText/DeletedText): a changed row takes
    // the other user's values, a deleted one leaves the data set. Delete of a row that
    // is already gone just removes it.
    void Append();
    void Edit();
    // Edit of the row with key (the one an editor opened on), wherever the cursor is
    // now; refused with DeletedText when the data set no longer holds that row.
    void EditKey(const QVariant &key);
    void SetField(const QString &field, const QVariant &value);
    void Post();
    void Cancel();
    void Delete();

    // Reads the current row again from its table (an editor opening on it starts from
    // the values stored now). False when another user deleted it: it leaves the data set.
    bool Refresh();

    static QString StaleText();
    static QString DeletedText();

signals:
    void reset();              // opened or closed
    void rowInserted(int row); // a row appended (pending until posted)
    void rowAboutToBeRemoved(int row);
    void rowRemoved(int row);
    void rowUpdated(int row, const QVariantList &before); // values of a row changed
    void currentChanged(int row);
    void stateChanged();

private:
    void adopt(const QString &connection, const QString &table, QVector<Field> fields, QVector<QByteArray> rows,
               int keyCol);
    int fieldOrThrow(const QString &field) const;
    QVariant convert(const Field &f, const QVariant &v) const;
    void setCurrent(int row);
    void writeInsert(QVariantList &row);
    bool writeUpdate(QVariantList &row); // false: a changed column no longer holds m_before
    // Row at against its row in the table: *fresh gets it with the table's values.
    enum class Fresh { Same, Changed, Gone };
    Fresh compareWithTable(int at, QVariantList *fresh) const;
    bool applyFresh(int at, Fresh how, const QVariantList &fresh); // false: removed
    int rowOfKey(const QVariant &key) const;
    // Another user changed or deleted the row with key: ends any transaction, brings the
    // row in line with the table and throws the UserError saying so.
    [[noreturn]] void refuseStale(const QVariant &key);
    void finishEdit();
    QVariantList rowValues(int row) const;
    void removeRow(int at);
    // Keeps a step that puts this change back if the open transaction rolls back.
    void journal(std::function<void(Dataset &)> undo);
    bool editing() const { return m_state == State::Edit || m_state == State::Insert; }

    QString m_connection;
    QString m_table;
    int m_keyCol = -1;
    QVector<Field> m_fields;
    // Rows are kept packed (RowCodec): a large register costs a fraction of what one
    // QVariant per cell would.
    QVector<QByteArray> m_rows;
    QVariantList m_buf; // the current row's values while it is edited or appended
    int m_cur = -1;
    bool m_eof = true;
    bool m_bof = true;
    State m_state = State::Inactive;
    QVariantList m_before;   // the row before Edit
    QVector<bool> m_changed; // fields set since Edit/Append
    int m_generation = 0;    // counts opens and closes: undo steps keep to one reading
};
