// The letter register on a PostgreSQL server: 100 000 letters moved from a data file into a
// throw-away cluster of its own (korvel-newdata --copy's code), then the register's statement
// opened through our data set against psql running the same statement, in one run; then
// two processes saving letters into that set at once, through the letter editor's numbering.
#include "BenchCluster.h"
#include "BenchRow.h"
#include "DataCopy.h"
#include "Database.h"
#include "Dataset.h"
#include "LetterData.h"
#include "LetterNumbers.h"
#include "LetterRules.h"
#include "ADOClass.h"
#include "DataCon.h"
#include "Messages.h"
#include <QApplication>
#include <QFile>
#include <QThread>
#include <QElapsedTimer>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QUrl>
#include <algorithm>
#include <cstdio>
#include <stdexcept>

namespace {
using bench::Cluster;

double ms(const QElapsedTimer &t) { return t.nsecsElapsed() / 1e6; }

// A clerk's process: saves count letters into set on the server named by KORVEL_DATABASE,
// each with a number proposed first as the editor does. Prints how many were stored and
// how many took another number; exit 0 when all were stored and nothing was said.
int saveLetters(const QString &go, qint64 set, int count, const QString &tag)
{
    int said = 0;
    Messages::setHandler([&said](const MessageRecord &m) {
        std::fprintf(stderr, "said: %s\n", qPrintable(m.text));
        ++said;
        return MsgAnswer::OK;
    });
    DataFrmCon = new TDataFrmCon;
    int stored = 0, renumbered = 0;
    try {
        TADOClass list;
        list.OpenSQL(QStringLiteral("Select * From R_RefList Where ItemID=? and ID<0"), {set});
        while (!QFile::exists(go))
            QThread::msleep(2);
        for (int i = 0; i < count; ++i) {
            const qint64 proposed = LetterNumbers::NextOfSet(set).toLongLong();
            const auto r = LetterNumbers::Store(list.Query, set, proposed, true,
                                                {{QStringLiteral("ProjectName"), tag + QString::number(i)}});
            stored += r.outcome != LetterNumbers::Result::Taken;
            renumbered += r.outcome == LetterNumbers::Result::Renumbered;
        }
    } catch (const std::exception &e) {
        std::fprintf(stderr, "%s: %s\n", qPrintable(tag), e.what());
    }
    std::printf("%d %d\n", stored, renumbered);
    return stored == count && said == 0 ? 0 : 1;
}

// Two processes at once, each saving count letters into set; then the numbers are
// checked on the server: every letter there, numbered on from the highest without a gap.
void twoClerks(const QString &uri, const QString &tmpDir, qint64 set, int count)
{
    QSqlDatabase db = QSqlDatabase::database(QStringLiteral("bench"));
    auto scalar = [&db](const QString &sql) {
        QSqlQuery q(db);
        return q.exec(sql) && q.next() ? q.value(0).toLongLong() : -1;
    };
    const QString inSet = QStringLiteral(" FROM R_RefList WHERE ItemID=%1").arg(set);
    const qint64 before = scalar(QStringLiteral("SELECT count(*)") + inSet);
    const qint64 highest = scalar(QStringLiteral("SELECT max(RefNumber)") + inSet);
    const QString go = tmpDir + QStringLiteral("/go");
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("KORVEL_DATABASE"), uri);
    QProcess a, b;
    for (auto [p, tag] : {std::pair{&a, "A"}, std::pair{&b, "B"}}) {
        p->setProcessEnvironment(env);
        p->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        p->start(QCoreApplication::applicationFilePath(),
                 {QStringLiteral("--save-letters"), go, QString::number(set), QString::number(count),
                  QString::fromLatin1(tag)});
        if (!p->waitForStarted())
            throw std::runtime_error("cannot start a clerk process");
    }
    QThread::msleep(500); // both connected and waiting
    QElapsedTimer t;
    t.start();
    QFile(go).open(QIODevice::WriteOnly);
    QStringList outcome;
    bool allStored = true;
    for (QProcess *p : {&a, &b}) {
        p->waitForFinished(-1);
        allStored = allStored && p->exitStatus() == QProcess::NormalExit && p->exitCode() == 0;
        outcome << QString::fromLatin1(p->readAllStandardOutput()).trimmed();
    }
    const double wall = ms(t);
    const qint64 added = scalar(QStringLiteral("SELECT count(*)") + inSet) - before;
    const qint64 distinct = scalar(QStringLiteral("SELECT count(DISTINCT RefNumber)") + inSet
                                   + QStringLiteral(" AND RefNumber>%1").arg(highest));
    const qint64 top = scalar(QStringLiteral("SELECT max(RefNumber)") + inSet);
    const bool met = allStored && added == 2 * count && distinct == 2 * count && top == highest + 2 * count;
    std::printf("  two clerks: %lld letters added, %lld distinct numbers %lld..%lld, stored/renumbered A %s, B %s;"
                " %.0f saves/s\n",
                added, distinct, highest + 1, top, qPrintable(outcome.value(0)), qPrintable(outcome.value(1)),
                2 * count / (wall / 1000));
    bench::row("server: two processes save " + std::to_string(count) + " letters each into one set, "
                   + std::to_string(int(2 * count / (wall / 1000))) + " saves/s (wall)",
               wall, 0, {}, 0, "all numbered apart", met);
}

