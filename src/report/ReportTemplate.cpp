/*
 * Converts a report template to and from an XML document whose root element carries a format
 * version, and keeps its numbers inside fixed ranges. Saving writes only what differs from a
 * default Template or ReportObject, so reading has to start from the same defaults:
 * loadTemplateFromData clears the template first, and each absent attribute falls back to the
 * field's default. Reading goes through Reader, which checks every number with parseNumber against
 * its range and records a problem in its error; the load then fails and leaves the template empty.
 * clampToRanges applies the loader's ranges to a template in memory.
 */
#include "ReportTemplate.h"
#include <QFile>
#include <QImage>
#include <QRegularExpression>
#include <QSaveFile>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>
#include <algorithm>
#include <cmath>

namespace rpt {

namespace {
// Both name tables are indexed by the BandKind and ObjectKind values, so their order must match
// the enums; these names are what the file stores.
const char *const kBandNames[] = {"ReportTitle", "PageHeader",  "ColumnHeader", "GroupHeader",
                                  "MasterData",  "GroupFooter", "Summary",      "PageFooter"};
const char *const kObjectNames[] = {"text", "line", "rect", "picture", "qrcode"};
// The root element name; a document whose first element has another name is refused on load.
const QLatin1String kRoot("korvel-report");

struct Paper {
    const char *name;
    double w, h;
};
// Portrait sizes in millimetres, width before height.
const Paper kPapers[] = {
    {"A3", 297, 420}, {"A4", 210, 297}, {"A5", 148, 210}, {"B5", 176, 250}, {"Letter", 215.9, 279.4}};

// Up to 10 significant digits with no trailing zeros: 210 is written "210", 12.5 as "12.5" and 1/3
// as "0.3333333333".
QString num(double v) { return QString::number(v, 'g', 10); }

// Only "1" and "true" count as true; an absent attribute gives an empty view and so false.
bool toBool(const QStringView s) { return s == u"1" || s == u"true"; }
} // namespace

// No range check: k must be one of the eight kinds.
QString bandKindName(BandKind k) { return QString::fromLatin1(kBandNames[int(k)]); }

// Case-sensitive match against the eight stored names; on no match *k is left untouched and false
// is returned.
bool bandKindFromName(const QString &s, BandKind *k)
{
    for (int i = 0; i < 8; ++i)
        if (s == QLatin1String(kBandNames[i])) {
            *k = BandKind(i);
            return true;
        }
    return false;
}

// The paper name is stored even when unknown; then width and height keep their previous values,
// e.g. "Custom" at 100×150 stays 100×150.
void PageSetup::setPaper(const QString &name)
{
    paper = name;
    for (const Paper &p : kPapers)
        if (name == QLatin1String(p.name)) {
            width = p.w;
            height = p.h;
        }
}

// The first band of kind k in template order, or null when there is none.
const Band *Template::band(BandKind k) const
{
    for (const Band &b : bands)
        if (b.kind == k)
            return &b;
    return nullptr;
}

// Text over 64 characters is refused before the regex runs. " 12.5 " reads as 12.5; "0x10" and
// "nan" fail the regex; "1e999" passes it but is refused by the conversion checks below; "-1e-7"
// becomes 0 and so passes a range starting at 0.
std::optional<double> parseNumber(QStringView text, NumberRange r)
{
    // Plain decimals only: "nan", "inf" and hex never reach a comparison.
    static const QRegularExpression plain(QStringLiteral("^[+-]?(\\d+\\.?\\d*|\\.\\d+)([eE][+-]?\\d{1,4})?$"));
    const QStringView t = text.trimmed();
    if (t.size() > 64 || !plain.match(t).hasMatch())
        return std::nullopt;
    bool ok = false;
    double d = t.toDouble(&ok);
    if (!ok || !std::isfinite(d))
        return std::nullopt;
    if (std::abs(d) < 1e-6)
        d = 0; // also turns -0 and subnormals into a plain 0
    // Both ends of the range are allowed.
    if (d < r.min || d > r.max)
        return std::nullopt;
    return d;
}

// Values in range are kept; out-of-range ones move to the nearer end, and NaN or infinity becomes
// the minimum: a page width of 5 becomes 10, a font size of NaN becomes 0 (the template's
// default). Lines use LineExtent, so their negative extents survive.
void clampToRanges(Template &t)
{
    auto clamp = [](double &v, NumberRange r) { v = std::isfinite(v) ? std::clamp(v, r.min, r.max) : r.min; };
    for (double *v : {&t.page.width, &t.page.height})
        clamp(*v, ranges::PageSize);
    for (double *v : {&t.page.left, &t.page.top, &t.page.right, &t.page.bottom})
        clamp(*v, ranges::Margin);
    clamp(t.font.size, ranges::FontSize);
    for (Band &b : t.bands) {
        clamp(b.height, ranges::BandHeight);
        for (ReportObject &o : b.objects) {
            const NumberRange size = o.kind == ObjectKind::Line ? ranges::LineExtent : ranges::Size;
            clamp(o.x, ranges::Position);
            clamp(o.y, ranges::Position);
            clamp(o.w, size);
            clamp(o.h, size);
            clamp(o.font.size, ranges::FontSize);
            clamp(o.frameWidth, ranges::FrameWidth);
        }
    }
}

// ---- writing: only what differs from the defaults ----

namespace {
// Family and size are written only when they differ from def; the three styles only when true,
// since the reader treats an absent flag as false.
void writeFont(QXmlStreamWriter &w, const FontSpec &f, const FontSpec &def)
{
    if (f.family != def.family)
        w.writeAttribute("font-family", f.family);
    if (f.size != def.size)
        w.writeAttribute("font-size", num(f.size));
    if (f.bold)
        w.writeAttribute("bold", "1");
    if (f.italic)
        w.writeAttribute("italic", "1");
    if (f.underline)
        w.writeAttribute("underline", "1");
}

void writeObject(QXmlStreamWriter &w, const ReportObject &o)
{
    // x, y, w and h are always written; the other attributes only when they differ from a default
    // object, matching the reader's fallbacks.
    static const ReportObject def;
    w.writeStartElement(QLatin1String(kObjectNames[int(o.kind)]));
    if (!o.name.isEmpty())
        w.writeAttribute("name", o.name);
    w.writeAttribute("x", num(o.x));
    w.writeAttribute("y", num(o.y));
    w.writeAttribute("w", num(o.w));
    w.writeAttribute("h", num(o.h));
    writeFont(w, o.font, def.font);
    if (o.color != def.color)
        w.writeAttribute("color", o.color.name());
    // An invalid fill means no fill, so it is left out and reads back as invalid.
    if (o.fill.isValid())
        w.writeAttribute("fill", o.fill.name());
    if (o.hAlign)
        w.writeAttribute("halign", o.hAlign == 1 ? "center" : "right");
    if (o.vAlign)
        w.writeAttribute("valign", o.vAlign == 1 ? "center" : "bottom");
    if (!o.wordWrap)
        w.writeAttribute("wrap", "0");
    // Frame bits become letters in the order L, T, R, B: left plus bottom (9) is written "LB".
    if (o.frame) {
        QString sides;
        if (o.frame & FrameLeft)
            sides += 'L';
        if (o.frame & FrameTop)
            sides += 'T';
        if (o.frame & FrameRight)
            sides += 'R';
        if (o.frame & FrameBottom)
            sides += 'B';
        w.writeAttribute("frame", sides);
    }
    if (o.frameWidth != def.frameWidth)
        w.writeAttribute("frame-width", num(o.frameWidth));
    if (!o.format.isEmpty())
        w.writeAttribute("format", o.format);
    if (o.canGrow)
        w.writeAttribute("grow", "1");
    if (o.stretch)
        w.writeAttribute("stretch", "1");
    // Text and QR objects store their text as element content, pictures their bytes in base64;
    // lines and rectangles have no content.
    if (o.kind == ObjectKind::Text || o.kind == ObjectKind::QrCode)
        w.writeCharacters(o.text);
    else if (o.kind == ObjectKind::Picture && !o.image.isEmpty())
        w.writeCharacters(QString::fromLatin1(o.image.toBase64()));
    w.writeEndElement();
}
} // namespace

QByteArray saveTemplateToData(const Template &t)
{
    static const Template def;
    QByteArray out;
    QXmlStreamWriter w(&out);
    w.setAutoFormatting(true);
    w.setAutoFormattingIndent(1);
    w.writeStartDocument();
    w.writeStartElement(kRoot);
    w.writeAttribute("version", QString::number(Template::FormatVersion));
    if (!t.title.isEmpty())
        w.writeAttribute("title", t.title);

    const PageSetup &p = t.page, &dp = def.page;
    // The page element is left out entirely when every field matches the default page.
    if (p.paper != dp.paper || p.width != dp.width || p.height != dp.height || p.landscape || p.left != dp.left
        || p.top != dp.top || p.right != dp.right || p.bottom != dp.bottom) {
        w.writeStartElement("page");
        if (p.paper != dp.paper)
            w.writeAttribute("paper", p.paper);
        // Width and height are written only when they differ from the sizes the paper name
        // implies: A5 at 148×210 stores just the name. For a name setPaper does not know, known
        // keeps 210×297, the same sizes the reader keeps for that name after clearing.
        PageSetup known;
        known.setPaper(p.paper);
        if (p.width != known.width || p.height != known.height) {
            w.writeAttribute("width", num(p.width));
            w.writeAttribute("height", num(p.height));
        }
        if (p.landscape)
            w.writeAttribute("landscape", "1");
        const std::pair<const char *, double> margins[] = {
            {"left", p.left}, {"top", p.top}, {"right", p.right}, {"bottom", p.bottom}};
        // 10 is the reader's fallback for an absent margin, so only other values are written.
        for (auto [n, v] : margins)
            if (v != 10)
                w.writeAttribute(QLatin1String(n), num(v));
        w.writeEndElement();
    }
    // The comparison is against the template default, but the attributes are written against an
    // empty FontSpec, so family and size both appear and the reader, starting from the default
    // font, gets them back unchanged.
    if (!(t.font == def.font)) {
        w.writeStartElement("font");
        writeFont(w, t.font, FontSpec{});
        w.writeEndElement();
    }
    if (!t.variables.isEmpty()) {
        w.writeStartElement("variables");
        // Empty category and value are left out; the name is always written.
        for (const TemplateVariable &v : t.variables) {
            w.writeStartElement("variable");
            if (!v.category.isEmpty())
                w.writeAttribute("category", v.category);
            w.writeAttribute("name", v.name);
            if (!v.value.isEmpty())
                w.writeAttribute("value", v.value);
            w.writeEndElement();
        }
        w.writeEndElement();
    }
    // Bands and their objects are written in list order, which the reader keeps.
    for (const Band &b : t.bands) {
        w.writeStartElement("band");
        w.writeAttribute("kind", bandKindName(b.kind));
        if (!b.name.isEmpty())
            w.writeAttribute("name", b.name);
        w.writeAttribute("height", num(b.height));
        if (!b.dataSource.isEmpty())
            w.writeAttribute("source", b.dataSource);
        if (!b.condition.isEmpty())
            w.writeAttribute("condition", b.condition);
        if (b.startNewPage)
            w.writeAttribute("new-page", "1");
        for (const ReportObject &o : b.objects)
            writeObject(w, o);
        w.writeEndElement();
    }
    w.writeEndElement();
    w.writeEndDocument();
    return out;
}

// QSaveFile writes into a temporary file and replaces path only on commit; an open or commit
// failure puts Qt's message into *error when error is non-null.
bool saveTemplate(const QString &path, const Template &t, QString *error)
{
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly)) {
        if (error)
            *error = f.errorString();
        return false;
    }
    f.write(saveTemplateToData(t));
    if (!f.commit()) {
        if (error)
            *error = f.errorString();
        return false;
    }
    return true;
}

