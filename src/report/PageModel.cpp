/*
 * Packs laid-out pages into compact byte strings and unpacks them, prints a page model as text,
 * and paints pages with QPainter. PageList::append delta-packs each page's items with Packer,
 * field by field against the item before it, and PageList::at replays the same field order with
 * Unpacker, then puts the total set by fillTotal into the marked items. drawPage hands a page to
 * PagePainter. Its State caches device fonts per model font list. On PDF it gathers glyphs into
 * runs per real font and colour, and it collects frame edges per pen so mergeFrameLines can join
 * them and draw them after every item.
 */
#include "PageModel.h"
#include "CharShaper.h"
#include <QPaintDevice>
#include <QPainter>
#include <QFontMetricsF>
#include <QHash>
#include <QPaintEngine>
#include <QRawFont>
#include <QGlyphRun>
#include <QTextStream>
#include <algorithm>
#include <bit>
#include <cstring>
#include <optional>
#include <tuple>
#include <vector>

namespace rpt {

namespace {
// Millimetres with one decimal, the form the dump prints every coordinate in: 12.34 gives "12.3".
QString mm(double v) { return QString::number(v, 'f', 1); }

// Replaces a fixed set of family names with one of the two fallback families that makeFont always
// appends; any other name passes through unchanged.
QString mapFamily(const QString &f)
{
    if (f == u"宋体" || f == u"SimSun" || f == u"新宋体" || f == u"仿宋_GB2312" || f == u"仿宋")
        return QStringLiteral("AR PL UMing CN");
    if (f == u"黑体" || f == u"SimHei" || f == u"微软雅黑" || f == u"楷体_GB2312")
        return QStringLiteral("WenQuanYi Zen Hei");
    return f;
}
} // namespace

// Builds the font for a template font spec at its paper size, with a size of zero or less read as
// 10 points; State::useFonts later rescales it per device.
QFont makeFont(const FontSpec &def)
{
    QFont f;
    const QString fam = mapFamily(def.family);
    // Latin text in the chosen family; CJK from fonts that embed and extract cleanly.
    f.setFamilies({fam, QStringLiteral("WenQuanYi Zen Hei"), QStringLiteral("AR PL UMing CN")});
    f.setPointSizeF(def.size > 0 ? def.size : 10);
    f.setBold(def.bold);
    f.setItalic(def.italic);
    f.setUnderline(def.underline);
    // Unhinted outlines scale linearly, so text measured once fits on every device.
    f.setHintingPreference(QFont::PreferNoHinting);
    // Without kerning, a character's advance does not depend on its neighbour, so glyph positions
    // stay the same whichever way a line is drawn.
    f.setKerning(false);
    return f;
}

// Sorts horizontal and vertical lines by direction, rounded track and start, and joins each chain
// whose next start lies within kSame of the end reached so far; slanted lines pass through
// unchanged. (0,5)-(10,5) and (10,5)-(20,5) become (0,5)-(20,5). The result's order is not the
// input's.
void mergeFrameLines(QList<QLineF> &lines)
{
    // Cells of a list share their edges and stack in columns: one stroke per straight run
    // keeps a page's drawing small. Square caps make touching runs look the same joined.
    constexpr double kSame = 0.01; // device units: positions this close are one
    struct Run {
        bool across;  // horizontal
        // Position over kSame, rounded: 5.004 and 5.001 give 500 (llround of 500.4 and 500.1), so
        // they share a track and can join.
        qint64 track; // the position across the run, rounded
        double pos, from, to;
    };
    std::vector<Run> runs;
    runs.reserve(lines.size());
    QList<QLineF> out;
    for (const QLineF &l : std::as_const(lines)) {
        // Horizontal needs equal y and a real extent in x; a zero-length line falls to the
        // vertical branch as a run of length zero.
        if (std::abs(l.y1() - l.y2()) < kSame && std::abs(l.x1() - l.x2()) >= kSame)
            runs.push_back(
                {true, std::llround(l.y1() / kSame), l.y1(), std::min(l.x1(), l.x2()), std::max(l.x1(), l.x2())});
        else if (std::abs(l.x1() - l.x2()) < kSame)
            runs.push_back(
                {false, std::llround(l.x1() / kSame), l.x1(), std::min(l.y1(), l.y2()), std::max(l.y1(), l.y2())});
        else
            out << l;
    }
    // The tuple puts every vertical run (across false) before the horizontal ones; equal keys keep
    // their input order.
    std::stable_sort(runs.begin(), runs.end(), [](const Run &a, const Run &b) {
        return std::tie(a.across, a.track, a.from) < std::tie(b.across, b.track, b.from);
    });
    // Each pass takes one run and absorbs the following runs of the same direction and track whose
    // start is at most kSame past the current end, so overlapping and contained runs merge too.
    for (size_t i = 0; i < runs.size();) {
        Run cur = runs[i];
        // A joined run keeps the position of its first line.
        for (++i; i < runs.size() && runs[i].across == cur.across && runs[i].track == cur.track
             && runs[i].from <= cur.to + kSame;
             ++i)
            cur.to = std::max(cur.to, runs[i].to);
        out << (cur.across ? QLineF(cur.from, cur.pos, cur.to, cur.pos) : QLineF(cur.pos, cur.from, cur.pos, cur.to));
    }
    lines = std::move(out);
}

// ---- packed pages ----
//
// A page packs to its item count, then per item a mask of the fields that differ from the
// item before it (the first from a default item) and those fields alone. Cells of one row
// share their top, height and style; columns share their font and frame. Numbers in mm
// that are whole thousandths go as small integers, others as their bits. A text seen
// before on the page goes as its index; one of Latin-1 characters takes a byte each.

namespace {
// The bit values are part of the packed format: append writes the fields and at reads them in this
// bit order, so a new field needs a new bit and its place in both chains.
enum Field : quint32 {
    FText = 1 << 0,
    FX = 1 << 1,
    FWidth = 1 << 2,
    FTextWidth = 1 << 3,
    FNumber = 1 << 4,
    FY = 1 << 5,
    FHeight = 1 << 6,
    FKind = 1 << 7,
    FAlign = 1 << 8,
    FFrame = 1 << 9,
    FIsNumber = 1 << 10,
    FFont = 1 << 11,
    FPen = 1 << 12,
    FColor = 1 << 13,
    FFill = 1 << 14,
    FLineHeight = 1 << 15,
    FTextTop = 1 << 16,
    FPad = 1 << 17,
    FImage = 1 << 18,
    FWhole = 1 << 19,
    FDateFormat = 1 << 20,
};

// Bitwise comparison: 0.0 and -0.0 differ and a NaN equals itself, so every value is written when
// it changes and reads back exactly.
bool same(double a, double b) { return std::bit_cast<quint64>(a) == std::bit_cast<quint64>(b); }
bool same(float a, float b) { return std::bit_cast<quint32>(a) == std::bit_cast<quint32>(b); }
// Texts compare with their nullness: an empty text reads back as it was put.
bool same(const QString &a, const QString &b) { return a.isNull() == b.isNull() && a == b; }

// Maps signed to unsigned so small magnitudes stay small for varint: 0→0, -1→1, 1→2, -2→3;
// unzigzag inverts it.
quint64 zigzag(qint64 v) { return (quint64(v) << 1) ^ quint64(v >> 63); }
qint64 unzigzag(quint64 v) { return qint64(v >> 1) ^ -qint64(v & 1); }

// Appends varints, raw values, numbers and texts to the caller's byte array, remembering each text
// written whole so a later equal text goes as its index.
class Packer {
public:
    explicit Packer(QByteArray &out) : b(out) {}

