/*
 * Speeds up single-line layout by reusing results per character. charOf shapes a character twice
 * in a row to learn its glyph and advance. pairComposes shapes two neighbours to check that they
 * sit just as their cached glyphs would. compose builds a line from these caches when every
 * character and every neighbouring pair passes; lines that fail are left to the caller to shape
 * whole with layOut. The glyph cache, the pair cache and the raw font list all belong to one
 * instance and only grow.
 */
#include "CharShaper.h"
#include <QGlyphRun>
#include <QTextLayout>

namespace rpt {

namespace {
// Characters whose glyph cannot depend on their neighbours' script, direction or marks.
bool simpleChar(char16_t c)
{
    // Control characters, lone surrogate halves and U+00AD are always left to full shaping.
    if (c < 0x20 || QChar::isSurrogate(c) || c == 0xAD)
        return false;
    const QChar ch(c);
    switch (ch.category()) {
    case QChar::Mark_NonSpacing:
    case QChar::Mark_SpacingCombining:
    case QChar::Mark_Enclosing:
    case QChar::Other_Control:
    case QChar::Other_Format:
    case QChar::Other_PrivateUse:
    case QChar::Other_NotAssigned:
        return false;
    default:
        break;
    }
    // Only left-to-right and neutral directions pass, so right-to-left text is never composed.
    switch (ch.direction()) {
    case QChar::DirL:
    case QChar::DirEN:
    case QChar::DirES:
    case QChar::DirET:
    case QChar::DirCS:
    case QChar::DirWS:
    case QChar::DirON:
        break;
    default:
        return false;
    }
    const QChar::Script sc = ch.script();
    return sc == QChar::Script_Common || sc == QChar::Script_Latin || sc == QChar::Script_Han;
}

// Once the pair cache is full, pairs not yet seen count as not composing, and texts containing
// them are shaped whole.
constexpr qsizetype kMaxPairs = 65536; // bounded: a long report must not grow it
constexpr int kMaxTriesPerText = 2;
// Packs the pair into one key with the first character high: '1' followed by '2' gives 0x00310032.
quint32 pairKey(char16_t a, char16_t b) { return (quint32(a) << 16) | b; }
} // namespace

CharShaper::CharShaper(const QFont &font, QPaintDevice *device, Qt::LayoutDirection direction)
    : m_font(font), m_device(device), m_direction(direction)
{
}

CharShaper::~CharShaper() = default;

int CharShaper::rawIndex(const QRawFont &f)
{
    for (int i = 0; i < m_raws.size(); ++i)
        if (m_raws[i] == f)
            return i;
    m_raws << f;
    return int(m_raws.size()) - 1;
}

void CharShaper::layOut(const QString &line, Glyphs *out)
{
    QTextLayout layout(line, m_font, m_device);
    QTextOption opt;
    opt.setWrapMode(QTextOption::NoWrap);
    opt.setTextDirection(m_direction);
    layout.setTextOption(opt);
    layout.beginLayout();
    QTextLine tl = layout.createLine();
    tl.setPosition(QPointF(0, 0));
    layout.endLayout();
    // Run positions are measured from the line's top; subtracting the ascent makes them relative
    // to the baseline.
    const QPointF toBaseline(0, tl.ascent());
    for (const QGlyphRun &r : tl.glyphRuns()) {
        const int raw = rawIndex(r.rawFont());
        const QList<quint32> ids = r.glyphIndexes();
        const QList<QPointF> pos = r.positions();
        for (qsizetype i = 0; i < ids.size(); ++i)
            out->append({raw, ids[i], pos.value(i) - toBaseline});
    }
}

const CharShaper::Char &CharShaper::charOf(char16_t c)
{
    auto &block = m_chars[c >> 8];
    if (!block)
        block = std::make_unique<std::array<Char, 256>>();
    Char &ch = (*block)[c & 0xff];
    if (ch.font != -2)
        return ch;
    // The character is marked as looked at before shaping, so one that fails stays at -1 and is
    // never shaped again.
    ch.font = -1;
    if (simpleChar(c)) {
        // The character twice over: one glyph each, the second where the first one's advance ends.
        Glyphs two;
        layOut(QString(2, QChar(c)), &two);
        // Accepted only when both copies give the same glyph from one font, with the first at the
        // origin and the second further right on the baseline; that x is the advance.
        if (two.size() == 2 && two[0].font == two[1].font && two[0].glyph == two[1].glyph && two[0].pos == QPointF(0, 0)
            && two[1].pos.y() == 0 && two[1].pos.x() > 0) {
            ch.font = two[0].font;
            ch.glyph = two[0].glyph;
            ch.advance = two[1].pos.x();
        }
    }
    return ch;
}

bool CharShaper::pairComposes(char16_t a, char16_t b)
{
    const quint32 key = pairKey(a, b);
    if (auto it = m_pairs.constFind(key); it != m_pairs.cend())
        return *it;
    if (m_pairs.size() >= kMaxPairs)
        return false;
    const Char ca = charOf(a), cb = charOf(b);
    const QChar both[2] = {QChar(a), QChar(b)};
    Glyphs two;
    layOut(QString(both, 2), &two);
    // The pair composes only when each character works alone and the pair's glyphs and positions
    // equal what compose would place.
    const bool ok = ca.font >= 0 && cb.font >= 0 && two.size() == 2 && two[0].font == ca.font
        && two[0].glyph == ca.glyph && two[1].font == cb.font && two[1].glyph == cb.glyph && two[0].pos == QPointF(0, 0)
        && two[1].pos == QPointF(ca.advance, 0);
    m_pairs.insert(key, ok);
    return ok;
}

bool CharShaper::compose(QStringView line, Glyphs *out, double *advance)
{
    // Pairs not seen yet are tried alone, a few per text: a list column brings few new
    // ones per row (the next number, the next date) and soon has them all; running prose,
    // where most are new, is shaped whole meanwhile.
    int tries = 0;
    for (qsizetype i = 0; i < line.size(); ++i) {
        if (charOf(line[i].unicode()).font < 0)
            return false;
        if (i == 0)
            continue;
        const char16_t a = line[i - 1].unicode(), b = line[i].unicode();
        const auto it = m_pairs.constFind(pairKey(a, b));
        // A known pair decides at once. An unknown pair uses up a try, and the third unknown pair
        // in one line gives up without shaping it.
        if (it != m_pairs.cend() ? !*it : (++tries > kMaxTriesPerText || !pairComposes(a, b)))
            return false;
    }
    // Second pass, reached only when every check passed: the glyphs are placed end to end using
    // their cached advances.
    double x = 0;
    for (const QChar c : line) {
        const Char &ch = charOf(c.unicode());
        if (out)
            out->append({ch.font, ch.glyph, QPointF(x, 0)});
        x += ch.advance;
    }
    *advance = x;
    return true;
}

} // namespace rpt
