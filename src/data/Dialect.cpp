/*
 * Each function returns the column alone, or with a plain LIKE, for the data file, and adds the
 * PostgreSQL wording only when Database::isServer reports a server.
 */
#include "Dialect.h"
#include "Database.h"

namespace Dialect {
QString like(const QString &column)
{
    return Database::isServer() ? column + QStringLiteral(" ilike ? escape ''") : column + QStringLiteral(" like ?");
}

QString orderText(const QString &column)
{
    return Database::isServer() ? column + QStringLiteral(" collate \"C\" nulls first") : column;
}

QString orderValue(const QString &column)
{
    return Database::isServer() ? column + QStringLiteral(" nulls first") : column;
}
} // namespace Dialect
