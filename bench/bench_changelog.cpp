// The change log's cost, on the data file and on a throw-away PostgreSQL cluster: saving
// letters and bid prices with the log against the same saves without it (the file's
// connection without its log triggers, the server's trigger disabled), each save its own
// transaction as in the editors; then, with 1 000 000 log rows, one row's history and one
// day's changes as the "修改记录" window reads them.
#include "ADOClass.h"
#include "BenchCluster.h"
#include "BenchRow.h"
#include "ChangeLog.h"
#include "DataCon.h"
#include "DataFile.h"
#include "Database.h"
#include "Messages.h"
#include "Schema.h"
#include "SqlRun.h"
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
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

// The log on or off: the file's connection gets or loses its temporary triggers, the
// server's trigger is enabled or disabled on both tables.
void logging(bool server, bool on)
{
    for (const QString &table : {QStringLiteral("R_RefList"), QStringLiteral("B_BidList")}) {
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

// Best of rounds, alternating without and with the log so that both see the same disk.
void compareSaves(const QString &mode, bool server, int count)
{
    double without = 1e18, with = 1e18;
    for (int round = 0; round < 3; ++round) {
        logging(server, false);
        without = std::min(without, saves(count, round * 2));
        logging(server, true);
        with = std::min(with, saves(count, round * 2 + 1));
    }
    std::printf("%s: %d letter + bid saves  without log %8.1f ms  with log %8.1f ms  ratio %.3f\n", qPrintable(mode),
                count, without, with, with / without);
    bench::row(
        QStringLiteral("changelog: %1, save a letter and a bid price with the log (wall)").arg(mode).toStdString(),
        with / count, without / count, "the same saves without the log", 0, "<= 1.15x", with <= 1.15 * without);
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
    const qlonglong logRows = SqlRun::run(DataFrmCon->ADOConData(), QStringLiteral("SELECT count(*) FROM C_ChangeRow"))
                                  .rows[0][0]
                                  .toLongLong();
    std::printf("%s: %lld log rows  one row's history %.1f ms (%d rows)  a day's changes %.1f ms (%d rows)\n",
                qPrintable(mode), logRows, history, historyRows, day, dayRows);
    bench::row(QStringLiteral("changelog: %1, one row's history in 1 000 000 log rows (wall)").arg(mode).toStdString(),
               history, 0, "-", 0, "<= 100 ms", history <= 100);
    bench::row(QStringLiteral("changelog: %1, a day's changes in 1 000 000 log rows (wall)").arg(mode).toStdString(),
               day, 0, "-", 0, "<= 100 ms", day <= 100);
}

void prepare()
{
    run(QStringLiteral("Insert into B_BidList (ItemID, ProjectName, GcCost) values (1, 'bench', 1)"));
    run(QStringLiteral("Insert into R_Item (Year, YearText, CorpName) values (2026, '2026', 'bench')"));
}
} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int count = argc > 1 ? atoi(argv[1]) : 300;
    const QString only = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QString(); // "file" or "server": that mode alone
    Messages::setHandler([](const MessageRecord &m) {
        std::fprintf(stderr, "said: %s\n", qPrintable(m.text));
        return MsgAnswer::OK;
    });
    QTemporaryDir dir;
    ChangeLog::setOperator(QStringLiteral("bench"));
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
        delete DataFrmCon;
        DataFrmCon = nullptr;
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
        delete DataFrmCon;
        DataFrmCon = nullptr;
    }
    return 0;
}
