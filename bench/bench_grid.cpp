// Showing a large letter register in the grid: how long the first paint, a jump to the
// end, a walk over every row and single-row changes take with the grid attached.
// "bench_grid show" instead shows a few letters (one voided) for a look at the grid.
#include "ADOClass.h"
#include "AppPaths.h"
#include "DataCon.h"
#include "DataGrid.h"
#include "Dataset.h"
#include "LetterData.h"
#include "BenchRow.h"
#include "Startup.h"
#include <QApplication>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QMenu>
#include <QScrollBar>
#include <QTableView>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>

namespace {
// Builds the 25 letter columns. Each column's name is "cxGridTableRefItemCol" plus its field, and
// footerText is later asked for a footer by that name.
QVector<GridColumn> letterColumns()
{
    struct C {
        const char *caption, *field;
        int width;
        bool centre;
    };
    // Only entries with centre set to true get Qt::AlignCenter; the others keep GridColumn's
    // default alignment.
    const C cols[] = {{"介绍信编号", "RefNumber", 70, true},
                      {"工程名称", "ProjectName", 150, false},
                      {"建设单位", "BuildUnits", 150, false},
                      {"兹介绍人", "Introducer", 60, true},
                      {"人数", "IntUserCount", 40, true},
                      {"联系方式", "IntContact", 80, false},
                      {"委托人", "ArtPerson", 60, false},
                      {"业务主办人", "Transactor", 70, false},
                      {"状态", "Status", 50, false},
                      {"开具日期", "DateStart", 65, false},
                      {"作废日期", "DateEnd", 65, false},
                      {"审批人", "Auditing", 60, false},
                      {"项目经理", "XMJL", 60, false},
                      {"工程类型", "BuildType", 60, false},
                      {"招标公告", "Affiche", 70, false},
                      {"招标代理", "Supply", 100, false},
                      {"申请单位", "AppUnit", 100, false},
                      {"业务主办人电话", "TraTel", 90, false},
                      {"报名地址", "SignUpAddres", 100, false},
                      {"报名费用", "SignUpCost", 70, false},
                      {"其它费用", "ElseCost", 70, false},
                      {"金额合计", "CountCost", 70, false},
                      {"委托人身份证", "ArtCardCode", 100, false},
                      {"备注", "Memo", 150, false},
                      {"作废", "BlankOut", 30, false}};
    QVector<GridColumn> out;
    for (const C &c : cols) {
        GridColumn g;
        g.name = QStringLiteral("cxGridTableRefItemCol") + QLatin1String(c.field);
        g.field = QLatin1String(c.field);
        g.caption = QString::fromUtf8(c.caption);
        g.width = c.width;
        if (c.centre)
            g.align = Qt::AlignCenter;
        out << g;
    }
    // The footer indexes follow the order of cols: 0 is RefNumber (a count) and 19, 20 and 21 are
    // SignUpCost, ElseCost and CountCost (sums). Inserting a column above them changes which
    // fields get footers.
    out[0].footer = GridColumn::Count;
    out[0].footerFormat = QStringLiteral("共：####条");
    for (int i : {19, 20, 21}) {
        out[i].footer = GridColumn::Sum;
        out[i].footerFormat = QStringLiteral("####.##元");
    }
    // Index 24 is BlankOut: it is hidden, but the content style in setUpGrid still reads it.
    out[24].visible = false;
    return out;
}

void setUpGrid(DataGrid &g, Dataset *ds)
{
    g.setColumns(letterColumns());
    g.setHeaderAlignment(Qt::AlignCenter);
    g.setFooterVisible(true);
    g.setEmptyText(QStringLiteral("<当前无介绍信>"));
    // Called for each styled row, the hook looks up the BlankOut field index each time. Where the
    // value is 1 it sets a struck-out 12 px font and red text and leaves the background as given.
    // ds is captured as a raw pointer, so the data set must outlive the grid.
    g.setContentStyle([ds](int row, QFont &font, QColor &text, QColor &) {
        if (ds->ValueAt(row, ds->FieldIndex(QStringLiteral("BlankOut"))).toInt() == 1) {
            font = QFont(QStringLiteral("宋体"));
            font.setPixelSize(12);
            font.setStrikeOut(true);
            text = Qt::red;
        }
    });
    g.setDataSet(ds);
}

// Returns the seconds since the timer's last start and restarts it, so each call times the phase
// since the previous one; 1 500 000 000 ns gives 1.5.
double secs(QElapsedTimer &t)
{
    const double s = t.nsecsElapsed() / 1e9;
    t.restart();
    return s;
}
} // namespace

