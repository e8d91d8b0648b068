// Exports to PDF a list of N bid projects (10 000 and 100 000 rows by default) through
// the report engine, and in the same run paints the same cells (text and frame, same
// fonts, same page geometry) with a bare QPdfWriter, so the engine's overhead over the
// drawing itself shows. Then previews the shipped letter ledger over the largest N
// letters: laid out whole, shown, paged to the end and searched, against the layout alone.
// Each step runs in a child process of its own, so that its resident peak is its own.
#include "BenchRow.h"
#include "Dataset.h"
#include "LetterData.h"
#include "PageModel.h"
#include "PreviewWindow.h"
#include "Report.h"
#include <QApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QFontMetricsF>
#include <QPainter>
#include <QPdfWriter>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>

namespace {

// The layout is in millimetres on landscape A4. The column widths add up to 277, the page width of
// 297 less two 10 mm margins. Rows are grouped by Transactor, each group closes with its count and
// sum, and the summary band gives the totals over all rows.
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

// Builds the bid table in its own "gen" connection. GcCode is TB followed by i padded to six
// digits (i = 42 gives TB000042), the month and day cycle by i % 12 and i % 28, and Transactor
// cycles through five people by i % 5.
void fill(const QString &file, int n)
{
    QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "gen");
    db.setDatabaseName(file);
    db.open();
    QSqlQuery q(db);
    q.exec("CREATE TABLE bid (ID INTEGER PRIMARY KEY, GcCode TEXT, ProjectName TEXT, BuildUnits TEXT,"
           " BidDate TEXT, Transactor TEXT, GcCost REAL, YWTC REAL)");
    // All n inserts go into one transaction, so they are committed once.
    db.transaction();
    q.prepare("INSERT INTO bid VALUES (?,?,?,?,?,?,?,?)");
    const char *people[] = {"张三", "李四", "王五", "赵六", "孙七"};
    for (int i = 1; i <= n; ++i) {
        q.addBindValue(i);
        q.addBindValue(QStringLiteral("TB%1").arg(i, 6, 10, QChar('0')));
        q.addBindValue(QStringLiteral("城南第%1号住宅楼及配套工程").arg(i));
        q.addBindValue(QStringLiteral("市城市建设投资有限公司"));
        q.addBindValue(
            QStringLiteral("2009-%1-%2").arg(1 + i % 12, 2, 10, QChar('0')).arg(1 + i % 28, 2, 10, QChar('0')));
        q.addBindValue(QString::fromUtf8(people[i % 5]));
        q.addBindValue(100.125 + i % 1000);
        q.addBindValue(50.5 + i % 100);
        q.exec();
    }
    db.commit();
}

