#pragma once
#include "RowSource.h"
#include <QVariantList>

// The data file's rows, read straight from SQLite into their packed form with one copy
// of each text. Throws std::runtime_error on failure (a fault of the file goes to its
// handler first).
namespace FileRows {
RowSource::RowSet read(const QSqlDatabase &db, const QString &sql, const QVariantList &params);
}
