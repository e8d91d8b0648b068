#pragma once
// What the window benchmarks share: timing a step until its events are handled, reading
// a grid's cells and footers by field, and printing one line of figures.
#include "DataGrid.h"
#include "DataCon.h"
#include "LetterData.h"
#include "Messages.h"
#include "PubModule.h"
#include "AppPaths.h"
#include "BenchRow.h"
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <sys/resource.h>

namespace WindowBench {
inline double seconds(const QElapsedTimer &t) { return t.nsecsElapsed() / 1e9; }

// Best of `rounds` runs of a step of ours, each until its events are handled.
template <class Fn> double ours(Fn step, int rounds = 3)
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

inline double cpuNow()
{
    timespec t;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + t.tv_nsec / 1e9;
}

// Wall and CPU seconds. The machine is shared: CPU time shows the work itself when other
// programs hold the cores.
struct Figures {
    double wall = 1e9, cpu = 1e9;
};

// Best of `rounds` runs of a step of ours, wall and CPU, each until its events are handled.
template <class Fn> Figures measure(Fn step, int rounds = 3)
{
    Figures best;
    for (int i = 0; i < rounds; ++i) {
        QElapsedTimer t;
        const double cpu = cpuNow();
        t.start();
        step();
        QApplication::processEvents();
        best.wall = std::min(best.wall, seconds(t));
        best.cpu = std::min(best.cpu, cpuNow() - cpu);
    }
    return best;
}

// The sqlite3 shell on the same statements: best of `rounds`, wall and CPU of the child.
// sqlFor(i) gives the statement of round i (a write that must change something each time).
template <class SqlFor> Figures shellFigures(const QString &file, SqlFor sqlFor, int rounds = 3)
{
    Figures best;
    for (int i = 0; i < rounds; ++i) {
        rusage before, after;
        getrusage(RUSAGE_CHILDREN, &before);
        const double wall = ShellSeconds(file, sqlFor(i), 1);
        getrusage(RUSAGE_CHILDREN, &after);
        const auto secs = [](const timeval &t) { return double(t.tv_sec) + t.tv_usec / 1e6; };
        best.wall = std::min(best.wall, wall);
        best.cpu = std::min(
            best.cpu, secs(after.ru_utime) - secs(before.ru_utime) + secs(after.ru_stime) - secs(before.ru_stime));
    }
    return best;
}
inline Figures shell(const QString &file, const QString &sql, int rounds = 3)
{
    return shellFigures(
        file, [&sql](int) { return sql; }, rounds);
}

// The line for people, and the table row (CPU figures, named after the benchmark) with
// the goal when the step has one: ours at most goalRatio times the shell's CPU time.
inline void report(const QString &what, const Figures &ours, const Figures &theirs, double goalRatio = 0)
{
    std::printf(
        "%-40s ours %6.3f s  sqlite3 %6.3f s  ratio %5.2f   | cpu ours %6.3f s  sqlite3 %6.3f s  ratio %5.2f%s\n",
        qPrintable(what), ours.wall, theirs.wall, ours.wall / theirs.wall, ours.cpu, theirs.cpu, ours.cpu / theirs.cpu,
        ours.wall > 1.0 ? "   (over 1 s)" : "");
    char goal[32] = "";
    if (goalRatio > 0)
        std::snprintf(goal, sizeof goal, "<= %.1fx", goalRatio);
    bench::row(QStringLiteral("%1: %2").arg(QCoreApplication::applicationName(), what).toStdString(), ours.cpu * 1e3,
               theirs.cpu * 1e3, "sqlite3 shell, same statement", 0, goal, ours.cpu <= goalRatio * theirs.cpu);
}

// From here on the peak memory figure is the windows' own (5 resets the high-water mark).
inline void resetPeakMemory()
{
    if (QFile clear(QStringLiteral("/proc/self/clear_refs")); clear.open(QIODevice::WriteOnly))
        clear.write("5");
}

// One line: what, ours, the shell's, their ratio, and a mark over one second; the table
// row gives these wall figures.
inline void report(const QString &what, double ours, double theirs)
{
    std::printf("%-40s ours %7.3f s   sqlite3 %7.3f s   ratio %5.2f%s\n", qPrintable(what), ours, theirs, ours / theirs,
                ours > 1.0 ? "   (over 1 s)" : "");
    bench::row(QStringLiteral("%1: %2 (wall)").arg(QCoreApplication::applicationName(), what).toStdString(), ours * 1e3,
               theirs * 1e3, "sqlite3 shell, same statement", 0);
}
// What a window benchmark runs in: a temporary program folder (kept when BENCH_KEEP is
// set) whose data file the caller fills, then open() points the data module at it with
// the given permissions; every message is counted and answered Yes.
// The session the benchmarks sign in to and hand to the windows they open.
inline Session &benchSession()
{
    static Session session;
    return session;
}

struct BenchSession {
    QTemporaryDir dir;
    QString file;
    int messages = 0;

    BenchSession()
    {
        dir.setAutoRemove(!qEnvironmentVariableIsSet("BENCH_KEEP"));
        AppPaths::setAppDir(dir.path());
        file = AppPaths::dataFile();
        Messages::setHandler([this](const MessageRecord &) {
            ++messages;
            return MsgAnswer::Yes;
        });
    }
    ~BenchSession()
    {
        delete DataFrmCon;
        DataFrmCon = nullptr;
        Messages::setHandler({});
    }
    void open(const QString &rights)
    {
        DataFrmCon = new TDataFrmCon;
        DataFrmCon->DataPath = file;
        DataFrmCon->ADOConData();
        benchSession().rights = Permissions::parse(rights);
    }
};
} // namespace WindowBench