// The template's cells painted straight onto a QPdfWriter: landscape A4, 10 mm margins,
// title, column header, a group line per person, framed data rows, page footer.
int barePdf(Dataset &data, const QString &path)
{
    // The page layout has no margins; the 10 mm margins are added by hand through left and top.
    QPdfWriter w(path);
    w.setResolution(600);
    w.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Landscape, QMarginsF()));
    QPainter p(&w);
    // Device units per millimetre: 600 / 25.4, about 23.6.
    const double k = w.resolution() / 25.4;
    QFont normal = rpt::makeFont({QStringLiteral("Arial"), 10});
    QFont bold = normal;
    bold.setBold(true);
    QFont title = rpt::makeFont({QStringLiteral("Arial"), 16, true});
    // The metrics are taken against the writer, so advances and ascent come out in the same device
    // units as the coordinates.
    const QFontMetricsF fm(normal, &w);
    // Mirrors the template's seven columns. Numeric columns are printed with a fixed number of
    // decimals.
    const struct {
        double x, w;
        const char *field, *caption;
        int decimals; // -1: text
    } cols[] = {{0, 25, "GcCode", "工程编号", -1},         {25, 80, "ProjectName", "工程名称", -1},
                {105, 60, "BuildUnits", "建设单位", -1},   {165, 25, "BidDate", "开标日期", -1},
                {190, 30, "Transactor", "业务主办人", -1}, {220, 30, "GcCost", "投标报价", 3},
                {250, 27, "YWTC", "计提绩效", 2}};
    // Field indexes are looked up once here, outside the row loop.
    int colIndex[7];
    for (int c = 0; c < 7; ++c)
        colIndex[c] = data.FieldIndex(QString::fromLatin1(cols[c].field));
    // bottom is 193 mm: the 210 mm page height less the 10 mm margin and the 7 mm footer. Each row
    // must end at or above it.
    const double left = 10, top = 10, bottom = 210 - 10 - 7;
    int page = 0;
    double y = 0;
    QList<QLineF> frames;
    // Text sits 0.5 mm inside the cell, measured from the left edge or, when right-aligned, from
    // the right edge. The baseline is placed so that the text is centred vertically. The frame's
    // four lines are only collected here and drawn once for each page.
    auto cell = [&](double x, double yy, double wd, double h, const QString &text, bool right) {
        const double tx = right ? (left + x + wd - 0.5) * k - fm.horizontalAdvance(text) : (left + x + 0.5) * k;
        p.drawText(QPointF(tx, (yy + h / 2) * k + (fm.ascent() - fm.descent()) / 2), text);
        const QRectF r((left + x) * k, yy * k, wd * k, h * k);
        frames << QLineF(r.topLeft(), r.topRight()) << QLineF(r.topRight(), r.bottomRight())
               << QLineF(r.bottomRight(), r.bottomLeft()) << QLineF(r.bottomLeft(), r.topLeft());
    };
    // Draws the page number and flushes the collected frames, so it has to run before the writer
    // moves on to a new page.
    auto endPage = [&] {
        p.setFont(normal);
        p.drawText(QRectF(left * k, bottom * k, 277 * k, 7 * k), Qt::AlignCenter, QStringLiteral("第 %1 页").arg(page));
        p.drawLines(frames);
        frames.clear();
    };
    // Closes the previous page unless this is the first. The title goes in the top 10 mm and the
    // column header at 22 mm, so data starts at 29 mm.
    auto newPage = [&] {
        if (page > 0) {
            endPage();
            w.newPage();
        }
        ++page;
        p.setFont(title);
        p.drawText(QRectF(left * k, top * k, 277 * k, 10 * k), Qt::AlignCenter, QStringLiteral("投标项目一览表"));
        p.setFont(normal);
        y = top + 12;
        for (const auto &c : cols)
            cell(c.x, y, c.w, 7, QString::fromUtf8(c.caption), false);
        y += 7;
    };
    newPage();
    QString group;
    // The rows arrive ordered by Transactor, so a group line is drawn only where the person
    // changes.
    for (int row = 0; row < data.RecordCount(); ++row) {
        const QString person = data.ValueAt(row, colIndex[4]).toString();
        if (person != group) {
            // 13 mm is room for the 7 mm group line plus one 6 mm row, so a group line is never
            // left alone at the foot of a page.
            if (y + 13 > bottom)
                newPage();
            p.setFont(bold);
            p.drawText(QPointF((left + 0.5) * k, (y + 5) * k), QStringLiteral("业务主办人：") + person);
            p.setFont(normal);
            y += 7;
            group = person;
        }
        if (y + 6 > bottom)
            newPage();
        for (int c = 0; c < 7; ++c) {
            const QVariant v = data.ValueAt(row, colIndex[c]);
            cell(cols[c].x, y, cols[c].w, 6,
                 cols[c].decimals < 0 ? v.toString() : QString::number(v.toDouble(), 'f', cols[c].decimals),
                 cols[c].decimals >= 0);
        }
        y += 6;
    }
    // The last page is closed here too. The returned count is the number of pages opened.
    endPage();
    return page;
}

