/*
 * Report layout designer. DesignerWindow edits a copy of the report's Template. DesignCanvas draws
 * its bands and objects at a fixed zoom and turns mouse, key and drop input into edits, and an
 * expression tree supplies variables and fields to insert. Every edit goes through change, which
 * clamps the edited copy and pushes a SnapshotCommand holding the whole template before and after.
 * QUndoStack runs its redo at once, so setDoc installs the result and refresh relays out the
 * canvas and rebuilds the property panel. The template goes back to the Report only on save or
 * preview.
 */
#include "Dataset.h"
#include "DesignerWindow.h"
#include "Messages.h"
#include "Modal.h"
#include "PageModel.h"
#include "Report.h"
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QDragEnterEvent>
#include <QFileDialog>
#include <QDir>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QScrollArea>
#include <QSplitter>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QUndoStack>
#include <cmath>

namespace rpt {

namespace {
// The titles are indexed by BandKind value, so the eight entries follow that enum's order; the
// band menu builds one entry per title.
const char *const kBandTitles[] = {"报表标题", "页眉", "列标题", "分组页眉", "主数据", "分组页脚", "报表合计", "页脚"};
constexpr int kTitleH = 18; // px of a band's title strip
// Pixels between bands and at the canvas's left edge.
constexpr int kGap = 4;
// Side length in pixels of the resize square at an object's bottom-right corner.
constexpr int kHandle = 7;

// Rounds to a whole millimetre; moves, resizes and drop points all land on this grid.
double snap(double v) { return std::round(v); }

// Used when the report has no bands: a 20 mm title, an 8 mm data band and an 8 mm page footer.
Template defaultTemplate()
{
    Template t;
    Band title;
    title.kind = BandKind::ReportTitle;
    title.height = 20;
    Band data;
    data.kind = BandKind::MasterData;
    data.height = 8;
    Band footer;
    footer.kind = BandKind::PageFooter;
    footer.height = 8;
    t.bands << title << data << footer;
    return t;
}
} // namespace

// Undo step that holds full template copies; undo and redo replace the window's document wholesale
// instead of reversing one edit.
class SnapshotCommand : public QUndoCommand {
public:
    SnapshotCommand(DesignerWindow *w, Template before, Template after, const QString &text)
        : QUndoCommand(text), m_w(w), m_before(std::move(before)), m_after(std::move(after))
    {
    }
    void undo() override { m_w->setDoc(m_before); }
    void redo() override { m_w->setDoc(m_after); }

private:
    DesignerWindow *m_w;
    Template m_before, m_after;
};

// Variable and field entries drag as the expression they insert.
class ExpressionTree : public QTreeWidget {
public:
    using QTreeWidget::QTreeWidget;

protected:
    QMimeData *mimeData(const QList<QTreeWidgetItem *> &items) const override
    {
        // Category nodes carry no expression, and returning null keeps them from being dragged.
        if (items.isEmpty() || items[0]->data(0, Qt::UserRole).toString().isEmpty())
            return nullptr;
        auto *m = new QMimeData;
        m->setText(items[0]->data(0, Qt::UserRole).toString());
        return m;
    }
};

class DesignCanvas : public QWidget {
public:
    explicit DesignCanvas(DesignerWindow *w) : QWidget(w), m_w(w)
    {
        setObjectName("DesignCanvas");
        setFocusPolicy(Qt::StrongFocus);
        setAcceptDrops(true);
        setMouseTracking(true);
    }
    double k() const { return m_k; }
    // m_bandTop gets the top of each band's drawing area, below its title strip. At the default
    // scale of about 4.72 px per mm, a first band 20 mm high starts at 22 px, and the next band's
    // title starts at 4 + 18 + 95 + 4 = 121 px.
    void relayout()
    {
        const Template &t = m_w->doc();
        m_bandTop.clear();
        int y = kGap;
        for (const Band &b : t.bands) {
            m_bandTop << y + kTitleH;
            y += kTitleH + int(std::ceil(b.height * m_k)) + kGap;
        }
        // The extra 40 px leaves room below the last band; resize is needed because the scroll
        // area does not resize its widget.
        setMinimumSize(int(t.page.pageWidth() * m_k) + 2 * kGap, y + 40);
        resize(minimumSize());
        update();
    }
    // x is measured from the left page margin and y from the top of the band's area, both in
    // millimetres; m_bandTop.value gives 0 for an unknown band.
    QPointF toMm(int band, const QPoint &p) const
    {
        const Template &t = m_w->doc();
        return QPointF((p.x() - kGap) / m_k - t.page.left, (p.y() - m_bandTop.value(band)) / m_k);
    }
    int bandAt(int y) const
    {
        const Template &t = m_w->doc();
        // A band's hit area spans its title strip, its area and the gap beneath it.
        for (int i = 0; i < t.bands.size(); ++i)
            if (y >= m_bandTop[i] - kTitleH && y < m_bandTop[i] + t.bands[i].height * m_k + kGap)
                return i;
        return -1;
    }
    // Relies on m_bandTop from the last relayout, which refresh runs after every document change.
    QRectF objectRect(int band, const ReportObject &o) const
    {
        const Template &t = m_w->doc();
        // Object x counts from the left margin, so page.left is added before scaling.
        QRectF r(kGap + (t.page.left + o.x) * m_k, m_bandTop[band] + o.y * m_k, o.w * m_k, o.h * m_k);
        if (o.kind == ObjectKind::Line)
            r = r.normalized().adjusted(-2, -2, 2, 2);
        return r;
    }
    DesignerWindow::Sel hit(const QPoint &p, bool *onHandle) const
    {
        const Template &t = m_w->doc();
        *onHandle = false;
        const int b = bandAt(p.y());
        if (b < 0)
            return {};
        // Objects are scanned from the last one down, so the object painted on top wins.
        for (int i = int(t.bands[b].objects.size()) - 1; i >= 0; --i) {
            const QRectF r = objectRect(b, t.bands[b].objects[i]);
            // The hit padding matches the selection outline; the handle test square reaches 2 px
            // past the corner.
            if (r.adjusted(-1, -1, 2, 2).contains(p)) {
                *onHandle = QRectF(r.bottomRight() - QPointF(kHandle, kHandle), QSizeF(kHandle + 2, kHandle + 2))
                                .contains(p);
                return {b, i};
            }
        }
        // A point inside a band but on no object selects the band itself.
        return {b, -1};
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.fillRect(rect(), QColor(200, 200, 200));
        const Template &t = m_w->doc();
        const double pw = t.page.pageWidth() * m_k;
        const QList<DesignerWindow::Sel> sel = m_w->selection();
        for (int b = 0; b < t.bands.size(); ++b) {
            const Band &band = t.bands[b];
            const int top = m_bandTop[b];
            // Object -1 in a selection means the band itself, shown with a darker title strip.
            const bool bandSel = sel.contains(DesignerWindow::Sel{b, -1});
            p.fillRect(QRectF(kGap, top - kTitleH, pw, kTitleH),
                       bandSel ? QColor(120, 160, 220) : QColor(170, 185, 205));
            p.setPen(Qt::black);
            p.setFont(font());
            // The title adds the data source and the group condition after a colon when they are
            // set.
            QString title = QString::fromUtf8(kBandTitles[int(band.kind)]);
            if (!band.dataSource.isEmpty())
                title += QStringLiteral("：") + band.dataSource;
            if (!band.condition.isEmpty())
                title += QStringLiteral("：") + band.condition;
            p.drawText(QRectF(kGap + 4, top - kTitleH, pw - 8, kTitleH), Qt::AlignVCenter, title);
            const QRectF area(kGap, top, pw, band.height * m_k);
            p.fillRect(area, Qt::white);
            p.setPen(QPen(QColor(180, 180, 180), 1, Qt::DotLine));
            // Dotted lines mark the left and right page margins.
            p.drawLine(QPointF(kGap + t.page.left * m_k, top), QPointF(kGap + t.page.left * m_k, area.bottom()));
            p.drawLine(QPointF(kGap + pw - t.page.right * m_k, top),
                       QPointF(kGap + pw - t.page.right * m_k, area.bottom()));
            for (int i = 0; i < band.objects.size(); ++i) {
                const ReportObject &o = band.objects[i];
                QRectF r = objectRect(b, o);
                const bool selected = sel.contains(DesignerWindow::Sel{b, i});
                // While dragging, selected objects are drawn shifted or enlarged by m_drag; the
                // template changes only on release.
                if (selected && m_dragging) {
                    if (m_resizing)
                        r.setSize(r.size() + QSizeF(m_drag.x() * m_k, m_drag.y() * m_k));
                    else
                        r.translate(m_drag.x() * m_k, m_drag.y() * m_k);
                }
                paintObject(p, o, r);
                if (selected) {
                    p.setPen(QPen(QColor(30, 90, 200), 1, Qt::DashLine));
                    p.setBrush(Qt::NoBrush);
                    p.drawRect(r);
                    p.fillRect(QRectF(r.bottomRight() - QPointF(kHandle, kHandle), QSizeF(kHandle, kHandle)),
                               QColor(30, 90, 200));
                }
            }
        }
    }

