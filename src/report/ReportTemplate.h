#pragma once
#include <QByteArray>
#include <QColor>
#include <QList>
#include <QString>
#include <optional>

// The report template: page setup, bands and the objects on them, and the template's
// own variable list. Sizes are in millimetres, font sizes in points.
namespace rpt {

enum class BandKind {
    ReportTitle,
    PageHeader,
    ColumnHeader,
    GroupHeader,
    MasterData,
    GroupFooter,
    Summary,
    PageFooter
};
// QrCode: a QR code of its text (with [..] and {..} filled in), drawn as squares.
enum class ObjectKind { Text, Line, Rect, Picture, QrCode };

QString bandKindName(BandKind k);
bool bandKindFromName(const QString &s, BandKind *k);

// Frame sides of a text or rectangle.
enum FrameSide { FrameLeft = 1, FrameTop = 2, FrameRight = 4, FrameBottom = 8, FrameAll = 15 };

struct FontSpec {
    QString family;  // empty: the template's default
    double size = 0; // 0: the template's default
    bool bold = false;
    bool italic = false;
    bool underline = false;
    bool operator==(const FontSpec &o) const = default;
};

struct ReportObject {
    ObjectKind kind = ObjectKind::Text;
    QString name;
    double x = 0, y = 0, w = 30, h = 5; // in the band
    QString text;                       // text and QR objects: literal text with [..] and {..}
    FontSpec font;
    QColor color = Qt::black;
    QColor fill;    // invalid: no fill
    int hAlign = 0; // 0 left, 1 centre, 2 right
    int vAlign = 0; // 0 top, 1 centre, 2 bottom
    bool wordWrap = true;
    int frame = 0;           // FrameSide bits
    double frameWidth = 0.2; // mm; also the pen of lines
    QString format;          // number ("0.00", "#,##0.00") or date ("yyyy-MM-dd") format
    bool canGrow = false;    // grows with its text
    bool stretch = false;    // stretched to the band's final height
    QByteArray image;        // pictures: PNG/JPEG/SVG bytes
};

struct Band {
    BandKind kind = BandKind::MasterData;
    QString name;
    double height = 6;
    QString dataSource;        // data bands: the registered name they iterate
    QString condition;         // group headers: the expression rows are grouped by
    bool startNewPage = false; // data: each row after the first; groups: each group after the first
    QList<ReportObject> objects;
};

struct PageSetup {
    double width = 210, height = 297; // portrait sizes of the paper
    QString paper = QStringLiteral("A4");
    bool landscape = false;
    double left = 10, top = 10, right = 10, bottom = 10;
    double pageWidth() const { return landscape ? height : width; }
    double pageHeight() const { return landscape ? width : height; }
    // Known paper names set width and height; unknown names leave them.
    void setPaper(const QString &name);
};

struct TemplateVariable {
    QString category;
    QString name;
    QString value;
};

struct Template {
    static constexpr int FormatVersion = 1;
    PageSetup page;
    FontSpec font{QStringLiteral("Arial"), 10};
    QString title;
    QList<Band> bands;
    QList<TemplateVariable> variables;

    void clear() { *this = Template(); }
    const Band *band(BandKind k) const;
};

// The range every numeric attribute of a template must lie in (millimetres, points).
// The loader refuses anything else; the designer keeps its edits inside them.
struct NumberRange {
    double min, max;
};
namespace ranges {
inline constexpr NumberRange PageSize{10, 2000};
inline constexpr NumberRange Margin{0, 500};
inline constexpr NumberRange BandHeight{0, 2000};
inline constexpr NumberRange Position{0, 2000};
inline constexpr NumberRange Size{0, 2000};
inline constexpr NumberRange LineExtent{-2000, 2000}; // a line may run up or left
inline constexpr NumberRange FontSize{0, 500};        // 0: the template's default
inline constexpr NumberRange FrameWidth{0, 20};
} // namespace ranges

// A number as written in a template: plain decimal notation, finite, within r (values
// closer to 0 than a millionth read as 0). No value when the text is anything else.
std::optional<double> parseNumber(QStringView text, NumberRange r);
// Pulls every number of t into its range (the designer's edits go through this).
void clampToRanges(Template &t);

// Reads a template file. False with a reason when the file is not a template of ours,
// damaged, or written by a newer version; the template is then left empty.
bool loadTemplate(const QString &path, Template *t, QString *error);
bool loadTemplateFromData(const QByteArray &data, Template *t, QString *error);
QByteArray saveTemplateToData(const Template &t);
// Written through QSaveFile: a failure leaves the old file whole.
bool saveTemplate(const QString &path, const Template &t, QString *error);

} // namespace rpt
