// The bid statistics chart on the largest set of the bid data: every condition drawn from
// the database, against the sqlite3 shell running the same statements on the same file.
#include "AppPaths.h"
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
    QComboBox *items() const { return CBXItem; }
    QComboBox *kinds() const { return CBXSumIF; }
    StatChart *chart() const { return m_chart; }
};
} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    const int n = argc > 1 ? atoi(argv[1]) : 100000;
    QTemporaryDir dir;
    AppPaths::setAppDir(dir.path());
    const QString file = AppPaths::dataFile();
    const BidData data = FillBids(file, n);
    int messages = 0;
    Messages::setHandler([&](const MessageRecord &) {
        ++messages;
        return MsgAnswer::OK;
    });
    DataFrmCon = new TDataFrmCon;
    DataFrmCon->DataPath = file;
    DataFrmCon->ADOConData();
    const int position = int(data.itemIds.indexOf(data.largest));
    std::printf("projects in the file: %d; largest set %d holds %d\n", n, data.largest, data.counts[position]);

    Chart w;
    w.show();
    w.items()->setCurrentIndex(position);
    const QString id = QString::number(data.largest);
    const char *columns[] = {"Transactor", "Transactor", "Transactor", "Transactor", "SWBR", "SWBR", "JSBR", "JSBR"};
    for (int kind = 0; kind < 9; ++kind) {
        const double ours = WindowBench::ours([&] { w.DrawChart(kind); }, Rounds); // marks placed too
        QString sql;
        if (kind < 8) {
            sql = QStringLiteral("Select * From B_BidList Where ItemID=%1 and BidAffirm=True Order BY %2")
                      .arg(id, QLatin1String(columns[kind]));
        } else {
            for (int m = 1; m <= 12; ++m)
                sql += QStringLiteral("Select Sum(GcCost) as Sum_Cost From B_BidList Where ItemID=%1 and BidAffirm=True"
                                      " and CAST(strftime('%m',BidDate) AS INTEGER)=%2;")
                           .arg(id)
                           .arg(m);
        }
        const double shell = ShellSeconds(file, sql, Rounds);
        WindowBench::report(
            QStringLiteral("%1 (%2 points)").arg(w.kinds()->itemText(kind)).arg(w.chart()->points().size()), ours,
            shell);
    }
    std::printf("messages shown: %d\n", messages);
    return 0;
}