int main(int argc, char **argv)
{
    // Runs without a display: offscreen unless a platform is chosen.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    Startup::prepare(app);
    // If the first argument is "show", the demo mode runs: argv[2] is how many milliseconds before
    // it quits (8000 if absent) and argv[3] "right" scrolls to the last column. Otherwise argv[1],
    // if present, is the row count, read with atoi, so text that is not a number gives 0 rows.
    const bool show = argc > 1 && qstrcmp(argv[1], "show") == 0;
    const int n = show ? 12 : (argc > 1 ? atoi(argv[1]) : 100000);
    // The data file lives in this temporary directory, which is removed when dir goes out of scope
    // at the end of main.
    QTemporaryDir dir;
    AppPaths::setAppDir(dir.path());
    // The returned set id is the ItemID bound into every query below.
    const int itemId = FillLetters(AppPaths::dataFile(), n);
    DataFrmCon = new TDataFrmCon;
    DataFrmCon->DataPath = AppPaths::dataFile();
    DataFrmCon->ADOConData();

    TADOClass q;
    DataGrid grid;
    grid.resize(1200, 600);
    setUpGrid(grid, q.Query);
    QMenu menu;
    menu.addAction(QStringLiteral("新增介绍信(&A)"));
    grid.setPopupMenu(&menu);
    grid.show();
    // Lets the grid's first show finish before anything is timed.
    app.processEvents();

    if (show) {
        grid.setWindowTitle(QStringLiteral("介绍信"));
        q.SetSQL(QStringLiteral("Select * From R_RefList Where ItemID=? order by RefNumber"), {itemId});
        q.Execute(q.GetSQL(), QStringLiteral("Search"));
        // Makes the third letter the current row, so the demo shows a row other than the first
        // selected.
        q.Query->MoveTo(2);
        if (argc > 3 && qstrcmp(argv[3], "right") == 0)
            QTimer::singleShot(100, &grid, [&grid] {
                grid.view()->horizontalScrollBar()->setValue(grid.view()->horizontalScrollBar()->maximum());
            });
        QTimer::singleShot(argc > 2 ? atoi(argv[2]) : 8000, &app, &QApplication::quit);
        return app.exec();
    }

    const long rssBefore = MemoryKb("VmRSS:");
    QElapsedTimer t;
    // Best of three, as the shell's figure is: one run on a busy machine says little.
    double open = 1e9, openCpu = 1e9;
    for (int round = 0; round < 3; ++round) {
        t.start();
        const double cpu0 = bench::cpuMs();
        q.SetSQL(QStringLiteral("Select * From R_RefList Where ItemID=?"), {itemId});
        q.Execute(q.GetSQL(), QStringLiteral("Search"));
        // repaint() paints at once rather than scheduling a paint, so the paint falls inside the
        // timed round.
        grid.view()->viewport()->repaint();
        app.processEvents();
        // Keeps the fastest of the three rounds for both wall time and CPU time.
        open = std::min(open, secs(t));
        openCpu = std::min(openCpu, bench::cpuMs() - cpu0);
    }
    Dataset &d = *q.Query;

    d.Last();
    app.processEvents();
    grid.view()->viewport()->repaint();
    const double last = secs(t);

    int moves = 0;
    // Moves the current row over every record while the grid follows it; moves ends equal to the
    // record count and gives the per-move cost below.
    for (d.First(); !d.Eof(); d.Next())
        ++moves;
    app.processEvents();
    const double walk = secs(t);
    // VmHWM is the peak so far, read after the walk, so it covers the open, the jump and the walk
    // with the grid bound.
    const long peakWithGrid = MemoryKb("VmHWM:");
    {
        // The same walk on a second data set no grid is bound to: the data set's own cost.
        TADOClass bare;
        bare.SetSQL(QStringLiteral("Select * From R_RefList Where ItemID=?"), {itemId});
        bare.Execute(bare.GetSQL(), QStringLiteral("Search"));
        t.restart();
        for (bare.Query->First(); !bare.Query->Eof(); bare.Query->Next()) {}
    }
    const double bareWalk = secs(t);

    d.Append();
    d.SetField(QStringLiteral("ItemID"), itemId);
    d.SetField(QStringLiteral("CountCost"), 10);
    d.Post();
    grid.view()->viewport()->repaint();
    const double append = secs(t);

    // After the append there are n+1 rows; with n = 100000 this edits row 50000.
    d.MoveTo(n / 2);
    d.Edit();
    d.SetField(QStringLiteral("CountCost"), 1);
    d.Post();
    grid.view()->viewport()->repaint();
    const double edit = secs(t);

    // Deletes the current row, the one just edited, so the count printed below is back to n.
    d.Delete();
    grid.view()->viewport()->repaint();
    const double del = secs(t);

    std::printf("rows: %d (25 columns, footer with count and 3 sums, style hook)\n", d.RecordCount());
    std::printf("open + footer totals + first paint: %.3f s (best of 3)\n", open);
    std::printf("jump to the last row + paint:       %.4f s\n", last);
    std::printf("walk First..Eof, grid following:    %.3f s (%d moves, %.2f us each)\n", walk, moves,
                walk * 1e6 / moves);
    std::printf("same walk, no grid bound:           %.3f s\n", bareWalk);
    std::printf("append + post one row + paint:      %.4f s\n", append);
    std::printf("edit + post one row + paint:        %.4f s\n", edit);
    std::printf("delete one row + paint:             %.4f s\n", del);
    std::printf("footer: %s | %s\n", qPrintable(grid.footerText(QStringLiteral("cxGridTableRefItemColRefNumber"))),
                qPrintable(grid.footerText(QStringLiteral("cxGridTableRefItemColCountCost"))));
    std::printf("memory: rss before open %ld MB, peak with the grid shown %ld MB\n", rssBefore / 1024,
                peakWithGrid / 1024);
    // The statement from the timed rounds, with itemId written in instead of bound.
    const QString sql = QStringLiteral("Select * From R_RefList Where ItemID=%1").arg(itemId);
    const double shellCpu = ShellCpuMs(AppPaths::dataFile(), sql, 3);
    // The row passes when the grid's open uses at most 1.2 times the shell's CPU; a shell figure
    // of 200 ms allows 240 ms.
    bench::row("grid: open " + std::to_string(n) + " letters + footer + paint", openCpu, shellCpu,
               "sqlite3 shell, same statement", peakWithGrid / 1024.0, "<= 1.2x", openCpu <= 1.2 * shellCpu);
    delete DataFrmCon;
    return 0;
}
