/*
 * Opens R_Corp rows as a Search into the caller's TADOClass: the rows of one set by ItemID, or all
 * rows.
 */
#include "LetterSetStore.h"
#include "ADOClass.h"

namespace LetterSetStore {
void openCompany(TADOClass &q, const QVariant &setId)
{
    q.SetSQL(QStringLiteral("Select * From R_Corp Where ItemID=?"), {setId});
    q.Execute(q.GetSQL(), QStringLiteral("Search"));
}

void openCompanies(TADOClass &q)
{
    q.SetSQL(QStringLiteral("Select * From R_Corp"));
    q.Execute(q.GetSQL(), QStringLiteral("Search"));
}
} // namespace LetterSetStore
