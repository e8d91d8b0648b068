#pragma once
#include <QString>
#include <QVariant>

// Rules of the letter windows that need no window: numbering, the fee total, search fields.
// Money texts and keywords follow InputRules, shared with the bid windows.
namespace LetterRules {
// A letter number: decimal digits only (leading zeros allowed), fitting a 64-bit integer.
bool IsWholeNumber(const QString &text);
// The total shown under the fees: both texts read as numbers (unreadable counts 0), "0.00".
QString FeeTotal(const QString &signUp, const QString &other);
// The column searched for a choice of the search window's field list; empty if none.
QString SearchColumn(const QString &choice);
// " Order By …" for a set's letters: by number (missing numbers first), as the register
// shows them on either storage.
QString NumberOrder();
} // namespace LetterRules
