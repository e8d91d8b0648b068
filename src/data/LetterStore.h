#pragma once
#include "LetterSeal.h"
#include <QString>
#include <optional>

class QDate;
class TADOClass;

// The letters of a set (R_RefList). Readers open into the caller's wrapper, so a grid
// bound to its query shows the rows and a failure is said as the wrapper says it.
namespace LetterStore {
// The register: every letter of the set, by number.
void openSet(TADOClass &q, int setId);
// The letters issued from start to end (both included), by number.
void openIssuedBetween(TADOClass &q, int setId, const QDate &start, const QDate &end);
// The letters whose column matches pattern (a LIKE pattern), by number; column comes
// from LetterRules::SearchColumn, never from input.
void openMatching(TADOClass &q, int setId, const QString &column, const QString &pattern);
// The set's letters by business handler, issue date and number (the print grouping).
void openByHandler(TADOClass &q, int setId);
// The letters issued in month (1 to 12) of any year.
void openIssuedInMonth(TADOClass &q, int setId, int month);
// One row with Sum_Cost: the fees of the letters issued in month of any year.
void openFeesOfMonth(TADOClass &q, int setId, int month);
// The set's letters in the order of their business handlers.
void openByHandlerName(TADOClass &q, int setId);

// A letter of the set already issued for project: when and to whom.
struct Issued {
    QString dateStart;
    QString introducer;
};
std::optional<Issued> findProject(int setId, const QString &project);

// The letter numbered number in set setId as a letter's signed code names it, with its
// company and void mark; nothing when there is no such letter (deleted, or never made).
std::optional<LetterSeal::StoredLetter> sealedFacts(qint64 setId, qint64 number);
} // namespace LetterStore
