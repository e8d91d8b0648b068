/*
 * Shows a data set as a read-only table with single-row selection, optionally through a proxy that
 * puts one bold group row above each run of rows sharing a field's value. Group rows do not exist
 * in the data set, so code that turns a view row into a data row goes through dataRowAt and
 * viewRowOf, where -1 marks a group row. The view's current row and the data set's current row
 * follow each other in both directions, and m_syncing breaks the loop between them. The footer
 * keeps its sums up to date from the data set's signals. The export menu builds a table of the
 * shown columns and data rows and writes it as xlsx or csv.
 */
#include "DataGrid.h"
#include "Dataset.h"
#include "ErrorHandler.h"
#include "FormatFloat.h"
#include "GridAccessible.h"
#include "Messages.h"
#include "Modal.h"

#include <QAbstractProxyModel>
#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QHeaderView>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QRegularExpression>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QTimer>
#include <QToolTip>
#include <QVBoxLayout>
#include <algorithm>

namespace {
// The shared selection style of every grid (cxRowSelected).
const QColor kSelectedBack(49, 106, 197);
const QColor kSelectedText(Qt::white);
// Width in pixels of the vertical header that shows the current-row triangle.
const int kIndicatorWidth = 12;

// Three-way compare used to order and split groups: negative, zero or positive. Nulls sort first:
// null against 5 gives int(false) - int(true) = -1, and two nulls are equal. Int, LongLong, Double
// and Bool compare as doubles, so true against 2 compares 1 with 2. Any other pair is compared by
// display text, case-sensitively.
int compareValues(const QVariant &a, const QVariant &b)
{
    if (a.isNull() || b.isNull())
        return int(b.isNull()) - int(a.isNull()); // nulls first
    const auto numeric = [](const QVariant &v) {
        const int id = v.metaType().id();
        return id == QMetaType::Int || id == QMetaType::LongLong || id == QMetaType::Double || id == QMetaType::Bool;
    };
    if (numeric(a) && numeric(b)) {
        const double x = a.toDouble(), y = b.toDouble();
        return x < y ? -1 : (x > y ? 1 : 0);
    }
    return Dataset::DisplayText(a).compare(Dataset::DisplayText(b));
}

// Reads a cell as a number for footer sums. Null gives 0. A variant that converts directly is used
// as it is; otherwise its text is trimmed and parsed, so " 12.5 " gives 12.5 and "abc" gives 0.
double numberOf(const QVariant &v)
{
    if (v.isNull())
        return 0;
    bool ok = false;
    const double d = v.toDouble(&ok);
    if (ok)
        return d;
    const double t = v.toString().trimmed().toDouble(&ok);
    return ok ? t : 0; // a text no number column would hold adds nothing
}
} // namespace

// Rows of the data set under one group row per distinct value of a field, groups in
// ascending order of that value and always expanded. Grouped lists are short (the task
// list), so a structural change rebuilds the mapping with a reset.
class GroupedModel : public QAbstractProxyModel {
public:
    // Each structural change of the source becomes one reset of this proxy: the about-to signals
    // open it and the completed signals rebuild the mapping and close it. The rebuild here makes
    // the mapping exist before any view asks for rows.
    GroupedModel(DatasetModel *source, const QString &field, QObject *parent)
        : QAbstractProxyModel(parent), m_src(source), m_field(field)
    {
        setSourceModel(source);
        connect(source, &QAbstractItemModel::modelAboutToBeReset, this, [this] { begin(); });
        connect(source, &QAbstractItemModel::modelReset, this, [this] { end(); });
        connect(source, &QAbstractItemModel::rowsAboutToBeInserted, this, [this] { begin(); });
        connect(source, &QAbstractItemModel::rowsInserted, this, [this] { end(); });
        connect(source, &QAbstractItemModel::rowsAboutToBeRemoved, this, [this] { begin(); });
        connect(source, &QAbstractItemModel::rowsRemoved, this, [this] { end(); });
        // Value changes are forwarded unless a row's key changed, which sourceDataChanged handles
        // with a full rebuild.
        connect(source, &QAbstractItemModel::dataChanged, this, &GroupedModel::sourceDataChanged);
        connect(source, &QAbstractItemModel::headerDataChanged, this, &QAbstractItemModel::headerDataChanged);
        rebuild();
    }

    bool isChanging() const { return m_changing; }
    // Gives -1 both for a group row and for a row outside the view.
    int dataRow(int viewRow) const { return viewRow >= 0 && viewRow < m_rows.size() ? m_rows[viewRow].dataRow : -1; }
    // Gives -1 for a data row outside the source, which index() then rejects.
    int viewRow(int dataRow) const { return dataRow >= 0 && dataRow < m_viewOf.size() ? m_viewOf[dataRow] : -1; }
    QString groupText(int viewRow) const
    {
        // Empty for data rows and out-of-range rows. Only a group row has a caption.
        if (viewRow < 0 || viewRow >= m_rows.size() || m_rows[viewRow].dataRow >= 0)
            return {};
        return m_groups[m_rows[viewRow].group].text;
    }
    // View rows of every group row in ascending order. updateSpans uses them to merge each group
    // row's cells.
    QList<int> groupRows() const
    {
        QList<int> out;
        for (int r = 0; r < m_rows.size(); ++r)
            if (m_rows[r].dataRow < 0)
                out << r;
        return out;
    }

