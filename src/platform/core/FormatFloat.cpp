/*
 * Implements the pattern formatter. FormatFloat rounds once with the first section's decimals to
 * learn whether the value shows as zero, then renders the zero, negative or positive section.
 * render takes placeholder counts from scan and rounded digits from decimalDigits. It then walks
 * the section one character at a time, putting digits into placeholders, copying quoted and other
 * text, and adding grouping commas every three integer places.
 */
#include "FormatFloat.h"

#include <QStringList>
#include <charconv>
#include <cmath>

namespace {

// Splits at ';' outside quotes.
QStringList sections(const QString &format)
{
    // Quotes stay in the pieces because scan and render read them again. A format without ';'
    // gives one section, and "a;;b" gives an empty second section.
    QStringList out;
    QString cur;
    QChar quote;
    for (QChar c : format) {
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
        } else if (c == u'"' || c == u'\'') {
            quote = c;
        } else if (c == u';') {
            out << cur;
            cur.clear();
            continue;
        }
        cur += c;
    }
    out << cur;
    return out;
}

struct Layout {
    int intPlaces = 0;   // digit placeholders before the decimal point
    int decPlaces = 0;   // digit placeholders after it
    int requiredInt = 0; // integer digits always shown (from the first '0')
    int requiredDec = 0; // decimals always shown (up to the last '0')
    bool grouping = false;
};

// For example, "#,##0.00" gives intPlaces 4, decPlaces 2, requiredInt 1, requiredDec 2 and
// grouping on.
Layout scan(const QString &section)
{
    Layout l;
    int digits = 0, firstZero = -1, lastZero = -1, decimalIndex = -1;
    QChar quote;
    for (QChar c : section) {
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
            continue;
        }
        if (c == u'"' || c == u'\'')
            quote = c;
        else if (c == u'#')
            ++digits;
        else if (c == u'0') {
            if (firstZero < 0)
                firstZero = digits;
            ++digits;
            lastZero = digits;
        } else if (c == u'.') {
            if (decimalIndex < 0)
                decimalIndex = digits;
        } else if (c == u',')
            l.grouping = true;
    }
    // Without a point, every placeholder is an integer place.
    if (decimalIndex < 0)
        decimalIndex = digits;
    l.intPlaces = decimalIndex;
    l.decPlaces = digits - decimalIndex;
    l.requiredInt = firstZero >= 0 ? std::max(0, decimalIndex - firstZero) : 0;
    l.requiredDec = lastZero >= 0 ? std::max(0, lastZero - decimalIndex) : 0;
    return l;
}

// |value| as decimal digits (no leading or trailing zeros) and the exponent such that
// value = 0.digits × 10^exponent, taken to 15 significant digits and then rounded half
// away from zero to `decimals` places. Empty digits mean zero.
void decimalDigits(double value, int decimals, QByteArray &digits, int &exponent)
{
    digits.clear();
    exponent = 0;
    value = std::fabs(value);
    if (value == 0)
        return;
    char buf[64];
    // Precision 14 in scientific form gives 15 significant digits. For example, 1.005 becomes
    // "1.00500000000000e+00", so digits start "1005" and the exponent becomes 1; the binary error
    // below the fifteenth digit is gone.
    auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific, 14);
    const std::string_view s(buf, size_t(res.ptr - buf)); // d.dddddddddddddde±xx
    const size_t e = s.find('e');
    digits.append(s[0]);
    digits.append(s.data() + 2, qsizetype(e - 2));
    const char *exp = s.data() + e + 1;
    if (*exp == '+')
        ++exp; // from_chars takes a minus sign only
    std::from_chars(exp, s.data() + s.size(), exponent);
    exponent += 1;

    // keep is the number of integer digits plus the wanted decimals; 1.005 with 2 decimals keeps
    // "100", and the '5' that follows rounds it up to "101". When keep is 0, only the first digit
    // decides: 0.6 with no decimals becomes "1" at exponent 1. A keep below 0 rounds to zero.
    const qsizetype keep = qsizetype(exponent) + decimals;
    if (keep < 0) {
        digits.clear();
    } else if (keep < digits.size()) {
        const bool up = digits[keep] >= '5';
        digits.truncate(keep);
        if (up) {
            qsizetype i = keep - 1;
            // Carry through nines. For example, 9.996 to two places gives "999", which rounds up
            // to "000", then "1000" at exponent 2; trailing zeros are then chopped down to "1".
            while (i >= 0 && digits[i] == '9')
                digits[i--] = '0';
            if (i >= 0)
                ++digits[i];
            else {
                digits.prepend('1');
                ++exponent;
            }
        }
    }
    while (!digits.isEmpty() && digits.back() == '0')
        digits.chop(1);
    // Zero is always empty digits with exponent 0, which FormatFloat and render test.
    if (digits.isEmpty())
        exponent = 0;
}

