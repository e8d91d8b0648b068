#pragma once
#include <QByteArray>
#include <QString>
#include <functional>
#include <stdexcept>

class QSqlError;

// Faults of the data file itself, told apart from ordinary statement errors by SQLite's
// result code. A damaged file or a disk error is told to the user once: from then on
// the program reads and writes nothing more (halted) until it ends or restores.
// A full disk or a read-only file only refuses the one write, with a clear text.
// On a database server: a lost connection, a clash with another user's transaction
// and a duplicate of a unique value each refuse the one statement with their own text.
namespace SqlFault {
enum class Kind { None, Damaged, DiskIo, Full, ReadOnly, Busy, Lost, Conflict, Duplicate };

Kind kindOf(int sqliteResultCode); // primary or extended code
// From the driver's error code: SQLite's result code, or a server's five-character SQLSTATE.
Kind kindOf(const QSqlError &error);

// A failed statement with its kind, thrown by the data layer's own statement runners.
class Error : public std::runtime_error {
public:
    Error(Kind kind, const QString &text) : std::runtime_error(text.toStdString()), m_kind(kind) {}
    // A server's refusal also keeps its SQLSTATE and its message alone (no severity, no context).
    Error(Kind kind, const QString &text, const QByteArray &state, const QString &primary)
        : std::runtime_error(text.toStdString()), m_kind(kind), m_state(state), m_primary(primary)
    {
    }
    Kind kind() const { return m_kind; }
    QString text() const { return QString::fromStdString(what()); }
    QByteArray state() const { return m_state; }
    QString primary() const { return m_primary; }

private:
    Kind m_kind;
    QByteArray m_state;
    QString m_primary;
};

// The text that refuses a statement for Full, ReadOnly, Lost, Conflict and Duplicate;
// empty for the other kinds.
QString refusal(Kind kind);

// Damaged or DiskIo met during work: halts, and calls the handler the first time only.
void raise(Kind kind);
bool halted();

using Handler = std::function<void(Kind)>;
void setHandler(Handler handler);
void reset(); // not halted (tests, and after a restore)

// One command of the user (a click, a key, a timer's work, a guarded call). While one runs,
// a lost server connection is said by the first statement that meets it; the statements
// after it fail quietly and open no new connection, so that nothing of a command told "not
// done" is written after all. The next command opens the connection again. Outside any
// command (start-up, tests) each statement says it and opens again.
class Command {
public:
    // fresh: a command of its own even inside another (the user's input in a dialog the
    // running command opened); otherwise it joins the running command, if any.
    explicit Command(bool fresh);
    ~Command();
    Command(const Command &) = delete;
    Command &operator=(const Command &) = delete;

private:
    bool m_fresh;
    bool m_saved;
};
// True when the running command has said that the connection was lost.
bool lostInCommand();
// Called where a lost connection is to be said: true when it is to be said now (the first
// time in the running command, or outside any command); false when it was said already.
bool sayLost();
} // namespace SqlFault
