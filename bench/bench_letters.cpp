// The letter windows on a large set: opening the register, searching, adding a letter,
// each against the sqlite3 shell running the same statements on the same file, in one run.
#include "AddEditRef.h"
#include "AppPaths.h"
#include "BenchRow.h"
#include "DataCon.h"
#include "DataGrid.h"
#include "Dataset.h"
#include "Find.h"
#include "LetterData.h"
#include "Messages.h"
#include "PubModule.h"
#include "Referral.h"
#include <QApplication>
#include <QComboBox>
#include <QCheckBox>
#include <QDateEdit>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <cstdio>

namespace {
double seconds(const QElapsedTimer &t) { return t.nsecsElapsed() / 1e9; }

// Wall seconds and processor milliseconds of one step of ours.
struct Cost {
    double wall = 1e9, cpuMs = 1e9;
};

// Best of three runs of a step of ours, each until its events are handled.
template <class Fn>
Cost ours(Fn step)
{
    Cost best;
    for (int i = 0; i < 3; ++i) {
        QElapsedTimer t;
        t.start();
        const double cpu0 = bench::cpuMs();
        step();
        QApplication::processEvents();
        best.wall = std::min(best.wall, seconds(t));
        best.cpuMs = std::min(best.cpuMs, bench::cpuMs() - cpu0);
    }
    return best;
}

// Cells and footers by field: the grids name their columns after their view.
QString nameOf(DataGrid *g, const QString &field)
{
    for (const GridColumn &c : g->columns())
        if (c.field == field)
            return c.name;
    return field;
}
QString cell(DataGrid *g, int row, const QString &field) { return g->cellText(row, nameOf(g, field)); }
QString footer(DataGrid *g, const QString &field) { return g->footerText(nameOf(g, field)); }

// Wall figures for people, processor figures (steadier on a busy machine) for the table.
void report(const char *what, const Cost &ours, const QString &file, const QString &sql, double goalRatio = 0,
            int rounds = 3)
{
    const double theirs = ShellSeconds(file, sql, rounds), theirsCpu = ShellCpuMs(file, sql, rounds);
    std::printf("%-34s ours %7.3f s   sqlite3 %7.3f s   ratio %5.2f   (processor: %.1f ms / %.1f ms = %.2f)\n", what,
                ours.wall, theirs, ours.wall / theirs, ours.cpuMs, theirsCpu, ours.cpuMs / theirsCpu);
    char goal[32] = "";
    if (goalRatio > 0)
        std::snprintf(goal, sizeof goal, "<= %.1fx", goalRatio);
    bench::row(std::string("letters: ") + what, ours.cpuMs, theirsCpu, "sqlite3 shell, same statement", 0, goal,
               ours.cpuMs <= goalRatio * theirsCpu);
}
} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int n = argc > 1 ? atoi(argv[1]) : 100000;
    QTemporaryDir dir;
    AppPaths::setAppDir(dir.path());
    const QString file = AppPaths::dataFile();
    const int set = FillLetters(file, n);
    int messages = 0;
    Messages::setHandler([&](const MessageRecord &) {
        ++messages;
        return MsgAnswer::Yes;
    });
    DataFrmCon = new TDataFrmCon;
    DataFrmCon->DataPath = file;
    DataFrmCon->ADOConData();
    LoadPurview(QStringLiteral("P2=1\r\nP3=1"));
    RefItemID = set;
    RefItemYear = 2009;
    RefItemName = QStringLiteral("浙江某某建设集团有限公司");
    const QString id = QString::number(set);
    std::printf("letters in the set: %d\n", n);

    // Opening the register until its grid and footer are ready (best of three).
    TFrmReferral *reg = nullptr;
    QString count, sum;
    const Cost open = ours([&] {
        delete reg;
        reg = new TFrmReferral;
        FrmReferral = reg;
        reg->show();
        count = footer(reg->cxGridRefItem, QStringLiteral("RefNumber"));
        sum = footer(reg->cxGridRefItem, QStringLiteral("CountCost"));
    });
    QElapsedTimer t;
    report("open register (grid + footer)", open, file, QStringLiteral("Select * From R_RefList Where ItemID=") + id);
    std::printf("  footer: %s  %s\n", qPrintable(count), qPrintable(sum));

    // Searches in the search window.
    auto *find = new TFrmFind;
    find->show();
    QApplication::processEvents(); // first paint of the empty window is not part of a search
    find->ComBoxZD->setCurrentText(QStringLiteral("工程名称"));
    find->TxtFindtext->setText(QStringLiteral("第4321号"));
    report("keyword search (1 row)", ours([&] { find->BtnOK->click(); }), file,
           QStringLiteral("Select * From R_RefList where ItemID=%1 and ProjectName like '%第4321号%'").arg(id));
    find->TxtFindtext->setText(QStringLiteral("道路"));
    const Cost all = ours([&] { find->BtnOK->click(); });
    report(qPrintable(QStringLiteral("keyword search (%1 rows)").arg(find->cxGridFind->rowCount())), all, file,
           QStringLiteral("Select * From R_RefList where ItemID=%1 and ProjectName like '%道路%'").arg(id));
    find->ChBDate->click();
    find->DatePStart->setDate(QDate(2009, 5, 1));
    find->DatePEnd->setDate(QDate(2009, 5, 31));
    const Cost dates = ours([&] { find->BtnOK->click(); });
    report(qPrintable(QStringLiteral("date search (%1 rows)").arg(find->cxGridFind->rowCount())), dates, file,
           QStringLiteral("Select * From R_RefList where ItemID=%1 and DateStart>='2009-05-01'"
                          " and DateStart<='2009-05-31'").arg(id));
    delete find;

    // Adding a letter: the editor proposes the next number, then saves into the register.
    TFrmAddEditRef *editor = nullptr;
    const Cost openEditor = ours([&] {
        delete editor;
        editor = new TFrmAddEditRef;
        editor->setProperty("Tag", 1);
        editor->show();
    });
    // Against the shell reading the set's numbers, as the editor once had to (the figures
    // of earlier runs compare), then the lookup itself against the shell's run of it.
    report("open editor (next number)", openEditor, file,
           QStringLiteral("Select ItemID,RefNumber from R_RefList where ItemID=%1 Order by RefNumber").arg(id), 1.1);
    std::printf("  next number proposed: %s\n", qPrintable(editor->TxtNumber->text()));
    report("next number (one Max)", ours([&] {
               TFrmAddEditRef::GetNextNumber(QStringLiteral("R_RefList"), QStringLiteral("ItemID"),
                                             QStringLiteral("RefNumber"), id);
           }),
           file, QStringLiteral("Select Max(RefNumber) from R_RefList where ItemID=%1").arg(id), 1.1);
    QApplication::processEvents();
    editor->TxtName->setText(QStringLiteral("新的工程"));
    editor->TxtUnit->setText(QStringLiteral("新的建设单位"));
    const int before = reg->cxGridRefItem->rowCount();
    t.restart();
    Cost save;
    const double cpu0 = bench::cpuMs();
    editor->BtnOK->click();
    QApplication::processEvents();
    save.wall = seconds(t);
    save.cpuMs = bench::cpuMs() - cpu0;
    const bool shown = reg->cxGridRefItem->rowCount() == before + 1
        && cell(reg->cxGridRefItem, before, QStringLiteral("ProjectName")) == QStringLiteral("新的工程");
    report("save letter until the grid shows it", save, file,
           QStringLiteral("Select * From R_RefList where ItemID=%1 and ProjectName='新的工程x';"
                          "INSERT INTO R_RefList (ItemID, RefNumber, ProjectName, BuildUnits, DateStart,"
                          " DateEnd) VALUES (%1, 9999999, '新的工程x', '新的建设单位', '2009-05-10',"
                          " '2009-06-09')").arg(id), 0, 1);
    std::printf("  new letter %s in the grid: %s; messages shown: %d\n",
                qPrintable(cell(reg->cxGridRefItem, before, QStringLiteral("RefNumber"))), shown ? "yes" : "NO",
                messages);
    delete editor;
    delete reg;
    delete DataFrmCon;
    return 0;
}
