#pragma once
#include <QDate>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

// Rules for bringing rows of a spreadsheet into a register, without windows: which
// columns of the file are which fields, and whether a cell can be stored in its field.
namespace ImportRules {

struct Field {
    enum Kind { Text, Number, Money, Date };
    QString column;     // stored column
    QString caption;    // as the editor labels it
    QStringList others; // captions offices use for it too
    Kind kind = Text;
    QString unit;          // money: "元" or "万元"
    bool required = false; // the row is refused without it
};

// The fields a file's columns can go to, in the editors' order.
const QList<Field> &letterFields();
const QList<Field> &bidFields();

// A date as offices type it: 2009-1-5, 2009/01/05, 2009.1.5, 2009年1月5日, 20090105, with
// or without a time of day, a date cell or an Excel serial number. Invalid if none.
QDate readDate(const QVariant &cell);
// An amount: a number, with thousands separators and a unit after it that must be the
// field's ("元" or "万元"). True with *value null for an empty cell; false if no amount.
bool readMoney(const QVariant &cell, const QString &unit, QVariant *value);

// A caption reduced for comparing: no blanks, colons, asterisks; full-width brackets as ASCII.
QString captionKey(const QString &caption);
// The row of the first rows that names most fields (title rows above it are skipped);
// -1 when no row names two fields (or one, for a file of one column).
int headerRow(const QList<QList<QVariant>> &rows, const QList<Field> &fields);
// For each header cell, the index in fields it goes to, or -1 (skipped). A remembered
// choice (caption key -> column, "" for skipped) wins over the captions; no field is
// chosen twice.
QList<int> mapHeader(const QStringList &header, const QList<Field> &fields,
                     const QHash<QString, QString> &remembered = {});
// A mapping as remembered: "caption=column" lines, and back.
QString mappingText(const QStringList &header, const QList<int> &mapping, const QList<Field> &fields);
QHash<QString, QString> parseMapping(const QString &text);

// One row of the file as it would be stored: the column values in field order, or the
// reason it cannot be stored (the first one found).
struct RowValues {
    QList<QPair<QString, QVariant>> values;
    QString problem;
    QVariant number; // letters: the number given (a whole number), null when none
    QString name;    // the project name
};
RowValues convertRow(const QList<QVariant> &row, const QList<int> &mapping, const QList<Field> &fields);
} // namespace ImportRules