    void paintObject(QPainter &p, const ReportObject &o, const QRectF &r)
    {
        switch (o.kind) {
        case ObjectKind::Text: {
            if (o.fill.isValid())
                p.fillRect(r, o.fill);
            p.setPen(QPen(QColor(220, 220, 220), 1, Qt::DotLine));
            p.drawRect(r);
            if (o.frame) {
                // Frame lines are at least 1 px wide at any scale.
                p.setPen(QPen(Qt::black, std::max(1.0, o.frameWidth * m_k)));
                if (o.frame & FrameLeft)
                    p.drawLine(r.topLeft(), r.bottomLeft());
                if (o.frame & FrameTop)
                    p.drawLine(r.topLeft(), r.topRight());
                if (o.frame & FrameRight)
                    p.drawLine(r.topRight(), r.bottomRight());
                if (o.frame & FrameBottom)
                    p.drawLine(r.bottomLeft(), r.bottomRight());
            }
            // An empty font family, or a size of 0 or less, falls back to the template's font.
            FontSpec def = o.font;
            if (def.family.isEmpty())
                def.family = m_w->doc().font.family;
            if (def.size <= 0)
                def.size = m_w->doc().font.size;
            QFont f = makeFont(def);
            // The point size is scaled by canvas pixels per inch over screen dpi. At 96 dpi that
            // is 120 / 96, so text grows with the 1.25 zoom; the max guards against a dpi of 0.
            f.setPointSizeF(def.size * m_k * 25.4 / std::max(1, logicalDpiY()));
            p.setFont(f);
            p.setPen(o.color);
            // 0 is left, 1 centre and 2 right, and any other value falls back to left; vertical
            // alignment follows the same pattern.
            const int h = o.hAlign == 1 ? Qt::AlignHCenter : o.hAlign == 2 ? Qt::AlignRight : Qt::AlignLeft;
            const int v = o.vAlign == 1 ? Qt::AlignVCenter : o.vAlign == 2 ? Qt::AlignBottom : Qt::AlignTop;
            // Text is inset 2 px on each side.
            p.drawText(r.adjusted(2, 0, -2, 0), h | v | (o.wordWrap ? Qt::TextWordWrap : 0), o.text);
            break;
        }
        case ObjectKind::Line:
            p.setPen(QPen(o.color, std::max(1.0, o.frameWidth * m_k)));
            // Drawn along the diagonal of the padded rectangle, with the padding taken back off.
            p.drawLine(r.adjusted(2, 2, -2, -2).topLeft(), r.adjusted(2, 2, -2, -2).bottomRight());
            break;
        case ObjectKind::Rect:
            if (o.fill.isValid())
                p.fillRect(r, o.fill);
            p.setPen(QPen(o.color, std::max(1.0, o.frameWidth * m_k)));
            p.setBrush(Qt::NoBrush);
            p.drawRect(r);
            break;
        case ObjectKind::QrCode: {
            // The QR placeholder is a square fitted to the shorter side.
            const qreal side = std::min(r.width(), r.height());
            const QRectF sq(r.topLeft(), QSizeF(side, side));
            p.setPen(QPen(Qt::black, 1));
            p.setBrush(Qt::NoBrush);
            p.drawRect(sq);
            p.drawText(sq, Qt::AlignCenter | Qt::TextWordWrap, QStringLiteral("二维码\n") + o.text);
            break;
        }
        case ObjectKind::Picture: {
            // Image bytes that do not decode show a grey placeholder.
            const QImage img = QImage::fromData(o.image);
            if (img.isNull()) {
                p.setPen(Qt::gray);
                p.drawRect(r);
                p.drawText(r, Qt::AlignCenter, QStringLiteral("图片"));
            } else {
                p.drawImage(r, img);
            }
            break;
        }
        }
    }

