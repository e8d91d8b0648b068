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
#include <optional>
#include <tuple>
#include <vector>

namespace rpt {

namespace {
QString mm(double v) { return QString::number(v, 'f', 1); }

QString mapFamily(const QString &f)
{
    if (f == u"宋体" || f == u"SimSun" || f == u"新宋体" || f == u"仿宋_GB2312" || f == u"仿宋")
        return QStringLiteral("AR PL UMing CN");
    if (f == u"黑体" || f == u"SimHei" || f == u"微软雅黑" || f == u"楷体_GB2312")
        return QStringLiteral("WenQuanYi Zen Hei");
    return f;
}
} // namespace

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
    f.setKerning(false);
    return f;
}

void mergeFrameLines(QList<QLineF> &lines)
{
    // Cells of a list share their edges and stack in columns: one stroke per straight run
    // keeps a page's drawing small. Square caps make touching runs look the same joined.
    constexpr double kSame = 0.01; // device units: positions this close are one
    struct Run {
        bool across;  // horizontal
        qint64 track; // the position across the run, rounded
        double pos, from, to;
    };
    std::vector<Run> runs;
    runs.reserve(lines.size());
    QList<QLineF> out;
    for (const QLineF &l : std::as_const(lines)) {
        if (std::abs(l.y1() - l.y2()) < kSame && std::abs(l.x1() - l.x2()) >= kSame)
            runs.push_back(
                {true, std::llround(l.y1() / kSame), l.y1(), std::min(l.x1(), l.x2()), std::max(l.x1(), l.x2())});
        else if (std::abs(l.x1() - l.x2()) < kSame)
            runs.push_back(
                {false, std::llround(l.x1() / kSame), l.x1(), std::min(l.y1(), l.y2()), std::max(l.y1(), l.y2())});
        else
            out << l;
    }
    std::stable_sort(runs.begin(), runs.end(), [](const Run &a, const Run &b) {
        return std::tie(a.across, a.track, a.from) < std::tie(b.across, b.track, b.from);
    });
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

void drawPage(QPainter &p, const PageModel &m, int page, double k, const QString &highlight)
{
    if (page >= 0 && page < m.pages.size())
        drawPage(p, m, m.pages[page], k, highlight);
}

void drawPage(QPainter &p, const PageModel &m, const Page &pg, double k, const QString &highlight)
{
    PagePainter(p, k).draw(m, pg, highlight);
}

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
    bool glyphs;
    QList<FontSpec> specs;
    std::vector<DeviceFont> fonts;
    QList<QRawFont> raws;                                        // the real fonts glyphs come from (fallbacks included)
    QHash<QPair<int, QString>, QList<CharShaper::Glyph>> shaped; // texts shaped whole
    QList<Pending> pending;
    std::optional<QRgb> penColor; // the painter's pen for texts drawn one by one

    State(QPainter &painter, double pxPerMm)
        : p(painter), k(pxPerMm), glyphs(p.paintEngine() && p.paintEngine()->type() == QPaintEngine::Pdf
                                         && p.layoutDirection() != Qt::RightToLeft)
    {
    }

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
            df.height = df.fm->ascent() + df.fm->descent();
            df.plain = !df.font.underline() && !df.font.strikeOut() && !df.font.overline();
            if (glyphs)
                df.shaper = std::make_unique<CharShaper>(df.font, p.device(), p.layoutDirection());
            fonts.push_back(std::move(df));
        }
    }

    Pending &pendingFor(int raw, QRgb color)
    {
        for (Pending &pd : pending)
            if (pd.font == raw && pd.color == color)
                return pd;
        pending.append({raw, color, {}, {}});
        return pending.last();
    }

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
            if (!to || to->font != raw)
                to = &pendingFor(raw, color);
            to->glyphs << g.glyph;
            to->positions << g.pos + baseline;
        }
    }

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

void PagePainter::State::draw(const PageModel &m, const Page &pg, const QString &highlight)
{
    useFonts(m);
    auto R = [this](const QRectF &r) { return QRectF(r.x() * k, r.y() * k, r.width() * k, r.height() * k); };
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    // Frames are gathered and drawn together, per pen.
    QHash<QPair<QRgb, int>, QList<QLineF>> frames;
    auto addFrame = [&](const QRectF &r, int frame, double pen, QRgb color) {
        if (!frame)
            return;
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
    int currentFont = -1;
    penColor.reset();
    for (const PageItem &it : pg.items) {
        const QRectF r = R(it.r);
        switch (it.kind) {
        case PageItem::Text: {
            if (qAlpha(it.fill))
                fill(r, QColor::fromRgba(it.fill));
            if (!highlight.isEmpty() && it.text.contains(highlight, Qt::CaseInsensitive))
                fill(r, QColor(255, 230, 0, 140));
            if (!it.text.isEmpty() && it.font >= 0 && it.font < int(fonts.size())) {
                const DeviceFont &df = fonts[it.font];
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
                            const double w = single && it.textWidth > 0 ? it.textWidth * k
                                                                        : df.fm->horizontalAdvance(text);
                            x = it.hAlign == 1 ? (left + right - w) / 2 : right - w;
                        }
                        const QPointF baseline(x, top + (lh - df.height) / 2 + df.ascent);
                        if (asGlyphs)
                            addText(it.font, text, baseline, it.color);
                        else
                            p.drawText(baseline, text);
                    }
                    top += lh;
                }
            }
            addFrame(r, it.frame, it.penWidth * k, 0xff000000);
            break;
        }
        case PageItem::Line: {
            flush();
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
            if (it.image >= 0 && it.image < m.images.size())
                p.drawImage(r, m.images[it.image]);
            break;
        }
    }
    flush();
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
