#include "Readability.h"
#include "GridAccessible.h"

#include <QAbstractItemDelegate>
#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QFontMetrics>
#include <QPointer>

namespace {
// Wraps the delegate a drop-down list was given (so it keeps its look) and only raises
// the row height to what the font needs.
class RowFloorDelegate : public QAbstractItemDelegate {
public:
    RowFloorDelegate(QAbstractItemDelegate *inner, QObject *parent) : QAbstractItemDelegate(parent), m_inner(inner) {}
    QAbstractItemDelegate *inner() const { return m_inner; }

    void paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        if (m_inner)
            m_inner->paint(p, option, index);
    }
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        QSize s = m_inner ? m_inner->sizeHint(option, index) : QSize();
        s.setHeight(std::max(s.height(), Readability::rowHeightFor(option.font)));
        return s;
    }
    bool helpEvent(QHelpEvent *e, QAbstractItemView *view, const QStyleOptionViewItem &option,
                   const QModelIndex &index) override
    {
        return m_inner && m_inner->helpEvent(e, view, option, index);
    }

private:
    QPointer<QAbstractItemDelegate> m_inner;
};

void floorRows(QComboBox *combo)
{
    QAbstractItemView *view = combo->view();
    QAbstractItemDelegate *current = view->itemDelegate();
    if (!current || dynamic_cast<RowFloorDelegate *>(current))
        return;
    view->setItemDelegate(new RowFloorDelegate(current, view));
}

// Each combo box gets its floor when it is first shown (by then it has its delegate and
// its editable mode), and again when it is shown after a change of mode or style.
class ComboWatcher : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Show || event->type() == QEvent::Polish)
            if (auto *combo = qobject_cast<QComboBox *>(watched))
                floorRows(combo);
        return false;
    }
};
} // namespace

namespace Readability {
void install(QApplication &app)
{
    GridAccessible::install();
    static ComboWatcher *watcher = nullptr;
    if (!watcher) {
        watcher = new ComboWatcher(&app);
        app.installEventFilter(watcher);
    }
}

int inkHeight(const QFont &font, const QString &text)
{
    const QFontMetrics fm(font);
    const QRect ink = fm.boundingRect(text);
    return std::max(fm.ascent() + fm.descent(), ink.height());
}

int rowHeightFor(const QFont &font)
{
    // A sample of full-height CJK and Latin glyphs: what any list row may hold.
    return inkHeight(font, QStringLiteral("国壹贰jgÅ|")) + 4;
}
} // namespace Readability