    void mousePressEvent(QMouseEvent *e) override
    {
        // Taking focus lets the arrow and Delete keys reach keyPressEvent.
        setFocus();
        bool handle = false;
        const DesignerWindow::Sel s = hit(e->pos(), &handle);
        QList<DesignerWindow::Sel> sel = m_w->selection();
        // A click outside every band clears the selection.
        if (s.band < 0) {
            m_w->select({});
            return;
        }
        // Ctrl toggles the hit item without starting a drag.
        if (e->modifiers() & Qt::ControlModifier) {
            if (sel.contains(s))
                sel.removeAll(s);
            else
                sel << s;
            m_w->select(sel);
            return;
        }
        // Clicking an item that is already selected keeps the whole selection, so it can be
        // dragged together.
        if (!sel.contains(s))
            m_w->select({s});
        // Only a left-button press on an object starts a move, or a resize when the press is on
        // the handle.
        if (s.object >= 0 && e->button() == Qt::LeftButton) {
            m_dragging = true;
            m_resizing = handle;
            m_press = e->pos();
            m_drag = {};
        }
    }
    void mouseMoveEvent(QMouseEvent *e) override
    {
        if (!m_dragging)
            return;
        // The delta is in whole millimetres: a 10 px move is 10 / 4.72 ≈ 2.12, snapped to 2.
        const QPointF d = QPointF(e->pos() - m_press) / m_k;
        m_drag = QPointF(snap(d.x()), snap(d.y()));
        update();
    }
    void mouseReleaseEvent(QMouseEvent *) override
    {
        if (!m_dragging)
            return;
        m_dragging = false;
        const QPointF d = m_drag;
        m_drag = {};
        // A click without movement pushes no undo step.
        if (d.isNull()) {
            update();
            return;
        }
        if (m_resizing)
            m_w->resizeSelection(d.x(), d.y());
        else
            m_w->moveSelection(d.x(), d.y());
    }
    void keyPressEvent(QKeyEvent *e) override
    {
        // Arrow keys move the selection by 1 mm; with Shift held they resize it instead.
        const bool shift = e->modifiers() & Qt::ShiftModifier;
        double dx = 0, dy = 0;
        switch (e->key()) {
        case Qt::Key_Left:
            dx = -1;
            break;
        case Qt::Key_Right:
            dx = 1;
            break;
        case Qt::Key_Up:
            dy = -1;
            break;
        case Qt::Key_Down:
            dy = 1;
            break;
        case Qt::Key_Delete:
            m_w->deleteSelection();
            return;
        default:
            // Other keys go to the base handler, which passes them on to the parent widgets.
            QWidget::keyPressEvent(e);
            return;
        }
        if (shift)
            m_w->resizeSelection(dx, dy);
        else
            m_w->moveSelection(dx, dy);
    }
    void dragEnterEvent(QDragEnterEvent *e) override
    {
        // Only drags that carry text are accepted.
        if (e->mimeData()->hasText())
            e->acceptProposedAction();
    }
    void dragMoveEvent(QDragMoveEvent *e) override { e->acceptProposedAction(); }
    void dropEvent(QDropEvent *e) override
    {
        if (dropText(e->position().toPoint(), e->mimeData()->text()))
            e->acceptProposedAction();
    }

public:
    // A drop on a text object appends the expression to it. A drop anywhere else in a band creates
    // a new text object at the drop point, clamped to non-negative values and snapped. It is
    // public so DesignerWindow::dropAt can drive drops directly.
    bool dropText(const QPoint &pos, const QString &text)
    {
        bool handle = false;
        const DesignerWindow::Sel s = hit(pos, &handle);
        if (s.band < 0 || text.isEmpty())
            return false;
        if (s.object >= 0 && m_w->doc().bands[s.band].objects[s.object].kind == ObjectKind::Text) {
            m_w->select({s});
            m_w->insertExpression(text);
        } else {
            const QPointF mm = toMm(s.band, pos);
            m_w->select({});
            m_w->insertExpression(text, s.band, snap(std::max(0.0, mm.x())), snap(std::max(0.0, mm.y())));
        }
        return true;
    }

private:
    DesignerWindow *m_w;
    // Canvas pixels per millimetre: 96 dpi over 25.4 mm, zoomed by 1.25, about 4.72.
    double m_k = 96 / 25.4 * 1.25;
    QList<int> m_bandTop;
    bool m_dragging = false, m_resizing = false;
    QPoint m_press;
    // Pending drag offset in millimetres; it is applied only while painting until the mouse is
    // released.
    QPointF m_drag;
};

DesignerWindow::DesignerWindow(Report *report, QWidget *parent)
    : QDialog(parent), m_report(report), m_undo(new QUndoStack(this))
{
    setObjectName("ReportDesigner");
    // Adds a maximise button to the dialog's title bar.
    setWindowFlag(Qt::WindowMaximizeButtonHint);
    resize(1200, 800);
    // An empty template is replaced by the default bands, but its variables and page setup are
    // carried over.
    m_doc = report->templ().bands.isEmpty() ? defaultTemplate() : report->templ();
    if (report->templ().bands.isEmpty()) {
        m_doc.variables = report->templ().variables;
        m_doc.page = report->templ().page;
    }
    // An unsaved report is titled 新报表; a saved one shows its file name without the folder.
    const QString name = report->fileName().isEmpty() ? QStringLiteral("新报表")
                                                      : QFileInfo(report->fileName()).fileName();
    setWindowTitle(QStringLiteral("报表设计 - ") + name);

    auto *lay = new QVBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    auto *tb = new QToolBar(this);
    tb->setToolButtonStyle(Qt::ToolButtonTextOnly);
    lay->addWidget(tb);
    // Adds a toolbar action with an object name and an optional shortcut, and connects it to fn.
    auto act = [&](const char *objName, const QString &text, auto fn, const QKeySequence &key = {}) {
        QAction *a = tb->addAction(text);
        a->setObjectName(QLatin1String(objName));
        if (!key.isEmpty())
            a->setShortcut(key);
        connect(a, &QAction::triggered, this, fn);
        return a;
    };
    act(
        "ActSave", QStringLiteral("保存"), [this] { save(); }, QKeySequence::Save);
    act("ActPreview", QStringLiteral("预览"), [this] { preview(); });
    tb->addSeparator();
    // The undo and redo actions created by the stack enable themselves and relabel as the stack
    // changes.
    QAction *undo = m_undo->createUndoAction(this, QStringLiteral("撤销"));
    undo->setObjectName("ActUndo");
    undo->setShortcut(QKeySequence::Undo);
    QAction *redo = m_undo->createRedoAction(this, QStringLiteral("重做"));
    redo->setObjectName("ActRedo");
    redo->setShortcut(QKeySequence::Redo);
    tb->addAction(undo);
    tb->addAction(redo);
    tb->addSeparator();
    auto *bandBtn = new QToolButton(tb);
    bandBtn->setObjectName("BtnAddBand");
    bandBtn->setText(QStringLiteral("添加区域"));
    bandBtn->setPopupMode(QToolButton::InstantPopup);
    auto *bandMenu = new QMenu(bandBtn);
    // Eight entries, one per kBandTitles element.
    for (int i = 0; i < 8; ++i)
        bandMenu->addAction(QString::fromUtf8(kBandTitles[i]), this, [this, i] { addBand(BandKind(i)); });
    bandBtn->setMenu(bandMenu);
    tb->addWidget(bandBtn);
    act("ActAddText", QStringLiteral("文本"), [this] { addObject(ObjectKind::Text); });
    act("ActAddLine", QStringLiteral("线条"), [this] { addObject(ObjectKind::Line); });
    act("ActAddRect", QStringLiteral("矩形"), [this] { addObject(ObjectKind::Rect); });
    act("ActAddPicture", QStringLiteral("图片"), [this] { addObject(ObjectKind::Picture); });
    act("ActAddQrCode", QStringLiteral("二维码"), [this] { addObject(ObjectKind::QrCode); });
    act("ActDelete", QStringLiteral("删除"), [this] { deleteSelection(); });
    tb->addSeparator();
    act("ActAlignLeft", QStringLiteral("左对齐"), [this] { align(AlignLeft); });
    act("ActAlignTop", QStringLiteral("顶对齐"), [this] { align(AlignTop); });
    act("ActAlignRight", QStringLiteral("右对齐"), [this] { align(AlignRight); });
    act("ActAlignBottom", QStringLiteral("底对齐"), [this] { align(AlignBottom); });
    act("ActSameWidth", QStringLiteral("同宽"), [this] { align(SameWidth); });
    act("ActSameHeight", QStringLiteral("同高"), [this] { align(SameHeight); });

    auto *split = new QSplitter(this);
    m_tree = new ExpressionTree(split);
    m_tree->setObjectName("VariableTree");
    m_tree->setHeaderLabel(QStringLiteral("变量与数据源"));
    m_tree->setDragEnabled(true);
    m_tree->setDragDropMode(QAbstractItemView::DragOnly);
    // A double-click inserts the item's expression into the selected text object, or as a new
    // object in the selected band.
    connect(m_tree, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem *it) {
        const QString e = it->data(0, Qt::UserRole).toString();
        if (!e.isEmpty())
            insertExpression(e);
    });
    auto *scroll = new QScrollArea(split);
    // The canvas is parented to the window here, then setWidget reparents it into the scroll area.
    m_canvas = new DesignCanvas(this);
    scroll->setWidget(m_canvas);
    // Not resizable: the canvas sets its own size in relayout and scrolls when it is larger than
    // the view.
    scroll->setWidgetResizable(false);
    m_props = new QWidget(split);
    m_props->setObjectName("PropertyPanel");
    m_props->setMinimumWidth(260);
    (new QVBoxLayout(m_props))->addStretch();
    split->setStretchFactor(1, 1);
    // Splitter widths are tree 220, canvas 700 and properties 280; only the canvas takes extra
    // width.
    split->setSizes({220, 700, 280});
    lay->addWidget(split, 1);
    m_status = new QLabel(this);
    m_status->setContentsMargins(6, 2, 6, 2);
    lay->addWidget(m_status);
    // The starting document counts as unmodified.
    m_undo->setClean();
    fillTrees();
    refresh();
}

