/*
 * Turns a compiled report template into pages of positioned items. compile() splits the bands into
 * a page header, page footer and column header, plus sections: each master data band together with
 * the group headers directly before it and the group footers directly after it. It also gives
 * every aggregate found in a text a scope. run() then walks the bands in order: titles and
 * summaries print once, and each section runs row by row through its dataset. layBand evaluates
 * and wraps texts into PageItems, and printBand places them at curY, moving a band to a new page
 * or splitting it across pages when it does not fit. Texts waiting for the page count are recorded
 * in totalFixups and filled once the count is known, either on the whole model or page by page as
 * each page goes to a sink.
 */
#include "Layouter.h"
#include "CharShaper.h"
#include "Clock.h"
#include "Dataset.h"
#include "Expression.h"
#include "QrCode.h"
#include <QFontMetricsF>
#include <QHash>
#include <QImage>
#include <QTextLayout>
#include <cmath>
#include <limits>

using namespace rpt;

namespace {
// The date a value holds, for outputs that store dates as dates; invalid for anything else
// (a time of day is not a date).
QDate dateOf(const QVariant &v)
{
    // A string parses only at 10 characters, or at 19 when its time part is midnight. Any other
    // type, including a bare time, gives an invalid date.
    switch (v.typeId()) {
    case QMetaType::QDate:
        return v.toDate();
    case QMetaType::QDateTime:
        // Only a date-time at exactly midnight counts as a date; any other time keeps it out so it
        // stays plain text.
        return v.toDateTime().time() == QTime(0, 0) ? v.toDateTime().date() : QDate();
    case QMetaType::QString: {
        const QString s = v.toString().trimmed();
        if (s.size() == 10 || (s.size() == 19 && s.endsWith(QLatin1String(" 00:00:00"))))
            return QDate::fromString(s.left(10), Qt::ISODate);
        return {};
    }
    default:
        return {};
    }
}

// At 720 dpi one mm is 720 / 25.4 ≈ 28.35 px. Pixel widths from the measurer are divided by this
// to get mm.
constexpr double kMeasureDpi = 720;
constexpr double kPxPerMm = kMeasureDpi / 25.4;
// mm of inner padding left and right of a text, so that it never touches a frame line; a
// text that fits its cell on one line only with less keeps the narrow padding.
constexpr double kPad = 1.0;
// Used only when the wide padding would make a one-line text wrap.
constexpr double kNarrowPad = 0.5;
// mm kept free above and below a text inside a frame line (a grown text grows by twice this).
constexpr double kVPad = 0.5;
// Any top or bottom frame bit gives 0.5 mm; a text without those frame lines uses no vertical
// padding.
double vPadOf(const ReportObject &o) { return o.frame & (FrameTop | FrameBottom) ? kVPad : 0; }
// Room a page must leave below its headers for a band to be split onto it.
constexpr double kMinRoom = 1;
// Pages a report may take: generous for tall rows, small enough to stop a runaway.
constexpr int kBasePages = 1000;
// maxPages = 1000 + 100 × rows, so a report with 50 data rows may take up to 6000 pages.
constexpr int kPagesPerRow = 100;

// Measures text at one fixed resolution so every output breaks lines the same way.
class Measurer {
public:
    // A 1×1 image serves only as the paint device that fixes the resolution, at 720 / 0.0254 ≈
    // 28346 dots per metre.
    Measurer() : m_device(1, 1, QImage::Format_RGB32)
    {
        m_device.setDotsPerMeterX(int(std::lround(kMeasureDpi / 0.0254)));
        m_device.setDotsPerMeterY(int(std::lround(kMeasureDpi / 0.0254)));
    }
    // Per-font measuring state, created once per font index and kept for the whole run.
    struct Metrics {
        QFont font;
        QFontMetricsF fm;
        double lineHeight; // mm
        // Unique texts (codes, names) are mostly put together from characters measured once.
        mutable CharShaper shaper;
        // Widths of texts seen lately: list columns repeat their values row after row.
        mutable QHash<QString, double> widths;
        Metrics(const QFont &f, QPaintDevice *device)
            : font(f), fm(f, device), lineHeight(fm.lineSpacing() / kPxPerMm), shaper(f, device)
        {
        }
        // Returns pixels at the measuring resolution, not mm. On a cache miss it tries the shaper
        // first and falls back to QFontMetricsF.
        double width(const QString &text) const
        {
            if (auto it = widths.constFind(text); it != widths.cend())
                return *it;
            // The cache is emptied whole rather than trimmed, so it never holds more than 4096
            // texts.
            if (widths.size() >= 4096) // bounded: a long report must not grow it
                widths.clear();
            double w;
            if (!shaper.compose(text, nullptr, &w))
                w = fm.horizontalAdvance(text);
            widths.insert(text, w);
            return w;
        }
    };
    // The index is the one fontOf gave, which is also the index into M.fonts. The list grows with
    // nulls up to it, and the Metrics is built on first use. References stay valid as the list
    // grows because each entry is held by shared_ptr.
    const Metrics &metrics(int font, const FontSpec &def)
    {
        while (m_metrics.size() <= font)
            m_metrics.append(nullptr);
        if (!m_metrics[font])
            m_metrics[font] = std::make_shared<Metrics>(makeFont(def), &m_device);
        return *m_metrics[font];
    }
    // Breaks text into lines; *oneLineMm gets the width of a text that stays one line.
    QStringList wrap(const QString &text, double widthMm, bool wordWrap, const Metrics &m, double *oneLineMm)
    {
        QStringList lines;
        // Floors the width at 0.1 mm so a zero or negative cell width still gives a positive line
        // width.
        const double wpx = std::max(widthMm, 0.1) * kPxPerMm;
        *oneLineMm = 0;
        // Fast path: a single paragraph that fits, or any single paragraph without word wrap,
        // comes back whole with its width. Multi-line results leave *oneLineMm at 0.
        if (!text.contains('\n')) {
            const double w = text.isEmpty() ? 0 : m.width(text);
            if (!wordWrap || w <= wpx) {
                *oneLineMm = w / kPxPerMm;
                return {text};
            }
        }
        for (const QString &para : text.split('\n')) {
            // Without word wrap each paragraph stays one line whatever its width. Empty paragraphs
            // keep blank lines.
            if (!wordWrap || para.isEmpty() || m.fm.horizontalAdvance(para) <= wpx) {
                lines << para;
                continue;
            }
            QTextLayout layout(para, m.font, &m_device);
            QTextOption opt;
            // Long runs without spaces (codes, numbers) break mid-word instead of overflowing the
            // cell.
            opt.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
            layout.setTextOption(opt);
            layout.beginLayout();
            for (;;) {
                QTextLine line = layout.createLine();
                if (!line.isValid())
                    break;
                line.setLineWidth(wpx);
                // Keep leading blanks (paragraph indents); drop the blank a break fell on.
                QString l = para.mid(line.textStart(), line.textLength());
                // Only trailing blanks are chopped. Leading ones stay.
                while (!l.isEmpty() && l.back() == u' ')
                    l.chop(1);
                lines << l;
            }
            layout.endLayout();
        }
        return lines;
    }

private:
    QImage m_device;
    QList<std::shared_ptr<Metrics>> m_metrics;
};

// Running totals for one aggregate. Min and max are meaningful only once count > 0.
struct AggState {
    AggregateSpec def;
    int section = -1; // group scope: the data section and level it belongs to
    int level = -1;
    double sum = 0, min = 0, max = 0;
    qint64 count = 0;
    // Clears the running values but keeps def, section and level, so the same aggregate restarts
    // for the next group or page.
    void reset() { sum = min = max = 0, count = 0; }
    QVariant value() const
    {
        // With nothing counted, AVG, MIN and MAX give 0.0 rather than an empty value. COUNT comes
        // back as an integer, the others as doubles.
        switch (def.func) {
        case AggregateSpec::Sum:
            return sum;
        case AggregateSpec::Count:
            return count;
        case AggregateSpec::Avg:
            return count ? sum / double(count) : 0.0;
        case AggregateSpec::Min:
            return count ? min : 0.0;
        case AggregateSpec::Max:
            return count ? max : 0.0;
        }
        return {};
    }
};

struct CObject {
    const ReportObject *o = nullptr;
    CompiledText ct;
    // Index into M.fonts as returned by fontOf. It is only set for text and QR objects.
    int font = 0;
};

struct CBand {
    const Band *b = nullptr;
    QList<CObject> objs;
    CompiledText condition; // group headers
};

struct Section {
    // Band indexes of the section's group headers, outermost first.
    QList<int> headers; // outer to inner
    int data = -1;
    // footers[level] pairs with headers[level]. The list is always padded to the header count.
    QList<int> footers; // by level: footers[level], -1 when none
    // Index into sources, or -1 when the data band names no known source.
    int source = -1;
};
} // namespace

