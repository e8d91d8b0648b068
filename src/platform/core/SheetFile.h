#pragma once
#include <QByteArray>
#include <QList>
#include <QString>
#include <QVariant>

// Reading the spreadsheets an office already keeps (.csv as Excel writes it, .xlsx) into
// plain rows, bounded so that a hostile file is refused quickly with little memory.
// A cell is a QString, a double, a QDate (a number in a date format) or invalid (empty).
namespace SheetFile {

struct Limits {
    qint64 maxBytes = 64 * 1024 * 1024;     // the file, and each part of an .xlsx unpacked
    qint64 maxUnpacked = 256 * 1024 * 1024; // all parts of an .xlsx unpacked together
    qint64 maxCells = 2 * 1000 * 1000;      // cells of the sheet, empty ones not counted
    qint64 maxRows = 1000 * 1000;           // rows (and the highest row number of an .xlsx)
};

using Row = QList<QVariant>;

struct Sheet {
    QList<Row> rows;
    QString encoding; // .csv: "UTF-8" or "GB18030"
    QChar separator;  // .csv: ',', ';' or '\t'
};

// Either by the file's content (a zip container is an .xlsx), whatever its name; false
// with the reason in *error (which names no path: the caller adds the file's name).
bool read(const QString &path, Sheet *out, QString *error, const Limits &limits = {});
bool readCsv(const QByteArray &bytes, Sheet *out, QString *error, const Limits &limits = {});
bool readXlsx(const QByteArray &bytes, Sheet *out, QString *error, const Limits &limits = {});

// The text encoding of a CSV: a byte order mark, else UTF-8 when the bytes are valid
// UTF-8, else GB18030 (which covers GBK and GB2312).
QString detectEncoding(const QByteArray &bytes);
// The separator of a CSV: of comma, semicolon and tab the one that splits the first
// lines into the same number of fields most often, and more than one field.
QChar detectSeparator(const QString &text);
// A date of the 1900 or 1904 date system from an Excel serial number.
QDate dateOfSerial(double serial, bool date1904);
} // namespace SheetFile
