#pragma once
#include <QString>

class QGridLayout;
class QLabel;
class QPushButton;
class QWidget;

// Small building blocks shared by the letter windows.
namespace LetterUi {
// A label with text placed at (row, col) and the field beside it; the field's accessible
// name is the label text without its colon and blanks.
QLabel *addField(QGridLayout *grid, int row, int col, const QString &label, QWidget *field,
                 int span = 1);
// The accessible name a label text gives its field.
QString accessibleNameOf(const QString &label);
// Lays out a list dialog: the header band with its text, the grid filling the rest, and
// OK and Cancel (named BtnOK, BtnCancel) at the bottom right. Fills *ok and *cancel.
void layoutListDialog(QWidget *dialog, const QString &headerText, QWidget *grid, const QString &okText,
                      const QString &cancelText, QPushButton **ok, QPushButton **cancel);
// The background of fields that only show a value.
void setInfoBackground(QWidget *field);
} // namespace LetterUi
