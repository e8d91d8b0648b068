#pragma once
#include <QList>
#include <QPair>
#include <QString>
#include <QVariant>

class Dataset;
class QGridLayout;
class QWidget;

// One field of an editor, declared once: its control, the column it shows and writes, its
// caption (the label without its colon) and its hint. Laying out, loading, checking and
// saving all read the declaration.
struct EditorField {
    enum Kind {
        Text,     // the control's text as it reads
        Money,    // a money text: checked before saving, stored as a number, an empty text as nothing
        Date,     // a date picker, stored as a date
        Time,     // a time picker, stored as "HH:mm:ss"
        LoadOnly, // loaded as text; the editor stores it itself
        Unstored, // shown, never loaded or stored
    };
    QWidget *widget;
    const char *column;
    QString caption;
    QString hint;
    Kind kind = Text;

    // The caption without colons and blanks: the control's accessible name, and how money
    // messages name the field.
    QString name() const;
};

namespace EditorFields {
// The declaration of a control; a control without one is a programming error.
const EditorField &fieldOf(const QList<EditorField> &fields, const QWidget *widget);
// Every control gets its name as accessible name and its hint as tooltip.
void describe(const QList<EditorField> &fields);
// Lays out a field's label ("caption：") and control at (row, col); shown stands in the grid
// for the control when it carries a unit beside it.
void place(const QList<EditorField> &fields, QGridLayout *grid, int row, int col, QWidget *widget, int span = 1,
           QWidget *shown = nullptr);
// Fills the text-holding controls (text, money, load-only) from the current row; the
// editor loads its pickers itself.
void loadText(const QList<EditorField> &fields, const Dataset &row);
// loadText, and the pickers too. A date or time that does not read leaves the control as
// it is.
void load(const QList<EditorField> &fields, const Dataset &row);
// A money field's text can be stored; if not, the message naming the field.
bool checkMoney(const EditorField &field);
// Checks every money text in order and says the first one that is not a number.
bool checkMoney(const QList<EditorField> &fields);
// The column and value of every stored field, in declaration order: dates as dates, times
// as "HH:mm:ss", money as a number (an empty text as nothing), text as it reads.
QList<QPair<QString, QVariant>> values(const QList<EditorField> &fields);
// Writes values() into the row being edited or appended.
void save(const QList<EditorField> &fields, Dataset &row);
} // namespace EditorFields
