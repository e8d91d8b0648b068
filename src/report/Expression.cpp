/*
 * Turns report text into segments and formats the values they produce. compileText keeps plain
 * text as literal segments, keeps {…} whole as a variable, and hands each balanced [...] to
 * bracket. bracket strips an optional ":format" and tries system values, then aggregate calls,
 * then field references, and otherwise falls back to a variable. Each aggregate's spec is appended
 * to the caller's list, and the segment keeps its index there. formatValue picks a date, number or
 * plain form by the value's type, and formatNumber handles number patterns such as "#,##0.00".
 */
#include "Expression.h"
#include <QDate>
#include <QDateTime>
#include <QLocale>
#include <cmath>

namespace rpt {

namespace {
// A field reference: 源."列", 源.列 or [源."列"].
bool parseField(QString s, Segment *seg)
{
    // Surrounding brackets are stripped so that an aggregate argument written as [源.列] parses the
    // same as 源.列.
    s = s.trimmed();
    if (s.startsWith('[') && s.endsWith(']'))
        s = s.mid(1, s.size() - 2).trimmed();
    // The first dot splits, so a source name cannot hold a dot but a column can: "a.b.c" gives
    // source "a" and column "b.c". A missing or leading dot is not a field.
    const int dot = s.indexOf('.');
    if (dot <= 0)
        return false;
    QString src = s.left(dot).trimmed();
    QString col = s.mid(dot + 1).trimmed();
    if (col.size() >= 2 && col.startsWith('"') && col.endsWith('"'))
        col = col.mid(1, col.size() - 2);
    if (src.size() >= 2 && src.startsWith('"') && src.endsWith('"'))
        src = src.mid(1, src.size() - 2);
    // An empty part, or a quote left inside the column after unquoting, rejects the whole
    // reference.
    if (src.isEmpty() || col.isEmpty() || col.contains('"'))
        return false;
    seg->kind = Segment::Field;
    seg->source = src;
    seg->column = col;
    return true;
}

bool parseSystem(const QString &s, Segment *seg)
{
    // The names with and without '#' give the same kind; the match is case-insensitive through
    // toLower.
    static const std::pair<const char *, Segment::Kind> names[] = {{"page", Segment::Page},
                                                                   {"page#", Segment::Page},
                                                                   {"totalpages", Segment::TotalPages},
                                                                   {"totalpages#", Segment::TotalPages},
                                                                   {"date", Segment::Date},
                                                                   {"time", Segment::Time},
                                                                   {"line", Segment::Line},
                                                                   {"line#", Segment::Line}};
    const QString l = s.toLower();
    for (auto [n, k] : names)
        if (l == QLatin1String(n)) {
            seg->kind = k;
            return true;
        }
    return false;
}

// Splits on commas outside quotes and outside () or [] nesting, trimming each piece. "" gives no
// arguments, while "x," gives "x" and an empty second one.
QList<QString> splitArgs(const QString &s)
{
    QList<QString> out;
    int depth = 0;
    bool quoted = false;
    QString cur;
    for (QChar c : s) {
        if (c == '"')
            quoted = !quoted;
        else if (!quoted && (c == '(' || c == '['))
            ++depth;
        else if (!quoted && (c == ')' || c == ']'))
            --depth;
        if (c == ',' && depth == 0 && !quoted) {
            out << cur.trimmed();
            cur.clear();
        } else {
            cur += c;
        }
    }
    // An empty last piece is kept only when a comma came before it, so argument positions stay
    // counted.
    if (!cur.trimmed().isEmpty() || !out.isEmpty())
        out << cur.trimmed();
    return out;
}

bool parseAggregate(const QString &s, Segment *seg, QList<AggregateSpec> *aggs)
{
    static const std::pair<const char *, AggregateSpec::Func> funcs[] = {{"SUM", AggregateSpec::Sum},
                                                                         {"COUNT", AggregateSpec::Count},
                                                                         {"AVG", AggregateSpec::Avg},
                                                                         {"MIN", AggregateSpec::Min},
                                                                         {"MAX", AggregateSpec::Max}};
    const int open = s.indexOf('(');
    // A name must come before the '(' and the text must end in ')'. "SUM(x) + 1" is therefore not
    // an aggregate.
    if (open <= 0 || !s.endsWith(')'))
        return false;
    const QString name = s.left(open).trimmed().toUpper();
    AggregateSpec def;
    bool found = false;
    for (auto [n, f] : funcs)
        if (name == QLatin1String(n)) {
            def.func = f;
            found = true;
        }
    if (!found)
        return false;
    const QList<QString> args = splitArgs(s.mid(open + 1, s.size() - open - 2));
    // A first argument that is not a field becomes a variable with its brackets removed. An empty
    // first argument is accepted only for COUNT, so "COUNT()" parses and "SUM()" does not.
    if (!args.isEmpty() && !args[0].isEmpty()) {
        const QString a = args[0];
        if (!parseField(a, &def.arg)) {
            QString inner = a;
            if (inner.startsWith('[') && inner.endsWith(']'))
                inner = inner.mid(1, inner.size() - 2);
            def.arg.kind = Segment::Variable;
            def.arg.text = inner.trimmed();
        }
    } else if (def.func != AggregateSpec::Count) {
        return false;
    }
    if (args.size() > 1) {
        // Scope words are matched case-insensitively; any other word gives Auto, and with no
        // second argument the spec keeps its default scope.
        const QString sc = args[1].toLower();
        def.scope = sc == u"group" ? AggregateSpec::Group
            : sc == u"page"        ? AggregateSpec::Page
            : sc == u"report"      ? AggregateSpec::Report
                                   : AggregateSpec::Auto;
    }
    seg->kind = Segment::Aggregate;
    // The size before appending is the index the new spec will have in aggs.
    seg->agg = int(aggs->size());
    aggs->append(def);
    return true;
}

// The position of a top-level ':' that starts a format ("[SUM(x):0.00]"), or -1.
int formatColon(const QString &s)
{
    int depth = 0;
    bool quoted = false;
    int found = -1;
    // The last top-level colon wins, and colons inside quotes or any bracket are ignored. For
    // "SUM(x):0.00" it returns 6, while 源."a:b" gives -1.
    for (int i = 0; i < s.size(); ++i) {
        const QChar c = s[i];
        if (c == '"')
            quoted = !quoted;
        else if (!quoted && (c == '(' || c == '[' || c == '{'))
            ++depth;
        else if (!quoted && (c == ')' || c == ']' || c == '}'))
            --depth;
        else if (!quoted && depth == 0 && c == ':')
            found = i;
    }
    return found;
}

Segment bracket(const QString &content, QList<AggregateSpec> *aggs)
{
    Segment seg;
    QString s = content.trimmed();
    const int colon = formatColon(s);
    // colon > 0: a leading colon is not taken as a format.
    if (colon > 0) {
        seg.format = s.mid(colon + 1).trimmed();
        s = s.left(colon).trimmed();
    }
    // The order matters: "[page]" is the page number even though it could also name a variable,
    // and aggregates are tried before fields.
    if (parseSystem(s, &seg) || parseAggregate(s, &seg, aggs) || parseField(s, &seg))
        return seg;
    seg.kind = Segment::Variable;
    seg.text = s;
    return seg;
}
} // namespace

CompiledText compileText(const QString &text, QList<AggregateSpec> *aggs)
{
    CompiledText out;
    QString lit;
    auto flush = [&] {
        if (!lit.isEmpty()) {
            Segment s;
            s.text = lit;
            out.segments.append(s);
            lit.clear();
        }
    };
    const int n = int(text.size());
    for (int i = 0; i < n; ++i) {
        const QChar c = text[i];
        // The first '}' ends the variable, and braces stay in its text. "{}" has nothing inside
        // and stays literal.
        if (c == '{') {
            const int end = text.indexOf('}', i + 1);
            if (end > i + 1) {
                flush();
                Segment s;
                s.kind = Segment::Variable;
                s.text = text.mid(i, end - i + 1);
                out.segments.append(s);
                i = end;
                continue;
            }
        } else if (c == '[') {
            // Find the matching bracket; quotes protect brackets in column names.
            int depth = 0, end = -1;
            bool quoted = false;
            for (int j = i; j < n; ++j) {
                const QChar d = text[j];
                if (d == '"')
                    quoted = !quoted;
                else if (!quoted && d == '[')
                    ++depth;
                else if (!quoted && d == ']' && --depth == 0) {
                    end = j;
                    break;
                }
            }
            // An unmatched '[' or an empty "[]" fails this test and is kept as literal text.
            if (end > i + 1) {
                flush();
                out.segments.append(bracket(text.mid(i + 1, end - i - 1), aggs));
                i = end;
                continue;
            }
        }
        lit += c;
    }
    flush();
    // dynamic is set when any segment is not a literal; hasTotalPages records a segment that needs
    // the total page count.
    for (const Segment &s : out.segments) {
        if (s.kind != Segment::Literal)
            out.dynamic = true;
        if (s.kind == Segment::TotalPages)
            out.hasTotalPages = true;
    }
    return out;
}

// Example "#,##0.00元" with 1234.5: minDec and maxDec are 2, the suffix is "元", there is no prefix,
// and grouping is on with minInt 1. The digits "1234.50" become "1,234.50元".
QString formatNumber(double v, const QString &format)
{
    const int dot = format.indexOf('.');
    const QString intPart = dot < 0 ? format : format.left(dot);
    const QString frac = dot < 0 ? QString() : format.mid(dot + 1);
    int minDec = 0, maxDec = 0;
    for (QChar c : frac) {
        if (c == '0')
            ++minDec, ++maxDec;
        else if (c == '#')
            ++maxDec;
        else
            break;
    }
    QString suffix;
    // The suffix is the run of characters after the last '0' or '#' of the fraction.
    for (int i = int(frac.size()) - 1; i >= 0 && frac[i] != '0' && frac[i] != '#'; --i)
        suffix.prepend(frac[i]);
    // Characters before the first '0', '#' or ',' form a prefix, e.g. "¥" in "¥#,##0". The sign
    // goes before it.
    QString prefix;
    for (QChar c : intPart) {
        if (c == '0' || c == '#' || c == ',')
            break;
        prefix += c;
    }
    QString intFmt = intPart.mid(prefix.size());
    if (dot < 0) {
        // Suffix after an integer format ("#,##0元").
        int k = int(intFmt.size());
        while (k > 0 && intFmt[k - 1] != '0' && intFmt[k - 1] != '#' && intFmt[k - 1] != ',')
            --k;
        suffix = intFmt.mid(k);
        intFmt = intFmt.left(k);
    }
    const bool grouping = intFmt.contains(',');
    const int minInt = int(intFmt.count('0'));

    const double scale = std::pow(10.0, maxDec);
    const double rounded = std::round(std::abs(v) * scale) / scale;
    QString s = QString::number(rounded, 'f', maxDec);
    // '#' decimals drop trailing zeros: "0.0#" turns 2.50 into "2.5", but never below minDec
    // digits.
    if (maxDec > minDec) {
        int keep = int(s.size());
        int dropped = 0;
        while (dropped < maxDec - minDec && s[keep - 1] == '0') {
            --keep;
            ++dropped;
        }
        s.truncate(keep);
        if (s.endsWith('.'))
            s.chop(1);
    }
    int p = int(s.indexOf('.'));
    QString ip = p < 0 ? s : s.left(p);
    const QString fp = p < 0 ? QString() : s.mid(p);
    // With no '0' in the integer pattern a zero integer part disappears: "#.00" shows 0.5 as
    // ".50".
    if (ip == u"0" && minInt == 0)
        ip.clear();
    while (ip.size() < minInt)
        ip.prepend('0');
    if (grouping)
        for (int i = int(ip.size()) - 3; i > 0; i -= 3)
            ip.insert(i, ',');
    QString body = ip + fp;
    // A value that leaves nothing, such as 0 with "#", still shows "0".
    if (body.isEmpty())
        body = QStringLiteral("0");
    // A negative value that rounds to zero shows no sign: -0.001 with "0.00" gives "0.00".
    const bool negative = v < 0 && rounded != 0;
    return (negative ? QStringLiteral("-") : QString()) + prefix + body + suffix;
}

QString formatValue(const QVariant &v, const QString &format)
{
    // Invalid and null values show as empty text.
    if (!v.isValid() || v.isNull())
        return QString();
    const int type = v.typeId();
    if (type == QMetaType::QDate)
        return v.toDate().toString(format.isEmpty() ? QStringLiteral("yyyy-MM-dd") : format);
    if (type == QMetaType::QDateTime)
        return v.toDateTime().toString(format.isEmpty() ? QStringLiteral("yyyy-MM-dd HH:mm:ss") : format);
    if (type == QMetaType::Double || type == QMetaType::Float) {
        // Without a format the value is printed with 10 decimals and trailing zeros are removed:
        // 2.5 gives "2.5". A tiny negative that prints as "-0" becomes "0".
        if (format.isEmpty()) {
            QString s = QString::number(v.toDouble(), 'f', 10);
            if (s.contains('.')) {
                while (s.endsWith('0'))
                    s.chop(1);
                if (s.endsWith('.'))
                    s.chop(1);
            }
            return s == u"-0" ? QStringLiteral("0") : s;
        }
        return formatNumber(v.toDouble(), format);
    }
    if (type == QMetaType::Int || type == QMetaType::LongLong || type == QMetaType::UInt
        || type == QMetaType::ULongLong) {
        return format.isEmpty() ? v.toString() : formatNumber(v.toDouble(), format);
    }
    if (type == QMetaType::Bool)
        return v.toBool() ? QStringLiteral("1") : QStringLiteral("0");
    // Text that holds a number takes a number format when one is set; a date
    // format ("yyyy...") applies to text that reads as a date.
    const QString s = v.toString();
    if (!format.isEmpty()) {
        // For text, any format containing y, M or d counts as a date format. Only the first 10
        // characters are read as an ISO date, and text that is not one comes back unchanged.
        if (format.contains('y') || format.contains('M') || format.contains('d')) {
            const QDate d = QDate::fromString(s.left(10), Qt::ISODate);
            if (d.isValid())
                return d.toString(format);
            return s;
        }
        // Text that parses as a number takes a number format; other text is returned as is.
        bool ok = false;
        const double d = s.toDouble(&ok);
        if (ok)
            return formatNumber(d, format);
    }
    return s;
}

} // namespace rpt
