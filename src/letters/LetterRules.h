#pragma once
#include <QString>
#include <QVariant>

// Rules of the letter windows that need no window: numbering, fees, search conditions.
namespace LetterRules {
// A letter number: decimal digits only (leading zeros allowed), fitting a 64-bit integer.
bool IsWholeNumber(const QString &text);
// A fee as typed: empty (stored as nothing) or digits with at most one point, not a lone
// point. Returns false for anything else; *value is null for an empty text.
bool ParseFee(const QString &text, QVariant *value);
// The total shown under the fees: both texts read as numbers (unreadable counts 0), "0.00".
QString FeeTotal(const QString &signUp, const QString &other);
// The text with leading and trailing blanks and control characters removed.
QString TrimBlank(const QString &text);
// The column searched for a choice of the search window's field list; empty if none.
QString SearchColumn(const QString &choice);
// The LIKE pattern for a keyword: a contains match in which typed % and _ stay wildcards.
QString ContainsPattern(const QString &keyword);
} // namespace LetterRules