// ---- reading ----

namespace {
// Wraps the XML stream of one load; error holds the problem found in an attribute or a picture,
// and the loader checks it after each top-level element.
struct Reader {
    QXmlStreamReader &r;
    QString error;

    // An absent or empty attribute gives def without complaint; an invalid one also gives def but
    // records a message naming the element, the attribute, up to 40 characters of the value and
    // the range, and only the first such message is kept.
    double number(const QXmlStreamAttributes &a, const char *name, double def, NumberRange range)
    {
        const QStringView v = a.value(QLatin1String(name));
        if (v.isEmpty())
            return def;
        if (const std::optional<double> d = parseNumber(v, range))
            return *d;
        if (error.isEmpty())
            error = QStringLiteral("<%1> 的属性 %2 的值 \"%3\" 不是 %4 到 %5 之间的有效数字")
                        .arg(r.name().toString(), QLatin1String(name), v.left(40).toString(), num(range.min),
                             num(range.max));
        return def;
    }

    // An absent family keeps the current one; size 0 is accepted and means the template's default;
    // the three flags are reset whenever their attributes are absent.
    void font(const QXmlStreamAttributes &a, FontSpec *f)
    {
        if (a.hasAttribute("font-family"))
            f->family = a.value("font-family").toString();
        f->size = number(a, "font-size", f->size, ranges::FontSize);
        f->bold = toBool(a.value("bold"));
        f->italic = toBool(a.value("italic"));
        f->underline = toBool(a.value("underline"));
    }