class Layouter::Run {
public:
    // R, T and M are references into the report, so layout writes straight into its page model and
    // error fields.
    explicit Run(Report &r) : R(r), T(r.m_t), M(r.m_pages) {}

    // Without a sink every page is kept in M. With one, each finished page goes to it
    // and M keeps only the page sizes; total > 0 is the page count a first pass found.
    // sizesOnly leaves empty the texts that cannot move anything (fixed height, top
    // aligned): the pages and every rectangle come out the same, for less work.
    void run(const Report::PageSink *pageSink = nullptr, int pagesKnown = 0, bool sizesOnly = false)
    {
        sink = pageSink;
        knownTotal = pagesKnown;
        textsOptional = sizesOnly;
        // Clears the model before compiling, so every run starts with no pages, fonts or images.
        M.clear();
        M.setup = T.page;
        M.streamed = sink != nullptr;
        R.m_cancelled = false;
        R.m_layoutError.clear();
        R.m_layoutNote.clear();
        compile();
        const PageSetup &ps = T.page;
        pageW = ps.pageWidth();
        pageH = ps.pageHeight();
        // The page footer's height is reserved at the foot of every page, whether or not it prints
        // anything.
        footerH = pageFooter >= 0 ? bands[pageFooter].b->height : 0;
        totalRows = 0;
        // totalRows sums the rows of every section with a dataset. It drives both the page limit
        // and progress reporting.
        for (const Section &s : sections)
            if (s.source >= 0 && sources[s.source])
                totalRows += sources[s.source]->RecordCount();
        maxPages = kBasePages + qint64(kPagesPerRow) * totalRows;

        // The first page opens before any band. With pagesMade at 0 this skips finishing a
        // previous page and the progress call.
        newPage();
        // Only titles, summaries and data bands print from this loop. Page header, footer and
        // column header come from newPage, finishPage and runSection; group bands come through
        // their section.
        for (int i = 0; i < bands.size() && !halted(); ++i) {
            const BandKind k = bands[i].b->kind;
            if (k == BandKind::ReportTitle || k == BandKind::Summary)
                printBand(i);
            else if (k == BandKind::MasterData)
                runSection(sectionOf[i]);
        }
        // The last page gets its footer and is emitted here, since newPage only finishes the page
        // it replaces.
        finishPage();
        emitPage();
        // Streamed pages had their total filled as they went out.
        if (!sink)
            M.pages.fillTotal(totalFixups, QString::number(M.pages.size()));
        // Objects off the paper do not stop the layout. They are reported afterwards as a note
        // with their count and band names.
        if (offPaper)
            R.m_layoutNote = QStringLiteral(
                                 "有 %1 个对象位于纸张之外，无法打印（区域：%2）。请检查报表格式中对象的位置和大小。")
                                 .arg(offPaper)
                                 .arg(offPaperBands.join(QStringLiteral("、")));
    }

