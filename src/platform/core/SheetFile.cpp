/*
 * Reads a spreadsheet file into a Sheet of rows of values, refusing input past the size, row and
 * cell Limits. read picks the reader by the file's first bytes: a zip container goes to the xlsx
 * reader, and anything else goes to the CSV reader. The CSV path detects the encoding, decodes the
 * text, picks a separator by trial splits and then splits the text into records. The xlsx path
 * unpacks the workbook, its relationships, the shared strings, the styles and then the first
 * sheet, each through a capped part reader. Both public readers clear the Sheet before reading and
 * again after a refusal, and each refusal sets a message through the optional error pointer.
 */
#include "SheetFile.h"
#include <QDate>
#include <QFile>
#include <QHash>
#include <QSet>
#include <QStringDecoder>
#include <QXmlStreamReader>
#include <zip.h>
#include <cmath>
#include <memory>

namespace SheetFile {

namespace {
// One text is shared by every size, row-count and cell-count refusal in both readers.
QString tooLarge() { return QStringLiteral("文件太大或单元格太多"); }

// It returns false so that a refusal can be reported and returned in one statement; a null error
// pointer is allowed.
bool setError(QString *error, const QString &text)
{
    if (error)
        *error = text;
    return false;
}
} // namespace

// ---- CSV ----

QString detectEncoding(const QByteArray &bytes)
{
    // A byte-order mark decides at once; without one, bytes that fail a strict UTF-8 decode are
    // taken as GB18030, and empty or pure ASCII input counts as UTF-8.
    if (bytes.startsWith("\xEF\xBB\xBF"))
        return QStringLiteral("UTF-8");
    if (bytes.startsWith("\xFF\xFE"))
        return QStringLiteral("UTF-16LE");
    if (bytes.startsWith("\xFE\xFF"))
        return QStringLiteral("UTF-16BE");
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = utf8(bytes);
    return utf8.hasError() ? QStringLiteral("GB18030") : QStringLiteral("UTF-8");
}

namespace {
// Splits CSV text into records of fields: quoted fields may hold separators, doubled
// quotes and line breaks. Stops at maxRecords (0: no limit); false past the cell cap.
bool splitCsv(const QString &text, QChar sep, QList<QStringList> *out, qint64 maxRecords, qint64 maxCells)
{
    QStringList record;
    QString field;
    // wasQuoted keeps a closed quoted field from opening again, so in "a"b the b is appended as
    // plain text; a quote inside an unquoted field is also literal.
    bool quoted = false, wasQuoted = false;
    qint64 cells = 0;
    const qsizetype n = text.size();
    auto endField = [&] {
        record << field;
        field.clear();
        wasQuoted = false;
        ++cells;
    };
    auto endRecord = [&] {
        endField();
        // A record holding one empty field is a blank line and is dropped, so blank lines never
        // become empty rows.
        if (!(record.size() == 1 && record[0].isEmpty()))
            *out << record;
        record.clear();
    };
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text[i];
        if (quoted) {
            if (c == u'\r' && i + 1 < n && text[i + 1] == u'\n')
                continue; // a line break in a cell is one "\n", as the spreadsheet keeps it
            // Inside quotes a doubled quote gives one quote and a lone quote closes the field:
            // a,"b""c" followed by a line break yields the fields a and b"c.
            if (c == u'"') {
                if (i + 1 < n && text[i + 1] == u'"') {
                    field += c;
                    ++i;
                } else {
                    quoted = false;
                }
            } else {
                field += c;
            }
            continue;
        }
        if (c == u'"' && field.isEmpty() && !wasQuoted) {
            quoted = wasQuoted = true;
        } else if (c == sep) {
            endField();
        } else if (c == u'\r' || c == u'\n') {
            if (c == u'\r' && i + 1 < n && text[i + 1] == u'\n')
                ++i;
            endRecord();
            // Stopping here keeps the trial splits of detectSeparator to their first records.
            if (maxRecords > 0 && out->size() >= maxRecords)
                return true;
        } else {
            field += c;
        }
        // cells grows only as fields end; this check refuses the text as soon as the count passes
        // the cap, without splitting the rest.
        if (cells > maxCells)
            return false;
    }
    // The last record may lack a line break; wasQuoted keeps a final quoted field that holds
    // nothing.
    if (!field.isEmpty() || !record.isEmpty() || wasQuoted)
        endRecord();
    return cells <= maxCells;
}
} // namespace

