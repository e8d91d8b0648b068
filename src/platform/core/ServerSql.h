#pragma once
#include "SqlFault.h"
#include "SqlRun.h"
#include <QByteArray>
#include <QSqlDatabase>
#include <QStringList>
#include <QVariantList>
#include <functional>
#include <memory>

struct pg_conn;
struct pg_result;

// Statements on a PostgreSQL connection of Qt's QPSQL driver, run through libpq on the
// driver's own handle. The '?' marks of the program's statements become real bound
// parameters ($n); every value travels as text of unknown type, so the server reads it
// as what its place in the statement asks for ('1' into a boolean, '5' compared with an
// integer key), as the data file does.
namespace ServerSql {
bool isServer(const QSqlDatabase &db);   // a QPSQL connection
pg_conn *handle(const QSqlDatabase &db); // nullptr unless an open QPSQL connection
bool lost(const QSqlDatabase &db);       // an open QPSQL connection the server has broken

// '?' marks outside quoted text (also E'' and dollar-quoted), quoted names and comments (also
// nested /* */) become $1, $2, …; *count receives how many.
QByteArray numbered(const QString &sql, int *count = nullptr);
// The text a value travels as; null for a null value.
QByteArray valueText(const QVariant &v, bool *isNull);

// What a result column holds, by its type.
enum class Kind { Text, Integer, Real, Boolean, Date, Bytes };
Kind kindOfType(unsigned int typeOid);
// A cell of a text-format result as the data file would give it: integers and booleans as
// qlonglong, numbers as double, dates and texts as text, bytes as QByteArray.
QVariant cellValue(const char *text, int length, Kind kind);

// The failure kind of a failed statement, from its SQLSTATE and the connection's state.
SqlFault::Kind kindOfState(const QByteArray &sqlState, bool connectionLost);

struct ResultDeleter {
    void operator()(pg_result *r) const;
};
using Result = std::unique_ptr<pg_result, ResultDeleter>;

// What opens the named connection again when a statement finds it closed or broken outside
// a transaction (the server restarted meanwhile); it throws SqlFault::Error when it cannot.
// An empty one removes it; without one such a statement fails as lost.
void setReopener(const QString &connection, std::function<void()> reopen);

// Runs sql with its parameters; throws SqlFault::Error when the statement fails, and fails
// as lost without running once the running command has said the connection was lost.
Result exec(const QSqlDatabase &db, const QString &sql, const QVariantList &params);
// The same, handing each row to each as a result of its own (libpq's single-row mode), so
// that a long result is never held whole; a result without rows is handed over once for
// its columns. Throws as exec does, after reading the statement's results to their end.
void execRows(const QSqlDatabase &db, const QString &sql, const QVariantList &params,
              const std::function<void(const pg_result *)> &each);

// The rows of a result, cells as cellValue gives them.
SqlRun::Rows rowsOf(pg_result *r);
} // namespace ServerSql
