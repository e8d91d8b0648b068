/*
 * Builds the tree a screen reader walks for a DataGrid, through a factory that install() registers
 * once with QAccessible. The factory answers for the grid itself, for its table view and for its
 * footer widget, and recognises the view and footer only when their parent is the DataGrid. The
 * view becomes a GridTable whose children are the header cells followed by the data cells over the
 * shown columns, numbered (row + 1) × shown-column count + shown position. cellIndex uses the same
 * sum, so event indexes match the tree. Cells and footer texts are made on first request,
 * registered with QAccessible, cached by position and deleted with their owner, and they query the
 * view on every call.
 */
#include "GridAccessible.h"
#include "DataGrid.h"
#include "Dataset.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QHash>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QMenu>
#include <QPointer>
#include <QTableView>

namespace {
// The factory's test for a grid part: a null object, or one whose parent is not a DataGrid, yields
// null, so the view and footer must be direct children of the grid.
DataGrid *gridOf(QObject *o) { return o ? qobject_cast<DataGrid *>(o->parent()) : nullptr; }

// The model columns a user sees, left to right.
QList<int> shownColumns(const DataGrid *grid)
{
    QList<int> out;
    const QTableView *v = grid->view();
    const QHeaderView *h = v->horizontalHeader();
    // With no model there are no columns, so every table query below sees an empty grid.
    const int n = v->model() ? v->model()->columnCount() : 0;
    // Walks the visual positions and maps each to its model column, so the list follows the
    // header's order after moves: with four columns in the visual order 2, 0, 1, 3 and column 1
    // hidden, the result is [2, 0, 3].
    for (int visual = 0; visual < n; ++visual) {
        const int c = h->logicalIndex(visual);
        if (!v->isColumnHidden(c))
            out << c;
    }
    return out;
}

// Only the top-left corner is mapped to screen coordinates; the size carries over unchanged.
QRect globalRect(const QWidget *w, const QRect &local) { return QRect(w->mapToGlobal(local.topLeft()), local.size()); }

class GridTable;

// One header or data cell of the table; it reads the view live, so it never goes stale.
class GridCell : public QAccessibleInterface, public QAccessibleTableCellInterface {
public:
    // row is the view row, with -1 for the column header. shown is a position among the shown
    // columns, not a model column, so a cell follows whatever column currently sits at that
    // position.
    GridCell(const GridTable *table, int row, int shown) : m_table(table), m_row(row), m_shown(shown) {}

    bool isValid() const override;
    QObject *object() const override { return nullptr; }
    QAccessibleInterface *childAt(int, int) const override { return nullptr; }
    QAccessibleInterface *parent() const override;
    QAccessibleInterface *child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface *) const override { return -1; }
    QString text(QAccessible::Text t) const override;
    void setText(QAccessible::Text, const QString &) override {}
    QRect rect() const override;
    QAccessible::Role role() const override;
    QAccessible::State state() const override;
    // Only the table-cell interface is offered; any other interface query gets null.
    void *interface_cast(QAccessible::InterfaceType t) override
    {
        return t == QAccessible::TableCellInterface ? static_cast<QAccessibleTableCellInterface *>(this) : nullptr;
    }

    bool isSelected() const override;
    QList<QAccessibleInterface *> columnHeaderCells() const override;
    QList<QAccessibleInterface *> rowHeaderCells() const override { return {}; }
    int columnIndex() const override { return m_shown; }
    int rowIndex() const override { return m_row; } // -1: the column header
    int columnExtent() const override { return 1; }
    int rowExtent() const override { return 1; }
    QAccessibleInterface *table() const override;

private:
    // index() is null for the header row, for a missing model, or for a position beyond the shown
    // columns.
    QModelIndex index() const;
    int column() const; // model column, -1 once gone

    const GridTable *m_table;
    int m_row;
    int m_shown;
};

// The grid's view as a table: column headers first, then the cells row by row, all over
// the shown columns only.
class GridTable : public QAccessibleWidget, public QAccessibleTableInterface {
public:
    // The grid is held by QPointer, so shown() turns empty once the grid is destroyed.
    GridTable(QTableView *view, DataGrid *grid) : QAccessibleWidget(view, QAccessible::Table), m_grid(grid) {}
    // Every cell registered by cell() is unregistered here, since the cells point back at this
    // table.
    ~GridTable() override
    {
        for (QAccessible::Id id : std::as_const(m_cells))
            QAccessible::deleteAccessibleInterface(id);
    }

    QTableView *view() const { return static_cast<QTableView *>(widget()); }
    DataGrid *grid() const { return m_grid; }
    QList<int> shown() const { return m_grid ? shownColumns(m_grid) : QList<int>(); }