QChar detectSeparator(const QString &text)
{
    // Each candidate splits the first 64 KiB into at most 20 records. The score counts the records
    // that have the first record's field count, and it is zero when that count is under two. Only
    // a strictly higher score replaces the best, so ties keep comma: "a;b\n1;2" scores 0 for comma
    // and tab and 2 for semicolon.
    QChar best = u',';
    int bestScore = -1;
    for (const QChar sep : {QChar(u','), QChar(u'\t'), QChar(u';')}) {
        QList<QStringList> head;
        splitCsv(text.left(64 * 1024), sep, &head, 20, 1 << 20);
        if (head.isEmpty())
            continue;
        // Lines that split into the first line's number of fields, when that is more than one.
        const qsizetype fields = head[0].size();
        int score = 0;
        for (const QStringList &r : head)
            score += r.size() == fields ? 1 : 0;
        if (fields < 2)
            score = 0;
        if (score > bestScore) {
            best = sep;
            bestScore = score;
        }
    }
    return best;
}

namespace {
bool csvInto(const QByteArray &bytes, Sheet *out, QString *error, const Limits &limits)
{
    if (bytes.size() > limits.maxBytes)
        return setError(error, tooLarge());
    // NUL bytes mark binary content, except in UTF-16, where every ASCII character carries one.
    if (bytes.contains('\0') && !bytes.startsWith("\xFF\xFE") && !bytes.startsWith("\xFE\xFF"))
        return setError(error, QStringLiteral("不是文本表格文件"));
    out->encoding = detectEncoding(bytes);
    QStringDecoder decode(out->encoding.toLatin1().constData());
    if (!decode.isValid())
        return setError(error, QStringLiteral("无法识别文件的编码"));
    QString text = decode(bytes);
    // A leading byte-order mark still present after decoding is dropped, so that it does not end
    // up inside the first field.
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);
    out->separator = detectSeparator(text);
    QList<QStringList> records;
    // Cells are capped during the split, but records are compared with maxRows only once the whole
    // split is done.
    if (!splitCsv(text, out->separator, &records, 0, limits.maxCells) || records.size() > limits.maxRows)
        return setError(error, tooLarge());
    if (records.isEmpty())
        return setError(error, QStringLiteral("文件是空的"));
    out->rows.reserve(records.size());
    for (const QStringList &r : records) {
        Row row;
        row.reserve(r.size());
        for (const QString &f : r)
            row << (f.isEmpty() ? QVariant() : QVariant(f));
        out->rows << row;
    }
    return true;
}
} // namespace

bool readCsv(const QByteArray &bytes, Sheet *out, QString *error, const Limits &limits)
{
    *out = Sheet();
    if (csvInto(bytes, out, error, limits))
        return true;
    *out = Sheet(); // a refused file leaves nothing half read
    return false;
}

// ---- xlsx ----

QDate dateOfSerial(double serial, bool date1904)
{
    // Negative, non-finite or too-large serials give an invalid date; floor drops the fraction,
    // which is the time of day.
    if (!std::isfinite(serial) || serial < 0 || serial > 2958465) // 9999-12-31
        return {};
    const qint64 days = qint64(std::floor(serial));
    if (date1904)
        return QDate(1904, 1, 1).addDays(days);
    // The 1900 system counts a 29 February 1900 that never was: serials from 61 on
    // are one day late, 60 is that day (taken as 28 February).
    if (days == 0)
        return {};
    // Worked numbers: 1 gives 1900-01-01, and 59 and 60 both give 1900-02-28. 61 counts from
    // 1899-12-30 to give 1900-03-01. In the 1904 system, 0 gives 1904-01-01.
    if (days < 61)
        return QDate(1899, 12, 31).addDays(days == 60 ? 59 : days);
    return QDate(1899, 12, 30).addDays(days);
}

