#pragma once
#include <QString>

// The few places where the program's statements read differently on a database server,
// so that both storages give the same rows in the same order.
namespace Dialect {
// "column like ?": the data file's LIKE ignores the case of ASCII letters and has no
// escape character; the server's ILIKE with no escape does the same.
QString like(const QString &column);
// An ORDER BY term for a text column: missing names first, then texts by their bytes, as
// the data file sorts them (the server's default puts missing names last and sorts by
// its language rules).
QString orderText(const QString &column);
// An ORDER BY term for a number or date column: missing values first.
QString orderValue(const QString &column);
} // namespace Dialect
