#pragma once
#include <QString>
#include <QStringList>

class TADOClass;

// Whole-table reads of the shared windows (lists, charts). The table and column are
// names fixed in code, never typed by the user.
namespace TableStore {
// Every row of table, in stored order.
void openAll(TADOClass &q, const QString &table);
// column of every row of table, in ID order; empty when the table cannot be read.
QStringList columnByID(const QString &table, const QString &column);
// ItemID of the row at position in table (stored order); -1 when there is no such row.
int itemIdAt(const QString &table, int position);
} // namespace TableStore