    // Row -1 maps to 0 in the high half of the key, so header cells never collide with data cells:
    // row 0, shown column 2 gives (1 << 32) | 2. A cached id returns its registered interface;
    // otherwise the cell is created and registered once.
    QAccessibleInterface *cell(int row, int shownCol) const
    {
        const quint64 key = (quint64(quint32(row + 1)) << 32) | quint32(shownCol);
        if (auto it = m_cells.constFind(key); it != m_cells.constEnd())
            return QAccessible::accessibleInterface(*it);
        auto *c = new GridCell(this, row, shownCol);
        m_cells.insert(key, QAccessible::registerAccessibleInterface(c));
        return c;
    }

    void *interface_cast(QAccessible::InterfaceType t) override
    {
        if (t == QAccessible::TableInterface)
            return static_cast<QAccessibleTableInterface *>(this);
        return QAccessibleWidget::interface_cast(t);
    }
    // There is one extra row of children for the headers: three shown columns and ten rows give 3
    // × 11 = 33 children.
    int childCount() const override
    {
        const int cols = int(shown().size());
        return cols * (rowCount() + 1);
    }
    QAccessibleInterface *child(int index) const override
    {
        const int cols = int(shown().size());
        if (index < 0 || cols == 0 || index >= childCount())
            return nullptr;
        // Indexes 0 to cols - 1 are the header cells (row -1). With three columns, index 4 is row
        // 0, shown column 1.
        return cell(index / cols - 1, index % cols);
    }
    // This is the inverse of child(): any table cell of this table maps back to the same number.
    int indexOfChild(const QAccessibleInterface *child) const override
    {
        const QAccessibleTableCellInterface *c = child ? const_cast<QAccessibleInterface *>(child)->tableCellInterface()
                                                       : nullptr;
        if (!c || c->table() != this)
            return -1;
        return (c->rowIndex() + 1) * int(shown().size()) + c->columnIndex();
    }
    // A point over the header band gives a header cell, and any other point gives the cell under
    // it in the viewport. A point on empty space, or on a column missing from the shown list,
    // gives null.
    QAccessibleInterface *childAt(int x, int y) const override
    {
        const QTableView *v = view();
        const QPoint header = v->horizontalHeader()->mapFromGlobal(QPoint(x, y));
        const QList<int> cols = shown();
        if (v->horizontalHeader()->rect().contains(header)) {
            const int c = cols.indexOf(v->horizontalHeader()->logicalIndexAt(header));
            return c >= 0 ? cell(-1, c) : nullptr;
        }
        const QModelIndex idx = v->indexAt(v->viewport()->mapFromGlobal(QPoint(x, y)));
        const int c = idx.isValid() ? int(cols.indexOf(idx.column())) : -1;
        return c >= 0 ? cell(idx.row(), c) : nullptr;
    }
    // The focused child follows the view's current index, and is null when that index lies in a
    // hidden column.
    QAccessibleInterface *focusChild() const override
    {
        const QModelIndex cur = view()->currentIndex();
        const int c = cur.isValid() ? int(shown().indexOf(cur.column())) : -1;
        return c >= 0 ? cell(cur.row(), c) : nullptr;
    }

