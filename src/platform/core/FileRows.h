#pragma once
#include "RowSource.h"
#include <QVariantList>

struct sqlite3;

// The data file's rows, read straight from SQLite into their packed form with one copy
// of each text. Throws std::runtime_error on failure (a fault of the file goes to its
// handler first).
namespace FileRows {
RowSource::RowSet read(const QSqlDatabase &db, const QString &sql, const QVariantList &params);

// The SQLite connection under db; null when db is not an open data file.
sqlite3 *handle(const QSqlDatabase &db);

// Another copy's write is waited for in steps of half a millisecond, for at most ms in
// all: SQLite's own wait sleeps up to 100 ms at a time, long after the lock is free.
bool waitForLocks(const QSqlDatabase &db, int ms);
} // namespace FileRows