void DesignerWindow::fillTrees()
{
    m_tree->clear();
    auto *vars = new QTreeWidgetItem(m_tree, {QStringLiteral("变量")});
    ReportVariables &rv = m_report->Variables();
    for (const QString &cat : rv.categories()) {
        auto *c = new QTreeWidgetItem(vars, {cat.trimmed().isEmpty() ? QStringLiteral("（未分类）") : cat.trimmed()});
        for (const QString &n : rv.names(cat)) {
            auto *it = new QTreeWidgetItem(c, {n});
            // Names that already start with { are inserted as they are; any other name becomes
            // [name].
            it->setData(0, Qt::UserRole, n.startsWith('{') ? n : QStringLiteral("[%1]").arg(n));
        }
    }
    auto *sys = new QTreeWidgetItem(m_tree, {QStringLiteral("系统变量")});
    const std::pair<const char *, const char *> sysVars[] = {
        {"页码", "[Page]"},     {"总页数", "[TotalPages]"}, {"第 X 页 共 Y 页", "第 [Page] 页 共 [TotalPages] 页"},
        {"打印日期", "[Date]"}, {"打印时间", "[Time]"},     {"行号", "[Line]"}};
    for (auto [t, e] : sysVars) {
        auto *it = new QTreeWidgetItem(sys, {QString::fromUtf8(t)});
        it->setData(0, Qt::UserRole, QString::fromUtf8(e));
    }
    auto *src = new QTreeWidgetItem(m_tree, {QStringLiteral("数据源")});
    for (const QString &s : m_report->dataSourceNames()) {
        auto *si = new QTreeWidgetItem(src, {s});
        if (Dataset *d = m_report->dataSource(s))
            for (const QString &col : d->FieldNames()) {
                auto *it = new QTreeWidgetItem(si, {col});
                it->setData(0, Qt::UserRole, fieldExpression(s, col));
            }
    }
    m_tree->expandAll();
}