    // Evaluates one text outside any layout against the sources' current rows, with page and line
    // numbers still 0. Nothing is compiled into bands.
    QString evaluateText(const QString &text)
    {
        compileSources();
        QList<AggregateSpec> specs;
        CompiledText ct = compileText(text, &specs);
        resolve(ct);
        QVariant single;
        bool isSingle = false;
        return evaluate(ct, QString(), &single, &isSingle);
    }

    bool sinkRefused() const { return sinkFailed; }

private:
    Report &R;
    Template &T;
    PageModel &M;
    Measurer meas;
    QList<CBand> bands;
    QList<Section> sections;
    // Maps a master data band's index to its position in sections.
    QHash<int, int> sectionOf; // data band index → section
    // Segment::agg indexes this list after compile renumbers each object's local aggregate
    // indexes.
    QList<AggState> aggs;
    QList<Dataset *> sources;
    QStringList sourceNames;
    int pageHeader = -1, pageFooter = -1, columnHeader = -1;
    double pageW = 210, pageH = 297, footerH = 0, curY = 0;
    int pageNo = 0;
    // 1-based number of the current data row. It stays at the last row's number after a section
    // ends.
    int line = 0; // row number in the data band being printed
    // True while a section runs, so new pages also repeat the column header.
    bool inData = false;
    int totalRows = 0, rowsDone = 0;
    // (page index, item index within that page) for each text holding the total-pages mark.
    QList<std::pair<int, int>> totalFixups;
    QHash<QString, int> fontIndex;
    qint64 maxPages = kBasePages;
    int offPaper = 0;
    QStringList offPaperBands;
    // Maps each picture object to its index in M.images. -1 means the data did not decode.
    QHash<const ReportObject *, int> imageOf; // a picture decoded once, however often it prints
    const Report::PageSink *sink = nullptr;
    int knownTotal = 0;
    bool textsOptional = false;
    bool sinkFailed = false;
    Page cur; // the page being filled
    bool hasPage = false;
    // Pages opened so far. pagesMade - 1 is the index of the current page in M.pages.
    int pagesMade = 0;

    // Cancelled from the progress window, stopped with a reason in R.m_layoutError, or
    // the output refused a page.
    bool halted() const { return R.m_cancelled || !R.m_layoutError.isEmpty() || sinkFailed; }
    // Only the first reason is kept. A later stop during unwinding does not overwrite it.
    void stop(const QString &why)
    {
        if (R.m_layoutError.isEmpty())
            R.m_layoutError = why;
    }
    QString bandTitle(int bi) const
    {
        const Band &b = *bands[bi].b;
        return b.name.isEmpty() ? bandKindName(b.kind) : b.name;
    }

    // -- compilation --

    void compileSources()
    {
        // Runs once: after that, sourceNames and sources stay parallel lists in R.m_sources order.
        if (!sourceNames.isEmpty())
            return;
        for (const auto &s : R.m_sources) {
            sourceNames << s.first;
            sources << s.second.data();
        }
    }

    // Case-insensitive match that returns the first source with the name, or -1 when none has it.
    int sourceIndex(const QString &name) const
    {
        for (int i = 0; i < sourceNames.size(); ++i)
            if (sourceNames[i].compare(name, Qt::CaseInsensitive) == 0)
                return i;
        return -1;
    }

    void resolve(Segment &s)
    {
        // Only field segments need indexes. Other kinds keep -1.
        if (s.kind != Segment::Field)
            return;
        // colIndex stays -1 when the source is unknown or has no dataset, and fieldValue then
        // yields an empty value.
        s.srcIndex = sourceIndex(s.source);
        if (s.srcIndex >= 0 && sources[s.srcIndex])
            s.colIndex = sources[s.srcIndex]->FieldIndex(s.column);
    }
    void resolve(CompiledText &ct)
    {
        for (Segment &s : ct.segments)
            resolve(s);
    }

    // Fills an empty family or a non-positive size from the template font, then from Arial 10.
    // Equal resolved fonts share one M.fonts entry through the key.
    int fontOf(const FontSpec &def)
    {
        FontSpec f = def;
        if (f.family.isEmpty())
            f.family = T.font.family.isEmpty() ? QStringLiteral("Arial") : T.font.family;
        if (f.size <= 0)
            f.size = T.font.size > 0 ? T.font.size : 10;
        const QString key =
            QStringLiteral("%1|%2|%3%4%5").arg(f.family).arg(f.size).arg(f.bold).arg(f.italic).arg(f.underline);
        auto it = fontIndex.find(key);
        if (it != fontIndex.end())
            return *it;
        M.fonts.append(f);
        const int idx = int(M.fonts.size()) - 1;
        fontIndex.insert(key, idx);
        return idx;
    }