    // A flat table: child indices and out-of-range cells are invalid.
    QModelIndex index(int row, int column, const QModelIndex &parent = {}) const override
    {
        if (parent.isValid() || row < 0 || row >= m_rows.size() || column < 0 || column >= columnCount())
            return {};
        return createIndex(row, column);
    }
    QModelIndex parent(const QModelIndex &) const override { return {}; }
    int rowCount(const QModelIndex &parent = {}) const override { return parent.isValid() ? 0 : int(m_rows.size()); }
    int columnCount(const QModelIndex &parent = {}) const override
    {
        return parent.isValid() ? 0 : m_src->columnCount();
    }
    bool hasChildren(const QModelIndex &parent = {}) const override { return !parent.isValid() && !m_rows.isEmpty(); }
    // A group row maps to an invalid source index. For that reason data() and flags() handle group
    // rows themselves instead of passing them to the base class.
    QModelIndex mapToSource(const QModelIndex &proxy) const override
    {
        if (!proxy.isValid())
            return {};
        const int r = dataRow(proxy.row());
        return r < 0 ? QModelIndex() : m_src->index(r, proxy.column());
    }
    QModelIndex mapFromSource(const QModelIndex &source) const override
    {
        if (!source.isValid())
            return {};
        // A source row that has no view row gives viewRow -1, and index() turns that into an
        // invalid index.
        return index(viewRow(source.row()), source.column());
    }
    // Data rows are read through the source. A group row offers its caption as display text in
    // every column, and the span set by updateSpans shows it once across the row.
    QVariant data(const QModelIndex &idx, int role) const override
    {
        if (!idx.isValid())
            return {};
        if (m_rows[idx.row()].dataRow >= 0)
            return QAbstractProxyModel::data(idx, role);
        if (role == Qt::DisplayRole)
            return m_groups[m_rows[idx.row()].group].text;
        if (role == Qt::TextAlignmentRole)
            return QVariant::fromValue(Qt::AlignLeft | Qt::AlignVCenter);
        return {};
    }
    Qt::ItemFlags flags(const QModelIndex &idx) const override
    {
        if (!idx.isValid())
            return Qt::NoItemFlags;
        // Group rows are enabled but not selectable, so a click on them cannot become a selection.
        if (m_rows[idx.row()].dataRow < 0)
            return Qt::ItemIsEnabled | Qt::ItemNeverHasChildren;
        return QAbstractProxyModel::flags(idx);
    }
    QVariant headerData(int section, Qt::Orientation o, int role) const override
    {
        // Only column captions come from the source. The vertical header gets no data.
        return o == Qt::Horizontal ? m_src->headerData(section, o, role) : QVariant();
    }

private:
    // One view row. group indexes m_groups, both for the group row itself and for every data row
    // under it.
    struct Row {
        int dataRow; // -1: group row
        int group;
    };
    struct Group {
        QVariant value;
        QString text;
    };

    // Opens a reset only when none is already open, so nested about-to signals start just one.
    void begin()
    {
        if (!m_changing)
            beginResetModel();
        m_changing = true;
    }
    // Rebuilds while the reset is still open, so views see only the new mapping once endResetModel
    // runs.
    void end()
    {
        rebuild();
        m_changing = false;
        endResetModel();
    }

    // Without a data set every key is null, and all rows fall into one group.
    QVariant keyOf(int dataRow) const
    {
        const Dataset *ds = m_src->dataSet();
        return ds ? ds->ValueAt(dataRow, ds->FieldIndex(m_field)) : QVariant();
    }

    // Stores each row's key in m_keys so sourceDataChanged can detect a row changing group. Row
    // numbers are then sorted by key; the sort is stable, so rows keep their source order within a
    // group. A group row is opened wherever the key differs from the last group. For example, keys
    // B, A, B for rows 0, 1, 2 give the order 1, 0, 2 and the view group A, row 1, group B, row 0,
    // row 2, so m_viewOf is [3, 1, 4].
    void rebuild()
    {
        m_rows.clear();
        m_groups.clear();
        const int n = m_src->rowCount();
        m_viewOf = QVector<int>(n, -1);
        m_keys.resize(n);
        QVector<int> order(n);
        for (int r = 0; r < n; ++r) {
            m_keys[r] = keyOf(r);
            order[r] = r;
        }
        // Rows read through an index on the field come sorted already: check before sorting.
        const auto less = [this](int a, int b) { return compareValues(m_keys[a], m_keys[b]) < 0; };
        if (!std::is_sorted(order.begin(), order.end(), less))
            std::stable_sort(order.begin(), order.end(), less);
        // The caption is the matching column's caption, found case-insensitively, or else the bare
        // field name. With a matching column, the value text comes from that column so it is
        // formatted like the cells.
        QString caption = m_field;
        int col = -1;
        for (int c = 0; c < m_src->columns().size(); ++c)
            if (m_src->columns()[c].field.compare(m_field, Qt::CaseInsensitive) == 0) {
                caption = m_src->columns()[c].caption;
                col = c;
                break;
            }
        for (int r : order) {
            if (m_groups.isEmpty() || compareValues(m_groups.last().value, m_keys[r]) != 0) {
                const QString value = col >= 0 ? m_src->text(r, col) : Dataset::DisplayText(m_keys[r]);
                // The group row reads "caption : value".
                m_groups.append({m_keys[r], caption + QStringLiteral(" : ") + value});
                m_rows.append({-1, int(m_groups.size()) - 1});
            }
            m_viewOf[r] = int(m_rows.size());
            m_rows.append({r, int(m_groups.size()) - 1});
        }
    }

    // A key change in any row of the range forces a full rebuild, because the row moves to a
    // different group. Otherwise each row is forwarded on its own, since consecutive source rows
    // may lie far apart in the grouped view. m_keys.value gives null for a row not yet known.
    void sourceDataChanged(const QModelIndex &tl, const QModelIndex &br)
    {
        for (int r = tl.row(); r <= br.row(); ++r) {
            if (compareValues(keyOf(r), m_keys.value(r)) != 0) { // moved to another group
                begin();
                end();
                return;
            }
        }
        for (int r = tl.row(); r <= br.row(); ++r)
            emit dataChanged(index(viewRow(r), tl.column()), index(viewRow(r), br.column()));
    }

    DatasetModel *m_src;
    QString m_field;
    QVector<Row> m_rows;
    QVector<Group> m_groups;
    QVector<int> m_viewOf;
    QVector<QVariant> m_keys;
    bool m_changing = false;
};

