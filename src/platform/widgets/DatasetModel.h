#pragma once
#include "Dataset.h" // complete for the QPointer read inline below
#include <QAbstractTableModel>
#include <QIcon>
#include <QPointer>
#include <QVector>
#include <functional>

// One column of a grid on a data set.
struct GridColumn {
    QString name{};  // objectName of the column, e.g. "cxGridTableEmpColName"
    QString field{}; // data set field
    QString caption{};
    int width = 80;
    Qt::Alignment align = Qt::AlignLeft | Qt::AlignVCenter;
    bool visible = true;
    bool checkBox = false; // editable check box writing 0/1 into the field (posts at once)
    enum Footer { NoFooter, Count, Sum } footer = NoFooter;
    QString footerFormat{};  // FormatFloat format of the footer value, e.g. "共：####条"
    QString displayFormat{}; // optional FormatFloat format of the cells
    // Optional: text and picture of a cell from its value (image columns). When textOf
    // is set it replaces the usual text, displayFormat included.
    std::function<QString(const QVariant &)> textOf{};
    std::function<QIcon(const QVariant &)> iconOf{};
};

// A table model over a Dataset: one row per cached row, one column per GridColumn.
// It follows the data set's signals row by row; only the data set's reset resets it.
// Check-box columns are the only editable cells: setData writes 0/1 and posts.
class DatasetModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit DatasetModel(QObject *parent = nullptr);
    explicit DatasetModel(Dataset *ds, QObject *parent = nullptr);

    void setDataSet(Dataset *ds);
    Dataset *dataSet() const { return m_ds; }
    void setColumns(const QVector<GridColumn> &cols);
    const QVector<GridColumn> &columns() const { return m_cols; }
    int columnOf(const QString &name) const; // by column name, -1 if absent
    int fieldIndex(int column) const { return column >= 0 && column < m_fieldIdx.size() ? m_fieldIdx[column] : -1; }
    void setHeaderAlignment(Qt::Alignment a);

    QVariant value(int row, int column) const;
    QString text(int row, int column) const; // what the cell shows
    // True while a row is being inserted or removed: views moving their current
    // row then must not move the data set's cursor.
    bool isChanging() const { return m_changing > 0; }

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;

private:
    void resolveFields();
    void onReset();
    void onRowInserted(int row);
    void onRowAboutToBeRemoved(int row);
    void onRowRemoved(int row);
    void onRowUpdated(int row);

    QPointer<Dataset> m_ds;
    QVector<GridColumn> m_cols;
    QVector<int> m_fieldIdx;
    Qt::Alignment m_headerAlign = Qt::AlignLeft | Qt::AlignVCenter;
    int m_rows = 0; // rows the model has announced
    int m_changing = 0;
};