    void compile()
    {
        compileSources();
        for (const Band &b : T.bands) {
            CBand cb;
            cb.b = &b;
            if (b.kind == BandKind::GroupHeader) {
                QList<AggregateSpec> dummy;
                // The condition's own aggregates are thrown away; only its text is used as the
                // group key.
                cb.condition = compileText(b.condition, &dummy);
                resolve(cb.condition);
            }
            bands.append(cb);
        }
        // Sections: group headers right before a data band, footers right after it.
        for (int i = 0; i < bands.size(); ++i) {
            const BandKind k = bands[i].b->kind;
            if (k == BandKind::PageHeader && pageHeader < 0)
                pageHeader = i;
            else if (k == BandKind::PageFooter && pageFooter < 0)
                pageFooter = i;
            else if (k == BandKind::ColumnHeader && columnHeader < 0)
                columnHeader = i;
            if (k != BandKind::MasterData)
                continue;
            Section s;
            s.data = i;
            s.source = sourceIndex(bands[i].b->dataSource);
            // Walks back over the group headers directly above the data band. prepend leaves the
            // outermost first.
            for (int j = i - 1; j >= 0 && bands[j].b->kind == BandKind::GroupHeader; --j)
                s.headers.prepend(j);
            int level = int(s.headers.size()) - 1;
            // Footers below the data band are assigned innermost first. With two headers, the
            // first footer gets level 1 and the next gets level 0. A third footer is ignored,
            // because level falls below 0 and the loop breaks.
            for (int j = i + 1; j < bands.size() && bands[j].b->kind == BandKind::GroupFooter; ++j) {
                if (level < 0)
                    break;
                while (s.footers.size() < s.headers.size())
                    s.footers << -1;
                s.footers[level--] = j;
            }
            while (s.footers.size() < s.headers.size())
                s.footers << -1;
            sectionOf.insert(i, int(sections.size()));
            sections.append(s);
        }
        // Objects and their aggregates, with the scope their band gives them.
        for (int i = 0; i < bands.size(); ++i) {
            CBand &cb = bands[i];
            int sec = -1, level = -1;
            // Finds the section where this band is a group header or footer, and its level there.
            // If several match, the last section wins.
            for (int si = 0; si < sections.size(); ++si) {
                const int fl = int(sections[si].footers.indexOf(i));
                const int hl = int(sections[si].headers.indexOf(i));
                if (fl >= 0 || hl >= 0) {
                    sec = si;
                    level = fl >= 0 ? fl : hl;
                }
            }
            for (const ReportObject &o : cb.b->objects) {
                CObject co;
                co.o = &o;
                if (o.kind == ObjectKind::Text || o.kind == ObjectKind::QrCode) {
                    QList<AggregateSpec> specs;
                    co.ct = compileText(o.text, &specs);
                    // Aggregate indexes inside one text start at 0 and are shifted by base into
                    // the global aggs list.
                    const int base = int(aggs.size());
                    for (Segment &s : co.ct.segments)
                        if (s.kind == Segment::Aggregate)
                            s.agg += base;
                    for (AggregateSpec &sp : specs) {
                        resolve(sp.arg);
                        AggState st;
                        st.def = sp;
                        // Auto becomes Group in a section's headers and footers, Page in the page
                        // header or footer, and Report elsewhere, including the data band itself.
                        if (sp.scope == AggregateSpec::Auto)
                            st.def.scope = sec >= 0 ? AggregateSpec::Group
                                : cb.b->kind == BandKind::PageFooter || cb.b->kind == BandKind::PageHeader
                                ? AggregateSpec::Page
                                : AggregateSpec::Report;
                        if (st.def.scope == AggregateSpec::Group) {
                            st.section = sec;
                            st.level = level;
                            // An explicit Group aggregate outside any section cannot reset with a
                            // group, so it falls back to the whole report.
                            if (sec < 0)
                                st.def.scope = AggregateSpec::Report;
                        }
                        aggs.append(st);
                    }
                    resolve(co.ct);
                    co.font = fontOf(o.font);
                }
                cb.objs.append(co);
            }
        }
    }

    // -- evaluation --

    QVariant fieldValue(const Segment &s) const
    {
        // Gives an empty value when the field did not resolve or the dataset's current row is out
        // of range.
        if (s.srcIndex < 0 || s.colIndex < 0)
            return {};
        const Dataset *d = sources[s.srcIndex];
        if (!d || d->currentRow() < 0 || d->currentRow() >= d->RecordCount())
            return {};
        return d->ValueAt(d->currentRow(), s.colIndex);
    }

    QVariant segmentValue(const Segment &s)
    {
        switch (s.kind) {
        case Segment::Literal:
            return s.text;
        case Segment::Variable:
            // The value request may decline a name. An unknown variable then prints as empty.
            return R.requestValue(s.text).value_or(QVariant());
        case Segment::Field:
            return fieldValue(s);
        case Segment::Aggregate:
            return aggs[s.agg].value();
        case Segment::Page:
            return pageNo;
        case Segment::TotalPages:
            // A placeholder mark. The real page count replaces it in run() or emitPage().
            return QString(kTotalPagesMark);
        case Segment::Date:
            return Clock::today();
        case Segment::Time:
            return Clock::now().time().toString(QStringLiteral("HH:mm:ss"));
        case Segment::Line:
            return line;
        }
        return {};
    }

    // A text made of one non-literal segment also returns its raw value through *single, so
    // layBand can tell numbers and dates from text. A segment's own format overrides the object's
    // format.
    QString evaluate(const CompiledText &ct, const QString &format, QVariant *single, bool *isSingle)
    {
        *isSingle = false;
        if (ct.segments.size() == 1 && ct.segments[0].kind != Segment::Literal) {
            *single = segmentValue(ct.segments[0]);
            *isSingle = true;
            return formatValue(*single, ct.segments[0].format.isEmpty() ? format : ct.segments[0].format);
        }
        QString out;
        for (const Segment &s : ct.segments)
            out += s.kind == Segment::Literal ? s.text
                                              : formatValue(segmentValue(s), s.format.isEmpty() ? format : s.format);
        return out;
    }

    // Called once per printed data row. Field arguments count only when they belong to the dataset
    // being run, while variable arguments count on every row of any section.
    void accumulate(int dataSource)
    {
        for (AggState &a : aggs) {
            const Segment &arg = a.def.arg;
            if (arg.kind == Segment::Field && arg.srcIndex != dataSource)
                continue;
            // COUNT() counts every data row, of any section.
            if (arg.kind == Segment::Literal) { // COUNT()
                ++a.count;
                continue;
            }
            const QVariant v = segmentValue(arg);
            // Null, invalid and blank values are skipped by every function, COUNT included.
            if (!v.isValid() || v.isNull() || (v.typeId() == QMetaType::QString && v.toString().trimmed().isEmpty())) {
                continue;
            }
            bool ok = true;
            const double d = v.typeId() == QMetaType::QString ? v.toString().toDouble(&ok) : v.toDouble(&ok);
            // COUNT(x) counts non-blank values even when they are not numbers. For values "5", "",
            // "x" and 3, COUNT gives 3, while SUM gives 8 over 2 values and AVG gives 4.
            if (a.def.func == AggregateSpec::Count) {
                ++a.count;
                continue;
            }
            if (!ok)
                continue;
            // The first counted value seeds min and max, so a first value of -2 is not masked by
            // the initial 0.
            if (a.count == 0)
                a.min = a.max = d;
            a.min = std::min(a.min, d);
            a.max = std::max(a.max, d);
            a.sum += d;
            ++a.count;
        }
    }

