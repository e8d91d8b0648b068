// The bid windows on 100 000 projects in 10 sets: opening the register of the largest set,
// the confirmation window and the task list (counting every opening down from today), each
// against the sqlite3 shell running the same statements on the same file, in one run.
#include "AppPaths.h"
#include "BidAffirm.h"
#include "BidData.h"
#include "BidRegister.h"
#include "BidTask.h"
#include "Clock.h"
#include "DataCon.h"
#include "DataGrid.h"
#include "Dataset.h"
#include "LetterData.h"
#include "WindowBench.h"
#include "Messages.h"
#include "PubModule.h"
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTableView>
#include <QTemporaryDir>
#include <cstdio>
#include <functional>

using namespace WindowBench;

namespace {
// Best of three: the window made, shown and painted; `check` reads what it shows.
template <class W> Figures openWindow(const std::function<W *()> &make, const std::function<void(W *)> &check)
{
    Figures best;
    for (int i = 0; i < 3; ++i) {
        QElapsedTimer t;
        const double cpu = cpuNow();
        t.start();
        W *w = make();
        w->show();
        QApplication::processEvents();
        best.wall = std::min(best.wall, t.nsecsElapsed() / 1e9);
        best.cpu = std::min(best.cpu, cpuNow() - cpu);
        check(w);
        delete w;
        QApplication::processEvents();
    }
    return best;
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    const int n = argc > 1 ? atoi(argv[1]) : 100000;
    BenchSession session; // BENCH_KEEP keeps the file to look at it
    const QString &file = session.file;
    QElapsedTimer fill;
    fill.start();
    const BidData data = FillBids(file, n);
    const int largest = data.counts[data.itemIds.indexOf(data.largest)];
    std::printf("projects: %d in %d sets (largest %d), filled in %.1f s; peak memory so far %ld kB\n", n,
                int(data.itemIds.size()), largest, fill.nsecsElapsed() / 1e9, MemoryKb("VmHWM:"));
    // Peak memory from here on is the windows' (writing 5 resets the kernel's high-water mark).
    resetPeakMemory();
    session.open(QStringLiteral("P9=1\r\nP10=1"));
    benchSession().bids.id = data.largest;
    benchSession().bids.year = Clock::today().year();
    benchSession().bids.name = QStringLiteral("最大的帐套");
    const QString today = Clock::today().toString(Qt::ISODate);

    QString footer;
    const Figures reg = openWindow<TFrmBidRegister>([] { return new TFrmBidRegister(benchSession()); },
                                                    [&](TFrmBidRegister *w) {
                                                        footer = w->cxGridBidRegister->footerText(
                                                            QStringLiteral("cxGridTableBidRegisterColGcCode"));
                                                    });
    report("open register of the largest set", reg,
           shell(file, QStringLiteral("Select * From B_BidList Where ItemID=%1").arg(data.largest)));
    std::printf("  footer: %s; peak memory so far %ld kB\n", qPrintable(footer), MemoryKb("VmHWM:"));

    int unconfirmed = 0;
    const Figures affirm = openWindow<TFrmBidAffirm>(
        [] { return new TFrmBidAffirm; }, [&](TFrmBidAffirm *w) { unconfirmed = w->cxGridBidAffirm->rowCount(); });
    report("open confirmation", affirm, shell(file, QStringLiteral("Select * From B_BidList where BidAffirm=False")));
    std::printf("  unconfirmed projects listed: %d; peak memory so far %ld kB\n", unconfirmed, MemoryKb("VmHWM:"));

    int tasks = 0, viewRows = 0;
    const Figures task = openWindow<TFrmBidTask>([] { return new TFrmBidTask; },
                                                 [&](TFrmBidTask *w) {
                                                     tasks = w->cxGridBidTask->rowCount();
                                                     viewRows = w->cxGridBidTask->view()->model()->rowCount();
                                                 });
    // The shell has no Datediff: julianday gives the same day difference on yyyy-MM-dd dates.
    report("open task list (countdown in the query)", task,
           shell(file,
                 QStringLiteral("Select GcCode,ProjectName,BuildUnits,BidTime,BidDate,BidAddres,ArtPerson,"
                                "CautionMon,Drawing,Memo,julianday(BidDate)-julianday('%1') As CountDown "
                                "From B_BidList Where BidDate>='%1' Order By BidDate,ID")
                     .arg(today)));
    std::printf("  task rows: %d under %d opening dates\n", tasks, viewRows - tasks);
    std::printf("peak memory (VmHWM): %ld kB; messages shown: %d\n", MemoryKb("VmHWM:"), session.messages);
    return 0;
}
