#pragma once
// What the window benchmarks share: timing a step until its events are handled, reading
// a grid's cells and footers by field, and printing one line of figures.
#include "DataGrid.h"
#include <QApplication>
#include <QElapsedTimer>
#include <algorithm>
#include <cstdio>

namespace WindowBench {
inline double seconds(const QElapsedTimer &t) { return t.nsecsElapsed() / 1e9; }

// Best of `rounds` runs of a step of ours, each until its events are handled.
template <class Fn>
double ours(Fn step, int rounds = 3)
{
    double best = 1e9;
    for (int i = 0; i < rounds; ++i) {
        QElapsedTimer t;
        t.start();
        step();
        QApplication::processEvents();
        best = std::min(best, seconds(t));
    }
    return best;
}

// Cells and footers by field: the grids name their columns after their view.
inline QString nameOf(DataGrid *g, const QString &field)
{
    for (const GridColumn &c : g->columns())
        if (c.field == field)
            return c.name;
    return field;
}
inline QString cell(DataGrid *g, int row, const QString &field) { return g->cellText(row, nameOf(g, field)); }
inline QString footer(DataGrid *g, const QString &field) { return g->footerText(nameOf(g, field)); }

// One line: what, ours, the shell's, their ratio, and a mark over one second.
inline void report(const QString &what, double ours, double theirs)
{
    std::printf("%-40s ours %7.3f s   sqlite3 %7.3f s   ratio %5.2f%s\n", qPrintable(what), ours, theirs,
                ours / theirs, ours > 1.0 ? "   (over 1 s)" : "");
}
} // namespace WindowBench
