#pragma once
#include <QStringList>

class TADOClass;

// The account sets of a feature (R_Item, B_Item …) as the shared set list works on them.
// Table names come from the caller's code, never from input.
namespace SetListStore {
// Every set of table, in the order the database gives them.
void openSets(TADOClass &q, const QString &table);
// Deletes the rows of each table (in this order) that belong to set setId. Run it inside
// the caller's transaction: a failed step throws and leaves the rest to be undone.
void deleteOwnedRows(const QStringList &tables, qint64 setId);
} // namespace SetListStore