// The narrow left column marking the current row with a triangle.
class IndicatorHeader : public QHeaderView {
public:
    // Fixed-width, non-clickable rows with no section highlight, so the only mark is the painted
    // triangle.
    explicit IndicatorHeader(QWidget *parent) : QHeaderView(Qt::Vertical, parent)
    {
        setSectionsClickable(false);
        setHighlightSections(false);
        setSectionResizeMode(QHeaderView::Fixed);
        setFixedWidth(kIndicatorWidth);
    }

protected:
    // Paints the normal section, then draws a filled right-pointing triangle in the text colour,
    // but only on the current index's row. At a row height of 19, h = min(8, 15) = 8, so the
    // points are (cx-2, cy-4), (cx+3, cy) and (cx-2, cy+4).
    void paintSection(QPainter *p, const QRect &rect, int logicalIndex) const override
    {
        QHeaderView::paintSection(p, rect, logicalIndex);
        const QItemSelectionModel *sel = selectionModel();
        if (!sel || sel->currentIndex().row() != logicalIndex)
            return;
        p->save();
        p->setClipRect(rect); // the header style leaves an empty clip behind
        p->setRenderHint(QPainter::Antialiasing);
        p->setPen(Qt::NoPen);
        p->setBrush(palette().color(QPalette::WindowText));
        const QPointF c = QRectF(rect).center();
        const qreal h = std::min<qreal>(8, rect.height() - 4);
        const QPointF tri[3] = {QPointF(c.x() - h / 4, c.y() - h / 2), QPointF(c.x() + h / 4 + 1, c.y()),
                                QPointF(c.x() - h / 4, c.y() + h / 2)};
        p->drawPolygon(tri, 3);
        p->restore();
    }
};

// The table inside DataGrid: paints the empty-list text, reports double clicks by data row, and
// sends accessibility events numbered without hidden columns.
class GridView : public QTableView {
public:
    explicit GridView(DataGrid *grid) : QTableView(grid), m_grid(grid) {}

protected:
    void paintEvent(QPaintEvent *e) override
    {
        QTableView::paintEvent(e);
        // The text appears only on an empty model, and only when one was set, drawn in the
        // disabled text colour at the top centre.
        if (!model() || model()->rowCount() > 0 || m_grid->m_emptyText.isEmpty())
            return;
        QPainter p(viewport());
        p.setPen(palette().color(QPalette::Disabled, QPalette::Text));
        p.drawText(viewport()->rect().adjusted(4, 6, -4, -4), Qt::AlignHCenter | Qt::AlignTop, m_grid->m_emptyText);
    }

    void mouseDoubleClickEvent(QMouseEvent *e) override
    {
        // Double clicks with other buttons are consumed and do nothing.
        if (e->button() != Qt::LeftButton) {
            e->accept();
            return;
        }
        QTableView::mouseDoubleClickEvent(e);
        const QModelIndex idx = indexAt(e->position().toPoint());
        // Group rows and clicks outside any cell emit nothing. An unknown column index would give
        // a default column and an empty name.
        const int row = idx.isValid() ? m_grid->dataRowAt(idx.row()) : -1;
        if (row >= 0)
            emit m_grid->cellDoubleClicked(row, m_grid->columns().value(idx.column()).name);
    }

    // The table view's own accessibility events number the cells over every column;
    // ours leave hidden columns out, so the events are sent here in that numbering.
    void currentChanged(const QModelIndex &current, const QModelIndex &previous) override
    {
        // Going straight to QAbstractItemView passes over QTableView's override, so focus is
        // reported only once, by notify.
        QAbstractItemView::currentChanged(current, previous);
        if (current.isValid())
            notify(QAccessible::Focus, current);
        // The vertical header is repainted so the triangle follows the current row.
        if (current.row() != previous.row())
            verticalHeader()->viewport()->update();
    }

    void selectionChanged(const QItemSelection &selected, const QItemSelection &deselected) override
    {
        // With whole-row selection, the first index stands for the row. notify moves it to the
        // row's first visible cell.
        notify(QAccessible::SelectionAdd, selected.indexes().value(0));
        notify(QAccessible::SelectionRemove, deselected.indexes().value(0));
        QAbstractItemView::selectionChanged(selected, deselected);
    }

private:
    // Steps past hidden columns to the first visible one at or after the index. If cellIndex finds
    // no accessible child (a negative result), nothing is sent.
    void notify(QAccessible::Event type, const QModelIndex &index)
    {
        if (!QAccessible::isActive() || !index.isValid())
            return;
        int column = index.column();
        while (column < model()->columnCount() && isColumnHidden(column))
            ++column;
        const int child = GridAccessible::cellIndex(m_grid, index.row(), column);
        if (child < 0)
            return;
        QAccessibleEvent event(this, type);
        event.setChild(child);
        QAccessible::updateAccessibility(&event);
    }

    DataGrid *m_grid;
};

// Draws check-box columns centred and lets them toggle. It also shows tooltips for clipped text
// and applies the grid's row styles and the group-row look.
class GridDelegate : public QStyledItemDelegate {
public:
    explicit GridDelegate(DataGrid *grid) : QStyledItemDelegate(grid), m_grid(grid) {}

