// PDF, Excel and RTF output of the prepared pages.
#include "Exporters.h"
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMap>
#include <QPageLayout>
#include <QPainter>
#include <QPdfWriter>
#include <QSaveFile>
#include <QStringEncoder>
#include <xlsxwriter.h>
#include <cmath>
#include <limits>

namespace rpt {

namespace {
QPageLayout layoutOf(const Page &p)
{
    const bool land = p.width > p.height;
    const QPageSize size(QSizeF(land ? p.height : p.width, land ? p.width : p.height), QPageSize::Millimeter);
    return QPageLayout(size, land ? QPageLayout::Landscape : QPageLayout::Portrait, QMarginsF(0, 0, 0, 0),
                       QPageLayout::Millimeter);
}

// The text an item stands for: the layout's own line breaks taken out again.
const QString &wholeText(const PageItem &it) { return it.whole.isEmpty() ? it.text : it.whole; }

// Rows of a page: text items grouped by their top edge, top to bottom, left to right.
QList<QList<const PageItem *>> rowsOf(const Page &p)
{
    QMap<int, QList<const PageItem *>> byY;
    for (const PageItem &it : p.items)
        if (it.kind == PageItem::Text)
            byY[int(std::lround(it.r.top() * 2))].append(&it);
    QList<QList<const PageItem *>> out;
    for (auto &row : byY) {
        std::sort(row.begin(), row.end(), [](auto *a, auto *b) { return a->r.left() < b->r.left(); });
        out << row;
    }
    return out;
}
} // namespace

PdfStream::PdfStream(QIODevice *device) : m_writer(device)
{
    m_writer.setCreator(QStringLiteral("Korvel"));
    m_writer.setResolution(600);
}

bool PdfStream::begin(QString *error)
{
    m_begun = true;
    if (m_painter.begin(&m_writer)) {
        m_draw = std::make_unique<PagePainter>(m_painter, m_writer.resolution() / 25.4);
        return true;
    }
    if (error)
        *error = QStringLiteral("无法写入PDF文件");
    return false;
}

bool PdfStream::add(const PageModel &m, const Page &page, QString *error)
{
    m_writer.setPageLayout(layoutOf(page));
    if (!m_begun) {
        if (!begin(error))
            return false;
    } else if (!m_painter.isActive() || !m_writer.newPage()) {
        if (error)
            *error = QStringLiteral("无法写入PDF文件");
        return false;
    }
    m_draw->draw(m, page);
    return true;
}

bool PdfStream::finish(QString *error)
{
    if (!m_begun && !begin(error)) // no pages: one blank page of the default size
        return false;
    if (m_painter.isActive())
        m_painter.end();
    return true;
}

bool exportPdf(const PageModel &m, QIODevice *device, QString *error)
{
    PdfStream pdf(device);
    for (const Page &page : m.pages)
        if (!pdf.add(m, page, error))
            return false;
    return pdf.finish(error);
}

bool exportPdf(const PageModel &m, const QString &path, QString *error)
{
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly)) {
        if (error)
            *error = f.errorString();
        return false;
    }
    if (!exportPdf(m, &f, error))
        return false;
    if (!f.commit()) {
        if (error)
            *error = f.errorString();
        return false;
    }
    return true;
}

// ---- Excel ----

// Columns: every left and right edge of a text, so a text spanning several columns
// becomes a merged cell.
void XlsxColumns::add(const Page &page)
{
    for (const PageItem &it : page.items)
        if (it.kind == PageItem::Text)
            m_edges << int(std::lround(it.r.left() * 2)) << int(std::lround(it.r.right() * 2));
}

QList<int> XlsxColumns::edges() const
{
    QList<int> out(m_edges.begin(), m_edges.end());
    std::sort(out.begin(), out.end());
    return out;
}

