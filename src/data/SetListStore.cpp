#include "SetListStore.h"
#include "ADOClass.h"

namespace SetListStore {
void openSets(TADOClass &q, const QString &table)
{
    q.SetSQL(QStringLiteral("Select * From ") + table);
    q.Execute(q.GetSQL(), QStringLiteral("Search"));
}

void deleteOwnedRows(const QStringList &tables, qint64 setId)
{
    // A wrapper of its own: running the deletions must not close the caller's list.
    TADOClass del;
    for (const QString &table : tables) {
        del.SetSQL(QStringLiteral("Delete from ") + table + QStringLiteral(" where ItemID=?"), {setId});
        del.Execute(del.GetSQL(), QStringLiteral("Del"));
    }
}
} // namespace SetListStore