    // An invalid value records its message, overwriting any earlier one, and returns an invalid
    // color.
    QColor color(const QXmlStreamAttributes &a, const char *name, QColor def)
    {
        const QStringView v = a.value(QLatin1String(name));
        if (v.isEmpty())
            return def;
        QColor c = QColor::fromString(v);
        if (!c.isValid())
            error = QStringLiteral("颜色 \"%1\" 无效").arg(v.toString());
        return c;
    }

    // x and y fall back to 0, w and h to the object's own defaults (30 and 5), and lines take
    // LineExtent for w and h so they may run up or left.
    bool object(ObjectKind kind, ReportObject *o)
    {
        const QXmlStreamAttributes a = r.attributes();
        o->kind = kind;
        o->name = a.value("name").toString();
        const NumberRange size = kind == ObjectKind::Line ? ranges::LineExtent : ranges::Size;
        o->x = number(a, "x", 0, ranges::Position);
        o->y = number(a, "y", 0, ranges::Position);
        o->w = number(a, "w", o->w, size);
        o->h = number(a, "h", o->h, size);
        font(a, &o->font);
        o->color = color(a, "color", Qt::black);
        o->fill = color(a, "fill", QColor());
        const QStringView ha = a.value("halign"), va = a.value("valign");
        o->hAlign = ha == u"center" ? 1 : ha == u"right" ? 2 : 0;
        o->vAlign = va == u"center" ? 1 : va == u"bottom" ? 2 : 0;
        o->wordWrap = a.value("wrap") != u"0";
        // Letters OR into frame, which starts at 0; other characters add nothing, so "LXB" gives
        // left plus bottom.
        for (QChar c : a.value("frame"))
            o->frame |= c == 'L' ? FrameLeft : c == 'T' ? FrameTop : c == 'R' ? FrameRight : c == 'B' ? FrameBottom : 0;
        o->frameWidth = number(a, "frame-width", o->frameWidth, ranges::FrameWidth);
        o->format = a.value("format").toString();
        o->canGrow = toBool(a.value("grow"));
        o->stretch = toBool(a.value("stretch"));
        // Read for every kind: it consumes the element up to its end tag, so the band's loop
        // continues at the next sibling.
        const QString body = r.readElementText();
        if (kind == ObjectKind::Text || kind == ObjectKind::QrCode)
            o->text = body;
        else if (kind == ObjectKind::Picture) {
            o->image = QByteArray::fromBase64(body.toLatin1());
            // A picture that cannot be drawn is refused here rather than left out of the pages.
            if (!o->image.isEmpty() && QImage::fromData(o->image).isNull() && error.isEmpty())
                error = QStringLiteral("图片 %1 的数据无法读取")
                            .arg(o->name.isEmpty() ? QStringLiteral("（未命名）") : o->name);
        }
        // False as soon as any attribute or the picture gave a problem; the band loop then stops.
        return error.isEmpty();
    }
};
} // namespace

