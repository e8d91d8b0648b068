#pragma once
#include <QDate>
#include <QString>

// Amounts in Chinese capital figures (as on cheques) and dates in Chinese numerals,
// for printed letters. Pure functions, no state.

// Capital digits, two unused fillers, then the place units of a 15-digit amount in fen.
inline constexpr char16_t AmountChars[] = u"零壹贰叁肆伍陆柒捌玖--万仟佰拾亿仟佰拾万仟佰拾元角分";
// Date numerals by digit value; zero is the white circle U+25CB.
inline constexpr char16_t DateDigits[10] = {u'○', u'一', u'二', u'三', u'四', u'五', u'六', u'七', u'八', u'九'};

// The amount in yuan worded in capitals, e.g. 1001 -> 壹仟零壹元整; zero fen gives empty
// text. A negative amount is worded like its absolute value after "负". NaN, infinity
// and amounts whose absolute value reaches 10 000 000 000 000 yuan cannot be worded:
// they give empty text and *ok (when given) becomes false, so the caller can say why.
QString AmountToChinese(double amount, bool *ok = nullptr);

// The date in Chinese numerals, e.g. 2009-12-31 -> 二○○九年十二月三十一日. An invalid
// date, or a year outside 1..9999, gives empty text.
QString DateToChinese(const QDate &date);
