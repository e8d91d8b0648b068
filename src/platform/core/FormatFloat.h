#pragma once
#include <QString>

// Formats a number the way the classic FormatFloat does: '0' a required digit, '#' an
// optional one, '.' the decimal point, ',' anywhere turns on thousands grouping, text in
// quotes and every other character kept as written. Up to three sections
// "positive;negative;zero". The value is taken to 15 significant digits and rounded half
// away from zero, so 1.005 with "0.00" gives "1.01"; optional-only formats leave the
// number part empty for zero ("####.##元" with 0 gives "元"). An empty format gives the
// general form with 15 significant digits.
QString FormatFloat(const QString &format, double value);
