#pragma once
#include <QVariant>

class TADOClass;

// The company row of each letter set (R_Corp): the details letters print.
namespace LetterSetStore {
// The company row of the set setId (none when the set has no row).
void openCompany(TADOClass &q, const QVariant &setId);
// The company rows of every set, for copying one into another set.
void openCompanies(TADOClass &q);
} // namespace LetterSetStore
