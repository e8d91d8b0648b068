// The change log's cost, on the data file and on a throw-away PostgreSQL cluster: the
// user's saves through the editors with the log against the same saves without it (the
// file's connection without its log triggers, the server's trigger disabled); the bare
// statements of those saves the same way; then, with 1 000 000 log rows, one row's history
// and one day's changes as the "修改记录" window reads them.
#include "ADOClass.h"
#include "AddEditBid.h"
#include "AddEditRef.h"
#include "AppPaths.h"
#include "BenchCluster.h"
#include "BenchRow.h"
#include "BidBuild.h"
#include "BidData.h"
#include "ChangeLog.h"
#include "Clock.h"
#include "DataCon.h"
#include "DataCopy.h"
#include "DataFile.h"
#include "Database.h"
#include "Dataset.h"
#include "LetterData.h"
#include "Messages.h"
#include "Referral.h"
#include "Schema.h"
#include "SqlRun.h"
#include "WindowBench.h"
#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <stdexcept>

namespace {
using bench::Cluster;

void run(const QString &sql, const QVariantList &params = {}) { SqlRun::run(DataFrmCon->ADOConData(), sql, params); }

// Wall milliseconds of count saves: a new letter, then a bid's price changed; each its
// own transaction through the program's statement wrapper.
double saves(int count, int round)
{
    QElapsedTimer t;
    t.start();
    for (int i = 0; i < count; ++i) {
        TADOClass q;
        q.SetSQL(QStringLiteral("Insert into R_RefList (ItemID, RefNumber, ProjectName, BuildUnits, Transactor,"
                                " DateStart, SignUpCost, Memo) values (?, ?, ?, ?, ?, ?, ?, ?)"),
                 {1, round * 100000 + i, QStringLiteral("工程%1").arg(i), QStringLiteral("建设单位"),
                  QStringLiteral("张三"), QStringLiteral("2026-03-01"), 100.5, QStringLiteral("备注")});
        q.Execute(q.GetSQL(), QStringLiteral("Add"));
        q.SetSQL(QStringLiteral("Update B_BidList Set GcCost=? Where ID=?"), {1000.0 + round * count + i, 1});
        q.Execute(q.GetSQL(), QStringLiteral("Mod"));
    }
    return t.nsecsElapsed() / 1e6;
}

// The log on or off for every logged table, so that nothing a save touches is logged
// when off: the file's connection gets or loses its temporary triggers, the server's
// trigger is enabled or disabled.
void logging(bool server, bool on)
{
    for (const Schema::Table *t : Schema::loggedTables()) {
        const QString table(t->name);
        if (server) {
            run(QStringLiteral("ALTER TABLE %1 %2 TRIGGER korvel_log")
                    .arg(table, on ? QStringLiteral("ENABLE") : QStringLiteral("DISABLE")));
        } else if (!on) {
            for (const QString &op : {QStringLiteral("I"), QStringLiteral("U"), QStringLiteral("D")})
                run(QStringLiteral("DROP TRIGGER IF EXISTS temp.korvel_log_%1_%2").arg(table, op));
        }
    }
    if (!server && on)
        ChangeLog::install(DataFrmCon->ADOConData());
}

qlonglong logRows()
{
    return SqlRun::run(DataFrmCon->ADOConData(), QStringLiteral("SELECT count(*) FROM C_ChangeRow"))
        .rows[0][0]
        .toLongLong();
}

// Best of rounds, alternating without and with the log so that both see the same disk.
void compareSaves(const QString &mode, bool server, int count)
{
    double without = 1e18, with = 1e18;
    for (int round = 0; round < 3; ++round) {
        // One save after each switch first, untimed: the switch makes the statements be planned again.
        logging(server, false);
        saves(1, 90 + round * 2);
        without = std::min(without, saves(count, round * 2));
        logging(server, true);
        saves(1, 91 + round * 2);
        with = std::min(with, saves(count, round * 2 + 1));
    }
    std::printf("%s: %d letter + bid saves  without log %8.1f ms  with log %8.1f ms  ratio %.3f\n", qPrintable(mode),
                count, without, with, with / without);
    bench::row(QStringLiteral("changelog: %1, bare statements: insert a letter and update a bid price, with the log"
                              " (wall)")
                   .arg(mode)
                   .toStdString(),
               with / count, without / count, "the same statements without the log", 0, "<= 1.15x",
               with <= 1.15 * without);
}

// 1 000 000 rows: 100 000 changes of ten rows over 1 000 days; then one row's history
// and one day's changes, as the window opens them.
void bigLog(const QString &mode, bool server)
{
    const int changes = 100000;
    if (server) {
        run(QStringLiteral("INSERT INTO C_Change (At, UserName, Host)"
                           " SELECT to_char(timestamp '2024-01-01' + (g % 1000) * interval '1 day'"
                           " + (g % 86400) * interval '1 second', 'YYYY-MM-DD HH24:MI:SS'), 'u' || (g % 7), 'pc'"
                           " FROM generate_series(1, %1) g")
                .arg(changes));
        run(QStringLiteral("INSERT INTO C_ChangeRow (ChangeID, TableName, RowKey, Op, Columns)"
                           " SELECT c.ID, 'R_RefList', ((c.ID * 10 + k) % 200000)::text, 'U',"
                           " '{\"ProjectName\":[\"old\",\"new\"]}' FROM C_Change c, generate_series(0, 9) k"));
        run(QStringLiteral("ANALYZE C_Change"));
        run(QStringLiteral("ANALYZE C_ChangeRow"));
    } else {
        run(QStringLiteral("WITH RECURSIVE g(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM g WHERE n < %1)"
                           " INSERT INTO C_Change (At, UserName, Host)"
                           " SELECT strftime('%Y-%m-%d %H:%M:%S', '2024-01-01', (n % 1000) || ' days',"
                           " (n % 86400) || ' seconds'), 'u' || (n % 7), 'pc' FROM g")
                .arg(changes));
        run(QStringLiteral("WITH RECURSIVE k(n) AS (SELECT 0 UNION ALL SELECT n + 1 FROM k WHERE n < 9)"
                           " INSERT INTO C_ChangeRow (ChangeID, TableName, RowKey, Op, Columns)"
                           " SELECT c.ID, 'R_RefList', CAST((c.ID * 10 + k.n) % 200000 AS TEXT), 'U',"
                           " '{\"ProjectName\":[\"old\",\"new\"]}' FROM C_Change c, k"));
        run(QStringLiteral("ANALYZE"));
    }
    const auto best = [](auto step) {
        double ms = 1e18;
        int rows = 0;
        for (int i = 0; i < 5; ++i) {
            QElapsedTimer t;
            t.start();
            rows = step();
            ms = std::min(ms, t.nsecsElapsed() / 1e6);
        }
        return std::pair{ms, rows};
    };
    const auto [history, historyRows] = best([] {
        TADOClass q;
        ChangeLog::openHistory(q, QStringLiteral("R_RefList"), QStringLiteral("12345"));
        return q.Query->RecordCount();
    });
    const auto [day, dayRows] = best([] {
        TADOClass q;
        ChangeLog::Filter f;
        f.from = f.to = QStringLiteral("2025-06-01");
        ChangeLog::open(q, f);
        return q.Query->RecordCount();
    });
    std::printf("%s: %lld log rows  one row's history %.1f ms (%d rows)  a day's changes %.1f ms (%d rows)\n",
                qPrintable(mode), logRows(), history, historyRows, day, dayRows);
    bench::row(QStringLiteral("changelog: %1, one row's history in 1 000 000 log rows (wall)").arg(mode).toStdString(),
               history, 0, "-", 0, "<= 100 ms", history <= 100);
    bench::row(QStringLiteral("changelog: %1, a day's changes in 1 000 000 log rows (wall)").arg(mode).toStdString(),
               day, 0, "-", 0, "<= 100 ms", day <= 100);
}

// --- The user's saves: an editor's OK until the grid shows the row. ---

// One save as the user makes it: the editor opened and filled (not timed), then OK until
// its events are handled. Returns the timed part, and whether the grid shows the row.
struct Save {
    WindowBench::Figures took;
    bool shown = false;
};

Save timed(const std::function<void()> &ok, const std::function<bool()> &shown)
{
    const double cpu = WindowBench::cpuNow();
    QElapsedTimer t;
    t.start();
    ok();
    QApplication::processEvents();
    Save s;
    s.took.wall = WindowBench::seconds(t);
    s.took.cpu = WindowBench::cpuNow() - cpu;
    s.shown = shown();
    return s;
}

// Rounds of `perRound` saves, without and with the log in turn (each round swaps which
// goes first, so that a drift over the run falls on both); best round of each. Between
// the rounds the log's row count shows that the switch took: no row without the log, one
// per save at least with it.
void compareUserSaves(const QString &mode, const QString &what, bool server, int rounds, int perRound,
                      const std::function<Save(int)> &save)
{
    WindowBench::Figures without, with;
    QString failed;
    int seq = 0;
    for (int round = 0; round < rounds; ++round) {
        for (const bool on : {round % 2 == 1, round % 2 == 0}) {
            logging(server, on);
            // Switching the log changes the schema: the first save plans its statements again,
            // which an office whose log stays on never pays on each save.
            save(seq++);
            const qlonglong before = logRows();
            WindowBench::Figures sum{0, 0};
            for (int i = 0; i < perRound; ++i) {
                const Save s = save(seq++);
                sum.wall += s.took.wall;
                sum.cpu += s.took.cpu;
                if (!s.shown && failed.isEmpty())
                    failed = QStringLiteral("the grid did not show save %1").arg(seq);
            }
            const qlonglong logged = logRows() - before;
            if ((on ? logged < perRound : logged != 0) && failed.isEmpty())
                failed = QStringLiteral("%1 log rows for %2 saves %3 the log")
                             .arg(logged)
                             .arg(perRound)
                             .arg(on ? QStringLiteral("with") : QStringLiteral("without"));
            WindowBench::Figures &best = on ? with : without;
            best.wall = std::min(best.wall, sum.wall);
            best.cpu = std::min(best.cpu, sum.cpu);
        }
    }
    logging(server, true);
    const double ours = with.wall * 1e3 / perRound, reference = without.wall * 1e3 / perRound;
    std::printf("%s: %s, %d rounds of %d  without log %.2f ms  with log %.2f ms  ratio %.3f"
                "  | cpu %.2f ms / %.2f ms  ratio %.3f\n",
                qPrintable(mode), qPrintable(what), rounds, perRound, reference, ours, ours / reference,
                without.cpu * 1e3 / perRound, with.cpu * 1e3 / perRound, with.cpu / without.cpu);
    QString step = QStringLiteral("changelog: %1, %2, with the log (wall)").arg(mode, what);
    if (!failed.isEmpty())
        step += QStringLiteral(" FAILED: ") + failed; // said in the table rather than hidden
    bench::row(step.toStdString(), ours, reference, "the same save without the log", 0, "<= 1.15x",
               failed.isEmpty() && ours <= 1.15 * reference);
}

// The program's connection on a filled data file, or on a new database of the cluster that
// the file is copied into and set up as the office's server is (copy, then upgrade).
void openData(const QString &file, Cluster *cluster, const QString &database)
{
    qputenv("KORVEL_DB_PASSWORD", "$Mirtal$"); // the fill's data file password
    if (cluster) {
        const QString uri = cluster->newDatabase(database);
        QList<DataCopy::TableTotals> totals;
        QStringList waiting;
        QString error;
        if (!DataCopy::copy(file, uri, QStringLiteral("$Mirtal$"), &totals, &error)
            || !DataFile::upgradeServer(uri, &waiting, &error))
            throw std::runtime_error(error.toStdString());
        qputenv("KORVEL_DATABASE", uri.toUtf8());
    } else {
        qunsetenv("KORVEL_DATABASE");
    }
    DataFrmCon = new TDataFrmCon;
    DataFrmCon->DataPath = file;
    DataFrmCon->ADOConData();
}

void closeData()
{
    delete DataFrmCon;
    DataFrmCon = nullptr;
}

// New letters through the letter editor into a register of `letters` letters.
void letterSaves(const QString &mode, const QString &dir, Cluster *cluster, int letters, int rounds, int perRound)
{
    const QString file = dir + QStringLiteral("/letters.mdb");
    Session &session = WindowBench::benchSession();
    session.letters.id = FillLetters(file, letters);
    session.letters.year = 2009;
    session.letters.name = QStringLiteral("浙江某某建设集团有限公司");
    openData(file, cluster, QStringLiteral("letters"));
    {
        TFrmReferral reg(session);
        reg.show();
        QApplication::processEvents();
        DataGrid *grid = reg.cxGridRefItem;
        compareUserSaves(mode, QStringLiteral("save a letter in its editor until the grid shows it"),
                         cluster != nullptr, rounds, perRound, [&](int seq) {
                             TFrmAddEditRef editor(session, reg.RefList(), 1);
                             editor.show();
                             QApplication::processEvents();
                             const QString name = QStringLiteral("修改记录测试工程%1").arg(seq);
                             editor.TxtName->setText(name);
                             editor.TxtUnit->setText(QStringLiteral("某某建设单位"));
                             const int before = grid->rowCount();
                             return timed([&] { editor.BtnOK->click(); },
                                          [&] {
                                              return grid->rowCount() == before + 1
                                                  && WindowBench::cell(grid, before, QStringLiteral("ProjectName"))
                                                  == name;
                                          });
                         });
    }
    closeData();
}

// A bid's price and its people changed through the bid editor, in the largest set of
// `projects` projects.
void bidSaves(const QString &mode, const QString &dir, Cluster *cluster, int projects, int rounds, int perRound)
{
    const QString file = dir + QStringLiteral("/bids.mdb");
    const BidData data = FillBids(file, projects);
    Session &session = WindowBench::benchSession();
    session.bids.id = data.largest;
    session.bids.year = Clock::today().year();
    session.bids.name = QStringLiteral("最大的帐套");
    openData(file, cluster, QStringLiteral("bids"));
    {
        TFrmBidBuild build(session);
        build.show();
        QApplication::processEvents();
        DataGrid *grid = build.cxGridBidBuild;
        Dataset *list = build.BidList();
        const int row = list->RecordCount() / 2;
        const QStringList people{QStringLiteral("王建国"), QStringLiteral("李晓明"), QStringLiteral("陈立新"),
                                 QStringLiteral("周敏")};
        compareUserSaves(
            mode, QStringLiteral("save a bid's price and people in its editor until the grid shows it"),
            cluster != nullptr, rounds, perRound, [&](int seq) {
                list->MoveTo(row);
                TFrmAddEditBid editor(session, list, 2);
                editor.show();
                QApplication::processEvents();
                const QString price = WindowBench::cell(grid, row, QStringLiteral("GcCost"));
                const QString handler = people[seq % people.size()], writer = people[(seq + 1) % people.size()];
                editor.TxtGcCost->setText(QString::number(1000 + seq) + QStringLiteral(".5"));
                editor.CBXTransactor->setEditText(handler);
                editor.CBXSWBR->setEditText(writer);
                return timed([&] { editor.BtnOK->click(); },
                             [&] {
                                 return WindowBench::cell(grid, row, QStringLiteral("GcCost")) != price
                                     && WindowBench::cell(grid, row, QStringLiteral("Transactor")) == handler
                                     && WindowBench::cell(grid, row, QStringLiteral("SWBR")) == writer;
                             });
            });
    }
    closeData();
}

void prepare()
{
    run(QStringLiteral("Insert into B_BidList (ItemID, ProjectName, GcCost) values (1, 'bench', 1)"));
    run(QStringLiteral("Insert into R_Item (Year, YearText, CorpName) values (2026, '2026', 'bench')"));
}
} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int count = argc > 1 ? atoi(argv[1]) : 300;
    const QString only = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QString(); // "file" or "server": that mode alone
    // A register and a bid set of an office's size; saves per round and rounds of each.
    const int letters = 5000, projects = 20000, rounds = 6, perRound = 20;
    int said = 0;
    Messages::setHandler([&said](const MessageRecord &m) {
        std::fprintf(stderr, "said: %s\n", qPrintable(m.text));
        ++said;
        return MsgAnswer::Yes;
    });
    QTemporaryDir dir;
    AppPaths::setAppDir(dir.path());
    ChangeLog::setOperator(QStringLiteral("bench"));
    WindowBench::benchSession().rights = Permissions::parse(QStringLiteral("P2=1\r\nP3=1\r\nP14=1\r\nP15=1\r\nP17=1"));
    if (only != u"server") {
        QString error;
        const QString file = dir.filePath(QStringLiteral("Data.mdb"));
        qunsetenv("KORVEL_DATABASE");
        if (!DataFile::create(file, QStringLiteral("bench"), QStringLiteral("admin"), QStringLiteral("admin"), &error))
            throw std::runtime_error(error.toStdString());
        qputenv("KORVEL_DB_PASSWORD", "bench");
        DataFrmCon = new TDataFrmCon;
        DataFrmCon->DataPath = file;
        prepare();
        compareSaves(QStringLiteral("data file"), false, count);
        bigLog(QStringLiteral("data file"), false);
        closeData();
        letterSaves(QStringLiteral("data file"), dir.path(), nullptr, letters, rounds, perRound);
        bidSaves(QStringLiteral("data file"), dir.path(), nullptr, projects, rounds, perRound);
    }
    if (only != u"file") {
        Cluster cluster(dir.filePath(QStringLiteral("pg")));
        QString error;
        if (!DataFile::createServer(cluster.uri, QStringLiteral("admin"), QStringLiteral("admin"), &error))
            throw std::runtime_error(error.toStdString());
        qputenv("KORVEL_DATABASE", cluster.uri.toUtf8());
        DataFrmCon = new TDataFrmCon;
        prepare();
        compareSaves(QStringLiteral("server"), true, count);
        bigLog(QStringLiteral("server"), true);
        closeData();
        letterSaves(QStringLiteral("server"), dir.path(), &cluster, letters, rounds, perRound);
        bidSaves(QStringLiteral("server"), dir.path(), &cluster, projects, rounds, perRound);
    }
    std::printf("messages shown: %d\n", said);
    return 0;
}