    QAccessibleInterface *caption() const override { return nullptr; }
    QAccessibleInterface *summary() const override { return nullptr; }
    // column here is a shown position, matching columnCount(), which counts shown columns only.
    QAccessibleInterface *cellAt(int row, int column) const override
    {
        if (row < 0 || row >= rowCount() || column < 0 || column >= columnCount())
            return nullptr;
        return cell(row, column);
    }
    // Selection is counted by whole rows, so the count is rows times shown columns.
    int selectedCellCount() const override { return selectedRowCount() * columnCount(); }
    QList<QAccessibleInterface *> selectedCells() const override
    {
        QList<QAccessibleInterface *> out;
        for (int r : selectedRows())
            for (int c = 0; c < columnCount(); ++c)
                out << cell(r, c);
        return out;
    }
    QString columnDescription(int column) const override
    {
        const QList<int> cols = shown();
        if (column < 0 || column >= cols.size() || !view()->model())
            return {};
        return view()->model()->headerData(cols[column], Qt::Horizontal).toString();
    }
    QString rowDescription(int) const override { return {}; }
    int selectedColumnCount() const override { return 0; }
    int selectedRowCount() const override { return int(selectedRows().size()); }
    int columnCount() const override { return int(shown().size()); }
    int rowCount() const override { return view()->model() ? view()->model()->rowCount() : 0; }
    QList<int> selectedColumns() const override { return {}; }
    // Rows come from the selection model's full-row selection, checked on the first shown column,
    // or on 0 when none is shown.
    QList<int> selectedRows() const override
    {
        QList<int> out;
        if (const QItemSelectionModel *sel = view()->selectionModel())
            for (const QModelIndex &i : sel->selectedRows(shown().value(0, 0)))
                out << i.row();
        return out;
    }
    bool isColumnSelected(int) const override { return false; }
    bool isRowSelected(int row) const override
    {
        const QItemSelectionModel *sel = view()->selectionModel();
        return sel && sel->isRowSelected(row, {});
    }
    // Selecting sets the view's current index to the row's first shown column rather than writing
    // to the selection model. It fails on an out-of-range row or when no column is shown.
    bool selectRow(int row) override
    {
        if (row < 0 || row >= rowCount() || shown().isEmpty())
            return false;
        view()->setCurrentIndex(view()->model()->index(row, shown().first()));
        return true;
    }
    bool selectColumn(int) override { return false; }
    bool unselectRow(int) override { return false; } // one row is always current
    bool unselectColumn(int) override { return false; }
    // Change events are not needed, because cells read the model on each query.
    void modelChange(QAccessibleTableModelChangeEvent *) override {}

private:
    QPointer<DataGrid> m_grid;
    // The cache is mutable because cells are created on demand from const queries.
    mutable QHash<quint64, QAccessible::Id> m_cells;
};

// Maps the shown position to its model column at the time of the call, giving -1 once fewer
// columns are shown.
int GridCell::column() const { return m_table->shown().value(m_shown, -1); }

QModelIndex GridCell::index() const
{
    const QAbstractItemModel *m = m_table->view()->model();
    const int c = column();
    return m && c >= 0 && m_row >= 0 ? m->index(m_row, c) : QModelIndex();
}

// Header cells stay valid while their position is shown. Data cells also need a model index, so a
// row past the model's end makes the cell invalid.
bool GridCell::isValid() const
{
    if (!m_table->isValid() || column() < 0)
        return false;
    return m_row == -1 || index().isValid();
}

QAccessibleInterface *GridCell::parent() const { return const_cast<GridTable *>(m_table); }
QAccessibleInterface *GridCell::table() const { return parent(); }

// A data cell reads as a check box only when dataRowAt gives a non-negative row for its view row
// and its column has checkBox set.
QAccessible::Role GridCell::role() const
{
    if (m_row < 0)
        return QAccessible::ColumnHeader;
    const DataGrid *g = m_table->grid();
    const int c = column();
    if (g && c >= 0 && g->dataRowAt(m_row) >= 0 && g->columns().value(c).checkBox)
        return QAccessible::CheckBox;
    return QAccessible::Cell;
}

// Only Name and Value are answered; for a plain cell both carry the displayed text.
QString GridCell::text(QAccessible::Text t) const
{
    if (t != QAccessible::Name && t != QAccessible::Value)
        return {};
    const QAbstractItemModel *m = m_table->view()->model();
    if (!m)
        return {};
    // A header cell has a name, its header caption, but no value.
    if (m_row < 0)
        return t == QAccessible::Name ? m->headerData(column(), Qt::Horizontal).toString() : QString();
    const QModelIndex i = index();
    if (role() == QAccessible::CheckBox) // the box is drawn, not its 0/1
        return t == QAccessible::Name ? m_table->columnDescription(m_shown) : QString();
    return i.data(Qt::DisplayRole).toString();
}

// Header rectangles come from the section's viewport position, which follows horizontal scrolling.
// Data cells use the view's visual rectangle, which is empty for an invalid index.
QRect GridCell::rect() const
{
    const QTableView *v = m_table->view();
    if (m_row < 0) {
        const QHeaderView *h = v->horizontalHeader();
        const int c = column();
        return globalRect(h, QRect(h->sectionViewportPosition(c), 0, h->sectionSize(c), h->height()));
    }
    return globalRect(v->viewport(), v->visualRect(index()));
}

// A cell counts as invisible and offscreen when the view is hidden or its rectangle lies outside
// the header band or viewport, which covers scrolled-away cells. Focus needs both view focus and
// the cell being the current index.
QAccessible::State GridCell::state() const
{
    QAccessible::State s;
    const QTableView *v = m_table->view();
    const QRect r = rect();
    const QRect area = m_row < 0 ? globalRect(v->horizontalHeader(), v->horizontalHeader()->rect())
                                 : globalRect(v->viewport(), v->viewport()->rect());
    s.invisible = !v->isVisible() || !r.intersects(area);
    s.offscreen = s.invisible;
    if (m_row >= 0) {
        s.selectable = true;
        s.focusable = true;
        s.selected = isSelected();
        s.focused = v->hasFocus() && v->currentIndex() == index();
        if (role() == QAccessible::CheckBox) {
            s.checkable = true;
            // checked comes from the model's check-state role, not from the display text.
            s.checked = index().data(Qt::CheckStateRole).toInt() == Qt::Checked;
        }
    }
    return s;
}