    // For check cells the background is drawn with neither indicator nor text. Then an indicator
    // of the style's size is centred on the cell, without the focus state, and shown on only when
    // CheckStateRole is Checked.
    void paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        if (!isCheck(index)) {
            QStyledItemDelegate::paint(p, option, index);
            return;
        }
        // Check boxes are centred in their cell.
        QStyleOptionViewItem opt = option;
        initStyleOption(&opt, index);
        const QWidget *w = option.widget;
        QStyle *style = w ? w->style() : QApplication::style();
        const QRect r = style->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &opt, w);
        opt.features &= ~QStyleOptionViewItem::HasCheckIndicator;
        opt.text.clear();
        style->drawControl(QStyle::CE_ItemViewItem, &opt, p, w);
        QStyleOptionViewItem box = opt;
        box.rect = QRect(QPoint(0, 0), r.size());
        box.rect.moveCenter(option.rect.center());
        box.state = option.state & ~QStyle::State_HasFocus;
        box.state |= index.data(Qt::CheckStateRole).toInt() == Qt::Checked ? QStyle::State_On : QStyle::State_Off;
        style->drawPrimitive(QStyle::PE_IndicatorItemViewItemCheck, &box, p, w);
    }

    // In check cells, a left-button release inside the cell or Space/Select flips the state
    // through setData and returns its result. A double click is consumed and toggles nothing.
    // Every other event, including a release outside the cell, is left unhandled.
    bool editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                     const QModelIndex &index) override
    {
        if (!isCheck(index))
            return QStyledItemDelegate::editorEvent(event, model, option, index);
        bool toggle = false;
        switch (event->type()) {
        case QEvent::MouseButtonRelease: {
            auto *me = static_cast<QMouseEvent *>(event);
            toggle = me->button() == Qt::LeftButton && option.rect.contains(me->position().toPoint());
            break;
        }
        case QEvent::MouseButtonDblClick:
            return true;
        case QEvent::KeyPress: {
            const int key = static_cast<QKeyEvent *>(event)->key();
            toggle = key == Qt::Key_Space || key == Qt::Key_Select;
            break;
        }
        default:
            return false;
        }
        if (!toggle)
            return false;
        const bool on = index.data(Qt::CheckStateRole).toInt() == Qt::Checked;
        return model->setData(index, on ? Qt::Unchecked : Qt::Checked, Qt::CheckStateRole);
    }

    // With cell hints on, the full text shows as a tooltip only when it is wider than the room
    // left: the cell width minus 6 px, minus the icon and 4 px when there is one. A 100 px cell
    // with no icon leaves 94 px, so a 120 px text shows and an 80 px text hides any tooltip. The
    // text is measured in the font set by initStyleOption.
    bool helpEvent(QHelpEvent *event, QAbstractItemView *view, const QStyleOptionViewItem &option,
                   const QModelIndex &index) override
    {
        if (!m_grid->m_cellHints || event->type() != QEvent::ToolTip)
            return QStyledItemDelegate::helpEvent(event, view, option, index);
        QStyleOptionViewItem opt = option;
        initStyleOption(&opt, index);
        const int room = option.rect.width() - 6 - (opt.icon.isNull() ? 0 : opt.decorationSize.width() + 4);
        if (!opt.text.isEmpty() && QFontMetrics(opt.font).horizontalAdvance(opt.text) > room) {
            QToolTip::showText(event->globalPos(), opt.text, view);
            return true;
        }
        QToolTip::hideText();
        return false;
    }

protected:
    // Called both when painting and by helpEvent, so both use the same fonts.
    void initStyleOption(QStyleOptionViewItem *opt, const QModelIndex &index) const override
    {
        QStyledItemDelegate::initStyleOption(opt, index);
        const int row = m_grid->dataRowAt(index.row());
        // Group rows are bold on the palette's alternate base colour.
        if (row < 0) { // group row
            opt->font.setBold(true);
            opt->backgroundBrush = opt->palette.color(QPalette::AlternateBase);
            return;
        }
        QFont font = opt->font;
        QColor text = opt->palette.color(QPalette::Text);
        QColor back;
        // The style hook may change the font, text colour and background. An invalid background
        // leaves the cell's own background in place.
        m_grid->styleRow(row, font, text, back);
        // Selected rows take the highlight colours set on the view's palette in the constructor,
        // and the hook's colours and font are dropped.
        if (opt->state & QStyle::State_Selected) {
            // cxRowSelected: Tahoma 11 px; a struck-out row stays struck out.
            QFont sel(QStringLiteral("Tahoma"));
            sel.setPixelSize(11);
            sel.setStrikeOut(font.strikeOut());
            opt->font = sel;
            return;
        }
        opt->font = font;
        opt->palette.setColor(QPalette::Text, text);
        if (back.isValid())
            opt->backgroundBrush = back;
    }

private:
    // Only data rows can be check cells. Group rows in a check column paint and behave as text.
    bool isCheck(const QModelIndex &index) const
    {
        return m_grid->dataRowAt(index.row()) >= 0 && m_grid->columns().value(index.column()).checkBox;
    }
    DataGrid *m_grid;
};

// The footer: row count and sums under their columns, kept up to date from the data
// set's change signals (each change costs O(1); only a reset walks the rows).
class GridFooter : public QWidget {
public:
    // Laid out under the view at a fixed 22 px height on the button colour.
    GridFooter(DataGrid *grid, QTableView *view) : QWidget(grid), m_grid(grid), m_view(view)
    {
        setObjectName(QStringLiteral("GridFooter"));
        setFixedHeight(22);
        setAutoFillBackground(true);
        setBackgroundRole(QPalette::Button);
    }

    // Drops every connection to the previous data set before it connects the new one. The sums are
    // rebuilt at once, and again when the data set is destroyed.
    void setDataSet(Dataset *ds)
    {
        if (m_ds)
            disconnect(m_ds, nullptr, this, nullptr);
        m_ds = ds;
        if (ds) {
            connect(ds, &Dataset::reset, this, [this] { recompute(); });
            // Insertion adds the new row's values. Removal subtracts them while the row can still
            // be read, which is why the about-to-be-removed signal is used. An update adds the
            // difference from the row's old values.
            connect(ds, &Dataset::rowInserted, this, [this](int row) { adjust(row, {}, +1); });
            connect(ds, &Dataset::rowAboutToBeRemoved, this, [this](int row) { adjust(row, {}, -1); });
            connect(ds, &Dataset::rowUpdated, this,
                    [this](int row, const QVariantList &before) { adjust(row, before, 0); });
            connect(ds, &QObject::destroyed, this, [this] { recompute(); });
        }
        recompute();
    }

    // Works out which field each Sum column reads (-1 for other columns or without a data set) and
    // adds every row once. adjust relies on m_fields matching the current columns. Sums are kept
    // as long double.
    void recompute()
    {
        const auto &cols = m_grid->columns();
        m_sums = QVector<long double>(cols.size(), 0);
        m_fields.clear();
        for (const auto &c : cols)
            m_fields << ((m_ds && c.footer == GridColumn::Sum) ? m_ds->FieldIndex(c.field) : -1);
        if (m_ds) {
            const int n = m_ds->RecordCount();
            for (int c = 0; c < cols.size(); ++c)
                if (m_fields[c] >= 0)
                    for (int r = 0; r < n; ++r)
                        m_sums[c] += numberOf(m_ds->ValueAt(r, m_fields[c]));
        }
        update();
    }

    // 0 for a column outside the footer.
    double sum(int col) const { return double(m_sums.value(col)); }