int run(int n, int clerkSaves)
{
    QTemporaryDir tmp;
    Cluster cluster(tmp.filePath(QStringLiteral("pg")));
    const QString uri = cluster.newDatabase(QStringLiteral("bench"));

    const QString file = tmp.filePath(QStringLiteral("Data.mdb"));
    const int set = FillLetters(file, n);
    std::printf("letters in the set: %d\n", n);

    // The move onto the server, with its checks (one run: the target must be empty).
    QList<DataCopy::TableTotals> totals;
    QString error;
    bench::resetPeak();
    QElapsedTimer t;
    t.start();
    if (!DataCopy::copy(file, uri, QStringLiteral("$Mirtal$"), &totals, &error))
        throw std::runtime_error(error.toStdString());
    const double copyMs = ms(t);
    std::printf("  copy: %.0f rows/s\n", n / (copyMs / 1000));
    bench::row("copy " + std::to_string(n) + " letters file to server (wall)", copyMs, 0, {}, bench::peakMb());

    // The register's own statement, in the server's form: our data set (bound value, rows
    // packed in the cache) …
    qputenv("KORVEL_DATABASE", uri.toUtf8());
    const QString where = QStringLiteral("Select * From R_RefList Where ItemID=");
    const QString order = LetterRules::NumberOrder();
    std::printf("  statement: %s\n", qPrintable(where + QLatin1Char('?') + order));
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), QStringLiteral("bench"));
    if (!Database::openServer(db, uri, &error))
        throw std::runtime_error(error.toStdString());
    double ours = 1e12;
    int rows = 0;
    std::string failed;
    bench::resetPeak();
    try {
        for (int i = 0; i < 3; ++i) {
            Dataset ds;
            t.start();
            ds.Open(QStringLiteral("bench"), where + QLatin1Char('?') + order, {set});
            ours = std::min(ours, ms(t));
            rows = ds.RecordCount();
        }
        if (rows != n)
            failed = "the register holds " + std::to_string(rows) + " letters";
    } catch (const std::exception &e) {
        failed = e.what();
    }
    const double peak = bench::peakMb();

    // … against psql fetching the same rows, output thrown away. Both wait on the same
    // server, so the figures are wall clock.
    const double psql = bench::psqlMs(uri, where + QString::number(set) + order);
    const std::string step = "server: open letter register of " + std::to_string(n) + " (wall)";
    if (!failed.empty()) {
        // Said in the table rather than hidden: the step did not run.
        bench::row(step + " FAILED: " + failed, 0, psql, "psql", 0, "<= 1.3x, <= 90 MB", false);
        return 1;
    }
    std::printf("  register: ours %.0f ms, psql %.0f ms, ratio %.2f\n", ours, psql, ours / psql);
    bench::row(step, ours, psql, "psql", peak, "<= 1.3x, <= 90 MB", ours <= 1.3 * psql && peak <= 90);
    twoClerks(uri, tmp.path(), set, clerkSaves);
    return 0;
}
} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.value(1) == QLatin1String("--save-letters"))
        return saveLetters(args.value(2), args.value(3).toLongLong(), args.value(4).toInt(), args.value(5));
    try {
        return run(argc > 1 ? std::max(1, atoi(argv[1])) : 100000, argc > 2 ? std::max(1, atoi(argv[2])) : 1000);
    } catch (const std::exception &e) {
        std::fprintf(stderr, "bench_server: %s\n", e.what());
        return 1;
    }
}
