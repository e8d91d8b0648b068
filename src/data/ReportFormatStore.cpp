/*
 * Lists and adds the report formats of a named table; the table name goes into the SQL text, while
 * the format name and path are bound as parameters.
 */
#include "ReportFormatStore.h"
#include "ADOClass.h"
#include "TableStore.h"

namespace ReportFormatStore {
void openFormats(TADOClass &q, const QString &table) { TableStore::openAll(q, table); }

void addFormat(const QString &table, const QString &name, const QString &path)
{
    TADOClass q;
    q.SetSQL(QStringLiteral("Insert Into %1 (ReprotName, ReprotPath) Values (?, ?)").arg(table), {name, path});
    q.Execute(q.GetSQL(), QStringLiteral("ExecSQL"));
}
} // namespace ReportFormatStore
