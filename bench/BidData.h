#pragma once
#include <QList>
#include <QString>

// The bid sets the benchmarks and screenshots use: ItemIDs in creation order, the number
// of projects in each, and which of them holds the most.
struct BidData {
    QList<int> itemIds;
    QList<int> counts;
    int largest = 0; // ItemID of the largest set
};

// Fills a fresh data file with `sets` bid account sets holding `projects` projects between
// them (sets of growing size): realistic Chinese names, several handlers and compilers, money
// values, a third unconfirmed, opening dates spread over three years centred on today.
BidData FillBids(const QString &dataFile, int projects = 100000, int sets = 10);

// Gives the confirmed projects of a filled data file their outcomes and bonds: decided
// percent of them an outcome (about a third of those won, dated after the opening), and
// each one bid bond, refunded for most decided projects; several overdue. The number of
// bonds written.
int FillOutcomes(const QString &dataFile, int decidedPercent = 30);