namespace {
// A date format of the report ("yyyy-MM-dd", "yyyy年M月d日") as Excel writes it.
QString excelDateFormat(const QString &qt)
{
    QString out;
    bool quoted = false;
    for (QChar c : qt) {
        if (c == u'\'') {
            quoted = !quoted;
            continue;
        }
        const bool code = !quoted && (c == u'y' || c == u'M' || c == u'd');
        if (code || (!quoted && QStringLiteral("-/.: ").contains(c)))
            out += c == u'M' ? QChar(u'm') : c;
        else if (c != u'"')
            out += QLatin1Char('"') + c + QLatin1Char('"');
    }
    return out.replace(QLatin1String("\"\""), QString());
}

// Excel's number for a paper the report names, 0 for one it does not know.
uint8_t excelPaper(const PageSetup &ps)
{
    const struct {
        double w, h;
        uint8_t code;
    } papers[] = {{297, 420, 8}, {210, 297, 9}, {148, 210, 11}, {176, 250, 34}, {182, 257, 13}, {215.9, 279.4, 1}};
    for (const auto &p : papers)
        if (std::abs(ps.width - p.w) < 1 && std::abs(ps.height - p.h) < 1)
            return p.code;
    return 0;
}

QString rowKey(const QList<const PageItem *> &items)
{
    QString key = QString::number(items.isEmpty() ? 0 : std::lround(items[0]->r.top() * 2));
    for (const PageItem *it : items)
        key += QChar(0x1f) + QString::number(std::lround(it->r.left() * 2)) + QChar(0x1e) + it->text;
    return key;
}
} // namespace

struct XlsxStream::State {
    QString path, tmp;
    QList<int> edges;
    lxw_workbook *wb = nullptr;
    lxw_worksheet *ws = nullptr;
    QHash<QString, lxw_format *> formats;
    lxw_row_t row = 0;
    int pages = 0;
    QHash<QString, lxw_row_t> firstPageRows; // the first page's rows by their place and texts
    lxw_row_t headerFirst = 0;               // the rows every later page repeats: first
    int headerRows = -1;                     // and how many (-1: no later page yet)

    // The page setup of the report, so that printing from the spreadsheet looks like
    // printing the report: paper, orientation, margins, and every column on one page wide.
    void setUp(const PageSetup &ps)
    {
        worksheet_set_paper(ws, excelPaper(ps));
        if (ps.landscape)
            worksheet_set_landscape(ws);
        else
            worksheet_set_portrait(ws);
        worksheet_set_margins(ws, ps.left / 25.4, ps.right / 25.4, ps.top / 25.4, ps.bottom / 25.4);
        worksheet_fit_to_pages(ws, 1, 0);
    }

    int colOf(double x) const
    {
        return int(std::lower_bound(edges.begin(), edges.end(), int(std::lround(x * 2))) - edges.begin());
    }

    lxw_format *formatFor(const PageModel &m, const PageItem &it, const QString &numFmt)
    {
        const FontSpec &f = m.fonts.value(it.font);
        const QString key =
            QStringLiteral("%1|%2|%3|%4|%5").arg(numFmt).arg(it.hAlign).arg(f.bold).arg(f.size).arg(it.frame);
        auto found = formats.find(key);
        if (found != formats.end())
            return *found;
        lxw_format *fmt = workbook_add_format(wb);
        if (!numFmt.isEmpty())
            format_set_num_format(fmt, numFmt.toUtf8().constData());
        format_set_align(fmt, it.hAlign == 1 ? LXW_ALIGN_CENTER : it.hAlign == 2 ? LXW_ALIGN_RIGHT : LXW_ALIGN_LEFT);
        format_set_align(fmt, LXW_ALIGN_VERTICAL_CENTER);
        format_set_text_wrap(fmt);
        if (f.bold)
            format_set_bold(fmt);
        if (f.size > 0)
            format_set_font_size(fmt, f.size);
        if (it.frame & FrameLeft)
            format_set_left(fmt, LXW_BORDER_THIN);
        if (it.frame & FrameTop)
            format_set_top(fmt, LXW_BORDER_THIN);
        if (it.frame & FrameRight)
            format_set_right(fmt, LXW_BORDER_THIN);
        if (it.frame & FrameBottom)
            format_set_bottom(fmt, LXW_BORDER_THIN);
        formats.insert(key, fmt);
        return fmt;
    }
};