    // -- bands into items --

    struct Laid {
        QList<PageItem> items;
        double height = 0;
        QList<int> totalItems; // items whose text waits for the page count
        int band = -1;
    };

    // Two passes. The first evaluates and wraps every text to find the band height that growing
    // texts need; the second builds the items at that height.
    Laid layBand(int bi)
    {
        Laid out;
        const CBand &cb = bands[bi];
        double h = cb.b->height;
        struct Tmp {
            QStringList lines;
            bool isNumber = false;
            double number = 0;
            QString whole, dateFormat;
            double lh = 0;
            double width = 0; // one line: its width in mm
            double pad = kPad;
        };
        QList<Tmp> tmp(cb.objs.size());
        for (int i = 0; i < cb.objs.size(); ++i) {
            const CObject &co = cb.objs[i];
            if (co.o->kind == ObjectKind::QrCode) {
                QVariant single;
                bool isSingle = false;
                // A QR code's text is evaluated now and drawn in the second pass.
                tmp[i].whole = co.ct.dynamic ? evaluate(co.ct, co.o->format, &single, &isSingle) : co.o->text;
                continue;
            }
            if (co.o->kind != ObjectKind::Text)
                continue;
            const auto &m = meas.metrics(co.font, M.fonts[co.font]);
            Tmp &t = tmp[i];
            t.lh = m.lineHeight;
            // A fixed-height, top-aligned text changes no height or position, so in sizes-only
            // runs it is left as one empty line.
            if (textsOptional && !co.o->canGrow && co.o->vAlign == 0) {
                t.lines = QStringList(QString());
                continue;
            }
            QVariant single;
            bool isSingle = false;
            const QString text = co.ct.dynamic ? evaluate(co.ct, co.o->format, &single, &isSingle) : co.o->text;
            // The wrap width is the object width minus the padding on both sides.
            t.lines = meas.wrap(text, co.o->w - 2 * kPad, co.o->wordWrap, m, &t.width);
            // Example: a 30 mm cell gives 28 mm with 1 mm padding. A 28.6 mm text wraps there but
            // fits the 29 mm left by the narrow padding, so it stays on one line. Texts with their
            // own line breaks are never retried.
            if (t.lines.size() > 1 && !text.contains(u'\n')) {
                double width = 0;
                if (const QStringList one = meas.wrap(text, co.o->w - 2 * kNarrowPad, co.o->wordWrap, m, &width);
                    one.size() == 1) {
                    t.lines = one;
                    t.width = width;
                    t.pad = kNarrowPad;
                }
            }
            // whole keeps the full text when the wrapped lines joined again no longer equal it,
            // for instance after trailing blanks were dropped at breaks.
            if (t.lines.size() > 1 && t.lines.join('\n') != text)
                t.whole = text;
            if (isSingle) {
                const int ty = single.typeId();
                if (ty == QMetaType::Double || ty == QMetaType::Int || ty == QMetaType::LongLong
                    || ty == QMetaType::Float) {
                    t.isNumber = true;
                    t.number = single.toDouble();
                }
                // A date counts only when the printed text is exactly that date in its format,
                // with yyyy-MM-dd as the default. It then carries its format and its Julian day as
                // the number.
                if (const QDate d = dateOf(single); d.isValid()) {
                    QString f = co.ct.segments[0].format.isEmpty() ? co.o->format : co.ct.segments[0].format;
                    if (f.isEmpty())
                        f = QStringLiteral("yyyy-MM-dd");
                    if (d.toString(f) == text) { // a date shown by its format, nothing else
                        t.dateFormat = f;
                        t.number = double(d.toJulianDay());
                    }
                }
            }
            // The band grows to y + lines × line height + 2 × vertical padding. A framed text at y
            // 2 with three 4.5 mm lines needs 2 + 13.5 + 1 = 16.5 mm.
            if (co.o->canGrow)
                h = std::max(h, co.o->y + t.lines.size() * t.lh + 2 * vPadOf(*co.o));
        }
        out.height = h;
        out.band = bi;
        for (int i = 0; i < cb.objs.size(); ++i) {
            const ReportObject &o = *cb.objs[i].o;
            PageItem it;
            double oh = o.h;
            // Stretched objects reach the band's bottom, which may have grown. Growing texts take
            // the height their lines need.
            if (o.stretch)
                oh = std::max(oh, h - o.y);
            else if (o.canGrow && o.kind == ObjectKind::Text)
                oh = std::max(oh, tmp[i].lines.size() * tmp[i].lh + 2 * vPadOf(o));
            it.r = QRectF(T.page.left + o.x, o.y, o.w, oh);
            it.color = o.color.rgba();
            it.fill = o.fill.isValid() ? o.fill.rgba() : 0;
            it.penWidth = float(o.frameWidth);
            it.frame = quint8(o.frame);
            switch (o.kind) {
            case ObjectKind::Text: {
                const Tmp &t = tmp[i];
                it.kind = PageItem::Text;
                it.font = qint16(cb.objs[i].font);
                it.hAlign = quint8(o.hAlign);
                it.text = t.lines.join('\n');
                it.lineHeight = float(t.lh);
                const double th = t.lines.size() * t.lh;
                // The padding shrinks to half the spare height when the text barely fits. Height
                // 9.4 with 9 mm of text gives 0.2 mm. Centred, bottom and top alignment then place
                // the text, and a text taller than its box starts at 0.
                const double vpad = std::min(vPadOf(o), std::max(0.0, (oh - th) / 2));
                it.textTop = float(o.vAlign == 1 ? (oh - th) / 2 : o.vAlign == 2 ? oh - th - vpad : vpad);
                if (it.textTop < 0)
                    it.textTop = 0;
                it.isNumber = t.isNumber;
                it.number = t.number;
                it.whole = t.whole;
                it.dateFormat = t.dateFormat;
                // The measured width is passed only for a one-line, non-left-aligned text.
                if (t.lines.size() == 1 && o.hAlign)
                    it.textWidth = float(t.width);
                it.pad = float(t.pad);
                // The index in out.items lets place() and splitBand() record where the mark lands
                // on the page.
                if (it.text.contains(kTotalPagesMark))
                    out.totalItems << int(out.items.size());
                break;
            }
            case ObjectKind::Line:
                it.kind = PageItem::Line;
                // Lines keep their own height and ignore stretch.
                it.r = QRectF(T.page.left + o.x, o.y, o.w, o.h);
                break;
            case ObjectKind::Rect:
                it.kind = PageItem::Rect;
                // A rectangle with no frame set is drawn with all four sides.
                if (!it.frame)
                    it.frame = FrameAll;
                break;
            case ObjectKind::Picture: {
                // Each picture object is decoded once per run. A failed decode is remembered as -1
                // and the object is skipped on every print.
                auto known = imageOf.find(&o);
                if (known == imageOf.end()) {
                    QImage img = QImage::fromData(o.image);
                    if (!img.isNull())
                        M.images.append(img);
                    known = imageOf.insert(&o, img.isNull() ? -1 : int(M.images.size()) - 1);
                }
                if (*known < 0)
                    continue;
                it.kind = PageItem::Image;
                it.image = *known;
                break;
            }
            case ObjectKind::QrCode:
                // The code adds its own rectangles, so no item is appended for the object itself.
                addQrCode(out.items, tmp[i].whole, it.r, o.color.rgba());
                continue;
            }
            out.items.append(it);
        }
        return out;
    }