namespace {
// Once zip_open_from_source succeeds the archive owns the source, so the destructor frees exactly
// one of the two.
struct Zip {
    zip_t *z = nullptr;
    zip_source_t *src = nullptr;
    qint64 unpacked = 0;
    ~Zip()
    {
        if (z)
            zip_discard(z);
        else if (src)
            zip_source_free(src);
    }
};

enum class Part { Ok, Missing, TooLarge, Broken };

// One part of the container, unpacked with a cap whatever its header claims.
Part readPart(Zip &zip, const QString &name, const Limits &limits, QByteArray *out)
{
    out->clear();
    const QByteArray n = name.toUtf8();
    zip_stat_t st;
    zip_stat_init(&st);
    // Part names match without regard to case.
    if (zip_stat(zip.z, n.constData(), ZIP_FL_NOCASE, &st) != 0)
        return Part::Missing;
    if ((st.valid & ZIP_STAT_ENCRYPTION_METHOD) && st.encryption_method != ZIP_EM_NONE)
        return Part::Broken;
    // The size in the header is only a first check. The loop counts the bytes actually unpacked,
    // for this part against maxBytes and for all parts together, in zip.unpacked, against
    // maxUnpacked.
    if ((st.valid & ZIP_STAT_SIZE) && qint64(st.size) > limits.maxBytes)
        return Part::TooLarge;
    zip_file_t *f = zip_fopen(zip.z, n.constData(), ZIP_FL_NOCASE);
    if (!f)
        return Part::Broken;
    char buf[65536];
    for (;;) {
        const zip_int64_t got = zip_fread(f, buf, sizeof buf);
        if (got < 0) {
            zip_fclose(f);
            return Part::Broken;
        }
        if (got == 0)
            break;
        zip.unpacked += got;
        if (out->size() + got > limits.maxBytes || zip.unpacked > limits.maxUnpacked) {
            zip_fclose(f);
            return Part::TooLarge;
        }
        out->append(buf, qsizetype(got));
    }
    zip_fclose(f);
    return Part::Ok;
}

// The column of a cell reference ("AB12" -> 27), -1 when it has none.
int columnOf(QStringView ref, int *row)
{
    // Letters are read as base-26 digits with A as 1: "AB12" gives 1, then 1*26+2 = 28, returned
    // as column 27 with row 12. More than 16384 columns, or no leading ASCII letter, gives -1.
    int col = 0, i = 0;
    while (i < ref.size() && ref[i].isLetter() && ref[i].unicode() < 128) {
        col = col * 26 + (ref[i].toUpper().unicode() - 'A' + 1);
        if (col > 16384)
            return -1;
        ++i;
    }
    bool ok = false;
    *row = ref.mid(i).toInt(&ok);
    if (!ok)
        *row = 0;
    return i == 0 ? -1 : col - 1;
}

// Text of an element with rich-text runs: every <t> inside it but the phonetic ones.
QString textOf(QXmlStreamReader &x)
{
    QString out;
    int phonetic = 0;
    // The reader must be on the element's start tag. Its name is copied because the view from
    // name() does not outlive the next read. rPh runs are tracked by depth, so phonetic readings
    // never join the text.
    const QStringView end = x.name();
    const QString endName = end.toString();
    while (!x.atEnd()) {
        const auto t = x.readNext();
        if (t == QXmlStreamReader::StartElement) {
            if (x.name() == u"rPh")
                ++phonetic;
            else if (x.name() == u"t" && !phonetic)
                out += x.readElementText(QXmlStreamReader::IncludeChildElements);
        } else if (t == QXmlStreamReader::EndElement) {
            if (x.name() == u"rPh")
                --phonetic;
            else if (x.name() == endName)
                break;
        }
    }
    return out;
}

bool isDateFormat(int id, const QString &code)
{
    // These built-in ids count as dates whatever their code; any other id needs a custom code that
    // passes the test below.
    if ((id >= 14 && id <= 17) || id == 22 || (id >= 27 && id <= 36) || (id >= 50 && id <= 58))
        return true;
    if (code.isEmpty())
        return false;
    // Codes without their quoted texts, escapes and [colour] or [locale] parts.
    QString c;
    bool quoted = false;
    int bracket = 0;
    // "[Red]0.00" leaves "0.00", which is no date, while "yyyy-mm-dd" is one; a quoted "days" or
    // an escaped \d does not count.
    for (qsizetype i = 0; i < code.size(); ++i) {
        const QChar ch = code[i];
        if (ch == u'"')
            quoted = !quoted;
        else if (quoted)
            continue;
        else if (ch == u'\\')
            ++i;
        else if (ch == u'[')
            ++bracket;
        else if (ch == u']')
            bracket = std::max(0, bracket - 1);
        else if (!bracket)
            c += ch.toLower();
    }
    return c.contains(u'y') || c.contains(u'd');
}
} // namespace

