// The letter windows on a large set: opening the register, searching, adding a letter,
// each against the sqlite3 shell running the same statements on the same file, in one run.
#include "AddEditRef.h"
#include "AppPaths.h"
#include "DataCon.h"
#include "DataGrid.h"
#include "Dataset.h"
#include "Find.h"
#include "LetterData.h"
#include "WindowBench.h"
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

using namespace WindowBench;

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int n = argc > 1 ? atoi(argv[1]) : 100000;
    BenchSession session;
    const QString &file = session.file;
    const int set = FillLetters(file, n);
    session.open(QStringLiteral("P2=1\r\nP3=1"));
    benchSession().letters.id = set;
    benchSession().letters.year = 2009;
    benchSession().letters.name = QStringLiteral("浙江某某建设集团有限公司");
    const QString id = QString::number(set);
    std::printf("letters in the set: %d\n", n);

    // Opening the register until its grid and footer are ready (best of three).
    TFrmReferral *reg = nullptr;
    QString count, sum;
    const Figures open = measure([&] {
        delete reg;
        reg = new TFrmReferral(benchSession());
        reg->show();
        count = footer(reg->cxGridRefItem, QStringLiteral("RefNumber"));
        sum = footer(reg->cxGridRefItem, QStringLiteral("CountCost"));
    });
    report("open register (grid + footer)", open,
           shell(file, QStringLiteral("Select * From R_RefList Where ItemID=") + id), 1.2);
    std::printf("  footer: %s  %s\n", qPrintable(count), qPrintable(sum));

    // Searches in the search window.
    auto *find = new TFrmFind(benchSession(), reg->RefList());
    find->show();
    QApplication::processEvents(); // first paint of the empty window is not part of a search
    find->ComBoxZD->setCurrentText(QStringLiteral("工程名称"));
    find->TxtFindtext->setText(QStringLiteral("第4321号"));
    report("keyword search (1 row)", measure([&] { find->BtnOK->click(); }),
           shell(file,
                 QStringLiteral("Select * From R_RefList where ItemID=%1 and ProjectName like '%第4321号%'").arg(id)));
    find->TxtFindtext->setText(QStringLiteral("道路"));
    const Figures all = measure([&] { find->BtnOK->click(); });
    report(
        QStringLiteral("keyword search (%1 rows)").arg(find->cxGridFind->rowCount()), all,
        shell(file, QStringLiteral("Select * From R_RefList where ItemID=%1 and ProjectName like '%道路%'").arg(id)));
    find->ChBDate->click();
    find->DatePStart->setDate(QDate(2009, 5, 1));
    find->DatePEnd->setDate(QDate(2009, 5, 31));
    const Figures dates = measure([&] { find->BtnOK->click(); });
    report(QStringLiteral("date search (%1 rows)").arg(find->cxGridFind->rowCount()), dates,
           shell(file,
                 QStringLiteral("Select * From R_RefList where ItemID=%1 and DateStart>='2009-05-01'"
                                " and DateStart<='2009-05-31'")
                     .arg(id)));
    delete find;

    // Adding a letter: the editor proposes the next number, then saves into the register.
    TFrmAddEditRef *editor = nullptr;
    const Figures openEditor = measure([&] {
        delete editor;
        editor = new TFrmAddEditRef(benchSession(), reg->RefList(), 1);
        editor->show();
    });
    // Against the shell reading the set's numbers, as the editor once had to (so earlier
    // runs compare), then the lookup alone against the shell running it.
    report("open editor (next number)", openEditor,
           shell(file,
                 QStringLiteral("Select ItemID,RefNumber from R_RefList where ItemID=%1 Order by RefNumber").arg(id)),
           1.1);
    std::printf("  next number proposed: %s\n", qPrintable(editor->TxtNumber->text()));
    report("next number (one Max)", measure([&] {
               TFrmAddEditRef::GetNextNumber(QStringLiteral("R_RefList"), QStringLiteral("ItemID"),
                                             QStringLiteral("RefNumber"), id);
           }),
           shell(file, QStringLiteral("Select Max(RefNumber) from R_RefList where ItemID=%1").arg(id)), 1.1);
    QApplication::processEvents();
    editor->TxtName->setText(QStringLiteral("新的工程"));
    editor->TxtUnit->setText(QStringLiteral("新的建设单位"));
    const int before = reg->cxGridRefItem->rowCount();
    const Figures save = measure([&] { editor->BtnOK->click(); }, 1);
    const bool shown = reg->cxGridRefItem->rowCount() == before + 1
        && cell(reg->cxGridRefItem, before, QStringLiteral("ProjectName")) == QStringLiteral("新的工程");
    report("save letter until the grid shows it", save,
           shell(file,
                 QStringLiteral("Select * From R_RefList where ItemID=%1 and ProjectName='新的工程x';"
                                "INSERT INTO R_RefList (ItemID, RefNumber, ProjectName, BuildUnits, DateStart,"
                                " DateEnd) VALUES (%1, 9999999, '新的工程x', '新的建设单位', '2009-05-10',"
                                " '2009-06-09')")
                     .arg(id),
                 1));
    std::printf("  new letter %s in the grid: %s; messages shown: %d\n",
                qPrintable(cell(reg->cxGridRefItem, before, QStringLiteral("RefNumber"))), shown ? "yes" : "NO",
                session.messages);
    delete editor;
    delete reg;
    return 0;
}
