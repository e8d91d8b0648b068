/*
 * Reads the test server's admin URI from the environment or a file, creates a uniquely named
 * database through a reusable admin connection, and builds URIs for that database, either as the
 * admin or with another user and password.
 */
#include "PgTest.h"
#include <QFile>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QUrl>
#include <QUuid>
#include <QtTest>

namespace PgTest {
bool serverMode() { return qEnvironmentVariable("KORVEL_TEST_MODE") == QLatin1String("server"); }

QString adminUri()
{
    const QString given = qEnvironmentVariable("KORVEL_TEST_PGURI");
    if (!given.isEmpty())
        return given;
    QFile f(qEnvironmentVariable("KORVEL_TEST_PGURI_FILE"));
    if (!f.open(QIODevice::ReadOnly))
        qFatal("no test server: set KORVEL_TEST_PGURI or run the test through ctest");
    return QString::fromUtf8(f.readAll()).trimmed();
}

QString freshDatabase()
{
    const QString admin = adminUri();
    // Id128 gives 32 hex digits with no braces or dashes; the first 16 keep the name short, and
    // lower-case hex needs no quoting in CREATE DATABASE.
    const QString name = QStringLiteral("korvel_t_") + QUuid::createUuid().toString(QUuid::Id128).left(16);
    const QString conn = QStringLiteral("pgtest-admin");
    {
        // The admin connection is kept under a fixed name and reused by later calls; the open
        // check below skips reopening it.
        QSqlDatabase db = QSqlDatabase::contains(conn) ? QSqlDatabase::database(conn, false)
                                                       : QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), conn);
        const QUrl url(admin);
        db.setHostName(url.host());
        db.setPort(url.port());
        db.setUserName(url.userName());
        db.setPassword(url.password());
        // The URL path is "/name", so the leading slash is dropped.
        db.setDatabaseName(url.path().mid(1));
        if (!db.isOpen() && !db.open())
            qFatal("cannot reach the test server: %s", qPrintable(db.lastError().text()));
        QSqlQuery q(db);
        // The name is made here from hex digits only.
        if (!q.exec(QStringLiteral("CREATE DATABASE %1").arg(name)))
            qFatal("cannot create a test database: %s", qPrintable(q.lastError().text()));
    }
    // The result keeps the admin's credentials, host and port and swaps only the database path.
    QUrl url(admin);
    url.setPath(QLatin1Char('/') + name);
    return url.toString();
}

QString withUser(const QString &uri, const QString &user, const QString &password)
{
    QUrl url(uri);
    // DecodedMode takes plain text, and FullyEncoded percent-encodes characters such as "@" or ":"
    // so they cannot split the URI.
    url.setUserName(user, QUrl::DecodedMode);
    url.setPassword(password, QUrl::DecodedMode);
    return url.toString(QUrl::FullyEncoded);
}
} // namespace PgTest
