#pragma once
#include <QString>
#include <functional>

// Transactions on a named database connection, shared by everything that runs
// statements on it: the query wrapper, the data sets and the data layer's guard.
// Levels nest: the first begin opens the transaction, later ones join it, and only
// the outermost commit writes. A rollback at any level undoes all of it, and also
// puts back the rows the data sets had changed in memory, so that the windows show
// what the file holds.
namespace Transactions {
// Opens a transaction on the connection, or joins the one open there. False when the
// database refused to begin (nothing is open then).
bool begin(const QString &connection);
// Leaves one level. The outermost level commits; when the commit fails, everything
// is rolled back. False when the transaction was rolled back (now or before).
bool commit(const QString &connection);
// Leaves one level without committing: rolls everything back, once.
void release(const QString &connection);
// A statement inside failed: rolls everything back now. The levels still open only
// unwind after this; nothing they run afterwards belongs to a transaction.
void fail(const QString &connection);
// True while a transaction is open on the connection and not rolled back.
bool active(const QString &connection);
// Registers a step that puts an in-memory change back if the open transaction is
// rolled back; steps run newest first. Does nothing outside a transaction.
void onRollback(const QString &connection, std::function<void()> undo);
} // namespace Transactions