bool GridCell::isSelected() const
{
    const QItemSelectionModel *sel = m_table->view()->selectionModel();
    return m_row >= 0 && sel && sel->isSelected(index());
}

// Each data cell reports the header cell at its shown position; header cells report none.
QList<QAccessibleInterface *> GridCell::columnHeaderCells() const
{
    return m_row < 0 ? QList<QAccessibleInterface *>() : QList<QAccessibleInterface *>{m_table->cell(-1, m_shown)};
}

// One summary of the footer, named after its column: "工程编号 合计" reads "共：2个".
class FooterCell : public QAccessibleInterface, public QAccessibleTextInterface {
public:
    // shownIndex is a position among the summary columns. The grid is held by QPointer, so isValid
    // turns false once it is gone.
    FooterCell(QAccessibleInterface *footer, DataGrid *grid, int shownIndex)
        : m_footer(footer), m_grid(grid), m_shown(shownIndex)
    {
    }
    bool isValid() const override { return m_grid && column() >= 0; }
    QObject *object() const override { return nullptr; }
    QAccessibleInterface *childAt(int, int) const override { return nullptr; }
    QAccessibleInterface *parent() const override { return m_footer; }
    QAccessibleInterface *child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface *) const override { return -1; }
    // Name is the column caption plus " 合计"; Value and Description are the grid's footer text for
    // the column's name.
    QString text(QAccessible::Text t) const override
    {
        const int c = column();
        if (c < 0)
            return {};
        const GridColumn &col = m_grid->columns()[c];
        if (t == QAccessible::Name)
            return col.caption + QStringLiteral(" 合计");
        if (t == QAccessible::Value || t == QAccessible::Description)
            return m_grid->footerText(col.name);
        return {};
    }
    void setText(QAccessible::Text, const QString &) override {}
    QRect rect() const override
    {
        const int c = column();
        return c < 0 ? QRect() : globalRect(m_grid->footerWidget(), m_grid->footerCellRect(c));
    }
    QAccessible::Role role() const override { return QAccessible::StaticText; }
    void *interface_cast(QAccessible::InterfaceType t) override
    {
        return t == QAccessible::TextInterface ? static_cast<QAccessibleTextInterface *>(this) : nullptr;
    }
    // Read-only text: the summary as drawn, so a screen reader reading text finds it.
    void selection(int, int *start, int *end) const override { *start = *end = 0; }
    int selectionCount() const override { return 0; }
    void addSelection(int, int) override {}
    void removeSelection(int) override {}
    void setSelection(int, int, int) override {}
    int cursorPosition() const override { return 0; }
    void setCursorPosition(int) override {}
    // Offsets index into the value: text(0, 2) of "共：2个" is "共：".
    QString text(int start, int end) const override { return value().mid(start, end - start); }
    int characterCount() const override { return int(value().size()); }
    // There is no per-character geometry; every character reports the whole cell rectangle.
    QRect characterRect(int) const override { return rect(); }
    int offsetAtPoint(const QPoint &) const override { return -1; }
    void scrollToSubstring(int, int) override {}
    QString attributes(int, int *start, int *end) const override
    {
        *start = 0;
        *end = characterCount();
        return {};
    }
    QAccessible::State state() const override
    {
        QAccessible::State s;
        s.readOnly = true;
        const QWidget *f = m_grid->footerWidget();
        s.invisible = !f->isVisible() || !rect().intersects(globalRect(f, f->rect()));
        s.offscreen = s.invisible;
        return s;
    }
    int column() const;

private:
    QString value() const { return text(QAccessible::Value); }
    QAccessibleInterface *m_footer;
    QPointer<DataGrid> m_grid;
    int m_shown; // index among the shown columns that carry a summary
};

// Lists the shown columns whose definition has a footer summary, in visual order; position i here
// is what FooterCell i reads.
QList<int> summaryColumns(const DataGrid *grid)
{
    QList<int> out;
    for (int c : shownColumns(grid))
        if (grid->columns().value(c).footer != GridColumn::NoFooter)
            out << c;
    return out;
}

// Gives -1 once the grid is gone or once fewer summary columns are shown than the cell's position.
int FooterCell::column() const { return m_grid ? summaryColumns(m_grid).value(m_shown, -1) : -1; }