    // A QR code of text, square in the top left of box with its quiet zone of four modules,
    // as one filled rectangle per run of dark modules (vector on PDF, sharp at any dpi).
    // Nothing when the text is empty or too long for a code.
    static void addQrCode(QList<PageItem> &items, const QString &text, const QRectF &box, QRgb color)
    {
        // A quiet zone of 4 modules on each side gives size + 8 modules across the box's shorter
        // side. A 21-module code in a 29 mm box gets 1 mm modules, with the first dark one at 4
        // mm.
        const QrMatrix m = text.isEmpty() ? QrMatrix() : EncodeQr(text.toUtf8());
        if (m.size == 0)
            return;
        const double module = std::min(box.width(), box.height()) / (m.size + 8);
        for (int y = 0; y < m.size; ++y)
            for (int x = 0; x < m.size;) {
                if (!m.at(x, y)) {
                    ++x;
                    continue;
                }
                const int start = x;
                while (x < m.size && m.at(x, y))
                    ++x;
                PageItem it;
                it.kind = PageItem::Rect;
                it.frame = 0; // filled only
                it.fill = color;
                it.color = color;
                it.r = QRectF(box.left() + (start + 4) * module, box.top() + (y + 4) * module, (x - start) * module,
                              module);
                items.append(it);
            }
    }

    // Where the page footer begins, measured from the page top.
    double limit() const { return pageH - T.page.bottom - footerH; }

    // An object placed wholly off the paper would print nowhere: it is named afterwards.
    void checkOnPaper(const PageItem &it, int band)
    {
        // Only an item wholly outside the paper counts; one partly on the paper is not reported.
        const QRectF r = it.r.normalized();
        if (r.left() <= pageW && r.right() >= 0 && r.top() <= pageH && r.bottom() >= 0)
            return;
        ++offPaper;
        const QString what = bandTitle(band);
        if (!offPaperBands.contains(what))
            offPaperBands << what;
    }

    // Moves the band's items to page position y and records their total-page fixups against the
    // current page.
    void place(Laid &l, double y)
    {
        const int base = int(cur.items.size());
        for (PageItem &it : l.items) {
            it.r.translate(0, y);
            checkOnPaper(it, l.band);
            cur.items.append(it);
        }
        for (int ti : l.totalItems)
            totalFixups.append({pagesMade - 1, base + ti});
    }

    // The finished page joins the model, or goes to the sink with only its size kept.
    void emitPage()
    {
        // Does nothing when no page is open, so a second call after the final emit is harmless.
        if (!hasPage)
            return;
        hasPage = false;
        if (!sink) {
            M.pages.append(std::move(cur));
            cur = Page();
            return;
        }
        // Only this page's texts wait here: the pages before it are gone.
        if (knownTotal > 0) {
            const QString total = QString::number(knownTotal);
            for (auto [page, item] : totalFixups)
                cur.items[item].text.replace(kTotalPagesMark, total);
        }
        totalFixups.clear();
        // After one refusal no more pages go to the sink, but page sizes are still recorded and
        // the layout halts.
        if (!sinkFailed && !(*sink)(M, cur))
            sinkFailed = true;
        Page size;
        size.width = cur.width;
        size.height = cur.height;
        M.pages.append(size);
        cur = Page();
    }