    QString text(int col) const
    {
        const auto &cols = m_grid->columns();
        if (col < 0 || col >= cols.size() || cols[col].footer == GridColumn::NoFooter)
            return {};
        if (cols[col].footer == GridColumn::Count) {
            // A count always shows its number, also 0 under an empty list.
            QString format = cols[col].footerFormat;
            if (const auto last = format.lastIndexOf(QLatin1Char('#')); last >= 0)
                format[last] = QLatin1Char('0');
            // For example, a footer format ending in "#" has that last "#" changed to "0" before
            // formatting the record count.
            return FormatFloat(format, m_ds ? m_ds->RecordCount() : 0);
        }
        // A Sum column shows its running total in its footer format.
        return FormatFloat(cols[col].footerFormat, double(m_sums.value(col)));
    }

protected:
    // Draws a dark line across the top, then a sunken box (dark top and left, light bottom and
    // right) under each visible column that has a footer. All drawing after the line is clipped to
    // the strip under the viewport, so boxes never cover the vertical header or scroll bar area.
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setPen(palette().color(QPalette::Dark));
        p.drawLine(0, 0, width(), 0);
        p.setClipRect(viewportBand());
        const auto &cols = m_grid->columns();
        for (int c = 0; c < cols.size(); ++c) {
            if (m_view->isColumnHidden(c) || cols[c].footer == GridColumn::NoFooter)
                continue;
            const QRect cell = cellRect(c);
            p.setPen(palette().color(QPalette::Dark));
            p.drawLine(cell.topLeft(), cell.topRight());
            p.drawLine(cell.topLeft(), cell.bottomLeft());
            p.setPen(palette().color(QPalette::Light));
            p.drawLine(cell.bottomLeft(), cell.bottomRight());
            p.drawLine(cell.topRight(), cell.bottomRight());
            p.setPen(palette().color(QPalette::ButtonText));
            const Qt::Alignment horizontal = cols[c].align & Qt::AlignHorizontal_Mask;
            p.drawText(cell.adjusted(3, 0, -3, 0), int(horizontal | Qt::AlignVCenter), text(c));
        }
    }

public:
    // The strip under the view's viewport, and a summary's box in it (clipped to it).
    QRect viewportBand() const
    {
        // The viewport's origin is mapped into grid coordinates and then shifted by the footer's
        // own position, which gives its x inside the footer.
        const QRect vp(m_view->viewport()->mapTo(m_grid, QPoint(0, 0)) - pos(), m_view->viewport()->size());
        return QRect(vp.left(), 0, vp.width(), height());
    }
    QRect cellRect(int c) const
    {
        const QHeaderView *h = m_view->horizontalHeader();
        // Follows the header's scroll position, so a column scrolled left has a negative x. With
        // band left 12, a section at 40 that is 100 wide, and height 22, the box is QRect(53, 3,
        // 97, 16).
        return QRect(viewportBand().left() + h->sectionViewportPosition(c) + 1, 3, h->sectionSize(c) - 3, height() - 6);
    }

private:
    // sign +1 adds and -1 subtracts the row's current values. sign 0 adds the current value minus
    // the old one taken from before by field index; a missing old value counts as 0.
    void adjust(int row, const QVariantList &before, int sign)
    {
        bool any = false;
        for (int c = 0; c < m_fields.size(); ++c) {
            const int f = m_fields[c];
            if (f < 0)
                continue;
            const double now = numberOf(m_ds->ValueAt(row, f));
            if (sign != 0)
                m_sums[c] += sign * now;
            else
                m_sums[c] += now - numberOf(before.value(f));
            any = true;
        }
        // On removal the leaving row is still counted, so a count of 1 means the list is about to
        // be empty. Sums are then set to exactly 0, which clears any small remainder left by
        // adding and subtracting fractions.
        if (m_ds->RecordCount() == (sign < 0 ? 1 : 0)) // no rows left: no rounding residue
            std::fill(m_sums.begin(), m_sums.end(), 0);
        // An insert or removal repaints even with no Sum column, because Count footers change.
        if (any || sign != 0)
            update();
    }

    DataGrid *m_grid;
    QTableView *m_view;
    QPointer<Dataset> m_ds;
    QVector<int> m_fields;
    QVector<long double> m_sums;
};

// The footer starts hidden, and the vertical header is replaced by the triangle indicator. Rows
// are selected one at a time, with no editing, sorting or movable columns.
DataGrid::DataGrid(QWidget *parent)
    : QWidget(parent), m_model(new DatasetModel(this)), m_view(new GridView(this)),
      m_footer(new GridFooter(this, m_view)), m_delegate(new GridDelegate(this))
{
    GridAccessible::install();
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_view);
    layout->addWidget(m_footer);
    m_footer->hide();

    m_view->setVerticalHeader(new IndicatorHeader(m_view));
    m_view->setItemDelegate(m_delegate);
    m_view->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_view->setSelectionMode(QAbstractItemView::SingleSelection);
    m_view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_view->setSortingEnabled(false);
    m_view->setWordWrap(false);
    m_view->setTabKeyNavigation(false);
    m_view->setContextMenuPolicy(Qt::CustomContextMenu);
    QHeaderView *h = m_view->horizontalHeader();
    h->setSectionsClickable(false);
    h->setSectionsMovable(false);
    h->setHighlightSections(false);
    h->setStretchLastSection(false);
    h->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    setRowHeight(19);

    // Setting the colours for both the active and inactive groups keeps a selected row's colours
    // the same when focus leaves the grid.
    QPalette pal = m_view->palette();
    for (auto group : {QPalette::Active, QPalette::Inactive}) {
        pal.setColor(group, QPalette::Highlight, kSelectedBack);
        pal.setColor(group, QPalette::HighlightedText, kSelectedText);
    }
    m_view->setPalette(pal);
    // setModel creates the selection model, so the currentChanged connection must come after it.
    // setGroupBy connects again whenever it replaces the model.
    m_view->setModel(m_model);

    connect(m_view->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex &cur) { onViewCurrentChanged(cur); });
    // A reset of the model loses the selection, so the data set's current row is selected again.
    connect(m_model, &QAbstractItemModel::modelReset, this, [this] { selectCurrent(); });
    connect(m_view, &QAbstractItemView::clicked, this, [this](const QModelIndex &idx) {
        const int row = dataRowAt(idx.row());
        if (row >= 0)
            emit cellClicked(row, columns().value(idx.column()).name);
    });
    connect(m_view, &QWidget::customContextMenuRequested, this, [this](const QPoint &pos) {
        // With neither a custom menu nor the export option there is no menu, and the right click
        // does nothing.
        if (QMenu *menu = popupMenu())
            menu->popup(m_view->viewport()->mapToGlobal(pos));
    });
    // The separator and the two export actions are made once. placeExportActions moves them into
    // whichever menu is in use.
    m_exportSeparator = new QAction(this);
    m_exportSeparator->setSeparator(true);
    m_exportXlsx = new QAction(QStringLiteral("导出到Excel"), this);
    m_exportXlsx->setObjectName(QStringLiteral("actExportExcel"));
    connect(m_exportXlsx, &QAction::triggered, this, [this] { exportList(true); });
    m_exportCsv = new QAction(QStringLiteral("导出CSV"), this);
    m_exportCsv->setObjectName(QStringLiteral("actExportCsv"));
    connect(m_exportCsv, &QAction::triggered, this, [this] { exportList(false); });
    placeExportActions();
    // The footer boxes follow the columns, so the footer repaints on section resizes, header
    // geometry changes and horizontal scrolling.
    auto repaintFooter = [this] { m_footer->update(); };
    connect(h, &QHeaderView::sectionResized, m_footer, repaintFooter);
    connect(h, &QHeaderView::geometriesChanged, m_footer, repaintFooter);
    connect(m_view->horizontalScrollBar(), &QScrollBar::valueChanged, m_footer, repaintFooter);
    m_view->viewport()->installEventFilter(this);

    // A zero-interval single-shot timer. Starting it again while it is pending restarts it, so
    // many selectCurrent calls lead to one scroll.
    m_scrollTimer = new QTimer(this);
    m_scrollTimer->setSingleShot(true);
    m_scrollTimer->setInterval(0);
    connect(m_scrollTimer, &QTimer::timeout, this, [this] {
        if (m_view->currentIndex().isValid())
            m_view->scrollTo(m_view->currentIndex());
    });
}

