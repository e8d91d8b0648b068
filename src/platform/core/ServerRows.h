#pragma once
#include "RowSource.h"
#include <QVariantList>

// A server's rows, read through libpq as text into the same packed form as the data
// file's, each cell with the kind its column's type gives.
namespace ServerRows {
RowSource::RowSet read(const QSqlDatabase &db, const QString &sql, const QVariantList &params);
// Lower-case column names as the server gives them → their spelling in the program.
void setNameSpelling(const QHash<QString, QString> &spelling);
} // namespace ServerRows