QString DesignerWindow::fieldExpression(const QString &source, const QString &column)
{
    // Source Main and column Name give [Main."Name"].
    return QStringLiteral("[%1.\"%2\"]").arg(source, column);
}

void DesignerWindow::setDoc(const Template &t)
{
    m_doc = t;
    // Drop selections that no longer exist.
    QList<Sel> keep;
    // A band selection (object -1) survives as long as its band exists; an object selection also
    // needs its object to exist.
    for (const Sel &s : m_sel)
        if (s.band >= 0 && s.band < m_doc.bands.size() && s.object < int(m_doc.bands[s.band].objects.size()))
            keep << s;
    m_sel = keep;
    refresh();
}

void DesignerWindow::refresh()
{
    m_canvas->relayout();
    rebuildProperties();
    // Modified means the undo stack is away from its clean index, which the constructor and save
    // set.
    m_status->setText(modified() ? QStringLiteral("已修改") : QString());
}

bool DesignerWindow::modified() const { return !m_undo->isClean(); }

// Exposes the canvas scale and drop handling to code outside the canvas.
double DesignerWindow::canvasScale() const { return m_canvas->k(); }

bool DesignerWindow::dropAt(const QPoint &canvasPos, const QString &text)
{
    return m_canvas->dropText(canvasPos, text);
}

void DesignerWindow::change(const QString &text, const std::function<void(Template &)> &fn)
{
    // fn edits a copy; the current document is kept as the undo state.
    Template after = m_doc;
    fn(after);
    clampToRanges(after); // what the designer writes, the loader reads back
    // QUndoStack::push calls redo at once, and that is what installs after through setDoc.
    m_undo->push(new SnapshotCommand(this, m_doc, after, text));
}

void DesignerWindow::select(const QList<Sel> &sel)
{
    // Changes only which items are selected; the document and the undo stack are untouched.
    m_sel = sel;
    m_canvas->update();
    rebuildProperties();
}

void DesignerWindow::addBand(BandKind kind)
{
    // The new band goes after the first selected item's band. With nothing selected it goes before
    // the first page footer, unless it is a page footer itself. Otherwise it goes at the end.
    int at = int(m_doc.bands.size());
    // Keep a sensible order: page footer last, data sections where the user points.
    if (!m_sel.isEmpty() && m_sel[0].band >= 0)
        at = m_sel[0].band + 1;
    else if (kind != BandKind::PageFooter)
        for (int i = 0; i < m_doc.bands.size(); ++i)
            if (m_doc.bands[i].kind == BandKind::PageFooter) {
                at = i;
                break;
            }
    change(QStringLiteral("添加区域"), [&](Template &t) {
        Band b;
        b.kind = kind;
        b.height = kind == BandKind::MasterData ? 8 : 10;
        t.bands.insert(at, b);
    });
    // Selects the new band so the next added object goes into it.
    select({{at, -1}});
}

void DesignerWindow::addObject(ObjectKind kind)
{
    // With no bands, a report title is added first; addBand selects it, so the object lands there.
    if (m_doc.bands.isEmpty())
        addBand(BandKind::ReportTitle);
    // The object goes into the first selected item's band, or into band 0 when nothing is
    // selected.
    const int band = m_sel.isEmpty() ? 0 : m_sel[0].band;
    int index = 0;
    change(QStringLiteral("添加对象"), [&](Template &t) {
        ReportObject o;
        o.kind = kind;
        switch (kind) {
        case ObjectKind::Text:
            o.text = QStringLiteral("文本");
            o.w = 40;
            o.h = 6;
            break;
        case ObjectKind::Line:
            o.w = 50;
            o.h = 0;
            break;
        case ObjectKind::QrCode:
            o.text = QStringLiteral("{二维码}");
            o.w = o.h = 30;
            break;
        case ObjectKind::Rect:
        case ObjectKind::Picture:
            o.w = 30;
            // Rects and pictures are 30 mm wide and as tall as the band, kept between 5 and 20 mm:
            // an 8 mm band gives 8, a 40 mm band gives 20.
            o.h = std::min(20.0, std::max(5.0, t.bands[band].height));
            break;
        }
        t.bands[band].objects.append(o);
        // index is set inside change, which runs synchronously, so select below sees the new
        // position.
        index = int(t.bands[band].objects.size()) - 1;
    });
    select({{band, index}});
}

