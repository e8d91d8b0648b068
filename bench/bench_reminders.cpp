// "今日提醒" on 100 000 letters and 100 000 bid projects (with their outcomes and bonds):
// the reminders built and the window shown, as after a sign-in, median of 5, against the
// sqlite3 shell running the same statements on the same file. Goal: at most 150 ms.
#include "BidData.h"
#include "Clock.h"
#include "LetterData.h"
#include "Reminders.h"
#include "WindowBench.h"
#include <QApplication>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTreeWidget>
#include <algorithm>
#include <cstdio>

using namespace WindowBench;

namespace {
// The store's four reads with today's window of days in place of the parameters.
QString statements(const QDate &today)
{
    // Turns a day offset from today into an ISO yyyy-MM-dd string, so 0 is today, 7 a week ahead
    // and -7 a week back; the comparisons below then work as plain text comparisons on those
    // strings.
    const auto d = [&](int offset) { return today.addDays(offset).toString(Qt::ISODate); };
    // One template serves both project reads: %1 is the BidAffirm value, and %2 and %3 are an
    // inclusive range of bid dates.
    const QString projects = QStringLiteral("Select b.ID, b.ItemID, i.Year, i.ItemName, b.GcCode, b.ProjectName,"
                                            " b.BidDate, b.BidTime From B_BidList b"
                                            " Left Join B_Item i On i.ItemID=b.ItemID"
                                            " Where b.BidAffirm=%1 and b.BidDate>='%2' and b.BidDate<='%3'"
                                            " Order By b.BidDate, b.BidTime, b.ID;");
    // The four reads run one after another: affirmed projects bidding within the next 7 days,
    // unaffirmed ones within 3, unrefunded bonds due by day 7 with no lower bound so overdue ones
    // stay in, and letters lapsing from 7 days back to 3 ahead that are not blanked out, a null
    // BlankOut counting as 0.
    return projects.arg(QStringLiteral("True"), d(0), d(7)) + projects.arg(QStringLiteral("False"), d(0), d(3))
        + QStringLiteral("Select d.ID, d.BidID, b.GcCode, b.ProjectName, d.DueDate, d.Amount"
                         " From B_Bond d Inner Join B_BidList b On b.ID=d.BidID"
                         " Where d.RefundDate Is Null and d.DueDate<='%1' Order By d.DueDate, d.ID;")
              .arg(d(7))
        + QStringLiteral("Select r.ID, r.ItemID, i.Year, i.CorpName, r.RefNumber, r.ProjectName, r.DateEnd"
                         " From R_RefList r Left Join R_Item i On i.ItemID=r.ItemID"
                         " Where r.DateEnd>='%1' and r.DateEnd<='%2' and Coalesce(r.BlankOut,0)=0"
                         " Order By r.DateEnd, r.ID;")
              .arg(d(-7), d(3));
}

// Runs step the given number of times, timing wall clock and CPU for each round, and sorts the two
// lists apart, so the wall and CPU medians may come from different rounds; with 5 rounds both are
// element 2.
template <class Fn> Figures median(Fn step, int rounds = 5)
{
    QList<double> wall, cpu;
    for (int i = 0; i < rounds; ++i) {
        QElapsedTimer t;
        const double c = cpuNow();
        t.start();
        step();
        // Pending events such as paints and deferred deletes are handled inside the round, so
        // their cost is counted with the step.
        QApplication::processEvents();
        wall << seconds(t);
        cpu << cpuNow() - c;
    }
    std::sort(wall.begin(), wall.end());
    std::sort(cpu.begin(), cpu.end());
    return {wall[rounds / 2], cpu[rounds / 2]};
}
} // namespace

int main(int argc, char **argv)
{
    // A platform already set in the environment is kept, otherwise offscreen is used so the window
    // can be shown without a display; this has to happen before QApplication is built.
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    const int n = argc > 1 ? atoi(argv[1]) : 100000;
    BenchSession session;
    const QString &file = session.file;
    FillBids(file, n);
    const int bonds = FillOutcomes(file, 30);
    FillLetters(file, n);
    {
        // The letters' lapse dates spread over ten years around today, as an office's are.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("spread"));
        db.setDatabaseName(file);
        db.open();
        // ID % 3650 - 1825 spreads the lapse dates from 1825 days back to 1824 ahead: ID 1 gives
        // -1824, ID 1825 gives today, ID 3650 gives -1825. Every tenth letter is blanked out,
        // which the letters read excludes.
        QSqlQuery(db).exec(QStringLiteral("UPDATE R_RefList SET DateEnd = date('now', (ID % 3650 - 1825) || ' days'),"
                                          " BlankOut = CASE WHEN ID % 10 = 0 THEN 1 ELSE 0 END"));
        db.close();
    }
    // The connection is removed only after the block has closed, once no QSqlDatabase handle to it
    // is left alive.
    QSqlDatabase::removeDatabase(QStringLiteral("spread"));
    std::printf("projects: %d, bonds: %d, letters: %d\n", n, bonds, n);
    // The fill is done before this reset, and the peak printed at the end is read after it.
    resetPeakMemory();
    session.open(Permissions::allText());
    benchSession().operatorName = QStringLiteral("admin");

    int lines = 0;
    // As after a sign-in: the user's tick read, the reminders built, the window shown.
    const Figures ours = median([&] {
        // When the user's tick is off, the round times only that read and builds no window.
        if (!ReminderStore::showAtSignIn(benchSession().operatorName))
            return;
        auto *w = new TFrmReminders(benchSession());
        w->show();
        QApplication::processEvents();
        // Keeps the count from the last round that built the window; it stays 0 if no round did.
        lines = int(w->reminders().items.size());
        delete w;
    });
    // The lambda ignores its round number and builds the statements from Clock::today() each time
    // it is called.
    const Figures theirs = shellFigures(
        file, [&](int) { return statements(Clock::today()); }, 5);
    std::printf("%-40s ours %6.1f ms  sqlite3 %6.1f ms  ratio %5.2f | cpu ours %6.1f ms  sqlite3 %6.1f ms\n",
                "reminders built and window shown", ours.wall * 1e3, theirs.wall * 1e3, ours.wall / theirs.wall,
                ours.cpu * 1e3, theirs.cpu * 1e3);
    const bool met = ours.wall * 1e3 <= 150;
    std::printf("  lines: %d; median wall %.1f ms (goal <= 150 ms: %s); peak memory (VmHWM): %ld kB\n", lines,
                ours.wall * 1e3, met ? "met" : "NOT met", MemoryKb("VmHWM:"));
    bench::row("bench_reminders: reminders built and window shown (wall, median of 5)", ours.wall * 1e3,
               theirs.wall * 1e3, "sqlite3 shell, same statements", 0, "<= 150 ms", met);
    return 0;
}