XlsxStream::XlsxStream(const QString &path, const QList<int> &edges) : d(new State)
{
    d->path = path;
    d->tmp = path + QStringLiteral(".part");
    d->edges = edges;
    QFile::remove(d->tmp);
    const QByteArray tmpName = QFile::encodeName(d->tmp);
    d->wb = workbook_new(tmpName.constData());
    if (!d->wb)
        return;
    d->ws = workbook_add_worksheet(d->wb, nullptr);
    for (int c = 0; c + 1 < edges.size(); ++c)
        worksheet_set_column(d->ws, lxw_col_t(c), lxw_col_t(c), (edges[c + 1] - edges[c]) / 2.0 / 1.9, nullptr);
}

XlsxStream::~XlsxStream()
{
    if (!d->wb)
        return;
    // Not finished: the half-written book is dropped.
    workbook_close(d->wb);
    QFile::remove(d->tmp);
}

bool XlsxStream::add(const PageModel &m, const Page &page, QString *error)
{
    if (!d->wb) {
        if (error)
            *error = QStringLiteral("无法创建Excel文件");
        return false;
    }
    const QList<int> &edges = d->edges;
    if (d->pages++ == 0)
        d->setUp(m.setup);
    const auto rows = rowsOf(page);
    qsizetype first = 0;
    if (d->pages > 1) {
        // Rows a page repeats in order from the first page at its head (page and column
        // headers) are written once; the spreadsheet program prints them on every page.
        lxw_row_t lo = 0;
        for (; first < rows.size(); ++first) {
            const auto found = d->firstPageRows.constFind(rowKey(rows[first]));
            if (found == d->firstPageRows.cend() || (first > 0 && *found != lo + lxw_row_t(first)))
                break;
            if (first == 0)
                lo = *found;
        }
        // What every page repeats: a group's heading that one page carries over is not.
        if (first == 0 || (d->headerRows >= 0 && lo != d->headerFirst))
            d->headerRows = 0;
        else if (d->headerRows < 0 || int(first) < d->headerRows)
            d->headerRows = int(first);
        d->headerFirst = lo;
    }
    for (const auto &items : rows.mid(first)) {
        if (d->pages == 1)
            d->firstPageRows.insert(rowKey(items), d->row);
        QList<bool> used(edges.size(), false);
        double height = 0;
        for (const PageItem *it : items) {
            int c1 = d->colOf(it->r.left());
            int c2 = std::max(c1, d->colOf(it->r.right()) - 1);
            while (c1 < used.size() && used[c1])
                ++c1;
            if (c1 >= int(edges.size()) - 1)
                continue;
            c2 = std::clamp(c2, c1, int(edges.size()) - 2);
            for (int c = c1; c <= c2; ++c)
                if (used[c]) {
                    c2 = c - 1;
                    break;
                }
            for (int c = c1; c <= c2; ++c)
                used[c] = true;
            height = std::max(height, it->r.height());
            QString numFmt;
            if (it->isNumber) {
                const int dot = int(it->text.indexOf('.'));
                numFmt = it->text.contains(',') ? QStringLiteral("#,##0") : QStringLiteral("0");
                if (dot >= 0)
                    numFmt += '.' + QString(it->text.size() - dot - 1, '0');
            } else if (!it->dateFormat.isEmpty()) {
                numFmt = excelDateFormat(it->dateFormat);
            }
            lxw_format *fmt = d->formatFor(m, *it, numFmt);
            const QByteArray text = wholeText(*it).toUtf8();
            if (c2 > c1)
                worksheet_merge_range(d->ws, d->row, lxw_col_t(c1), d->row, lxw_col_t(c2), "", fmt);
            if (it->isNumber) {
                worksheet_write_number(d->ws, d->row, lxw_col_t(c1), it->number, fmt);
            } else if (!it->dateFormat.isEmpty()) {
                const QDate day = QDate::fromJulianDay(qint64(it->number));
                lxw_datetime dt{day.year(), day.month(), day.day(), 0, 0, 0};
                worksheet_write_datetime(d->ws, d->row, lxw_col_t(c1), &dt, fmt);
            } else {
                worksheet_write_string(d->ws, d->row, lxw_col_t(c1), text.constData(), fmt);
            }
        }
        worksheet_set_row(d->ws, d->row, std::max(height, 4.0) * 72 / 25.4, nullptr);
        ++d->row;
    }
    return true;
}

