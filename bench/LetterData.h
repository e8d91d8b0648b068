#pragma once
#include <QString>

// Fills a data file with one letter account set of n letters (the benchmarks' data).
// Returns the set's ItemID.
int FillLetters(const QString &dataFile, int n);

// The sqlite3 shell running sql on file, best of `rounds` runs, output thrown away.
double ShellSeconds(const QString &file, const QString &sql, int rounds = 3);
// The same as processor milliseconds of the shell process (user + system), best of rounds.
double ShellCpuMs(const QString &file, const QString &sql, int rounds = 3);
// A "Vm…:" figure of this process from /proc/self/status, in kB (-1 if unknown):
// "VmRSS:" now, "VmHWM:" the peak so far.
long MemoryKb(const char *key);
