// The letter register on a PostgreSQL server: 100 000 letters moved from a data file into a
// throw-away cluster of its own (korvel-newdata --copy's code), then the register's statement
// opened through our data set against psql running the same statement, in one run.
#include "BenchRow.h"
#include "DataCopy.h"
#include "Database.h"
#include "Dataset.h"
#include "LetterData.h"
#include "LetterRules.h"
#include <QCoreApplication>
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
// scripts/pg-cluster.sh: started here, stopped when the bench ends, also on failure.
struct Cluster {
    QString dir, uri;
    explicit Cluster(const QString &d) : dir(d)
    {
        QProcess p;
        p.start(QStringLiteral("bash"), {QStringLiteral(KORVEL_SOURCE_DIR "/scripts/pg-cluster.sh"),
                                         QStringLiteral("start"), dir});
        p.waitForFinished(120000);
        uri = QString::fromUtf8(p.readAllStandardOutput()).trimmed();
        if (p.exitCode() != 0 || uri.isEmpty())
            throw std::runtime_error("pg-cluster.sh start failed: " + p.readAllStandardError().toStdString());
    }
    ~Cluster()
    {
        QProcess::execute(QStringLiteral("bash"),
                          {QStringLiteral(KORVEL_SOURCE_DIR "/scripts/pg-cluster.sh"), QStringLiteral("stop"), dir});
    }
};

double ms(const QElapsedTimer &t) { return t.nsecsElapsed() / 1e6; }

int run(int n)
{
    QTemporaryDir tmp;
    Cluster cluster(tmp.filePath(QStringLiteral("pg")));
    QUrl url(cluster.uri);
    {
        QSqlDatabase admin = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), QStringLiteral("admin"));
        QString error;
        if (!Database::openServer(admin, cluster.uri, &error) || !QSqlQuery(admin).exec(QStringLiteral("CREATE DATABASE bench")))
            throw std::runtime_error(error.toStdString());
        admin.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("admin"));
    url.setPath(QStringLiteral("/bench"));
    const QString uri = url.toString();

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
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("PGPASSWORD"), url.password());
    url.setPassword(QString());
    double psql = 1e12;
    for (int i = 0; i < 3; ++i) {
        QProcess p;
        p.setProcessEnvironment(env);
        p.setStandardOutputFile(QProcess::nullDevice());
        t.start();
        p.start(QStringLiteral("psql"), {QStringLiteral("-X"), QStringLiteral("-q"), QStringLiteral("-A"),
                                         QStringLiteral("-d"), url.toString(), QStringLiteral("-c"),
                                         where + QString::number(set) + order});
        p.waitForFinished(-1);
        if (p.exitCode() != 0)
            throw std::runtime_error("psql failed: " + p.readAllStandardError().toStdString());
        psql = std::min(psql, ms(t));
    }
    const std::string step = "server: open letter register of " + std::to_string(n) + " (wall)";
    if (!failed.empty()) {
        // Said in the table rather than hidden: the step did not run.
        bench::row(step + " FAILED: " + failed, 0, psql, "psql", 0, "<= 1.3x", false);
        return 1;
    }
    std::printf("  register: ours %.0f ms, psql %.0f ms, ratio %.2f\n", ours, psql, ours / psql);
    bench::row(step, ours, psql, "psql", peak, "<= 1.3x", ours <= 1.3 * psql);
    return 0;
}
} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    try {
        return run(argc > 1 ? std::max(1, atoi(argv[1])) : 100000);
    } catch (const std::exception &e) {
        std::fprintf(stderr, "bench_server: %s\n", e.what());
        return 1;
    }
}