// One size, in a process of its own: prints "measured" and the figures for the parent.
int measure(int n)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("bench.db"));
    fill(file, n);
    // The fill's connection handle went out of scope when fill returned, so the "gen" connection
    // can be removed.
    QSqlDatabase::removeDatabase("gen");
    QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "bench");
    db.setDatabaseName(file);
    db.open();
    Dataset data;
    // The ordering by Transactor keeps each group's rows together for the group bands.
    data.Open("bench", "SELECT * FROM bid ORDER BY Transactor, ID");
    Report r;
    r.RegisterDataSource("bid", &data);
    rpt::Template tpl;
    QString err;
    // Returning early prints no "measured" line, which the parent then reports as a failed size.
    if (!rpt::loadTemplateFromData(kTemplate, &tpl, &err)) {
        std::fprintf(stderr, "template: %s\n", qPrintable(err));
        return 1;
    }
    r.setTemplate(tpl);

    // The timed span and the peak cover ExportPdf alone.
    bench::resetPeak();
    QElapsedTimer t;
    t.start();
    double cpu0 = bench::cpuMs();
    const QString pdf = dir.filePath(QStringLiteral("engine.pdf"));
    if (!r.ExportPdf(pdf)) {
        std::fprintf(stderr, "export: %s\n", qPrintable(r.lastError()));
        return 1;
    }
    const double oursCpu = bench::cpuMs() - cpu0, oursWall = t.nsecsElapsed() / 1e6;
    const double peak = bench::peakMb();
    const int pages = r.prepared().pageCount();

    // The layout alone, every page handed to a sink that drops it.
    cpu0 = bench::cpuMs();
    // The sink accepts every page and keeps none. Only CPU is taken, and it goes to stderr, which
    // the parent forwards.
    r.streamPages([](const rpt::PageModel &, const rpt::Page &) { return true; });
    std::fprintf(stderr, "%d rows: layout alone %.1f ms cpu\n", n, bench::cpuMs() - cpu0);
    const QString bare = dir.filePath(QStringLiteral("bare.pdf"));
    t.restart();
    cpu0 = bench::cpuMs();
    // The bare painter reads the same opened dataset, so the two runs paint the same rows in the
    // same order.
    const int barePages = barePdf(data, bare);
    const double bareCpu = bench::cpuMs() - cpu0, bareWall = t.nsecsElapsed() / 1e6;
    // Copies are made before the temporary directory is removed on return.
    if (qEnvironmentVariableIsSet("BENCH_REPORT_KEEP")) { // for looking into the files
        QFile::copy(pdf, qEnvironmentVariable("BENCH_REPORT_KEEP") + "/engine.pdf");
        QFile::copy(bare, qEnvironmentVariable("BENCH_REPORT_KEEP") + "/bare.pdf");
    }
    // Eleven fields: the tag, rows, engine pages, engine CPU, engine wall, peak MB, bare pages,
    // bare CPU, bare wall, and the two file sizes in MB. The parent checks the count and reads
    // them by position.
    std::printf("measured %d %d %.1f %.1f %.1f %d %.1f %.1f %.2f %.2f\n", n, pages, oursCpu, oursWall, peak, barePages,
                bareCpu, bareWall, QFileInfo(pdf).size() / 1048576.0, QFileInfo(bare).size() / 1048576.0);
    return 0;
}
// The letter ledger previewed, in a process of its own: prints "ledger" and the figures.
int measureLedger(int n)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("letters.db"));
    // The returned set is the ItemID that the ledger statement binds.
    const int set = FillLetters(file, n);
    QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "ledger");
    db.setDatabaseName(file);
    db.open();
    // The print window's statement: the set's letters by handler, date and number.
    Dataset data;
    data.Open("ledger", "SELECT * FROM R_RefList WHERE ItemID=? ORDER BY Transactor, DateStart, RefNumber, ID", {set});
    Report r;
    // Registered under the data source name that the ledger template uses.
    r.RegisterDataSource(QStringLiteral("frxDBDatasetGroup"), &data);
    // Answers the company-name variable. Any other name gets nullopt.
    r.setValueRequest([](const QString &name) -> std::optional<QVariant> {
        if (name == u"{公司名称}")
            return QStringLiteral("某建设公司");
        return std::nullopt;
    });
    if (!r.LoadFromFile(QStringLiteral(KORVEL_SOURCE_DIR "/resources/Report/介绍信登记台帐.fr3"))) {
        std::fprintf(stderr, "ledger template: %s\n", qPrintable(r.lastError()));
        return 1;
    }

    // The layout alone, every page handed to a sink that drops it: what keeping them adds.
    bench::resetPeak();
    double cpu0 = bench::cpuMs();
    r.streamPages([](const rpt::PageModel &, const rpt::Page &) { return true; });
    const double layoutCpu = bench::cpuMs() - cpu0, layoutPeak = bench::peakMb();

    bench::resetPeak();
    cpu0 = bench::cpuMs();
    r.Prepare();
    auto w = std::make_unique<rpt::PreviewWindow>(&r);
    w->show();
    QApplication::processEvents();
    // Jumping to the last page pages the preview through to its end before the CPU time is read.
    w->showPage(w->pageCount() - 1);
    QApplication::processEvents();
    const double previewCpu = bench::cpuMs() - cpu0;
    cpu0 = bench::cpuMs();
    // Searches for a text built from n - 1. Whether it was found is reported as 1 or 0.
    const bool found = w->findNext(QStringLiteral("某市第%1号").arg(n - 1));
    QApplication::processEvents();
    const double findCpu = bench::cpuMs() - cpu0;
    const double peak = bench::peakMb();
    // Nine fields: the tag, letters, pages, preview CPU, search CPU, layout CPU, peak, layout
    // peak, and found. The parent checks for this count.
    std::printf("ledger %d %d %.1f %.1f %.1f %.1f %.1f %d\n", n, w->pageCount(), previewCpu, findCpu, layoutCpu, peak,
                layoutPeak, found ? 1 : 0);
    return 0;
}
} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // A child is started with exactly two arguments, --rows N or --ledger N; every other command
    // line is the parent's.
    if (argc == 3 && qstrcmp(argv[1], "--rows") == 0)
        return measure(atoi(argv[2]));
    if (argc == 3 && qstrcmp(argv[1], "--ledger") == 0)
        return measureLedger(atoi(argv[2]));
    QList<int> sizes;
    for (int i = 1; i < argc; ++i)
        sizes << atoi(argv[i]);
    // Sizes come from the arguments; a non-number is read by atoi as 0.
    if (sizes.isEmpty())
        sizes = {10000, 100000};
    std::printf("%8s %6s %10s %10s %8s | %6s %10s %10s | %7s %7s\n", "rows", "pages", "cpu ms", "wall ms", "peak MB",
                "bare p", "bare cpu", "bare wall", "pdf MB", "bare MB");
    QMap<int, double> perThousand;
    for (int n : sizes) {
        // Each size runs in a fresh child so its peak is its own. Its stderr is passed through,
        // and only the last line of its stdout is parsed, so earlier output does not get in the
        // way.
        QProcess child;
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--rows"), QString::number(n)});
        child.waitForFinished(-1);
        const QStringList f = QString::fromUtf8(child.readAllStandardOutput()).trimmed().split('\n').last().split(' ');
        if (f.size() != 11 || f[0] != u"measured") {
            std::printf("%8d failed\n", n);
            bench::row(QStringLiteral("report %1 rows to PDF").arg(n).toStdString(), 0, 0, "bare QPdfWriter", 0, "runs",
                       false);
            continue;
        }
        const int pages = f[2].toInt(), barePages = f[6].toInt();
        const double cpu = f[3].toDouble(), peak = f[5].toDouble(), bareCpu = f[7].toDouble();
        std::printf("%8d %6d %10.1f %10.1f %8.1f | %6d %10.1f %10.1f | %7.2f %7.2f\n", n, pages, cpu, f[4].toDouble(),
                    peak, barePages, bareCpu, f[8].toDouble(), f[9].toDouble(), f[10].toDouble());
        // CPU milliseconds per 1000 rows: for example, 400 ms at 10 000 rows gives 40.
        perThousand[n] = cpu / n * 1000;
        // Up to 10 000 rows the limit is 800 ms; above that it scales as 5000 ms per 100 000 rows,
        // so 50 000 rows gives 2500 ms. From 100 000 rows on, the peak must also be at most 100
        // MB.
        const double limitMs = n <= 10000 ? 800 : 5000 * n / 100000.0;
        const bool big = n >= 100000;
        const std::string goal = big ? "<= 5000 ms, <= 100 MB" : "<= " + std::to_string(int(limitMs)) + " ms";
        bench::row(QStringLiteral("report %1 rows to PDF (%2 pages)").arg(n).arg(pages).toStdString(), cpu, bareCpu,
                   "bare QPdfWriter, " + std::to_string(barePages) + " pages", peak, goal,
                   cpu <= limitMs && (!big || peak <= 100));
    }
    // QMap keeps its keys sorted, so first is the smallest size and last the largest. A size given
    // twice overwrites its earlier entry. Cost counts as flat when it is within 1.2 times: 40 at
    // the small size and 46 at the large one passes, since 46 <= 48.
    if (perThousand.size() >= 2) {
        const int small = perThousand.firstKey(), large = perThousand.lastKey();
        const double a = perThousand.first(), b = perThousand.last();
        std::printf("cost per 1 000 rows: %.1f ms at %d rows, %.1f ms at %d rows\n", a, small, b, large);
        bench::row(QStringLiteral("report cost per 1000 rows at %1 vs %2").arg(large).arg(small).toStdString(), b, a,
                   "same at " + std::to_string(small) + " rows", 0, "<= 1.2x (flat)", b <= 1.2 * a);
    }

    // sizes is never empty here, so the ledger always runs, at the largest size.
    const int letters = *std::max_element(sizes.cbegin(), sizes.cend());
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--ledger"), QString::number(letters)});
    child.waitForFinished(-1);
    const QStringList f = QString::fromUtf8(child.readAllStandardOutput()).trimmed().split('\n').last().split(' ');
    const std::string step = "preview letter ledger " + std::to_string(letters) + " letters";
    if (f.size() != 9 || f[0] != u"ledger") {
        std::printf("ledger preview failed\n");
        bench::row(step, 0, 0, "layout alone", 0, "runs", false);
        return 0;
    }
    const int pages = f[2].toInt();
    const double previewCpu = f[3].toDouble(), findCpu = f[4].toDouble(), layoutCpu = f[5].toDouble();
    const double peak = f[6].toDouble(), layoutPeak = f[7].toDouble();
    std::printf("letter ledger, %d letters, %d pages: preview %.1f ms cpu, peak %.1f MB; search %.1f ms cpu (%s);"
                " layout alone %.1f ms cpu, peak %.1f MB\n",
                letters, pages, previewCpu, peak, findCpu, f[8] == u"1" ? "found" : "NOT FOUND", layoutCpu, layoutPeak);
    bench::row(step + " (" + std::to_string(pages) + " pages)", previewCpu, layoutCpu, "layout alone, pages dropped",
               peak, "<= 150 MB", peak <= 150);
    bench::row(step + ": search every page", findCpu, 0, {}, peak);
    // Returns 0 whether or not the goals were met; the results go out through the printed lines
    // and the bench rows.
    return 0;
}
