// A template file as found on disk: loaded, laid out over a small data source, and
// written by the three exports.
#include "Dataset.h"
#include "Exporters.h"
#include "FuzzApp.h"
#include "Report.h"
#include <QBuffer>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>

namespace {
// Shared by every input: opened once at start-up over the in-memory table, then registered under
// two source names in each report.
Dataset *rows = nullptr;
QTemporaryDir *tmp = nullptr;
} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    startFuzzApp();
    // The Dataset below finds its connection by this name, so the name given to Open must match
    // it. The database lives in memory only for the life of the process.
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("fuzz"));
    db.setDatabaseName(QStringLiteral(":memory:"));
    db.open();
    QSqlQuery q(db);
    q.exec(QStringLiteral("CREATE TABLE T (ID INTEGER PRIMARY KEY, Name TEXT, Money REAL, Day TEXT)"));
    // The four rows hold awkward values on purpose: non-ASCII names, a large negative amount, a
    // NULL, an empty name, and a day that is no date.
    q.exec(
        QStringLiteral("INSERT INTO T (Name, Money, Day) VALUES ('甲', 1.5, '2009-01-02'), ('乙', -2e9, '2010-12-31'),"
                       " ('丙', NULL, ''), ('', 0, 'x')"));
    rows = new Dataset;
    rows->Open(QStringLiteral("fuzz"), QStringLiteral("SELECT * FROM T"));
    tmp = new QTemporaryDir;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    rpt::Template t;
    QString error;
    // Only templates the loader accepts go on to layout; refused bytes end the input.
    if (!rpt::loadTemplateFromData(QByteArray(reinterpret_cast<const char *>(data), qsizetype(size)), &t, &error))
        return 0;
    Report r;
    r.setTemplate(t);
    // The same rows are registered under an ASCII name and a non-ASCII name, so a template naming
    // either one finds data.
    r.RegisterDataSource(QStringLiteral("D"), rows);
    r.RegisterDataSource(QStringLiteral("数据"), rows);
    // Every named value gets an answer: "n" gets a number with decimals, and any other name gets
    // its own text back.
    r.setValueRequest([](const QString &name) -> std::optional<QVariant> {
        if (name == QLatin1String("n"))
            return QVariant(12345.678);
        return QVariant(name);
    });
    // The exports below all read the page model that Prepare returns.
    const rpt::PageModel &m = r.Prepare();
    if (m.pageCount() > 8) // the exports scale with pages; the layout was the point
        return 0;
    QBuffer pdf;
    pdf.open(QIODevice::WriteOnly);
    rpt::exportPdf(m, &pdf, &error);
    rpt::rtfDocument(m);
    rpt::exportXlsx(m, tmp->filePath(QStringLiteral("out.xlsx")), &error);
    return 0;
}