DataGrid::~DataGrid()
{
    // The view's signals reach this object's handlers: end it while they are valid.
    m_view->viewport()->removeEventFilter(this);
    delete m_view;
    // eventFilter checks m_view, so viewport events during the rest of teardown are ignored.
    m_view = nullptr;
}

void DataGrid::setDataSet(Dataset *ds)
{
    // Drops every connection from the previous data set to this grid, including the currentChanged
    // one made below.
    if (Dataset *old = m_model->dataSet())
        disconnect(old, nullptr, this, nullptr);
    m_model->setDataSet(ds);
    m_footer->setDataSet(ds);
    if (ds)
        connect(ds, &Dataset::currentChanged, this, [this] { selectCurrent(); });
    selectCurrent();
}

Dataset *DataGrid::dataSet() const { return m_model->dataSet(); }

// Applies the columns to the model and then to the view. The footer sums are rebuilt because the
// set of Sum columns may have changed.
void DataGrid::setColumns(const QVector<GridColumn> &cols)
{
    m_model->setColumns(cols);
    applyColumns();
    m_footer->recompute();
}

const QVector<GridColumn> &DataGrid::columns() const { return m_model->columns(); }

// Hidden state and widths come from the columns. Fill mode then rescales the widths, and group
// spans are set again for the new visible columns.
void DataGrid::applyColumns()
{
    const auto &cols = columns();
    for (int c = 0; c < cols.size(); ++c) {
        m_view->setColumnHidden(c, !cols[c].visible);
        m_view->horizontalHeader()->resizeSection(c, cols[c].width);
    }
    if (m_fill)
        fitColumns();
    updateSpans();
}

// Scales visible widths in proportion so they exactly fill the viewport. The last visible column
// takes what is left. Widths below 1 count as 1, and no section goes under 8 px. Widths 100 and
// 300 in a room of 600 give 100*600/400 = 150 and 600-150 = 450. The product is taken in qint64.
void DataGrid::fitColumns()
{
    const auto &cols = columns();
    int total = 0, last = -1;
    for (int c = 0; c < cols.size(); ++c)
        if (cols[c].visible) {
            total += std::max(cols[c].width, 1);
            last = c;
        }
    const int room = m_view->viewport()->width();
    // Nothing to fit with no visible column or before the viewport has a width.
    if (total <= 0 || room <= 0)
        return;
    int used = 0;
    for (int c = 0; c < cols.size(); ++c) {
        if (!cols[c].visible)
            continue;
        const int w = c == last ? room - used : int(qint64(std::max(cols[c].width, 1)) * room / total);
        m_view->horizontalHeader()->resizeSection(c, std::max(w, 8));
        used += w;
    }
}

bool DataGrid::eventFilter(QObject *watched, QEvent *event)
{
    // Only viewport resizes in fill mode refit the columns.
    if (event->type() == QEvent::Resize && m_fill && m_view && watched == m_view->viewport())
        fitColumns();
    return QWidget::eventFilter(watched, event);
}

void DataGrid::setEmptyText(const QString &text)
{
    m_emptyText = text;
    m_view->viewport()->update();
}

QString DataGrid::emptyText() const { return m_emptyText; }

void DataGrid::setRowHeight(int px)
{
    m_rowHeight = px;
    QHeaderView *v = m_view->verticalHeader();
    // The minimum section size never exceeds the requested height: 19 gives a minimum of 8, and 5
    // gives 5.
    v->setMinimumSectionSize(std::min(px, 8));
    v->setDefaultSectionSize(px);
}

int DataGrid::rowHeight() const { return m_rowHeight; }

void DataGrid::setFooterVisible(bool on) { m_footer->setVisible(on); }

// isHidden reports the footer's own setting, so this is true even while the grid itself is not
// shown.
bool DataGrid::footerVisible() const { return !m_footer->isHidden(); }

void DataGrid::setHeaderAlignment(Qt::Alignment a)
{
    // The alignment goes to the model for header data and to the header's default.
    m_model->setHeaderAlignment(a);
    m_view->horizontalHeader()->setDefaultAlignment(a);
}

void DataGrid::setColumnsFillWidth(bool on)
{
    m_fill = on;
    // Fill mode turns the horizontal scroll bar off, since columns always fit.
    m_view->setHorizontalScrollBarPolicy(on ? Qt::ScrollBarAlwaysOff : Qt::ScrollBarAsNeeded);
    applyColumns();
}

