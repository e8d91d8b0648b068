// Outcomes and bonds on 100 000 projects with 30 % of the confirmed ones decided and one
// bond each: the bond ledger of every set opened, and the hit rate of one year computed,
// each against the sqlite3 shell running the same statement on the same file; then the same
// data moved onto a throw-away server, each window against psql on the same statement.
#include "ADOClass.h"
#include "BenchCluster.h"
#include "BidData.h"
#include "BondLedger.h"
#include "Clock.h"
#include "DataCopy.h"
#include "DataGrid.h"
#include "Dataset.h"
#include "HitRate.h"
#include "LetterData.h"
#include "WindowBench.h"
#include <QApplication>
#include <QComboBox>
#include <QPushButton>
#include <cstdio>

using namespace WindowBench;

namespace {
// The statements as the store sends them, with today's values in place of the parameters.
QString ledgerSql(const QString &today)
{
    return QStringLiteral(
               "Select d.ID, d.BidID, b.GcCode, b.ProjectName, b.Transactor, d.BondKind, d.BondForm, d.Amount, "
               "d.PaidTo, d.PaidDate, d.DueDate, d.RefundDate, d.RefundAmount,"
               " Case When d.RefundDate Is Not Null Then '已退还' When d.DueDate < '%1' Then '逾期' Else '未退还' End"
               " As Status, Case When d.RefundDate Is Null Then d.Amount Else 0 End As Outstanding, d.Memo"
               " From B_Bond d Inner Join B_BidList b On b.ID=d.BidID Where 1=1 Order By d.PaidDate,d.ID")
        .arg(today);
}

QString hitSql(int year)
{
    const QString decided = QStringLiteral("Case When o.Outcome Is Not Null And o.Outcome<>'' Then 1 Else 0 End");
    const QString won = QStringLiteral("Case When o.Outcome='中标' Then 1 Else 0 End");
    return QStringLiteral(
               "Select b.Transactor As GroupName, Count(*) As Bid, Sum(%1) As Decided, Sum(%2) As Won,"
               " Cast(Case When Sum(%1)>0 Then 100.0*Sum(%2)/Sum(%1) Else 0 End As Double Precision) As HitRate,"
               " Sum(b.GcCost) As ValueBid, Sum(Case When o.Outcome='中标' Then b.GcCost Else 0 End) As WonOurPrice,"
               " Sum(Case When o.Outcome='中标' Then o.WinPrice Else 0 End) As WonWinPrice,"
               " Sum(Coalesce((Select Sum(d.Amount) From B_Bond d Where d.BidID=b.ID And d.RefundDate Is Null), 0))"
               " As BondsOut From B_BidList b Left Join B_Outcome o On o.BidID=b.ID"
               " Where b.BidAffirm=True and b.BidDate>='%3-01-01' and b.BidDate<='%3-12-31'"
               " Group By b.Transactor Order By b.Transactor")
        .arg(decided, won)
        .arg(year);
}
// The two windows on the data module's current storage: the ledger's rows and outstanding
// total, the hit rate's groups, and the best figures of each.
struct Run {
    Figures ledger, hit;
    int rows = 0, groups = 0;
    QString outstanding;
};

Run runWindows()
{
    Run r;
    r.ledger = measure([&] {
        auto *w = new TFrmBondLedger(benchSession());
        w->show();
        QApplication::processEvents();
        r.rows = w->GridLedger->rowCount();
        r.outstanding = footer(w->GridLedger, QStringLiteral("Outstanding"));
        delete w;
    });
    auto *h = new TFrmHitRate(benchSession());
    h->show();
    QApplication::processEvents();
    r.hit = measure([&] {
        h->BtnQuery->click();
        r.groups = h->GridHit->rowCount();
    });
    delete h;
    return r;
}

// The server half: the file's data copied onto a cluster of its own, the same windows
// opened there, each against psql running the same statement (wall clock: both wait on
// the same server).
void onServer(const QString &file, const Run &onFile)
{
    QTemporaryDir tmp;
    bench::Cluster cluster(tmp.filePath(QStringLiteral("pg")));
    const QString uri = cluster.newDatabase(QStringLiteral("bench"));
    QList<DataCopy::TableTotals> totals;
    QString error;
    if (!DataCopy::copy(file, uri, QStringLiteral("$Mirtal$"), &totals, &error))
        throw std::runtime_error(error.toStdString());
    delete DataFrmCon;
    qputenv("KORVEL_DATABASE", uri.toUtf8());
    DataFrmCon = new TDataFrmCon;
    DataFrmCon->ADOConData();
    const Run r = runWindows();
    const double ledgerPsql = bench::psqlMs(uri, ledgerSql(Clock::today().toString(Qt::ISODate)));
    const double hitPsql = bench::psqlMs(uri, hitSql(Clock::today().year()));
    // The same rows as on the file, or the figure means nothing.
    const bool same = r.rows == onFile.rows && r.outstanding == onFile.outstanding && r.groups == onFile.groups;
    std::printf("server: bond ledger ours %.0f ms, psql %.0f ms, ratio %.2f; hit rate ours %.0f ms, psql %.0f ms,"
                " ratio %.2f; %s\n",
                r.ledger.wall * 1e3, ledgerPsql, r.ledger.wall * 1e3 / ledgerPsql, r.hit.wall * 1e3, hitPsql,
                r.hit.wall * 1e3 / hitPsql, same ? "same rows as the file" : "OTHER ROWS THAN THE FILE");
    bench::row("bench_outcomes: server: open the bond ledger of every set (wall)", r.ledger.wall * 1e3, ledgerPsql,
               "psql, same statement", 0, "<= 1.3x", same && r.ledger.wall * 1e3 <= 1.3 * ledgerPsql);
    bench::row("bench_outcomes: server: hit rate of a year by handler (wall)", r.hit.wall * 1e3, hitPsql,
               "psql, same statement", 0, "<= 1.3x", same && r.hit.wall * 1e3 <= 1.3 * hitPsql);
}
} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    const int n = argc > 1 ? atoi(argv[1]) : 100000;
    BenchSession session;
    const QString &file = session.file;
    FillBids(file, n);
    const int bonds = FillOutcomes(file, 30);
    std::printf("projects: %d, bonds: %d\n", n, bonds);
    resetPeakMemory();
    session.open(QStringLiteral("P24=1"));
    benchSession().bids.id = 0; // every set

    const Run r = runWindows();
    report("open the bond ledger of every set", r.ledger, shell(file, ledgerSql(Clock::today().toString(Qt::ISODate))),
           1.3);
    std::printf("  bonds listed: %d, outstanding %s\n", r.rows, qPrintable(r.outstanding));
    report("hit rate of a year by handler", r.hit, shell(file, hitSql(Clock::today().year())), 1.3);
    std::printf("  groups: %d; peak memory (VmHWM): %ld kB\n", r.groups, MemoryKb("VmHWM:"));
    if (qEnvironmentVariableIsSet("BENCH_FILE_ONLY"))
        return 0;
    try {
        onServer(file, r);
    } catch (const std::exception &e) {
        std::fprintf(stderr, "bench_outcomes: %s\n", e.what());
        bench::row("bench_outcomes: server half FAILED", 0, 0, {}, 0, "runs", false);
        return 1;
    }
    return 0;
}
