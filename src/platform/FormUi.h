#pragma once
#include "DatasetModel.h"
#include <QList>
#include <QString>

class QAction;
class QDialog;
class QGridLayout;
class QLabel;
class QMenu;
class QPushButton;
class QStatusBar;
class QToolBar;
class QWidget;

// Small building blocks shared by the windows of both registers (letters and bids).
namespace FormUi {
// A label with text placed at (row, col) and the field beside it; the field's accessible
// name is the label text without its colon and blanks.
QLabel *addField(QGridLayout *grid, int row, int col, const QString &label, QWidget *field,
                 int span = 1);
// The accessible name a label text gives its field.
QString accessibleNameOf(const QString &label);
// Lays out a list dialog: the header band with its picture and text, the grid filling the
// rest, and OK and Cancel (named BtnOK, BtnCancel) at the bottom right. Fills *ok and *cancel.
void layoutListDialog(QWidget *dialog, const QString &picture, const QString &headerText, QWidget *grid,
                      const QString &okText, const QString &cancelText, QPushButton **ok,
                      QPushButton **cancel);
// The background of fields that only show a value, or that the user should fill first
// (pale yellow, the tooltip colour).
void setInfoBackground(QWidget *field);

// A grid column named view + "Col" + field.
GridColumn column(const QString &view, const char *field, const QString &caption, int width,
                  Qt::Alignment align = Qt::AlignLeft | Qt::AlignVCenter);

// A pop-up menu of the given actions; a null entry stands for a separator.
QMenu *makePopupMenu(QWidget *parent, const QList<QAction *> &actions);

// Toolbar buttons take no focus by default; this lets Tab reach each of the bar's commands.
void letTabReach(QToolBar *bar);

// The register windows (letters, bid registration, bid management) share one frame:
// a maximisable window with a toolbar of large buttons, the title strip naming the open
// account set, a grid filling the rest and a status bar with one 500-pixel panel.
struct RegisterFrame {
    QToolBar *toolBar = nullptr;   // "dxBarManager"
    QLabel *titleStrip = nullptr;  // "PanelItem"
    QStatusBar *statusBar = nullptr; // "dxStatusBars"
    QLabel *statusText = nullptr;  // "StatusText"
};
// Sets up window (name, caption, font, flags, maximised) and builds the frame around grid.
// Toolbar actions: a null entry starts a new group (a separator).
RegisterFrame makeRegisterFrame(QDialog *window, const QString &objectName, const QString &caption,
                                const QString &stripPicture, const QList<QAction *> &toolActions,
                                QWidget *grid);
// The title strip's text: nine blanks, what, "：", the year, "年  " and the set's name.
QString titleStripText(const QString &what, int year, const QString &name);
} // namespace FormUi
