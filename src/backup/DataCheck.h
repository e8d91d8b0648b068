#pragma once
#include <QString>
#include <functional>

// The data file's health: checked at start-up before the login, and watched during work.
// Each fault gets its own message naming the file; where a restore can mend it and
// Backup/Data.Bak passes the restore checks, the message offers that backup.
namespace DataCheck {
enum class Fault { None, Damaged, Foreign, Newer, ReadOnly, Locked, DiskIo };

struct Finding {
    Fault fault = Fault::None;
    QString detail; // what exactly is wrong, for the message
};

// Looks at the file without changing it. A file whose header is not ours is only read
// as bytes, never opened as a database.
Finding examine(const QString &dataFile);

// The message for a fault of dataFile (without the offer or the ending).
QString faultText(const Finding &finding, const QString &dataFile);

// Start-up: true when the program may go on to the login (the file is sound, or was
// restored), or the data is on a database server. False after the message: the program
// ends, the file untouched.
bool atStartup();

// Routes faults met during work (SqlFault) to the same message and offer; the program
// then ends (or restarts after a restore).
void install();

// What "end the program" does after a fault during work; tests put a recorder in its place.
void setEndHook(std::function<void()> hook); // empty: the default
} // namespace DataCheck
