#pragma once
#include "DatasetModel.h"
#include "GridExport.h"
#include <QWidget>
#include <functional>

class Dataset;
class QAction;
class QMenu;
class QTimer;
class QTableView;
class QModelIndex;
class GridView;
class GridFooter;
class GridDelegate;
class GroupedModel;

// The grid every list window uses: read-only columns bound to data set fields, a row
// indicator, 19 px rows, an empty text, a footer with counts and sums, a pop-up menu,
// a per-row style hook, check-box columns and grouping by one field. Its current row
// and the data set's cursor are the same thing.
//
// Rows in the API (cellText, the signals, the style hook) are data set rows. With
// grouping the view also shows group rows; dataRowAt() maps a view row back.
class DataGrid : public QWidget {
    Q_OBJECT
public:
    using StyleHook = std::function<void(int row, QFont &font, QColor &text, QColor &background)>;

    explicit DataGrid(QWidget *parent = nullptr);
    ~DataGrid() override;

    void setDataSet(Dataset *ds);
    Dataset *dataSet() const;
    void setColumns(const QVector<GridColumn> &cols);
    const QVector<GridColumn> &columns() const;
    void setEmptyText(const QString &text);
    QString emptyText() const;
    void setRowHeight(int px);
    int rowHeight() const;
    void setFooterVisible(bool on);
    bool footerVisible() const;
    void setHeaderAlignment(Qt::Alignment a);
    void setColumnsFillWidth(bool on);
    void setPopupMenu(QMenu *menu);
    void setGroupBy(const QString &field); // empty: no grouping
    // Called while a data row is drawn: font and text start as the grid's, background
    // invalid (keep the grid's). The selected row keeps the selection colours and font
    // but shows a struck-out font struck out.
    void setContentStyle(StyleHook hook);
    void setCellHints(bool on); // a cell whose text does not fit shows it as a tooltip
    // Every grid's pop-up menu ends with "导出到Excel" and "导出CSV" (a grid without a menu
    // gets one with just these); pickers of account sets turn it off.
    void setExportable(bool on);
    // The columns shown in their order, the data rows in view order and the footer as a
    // last row when it shows anything.
    ExportTable exportTable() const;
    // Asks for a file and writes the list to it; false when cancelled or refused.
    bool exportList(bool excel);

    QString footerText(const QString &columnName) const;
    QString cellText(int row, const QString &columnName) const;
    int rowCount() const;
    QTableView *view() const; // a QTableView also when grouped (group rows span the row)
    DatasetModel *model() const { return m_model; }
    QWidget *footerWidget() const;
    QRect footerCellRect(int column) const; // where a column's summary is drawn, footer coordinates
    QMenu *popupMenu() const;               // the menu a right click opens, nullptr for none
    int dataRowAt(int viewRow) const;       // -1 for a group row
    int viewRowOf(int dataRow) const;
    QString groupTextAt(int viewRow) const; // "" unless a group row

signals:
    void cellClicked(int row, const QString &columnName);
    void cellDoubleClicked(int row, const QString &columnName); // left button only

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    friend class GridView;
    friend class GridDelegate;
    void applyColumns();
    void fitColumns();
    void selectCurrent();
    void onViewCurrentChanged(const QModelIndex &current);
    void updateSpans();
    QModelIndex toModel(const QModelIndex &viewIndex) const;
    void styleRow(int dataRow, QFont &font, QColor &text, QColor &background) const;
    void placeExportActions();
    ExportCell exportCell(int dataRow, int column) const;

    DatasetModel *m_model;
    GroupedModel *m_grouped = nullptr;
    GridView *m_view;
    GridFooter *m_footer;
    GridDelegate *m_delegate;
    QTimer *m_scrollTimer;
    QMenu *m_menu = nullptr;
    QMenu *m_exportMenu = nullptr; // the grid's own menu when it has none
    QAction *m_exportSeparator;
    QAction *m_exportXlsx;
    QAction *m_exportCsv;
    bool m_exportable = true;
    StyleHook m_style;
    QString m_emptyText;
    QString m_groupField;
    int m_rowHeight = 19;
    bool m_fill = false;
    bool m_cellHints = false;
    bool m_syncing = false;
};
