// Outcomes and bonds on 100 000 projects with 30 % of the confirmed ones decided and one
// bond each: the bond ledger of every set opened, and the hit rate of one year computed,
// each against the sqlite3 shell running the same statement on the same file.
#include "ADOClass.h"
#include "BidData.h"
#include "BondLedger.h"
#include "Clock.h"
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

    int rows = 0;
    QString out;
    const Figures ledger = measure([&] {
        auto *w = new TFrmBondLedger(benchSession());
        w->show();
        QApplication::processEvents();
        rows = w->GridLedger->rowCount();
        out = footer(w->GridLedger, QStringLiteral("Outstanding"));
        delete w;
    });
    report("open the bond ledger of every set", ledger, shell(file, ledgerSql(Clock::today().toString(Qt::ISODate))),
           1.3);
    std::printf("  bonds listed: %d, outstanding %s\n", rows, qPrintable(out));

    const int year = Clock::today().year();
    int groups = 0;
    auto *h = new TFrmHitRate(benchSession());
    h->show();
    QApplication::processEvents();
    const Figures hit = measure([&] {
        h->BtnQuery->click();
        groups = h->GridHit->rowCount();
    });
    delete h;
    report("hit rate of a year by handler", hit, shell(file, hitSql(year)), 1.3);
    std::printf("  groups: %d; peak memory (VmHWM): %ld kB\n", groups, MemoryKb("VmHWM:"));
    return 0;
}
