/*
 * Turns an ExportTable (captions, rows of cells, an optional footer) into a CSV file or an .xlsx
 * workbook. CSV writes each cell's displayed text, quoted where needed, after a UTF-8 byte-order
 * mark. The workbook stores dates and doubles as typed values, with number formats rebuilt from
 * the displayed text so the sheet looks like the grid. It also sets bold captions and footer text,
 * column widths sized to the text and a frozen caption row. On failure both writers return false
 * and fill *error when one is given.
 */
#include "GridExport.h"
#include <QDate>
#include <QFile>
#include <QHash>
#include <QRegularExpression>
#include <QSaveFile>
#include <xlsxwriter.h>
#include <algorithm>

namespace GridExport {

// Quoting happens only when the text holds a comma, quote, CR or LF; inner quotes are doubled, so
// a"b becomes "a""b".
QString csvField(const QString &text)
{
    if (!text.contains(QLatin1Char(',')) && !text.contains(QLatin1Char('"')) && !text.contains(QLatin1Char('\n'))
        && !text.contains(QLatin1Char('\r')))
        return text;
    QString quoted = text;
    quoted.replace(QLatin1String("\""), QLatin1String("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

QString numberFormatOf(const QString &text)
{
    // A number with an optional text before and after it, e.g. "共：1,234.50元".
    static const QRegularExpression number(QStringLiteral("^(\\D*?)(-?)(\\d[\\d,]*|)(?:\\.(\\d+))?(\\D*)$"));
    // Tracing "共：1,234.50元": prefix "共：", digits "1,234", fraction "50", suffix "元", giving
    // "共："#,##0.00"元". Text with neither integer digits nor a fraction yields an empty result, and
    // the captured minus sign plays no part in the format.
    const auto m = number.match(text);
    if (!m.hasMatch() || (m.capturedLength(3) == 0 && m.capturedLength(4) == 0))
        return {};
    const auto literal = [](const QString &s) {
        // Quote marks are stripped from the literals because they would end the quoted section of
        // the format.
        return s.isEmpty() ? s : QLatin1Char('"') + QString(s).remove(QLatin1Char('"')) + QLatin1Char('"');
    };
    QString fmt = m.captured(3).contains(QLatin1Char(',')) ? QStringLiteral("#,##0") : QStringLiteral("0");
    if (m.capturedLength(4) > 0)
        fmt += QLatin1Char('.') + QString(m.capturedLength(4), QLatin1Char('0'));
    // Plain numbers such as "12" or "3.5" give just "0" or "0.0".
    if (m.capturedLength(1) == 0 && m.capturedLength(5) == 0)
        return fmt;
    return literal(m.captured(1)) + fmt + literal(m.captured(5));
}

// Every line ends in CRLF, and the footer line is written only when the table has one.
bool writeCsv(const ExportTable &table, const QString &path, QString *error)
{
    QString out;
    auto line = [&out](const QStringList &fields) {
        QStringList quoted;
        for (const QString &f : fields)
            quoted << csvField(f);
        out += quoted.join(QLatin1Char(',')) + QStringLiteral("\r\n");
    };
    auto texts = [](const QList<ExportCell> &cells) {
        QStringList t;
        for (const ExportCell &c : cells)
            t << c.text;
        return t;
    };
    line(table.captions);
    for (const auto &row : table.rows)
        line(texts(row));
    if (!table.footer.isEmpty())
        line(texts(table.footer));
    // QSaveFile replaces path only on commit, so any failed step leaves the existing file as it
    // was.
    QSaveFile f(path);
    // The mark tells a spreadsheet program the text is UTF-8, not the local code page.
    if (!f.open(QIODevice::WriteOnly) || f.write("\xEF\xBB\xBF") != 3 || f.write(out.toUtf8()) < 0 || !f.commit()) {
        if (error)
            *error = f.errorString();
        return false;
    }
    return true;
}

namespace {
// Holds the open workbook, its single sheet and the formats made through it; numbers caches one
// format per format string, so cells that look alike share it.
struct Book {
    lxw_workbook *wb = nullptr;
    lxw_worksheet *ws = nullptr;
    lxw_format *head = nullptr;
    lxw_format *date = nullptr;
    QHash<QString, lxw_format *> numbers;

    lxw_format *numberFormat(const QString &text)
    {
        const QString key = numberFormatOf(text);
        auto found = numbers.find(key);
        if (found != numbers.end())
            return *found;
        lxw_format *fmt = workbook_add_format(wb);
        format_set_num_format(fmt, key.toUtf8().constData());
        return *numbers.insert(key, fmt);
    }

    // A valid date becomes a date cell, a double becomes a number formatted like its text, and
    // anything else is written as its text. A cell that is none of these and has empty text is
    // left blank. textFormat reaches only the string branch, so footer numbers are not bold.
    void write(lxw_row_t r, lxw_col_t c, const ExportCell &cell, lxw_format *textFormat = nullptr)
    {
        if (cell.value.metaType().id() == QMetaType::QDate && cell.value.toDate().isValid()) {
            const QDate d = cell.value.toDate();
            lxw_datetime dt{d.year(), d.month(), d.day(), 0, 0, 0};
            worksheet_write_datetime(ws, r, c, &dt, date);
        } else if (cell.value.metaType().id() == QMetaType::Double) {
            worksheet_write_number(ws, r, c, cell.value.toDouble(), numberFormat(cell.text));
        } else if (!cell.text.isEmpty()) {
            worksheet_write_string(ws, r, c, cell.text.toUtf8().constData(), textFormat);
        }
    }
};
} // namespace

bool writeXlsx(const ExportTable &table, const QString &path, QString *error)
{
    // Written beside the target and moved over it at the end, so a failure leaves no half file.
    const QString tmp = path + QStringLiteral(".part");
    // A part file left from an earlier run is removed first.
    QFile::remove(tmp);
    Book b;
    b.wb = workbook_new(QFile::encodeName(tmp).constData());
    if (!b.wb) {
        if (error)
            *error = QStringLiteral("无法创建Excel文件");
        return false;
    }
    b.ws = workbook_add_worksheet(b.wb, nullptr);
    b.head = workbook_add_format(b.wb);
    format_set_bold(b.head);
    b.date = workbook_add_format(b.wb);
    format_set_num_format(b.date, "yyyy-mm-dd");

    QList<int> widths;
    // Widths start at 8 and only grow, capped at 60. Characters from U+2E80 up count double, so
    // "工程编号" gives 4 × 2 + 2 = 10.
    auto widen = [&widths](int c, const QString &text) {
        while (widths.size() <= c)
            widths << 8;
        int w = 0;
        for (QChar ch : text)
            w += ch.unicode() >= 0x2E80 ? 2 : 1; // wide characters take two columns
        widths[c] = std::clamp(w + 2, widths[c], 60);
    };
    for (int c = 0; c < table.captions.size(); ++c) {
        worksheet_write_string(b.ws, 0, lxw_col_t(c), table.captions[c].toUtf8().constData(), b.head);
        widen(c, table.captions[c]);
    }
    lxw_row_t r = 1;
    for (const auto &row : table.rows) {
        for (int c = 0; c < row.size(); ++c) {
            b.write(r, lxw_col_t(c), row[c]);
            widen(c, row[c].text);
        }
        ++r;
    }
    // The footer row follows the last data row and does not widen any column.
    for (int c = 0; c < table.footer.size(); ++c)
        b.write(r, lxw_col_t(c), table.footer[c], b.head);
    for (int c = 0; c < widths.size(); ++c)
        worksheet_set_column(b.ws, lxw_col_t(c), lxw_col_t(c), widths[c], nullptr);
    // Freezes the caption row so it stays in view while scrolling.
    worksheet_freeze_panes(b.ws, 1, 0);

    // The file is written only on close; on an error the part file is removed.
    const lxw_error err = workbook_close(b.wb);
    if (err != LXW_NO_ERROR) {
        QFile::remove(tmp);
        if (error)
            *error = QString::fromUtf8(lxw_strerror(err));
        return false;
    }
    // The target is removed first, since QFile::rename does not overwrite an existing file.
    QFile::remove(path);
    if (!QFile::rename(tmp, path)) {
        QFile::remove(tmp);
        if (error)
            *error = QStringLiteral("无法写入文件%1").arg(path);
        return false;
    }
    return true;
}

} // namespace GridExport