QString render(const QString &section, double value, bool minus)
{
    const Layout l = scan(section);
    QByteArray digits;
    int exponent = 0;
    decimalDigits(value, l.decPlaces, digits, exponent);

    // Integer digits are padded with zeros up to the exponent; for example, digits "1" at exponent
    // 3 give "100".
    QByteArray intDigits = exponent > 0 ? digits.left(exponent) : QByteArray();
    if (intDigits.size() < exponent)
        intDigits.append(QByteArray(exponent - intDigits.size(), '0'));
    if (intDigits.size() < l.requiredInt)
        intDigits.prepend(QByteArray(l.requiredInt - intDigits.size(), '0'));
    // A negative exponent adds leading zeros; for example, "5" at exponent -2 gives "005", that is
    // 0.005.
    QByteArray fracDigits = exponent < 0 ? QByteArray(-exponent, '0') + digits : digits.mid(std::max(exponent, 0));
    if (fracDigits.size() < l.requiredDec)
        fracDigits.append(QByteArray(l.requiredDec - fracDigits.size(), '0'));

    const int n = int(intDigits.size());
    QString out;
    // A negative value that rounds to zero gets no sign.
    if (minus && !digits.isEmpty())
        out += u'-';
    // With grouping, a comma follows the digits at positions 6, 3 and so on, giving 1,234,567.
    auto emitInt = [&](int pos) { // pos: digit position counted from the decimal point, 0 = units
        out += QChar::fromLatin1(intDigits[n - 1 - pos]);
        if (l.grouping && pos > 0 && pos % 3 == 0)
            out += u',';
    };
    int intSeen = 0, decSeen = 0;
    bool pointSeen = false, leadDone = false;
    // Integer digits beyond the placeholders go in front of the first one.
    auto emitLead = [&]() {
        // For example, 12345 with "#0" prints "123" at the first placeholder, then "4" and "5".
        if (leadDone)
            return;
        leadDone = true;
        for (int pos = n - 1; pos >= l.intPlaces; --pos)
            emitInt(pos);
    };
    QChar quote;
    for (QChar c : section) {
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
            else
                out += c;
            continue;
        }
        if (c == u'"' || c == u'\'') {
            quote = c;
        } else if ((c == u'#' || c == u'0') && !pointSeen && intSeen < l.intPlaces) {
            emitLead();
            const int pos = l.intPlaces - 1 - intSeen++;
            // Required zeros were already padded into intDigits, so only a '#' beyond the number
            // prints nothing.
            if (pos < n)
                emitInt(pos);
        } else if (c == u'#' || c == u'0') {
            emitLead();
            // Decimal placeholders past the rounded digits print nothing; '0' places were already
            // padded.
            if (decSeen < fracDigits.size())
                out += QChar::fromLatin1(fracDigits[decSeen]);
            ++decSeen;
        } else if (c == u'.') {
            emitLead();
            // The point appears only when some decimal digit follows, so 12 with "#.##" gives
            // "12".
            if (!pointSeen && !fracDigits.isEmpty())
                out += u'.';
            pointSeen = true;
        } else if (c != u',') {
            // A written ',' is dropped; grouping puts commas in place instead.
            out += c;
        }
    }
    return out;
}

} // namespace

QString FormatFloat(const QString &format, double value)
{
    if (std::isnan(value))
        return QStringLiteral("NAN");
    if (std::isinf(value))
        return value < 0 ? QStringLiteral("-INF") : QStringLiteral("INF");
    if (format.isEmpty())
        return QString::number(value, 'g', 15);

    const QStringList secs = sections(format);
    QByteArray digits;
    int exponent = 0;
    // Zero is judged after rounding, so 0.004 with "0.00;;zero" takes the zero section.
    decimalDigits(value, scan(secs[0]).decPlaces, digits, exponent);
    if (digits.isEmpty() && secs.size() > 2 && !secs[2].isEmpty())
        return render(secs[2], 0, false);
    // The negative section gets the magnitude without a minus; any sign must be in its own text.
    if (value < 0 && secs.size() > 1 && !secs[1].isEmpty())
        return render(secs[1], value, false);
    // Negative values without a negative section, and zeros without a zero section, use the first
    // section; a minus is added only when digits remain.
    return render(secs[0], value, value < 0);
}
