#pragma once
#include <QSize>
#include <QString>

class QComboBox;
class QFontMetrics;

// Average character width and character height of a font: the dialog units the
// run-time input dialog is laid out in.
QSize AverageCharSize(const QFontMetrics &metrics);

// Asks for one text in a multi-line box. True when the user confirmed: value then
// holds the box's text (lines joined by CR LF). Otherwise value is left as it was.
bool InputMemoQuery(const QString &caption, const QString &prompt, QString &value);

// Replaces the items of combo with column of every row of table, in ID order. The
// edit text is left as it is and nothing is selected. Table and column are names
// fixed in code.
void FillComboFromTable(QComboBox *combo, const QString &table, const QString &column);

// Adds "全部帐套" (data 0) and every bid set ("<year>年 <name>", data its ID) to combo and
// selects openSetId's set when it is listed, else all sets.
void FillBidSetChoice(QComboBox *combo, int openSetId);

// Removes blanks and control characters (everything up to U+0020) at both ends only.
QString TrimBlanks(const QString &text);
