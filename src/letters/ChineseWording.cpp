/*
 * Turns an amount into Chinese wording with units down to fen, and a date into Chinese year, month
 * and day characters. AmountToChinese rounds to whole fen and rejects amounts that are not finite
 * or too large; wordFen then writes a digit and a unit for each place and folds the runs of zeros
 * with AmountFixes. DateToChinese writes the year digit by digit and the month and day with 十 for
 * the tens.
 */
#include "ChineseWording.h"
#include <cfenv>
#include <cmath>

namespace {
constexpr qint64 FenLimit = 1000000000000000LL; // 10^13 yuan: more than 15 digits of fen

// The fixes run in order and some repeat, because one pass can leave a new 零零, 零万 or 零亿 that an
// earlier rule must fold again.
const char16_t *const AmountFixes[13][2] = {
    {u"零元", u"元"}, {u"零拾", u"零"}, {u"零佰", u"零"},   {u"零仟", u"零"}, {u"零万", u"万"},
    {u"零亿", u"亿"}, {u"亿万", u"亿"}, {u"零零零", u"零"}, {u"零零", u"零"}, {u"零万", u"万"},
    {u"零亿", u"亿"}, {u"亿万", u"亿"}, {u"零元", u"元"},
};

QString wordFen(qint64 fen)
{
    // Right-aligned in 15 places: leading blanks produce nothing, zero digits are written
    // with their unit and the fixes below fold them.
    const QString digits = QString::number(fen).rightJustified(15, QLatin1Char(' '));
    QString text;
    for (int p = 0; p < 15; ++p) {
        const QChar c = digits.at(p);
        if (c == QLatin1Char(' '))
            continue;
        text += QChar(AmountChars[c.digitValue()]);
        text += QChar(AmountChars[12 + p]);
    }
    for (const auto &fix : AmountFixes)
        text.replace(QString::fromUtf16(fix[0]), QString::fromUtf16(fix[1]));
    // A zero fen place decides the ending: a zero jiao followed by a zero fen becomes 整, otherwise
    // 零.
    const bool noFen = text.contains(QStringLiteral("零分"));
    text.replace(QStringLiteral("零角"), noFen ? QStringLiteral("整") : QStringLiteral("零"));
    text.remove(QStringLiteral("零分"));
    return text;
}
} // namespace

QString AmountToChinese(double amount, bool *ok)
{
    if (ok)
        *ok = false;
    if (!std::isfinite(amount))
        return {};
    // Fen in extended precision, ties to even (0.125 -> 12 fen), as the printed amount
    // must match what the cheque-style figures elsewhere show.
    const long double scaled = static_cast<long double>(amount) * 100.0L;
    const int mode = std::fegetround();
    std::fesetround(FE_TONEAREST);
    const long double fen = std::nearbyintl(std::fabs(scaled));
    std::fesetround(mode);
    if (fen >= static_cast<long double>(FenLimit))
        return {};
    if (ok)
        *ok = true;
    const auto n = static_cast<qint64>(fen);
    // Zero fen gives an empty string with *ok true, unlike the failure cases, which leave it
    // false.
    if (n == 0)
        return {};
    const QString words = wordFen(n);
    // The sign is taken from scaled, so a negative amount that rounds to zero fen has already
    // returned empty.
    return scaled < 0 ? QStringLiteral("负") + words : words;
}

QString DateToChinese(const QDate &date)
{
    if (!date.isValid() || date.year() < 1 || date.year() > 9999)
        return {};
    const auto digit = [](QChar c) { return QChar(DateDigits[c.digitValue()]); };
    QString text;
    // The year is padded to four places, so year 5 is written as three zero digits followed by the
    // digit for 5.
    for (const QChar c : QString::number(date.year()).rightJustified(4, QLatin1Char('0')))
        text += digit(c);
    text += QStringLiteral("年");
    const QString month = QString::number(date.month());
    if (month.size() == 1) {
        text += digit(month[0]);
    } else {
        // Months 10 to 12 are 十 followed by the units digit, with none for 10.
        text += QStringLiteral("十");
        if (month[1].digitValue() > 0)
            text += digit(month[1]);
    }
    text += QStringLiteral("月");
    const QString day = QString::number(date.day());
    if (day.size() == 1) {
        text += digit(day[0]);
    } else {
        // Days 10 to 19 start with 十 alone, 20 and up put the tens digit first, and a units digit
        // of 0 is dropped: 15 is 十 and the digit for 5, 30 is the digit for 3 and 十.
        if (day[0].digitValue() > 1)
            text += digit(day[0]);
        text += QStringLiteral("十");
        if (day[1].digitValue() > 0)
            text += digit(day[1]);
    }
    text += QStringLiteral("日");
    return text;
}
