// Prepares and exports to PDF a list of N bid projects (10 000 and 100 000 rows by
// default) and prints the time per stage, per page and the peak memory, beside the
// time raw sqlite3 takes to read the same rows.
#include "Dataset.h"
#include "Report.h"
#include <QApplication>
#include <QElapsedTimer>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include "LetterData.h"
#include <cstdio>
#include <sqlite3.h>
#include <ctime>
#include <sys/resource.h>

namespace {
double cpuMs()
{
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

long currentKb()
{
    FILE *f = std::fopen("/proc/self/statm", "r");
    long pages = 0, resident = 0;
    if (f) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2)
            resident = 0;
        std::fclose(f);
    }
    return resident * 4;
}

const char *kTemplate = R"(<korvel-report version="1">
 <page landscape="1"/>
 <band kind="PageHeader" height="12"><text x="0" y="0" w="277" h="10" font-size="16" bold="1" halign="center">投标项目一览表</text></band>
 <band kind="ColumnHeader" height="7">
  <text x="0" y="0" w="25" h="7" frame="LTRB">工程编号</text><text x="25" y="0" w="80" h="7" frame="LTRB">工程名称</text>
  <text x="105" y="0" w="60" h="7" frame="LTRB">建设单位</text><text x="165" y="0" w="25" h="7" frame="LTRB">开标日期</text>
  <text x="190" y="0" w="30" h="7" frame="LTRB">业务主办人</text><text x="220" y="0" w="30" h="7" frame="LTRB">投标报价</text>
  <text x="250" y="0" w="27" h="7" frame="LTRB">计提绩效</text>
 </band>
 <band kind="GroupHeader" height="7" condition="[bid.&quot;Transactor&quot;]"><text x="0" y="0" w="277" h="7" bold="1">业务主办人：[bid."Transactor"]</text></band>
 <band kind="MasterData" height="6" source="bid">
  <text x="0" y="0" w="25" h="6" frame="LTRB">[bid."GcCode"]</text><text x="25" y="0" w="80" h="6" frame="LTRB">[bid."ProjectName"]</text>
  <text x="105" y="0" w="60" h="6" frame="LTRB">[bid."BuildUnits"]</text><text x="165" y="0" w="25" h="6" frame="LTRB">[bid."BidDate"]</text>
  <text x="190" y="0" w="30" h="6" frame="LTRB">[bid."Transactor"]</text>
  <text x="220" y="0" w="30" h="6" frame="LTRB" halign="right" format="#,##0.000">[bid."GcCost"]</text>
  <text x="250" y="0" w="27" h="6" frame="LTRB" halign="right" format="#,##0.00">[bid."YWTC"]</text>
 </band>
 <band kind="GroupFooter" height="7"><text x="0" y="0" w="220" h="7" halign="right">小计（[COUNT()] 个）：</text>
  <text x="220" y="0" w="30" h="7" halign="right" format="#,##0.000">[SUM(bid."GcCost")]</text></band>
 <band kind="Summary" height="7"><text x="0" y="0" w="220" h="7" halign="right">合计（[COUNT()] 个）：</text>
  <text x="220" y="0" w="30" h="7" halign="right" format="#,##0.000">[SUM(bid."GcCost")]</text></band>
 <band kind="PageFooter" height="7"><text x="0" y="0" w="277" h="7" halign="center">第 [Page] 页 共 [TotalPages] 页</text></band>
</korvel-report>)";

