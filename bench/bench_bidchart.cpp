// The bid statistics chart on the largest set of the bid data, each condition: the chart's
// data step (its one grouped statement opened through our data layer and totalled) against
// the sqlite3 shell running the same grouped statement on the same file; the whole drawing
// as a figure of its own; and the points checked against totalling the rows one by one.
#include "ADOClass.h"
#include "AppPaths.h"
#include "BidStore.h"
#include "ChartParts.h"
#include "BidChart.h"
#include "BidData.h"
#include "DataCon.h"
#include "Dataset.h" // before WindowBench.h: its grid header needs the full type
#include "LetterData.h"
#include "Messages.h"
#include "WindowBench.h"
#include <QApplication>
#include <QComboBox>
#include <QTemporaryDir>

namespace {
constexpr int Rounds = 5; // the machine is shared: best of five, ours and the shell's

// Gives the window's protected lists to the benchmark.
class Chart : public TFrmBidChart {
public:
    // Each accessor returns a protected member as it stands, so the benchmark can pick the set and
    // condition and read the drawn points.
    QComboBox *items() const { return CBXItem; }
    QComboBox *kinds() const { return CBXSumIF; }
    StatChart *chart() const { return m_chart; }
};
} // namespace

// Fills one temporary data file, points the program's connection at it, selects the largest set,
// then for each of the nine conditions times the drawing, the data step and the shell, and counts
// the conditions whose points disagree.
int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    const int n = argc > 1 ? atoi(argv[1]) : 100000;
    QTemporaryDir dir;
    // Setting the application directory to the temporary one puts the data file inside it, so the
    // file goes when `dir` is destroyed at exit.
    AppPaths::setAppDir(dir.path());
    const QString file = AppPaths::dataFile();
    const BidData data = FillBids(file, n);
    int messages = 0;
    // Every message is counted and answered OK, so no dialog waits for a click during the run.
    Messages::setHandler([&](const MessageRecord &) {
        ++messages;
        return MsgAnswer::OK;
    });
    // The global connection is opened on the filled file before the window is made.
    DataFrmCon = new TDataFrmCon;
    DataFrmCon->DataPath = file;
    DataFrmCon->ADOConData();
    // This index gives the largest set's count here and is also the index chosen in the window's
    // item list below.
    const int position = int(data.itemIds.indexOf(data.largest));
    std::printf("projects in the file: %d; largest set %d holds %d\n", n, data.largest, data.counts[position]);

    Chart w;
    w.show();
    w.items()->setCurrentIndex(position);
    const QString id = QString::number(data.largest);
    // The three tables line up by condition for kinds 0 to 7; kind 5, for example, groups by SWBR,
    // totals YWTC and formats with "0.##".
    const char *columns[] = {"Transactor", "Transactor", "Transactor", "Transactor", "SWBR", "SWBR", "JSBR", "JSBR"};
    const char *values[] = {"GcCost", "TBF", "YSTBF", "YWTC", "GcCost", "YWTC", "GcCost", "YWTC"};
    const char *formats[] = {"0.######", "0.##", "0.##", "0.##", "0.##", "0.##", "0.##", "0.##"};
    const QString rowsOf = QStringLiteral("Select * From B_BidList Where ItemID=? and BidAffirm=True Order BY %1");
    int differ = 0;
    // Kinds 0 to 7 are totals per person; kind 8 is the monthly chart, which uses none of the
    // three tables.
    for (int kind = 0; kind < 9; ++kind) {
        const QString what = w.kinds()->itemText(kind);
        const bool monthly = kind == 8;
        const QString column = monthly ? QString() : QLatin1String(columns[kind]);
        const QString value = monthly ? QString() : QLatin1String(values[kind]);
        // The best of five drawings, in seconds; `drawn` then holds the points of the last one.
        const double draw = WindowBench::ours([&] { w.DrawChart(kind); }, Rounds); // marks placed too
        const QList<ChartPoint> drawn = w.chart()->points();

        // The data step: the chart's statement and its totals, without the drawing.
        QList<ChartPoint> grouped;
        const double step = WindowBench::ours(
            [&] {
                TADOClass q;
                grouped.clear();
                if (monthly) {
                    q.OpenSQL(BidStore::monthlyValueStatement(), {data.largest});
                    // Always twelve points: a month with no rows stays 0, and a Mon value outside
                    // 1..12 is dropped.
                    QList<double> sums(12, 0.0);
                    for (q.Query->First(); !q.Query->Eof(); q.Query->Next())
                        if (const int m = q.Query->AsString(QStringLiteral("Mon")).toInt(); m >= 1 && m <= 12)
                            sums[m - 1] = RunningTotals::number(q.Query->AsString(QStringLiteral("Sum_Cost")));
                    for (int m = 1; m <= 12; ++m)
                        grouped.append({sums[m - 1], QString::number(m) + QStringLiteral("月")});
                    return;
                }
                // The data step sends the grouped statement one row per group, and addGroup takes
                // that group's name, total and row count at once.
                q.OpenSQL(BidStore::personTotalsStatement(column, value), {data.largest});
                RunningTotals totals{QLatin1String(formats[kind])};
                for (q.Query->First(); !q.Query->Eof(); q.Query->Next())
                    totals.addGroup(q.Query->AsString(QStringLiteral("Name")),
                                    q.Query->AsString(QStringLiteral("Total")),
                                    q.Query->AsString(QStringLiteral("Cnt")).toLongLong());
                grouped = totals.points();
            },
            Rounds);
        // The shell gets the set's id written into the text, with no parameter; the monthly
        // statement casts the month to an integer, as the column Mon is read.
        const QString sql = monthly
            ? QStringLiteral("Select CAST(strftime('%m',BidDate) AS INTEGER) As Mon, Sum(GcCost) as Sum_Cost"
                             " From B_BidList Where ItemID=%1 and BidAffirm=True"
                             " Group By CAST(strftime('%m',BidDate) AS INTEGER)")
                  .arg(id)
            : QStringLiteral("Select %2 As Name, Sum(%3) As Total, Count(*) As Cnt From B_BidList"
                             " Where ItemID=%1 and BidAffirm=True Group By %2 Order By %2")
                  .arg(id, column, value);
        const double shell = ShellSeconds(file, sql, Rounds);

        // The points as the rows give them, totalled one by one as the chart did before.
        QList<ChartPoint> byRows;
        TADOClass rows;
        // The monthly check asks for each of the twelve months separately through DATEPART, apart
        // from the grouped statement it checks.
        if (monthly) {
            for (int m = 1; m <= 12; ++m) {
                rows.OpenSQL(QStringLiteral("Select Sum(GcCost) as Sum_Cost From B_BidList Where ItemID=? and"
                                            " BidAffirm=True and DATEPART('m',BidDate)=?"),
                             {data.largest, m});
                byRows.append({RunningTotals::number(rows.Query->AsString(QStringLiteral("Sum_Cost"))),
                               QString::number(m) + QStringLiteral("月")});
            }
        } else {
            // Every confirmed row of the set, ordered by the grouping column, is added one at a
            // time.
            rows.OpenSQL(rowsOf.arg(column), {data.largest});
            RunningTotals totals{QLatin1String(formats[kind])};
            for (rows.Query->First(); !rows.Query->Eof(); rows.Query->Next())
                totals.add(rows.Query->AsString(column), rows.Query->AsString(value));
            byRows = totals.points();
        }
        // The points count as the same only when the drawing and the data step each equal the
        // points totalled from the rows.
        const bool same = drawn == byRows && grouped == byRows;
        differ += !same;
        std::printf("%-28s %2lld points%s; data step %6.1f ms, sqlite3 %6.1f ms, ratio %5.2f; whole drawing %6.1f ms\n",
                    qPrintable(what), qlonglong(drawn.size()), same ? "" : " (OTHER POINTS THAN THE ROWS GIVE)",
                    step * 1e3, shell * 1e3, step / shell, draw * 1e3);
        // Passes only with the same points and a data step of at most 1.2 times the shell: a 10 ms
        // shell allows 12 ms.
        bench::row(QStringLiteral("bench_bidchart: %1, data step").arg(what).toStdString(), step * 1e3, shell * 1e3,
                   "sqlite3 shell, same grouped statement", 0, "<= 1.2x, same points", same && step <= 1.2 * shell);
        // The whole drawing is reported beside the same shell time, with no limit.
        bench::row(QStringLiteral("bench_bidchart: %1, whole drawing").arg(what).toStdString(), draw * 1e3, shell * 1e3,
                   "sqlite3 shell, same grouped statement", 0);
    }
    std::printf("charts whose points differ from the rows': %d\n", differ);
    std::printf("messages shown: %d\n", messages);
    return 0;
}
