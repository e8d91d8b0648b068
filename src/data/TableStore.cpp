/*
 * Reads whole tables through the TADOClass wrapper, either leaving the rows in the caller's query
 * or copying one column, or one row's ItemID, out of a local query.
 */
#include "TableStore.h"
#include "ADOClass.h"

namespace TableStore {
void openAll(TADOClass &q, const QString &table)
{
    q.SetSQL(QStringLiteral("Select * From ") + table);
    q.Execute(q.GetSQL(), QStringLiteral("Search"));
}

QStringList columnByID(const QString &table, const QString &column)
{
    TADOClass query;
    query.SetSQL(QStringLiteral("Select * from ") + table + QStringLiteral(" order by ID"));
    query.Execute(query.GetSQL(), QStringLiteral("Search"));
    QStringList items;
    Dataset *q = query.Query;
    // A query that did not open, or a column the table lacks, yields an empty list rather than an
    // error.
    if (q->Active() && q->FieldIndex(column) >= 0) {
        const int col = q->FieldIndex(column);
        items.reserve(q->RecordCount());
        for (int r = 0; r < q->RecordCount(); ++r)
            items << q->TextAt(r, col);
    }
    return items;
}

int itemIdAt(const QString &table, int position)
{
    TADOClass lookup;
    openAll(lookup, table);
    // Position counts from 0 in stored order, so position 3 in a table of 3 rows gives -1.
    if (position < 0 || position >= lookup.Query->RecordCount())
        return -1;
    lookup.Query->MoveTo(position);
    return int(lookup.Query->AsInteger(QStringLiteral("ItemID")));
}
} // namespace TableStore