bool XlsxStream::finish(QString *error)
{
    if (!d->wb) {
        if (error)
            *error = QStringLiteral("无法创建Excel文件");
        return false;
    }
    if (d->headerRows > 0)
        worksheet_repeat_rows(d->ws, d->headerFirst, d->headerFirst + lxw_row_t(d->headerRows) - 1);
    const lxw_error err = workbook_close(std::exchange(d->wb, nullptr));
    if (err != LXW_NO_ERROR) {
        QFile::remove(d->tmp);
        if (error)
            *error = QString::fromUtf8(lxw_strerror(err));
        return false;
    }
    QFile::remove(d->path);
    if (!QFile::rename(d->tmp, d->path)) {
        QFile::remove(d->tmp);
        if (error)
            *error = QStringLiteral("无法写入文件%1").arg(d->path);
        return false;
    }
    return true;
}

bool exportXlsx(const PageModel &m, const QString &path, QString *error)
{
    XlsxColumns columns;
    for (const Page &p : m.pages)
        columns.add(p);
    XlsxStream xlsx(path, columns.edges());
    for (const Page &p : m.pages)
        if (!xlsx.add(m, p, error))
            return false;
    return xlsx.finish(error);
}

// ---- RTF ----

namespace {
QByteArray gbk(const QString &s)
{
    static QStringEncoder enc("GBK");
    return enc.isValid() ? QByteArray(enc(s)) : QByteArray();
}

QByteArray rtfText(const QString &s)
{
    QByteArray out;
    for (QChar c : s) {
        const ushort u = c.unicode();
        if (u == '\\' || u == '{' || u == '}') {
            out += '\\';
            out += char(u);
        } else if (u == '\n') {
            out += "\\line ";
        } else if (u < 0x80) {
            out += char(u);
        } else {
            // Unicode for readers that know it, GBK bytes as the fallback for older ones.
            QByteArray fallback = gbk(QString(c));
            if (fallback.isEmpty() || fallback.contains('?'))
                fallback = "?";
            // A group of its own keeps the skip count from reaching the next characters.
            out += "{\\uc" + QByteArray::number(fallback.size()) + "\\u" + QByteArray::number(qint16(u));
            for (unsigned char b : fallback)
                out += b < 0x80 ? QByteArray(1, char(b)) : "\\'" + QByteArray::number(b, 16).rightJustified(2, '0');
            out += '}';
        }
    }
    return out;
}

int twips(double mm) { return int(std::lround(mm * 1440 / 25.4)); }

// Cell padding left and right, twips: a word processor's text area is the cell less these.
constexpr int kCellPad = 30;

// The widest piece of a text a word processor will not break (a number, a Latin word), in
// ems, counted generously so that it fits in common CJK fonts too; a CJK character is one
// em and may break on either side.
double unbreakableEms(const QString &s)
{
    double best = 0, run = 0;
    for (QChar c : s) {
        const ushort u = c.unicode();
        if (u == ' ' || u == '\n' || u == '\t') {
            run = 0;
        } else if (u >= 0x2E80) {
            run = 0;
            best = std::max(best, 1.0);
        } else {
            run += (u >= 'A' && u <= 'Z') || u == 'm' || u == 'w' ? 0.85 : 0.7;
            best = std::max(best, run);
        }
    }
    return best;
}

// cellTwips: the width of the table cell the text is in (0: a paragraph). A text whose
// unbreakable piece would not fit its cell gets a smaller size instead of a broken number.
QByteArray rtfFormat(const PageModel &m, const PageItem &it, int cellTwips = 0)
{
    const FontSpec f = m.fonts.value(it.font);
    QByteArray s = it.hAlign == 1 ? "\\qc" : it.hAlign == 2 ? "\\qr" : "\\ql";
    double points = f.size > 0 ? f.size : 10;
    if (const double ems = unbreakableEms(wholeText(it)); cellTwips > 0 && ems > 0)
        points = std::clamp((cellTwips - 2 * kCellPad) / (ems * 20.0), 4.0, points);
    s += "\\fs" + QByteArray::number(int(std::floor(points * 2)));
    s += f.bold ? "\\b" : "\\b0";
    s += ' ';
    return s;
}
} // namespace

