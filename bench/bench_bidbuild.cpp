// Bid management on the largest set of the bid data: opening the management window with
// its footers, a keyword and a date search, a summary by person and saving one project,
// each against the sqlite3 shell running the same statements on the same file, in one run.
#include "AddEditBid.h"
#include "AppPaths.h"
#include "BidBuild.h"
#include "BidData.h"
#include "BidFind.h"
#include "BidSUM.h"
#include "Clock.h"
#include "DataCon.h"
#include "DataGrid.h"
#include "Dataset.h"
#include "LetterData.h"
#include "WindowBench.h"
#include "Messages.h"
#include "PubModule.h"
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <cstdio>

using namespace WindowBench;

namespace {
// The machine is shared: every figure is the best of five runs, ours and the shell's.
constexpr int Rounds = 5;

QString footers(DataGrid *g)
{
    QStringList out;
    for (const char *f : {"GcCode", "GcCost", "TBF", "YSTBF", "YWTC"})
        out << footer(g, QLatin1String(f));
    return out.join(QStringLiteral("  "));
}
} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    const int n = argc > 1 ? atoi(argv[1]) : 100000;
    BenchSession session;
    const QString &file = session.file;
    const BidData data = FillBids(file, n);
    session.open(QStringLiteral("P14=1\r\nP15=1\r\nP17=1"));
    benchSession().bids.id = data.largest;
    benchSession().bids.year = Clock::today().year();
    benchSession().bids.name = QStringLiteral("最大的帐套");
    const QString id = QString::number(data.largest);
    const QString confirmed = QStringLiteral("Select * From B_BidList Where ItemID=%1 and  BidAffirm=True").arg(id);
    std::printf("projects in the file: %d; largest set %d holds %d\n", n, data.largest,
                data.counts[data.itemIds.indexOf(data.largest)]);
    resetPeakMemory();

    // Opening the management window until its grid and footers are ready; the last one
    // opened stays for the steps below.
    TFrmBidBuild *build = nullptr;
    QString totals;
    const Figures open = measure(
        [&] {
            delete build;
            build = new TFrmBidBuild(benchSession());
            build->show();
            totals = footers(build->cxGridBidBuild);
        },
        Rounds);
    report(QStringLiteral("open management (%1 rows + footers)").arg(build->cxGridBidBuild->rowCount()), open,
           shell(file, confirmed, Rounds));
    std::printf("  footers: %s\n", qPrintable(totals));

    // Searches in the search window.
    auto *find = new TFrmBidFind(benchSession(), build->BidList());
    find->show();
    QApplication::processEvents(); // the first paint of the empty window is not part of a search
    find->ComBoxZD->setCurrentText(QStringLiteral("工程名称"));
    find->TxtFindtext->setText(QStringLiteral("桥梁"));
    const Figures keyword = measure([&] { find->BtnOK->click(); }, Rounds);
    report(QStringLiteral("keyword search (%1 rows)").arg(find->cxGridBidFind->rowCount()), keyword,
           shell(file, confirmed + QStringLiteral(" and ProjectName like '%桥梁%'"), Rounds));
    find->ChBDate->click();
    const QDate from = Clock::today().addMonths(-1), to = Clock::today();
    find->DatePStart->setDate(from);
    find->DatePEnd->setDate(to);
    const Figures dates = measure([&] { find->BtnOK->click(); }, Rounds);
    report(QStringLiteral("date search (%1 rows)").arg(find->cxGridBidFind->rowCount()), dates,
           shell(file,
                 confirmed
                     + QStringLiteral(" and BidDate>='%1' and BidDate<='%2'")
                           .arg(from.toString(Qt::ISODate), to.toString(Qt::ISODate)),
                 Rounds));
    delete find;

    // A summary by person over a year.
    auto *sum = new TFrmBidSUM(benchSession());
    sum->show();
    QApplication::processEvents();
    const QDate yearAgo = Clock::today().addYears(-1);
    sum->DatePStart->setDate(yearAgo);
    sum->DatePEnd->setDate(to);
    sum->TxtFindtext->setText(QStringLiteral("王建国"));
    const Figures person = measure([&] { sum->BtnSUM->click(); }, Rounds);
    report(QStringLiteral("summary by person (%1 rows)").arg(sum->cxGridBidSUM->rowCount()), person,
           shell(file,
                 QStringLiteral("Select * From B_BidList where ItemID=%1 and Transactor='王建国'"
                                " and BidDate>='%2' and BidDate<='%3'")
                     .arg(id, yearAgo.toString(Qt::ISODate), to.toString(Qt::ISODate)),
                 Rounds));
    std::printf("  footers: %s\n", qPrintable(footers(sum->cxGridBidSUM)));
    delete sum;

    // Saving one project in the editor until the grid and the footers show it, each round
    // with new values; the shell runs the editor's statement with new values each round too.
    Dataset *list = build->BidList();
    list->MoveTo(list->RecordCount() / 2);
    const QString projectId = list->AsString(QStringLiteral("ID"));
    QString before, after;
    Figures save;
    for (int i = 0; i < Rounds; ++i) {
        auto *editor = new TFrmAddEditBid(benchSession(), list, 2);
        editor->show();
        QApplication::processEvents();
        editor->TxtGcCost->setText(QString::number(123456.789 + i));
        editor->TxtYWTC->setText(QString::number(7777 + i));
        before = footer(build->cxGridBidBuild, QStringLiteral("GcCost"));
        const Figures one = measure(
            [&] {
                editor->BtnOK->click();
                after = footer(build->cxGridBidBuild, QStringLiteral("GcCost"));
            },
            1);
        save.wall = std::min(save.wall, one.wall);
        save.cpu = std::min(save.cpu, one.cpu);
        delete editor;
    }
    report(QStringLiteral("save project until grid + footers show it"), save,
           shellFigures(
               file,
               [&](int i) {
                   return QStringLiteral(
                              "UPDATE B_BidList SET GcCode='ZJ-%2', BuildUnits='建设局', ProjectName='工程%2',"
                              " BuildType='市政', Transactor='王建国', BidDate='2026-01-01', ZGHSR='张伟',"
                              " SWBR='杨静', JSBR='周敏', GcCost=%2.5, YWTC=%2, TBF=NULL, YSTBF=1000,"
                              " Memo='' WHERE ID=%1")
                       .arg(projectId)
                       .arg(900 + i);
               },
               Rounds));
    std::printf("  price footer %s -> %s; messages shown: %d\n", qPrintable(before), qPrintable(after),
                session.messages);
    delete build;
    std::printf("peak memory of the windows (VmHWM) %ld kB\n", MemoryKb("VmHWM:"));
    return 0;
}
