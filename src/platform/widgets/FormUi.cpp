/*
 * Builds the parts shared by the application's windows: labelled grid fields, dialog and editor
 * layouts with a header strip over a button row, preset line edits, combo boxes and date pickers,
 * grids for lists and for account-set pickers, pop-up menus, and the register window frame of
 * toolbar, title band, grid and status bar. Most helpers create widgets parented to the widget
 * passed in and give them the object names other code looks up. onFirstShow attaches a FirstShow
 * filter to a window; on the first show event it removes itself and runs the window's show handler
 * through the error handler.
 */
#include "FormUi.h"
#include "Clock.h"
#include "DataGrid.h"
#include "Dataset.h"
#include "ErrorHandler.h"
#include "HeaderStrip.h"
#include <QAction>
#include <QComboBox>
#include <QDateEdit>
#include <QDialog>
#include <QLineEdit>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QMenu>
#include <QPalette>
#include <QPushButton>
#include <QSpinBox>
#include <QStatusBar>
#include <QToolBar>

namespace {
// Watches its window for the first show event, then runs the window's FormShow once.
class FirstShow : public QObject {
public:
    // Parented to the window, so the filter is deleted with it and needs no other owner.
    FirstShow(QWidget *window, std::function<void()> fn) : QObject(window), m_fn(std::move(fn))
    {
        window->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Show && watched == parent()) {
            // Removing the filter before the call makes later shows skip fn. Returning false lets
            // the show event go on as usual.
            watched->removeEventFilter(this);
            ErrorHandler::guarded(m_fn);
        }
        return false;
    }

private:
    std::function<void()> m_fn;
};
} // namespace

namespace FormUi {
QString accessibleNameOf(const QString &label)
{
    // Strips full-width and ASCII colons and all spaces, so a label "Unit name :" becomes
    // "Unitname".
    QString name = label;
    name.remove(QChar(u'：')).remove(QLatin1Char(':'));
    name.remove(QLatin1Char(' '));
    return name;
}

QLabel *addField(QGridLayout *grid, int row, int col, const QString &label, QWidget *field, int span)
{
    auto *l = new QLabel(label);
    l->setBuddy(field);
    l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    field->setAccessibleName(accessibleNameOf(label));
    grid->addWidget(l, row, col);
    // The label takes column col and the field starts at col + 1 across span columns, so each
    // field uses at least two grid columns.
    grid->addWidget(field, row, col + 1, 1, span);
    return l;
}

void layoutListDialog(QWidget *dialog, const QString &picture, const QString &headerText, QWidget *grid,
                      const QString &okText, const QString &cancelText, QPushButton **ok, QPushButton **cancel)
{
    *ok = new QPushButton(okText, dialog);
    (*ok)->setObjectName(QStringLiteral("BtnOK"));
    (*ok)->setDefault(true);
    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    buttons->addStretch(1);
    buttons->addWidget(*ok);
    // Passing a null cancel gives an OK-only dialog, and cancelText is then unused.
    if (cancel) {
        *cancel = new QPushButton(cancelText, dialog);
        (*cancel)->setObjectName(QStringLiteral("BtnCancel"));
        buttons->addWidget(*cancel);
    }
    auto *body = new QVBoxLayout;
    body->setContentsMargins(8, 8, 8, 8);
    body->setSpacing(8);
    body->addWidget(grid, 1);
    body->addLayout(buttons);
    auto *layout = new QVBoxLayout(dialog);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // The widget added is the parent of what MakeHeaderStrip returns, at height 44 here and 52 in
    // layoutEditor.
    layout->addWidget(MakeHeaderStrip(dialog, picture, headerText, 44)->parentWidget());
    layout->addLayout(body, 1);
}

void setupDialog(QDialog *dialog, const QString &objectName, const QString &caption, int width, int height)
{
    dialog->setObjectName(objectName);
    dialog->setWindowTitle(caption);
    dialog->setFont(QFont(QStringLiteral("宋体"), 9));
    // The fixed-size hint and the missing min/max buttons keep the dialog at the size set just
    // below.
    dialog->setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint
                           | Qt::WindowCloseButtonHint);
    dialog->resize(width, height);
}

QPushButton *pushButton(const char *name, const QString &text, QWidget *parent)
{
    auto *b = new QPushButton(text, parent);
    b->setObjectName(QLatin1String(name));
    // With autoDefault off, the button does not become the dialog's default when it takes focus.
    b->setAutoDefault(false);
    return b;
}