    void newPage()
    {
        // Checked before anything else. Going over the limit stops the whole layout with the limit
        // and row count in the message.
        if (pagesMade >= maxPages) {
            stop(QStringLiteral("报表已超过 %1 页（%2 行数据），准备已停止。请检查报表格式中区域和对象的大小。")
                     .arg(maxPages)
                     .arg(totalRows));
            return;
        }
        // Every page gives the progress window a chance to cancel, also within one row.
        if (R.m_progress && pagesMade > 0 && !R.m_progress(rowsDone, totalRows)) {
            R.m_cancelled = true;
            return;
        }
        // Opening a page finishes and emits the previous one first. If that halts, no new page
        // opens and callers see halted().
        if (pagesMade > 0) {
            finishPage();
            emitPage();
            if (halted())
                return;
        }
        cur = Page();
        cur.width = pageW;
        cur.height = pageH;
        hasPage = true;
        ++pagesMade;
        ++pageNo;
        curY = T.page.top;
        // Page-scoped totals restart on every page.
        for (AggState &a : aggs)
            if (a.def.scope == AggregateSpec::Page)
                a.reset();
        // Headers print with mayBreak false, so they cannot call newPage again and recurse.
        if (pageHeader >= 0)
            printBand(pageHeader, false);
        if (inData && columnHeader >= 0)
            printBand(columnHeader, false);
    }

    void finishPage()
    {
        if (pageFooter < 0)
            return;
        Laid l = layBand(pageFooter);
        // The footer always sits at the fixed position above the bottom margin, wherever curY
        // ended.
        place(l, pageH - T.page.bottom - footerH);
    }

    void printBand(int bi, bool mayBreak = true)
    {
        if (halted())
            return;
        Laid l = layBand(bi);
        // A band with no items and no height takes no room.
        if (l.items.isEmpty() && l.height <= 0)
            return;
        // Fits, or may not break. The 1e-6 mm tolerance keeps rounding from pushing an exactly
        // fitting band onward.
        if (curY + l.height <= limit() + 1e-6 || !mayBreak) {
            place(l, curY);
            curY += l.height;
            return;
        }
        // A band that fits a fresh page moves there whole.
        const double room = limit() - pageTopAfterHeaders();
        if (l.height <= room + 1e-6) {
            newPage();
            if (halted())
                return;
            place(l, curY);
            curY += l.height;
            return;
        }
        // Headers and footer fill the page: no page would ever take this band.
        if (room < kMinRoom) {
            stop(
                QStringLiteral("报表区域 %1 放不进页面：页边距、页眉和页脚已占满整页（剩余 %2 毫米）。请检查报表格式。")
                    .arg(bandTitle(bi))
                    .arg(std::max(room, 0.0), 0, 'f', 1));
            return;
        }
        splitBand(l);
    }

    double pageTopAfterHeaders()
    {
        double h = T.page.top;
        if (pageHeader >= 0)
            h += bands[pageHeader].b->height;
        if (inData && columnHeader >= 0)
            h += bands[columnHeader].b->height;
        return h;
    }

    // A band taller than a page: cut at line boundaries, the rest on the next pages.
    void splitBand(Laid &l)
    {
        // rest holds the items still to place, in band coordinates; waits marks those holding the
        // page-count mark. offset is how far down the band has already been placed.
        QList<PageItem> rest = l.items;
        QList<bool> waits(rest.size(), false);
        for (int ti : l.totalItems)
            waits[ti] = true;
        double offset = 0; // band y already placed
        while (!rest.isEmpty() && !halted()) {
            // With under 1 mm left on this page, the next slice starts on a new page.
            if (curY >= limit() - kMinRoom) {
                newPage();
                if (halted())
                    return;
            }
            const double space = limit() - curY;
            // cut is in band coordinates: the slice ends where the page space runs out.
            double cut = offset + space;
            // Pull the cut up to the last whole text line that fits.
            for (const PageItem &it : rest) {
                if (it.r.top() >= cut || it.r.bottom() <= cut)
                    continue;
                if (it.kind == PageItem::Text && it.lineHeight > 0) {
                    const double first = it.r.top() + it.textTop;
                    const int n = int(std::floor((cut - first) / it.lineHeight + 1e-9));
                    const double c = first + std::max(n, 0) * it.lineHeight;
                    if (c > offset + 0.01)
                        cut = std::min(cut, c);
                } else if (it.kind == PageItem::Line || it.kind == PageItem::Image) {
                    if (it.r.top() > offset + 0.01)
                        cut = std::min(cut, it.r.top());
                }
            }
            Page &pg = cur;
            QList<PageItem> next;
            QList<bool> nextWaits;
            for (int i = 0; i < rest.size(); ++i) {
                PageItem it = rest[i];
                // Converts band coordinates to page coordinates: band y offset lands at curY.
                auto put = [&](PageItem p) {
                    p.r.translate(0, curY - offset);
                    checkOnPaper(p, l.band);
                    if (waits[i])
                        totalFixups.append({pagesMade - 1, int(pg.items.size())});
                    pg.items.append(p);
                };
                // Items wholly above the cut go on this page, and items wholly below wait.
                // Crossing texts split at the line count, and any other crossing item is cut in
                // two.
                if (it.r.bottom() <= cut + 1e-6) {
                    put(it);
                } else if (it.r.top() >= cut - 1e-6) {
                    next << it;
                    nextWaits << waits[i];
                } else if (it.kind == PageItem::Text) {
                    QStringList lines = it.text.split('\n');
                    const double first = it.r.top() + it.textTop;
                    const int n = std::clamp(int(std::floor((cut - first) / it.lineHeight + 1e-9)), 0,
                                             int(lines.size()));
                    PageItem a = it, b = it;
                    a.text = lines.mid(0, n).join('\n');
                    a.r.setBottom(cut);
                    // The frame line between the halves is dropped on both sides, so the split
                    // shows as one open box.
                    a.frame &= ~FrameBottom;
                    b.text = lines.mid(n).join('\n');
                    b.r.setTop(cut);
                    // The continuation starts its lines at its top. It is no longer a number, and
                    // neither half keeps the whole text or date format.
                    b.textTop = 0;
                    b.frame &= ~FrameTop;
                    b.isNumber = false;
                    a.whole = b.whole = a.dateFormat = b.dateFormat = QString(); // each holds a part
                    put(a);
                    next << b;
                    nextWaits << waits[i];
                } else {
                    PageItem a = it, b = it;
                    a.r.setBottom(cut);
                    b.r.setTop(cut);
                    put(a);
                    next << b;
                    nextWaits << waits[i];
                }
            }
            // curY advances by the height just placed, and the next slice starts at the cut.
            curY += cut - offset;
            offset = cut;
            rest = next;
            waits = nextWaits;
            if (!rest.isEmpty())
                newPage();
        }
        if (halted())
            return;
        // After the last slice, curY moves past any empty space left at the band's bottom. A 300
        // mm band last cut at 260 adds 40 mm.
        curY += std::max(0.0, l.height - offset);
    }