RtfStream::RtfStream(QIODevice *device, const PageSetup &setup) : m_device(device), m_setup(setup) {}

bool RtfStream::write(const QByteArray &bytes, QString *error)
{
    if (m_device->write(bytes) == bytes.size())
        return true;
    if (error)
        *error = m_device->errorString();
    return false;
}

bool RtfStream::add(const PageModel &m, const Page &page, QString *error)
{
    const PageSetup &ps = m_setup;
    QByteArray out;
    if (m_first) {
        m_first = false;
        out = "{\\rtf1\\ansi\\ansicpg936\\uc1\\deff0"
              "{\\fonttbl{\\f0\\fnil\\fcharset134 SimSun;}}\n";
        out += "\\paperw" + QByteArray::number(twips(ps.pageWidth())) + "\\paperh"
            + QByteArray::number(twips(ps.pageHeight())) + "\\margl" + QByteArray::number(twips(ps.left)) + "\\margr"
            + QByteArray::number(twips(ps.right)) + "\\margt" + QByteArray::number(twips(ps.top)) + "\\margb"
            + QByteArray::number(twips(ps.bottom)) + (ps.landscape ? "\\landscape" : "") + "\n";
    } else {
        out = "\\page\n";
    }
    for (const auto &items : rowsOf(page)) {
        if (items.size() == 1) {
            const PageItem &it = *items[0];
            out += "\\pard\\plain" + rtfFormat(m, it) + rtfText(wholeText(it)) + "\\par\n";
            continue;
        }
        // A row of several texts: one table row, gaps as empty cells.
        QByteArray defs = "\\trowd\\trgaph" + QByteArray::number(kCellPad) + "\\trpaddl" + QByteArray::number(kCellPad)
            + "\\trpaddr" + QByteArray::number(kCellPad) + "\\trpaddfl3\\trpaddfr3";
        QByteArray cells;
        double x = ps.left;
        for (const PageItem *it : items) {
            if (it->r.left() > x + 0.5) {
                defs += "\\cellx" + QByteArray::number(twips(it->r.left() - ps.left));
                cells += "\\pard\\intbl\\cell ";
                x = it->r.left();
            }
            const double right = std::max(it->r.right(), x + 1);
            if (it->frame)
                defs += "\\clbrdrt\\brdrs\\brdrw10\\clbrdrl\\brdrs\\brdrw10\\clbrdrb\\brdrs\\brdrw10\\clbrdrr\\brdrs\\b"
                        "rdrw10";
            defs += "\\cellx" + QByteArray::number(twips(right - ps.left));
            const int width = twips(right - ps.left) - twips(x - ps.left);
            cells += "\\pard\\intbl\\plain" + rtfFormat(m, *it, width) + rtfText(wholeText(*it)) + "\\cell ";
            x = right;
        }
        out += defs + '\n' + cells + "\\row\n";
    }
    return write(out, error);
}

bool RtfStream::finish(QString *error)
{
    if (m_first) { // no pages: the opening still comes first
        Page none;
        if (!add(PageModel(), none, error))
            return false;
    }
    return write("}\n", error);
}

QByteArray rtfDocument(const PageModel &m)
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    RtfStream rtf(&buffer, m.setup);
    for (const Page &p : m.pages)
        rtf.add(m, p, nullptr);
    rtf.finish(nullptr);
    return buffer.data();
}

bool exportRtf(const PageModel &m, const QString &path, QString *error)
{
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly)) {
        if (error)
            *error = f.errorString();
        return false;
    }
    f.write(rtfDocument(m));
    if (!f.commit()) {
        if (error)
            *error = f.errorString();
        return false;
    }
    return true;
}

} // namespace rpt
