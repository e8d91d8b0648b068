#pragma once
#include <QList>
#include <QString>
#include <QStringList>

// Spreadsheet files as other programs read them back: .xlsx through Python's openpyxl,
// .csv through Python's csv module (after checking its UTF-8 byte order mark).
struct SheetCell {
    enum Type { Empty, Text, Number, Date } type = Empty;
    QString text; // Text: the string; Date: yyyy-MM-dd
    double number = 0;
    QString numberFormat;
};
using XlsxRows = QList<QList<SheetCell>>;

bool HaveOpenpyxl();
// The active sheet's rows; false with the reason in error when the file does not read.
bool ReadXlsx(const QString &path, XlsxRows *out, QString *error);
// Rows of a UTF-8 CSV with BOM; false when it lacks the mark or does not parse.
bool ReadCsv(const QString &path, QList<QStringList> *out, QString *error);
// Runs a Python script with arguments; its standard output, or an empty string and error.
QString RunPython(const QString &script, const QStringList &args, QString *error);