void layoutEditor(QDialog *dialog, const QString &picture, const QString &headerText,
                  const QList<std::pair<QObject *, int>> &panels, QPushButton **ok, QPushButton **cancel)
{
    *ok = pushButton("BtnOK", QStringLiteral("确定"), dialog);
    *cancel = pushButton("BtnCancel", QStringLiteral("关闭"), dialog);
    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    buttons->addStretch(1);
    buttons->addWidget(*ok);
    buttons->addWidget(*cancel);
    auto *body = new QVBoxLayout;
    body->setContentsMargins(8, 6, 8, 8);
    body->setSpacing(6);
    // Each entry is added as a widget or as a layout with its stretch; an object that is neither
    // is skipped.
    for (const auto &[panel, stretch] : panels) {
        if (auto *w = qobject_cast<QWidget *>(panel))
            body->addWidget(w, stretch);
        else if (auto *l = qobject_cast<QLayout *>(panel))
            body->addLayout(l, stretch);
    }
    body->addLayout(buttons);
    auto *outer = new QVBoxLayout(dialog);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    outer->addWidget(MakeHeaderStrip(dialog, picture, headerText, 52)->parentWidget());
    outer->addLayout(body, 1);
}

QLineEdit *lineEdit(const char *name, QWidget *parent)
{
    auto *e = new QLineEdit(parent);
    e->setObjectName(QLatin1String(name));
    return e;
}

QComboBox *comboBox(const char *name, const QStringList &items, QWidget *parent)
{
    auto *c = new QComboBox(parent);
    c->setObjectName(QLatin1String(name));
    // Editable with NoInsert: typed text is not added to the list. The index of -1 and the empty
    // edit text make the box start blank instead of on the first item.
    c->setEditable(true);
    c->setInsertPolicy(QComboBox::NoInsert);
    c->addItems(items);
    c->setCurrentIndex(-1);
    c->setEditText(QString());
    return c;
}

QDateEdit *datePicker(const char *name, QWidget *parent)
{
    auto *d = new QDateEdit(parent);
    d->setObjectName(QLatin1String(name));
    d->setDisplayFormat(QStringLiteral("yyyy年MM月dd日"));
    d->setCalendarPopup(true);
    return d;
}

QWidget *withUnit(QWidget *field, const QString &unit, bool fieldStretches)
{
    auto *box = new QWidget;
    auto *row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 0, 0);
    // A stretching field pushes the unit to the right edge; otherwise a trailing stretch keeps the
    // field and unit at their own widths on the left.
    row->addWidget(field, fieldStretches ? 1 : 0);
    row->addWidget(new QLabel(unit));
    if (!fieldStretches)
        row->addStretch(1);
    return box;
}

QStringList projectTypes()
{
    return {QStringLiteral("土建"), QStringLiteral("装饰"), QStringLiteral("安装"), QStringLiteral("市政"),
            QStringLiteral("园林"), QStringLiteral("修缮"), QStringLiteral("公路"), QStringLiteral("水利"),
            QStringLiteral("通信"), QStringLiteral("电力"), QStringLiteral("疏浚")};
}

void setInfoBackground(QWidget *field)
{
    QPalette p = field->palette();
    p.setColor(QPalette::Base, QColor(255, 255, 225));
    field->setPalette(p);
}

GridColumn column(const QString &view, const char *field, const QString &caption, int width, Qt::Alignment align)
{
    GridColumn c;
    // The name is view + "Col" + field: view "gridEmp" with field "Name" gives "gridEmpColName".
    c.name = view + QStringLiteral("Col") + QLatin1String(field);
    c.field = QLatin1String(field);
    c.caption = caption;
    c.width = width;
    c.align = align;
    return c;
}

// The FirstShow object belongs to the window, so no pointer is kept.
void onFirstShow(QWidget *window, std::function<void()> formShow) { new FirstShow(window, std::move(formShow)); }

DataGrid *makeListGrid(QWidget *parent, const QString &objectName, const QList<GridColumn> &columns,
                       const QString &emptyText, Dataset *data)
{
    auto *grid = new DataGrid(parent);
    grid->setObjectName(objectName);
    // Columns, header alignment and the other settings are applied before the data set is
    // attached, which is the last step.
    grid->setColumns(columns);
    grid->setHeaderAlignment(Qt::AlignCenter);
    grid->setEmptyText(emptyText);
    grid->setRowHeight(19);
    grid->setFooterVisible(true);
    grid->setCellHints(true);
    grid->setDataSet(data);
    return grid;
}

