/*
 * Keeps one nesting state per connection name in a process-wide hash. The first begin opens the
 * transaction (BEGIN IMMEDIATE on SQLite, the driver's transaction otherwise), and later ones join
 * it. Commit writes only when the depth reaches zero. Release or fail roll back once and replay
 * the registered undo steps newest first. After a rollback the entry stays until the open levels
 * unwind, so later commits return false and active and onRollback ignore the connection.
 */
#include "Transactions.h"
#include <QHash>
#include <QList>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlQuery>
#include <utility>

namespace {
struct State {
    int depth = 0;
    // Set by the first rollback, so a second release or fail neither runs ROLLBACK again nor
    // replays the undo steps.
    bool rolledBack = false;
    QList<std::function<void()>> undo;
};

QHash<QString, State> &states()
{
    static QHash<QString, State> s;
    return s;
}

bool isSqlite(const QSqlDatabase &db) { return db.driverName() == QLatin1String("QSQLITE"); }

bool run(QSqlDatabase &db, const char *sql)
{
    QSqlQuery q(db);
    return q.exec(QLatin1String(sql));
}

// Undoes the database side and the in-memory side of the open transaction.
void rollBack(const QString &connection, State &s)
{
    if (s.rolledBack)
        return;
    s.rolledBack = true;
    QSqlDatabase db = QSqlDatabase::database(connection, false);
    if (db.isOpen()) {
        // A failed ROLLBACK means the database has already dropped the transaction.
        if (isSqlite(db))
            run(db, "ROLLBACK");
        else
            db.rollback();
    }
    // The steps are moved out, so the state holds none once they have run.
    const auto undo = std::exchange(s.undo, {});
    for (auto it = undo.crbegin(); it != undo.crend(); ++it)
        (*it)();
}
} // namespace

namespace Transactions {
bool begin(const QString &connection)
{
    State &s = states()[connection];
    if (s.depth > 0) {
        ++s.depth;
        return true;
    }
    QSqlDatabase db = QSqlDatabase::database(connection, false);
    // IMMEDIATE takes the write lock at once: a command that reads and then writes
    // never finds another writer in between.
    const bool ok = db.isOpen() && (isSqlite(db) ? run(db, "BEGIN IMMEDIATE") : db.transaction());
    if (!ok) {
        // Drops the entry that operator[] made, so a failed begin leaves no depth behind.
        states().remove(connection);
        return false;
    }
    s = State{1, false, {}};
    return true;
}

bool commit(const QString &connection)
{
    auto it = states().find(connection);
    if (it == states().end() || it->depth == 0)
        return false;
    State &s = *it;
    // An inner level only reports whether the shared transaction is still alive.
    if (--s.depth > 0)
        return !s.rolledBack;
    bool ok = !s.rolledBack;
    if (ok) {
        QSqlDatabase db = QSqlDatabase::database(connection, false);
        ok = db.isOpen() && (isSqlite(db) ? run(db, "COMMIT") : db.commit());
        if (!ok)
            rollBack(connection, s);
    }
    states().erase(it);
    return ok;
}

void release(const QString &connection)
{
    auto it = states().find(connection);
    if (it == states().end() || it->depth == 0)
        return;
    rollBack(connection, *it);
    // Depth still counts down after a rollback, so the entry goes away only when the outermost
    // level leaves.
    if (--it->depth == 0)
        states().erase(it);
}

void fail(const QString &connection)
{
    auto it = states().find(connection);
    if (it != states().end() && it->depth > 0)
        rollBack(connection, *it);
}

bool active(const QString &connection)
{
    const auto it = states().constFind(connection);
    return it != states().cend() && it->depth > 0 && !it->rolledBack;
}

void onRollback(const QString &connection, std::function<void()> undo)
{
    auto it = states().find(connection);
    if (it != states().end() && it->depth > 0 && !it->rolledBack)
        it->undo << std::move(undo);
}
} // namespace Transactions
