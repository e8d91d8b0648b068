#include "Database.h"
#include <QUuid>
#include <QSqlQuery>
#include "AppPaths.h"
#include <QCoreApplication>
#include <QSqlError>
#include <QUrl>
#include <QUrlQuery>
#include <libpq-fe.h>

namespace {
// The sign-in, for the database address it was made on.
struct SignedIn {
    QString base, user, password;
};
SignedIn &signedIn()
{
    static SignedIn s;
    return s;
}

QString envUri() { return QString::fromLocal8Bit(qgetenv("KORVEL_DATABASE")).trimmed(); }

// A value for a libpq connection string: quoted, so blanks and quotes stay in it.
QString conninfoValue(QString v)
{
    v.replace(QLatin1Char('\\'), QLatin1String("\\\\")).replace(QLatin1Char('\''), QLatin1String("\\'"));
    return QLatin1Char('\'') + v + QLatin1Char('\'');
}

// url without a password in its user part or its query; the password libpq would use, when asked.
QUrl withoutAnyPassword(QUrl url, QString *password = nullptr)
{
    QString found = url.password(QUrl::FullyDecoded);
    url.setPassword(QString());
    if (url.hasQuery()) {
        // The other parameters stay as they were written, byte for byte.
        QStringList kept;
        for (const QString &item : url.query(QUrl::FullyEncoded).split(QLatin1Char('&'))) {
            const QString key = QUrl::fromPercentEncoding(item.section(QLatin1Char('='), 0, 0).toUtf8());
            if (key == QLatin1String("password")) // libpq takes the query's over the user part's, the last one
                found = QUrl::fromPercentEncoding(item.section(QLatin1Char('='), 1).toUtf8());
            else
                kept << item;
        }
        url.setQuery(kept.isEmpty() ? QString() : kept.join(QLatin1Char('&')), QUrl::StrictMode);
    }
    if (password)
        *password = found;
    return url;
}

// The address's own parameters (sslmode, sslrootcert, …) as libpq options.
QStringList queryOptions(const QUrl &url)
{
    QStringList out;
    for (const auto &[key, value] : QUrlQuery(url).queryItems(QUrl::FullyDecoded))
        out << key + QLatin1Char('=') + conninfoValue(value);
    return out;
}
} // namespace

namespace Database {
bool isServerUri(const QString &text)
{
    return text.startsWith(QLatin1String("postgresql://")) || text.startsWith(QLatin1String("postgres://"));
}

QString serverUri()
{
    const QString base = envUri();
    const SignedIn &s = signedIn();
    return !s.user.isEmpty() && s.base == base ? withUser(base, s.user, s.password) : base;
}

void signIn(const QString &user, const QString &password) { signedIn() = {envUri(), user, password}; }

QString signedInUser() { return signedIn().base == envUri() ? signedIn().user : QString(); }

QString withUser(const QString &uri, const QString &user, const QString &password)
{
    QUrl url(uri);
    // As typed: blanks and other characters of a name are encoded in the address.
    url.setUserName(user, QUrl::DecodedMode);
    url.setPassword(password, QUrl::DecodedMode);
    return url.toString(QUrl::FullyEncoded);
}

bool isServer() { return isServerUri(serverUri()); }

QString withoutPassword(const QString &uri)
{
    const QUrl url(uri);
    if (!url.isValid())
        return QStringLiteral("postgresql://…");
    return withoutAnyPassword(url).toString();
}

QString splitPassword(const QString &uri, QString *password)
{
    return withoutAnyPassword(QUrl(uri), password).toString(QUrl::FullyEncoded);
}

QString displayName()
{
    if (!isServer())
        return AppPaths::dataFile();
    const QUrl url(serverUri());
    QString where = url.host().isEmpty() ? QStringLiteral("localhost") : url.host();
    if (url.port() > 0)
        where += QLatin1Char(':') + QString::number(url.port());
    const QString user = url.userName();
    return QStringLiteral("PostgreSQL ") + (user.isEmpty() ? QString() : user + QLatin1Char('@')) + where + url.path();
}

QString driverName() { return isServer() ? QStringLiteral("QPSQL") : QStringLiteral("QSQLITE"); }

QString applicationName() { return QStringLiteral("korvel/%1").arg(QCoreApplication::applicationPid()); }

bool openServer(QSqlDatabase &db, const QString &uri, QString *error)
{
    const QUrl url(uri, QUrl::StrictMode);
    if (!isServerUri(uri) || !url.isValid()) {
        *error = QStringLiteral("not a postgresql:// address: %1").arg(withoutPassword(uri));
        return false;
    }
    db.setHostName(url.host());
    if (url.port() > 0)
        db.setPort(url.port());
    db.setUserName(url.userName());
    // Empty: libpq falls back to PGPASSWORD and ~/.pgpass.
    db.setPassword(url.password());
    db.setDatabaseName(url.path().mid(1));
    // The process in the name tells the program's own connections from other PCs' (restore).
    QStringList options{QStringLiteral("connect_timeout=10"), QStringLiteral("application_name=") + applicationName()};
    options << queryOptions(url);
    db.setConnectOptions(options.join(QLatin1Char(';')));
    if (db.open())
        return true;
    // libpq's own words never hold the password; the address is named without it.
    *error = QStringLiteral("%1: %2").arg(withoutPassword(uri), db.lastError().databaseText().trimmed());
    return false;
}
bool answers(const QString &uri)
{
    const QUrl url(uri);
    QStringList info{QStringLiteral("connect_timeout=10")};
    if (!url.host().isEmpty())
        info << QStringLiteral("host=") + conninfoValue(url.host());
    if (url.port() > 0)
        info << QStringLiteral("port=") + QString::number(url.port());
    info << QStringLiteral("dbname=") + conninfoValue(url.path().mid(1)) << queryOptions(url);
    return PQping(info.join(QLatin1Char(' ')).toUtf8().constData()) == PQPING_OK;
}

// The other copies of the program connected to the database at uri, as "user@address".
bool otherCopies(const QString &uri, QStringList *others, QString *error)
{
    const QString name = QStringLiteral("korvel-restore-") + QUuid::createUuid().toString(QUuid::Id128);
    bool ok = false;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), name);
        if (Database::openServer(db, uri, error)) {
            QSqlQuery q(db);
            ok = q.prepare(QStringLiteral(
                "SELECT usename, coalesce(host(client_addr), client_hostname, 'local') FROM pg_stat_activity"
                " WHERE datname = current_database() AND pid <> pg_backend_pid()"
                " AND application_name LIKE 'korvel/%' AND application_name <> ?"));
            q.addBindValue(Database::applicationName());
            ok = ok && q.exec();
            while (ok && q.next())
                *others << q.value(0).toString() + QLatin1Char('@') + q.value(1).toString();
            if (!ok)
                *error = q.lastError().text();
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    return ok;
}
} // namespace Database