double rawSqliteMs(const QString &file)
{
    QElapsedTimer t;
    t.start();
    sqlite3 *db = nullptr;
    sqlite3_open_v2(file.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt *st = nullptr;
    sqlite3_prepare_v2(db, "SELECT * FROM bid ORDER BY Transactor, ID", -1, &st, nullptr);
    long long bytes = 0;
    while (sqlite3_step(st) == SQLITE_ROW)
        for (int c = 0; c < sqlite3_column_count(st); ++c)
            bytes += sqlite3_column_bytes(st, c);
    sqlite3_finalize(st);
    sqlite3_close(db);
    return t.nsecsElapsed() / 1e6 + (bytes < 0 ? 1 : 0);
}
} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QList<int> sizes;
    for (int i = 1; i < argc; ++i)
        sizes << QString::fromLatin1(argv[i]).toInt();
    if (sizes.isEmpty())
        sizes = {10000, 100000};
    QTemporaryDir dir;
    std::printf("%8s %6s %9s %9s %9s %9s %9s %8s %10s %10s\n", "rows", "pages", "sqlite ms", "load ms", "prep ms",
                "pdf ms", "ms/page", "pdf MB", "model MB", "peak MB");
    std::printf("(times are wall clock; cpu = processor time of prepare+pdf)\n");
    for (int n : sizes) {
        const QString file = dir.filePath(QStringLiteral("bench%1.db").arg(n));
        {
            QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "gen");
            db.setDatabaseName(file);
            db.open();
            QSqlQuery q(db);
            q.exec("CREATE TABLE bid (ID INTEGER PRIMARY KEY, GcCode TEXT, ProjectName TEXT, BuildUnits TEXT,"
                   " BidDate TEXT, Transactor TEXT, GcCost REAL, YWTC REAL)");
            db.transaction();
            q.prepare("INSERT INTO bid VALUES (?,?,?,?,?,?,?,?)");
            const char *people[] = {"张三", "李四", "王五", "赵六", "孙七"};
            for (int i = 1; i <= n; ++i) {
                q.addBindValue(i);
                q.addBindValue(QStringLiteral("TB%1").arg(i, 6, 10, QChar('0')));
                q.addBindValue(QStringLiteral("城南第%1号住宅楼及配套工程").arg(i));
                q.addBindValue(QStringLiteral("市城市建设投资有限公司"));
                q.addBindValue(QStringLiteral("2009-%1-%2").arg(1 + i % 12, 2, 10, QChar('0')).arg(1 + i % 28, 2, 10, QChar('0')));
                q.addBindValue(QString::fromUtf8(people[i % 5]));
                q.addBindValue(100.125 + i % 1000);
                q.addBindValue(50.5 + i % 100);
                q.exec();
            }
            db.commit();
        }
        QSqlDatabase::removeDatabase("gen");
        const double sqliteMs = rawSqliteMs(file);

        {
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "bench");
        db.setDatabaseName(file);
        db.open();
        QElapsedTimer t;
        t.start();
        Dataset data;
        data.Open("bench", "SELECT * FROM bid ORDER BY Transactor, ID");
        const double loadMs = t.nsecsElapsed() / 1e6;

        const long before = currentKb();
        Report r;
        r.RegisterDataSource("bid", &data);
        rpt::Template tpl;
        QString err;
        if (!rpt::loadTemplateFromData(kTemplate, &tpl, &err)) {
            std::printf("template: %s\n", qPrintable(err));
            return 1;
        }
        r.setTemplate(tpl);
        t.restart();
        const double cpu0 = cpuMs();
        const int pages = r.Prepare().pageCount();
        const double prepMs = t.nsecsElapsed() / 1e6;
        const long modelKb = currentKb() - before;
        const QString pdf = dir.filePath(QStringLiteral("bench%1.pdf").arg(n));
        t.restart();
        r.ExportPdf(pdf);
        const double pdfMs = t.nsecsElapsed() / 1e6;
        const double cpu = cpuMs() - cpu0;
        std::printf("%8d %6d %9.1f %9.1f %9.1f %9.1f %9.2f %8.2f %10.1f %10.1f\n", n, pages, sqliteMs, loadMs, prepMs,
                    pdfMs, (prepMs + pdfMs) / pages, QFileInfo(pdf).size() / 1048576.0, modelKb / 1024.0,
                    MemoryKb("VmHWM:") / 1024.0);
        std::printf("%8s cpu %.1f ms = %.2f ms/page, %.1f ms per 1 000 rows; raw sqlite3 read = %.1f%% of it\n", "", cpu,
                    cpu / pages, cpu / n * 1000, 100 * sqliteMs / cpu);
        std::fflush(stdout);
        }
        QSqlDatabase::removeDatabase("bench");
    }
    std::printf("prepare+pdf per 10 000 rows is the figure to watch: it should stay flat as rows grow.\n");
    return 0;
}
