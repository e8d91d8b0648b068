#pragma once
#include <QString>
#include <functional>

class QSqlError;

// Faults of the data file itself, told apart from ordinary statement errors by SQLite's
// result code. A damaged file or a disk error is told to the user once: from then on
// the program reads and writes nothing more (halted) until it ends or restores.
// A full disk or a read-only file only refuses the one write, with a clear text.
namespace SqlFault {
enum class Kind { None, Damaged, DiskIo, Full, ReadOnly, Busy };

Kind kindOf(int sqliteResultCode); // primary or extended code
Kind kindOf(const QSqlError &error);

// The text that refuses a write for Full and ReadOnly; empty for the other kinds.
QString refusal(Kind kind);

// Damaged or DiskIo met during work: halts, and calls the handler the first time only.
void raise(Kind kind);
bool halted();

using Handler = std::function<void(Kind)>;
void setHandler(Handler handler);
void reset(); // not halted (tests, and after a restore)
} // namespace SqlFault