    // Base 128, lowest seven bits first, high bit set on every byte but the last: 300 gives 0xAC
    // 0x02.
    void varint(quint64 v)
    {
        while (v >= 0x80) {
            b.append(char(v | 0x80));
            v >>= 7;
        }
        b.append(char(v));
    }
    // Native byte order and size; Unpacker::raw<T> reads it back with the same T.
    template <typename T> void raw(T v) { b.append(reinterpret_cast<const char *>(&v), sizeof v); }
    // Low bit 0: zigzagged thousandths shifted up one; low bit 1: the marker 1 and the eight raw
    // bytes. 12.5 scales to 12500, which divides back to exactly 12.5, so it goes as varint(25000
    // << 1) = 50000 in three bytes; 0.1234 rounds to 123, fails the check and takes nine bytes.
    void number(double v)
    {
        const double scaled = v * 1000;
        // Keeps the rounded value and the two shifts well inside 64 bits; NaN, infinities and
        // larger values fail the test and go raw.
        if (std::abs(scaled) < 1e15) {
            const qint64 q = std::llround(scaled);
            // -0.0 fails here because 0 / 1000 is +0.0, so it goes raw and keeps its sign.
            if (same(double(q) / 1000, v)) {
                varint(zigzag(q) << 1);
                return;
            }
        }
        varint(1);
        raw(v);
    }
    // Header varint: index << 1 | 1 for a text seen before; otherwise length << 3, plus 4 if null
    // and 2 if every character is below 0x100. "ab" goes as 18 and two bytes, and a later "ab" as
    // its index shifted and ored with 1.
    void text(const QString &s)
    {
        const auto it = seen.constFind(s);
        // A back-reference only when the stored key has the same nullness; otherwise the text is
        // written whole below.
        if (it != seen.cend() && same(it.key(), s)) {
            varint(quint64(*it) << 1 | 1);
            return;
        }
        if (it == seen.cend()) // a null text and an empty one are one key: the first stays
            seen.insert(s, count);
        // Every text written whole takes the next index, stored in seen or not, which keeps
        // indexes in step with Unpacker::seen, where each one is appended.
        ++count;
        const bool narrow = std::all_of(s.cbegin(), s.cend(), [](QChar c) { return c.unicode() < 0x100; });
        varint(quint64(s.size()) << 3 | (s.isNull() ? 4 : 0) | (narrow ? 2 : 0));
        if (narrow) {
            for (QChar c : s)
                b.append(char(c.unicode()));
        } else {
            // UTF-16 code units, two bytes each in native order.
            b.append(reinterpret_cast<const char *>(s.utf16()), s.size() * 2);
        }
    }

private:
    QByteArray &b;
    QHash<QString, int> seen; // text → its index among the texts written out whole
    int count = 0;
};

// Reads Packer's output back in the same call order, rebuilding the list of whole texts so that
// back-references resolve by index.
class Unpacker {
public:
    Unpacker(const QByteArray &in) : p(in.constData()), end(in.constData() + in.size()) {}

