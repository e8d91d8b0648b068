#pragma once
// A throw-away PostgreSQL cluster for the server benchmarks (scripts/pg-cluster.sh): started
// here, stopped when the bench ends, also on failure; and psql timed on the same statement.
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QUrl>
#include <algorithm>
#include <stdexcept>
#include "Database.h"

namespace bench {
struct Cluster {
    QString dir, uri;
    bool owned = true;
    explicit Cluster(const QString &d) : dir(d)
    {
        QProcess p;
        p.start(QStringLiteral("bash"),
                {QStringLiteral(KORVEL_SOURCE_DIR "/scripts/pg-cluster.sh"), QStringLiteral("start"), dir});
        p.waitForFinished(120000);
        uri = QString::fromUtf8(p.readAllStandardOutput()).trimmed();
        if (p.exitCode() != 0 || uri.isEmpty())
            throw std::runtime_error("pg-cluster.sh start failed: " + p.readAllStandardError().toStdString());
    }
    // One a ctest fixture started in d (its uri in d/uri): used and restarted, stopped by the fixture.
    struct Started {};
    Cluster(const QString &d, Started) : dir(d), owned(false)
    {
        QFile f(dir + QStringLiteral("/uri"));
        if (!f.open(QIODevice::ReadOnly))
            throw std::runtime_error("no cluster was started in " + dir.toStdString());
        uri = QString::fromUtf8(f.readAll()).trimmed();
    }
    ~Cluster()
    {
        if (!owned)
            return;
        QProcess::execute(QStringLiteral("bash"),
                          {QStringLiteral(KORVEL_SOURCE_DIR "/scripts/pg-cluster.sh"), QStringLiteral("stop"), dir});
    }
    // Stops the server, cutting every session, and starts it again on the same port.
    void restart() const
    {
        QProcess p;
        p.start(QStringLiteral("bash"),
                {QStringLiteral(KORVEL_SOURCE_DIR "/scripts/pg-cluster.sh"), QStringLiteral("restart"), dir});
        p.waitForFinished(120000);
        if (p.exitCode() != 0)
            throw std::runtime_error("pg-cluster.sh restart failed: " + p.readAllStandardError().toStdString());
    }
    // A new empty database on the cluster, by its uri.
    QString newDatabase(const QString &name) const
    {
        const QString con = QStringLiteral("bench-admin");
        {
            QSqlDatabase admin = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), con);
            QString error;
            if (!Database::openServer(admin, uri, &error)
                || !QSqlQuery(admin).exec(QStringLiteral("CREATE DATABASE %1").arg(name)))
                throw std::runtime_error("cannot create the bench database: " + error.toStdString());
        }
        QSqlDatabase::removeDatabase(con);
        QUrl url(uri);
        url.setPath(QLatin1Char('/') + name);
        return url.toString();
    }
};

// psql running sql on the database at uri, output thrown away: best wall ms of rounds.
inline double psqlMs(const QString &uri, const QString &sql, int rounds = 3)
{
    QUrl url(uri);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("PGPASSWORD"), url.password());
    url.setPassword(QString());
    double best = 1e12;
    for (int i = 0; i < rounds; ++i) {
        QProcess p;
        p.setProcessEnvironment(env);
        p.setStandardOutputFile(QProcess::nullDevice());
        QElapsedTimer t;
        t.start();
        p.start(QStringLiteral("psql"),
                {QStringLiteral("-X"), QStringLiteral("-q"), QStringLiteral("-A"), QStringLiteral("-v"),
                 QStringLiteral("ON_ERROR_STOP=1"), QStringLiteral("-d"), url.toString(), QStringLiteral("-c"), sql});
        p.waitForFinished(-1);
        if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
            throw std::runtime_error("psql failed: " + p.readAllStandardError().toStdString());
        best = std::min(best, t.nsecsElapsed() / 1e6);
    }
    return best;
}
} // namespace bench