// The template is cleared on entry and again on every failure, so a failed load never leaves a
// partly read template. The version must be an integer from 1 up to FormatVersion.
bool loadTemplateFromData(const QByteArray &data, Template *t, QString *error)
{
    t->clear();
    QXmlStreamReader r(data);
    Reader rd{r, {}};
    auto fail = [&](const QString &why) {
        t->clear();
        if (error)
            *error = why;
        return false;
    };
    if (!r.readNextStartElement())
        return fail(QStringLiteral("文件不是报表格式文件（无法读取XML：%1）").arg(r.errorString()));
    if (r.name() != kRoot)
        return fail(QStringLiteral("文件不是本程序的报表格式文件"));
    bool ok = false;
    const int version = r.attributes().value("version").toInt(&ok);
    if (!ok || version < 1)
        return fail(QStringLiteral("报表格式文件没有有效的版本号"));
    if (version > Template::FormatVersion)
        return fail(QStringLiteral("报表格式文件的版本（%1）比本程序新，请升级程序后再打开").arg(version));
    t->title = r.attributes().value("title").toString();

    // Each top-level element is read in turn; unknown ones are skipped, and after each one a
    // recorded problem fails the load.
    while (r.readNextStartElement()) {
        const QStringView n = r.name();
        const QXmlStreamAttributes a = r.attributes();
        if (n == u"page") {
            if (a.hasAttribute("paper"))
                t->page.setPaper(a.value("paper").toString());
            // Explicit width and height are read after the paper name, so they override the sizes
            // setPaper set.
            t->page.width = rd.number(a, "width", t->page.width, ranges::PageSize);
            t->page.height = rd.number(a, "height", t->page.height, ranges::PageSize);
            t->page.landscape = toBool(a.value("landscape"));
            t->page.left = rd.number(a, "left", 10, ranges::Margin);
            t->page.top = rd.number(a, "top", 10, ranges::Margin);
            t->page.right = rd.number(a, "right", 10, ranges::Margin);
            t->page.bottom = rd.number(a, "bottom", 10, ranges::Margin);
            // Moves past the element's end tag, ignoring any children.
            r.skipCurrentElement();
        } else if (n == u"font") {
            rd.font(a, &t->font);
            r.skipCurrentElement();
        } else if (n == u"variables") {
            // Children other than variable are skipped.
            while (r.readNextStartElement()) {
                const QXmlStreamAttributes va = r.attributes();
                if (r.name() == u"variable")
                    t->variables.append(
                        {va.value("category").toString(), va.value("name").toString(), va.value("value").toString()});
                r.skipCurrentElement();
            }
        } else if (n == u"band") {
            Band b;
            // An unknown band kind fails the load, whereas an unknown object element inside a band
            // is only skipped.
            if (!bandKindFromName(a.value("kind").toString(), &b.kind))
                return fail(QStringLiteral("未知的报表区域类型 \"%1\"").arg(a.value("kind").toString()));
            b.name = a.value("name").toString();
            b.height = rd.number(a, "height", b.height, ranges::BandHeight);
            b.dataSource = a.value("source").toString();
            b.condition = a.value("condition").toString();
            b.startNewPage = toBool(a.value("new-page"));
            while (r.readNextStartElement()) {
                int kind = -1;
                for (int i = 0; i < int(std::size(kObjectNames)); ++i)
                    if (r.name() == QLatin1String(kObjectNames[i]))
                        kind = i;
                if (kind < 0) {
                    r.skipCurrentElement();
                    continue; // objects of later versions are skipped
                }
                ReportObject o;
                // The failing object is not added; the check after the band then fails the whole
                // load.
                if (!rd.object(ObjectKind(kind), &o))
                    break;
                b.objects.append(o);
            }
            t->bands.append(b);
        } else {
            r.skipCurrentElement();
        }
        if (!rd.error.isEmpty())
            return fail(QStringLiteral("报表格式文件已损坏：%1").arg(rd.error));
    }
    // Malformed or truncated XML ends the loop above with an error, which is reported with its
    // line number.
    if (r.hasError())
        return fail(QStringLiteral("报表格式文件已损坏（第%1行：%2）").arg(r.lineNumber()).arg(r.errorString()));
    if (!rd.error.isEmpty())
        return fail(QStringLiteral("报表格式文件已损坏：%1").arg(rd.error));
    return true;
}

// Files that cannot be opened or are over 64 MiB are refused with the template cleared; otherwise
// the whole file is read into memory and parsed.
bool loadTemplate(const QString &path, Template *t, QString *error)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        t->clear();
        if (error)
            *error = QStringLiteral("无法打开报表格式文件：%1").arg(f.errorString());
        return false;
    }
    if (f.size() > 64 * 1024 * 1024) {
        t->clear();
        if (error)
            *error = QStringLiteral("文件太大，不是报表格式文件");
        return false;
    }
    return loadTemplateFromData(f.readAll(), t, error);
}

} // namespace rpt