    quint64 varint()
    {
        quint64 v = 0;
        // Stops at a byte without the high bit or at the end of the data; at the end the bits
        // gathered so far are returned.
        for (int shift = 0; p < end; shift += 7) {
            const quint8 c = quint8(*p++);
            v |= quint64(c & 0x7f) << shift;
            if (!(c & 0x80))
                break;
        }
        return v;
    }
    template <typename T> T raw()
    {
        T v{};
        std::memcpy(&v, p, sizeof v);
        p += sizeof v;
        return v;
    }
    double number()
    {
        const quint64 v = varint();
        // The low bit picks the form Packer::number chose: raw double or zigzagged thousandths.
        return v & 1 ? raw<double>() : double(unzigzag(v >> 1)) / 1000;
    }
    QString text()
    {
        const quint64 v = varint();
        if (v & 1)
            return seen[qsizetype(v >> 1)];
        const qsizetype n = qsizetype(v >> 3);
        QString s;
        // Length zero: without the null flag the text becomes a non-null empty string; with it, s
        // stays null as it was written.
        if (n == 0) {
            if (!(v & 4))
                s = QStringLiteral("");
        } else if (v & 2) {
            s = QString::fromLatin1(p, n);
            p += n;
        } else {
            s = QString(n, Qt::Uninitialized);
            std::memcpy(s.data(), p, size_t(n) * 2);
            p += n * 2;
        }
        // Appended in the order Packer counted texts, empty and null ones included, so later
        // indexes point here.
        seen.append(s);
        return s;
    }

private:
    const char *p, *end;
    QList<QString> seen;
};
} // namespace

// Packs each item against the one before it, the first against a default PageItem, so cells
// sharing a row or column write only the fields that change. A page without items keeps an empty
// byte array, which at reads back as no items.
void PageList::append(const Page &page)
{
    Packed packed{page.width, page.height, {}};
    if (!page.items.isEmpty()) {
        QByteArray b;
        // 48 bytes per item is only a starting reservation; the array grows past it as needed.
        b.reserve(page.items.size() * 48);
        Packer w(b);
        w.varint(quint64(page.items.size()));
        PageItem prev;
        for (const PageItem &it : page.items) {
            quint32 mask = 0;
            // Sets bit f when the field changed; floating fields compare bitwise through same.
            auto differs = [&](bool changed, Field f) { mask |= changed ? quint32(f) : 0; };
            differs(!same(it.text, prev.text), FText);
            differs(!same(it.r.x(), prev.r.x()), FX);
            differs(!same(it.r.width(), prev.r.width()), FWidth);
            differs(!same(it.textWidth, prev.textWidth), FTextWidth);
            differs(!same(it.number, prev.number), FNumber);
            differs(!same(it.r.y(), prev.r.y()), FY);
            differs(!same(it.r.height(), prev.r.height()), FHeight);
            differs(it.kind != prev.kind, FKind);
            differs(it.hAlign != prev.hAlign, FAlign);
            differs(it.frame != prev.frame, FFrame);
            differs(it.isNumber != prev.isNumber, FIsNumber);
            differs(it.font != prev.font, FFont);
            differs(!same(it.penWidth, prev.penWidth), FPen);
            differs(it.color != prev.color, FColor);
            differs(it.fill != prev.fill, FFill);
            differs(!same(it.lineHeight, prev.lineHeight), FLineHeight);
            differs(!same(it.textTop, prev.textTop), FTextTop);
            differs(!same(it.pad, prev.pad), FPad);
            differs(it.image != prev.image, FImage);
            differs(!same(it.whole, prev.whole), FWhole);
            differs(!same(it.dateFormat, prev.dateFormat), FDateFormat);
            // The mask comes first, then only the flagged fields, in the bit order at reads them.
            w.varint(mask);
            if (mask & FText)
                w.text(it.text);
            if (mask & FX)
                w.number(it.r.x());
            if (mask & FWidth)
                w.number(it.r.width());
            // Float fields go as four raw bytes, not through number.
            if (mask & FTextWidth)
                w.raw(it.textWidth);
            if (mask & FNumber)
                w.number(it.number);
            if (mask & FY)
                w.number(it.r.y());
            if (mask & FHeight)
                w.number(it.r.height());
            if (mask & FKind)
                w.raw(quint8(it.kind));
            if (mask & FAlign)
                w.raw(it.hAlign);
            if (mask & FFrame)
                w.raw(it.frame);
            if (mask & FIsNumber)
                w.raw(quint8(it.isNumber));
            // Font and image indexes can be negative, so they are zigzagged; colours go as plain
            // varints.
            if (mask & FFont)
                w.varint(zigzag(it.font));
            if (mask & FPen)
                w.raw(it.penWidth);
            if (mask & FColor)
                w.varint(it.color);
            if (mask & FFill)
                w.varint(it.fill);
            if (mask & FLineHeight)
                w.raw(it.lineHeight);
            if (mask & FTextTop)
                w.raw(it.textTop);
            if (mask & FPad)
                w.raw(it.pad);
            if (mask & FImage)
                w.varint(zigzag(it.image));
            if (mask & FWhole)
                w.text(it.whole);
            if (mask & FDateFormat)
                w.text(it.dateFormat);
            // The next mask compares with this whole item.
            prev = it;
        }
        packed.items = QByteArray(b.constData(), b.size()); // no spare capacity kept
    }
    m_pages.push_back(std::move(packed));
}

// Rebuilds page i by replaying the masks on one running item, so fields absent from a mask keep
// the previous item's values, as append assumed; i must lie in 0..size()-1.
Page PageList::at(int i) const
{
    const Packed &packed = m_pages[size_t(i)];
    Page page;
    page.width = packed.width;
    page.height = packed.height;
    if (packed.items.isEmpty())
        return page;
    Unpacker r(packed.items);
    const qsizetype n = qsizetype(r.varint());
    page.items.reserve(n);
    // Starts as a default PageItem, matching the prev that append began from.
    PageItem it;
    for (qsizetype k = 0; k < n; ++k) {
        const quint64 mask = r.varint();
        if (mask & FText)
            it.text = r.text();
        // moveLeft keeps the width, so x and width can arrive in either mask combination and still
        // rebuild the rectangle.
        if (mask & FX)
            it.r.moveLeft(r.number());
        if (mask & FWidth)
            it.r.setWidth(r.number());
        if (mask & FTextWidth)
            it.textWidth = r.raw<float>();
        if (mask & FNumber)
            it.number = r.number();
        if (mask & FY)
            it.r.moveTop(r.number());
        if (mask & FHeight)
            it.r.setHeight(r.number());
        if (mask & FKind)
            it.kind = PageItem::Kind(r.raw<quint8>());
        if (mask & FAlign)
            it.hAlign = r.raw<quint8>();
        if (mask & FFrame)
            it.frame = r.raw<quint8>();
        if (mask & FIsNumber)
            it.isNumber = r.raw<quint8>() != 0;
        if (mask & FFont)
            it.font = qint16(unzigzag(r.varint()));
        if (mask & FPen)
            it.penWidth = r.raw<float>();
        if (mask & FColor)
            it.color = QRgb(r.varint());
        if (mask & FFill)
            it.fill = QRgb(r.varint());
        if (mask & FLineHeight)
            it.lineHeight = r.raw<float>();
        if (mask & FTextTop)
            it.textTop = r.raw<float>();
        if (mask & FPad)
            it.pad = r.raw<float>();
        if (mask & FImage)
            it.image = int(unzigzag(r.varint()));
        if (mask & FWhole)
            it.whole = r.text();
        if (mask & FDateFormat)
            it.dateFormat = r.text();
        page.items.append(it);
    }
    // Runs only after fillTotal set a non-null total. Its (page, item) pairs are sorted, so
    // lower_bound finds page i's first one; item indexes out of range are skipped, and
    // kTotalPagesMark in each named text becomes the total.
    if (!m_total.isNull()) {
        auto t = std::lower_bound(m_totalItems.cbegin(), m_totalItems.cend(), std::pair(i, 0));
        for (; t != m_totalItems.cend() && t->first == i; ++t)
            if (t->second >= 0 && t->second < page.items.size())
                page.items[t->second].text.replace(kTotalPagesMark, m_total);
    }
    return page;
}

// Records which items on which pages carry the total-pages mark and what replaces it; at applies
// it on every read, so the packed bytes keep the mark.
void PageList::fillTotal(const QList<std::pair<int, int>> &items, const QString &total)
{
    m_totalItems = items;
    std::sort(m_totalItems.begin(), m_totalItems.end());
    m_total = total;
}

// One line per page with its size in mm, one per item with position and size, then the outline;
// hAlign 1 prints as center and any other non-zero value as right, and newlines in texts print as
// |.
QString PageModel::dump() const
{
    QString out;
    QTextStream s(&out);
    s << "pages " << pages.size() << '\n';
    for (int i = 0; i < pages.size(); ++i) {
        const Page &p = pages[i];
        s << "page " << (i + 1) << ' ' << mm(p.width) << 'x' << mm(p.height) << '\n';
        for (const PageItem &it : p.items) {
            switch (it.kind) {
            case PageItem::Text: {
                s << "  text " << mm(it.r.x()) << ',' << mm(it.r.y()) << ' ' << mm(it.r.width()) << 'x'
                  << mm(it.r.height());
                if (it.hAlign)
                    s << (it.hAlign == 1 ? " center" : " right");
                if (it.frame)
                    s << " frame" << it.frame;
                if (it.isNumber)
                    s << " num";
                // Printed only when it differs from a default PageItem's pad.
                if (it.pad != PageItem().pad)
                    s << " pad" << mm(it.pad);
                QString t = it.text;
                t.replace('\n', QStringLiteral("|"));
                s << " \"" << t << "\"\n";
                break;
            }
            case PageItem::Line:
                s << "  line " << mm(it.r.left()) << ',' << mm(it.r.top()) << ' ' << mm(it.r.right()) << ','
                  << mm(it.r.bottom()) << '\n';
                break;
            case PageItem::Rect:
                s << "  rect " << mm(it.r.x()) << ',' << mm(it.r.y()) << ' ' << mm(it.r.width()) << 'x'
                  << mm(it.r.height()) << '\n';
                break;
            case PageItem::Image:
                s << "  image " << mm(it.r.x()) << ',' << mm(it.r.y()) << ' ' << mm(it.r.width()) << 'x'
                  << mm(it.r.height()) << '\n';
                break;
            }
        }
    }
    for (const OutlineEntry &o : outline)
        s << "outline " << o.level << " p" << (o.page + 1) << " \"" << o.title << "\"\n";
    return out;
}

// An out-of-range page number draws nothing.
void drawPage(QPainter &p, const PageModel &m, int page, double k, const QString &highlight)
{
    if (page >= 0 && page < m.pages.size())
        drawPage(p, m, m.pages[page], k, highlight);
}

// A new PagePainter each call, so fonts are built again; one kept PagePainter reuses them across
// pages whose model has the same font list.
void drawPage(QPainter &p, const PageModel &m, const Page &pg, double k, const QString &highlight)
{
    PagePainter(p, k).draw(m, pg, highlight);
}

// Painting state kept across pages drawn by one PagePainter: device fonts derived from the model's
// font list, shaped texts, and glyphs waiting to be drawn.
struct PagePainter::State {
    struct DeviceFont {
        QFont font;
        double ascent = 0, height = 0;
        std::optional<QFontMetricsF> fm;
        bool plain = false; // no lines through or under the text: its glyphs can go out with others
        std::unique_ptr<CharShaper> shaper;
        QList<int> raws; // the shaper's fonts as indexes into State::raws
    };
    // Glyphs waiting to be drawn together, one font and colour each.
    struct Pending {
        int font;
        QRgb color;
        QList<quint32> glyphs;
        QList<QPointF> positions;
    };

