#pragma once
#include <QFont>
#include <QHash>
#include <QList>
#include <QPointF>
#include <QRawFont>
#include <QVarLengthArray>
#include <array>
#include <memory>

class QPaintDevice;

namespace rpt {

// Lays single lines of text out in one font on one device the way QPainter::drawText
// and QFontMetricsF do, without shaping every text: each character's glyph and advance
// are found once, and a text is put together from them when every pair of neighbours in
// it has been seen to shape exactly as the two characters alone (no ligature, kerning,
// mark or change of script or direction between them). Other texts are shaped whole.
// A long list repeats the same few hundred characters, so it shapes almost nothing.
class CharShaper {
public:
    struct Glyph {
        int font; // index into rawFonts()
        quint32 glyph;
        QPointF pos; // from the start of the baseline
    };
    using Glyphs = QVarLengthArray<Glyph, 64>;

    CharShaper(const QFont &font, QPaintDevice *device, Qt::LayoutDirection direction = Qt::LayoutDirectionAuto);
    ~CharShaper();

    // Appends the glyphs of line to out (when given) and sets its advance; false, with
    // nothing appended, when line has to be shaped whole.
    bool compose(QStringView line, Glyphs *out, double *advance);
    // Appends the glyphs of line shaped whole.
    void layOut(const QString &line, Glyphs *out);
    const QList<QRawFont> &rawFonts() const { return m_raws; }

private:
    struct Char {
        int font = -2; // -2: not looked at yet, -1: to be shaped with its neighbours
        quint32 glyph = 0;
        double advance = 0;
    };
    const Char &charOf(char16_t c);
    bool pairComposes(char16_t a, char16_t b);
    int rawIndex(const QRawFont &f);

    QFont m_font;
    QPaintDevice *m_device;
    Qt::LayoutDirection m_direction;
    QList<QRawFont> m_raws;
    std::array<std::unique_ptr<std::array<Char, 256>>, 256> m_chars; // by high byte, then low byte
    QHash<quint32, bool> m_pairs;
};

} // namespace rpt