// The footer strip: one text per summary of a shown column.
class GridFooterAccessible : public QAccessibleWidget {
public:
    GridFooterAccessible(QWidget *footer, DataGrid *grid)
        : QAccessibleWidget(footer, QAccessible::Footer, QStringLiteral("合计")), m_grid(grid)
    {
    }
    ~GridFooterAccessible() override
    {
        for (QAccessible::Id id : std::as_const(m_cells))
            QAccessible::deleteAccessibleInterface(id);
    }
    int childCount() const override { return m_grid ? int(summaryColumns(m_grid).size()) : 0; }
    // All cells up to index are created on request, so m_cells[i] always holds the cell for
    // position i. Surplus cells stay cached when the count drops.
    QAccessibleInterface *child(int index) const override
    {
        if (index < 0 || index >= childCount())
            return nullptr;
        while (m_cells.size() <= index) {
            auto *cell = new FooterCell(const_cast<GridFooterAccessible *>(this), m_grid, int(m_cells.size()));
            m_cells << QAccessible::registerAccessibleInterface(cell);
        }
        return QAccessible::accessibleInterface(m_cells[index]);
    }
    // A cached cell whose position is now at or beyond childCount is reported as not a child.
    int indexOfChild(const QAccessibleInterface *child) const override
    {
        for (int i = 0; i < m_cells.size(); ++i)
            if (QAccessible::accessibleInterface(m_cells[i]) == child)
                return i < childCount() ? i : -1;
        return -1;
    }
    // Linear search over each footer cell's screen rectangle.
    QAccessibleInterface *childAt(int x, int y) const override
    {
        for (int i = 0; i < childCount(); ++i)
            if (child(i)->rect().contains(x, y))
                return child(i);
        return nullptr;
    }

private:
    QPointer<DataGrid> m_grid;
    mutable QList<QAccessible::Id> m_cells;
};

// The grid itself: its view and footer as usual, and its pop-up menu while it is open
// (a pop-up is a window of its own that the application's list of windows leaves out).
class DataGridAccessible : public QAccessibleWidget {
public:
    explicit DataGridAccessible(DataGrid *grid) : QAccessibleWidget(grid, QAccessible::Grouping) {}
    DataGrid *grid() const { return static_cast<DataGrid *>(widget()); }
    // The menu only counts while it is visible, so the child count changes as it opens and closes.
    QMenu *openMenu() const
    {
        QMenu *m = grid()->popupMenu();
        return m && m->isVisible() ? m : nullptr;
    }
    // The open menu is appended after the widget's own children, at the index equal to their
    // count.
    int childCount() const override { return QAccessibleWidget::childCount() + (openMenu() ? 1 : 0); }
    QAccessibleInterface *child(int index) const override
    {
        const int own = QAccessibleWidget::childCount();
        if (index == own && openMenu())
            return QAccessible::queryAccessibleInterface(openMenu());
        return QAccessibleWidget::child(index);
    }
    int indexOfChild(const QAccessibleInterface *child) const override
    {
        if (child && openMenu() && child->object() == openMenu())
            return QAccessibleWidget::childCount();
        return QAccessibleWidget::indexOfChild(child);
    }
};

// Any object other than a DataGrid, its view or its footer gets null, which leaves Qt to build its
// usual interface.
QAccessibleInterface *factory(const QString &, QObject *object)
{
    if (auto *grid = qobject_cast<DataGrid *>(object))
        return new DataGridAccessible(grid);
    DataGrid *grid = gridOf(object);
    if (!grid)
        return nullptr;
    // The object is compared with the grid's own view, so other children of the grid fall through.
    if (object == grid->view())
        return new GridTable(grid->view(), grid);
    if (object == grid->footerWidget())
        return new GridFooterAccessible(grid->footerWidget(), grid);
    return nullptr;
}
} // namespace

namespace GridAccessible {
void install()
{
    // A function-local static runs the installation once, however often install() is called.
    static const bool installed = [] {
        QAccessible::installFactory(factory);
        return true;
    }();
    Q_UNUSED(installed);
}

// Uses the same numbering as GridTable::indexOfChild: with shown columns [0, 2, 3], model column 2
// in view row 0 gives (0 + 1) × 3 + 1 = 4, and view row -1 addresses the headers.
int cellIndex(const DataGrid *grid, int viewRow, int column)
{
    const QList<int> cols = shownColumns(grid);
    const int c = int(cols.indexOf(column));
    return c < 0 ? -1 : (viewRow + 1) * int(cols.size()) + c;
}
} // namespace GridAccessible