    QPainter &p;
    double k;
    // True only on a PDF paint engine with left-to-right layout; then plain texts go out as glyph
    // runs.
    bool glyphs;
    QList<FontSpec> specs;
    std::vector<DeviceFont> fonts;
    QList<QRawFont> raws;                                        // the real fonts glyphs come from (fallbacks included)
    // Key is device-font index and line; cleared when fonts change and when it reaches 4096
    // entries.
    QHash<QPair<int, QString>, QList<CharShaper::Glyph>> shaped; // texts shaped whole
    QList<Pending> pending;
    // Empty when the pen is unknown, so the next text drawn one by one sets it.
    std::optional<QRgb> penColor; // the painter's pen for texts drawn one by one

    State(QPainter &painter, double pxPerMm)
        : p(painter), k(pxPerMm), glyphs(p.paintEngine() && p.paintEngine()->type() == QPaintEngine::Pdf
                                         && p.layoutDirection() != Qt::RightToLeft)
    {
    }

    // Rebuilds device fonts only when the model's font list differs from the last one, flushing
    // glyphs gathered with the old fonts first.
    void useFonts(const PageModel &m)
    {
        if (specs == m.fonts)
            return;
        flush();
        specs = m.fonts;
        shaped.clear();
        fonts.clear();
        const double dpi = p.device() ? p.device()->logicalDpiY() : 96;
        fonts.reserve(m.fonts.size());
        for (const FontSpec &f : m.fonts) {
            DeviceFont df;
            df.font = makeFont(f);
            // Point size on this device so that glyphs have the size they have on paper.
            df.font.setPointSizeF((f.size > 0 ? f.size : 10) * k * 25.4 / dpi);
            df.fm.emplace(df.font, p.device());
            df.ascent = df.fm->ascent();
            // Ascent plus descent without leading; draw centres this height in each line.
            df.height = df.fm->ascent() + df.fm->descent();
            df.plain = !df.font.underline() && !df.font.strikeOut() && !df.font.overline();
            if (glyphs)
                df.shaper = std::make_unique<CharShaper>(df.font, p.device(), p.layoutDirection());
            fonts.push_back(std::move(df));
        }
    }