void DesignerWindow::deleteSelection()
{
    if (m_sel.isEmpty())
        return;
    QList<Sel> sel = m_sel;
    // Sorted by descending band, then descending object, so each removal leaves the indices still
    // to be removed unchanged.
    std::sort(sel.begin(), sel.end(),
              [](const Sel &a, const Sel &b) { return a.band != b.band ? a.band > b.band : a.object > b.object; });
    // Cleared before the change, so no stale selection points at shifted indices.
    m_sel.clear();
    change(QStringLiteral("删除"), [&](Template &t) {
        for (const Sel &s : sel) {
            if (s.object >= 0)
                t.bands[s.band].objects.removeAt(s.object);
        }
        // Bands are removed after their objects, again from the highest index down.
        for (const Sel &s : sel)
            if (s.object < 0)
                t.bands.removeAt(s.band);
    });
}

void DesignerWindow::moveSelection(double dx, double dy)
{
    QList<Sel> objs;
    for (const Sel &s : m_sel)
        if (s.object >= 0)
            objs << s;
    // A zero move pushes no undo step.
    if (objs.isEmpty() || (dx == 0 && dy == 0))
        return;
    change(QStringLiteral("移动"), [&](Template &t) {
        for (const Sel &s : objs) {
            ReportObject &o = t.bands[s.band].objects[s.object];
            // Positions are rounded and never go below 0.
            o.x = std::max(0.0, snap(o.x + dx));
            o.y = std::max(0.0, snap(o.y + dy));
        }
    });
}

void DesignerWindow::resizeSelection(double dw, double dh)
{
    QList<Sel> objs;
    for (const Sel &s : m_sel)
        if (s.object >= 0)
            objs << s;
    if (objs.isEmpty())
        return;
    change(QStringLiteral("改变大小"), [&](Template &t) {
        for (const Sel &s : objs) {
            ReportObject &o = t.bands[s.band].objects[s.object];
            // The minimum is 1 mm, except for lines, which may shrink to 0 in either direction.
            o.w = std::max(o.kind == ObjectKind::Line ? 0.0 : 1.0, snap(o.w + dw));
            o.h = std::max(o.kind == ObjectKind::Line ? 0.0 : 1.0, snap(o.h + dh));
        }
    });
}

void DesignerWindow::align(Align a)
{
    QList<Sel> objs;
    for (const Sel &s : m_sel)
        if (s.object >= 0)
            objs << s;
    if (objs.size() < 2)
        return;
    change(QStringLiteral("对齐"), [&](Template &t) {
        // The first selected object is the reference and stays as it is.
        const ReportObject ref = t.bands[objs[0].band].objects[objs[0].object];
        for (const Sel &s : objs.mid(1)) {
            ReportObject &o = t.bands[s.band].objects[s.object];
            switch (a) {
            case AlignLeft:
                o.x = ref.x;
                break;
            case AlignTop:
                o.y = ref.y;
                break;
            case AlignRight:
                // Right edges line up: a reference at x 10 with width 40 and an object 20 wide
                // give the object x 30.
                o.x = ref.x + ref.w - o.w;
                break;
            case AlignBottom:
                o.y = ref.y + ref.h - o.h;
                break;
            case SameWidth:
                o.w = ref.w;
                break;
            case SameHeight:
                o.h = ref.h;
                break;
            }
        }
    });
}

void DesignerWindow::insertExpression(const QString &expr, int band, double x, double y)
{
    // With no band given and a single text object selected, the expression is appended to that
    // object's text.
    if (band < 0 && m_sel.size() == 1 && m_sel[0].object >= 0
        && m_doc.bands[m_sel[0].band].objects[m_sel[0].object].kind == ObjectKind::Text) {
        const Sel s = m_sel[0];
        change(QStringLiteral("插入表达式"), [&](Template &t) { t.bands[s.band].objects[s.object].text += expr; });
        return;
    }
    // Otherwise the new object goes into the given band or the first selected item's band; nothing
    // happens when neither is valid.
    if (band < 0)
        band = m_sel.isEmpty() ? -1 : m_sel[0].band;
    if (band < 0 || band >= m_doc.bands.size())
        return;
    int index = 0;
    change(QStringLiteral("插入表达式"), [&](Template &t) {
        ReportObject o;
        o.text = expr;
        o.x = x;
        o.y = y;
        // New expression objects are text boxes 40 by 6 mm.
        o.w = 40;
        o.h = 6;
        t.bands[band].objects.append(o);
        index = int(t.bands[band].objects.size()) - 1;
    });
    select({{band, index}});
}

