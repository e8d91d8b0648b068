/*
 * Adapts a Dataset to Qt's table model. Each GridColumn becomes a column whose field is looked up
 * once as a data set field index, and each cached data set row becomes a row. The data set's
 * signals drive the model: attaching a data set or a data set reset resets the whole model,
 * inserts and removes are passed on one row at a time with m_changing raised around them, and
 * updates repaint the whole row. Cells are read through value() and text(). setData, which works
 * only on check-box cells, moves the cursor, edits, writes 0 or 1 and posts inside the general
 * error handler.
 */
#include "DatasetModel.h"
#include "Dataset.h"
#include "ErrorHandler.h"
#include "FormatFloat.h"

DatasetModel::DatasetModel(QObject *parent) : QAbstractTableModel(parent) {}

DatasetModel::DatasetModel(Dataset *ds, QObject *parent) : QAbstractTableModel(parent) { setDataSet(ds); }

void DatasetModel::setDataSet(Dataset *ds)
{
    // Setting the same data set again returns before the reset, so views keep their state.
    if (ds == m_ds)
        return;
    beginResetModel();
    // Cuts every connection from the old data set to this model, so its row signals can no longer
    // change m_rows.
    if (m_ds)
        disconnect(m_ds, nullptr, this, nullptr);
    m_ds = ds;
    if (ds) {
        connect(ds, &Dataset::reset, this, &DatasetModel::onReset);
        connect(ds, &Dataset::rowInserted, this, &DatasetModel::onRowInserted);
        connect(ds, &Dataset::rowAboutToBeRemoved, this, &DatasetModel::onRowAboutToBeRemoved);
        connect(ds, &Dataset::rowRemoved, this, &DatasetModel::onRowRemoved);
        connect(ds, &Dataset::rowUpdated, this, &DatasetModel::onRowUpdated);
        // A data set destroyed under the model drops the row count to zero through a full reset,
        // so views stop asking for its rows.
        connect(ds, &QObject::destroyed, this, [this] {
            beginResetModel();
            m_rows = 0;
            endResetModel();
        });
    }
    m_rows = ds ? ds->RecordCount() : 0;
    // Field indexes depend on both the columns and the data set, so both setters and onReset look
    // them up again.
    resolveFields();
    endResetModel();
}

void DatasetModel::setColumns(const QVector<GridColumn> &cols)
{
    beginResetModel();
    m_cols = cols;
    resolveFields();
    endResetModel();
}

int DatasetModel::columnOf(const QString &name) const
{
    for (int c = 0; c < m_cols.size(); ++c)
        if (m_cols[c].name == name)
            return c;
    return -1;
}

void DatasetModel::setHeaderAlignment(Qt::Alignment a)
{
    m_headerAlign = a;
    if (!m_cols.isEmpty())
        emit headerDataChanged(Qt::Horizontal, 0, int(m_cols.size()) - 1);
}

void DatasetModel::resolveFields()
{
    m_fieldIdx.clear();
    // One entry per column, -1 when there is no data set or the field is not found; fieldIndex()
    // also gives -1 for a column outside the list.
    for (const auto &c : m_cols)
        m_fieldIdx << (m_ds ? m_ds->FieldIndex(c.field) : -1);
}

void DatasetModel::onReset()
{
    beginResetModel();
    m_rows = m_ds->RecordCount();
    resolveFields();
    endResetModel();
}

void DatasetModel::onRowInserted(int row)
{
    // The counter stays raised while views handle rowsInserted, so isChanging() reports the insert
    // to them.
    ++m_changing;
    beginInsertRows({}, row, row);
    ++m_rows;
    endInsertRows();
    --m_changing;
}

// A removal spans two signals: rows are announced here and ended in onRowRemoved, with m_changing
// raised in between, so every rowAboutToBeRemoved must be followed by rowRemoved.
void DatasetModel::onRowAboutToBeRemoved(int row)
{
    ++m_changing;
    beginRemoveRows({}, row, row);
}

void DatasetModel::onRowRemoved(int)
{
    --m_rows;
    endRemoveRows();
    --m_changing;
}

void DatasetModel::onRowUpdated(int row)
{
    // Without columns index() would be invalid, so no change is sent.
    if (!m_cols.isEmpty())
        emit dataChanged(index(row, 0), index(row, int(m_cols.size()) - 1));
}

int DatasetModel::rowCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : m_rows; }

int DatasetModel::columnCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : int(m_cols.size()); }

QVariant DatasetModel::value(int row, int column) const
{
    if (!m_ds)
        return {};
    return m_ds->ValueAt(row, fieldIndex(column));
}

QString DatasetModel::text(int row, int column) const
{
    if (column < 0 || column >= m_cols.size() || row < 0 || row >= m_rows)
        return {};
    const GridColumn &c = m_cols[column];
    const QVariant v = value(row, column);
    // textOf wins over everything. A check-box cell shows no text, because its box comes from
    // CheckStateRole. displayFormat is used only when the value parses as a number: " 12.5 " is
    // trimmed and formatted, while "abc" falls through to Dataset::DisplayText.
    if (c.textOf)
        return c.textOf(v);
    if (c.checkBox)
        return {};
    if (!c.displayFormat.isEmpty() && !v.isNull()) {
        bool ok = false;
        const double d = v.toString().trimmed().toDouble(&ok);
        if (ok)
            return FormatFloat(c.displayFormat, d);
    }
    return Dataset::DisplayText(v);
}

QVariant DatasetModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows)
        return {};
    const GridColumn &c = m_cols[index.column()];
    switch (role) {
    case Qt::DisplayRole:
        return text(index.row(), index.column());
    case Qt::TextAlignmentRole:
        return QVariant::fromValue(c.align);
    case Qt::CheckStateRole:
        if (c.checkBox) {
            const QVariant v = value(index.row(), index.column());
            return (!v.isNull() && v.toString().trimmed().toDouble() != 0) ? Qt::Checked : Qt::Unchecked;
        }
        return {};
    case Qt::DecorationRole:
        if (c.iconOf)
            return c.iconOf(value(index.row(), index.column()));
        return {};
    default:
        return {};
    }
}

QVariant DatasetModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || section < 0 || section >= m_cols.size())
        return {};
    if (role == Qt::DisplayRole)
        return m_cols[section].caption;
    if (role == Qt::TextAlignmentRole)
        return QVariant::fromValue(m_headerAlign);
    return {};
}

Qt::ItemFlags DatasetModel::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
    // A check box whose field did not resolve is shown but cannot be toggled.
    if (m_cols[index.column()].checkBox && fieldIndex(index.column()) >= 0)
        f |= Qt::ItemIsUserCheckable;
    return f;
}

bool DatasetModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (!index.isValid() || role != Qt::CheckStateRole || !m_ds || !(flags(index) & Qt::ItemIsUserCheckable))
        return false;
    // Only Qt::Checked writes 1; any other state, partial included, writes 0.
    const int on = value.toInt() == Qt::Checked ? 1 : 0;
    bool done = false;
    // A post the database refuses is shown and leaves the row as it was.
    ErrorHandler::guarded([&] {
        m_ds->MoveTo(index.row());
        // If the cursor did not land on the clicked row, nothing is edited and setData returns
        // false.
        if (m_ds->currentRow() != index.row())
            return;
        m_ds->Edit();
        m_ds->SetField(m_cols[index.column()].field, on);
        m_ds->Post();
        // Set only once Post returns. An exception from Edit, SetField or Post is shown by
        // guarded, and setData then reports false.
        done = true;
    });
    return done;
}
