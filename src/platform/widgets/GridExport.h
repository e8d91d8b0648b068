#pragma once
#include <QList>
#include <QString>
#include <QVariant>

// A list as a spreadsheet sees it: captions, rows and an optional totals row. A cell is
// the text it shows plus, where the value is a number or a date, that value, so the
// Excel file can store it typed while the CSV keeps the shown text.
struct ExportCell {
    QString text;
    QVariant value; // double or QDate; invalid: a text cell
};

struct ExportTable {
    QStringList captions;
    QList<QList<ExportCell>> rows;
    QList<ExportCell> footer; // empty: no totals row
};

namespace GridExport {
// UTF-8 with a byte order mark, comma separated, quoted where a field needs it.
bool writeCsv(const ExportTable &table, const QString &path, QString *error);
// One sheet; numbers and dates typed, in the format of their shown text.
bool writeXlsx(const ExportTable &table, const QString &path, QString *error);
// A CSV field as written: quoted when it holds a separator, a quote or a line break.
QString csvField(const QString &text);
// The Excel number format that shows a number as the text does ("1,234.50" -> "#,##0.00",
// "9.5元" -> 0.0"元"); empty when the text is no number.
QString numberFormatOf(const QString &text);
} // namespace GridExport