    // -- data sections --

    QString groupKey(int headerBand)
    {
        QVariant single;
        bool isSingle;
        return evaluate(bands[headerBand].condition, QString(), &single, &isSingle);
    }

    // Prints footers from the innermost level out to fromLevel, skipping levels without a footer.
    void printFooters(const Section &s, int fromLevel)
    {
        for (int lv = int(s.headers.size()) - 1; lv >= fromLevel; --lv)
            if (s.footers.value(lv, -1) >= 0)
                printBand(s.footers[lv]);
    }

    void runSection(int si)
    {
        const Section &s = sections[si];
        Dataset *d = s.source >= 0 ? sources[s.source] : nullptr;
        inData = true;
        // The column header opens the list; a page break here prints it on the new page.
        if (columnHeader >= 0 && bands[columnHeader].b->height > 0) {
            if (curY + bands[columnHeader].b->height > limit() + 1e-6)
                newPage();
            else
                printBand(columnHeader, false);
        }
        // A section with no dataset or no rows prints only its column header.
        if (!d || d->RecordCount() == 0) {
            inData = false;
            return;
        }
        // The cursor moves across every row, and is put back once the section ends.
        const int saved = d->currentRow();
        const int n = d->RecordCount();
        const int levels = int(s.headers.size());
        QStringList keys(levels);
        const Band &data = *bands[s.data].b;
        for (int row = 0; row < n; ++row) {
            d->MoveTo(row);
            // Which group level starts here.
            int from = levels;
            if (row == 0) {
                from = 0;
                for (int lv = 0; lv < levels; ++lv)
                    keys[lv] = groupKey(s.headers[lv]);
            } else {
                for (int lv = 0; lv < levels; ++lv) {
                    const QString k = groupKey(s.headers[lv]);
                    // The first changed level is kept, but every key is still updated for the next
                    // row.
                    if (k != keys[lv] && from == levels)
                        from = lv;
                    keys[lv] = k;
                }
            }
            bool freshPage = false;
            // A group header never sits alone at the foot of a page: it moves on
            // with the first row of its group.
            if (from < levels) {
                // Keep with next: the starting headers plus one data row must fit. If they do not,
                // they move on together, unless the page is already at its top where a break gains
                // nothing.
                double needed = data.height;
                for (int lv = from; lv < levels; ++lv)
                    needed += bands[s.headers[lv]].b->height;
                if (curY + needed > limit() + 1e-6 && curY > pageTopAfterHeaders() + 1e-6) {
                    newPage();
                    freshPage = true;
                }
            }
            for (int lv = from; lv < levels; ++lv) {
                // Group totals at this level and every inner level restart before the header
                // prints.
                for (AggState &a : aggs)
                    if (a.def.scope == AggregateSpec::Group && a.section == si && a.level >= lv)
                        a.reset();
                const Band &hb = *bands[s.headers[lv]].b;
                // startNewPage breaks before every group but the first, and never twice on a page
                // just opened.
                if (hb.startNewPage && row > 0 && !freshPage) {
                    newPage();
                    freshPage = true;
                }
                printBand(s.headers[lv]);
                // Recorded after printing: the header may have moved to a new page.
                M.outline.append({keys[lv], pagesMade - 1, curY, lv});
            }
            if (data.startNewPage && row > 0 && !freshPage)
                newPage();
            line = row + 1;
            printBand(s.data);
            // After printing: a page-scoped total counts the row on the page it landed on.
            accumulate(s.source);
            // Close the groups that end after this row, reading this row's values.
            int closeFrom = levels;
            // Looks ahead to the next row to see which groups end. The cursor then moves back so
            // footers print this row's values. The last row closes every level.
            if (row + 1 < n) {
                if (levels > 0) {
                    d->MoveTo(row + 1);
                    for (int lv = 0; lv < levels; ++lv)
                        if (groupKey(s.headers[lv]) != keys[lv]) {
                            closeFrom = lv;
                            break;
                        }
                    d->MoveTo(row);
                }
            } else {
                closeFrom = 0;
            }
            printFooters(s, closeFrom);
            ++rowsDone;
            if (halted())
                break;
            // Progress is reported every totalRows / 100 rows, kept within 1 to 500. 20000 rows
            // report every 200, 100000 every 500, and 50 rows every row.
            if (R.m_progress && rowsDone % std::clamp(totalRows / 100, 1, 500) == 0
                && !R.m_progress(rowsDone, totalRows)) {
                R.m_cancelled = true;
                break;
            }
            if (halted())
                break;
        }
        // The cursor is restored even after a cancel or a stop.
        d->MoveTo(saved);
        inData = false;
    }
};

// A fresh Run per call. False means only that the sink refused a page; cancels and errors come
// back through the report's own fields.
bool Layouter::run(Report &r, const Report::PageSink *sink, int pagesKnown, bool sizesOnly)
{
    Run l(r);
    l.run(sink, pagesKnown, sizesOnly);
    return !l.sinkRefused();
}

// Evaluates one text against the report's sources through a throwaway Run.
QString Layouter::evaluate(Report &r, const QString &text) { return Run(r).evaluateText(text); }
