#pragma once
#include <QDateTime>
#include <QSqlDatabase>

// The Jet functions the program's statements use, for SQLite:
// DATEPART(interval, date), Datediff(interval, from, to), now().
namespace JetFunctions {
bool install(const QSqlDatabase &db);
// Exposed for tests and for code that needs the same arithmetic.
QDateTime parse(const QString &text); // "yyyy-MM-dd" or "yyyy-MM-dd HH:mm:ss"
qint64 datePart(const QString &interval, const QDateTime &when, bool *ok);
qint64 dateDiff(const QString &interval, const QDateTime &from, const QDateTime &to, bool *ok);
} // namespace JetFunctions