void DataGrid::setPopupMenu(QMenu *menu)
{
    if (m_menu)
        for (QAction *a : {m_exportSeparator, m_exportXlsx, m_exportCsv})
            m_menu->removeAction(a);
    m_menu = menu;
    // The grid owns its menu, so the menu's place in the accessible tree is the grid.
    if (menu && menu->parent() != this)
        menu->setParent(this, menu->windowFlags());
    placeExportActions();
}

// The custom menu comes first. Without one, the export menu is offered only while exporting is on.
QMenu *DataGrid::popupMenu() const { return m_menu ? m_menu : m_exportable ? m_exportMenu : nullptr; }

void DataGrid::setExportable(bool on)
{
    m_exportable = on;
    placeExportActions();
}

// Export actions are removed from a custom menu and, when exporting is on, appended with the
// separator, so they stay last and are never duplicated. Without a custom menu, a separate export
// menu is made once. Turning exporting off leaves that menu in place, and popupMenu stops offering
// it.
void DataGrid::placeExportActions()
{
    const QList<QAction *> exports{m_exportSeparator, m_exportXlsx, m_exportCsv};
    if (m_menu) {
        for (QAction *a : exports)
            m_menu->removeAction(a);
        if (m_exportable)
            m_menu->addActions(exports);
    } else if (m_exportable && !m_exportMenu) {
        m_exportMenu = new QMenu(this);
        m_exportMenu->setObjectName(QStringLiteral("GridExportMenu"));
        m_exportMenu->addActions({m_exportXlsx, m_exportCsv});
    }
}

// Starts from the cell's shown text and adds a typed value only where the export can use one. A
// check column exports "√" when its value parses as a nonzero number: "1" gives "√", while "0",
// null and "yes" give empty text. Columns with textOf, null values, a missing data set or an
// unmapped field export text only.
ExportCell DataGrid::exportCell(int dataRow, int column) const
{
    const GridColumn &c = columns()[column];
    ExportCell cell{m_model->text(dataRow, column), {}};
    const QVariant v = m_model->value(dataRow, column);
    if (c.checkBox) {
        cell.text = (!v.isNull() && v.toString().trimmed().toDouble() != 0) ? QStringLiteral("√") : QString();
        return cell;
    }
    const Dataset *ds = dataSet();
    const int field = m_model->fieldIndex(column);
    if (c.textOf || v.isNull() || !ds || field < 0)
        return cell;
    const auto kind = ds->FieldAt(field).kind;
    const int type = v.metaType().id();
    if (type == QMetaType::QDate || type == QMetaType::QDateTime || kind == Dataset::FieldKind::Date) {
        // A date cell only where the cell shows the bare date; a time of day stays text.
        const QDate d = QDate::fromString(cell.text, Qt::ISODate);
        if (d.isValid())
            cell.value = d;
        return cell;
    }
    if (kind == Dataset::FieldKind::Integer || kind == Dataset::FieldKind::Real || !c.displayFormat.isEmpty()) {
        bool ok = false;
        const double d = v.toString().trimmed().toDouble(&ok);
        // A number value is attached only when the raw value parses and numberFormatOf finds a
        // number format in the shown text.
        if (ok && !GridExport::numberFormatOf(cell.text).isEmpty())
            cell.value = d;
    }
    return cell;
}

// Columns follow the header's visual order without hidden ones. Rows follow the view, so the
// grouping order is kept, but group rows themselves are left out. A footer row is added only while
// the footer is shown and at least one shown column has footer text.
ExportTable DataGrid::exportTable() const
{
    ExportTable t;
    const auto &cols = columns();
    QList<int> shown;
    const QHeaderView *h = m_view->horizontalHeader();
    for (int visual = 0; visual < cols.size(); ++visual) {
        const int c = h->logicalIndex(visual);
        if (c >= 0 && c < cols.size() && !m_view->isColumnHidden(c))
            shown << c;
    }
    for (int c : shown)
        t.captions << cols[c].caption;
    const int viewRows = m_view->model()->rowCount();
    t.rows.reserve(viewRows);
    for (int vr = 0; vr < viewRows; ++vr) {
        const int r = dataRowAt(vr);
        if (r < 0)
            continue; // a group row
        QList<ExportCell> row;
        row.reserve(shown.size());
        for (int c : shown)
            row << exportCell(r, c);
        t.rows << row;
    }
    if (footerVisible()) {
        bool any = false;
        QList<ExportCell> footer;
        for (int c : shown) {
            ExportCell cell{m_footer->text(c), {}};
            // A Sum footer also carries its unrounded sum when its text has a number format.
            if (cols[c].footer == GridColumn::Sum && !GridExport::numberFormatOf(cell.text).isEmpty())
                cell.value = m_footer->sum(c);
            any = any || !cell.text.isEmpty();
            footer << cell;
        }
        if (any)
            t.footer = footer;
    }
    return t;
}

// Asks for a save path in a non-native dialog, then writes the table and reports the outcome in a
// message. A cancel returns false without a message. The result tells whether the file was
// written.
bool DataGrid::exportList(bool excel)
{
    const QString suffix = excel ? QStringLiteral("xlsx") : QStringLiteral("csv");
    QFileDialog dlg(window(), excel ? QStringLiteral("导出到Excel") : QStringLiteral("导出CSV"), QString(),
                    excel ? QStringLiteral("Excel文件(*.xlsx)") : QStringLiteral("CSV文件(*.csv)"));
    dlg.setObjectName(QStringLiteral("ExportDialog"));
    dlg.setAcceptMode(QFileDialog::AcceptSave);
    dlg.setDefaultSuffix(suffix);
    dlg.setOption(QFileDialog::DontUseNativeDialog);
    QString name = window()->windowTitle().trimmed();
    // Characters not allowed in Windows file names become "_": the title "A/B: list" gives "A_B_
    // list". An empty title falls back to a fixed name.
    name.replace(QRegularExpression(QStringLiteral("[\\/:*?\"<>|]")), QStringLiteral("_"));
    dlg.selectFile((name.isEmpty() ? QStringLiteral("列表") : name) + QLatin1Char('.') + suffix);
    if (RunModal(&dlg) != QDialog::Accepted || dlg.selectedFiles().isEmpty())
        return false;
    const QString path = dlg.selectedFiles().first();
    QString error;
    const ExportTable table = exportTable();
    const bool ok = excel ? GridExport::writeXlsx(table, path, &error) : GridExport::writeCsv(table, path, &error);
    if (ok)
        Messages::info(QStringLiteral("已导出到“%1”。").arg(QDir::toNativeSeparators(path)), window());
    else
        Messages::info(QStringLiteral("导出“%1”失败：%2").arg(QDir::toNativeSeparators(path), error), window());
    return ok;
}

