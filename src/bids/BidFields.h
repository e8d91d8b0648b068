#pragma once
#include <QList>
#include <QString>

class Dataset;
class QGridLayout;
class QWidget;

// One field of a bid editor, declared once: its control, the project column it shows and
// writes, its caption (the label without its colon; money messages name the field by it)
// and its hint. Loading, checking and saving all read the declaration.
struct BidField {
    enum Kind { Text, Money, Date, Time };
    QWidget *widget;
    const char *column;
    QString caption;
    QString hint;
    Kind kind = Text;
};

namespace BidFields {
// Every control gets its hint and its caption as accessible name.
void describe(const QList<BidField> &fields);
// Lays out a field's label and control at (row, col); shown stands in the grid for the
// control when it carries a unit beside it.
void place(const QList<BidField> &fields, QGridLayout *grid, int row, int col, QWidget *widget, int span = 1,
           QWidget *shown = nullptr);
// Fills the controls from the current row. A date or time that does not read leaves the
// control as it is.
void load(const QList<BidField> &fields, const Dataset &row);
// Checks every money text in order and says the first one that is not a number.
bool checkMoney(const QList<BidField> &fields);
// Writes the controls into the row being edited or appended: dates as dates, times as
// "HH:mm:ss", money as a number (an empty text clears the column).
void save(const QList<BidField> &fields, Dataset &row);
} // namespace BidFields