DataGrid *makeSetListGrid(QWidget *parent, const QString &gridName, const QString &view, const char *nameField,
                          const QString &nameCaption, QMenu *popup)
{
    auto *grid = new DataGrid(parent);
    grid->setObjectName(gridName);
    grid->setColumns({column(view, "Year", QStringLiteral("年度"), 40), column(view, nameField, nameCaption, 150)});
    grid->setColumnsFillWidth(true);
    grid->setEmptyText(QStringLiteral("<当前无帐套>"));
    grid->setRowHeight(19);
    grid->setExportable(false); // a picker of account sets, not a list to take out
    grid->setPopupMenu(popup);
    return grid;
}

QMenu *makePopupMenu(QWidget *parent, const QList<QAction *> &actions)
{
    auto *menu = new QMenu(parent);
    menu->setObjectName(QStringLiteral("dxBarPopupMenu1"));
    // A null entry becomes a separator, so callers can group actions in one list.
    for (QAction *a : actions) {
        if (a)
            menu->addAction(a);
        else
            menu->addSeparator();
    }
    return menu;
}

void letTabReach(QToolBar *bar)
{
    for (QAction *a : bar->actions())
        if (QWidget *b = bar->widgetForAction(a); b && !a->isSeparator())
            b->setFocusPolicy(Qt::TabFocus);
}

RegisterFrame makeRegisterFrame(QDialog *window, const QString &objectName, const QString &caption,
                                const QString &stripPicture, const QList<QAction *> &toolActions, QWidget *grid)
{
    window->setObjectName(objectName);
    window->setWindowTitle(caption);
    window->setFont(QFont(QStringLiteral("宋体"), 9));
    window->setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinMaxButtonsHint
                           | Qt::WindowCloseButtonHint);
    // The window opens maximized, and 1000×640 is its size when restored.
    window->resize(1000, 640);
    window->setWindowState(Qt::WindowMaximized);

    RegisterFrame f;
    f.toolBar = new QToolBar(window);
    f.toolBar->setObjectName(QStringLiteral("dxBarManager"));
    f.toolBar->setWindowTitle(QStringLiteral("工具栏"));
    f.toolBar->setMovable(false);
    f.toolBar->setFloatable(false);
    f.toolBar->setContextMenuPolicy(Qt::PreventContextMenu);
    f.toolBar->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    f.toolBar->setIconSize(QSize(32, 32));
    for (QAction *a : toolActions) {
        if (a)
            f.toolBar->addAction(a);
        else
            f.toolBar->addSeparator();
    }
    letTabReach(f.toolBar);

    f.titleStrip = new QLabel(window);
    f.titleStrip->setObjectName(QStringLiteral("PanelItem"));
    f.titleStrip->setFixedHeight(34);
    f.titleStrip->setAutoFillBackground(true);
    QPalette band = f.titleStrip->palette();
    // A darker shade of the button-shadow grey: white text on it reads at 6.3:1.
    band.setColor(QPalette::Window, QColor(0x60, 0x60, 0x60));
    band.setColor(QPalette::WindowText, Qt::white);
    f.titleStrip->setPalette(band);
    QFont bandFont(QStringLiteral("宋体"));
    bandFont.setPixelSize(14);
    f.titleStrip->setFont(bandFont);
    f.titleStrip->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    auto *bandIcon = new QLabel(f.titleStrip);
    // The 32-pixel icon sits at the left edge, one pixel down in the 34-pixel band.
    bandIcon->setPixmap(QIcon(stripPicture).pixmap(32, 32));
    bandIcon->setGeometry(2, 1, 32, 32);

    f.statusBar = new QStatusBar(window);
    f.statusBar->setObjectName(QStringLiteral("dxStatusBars"));
    f.statusBar->setSizeGripEnabled(false);
    f.statusBar->setAccessibleName(QStringLiteral("状态栏"));
    f.statusText = new QLabel(f.statusBar);
    f.statusText->setObjectName(QStringLiteral("StatusText"));
    // The status text keeps 500 pixels however long the message is.
    f.statusText->setFixedWidth(500);
    f.statusBar->addWidget(f.statusText);

    auto *layout = new QVBoxLayout(window);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(f.toolBar);
    layout->addWidget(f.titleStrip);
    layout->addWidget(grid, 1);
    layout->addWidget(f.statusBar);
    return f;
}

QString titleStripText(const QString &what, int year, const QString &name)
{
    // Nine leading spaces, then the parts: what "Project", year 2009 and name "A" give "
    // Project：2009年  A".
    return QStringLiteral("         ") + what + QStringLiteral("：") + QString::number(year) + QStringLiteral("年  ")
        + name;
}

void proposeYear(QSpinBox *year)
{
    const int now = Clock::today().year();
    // Falls back to 2009 when Clock::today() gives a year of zero or less.
    year->setValue(now > 0 ? now : 2009);
}
} // namespace FormUi
