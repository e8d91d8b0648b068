#pragma once
#include "ReportTemplate.h"
#include <QByteArray>
#include <QColor>
#include <QFont>
#include <QImage>
#include <QLineF>
#include <QList>
#include <QRectF>
#include <QString>
#include <iterator>
#include <memory>
#include <vector>

class QPainter;

// The prepared report: pages of primitives in millimetres that every output draws
// (screen, printer, PDF) and the exporters read.
namespace rpt {

struct PageItem {
    enum Kind : quint8 { Text, Line, Rect, Image };
    Kind kind = Text;
    quint8 hAlign = 0;     // texts: 0 left, 1 centre, 2 right
    quint8 frame = 0;      // FrameSide bits (texts and rects)
    bool isNumber = false; // texts: the whole text is one number
    qint16 font = 0;       // index into PageModel::fonts
    float penWidth = 0.2f; // mm
    QRectF r;              // mm on the page; lines run from topLeft to bottomRight
    QString text;          // texts: lines already broken, joined by '\n'
    QRgb color = 0xff000000;
    QRgb fill = 0;        // alpha 0: none
    double number = 0;    // texts with isNumber
    float lineHeight = 0; // texts: mm between lines
    float textTop = 0;    // texts: offset of the first line from r.top() (vertical alignment)
    float textWidth = 0;  // texts of one line: its measured width in mm (0: measure when drawn)
    float pad = 1.0f;     // texts: mm kept free inside the left and right edges
    int image = -1;       // images: index into PageModel::images
    // For outputs that hold values rather than drawn lines (spreadsheets, word processors):
    QString whole;      // texts the layout broke into lines: the text before it did (empty: as text)
    QString dateFormat; // texts that are one date: its format; number then holds its Julian day
};

struct Page {
    double width = 210, height = 297;
    QList<PageItem> items;
};

// Stands in a text for the total page count until the layout knows it (a private-use character).
inline constexpr QChar kTotalPagesMark(0xE000);

// The pages of a layout, each kept packed (fields that repeat the item before them left
// out, texts repeated on a page stored once) and unpacked whole when read: a long report
// in the preview costs a fraction of its items in memory. Reads give the same items,
// bit for bit, as were appended.
class PageList {
public:
    int size() const { return int(m_pages.size()); }
    bool isEmpty() const { return m_pages.empty(); }
    Page operator[](int i) const { return at(i); }
    Page at(int i) const;
    Page constLast() const { return at(size() - 1); }
    double width(int i) const { return m_pages[size_t(i)].width; }
    double height(int i) const { return m_pages[size_t(i)].height; }
    void append(const Page &page);
    PageList &operator<<(const Page &page)
    {
        append(page);
        return *this;
    }
    // The texts of these (page, item) pairs show total in place of kTotalPagesMark from now on.
    void fillTotal(const QList<std::pair<int, int>> &items, const QString &total);

    class const_iterator {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = Page;
        using difference_type = int;
        using pointer = void;
        using reference = Page;
        const_iterator(const PageList *l, int i) : m_list(l), m_i(i) {}
        Page operator*() const { return m_list->at(m_i); }
        const_iterator &operator++()
        {
            ++m_i;
            return *this;
        }
        bool operator==(const const_iterator &o) const { return m_i == o.m_i; }
        bool operator!=(const const_iterator &o) const { return m_i != o.m_i; }

    private:
        const PageList *m_list;
        int m_i;
    };
    const_iterator begin() const { return {this, 0}; }
    const_iterator end() const { return {this, size()}; }

private:
    struct Packed {
        double width, height;
        QByteArray items;
    };
    std::vector<Packed> m_pages;
    QList<std::pair<int, int>> m_totalItems; // ascending (page, item)
    QString m_total;
};

struct OutlineEntry {
    QString title;
    int page = 0;
    double y = 0;
    int level = 0;
};

struct PageModel {
    QList<FontSpec> fonts; // resolved specs (family and size always set)
    QList<QImage> images;
    PageList pages;
    QList<OutlineEntry> outline;
    PageSetup setup;
    // The pages went to an output one at a time and were not kept: pages hold their
    // sizes only (pageCount() and the outline stay right), never items to draw.
    bool streamed = false;

    void clear() { *this = PageModel(); }
    int pageCount() const { return int(pages.size()); }
    // A stable text form of the pages for golden tests.
    QString dump() const;
};

// The font used to measure and draw a font definition: mapped Windows names, CJK fallback.
QFont makeFont(const FontSpec &def);

// Joins straight lines that lie on one another or touch end to end into single lines
// (same look with square caps, far less to draw).
void mergeFrameLines(QList<QLineF> &lines);

// Draws one page: the painter's device gets pxPerMm pixels per millimetre; the
// page's top left lands at the painter's origin.
void drawPage(QPainter &p, const PageModel &m, int page, double pxPerMm, const QString &highlight = {});
// The same for a page that is not (or no longer) in m.pages; m gives fonts and images.
void drawPage(QPainter &p, const PageModel &m, const Page &pg, double pxPerMm, const QString &highlight = {});

// Draws page after page on one painter, keeping what the pages share: the fonts sized
// for the device and, on a PDF, the glyphs of texts seen lately (list columns repeat
// their values), which go out together per font instead of one text at a time.
class PagePainter {
public:
    PagePainter(QPainter &p, double pxPerMm);
    ~PagePainter();
    void draw(const PageModel &m, const Page &pg, const QString &highlight = {});

private:
    struct State;
    std::unique_ptr<State> d;
};

} // namespace rpt