void DesignerWindow::rebuildProperties()
{
    // Set while the editors are built, so signals raised while filling them push no changes.
    m_building = true;
    // The panel is rebuilt from inside its own editors' signals: the old page goes
    // away later, never under the editor that is still emitting.
    if (m_propPage) {
        m_propPage->hide();
        // The old page is taken out of the panel at once so the new page replaces it; deleteLater
        // frees it after the emitting signal returns.
        m_propPage->setParent(nullptr);
        m_propPage->deleteLater();
    }
    QWidget *page = m_propPage = new QWidget(m_props);
    static_cast<QVBoxLayout *>(m_props->layout())->insertWidget(0, page);
    m_form = new QFormLayout(page);
    // Each helper adds one labelled editor; its apply callback runs when editing finishes, not on
    // every keystroke.
    auto spin = [&](const char *name, const QString &label, double v, NumberRange range, auto apply) {
        auto *s = new QDoubleSpinBox(page);
        s->setObjectName(QLatin1String(name));
        s->setAccessibleName(label);
        s->setRange(range.min, range.max);
        s->setDecimals(1);
        s->setValue(v);
        m_form->addRow(label + QStringLiteral("："), s);
        connect(s, &QDoubleSpinBox::editingFinished, this, [this, s, apply] {
            if (!m_building)
                apply(s->value());
        });
    };
    auto line = [&](const char *name, const QString &label, const QString &v, auto apply) {
        auto *e = new QLineEdit(v, page);
        e->setObjectName(QLatin1String(name));
        e->setAccessibleName(label);
        m_form->addRow(label + QStringLiteral("："), e);
        // Finishing an edit with the text unchanged pushes nothing.
        connect(e, &QLineEdit::editingFinished, this, [this, e, v, apply] {
            if (!m_building && e->text() != v)
                apply(e->text());
        });
    };
    auto check = [&](const char *name, const QString &label, bool v, auto apply) {
        auto *c = new QCheckBox(label, page);
        c->setObjectName(QLatin1String(name));
        c->setChecked(v);
        m_form->addRow(QString(), c);
        connect(c, &QCheckBox::toggled, this, [this, apply](bool on) {
            if (!m_building)
                apply(on);
        });
    };

    // With no selection the page settings are shown; with several selected items only a label is
    // shown.
    if (m_sel.size() != 1) {
        // The page itself.
        m_form->addRow(new QLabel(m_sel.isEmpty() ? QStringLiteral("页面") : QStringLiteral("已选择多个对象"), page));
        if (m_sel.isEmpty()) {
            spin("PropLeft", QStringLiteral("左边距"), m_doc.page.left, ranges::Margin,
                 [this](double v) { change(QStringLiteral("页面"), [v](Template &t) { t.page.left = v; }); });
            spin("PropTop", QStringLiteral("上边距"), m_doc.page.top, ranges::Margin,
                 [this](double v) { change(QStringLiteral("页面"), [v](Template &t) { t.page.top = v; }); });
            spin("PropRight", QStringLiteral("右边距"), m_doc.page.right, ranges::Margin,
                 [this](double v) { change(QStringLiteral("页面"), [v](Template &t) { t.page.right = v; }); });
            spin("PropBottom", QStringLiteral("下边距"), m_doc.page.bottom, ranges::Margin,
                 [this](double v) { change(QStringLiteral("页面"), [v](Template &t) { t.page.bottom = v; }); });
            check("PropLandscape", QStringLiteral("横向"), m_doc.page.landscape,
                  [this](bool on) { change(QStringLiteral("页面"), [on](Template &t) { t.page.landscape = on; }); });
            line("PropPaper", QStringLiteral("纸张"), m_doc.page.paper, [this](const QString &s) {
                change(QStringLiteral("页面"), [s](Template &t) { t.page.setPaper(s); });
            });
        }
        m_building = false;
        return;
    }
    const Sel s = m_sel[0];
    // A band selection shows its height, plus a data source for master data, a group condition for
    // group headers, and a new-page box for both.
    if (s.object < 0) {
        const Band &b = m_doc.bands[s.band];
        m_form->addRow(new QLabel(QString::fromUtf8(kBandTitles[int(b.kind)]), page));
        spin("PropHeight", QStringLiteral("高度"), b.height, ranges::BandHeight, [this, s](double v) {
            change(QStringLiteral("区域高度"), [s, v](Template &t) { t.bands[s.band].height = v; });
        });
        if (b.kind == BandKind::MasterData)
            line("PropSource", QStringLiteral("数据源"), b.dataSource, [this, s](const QString &v) {
                change(QStringLiteral("数据源"), [s, v](Template &t) { t.bands[s.band].dataSource = v; });
            });
        if (b.kind == BandKind::GroupHeader)
            line("PropCondition", QStringLiteral("分组条件"), b.condition, [this, s](const QString &v) {
                change(QStringLiteral("分组条件"), [s, v](Template &t) { t.bands[s.band].condition = v; });
            });
        if (b.kind == BandKind::MasterData || b.kind == BandKind::GroupHeader)
            check("PropNewPage", QStringLiteral("另起一页"), b.startNewPage, [this, s](bool on) {
                change(QStringLiteral("另起一页"), [s, on](Template &t) { t.bands[s.band].startNewPage = on; });
            });
        m_building = false;
        return;
    }
    const ReportObject &o = m_doc.bands[s.band].objects[s.object];
    // Wraps an edit of the selected object as a change, named by what on the undo stack.
    auto obj = [this, s](const QString &what, auto fn) {
        change(what, [s, fn](Template &t) { fn(t.bands[s.band].objects[s.object]); });
    };
    if (o.kind == ObjectKind::Text || o.kind == ObjectKind::QrCode)
        line("PropText", QStringLiteral("文本"), o.text,
             [obj](const QString &v) { obj(QStringLiteral("文本"), [v](ReportObject &x) { x.text = v; }); });
    spin("PropX", QStringLiteral("左"), o.x, ranges::Position,
         [obj](double v) { obj(QStringLiteral("位置"), [v](ReportObject &x) { x.x = v; }); });
    spin("PropY", QStringLiteral("上"), o.y, ranges::Position,
         [obj](double v) { obj(QStringLiteral("位置"), [v](ReportObject &x) { x.y = v; }); });
    // Lines take their width and height limits from ranges::LineExtent; other objects take them
    // from ranges::Size.
    spin("PropW", QStringLiteral("宽"), o.w, o.kind == ObjectKind::Line ? ranges::LineExtent : ranges::Size,
         [obj](double v) { obj(QStringLiteral("大小"), [v](ReportObject &x) { x.w = v; }); });
    spin("PropH", QStringLiteral("高"), o.h, o.kind == ObjectKind::Line ? ranges::LineExtent : ranges::Size,
         [obj](double v) { obj(QStringLiteral("大小"), [v](ReportObject &x) { x.h = v; }); });
    if (o.kind == ObjectKind::Text) {
        line("PropFont", QStringLiteral("字体"), o.font.family,
             [obj](const QString &v) { obj(QStringLiteral("字体"), [v](ReportObject &x) { x.font.family = v; }); });
        spin("PropFontSize", QStringLiteral("字号"), o.font.size, ranges::FontSize,
             [obj](double v) { obj(QStringLiteral("字号"), [v](ReportObject &x) { x.font.size = v; }); });
        check("PropBold", QStringLiteral("粗体"), o.font.bold,
              [obj](bool on) { obj(QStringLiteral("粗体"), [on](ReportObject &x) { x.font.bold = on; }); });
        auto *al = new QComboBox(page);
        al->setObjectName("PropAlign");
        al->setAccessibleName(QStringLiteral("水平对齐"));
        al->addItems({QStringLiteral("左"), QStringLiteral("中"), QStringLiteral("右")});
        al->setCurrentIndex(o.hAlign);
        m_form->addRow(QStringLiteral("水平对齐："), al);
        // activated fires only on a user's choice, so setting the index above pushes nothing.
        connect(al, &QComboBox::activated, this,
                [obj](int i) { obj(QStringLiteral("对齐"), [i](ReportObject &x) { x.hAlign = i; }); });
        // The frame box is ticked only when all four sides are on; ticking it turns on every side,
        // and clearing it turns them all off.
        check("PropFrame", QStringLiteral("边框"), o.frame == FrameAll,
              [obj](bool on) { obj(QStringLiteral("边框"), [on](ReportObject &x) { x.frame = on ? FrameAll : 0; }); });
        line("PropFormat", QStringLiteral("格式"), o.format,
             [obj](const QString &v) { obj(QStringLiteral("格式"), [v](ReportObject &x) { x.format = v; }); });
        check("PropGrow", QStringLiteral("自动增高"), o.canGrow,
              [obj](bool on) { obj(QStringLiteral("自动增高"), [on](ReportObject &x) { x.canGrow = on; }); });
        check("PropWrap", QStringLiteral("自动换行"), o.wordWrap,
              [obj](bool on) { obj(QStringLiteral("自动换行"), [on](ReportObject &x) { x.wordWrap = on; }); });
    }
    if (o.kind != ObjectKind::Line)
        check("PropStretch", QStringLiteral("拉伸到区域高度"), o.stretch,
              [obj](bool on) { obj(QStringLiteral("拉伸"), [on](ReportObject &x) { x.stretch = on; }); });
    if (o.kind == ObjectKind::Picture) {
        auto *b = new QToolButton(page);
        b->setObjectName("PropImage");
        b->setText(QStringLiteral("选择图片..."));
        m_form->addRow(QStringLiteral("图片："), b);
        connect(b, &QToolButton::clicked, this, [this, obj] {
            QFileDialog dlg(this, QStringLiteral("选择图片"), QString(),
                            QStringLiteral("图片(*.png *.jpg *.jpeg *.bmp *.svg)"));
            dlg.setObjectName("ImageDialog");
            dlg.setFileMode(QFileDialog::ExistingFile);
            dlg.setOption(QFileDialog::DontUseNativeDialog);
            // Runs through RunModal so tests can drive the dialog.
            if (RunModal(&dlg) != QDialog::Accepted || dlg.selectedFiles().isEmpty())
                return;
            QFile f(dlg.selectedFiles().first());
            // Files over 8 MiB, or files that do not decode as an image, are refused. peek reads
            // without consuming, so readAll below still gets the whole file.
            if (!f.open(QIODevice::ReadOnly) || f.size() > 8 * 1024 * 1024
                || QImage::fromData(f.peek(f.size())).isNull()) {
                Messages::info(QStringLiteral("无法读取这张图片。"), this);
                return;
            }
            const QByteArray data = f.readAll();
            // The picture is stored as the file's own bytes.
            obj(QStringLiteral("图片"), [data](ReportObject &x) { x.image = data; });
        });
    }
    m_building = false;
}