QWidget *DataGrid::footerWidget() const { return m_footer; }

QRect DataGrid::footerCellRect(int column) const
{
    // Empty when the column is scrolled fully out of the viewport.
    return m_footer->cellRect(column).intersected(m_footer->viewportBand());
}

// The same field does nothing; an empty field returns to the flat model. The new proxy is built
// before the view switches, the old selection model is deleted by hand because setModel leaves it,
// and the old proxy is deleted only after the view has stopped using it. currentChanged has to be
// connected to the new selection model, and each reset of the proxy sets spans and selection
// again.
void DataGrid::setGroupBy(const QString &field)
{
    if (field == m_groupField)
        return;
    m_groupField = field;
    GroupedModel *old = m_grouped;
    m_grouped = field.isEmpty() ? nullptr : new GroupedModel(m_model, field, this);
    QItemSelectionModel *oldSel = m_view->selectionModel();
    m_view->setModel(m_grouped ? static_cast<QAbstractItemModel *>(m_grouped) : m_model);
    delete oldSel;
    delete old;
    connect(m_view->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex &cur) { onViewCurrentChanged(cur); });
    if (m_grouped)
        connect(m_grouped, &QAbstractItemModel::modelReset, this, [this] {
            updateSpans();
            selectCurrent();
        });
    applyColumns();
    selectCurrent();
}

// Each group row spans from the first visible column to the last column. With five columns and
// column 0 hidden, it spans four columns starting at column 1. With fewer than two columns,
// nothing is merged.
void DataGrid::updateSpans()
{
    m_view->clearSpans();
    if (!m_grouped)
        return;
    const auto &cols = columns();
    int first = 0;
    while (first < cols.size() && !cols[first].visible)
        ++first;
    const int span = int(cols.size()) - first;
    if (span < 2)
        return;
    for (int r : m_grouped->groupRows())
        m_view->setSpan(r, first, 1, span);
}

void DataGrid::setContentStyle(StyleHook hook)
{
    m_style = std::move(hook);
    m_view->viewport()->update();
}

void DataGrid::setCellHints(bool on) { m_cellHints = on; }

void DataGrid::styleRow(int dataRow, QFont &font, QColor &text, QColor &background) const
{
    // Without a hook, font and colours stay as passed in, and the background stays invalid.
    if (m_style)
        m_style(dataRow, font, text, background);
}

// A column name that maps outside the columns gives empty text.
QString DataGrid::footerText(const QString &columnName) const { return m_footer->text(m_model->columnOf(columnName)); }

QString DataGrid::cellText(int row, const QString &columnName) const
{
    return m_model->text(row, m_model->columnOf(columnName));
}

// Counts the flat model's data rows, never group rows.
int DataGrid::rowCount() const { return m_model->rowCount(); }

QTableView *DataGrid::view() const { return m_view; }

int DataGrid::dataRowAt(int viewRow) const
{
    if (m_grouped)
        return m_grouped->dataRow(viewRow);
    // In the flat view, rows map to themselves within range.
    return viewRow >= 0 && viewRow < m_model->rowCount() ? viewRow : -1;
}

int DataGrid::viewRowOf(int dataRow) const
{
    if (m_grouped)
        return m_grouped->viewRow(dataRow);
    return dataRow >= 0 && dataRow < m_model->rowCount() ? dataRow : -1;
}

QString DataGrid::groupTextAt(int viewRow) const { return m_grouped ? m_grouped->groupText(viewRow) : QString(); }

// Carries the data set's current row to the view. The call is skipped while this grid is the one
// moving the data set, and while a model is resetting; the reset's end calls it again. With no
// current row the selection is cleared. Otherwise the selection changes only when the row differs
// or is not selected.
void DataGrid::selectCurrent()
{
    if (m_syncing || m_model->isChanging() || (m_grouped && m_grouped->isChanging()))
        return;
    const Dataset *ds = dataSet();
    const int viewRow = viewRowOf(ds ? ds->currentRow() : -1);
    QItemSelectionModel *sel = m_view->selectionModel();
    m_syncing = true;
    if (viewRow < 0) {
        sel->clear();
    } else if (sel->currentIndex().row() != viewRow || !sel->isRowSelected(viewRow, {})) {
        // Keeps the current column, stepping past hidden ones and clamping to the last column.
        int col = sel->currentIndex().isValid() ? sel->currentIndex().column() : 0;
        while (col < columns().size() && m_view->isColumnHidden(col))
            ++col;
        const QModelIndex idx = m_view->model()->index(viewRow, std::min<int>(col, int(columns().size()) - 1));
        // Scrolling blits the viewport: a loop walking the data set would pay it per
        // row, so the view scrolls once, when control returns to the event loop.
        const bool autoScroll = m_view->hasAutoScroll();
        m_view->setAutoScroll(false);
        sel->setCurrentIndex(idx, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        m_view->setAutoScroll(autoScroll);
        m_scrollTimer->start();
    }
    m_syncing = false;
    m_view->verticalHeader()->viewport()->update();
}

// Carries a row picked in the view to the data set. Group rows, the row that is already current,
// and changes made by selectCurrent are ignored.
void DataGrid::onViewCurrentChanged(const QModelIndex &current)
{
    if (m_syncing || m_model->isChanging() || (m_grouped && m_grouped->isChanging()))
        return;
    Dataset *ds = dataSet();
    const int row = dataRowAt(current.row());
    if (!ds || row < 0 || row == ds->currentRow())
        return;
    m_syncing = true;
    // Moving posts a pending edit; a refused post is shown and the cursor stays.
    ErrorHandler::guarded([&] { ds->MoveTo(row); });
    m_syncing = false;
    // The view is put back on the row the data set kept.
    if (ds->currentRow() != row)
        selectCurrent();
}