    // One bucket per real font and colour, found by linear search and created on first use.
    Pending &pendingFor(int raw, QRgb color)
    {
        for (Pending &pd : pending)
            if (pd.font == raw && pd.color == color)
                return pd;
        pending.append({raw, color, {}, {}});
        return pending.last();
    }

    // Used only when glyphs is set, since only then does a device font have a shaper. Tries the
    // shaper's quick compose; otherwise shapes the whole line once and caches it under (font,
    // line). Shaper fonts map to indexes in the shared raws list, and each glyph joins the bucket
    // of its real font and colour at baseline plus its own offset.
    void addText(int font, const QString &line, QPointF baseline, QRgb color)
    {
        DeviceFont &df = fonts[font];
        CharShaper::Glyphs glyphs;
        double advance;
        const CharShaper::Glyphs *use = &glyphs;
        if (!df.shaper->compose(line, &glyphs, &advance)) {
            const auto key = qMakePair(font, line);
            auto it = shaped.find(key);
            if (it == shaped.end()) {
                if (shaped.size() >= 4096) // bounded: a long report must not grow it
                    shaped.clear();
                df.shaper->layOut(line, &glyphs);
                it = shaped.insert(key, QList<CharShaper::Glyph>(glyphs.cbegin(), glyphs.cend()));
            } else {
                glyphs.append(it->constData(), it->size());
            }
        }
        const QList<QRawFont> &shaperFonts = df.shaper->rawFonts();
        // Shaper fonts not yet mapped are looked up in raws and added if new, so equal raw fonts
        // from different device fonts share one index.
        while (df.raws.size() < shaperFonts.size()) {
            const QRawFont &rf = shaperFonts[df.raws.size()];
            int global = int(raws.indexOf(rf));
            if (global < 0) {
                raws << rf;
                global = int(raws.size()) - 1;
            }
            df.raws << global;
        }
        Pending *to = nullptr;
        for (const CharShaper::Glyph &g : *use) {
            const int raw = df.raws[g.font];
            // The bucket is looked up again only when the real font changes from the previous
            // glyph.
            if (!to || to->font != raw)
                to = &pendingFor(raw, color);
            to->glyphs << g.glyph;
            to->positions << g.pos + baseline;
        }
    }

