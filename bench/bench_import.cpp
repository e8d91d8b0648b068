// Importing a spreadsheet of 20 000 letters: reading a GBK CSV, matching and checking
// every row, and storing them in one transaction (goal: under 5 s together).
#include "ImportStore.h"
#include "LetterData.h"
#include "SheetFile.h"
#include "WindowBench.h"
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QStringEncoder>
#include <cstdio>

using namespace WindowBench;

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // Number of letter rows written to the CSV; 20000 when no argument is given.
    const int n = argc > 1 ? atoi(argv[1]) : 20000;
    BenchSession session;
    // Fills a set of 1000 letters; its id supplies the facts rows are checked against and is the
    // set the accepted rows are stored into.
    const int set = FillLetters(session.file, 1000);
    session.open(QStringLiteral("P2=1"));

    // A header plus n rows. Each row quotes a fee with a thousands comma and a memo with a CRLF
    // inside, so the reader must honour quoting. The fee pads i % 1000 to three digits: i = 7
    // gives "1,007.50".
    QString text = QStringLiteral("项目名称,建设单位,开具日期,报名费,其他费用,备注\r\n");
    for (int i = 0; i < n; ++i)
        text += QStringLiteral(
                    "\"杭州市第%1中学教学楼及附属工程施工总承包\",某市建设局第%2处,2009年%3月%4日,\"1,%5.50\",20元,"
                    "\"第一行\r\n第二行\"\r\n")
                    .arg(i)
                    .arg(i % 50)
                    .arg(i % 12 + 1)
                    .arg(i % 28 + 1)
                    .arg(i % 1000, 3, 10, QLatin1Char('0'));
    const QString path = session.dir.filePath("import.csv");
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    // GB18030 is a superset of GBK, so this encoding produces the GBK file the import reads.
    QStringEncoder gbk("GB18030");
    f.write(gbk(text));
    f.close();

    QElapsedTimer t;
    t.start();
    // CPU time from here to the end covers the read, the check and the store together.
    const double cpu = cpuNow();
    SheetFile::Sheet sheet;
    QString error;
    if (!SheetFile::read(path, &sheet, &error)) {
        std::printf("read failed: %s\n", qPrintable(error));
        return 1;
    }
    const double read = seconds(t);
    const auto &fields = ImportStore::fieldsOf(ImportStore::Register::Letters);
    // Finds the row that holds the captions; data rows start just after it, and its captions
    // decide the column mapping.
    const int header = ImportRules::headerRow(sheet.rows, fields);
    QStringList captions;
    for (const QVariant &v : sheet.rows.value(header))
        captions << v.toString();
    const QList<int> mapping = ImportRules::mapHeader(captions, fields);
    QList<ImportRules::RowValues> rows;
    for (int r = header + 1; r < sheet.rows.size(); ++r)
        rows << ImportRules::convertRow(sheet.rows[r], mapping, fields);
    ImportStore::checkRows(ImportStore::Register::Letters, rows,
                           ImportStore::factsOf(ImportStore::Register::Letters, set), false);
    // Only rows with no problem are stored; the bench row passes only if all n rows are accepted
    // and the time is within 5 s.
    QList<QList<QPair<QString, QVariant>>> accepted;
    for (const auto &r : rows)
        if (r.problem.isEmpty())
            accepted << r.values;
    const double checked = seconds(t);
    ImportStore::store(ImportStore::Register::Letters, set, accepted);
    const double wall = seconds(t), used = cpuNow() - cpu;
    std::printf("rows %d accepted %lld: read %.3f s, checked %.3f s, stored %.3f s (cpu %.3f s)\n", n,
                qlonglong(accepted.size()), read, checked, wall, used);
    bench::row("bench_import: 20 000 letters from a GBK CSV, read + checked + stored (wall)", wall * 1e3, 0, {}, 0,
               "<= 5000 ms", wall <= 5.0 && accepted.size() == n);
    return 0;
}
