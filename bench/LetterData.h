#pragma once
#include <QString>

// Fills a data file with one letter account set of n letters (the benchmarks' data).
// Returns the set's ItemID.
int FillLetters(const QString &dataFile, int n);
