#pragma once
#include "DatasetModel.h"
#include <QList>
#include <QString>
#include <functional>

class DataGrid;
class QAction;
class QComboBox;
class QDateEdit;
class QLineEdit;
class Dataset;
class QDialog;
class QGridLayout;
class QLabel;
class QMenu;
class QSpinBox;
class QPushButton;
class QStatusBar;
class QToolBar;
class QWidget;

// Small building blocks shared by the windows of both registers (letters and bids).
namespace FormUi {
// A label with text placed at (row, col) and the field beside it; the field's accessible
// name is the label text without its colon and blanks.
QLabel *addField(QGridLayout *grid, int row, int col, const QString &label, QWidget *field, int span = 1);
// The accessible name a label text gives its field.
QString accessibleNameOf(const QString &label);
// Lays out a list dialog: the header band with its picture and text, the grid filling the
// rest, and OK and Cancel (named BtnOK, BtnCancel) at the bottom right. Fills *ok and *cancel;
// a null cancel leaves the window with OK alone.
void layoutListDialog(QWidget *dialog, const QString &picture, const QString &headerText, QWidget *grid,
                      const QString &okText, const QString &cancelText, QPushButton **ok, QPushButton **cancel);
// A fixed-size dialog of the program: its name, caption, 宋体 9 pt and size.
void setupDialog(QDialog *dialog, const QString &objectName, const QString &caption, int width, int height);
// A named push button that Return does not press.
QPushButton *pushButton(const char *name, const QString &text, QWidget *parent);
// The editors' layout: the header band (picture, text) over the panels, each a widget or a
// layout with its stretch, and 确定 and 关闭 (BtnOK, BtnCancel, made here) at the bottom right.
void layoutEditor(QDialog *dialog, const QString &picture, const QString &headerText,
                  const QList<std::pair<QObject *, int>> &panels, QPushButton **ok, QPushButton **cancel);
// Editor fields named after their control: a line edit; an editable drop-down list with
// items and no current text; a date picker showing "yyyy年MM月dd日" with a calendar.
QLineEdit *lineEdit(const char *name, QWidget *parent);
QComboBox *comboBox(const char *name, const QStringList &items, QWidget *parent);
QDateEdit *datePicker(const char *name, QWidget *parent);
// A field followed by its unit label ("元", "年") in one row; the field takes the room
// left, or keeps its size with the room after the unit.
QWidget *withUnit(QWidget *field, const QString &unit, bool fieldStretches = true);
// The project types the letter and bid editors offer ("土建" … "疏浚").
QStringList projectTypes();

// The background of fields that only show a value, or that the user should fill first
// (pale yellow, the tooltip colour).
void setInfoBackground(QWidget *field);

// A grid column named view + "Col" + field.
GridColumn column(const QString &view, const char *field, const QString &caption, int width,
                  Qt::Alignment align = Qt::AlignLeft | Qt::AlignVCenter);

// A read-only list grid of the registers and their search windows: the columns, centred
// headers, 19-pixel rows, the footer, cell hints and the empty text, bound to data.
DataGrid *makeListGrid(QWidget *parent, const QString &objectName, const QList<GridColumn> &columns,
                       const QString &emptyText, Dataset *data);

// The grid of an account set list: "年度" (Year, narrow) and the set's name (wide), filling
// the width, 19-pixel rows, empty text "<当前无帐套>", with the list's pop-up menu.
DataGrid *makeSetListGrid(QWidget *parent, const QString &gridName, const QString &view, const char *nameField,
                          const QString &nameCaption, QMenu *popup);

// Runs formShow, through the general error handler, when window is shown for the first
// time (the windows' FormShow: filling fields from the data when the window opens).
void onFirstShow(QWidget *window, std::function<void()> formShow);
// A new account set is proposed for this year by the program's clock.
void proposeYear(QSpinBox *year);

// A pop-up menu of the given actions; a null entry stands for a separator.
QMenu *makePopupMenu(QWidget *parent, const QList<QAction *> &actions);

// Toolbar buttons take no focus by default; this lets Tab reach each of the bar's commands.
void letTabReach(QToolBar *bar);

// The register windows (letters, bid registration, bid management) share one frame:
// a maximisable window with a toolbar of large buttons, the title strip naming the open
// account set, a grid filling the rest and a status bar with one 500-pixel panel.
struct RegisterFrame {
    QToolBar *toolBar = nullptr;     // "dxBarManager"
    QLabel *titleStrip = nullptr;    // "PanelItem"
    QStatusBar *statusBar = nullptr; // "dxStatusBars"
    QLabel *statusText = nullptr;    // "StatusText"
};
// Sets up window (name, caption, font, flags, maximised) and builds the frame around grid.
// Toolbar actions: a null entry starts a new group (a separator).
RegisterFrame makeRegisterFrame(QDialog *window, const QString &objectName, const QString &caption,
                                const QString &stripPicture, const QList<QAction *> &toolActions, QWidget *grid);
// The title strip's text: nine blanks, what, "：", the year, "年  " and the set's name.
QString titleStripText(const QString &what, int year, const QString &name);
} // namespace FormUi