    // Draws each bucket as one glyph run in its colour, in the order buckets were created, then
    // empties the list. Positions are already absolute, hence the origin (0,0). The pen it sets is
    // not tracked, so penColor is cleared.
    void flush()
    {
        for (const Pending &pd : std::as_const(pending)) {
            QGlyphRun run;
            run.setRawFont(raws[pd.font]);
            run.setGlyphIndexes(pd.glyphs);
            run.setPositions(pd.positions);
            p.setPen(QColor::fromRgba(pd.color));
            p.drawGlyphRun(QPointF(0, 0), run);
            penColor.reset();
        }
        pending.clear();
    }

    void draw(const PageModel &m, const Page &pg, const QString &highlight);
};

PagePainter::PagePainter(QPainter &p, double pxPerMm) : d(new State(p, pxPerMm)) {}
PagePainter::~PagePainter() = default;

void PagePainter::draw(const PageModel &m, const Page &pg, const QString &highlight) { d->draw(m, pg, highlight); }

// Items draw in page order. Fills, lines, images and texts drawn one by one flush the glyphs
// gathered so far first, so later items cover earlier texts as the order says. Frames wait until
// the end and go over everything, merged per colour and pen width.
void PagePainter::State::draw(const PageModel &m, const Page &pg, const QString &highlight)
{
    useFonts(m);
    // Millimetres to device units by k.
    auto R = [this](const QRectF &r) { return QRectF(r.x() * k, r.y() * k, r.width() * k, r.height() * k); };
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    // Frames are gathered and drawn together, per pen.
    QHash<QPair<QRgb, int>, QList<QLineF>> frames;
    auto addFrame = [&](const QRectF &r, int frame, double pen, QRgb color) {
        if (!frame)
            return;
        // Pens thinner than 0.5 device units draw at 0.5; the key keeps hundredths, so 1.234
        // groups with 1.23.
        QList<QLineF> &l = frames[qMakePair(color, int(std::lround(std::max(pen, 0.5) * 100)))];
        if (frame & FrameLeft)
            l << QLineF(r.topLeft(), r.bottomLeft());
        if (frame & FrameTop)
            l << QLineF(r.topLeft(), r.topRight());
        if (frame & FrameRight)
            l << QLineF(r.topRight(), r.bottomRight());
        if (frame & FrameBottom)
            l << QLineF(r.bottomLeft(), r.bottomRight());
    };
    // Anything drawn over texts waits for the glyphs gathered so far.
    auto fill = [&](const QRectF &r, const QColor &c) {
        flush();
        p.fillRect(r, c);
    };
    // -1 forces setFont for the first text drawn one by one, as the cleared penColor forces the
    // pen.
    int currentFont = -1;
    penColor.reset();
    for (const PageItem &it : pg.items) {
        const QRectF r = R(it.r);
        switch (it.kind) {
        case PageItem::Text: {
            if (qAlpha(it.fill))
                fill(r, QColor::fromRgba(it.fill));
            // Matches case-insensitively anywhere in the text and tints the whole cell.
            if (!highlight.isEmpty() && it.text.contains(highlight, Qt::CaseInsensitive))
                fill(r, QColor(255, 230, 0, 140));
            if (!it.text.isEmpty() && it.font >= 0 && it.font < int(fonts.size())) {
                const DeviceFont &df = fonts[it.font];
                // Underlined, struck or overlined fonts go through drawText even on PDF, so their
                // lines are drawn.
                const bool asGlyphs = glyphs && df.plain;
                if (!asGlyphs) {
                    flush(); // texts keep their order
                    if (currentFont != it.font) {
                        p.setFont(df.font);
                        currentFont = it.font;
                    }
                    if (penColor != it.color) {
                        p.setPen(QColor::fromRgba(it.color));
                        penColor = it.color;
                    }
                }
                const double lh = it.lineHeight * k;
                double top = r.y() + it.textTop * k;
                const double left = r.x() + it.pad * k, right = r.right() - it.pad * k;
                const bool single = !it.text.contains(u'\n');
                for (const QStringView line : QStringView(it.text).split(u'\n')) {
                    if (!line.isEmpty()) {
                        double x = left;
                        const QString text = line.toString();
                        if (it.hAlign) {
                            // The stored textWidth serves single-line texts only; each line of a
                            // multi-line text is measured here. Centred with left 10, right 50 and
                            // w 20, x is 20.
                            const double w = single && it.textWidth > 0 ? it.textWidth * k
                                                                        : df.fm->horizontalAdvance(text);
                            x = it.hAlign == 1 ? (left + right - w) / 2 : right - w;
                        }
                        // Each line is centred in its lineHeight: with lh 20, height 14 and ascent
                        // 11, the baseline is 3 + 11 = 14 below top.
                        const QPointF baseline(x, top + (lh - df.height) / 2 + df.ascent);
                        if (asGlyphs)
                            addText(it.font, text, baseline, it.color);
                        else
                            p.drawText(baseline, text);
                    }
                    // Empty lines still take their height.
                    top += lh;
                }
            }
            // Text frames always draw in opaque black, whatever the item's colour.
            addFrame(r, it.frame, it.penWidth * k, 0xff000000);
            break;
        }
        case PageItem::Line: {
            flush();
            // Drawn at once, not merged with frames, at least 0.5 device units wide.
            QPen pn(QColor::fromRgba(it.color), std::max(double(it.penWidth) * k, 0.5));
            p.setPen(pn);
            penColor.reset();
            p.drawLine(QPointF(it.r.left() * k, it.r.top() * k), QPointF(it.r.right() * k, it.r.bottom() * k));
            break;
        }
        case PageItem::Rect:
            if (qAlpha(it.fill))
                fill(r, QColor::fromRgba(it.fill));
            // The layout gives template rectangles their frame; a frameless one is a filled area.
            addFrame(r, it.frame, it.penWidth * k, it.color);
            break;
        case PageItem::Image:
            flush();
            // An image index out of range draws nothing.
            if (it.image >= 0 && it.image < m.images.size())
                p.drawImage(r, m.images[it.image]);
            break;
        }
    }
    flush();
    // Each colour and width group is joined and drawn in one drawLines call, with square caps.
    for (auto f = frames.begin(); f != frames.end(); ++f) {
        QPen pn(QColor::fromRgba(f.key().first), f.key().second / 100.0);
        pn.setCapStyle(Qt::SquareCap);
        p.setPen(pn);
        mergeFrameLines(f.value());
        p.drawLines(f.value());
    }
    p.restore();
}

} // namespace rpt