bool DesignerWindow::save()
{
    QString path = m_report->fileName();
    // A report without a file name asks for one, and .fr3 is added when the chosen name has no
    // suffix.
    if (path.isEmpty()) {
        QFileDialog dlg(this, QStringLiteral("保存报表格式"), QString(), QStringLiteral("Korvel报表文件(*.fr3)"));
        dlg.setObjectName("SaveDialog");
        dlg.setAcceptMode(QFileDialog::AcceptSave);
        dlg.setDefaultSuffix(QStringLiteral("fr3"));
        dlg.setOption(QFileDialog::DontUseNativeDialog);
        if (RunModal(&dlg) != QDialog::Accepted || dlg.selectedFiles().isEmpty())
            return false;
        path = dlg.selectedFiles().first();
    }
    QString err;
    // Creates the target folder first, so a path into a new folder can be saved.
    QDir().mkpath(QFileInfo(path).absolutePath());
    if (!saveTemplate(path, m_doc, &err)) {
        Messages::info(QStringLiteral("报表格式无法保存：%1").arg(err), this);
        return false;
    }
    // Only a successful save hands the template and path to the report and marks the undo stack
    // clean.
    m_report->setTemplate(m_doc);
    m_report->setFileName(path);
    m_undo->setClean();
    // The status line shows the saved path with native separators.
    m_status->setText(QStringLiteral("已保存到 %1").arg(QDir::toNativeSeparators(path)));
    return true;
}

void DesignerWindow::preview()
{
    // Preview shows the current edits without saving them or marking the document clean.
    m_report->setTemplate(m_doc);
    m_report->ShowReport(this);
}

void DesignerWindow::reject()
{
    // An unmodified document closes at once. When it is modified, No closes without saving, and
    // Yes saves but keeps the window open if the save fails or is cancelled.
    if (modified() && Messages::ask(QStringLiteral("报表格式已修改，是否保存？"), this) && !save())
        return;
    QDialog::reject();
}

} // namespace rpt

int Report::Design(QWidget *parent)
{
    // A load error not yet shown is reported once and then cleared before the designer opens.
    if (!m_unshownLoadError.isEmpty()) {
        const QString e = m_unshownLoadError;
        m_unshownLoadError.clear();
        Messages::info(e, parent);
    }
    rpt::DesignerWindow w(this, parent);
    return RunModal(&w);
}