namespace {
bool xlsxInto(const QByteArray &bytes, Sheet *out, QString *error, const Limits &limits)
{
    // A file starting with this header is refused before any unzipping, with a message of its own.
    if (bytes.startsWith("\xD0\xCF\x11\xE0"))
        return setError(error, QStringLiteral("文件已加密或是旧版Excel格式（.xls），请在Excel中另存为不加密的.xlsx"));
    if (bytes.size() > limits.maxBytes)
        return setError(error, tooLarge());
    Zip zip;
    zip_error_t ze;
    zip_error_init(&ze);
    // The buffer source does not copy the bytes, so bytes must outlive zip, which it does within
    // this function.
    zip.src = zip_source_buffer_create(bytes.constData(), zip_uint64_t(bytes.size()), 0, &ze);
    if (zip.src)
        zip.z = zip_open_from_source(zip.src, ZIP_RDONLY | ZIP_CHECKCONS, &ze);
    zip_error_fini(&ze);
    if (!zip.z)
        return setError(error, QStringLiteral("不是Excel文件（.xlsx）"));

    QByteArray data;
    const auto broken = [&](Part p) {
        return setError(error, p == Part::TooLarge ? tooLarge() : QStringLiteral("Excel文件已损坏或已加密"));
    };

    // The workbook: the date system and where its first sheet lies.
    Part p = readPart(zip, QStringLiteral("xl/workbook.xml"), limits, &data);
    // Without a workbook part the file is not taken as xlsx; shared strings and styles may be
    // absent, but the workbook and the sheet may not.
    if (p != Part::Ok)
        return p == Part::Missing ? setError(error, QStringLiteral("不是Excel文件（.xlsx）")) : broken(p);
    bool date1904 = false;
    QString sheetId;
    {
        QXmlStreamReader x(data);
        while (!x.atEnd()) {
            if (x.readNext() != QXmlStreamReader::StartElement)
                continue;
            if (x.name() == u"workbookPr") {
                const auto v = x.attributes().value(QStringLiteral("date1904"));
                date1904 = v == u"1" || v == u"true";
            } else if (x.name() == u"sheet" && sheetId.isEmpty()) {
                for (const auto &a : x.attributes())
                    if (a.name() == u"id")
                        sheetId = a.value().toString();
            }
        }
        if (x.hasError())
            return setError(error, QStringLiteral("Excel文件已损坏：%1").arg(x.errorString()));
    }
    // sheet1.xml is used when no relationship matches. Targets are relative to xl/ unless they
    // start with a slash, and a target holding .. is ignored.
    QString sheetPath = QStringLiteral("xl/worksheets/sheet1.xml");
    if (readPart(zip, QStringLiteral("xl/_rels/workbook.xml.rels"), limits, &data) == Part::Ok) {
        QXmlStreamReader x(data);
        while (!x.atEnd()) {
            if (x.readNext() == QXmlStreamReader::StartElement && x.name() == u"Relationship"
                && x.attributes().value(QStringLiteral("Id")) == sheetId) {
                QString target = x.attributes().value(QStringLiteral("Target")).toString();
                if (target.startsWith(u'/'))
                    target.remove(0, 1);
                else
                    target.prepend(QStringLiteral("xl/"));
                if (!target.contains(QLatin1String("..")))
                    sheetPath = target;
            }
        }
    }

    // Shared strings.
    QStringList shared;
    p = readPart(zip, QStringLiteral("xl/sharedStrings.xml"), limits, &data);
    if (p == Part::TooLarge || p == Part::Broken)
        return broken(p);
    if (p == Part::Ok) {
        QXmlStreamReader x(data);
        while (!x.atEnd()) {
            if (x.readNext() == QXmlStreamReader::StartElement && x.name() == u"si") {
                shared << textOf(x);
                // Shared strings count against maxCells as they are read.
                if (shared.size() > limits.maxCells)
                    return setError(error, tooLarge());
            }
        }
        if (x.hasError())
            return setError(error, QStringLiteral("Excel文件已损坏：%1").arg(x.errorString()));
    }

    // Which cell styles show dates.
    QList<bool> dateStyle;
    p = readPart(zip, QStringLiteral("xl/styles.xml"), limits, &data);
    if (p == Part::TooLarge || p == Part::Broken)
        return broken(p);
    if (p == Part::Ok) {
        // Each xf looks up its code as it is read, so a numFmt is found only if it comes earlier
        // in the part. xf entries are numbered by position, which is the index that a cell's s
        // attribute gives.
        QHash<int, QString> codes;
        QXmlStreamReader x(data);
        bool inXfs = false;
        while (!x.atEnd()) {
            const auto t = x.readNext();
            if (t == QXmlStreamReader::StartElement) {
                if (x.name() == u"numFmt")
                    codes.insert(x.attributes().value(QStringLiteral("numFmtId")).toInt(),
                                 x.attributes().value(QStringLiteral("formatCode")).toString());
                else if (x.name() == u"cellXfs")
                    inXfs = true;
                else if (inXfs && x.name() == u"xf") {
                    const int id = x.attributes().value(QStringLiteral("numFmtId")).toInt();
                    dateStyle << isDateFormat(id, codes.value(id));
                    if (dateStyle.size() > 65536)
                        return setError(error, tooLarge());
                }
            } else if (t == QXmlStreamReader::EndElement && x.name() == u"cellXfs") {
                inXfs = false;
            }
        }
    }

    // The sheet's cells, row by row.
    p = readPart(zip, sheetPath, limits, &data);
    if (p != Part::Ok)
        return p == Part::Missing ? setError(error, QStringLiteral("Excel文件中没有工作表")) : broken(p);
    QXmlStreamReader x(data);
    qint64 cells = 0;
    // nextRow and nextCol supply the numbers when r attributes are missing: a row without one, or
    // with one not above the last, takes the next row number. A cell without a readable reference
    // takes the column after the previous cell.
    int nextRow = 1;
    Row *row = nullptr;
    int nextCol = 0;
    while (!x.atEnd()) {
        if (x.readNext() != QXmlStreamReader::StartElement)
            continue;
        if (x.name() == u"row") {
            int r = x.attributes().value(QStringLiteral("r")).toInt();
            if (r < nextRow)
                r = nextRow;
            if (r > limits.maxRows)
                return setError(error, tooLarge());
            // Rows the file leaves out are empty rows.
            cells += r - out->rows.size();
            // Each missing row counts as one cell: with three rows read, r of 7 adds 4 to cells,
            // rows 4 to 7 are appended, and row points at the last.
            if (cells > limits.maxCells)
                return setError(error, tooLarge());
            while (out->rows.size() < r)
                out->rows << Row();
            row = &out->rows.last();
            nextRow = r + 1;
            nextCol = 0;
        } else if (x.name() == u"c" && row) {
            const auto attrs = x.attributes();
            int refRow = 0;
            int col = columnOf(attrs.value(QStringLiteral("r")), &refRow);
            if (col < 0)
                col = nextCol;
            nextCol = col + 1;
            const QString type = attrs.value(QStringLiteral("t")).toString();
            const int style = attrs.value(QStringLiteral("s")).toInt();
            QString v;
            QString inlineText;
            bool isInline = false;
            // This reads to the cell's end tag, keeping the last v text and any inline is text.
            while (!x.atEnd()) {
                const auto t = x.readNext();
                if (t == QXmlStreamReader::StartElement && x.name() == u"v") {
                    v = x.readElementText();
                } else if (t == QXmlStreamReader::StartElement && x.name() == u"is") {
                    inlineText = textOf(x);
                    isInline = true;
                } else if (t == QXmlStreamReader::EndElement && x.name() == u"c") {
                    break;
                }
            }
            QVariant value;
            // A shared-string index out of range leaves the value invalid, so the cell is skipped.
            // Booleans become the texts TRUE and FALSE. Only a number with a date style becomes a
            // QDate, and it stays a number when dateOfSerial refuses it.
            if (type == u"s") {
                bool ok = false;
                const int i = v.toInt(&ok);
                if (ok && i >= 0 && i < shared.size())
                    value = shared[i];
            } else if (type == u"inlineStr" || isInline) {
                value = inlineText;
            } else if (type == u"str" || type == u"e") {
                value = v;
            } else if (type == u"b") {
                value = v == u"1" ? QStringLiteral("TRUE") : QStringLiteral("FALSE");
            } else if (!v.isEmpty()) {
                bool ok = false;
                const double d = v.toDouble(&ok);
                if (ok && style >= 0 && style < dateStyle.size() && dateStyle[style]) {
                    if (const QDate date = dateOfSerial(d, date1904); date.isValid())
                        value = date;
                    else
                        value = d;
                } else {
                    value = ok ? QVariant(d) : QVariant(v);
                }
            }
            // Invalid and empty values are skipped, but nextCol has already moved past them.
            if (!value.isValid() || (value.typeId() == QMetaType::QString && value.toString().isEmpty()))
                continue;
            // Cells left out before this one take room too: they count.
            cells += std::max<qint64>(1, col + 1 - row->size());
            // A row holding 2 values and a cell at column 5 adds 4 to cells, while a cell that
            // lands inside the row still adds 1.
            if (cells > limits.maxCells)
                return setError(error, tooLarge());
            while (row->size() <= col)
                *row << QVariant();
            (*row)[col] = value;
        }
    }
    if (x.hasError())
        return setError(error, QStringLiteral("Excel文件已损坏：%1").arg(x.errorString()));
    // Rows left empty at the bottom are trimmed, and a sheet with no values at all is refused as
    // empty.
    while (!out->rows.isEmpty() && out->rows.last().isEmpty())
        out->rows.removeLast();
    if (out->rows.isEmpty())
        return setError(error, QStringLiteral("文件是空的"));
    return true;
}
} // namespace

bool readXlsx(const QByteArray &bytes, Sheet *out, QString *error, const Limits &limits)
{
    *out = Sheet();
    if (xlsxInto(bytes, out, error, limits))
        return true;
    *out = Sheet(); // a refused file leaves nothing half read
    return false;
}

bool read(const QString &path, Sheet *out, QString *error, const Limits &limits)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return setError(error, QStringLiteral("无法打开：%1").arg(f.errorString()));
    if (f.size() > limits.maxBytes)
        return setError(error, tooLarge());
    // At most maxBytes + 1 bytes are read, so input that grew past the cap still reaches the
    // readers' own size check and is refused.
    const QByteArray bytes = f.read(limits.maxBytes + 1);
    // The zip signature and the header that xlsxInto refuses both go to the xlsx reader;
    // everything else is read as CSV.
    if (bytes.startsWith("PK\x03\x04") || bytes.startsWith("\xD0\xCF\x11\xE0"))
        return readXlsx(bytes, out, error, limits);
    return readCsv(bytes, out, error, limits);
}

} // namespace SheetFile
