/*
 * Builds a fresh test environment for each object and tears it down again. The constructor resets
 * the session state, makes a temporary folder the application directory, and creates either a new
 * database on the Postgres test server or a local SQLite data file. It then sets environment
 * variables and creates the global DataFrmCon, whose connection all helpers use. Each helper
 * branches on server() and runs SQL that reports errors together with the SQL text. The destructor
 * deletes the connection, drops this data set's server roles, and clears the environment. failOn
 * must come before stopFailing, which reads the table it saved.
 */
#include "TestSession.h"
#include "Fixture.h"
#include "AppPaths.h"
#include "Clock.h"
#include "DataCon.h"
#include "DataFile.h"
#include "PassHash.h"
#include "PgTest.h"
#include "ServerRoles.h"
#include "TestConnection.h"
#include <QUrl>
#include "SqlRun.h"
#include "PubModule.h"
#include <QDir>
#include <stdexcept>

Fixture::Fixture(bool withDataFile)
{
    // Throws before anything is changed if the temporary folder could not be made.
    if (!m_dir.isValid())
        throw std::runtime_error("no temporary folder");
    // Clears session state left by an earlier test before setting up the new one.
    resetPublicState();
    AppPaths::setAppDir(m_dir.path());
    QDir(m_dir.path()).mkpath(QStringLiteral("Report"));
    if (PgTest::serverMode()) {
        // A new database of its own on the test server; "no data file" is an empty one.
        const QString uri = PgTest::freshDatabase();
        QString error;
        if (withDataFile && !DataFile::createServer(uri, QStringLiteral("admin"), QStringLiteral("admin"), &error))
            throw std::runtime_error(error.toStdString());
        // Points the program at the new database. The local branch unsets this variable, so a
        // value left from an earlier run cannot select the server.
        qputenv("KORVEL_DATABASE", uri.toUtf8());
    } else {
        qunsetenv("KORVEL_DATABASE");
        QString error;
        if (withDataFile
            && !DataFile::create(AppPaths::dataFile(), QStringLiteral("$Mirtal$"), QStringLiteral("admin"),
                                 QStringLiteral("admin"), &error))
            throw std::runtime_error(error.toStdString());
    }
    qputenv("KORVEL_DB_PASSWORD", "$Mirtal$");
    // No backup of its own at a sign-in: a test of the automatic backup asks for it.
    qputenv("KORVEL_BACKUP_AUTO", "off");
    // Created after the environment is set. DataPath is set in server mode too.
    DataFrmCon = new TDataFrmCon;
    DataFrmCon->DataPath = AppPaths::dataFile();
}

Fixture::~Fixture()
{
    delete DataFrmCon;
    DataFrmCon = nullptr;
    // Drops the roles only while KORVEL_DATABASE still names this fixture's database.
    if (server() && !qEnvironmentVariableIsEmpty("KORVEL_DATABASE")) {
        // Role names are the cluster's: this data set's users go with it, unless another
        // data set uses them too (the first user, admin, is everyone's).
        const QString uri = qEnvironmentVariable("KORVEL_DATABASE");
        // The database name is the URI path without its leading "/". The users role is derived
        // from it.
        const QString users = ServerRoles::usersRole(QUrl(uri).path().mid(1));
        TestConnection c(uri);
        // Drops each member of the users role, except admin, whose every group name starts with
        // "<database>_". A role that also belongs to another data set's group is kept.
        c.run(QStringLiteral("DO $d$ DECLARE r text; BEGIN"
                             " FOR r IN SELECT u.rolname FROM pg_roles u JOIN pg_auth_members m ON m.member = u.oid"
                             "  JOIN pg_roles g ON g.oid = m.roleid WHERE g.rolname = %1 AND u.rolname <> 'admin'"
                             "  AND NOT EXISTS (SELECT 1 FROM pg_auth_members m2 JOIN pg_roles g2 ON g2.oid = m2.roleid"
                             "   WHERE m2.member = u.oid AND left(g2.rolname, length(%2)) <> %2)"
                             " LOOP EXECUTE format('DROP ROLE %I', r); END LOOP; END $d$")
                  .arg(ServerRoles::quoteLiteral(users),
                       ServerRoles::quoteLiteral(QUrl(uri).path().mid(1) + QLatin1Char('_'))));
    }
    // Restores the environment, session, clock and application directory, so the next fixture
    // starts from the same state.
    qunsetenv("KORVEL_DATABASE");
    resetPublicState();
    Clock::setFixed({});
    AppPaths::setAppDir({});
}

void Fixture::resetPublicState()
{
    // Zeroes the ids and years, and the calls below clear the names, the operator name and the
    // rights.
    CurrentSession().letters.id = CurrentSession().letters.year = CurrentSession().bids.id = CurrentSession()
                                                                                                 .bids.year = 0;
    CurrentSession().letters.name.clear();
    CurrentSession().bids.name.clear();
    CurrentSession().operatorName.clear();
    CurrentSession().rights = Permissions();
}

QString Fixture::path(const QString &relative) const { return m_dir.path() + QLatin1Char('/') + relative; }

QSqlDatabase Fixture::db() const { return DataFrmCon->ADOConData(); }

bool Fixture::server() { return PgTest::serverMode(); }

namespace {
SqlRun::Rows run(const QSqlDatabase &db, const QString &sql, const QVariantList &params)
{
    // Rethrows any failure as runtime_error, prefixed with the SQL text, so a failed test shows
    // which statement broke.
    try {
        return SqlRun::run(db, sql, params);
    } catch (const std::exception &e) {
        throw std::runtime_error((sql + QStringLiteral(": ") + QString::fromUtf8(e.what())).toStdString());
    }
}
} // namespace

void Fixture::exec(const QString &sql, const QVariantList &params) const { run(db(), sql, params); }

QVariant Fixture::scalar(const QString &sql, const QVariantList &params) const
{
    const SqlRun::Rows r = run(db(), sql, params);
    // Returns the first column of the first row, or a null QVariant when there are no rows.
    return r.rows.isEmpty() ? QVariant() : r.rows.first().value(0);
}

QList<QVariantList> Fixture::rows(const QString &sql, const QVariantList &params) const
{
    return run(db(), sql, params).rows;
}

// Values are bound as parameters, while the table and column names are placed in the text.
// QVariantMap keeps its keys sorted, so {ID, Name} gives "INSERT INTO t (ID,Name) VALUES (?,?)".
qint64 Fixture::insert(const QString &table, const QVariantMap &values) const
{
    QStringList cols, marks;
    QVariantList params;
    for (auto it = values.constBegin(); it != values.constEnd(); ++it) {
        cols << it.key();
        marks << QStringLiteral("?");
        params << it.value();
    }
    QString sql = QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                      .arg(table, cols.join(QLatin1Char(',')), marks.join(QLatin1Char(',')));
    // Every table's key is its first column.
    if (server())
        return run(db(), sql + QStringLiteral(" RETURNING *"), params).rows.value(0).value(0).toLongLong();
    return run(db(), sql, params).lastInsertId.toLongLong();
}

void Fixture::addLogin(const QString &name, const QString &password, const QString &pur) const
{
    // A local login stores a password hash. On the server, Pass stays empty and the password is
    // set on the role instead.
    insert(QStringLiteral("I_SysUser"),
           {{QStringLiteral("Name"), name},
            {QStringLiteral("Pass"), server() ? QString() : HashPassword(password)},
            {QStringLiteral("Pur"), pur}});
    if (!server())
        return;
    // adoptUsers runs before the ALTER ROLE, which then gives the name's role LOGIN and a stored
    // verifier.
    adoptUsers();
    const QByteArray v = ServerRoles::verifier(db(), name, password);
    exec(QStringLiteral("ALTER ROLE %1 LOGIN PASSWORD %2")
             .arg(ServerRoles::quoteIdent(name), ServerRoles::quoteLiteral(QString::fromUtf8(v))));
}

void Fixture::adoptUsers() const
{
    if (!server())
        return;
    QSqlDatabase d = db();
    QStringList waiting;
    QString error;
    // Throws with the server's error text if adoptUsers fails.
    if (!ServerRoles::adoptUsers(d, {}, &waiting, &error))
        throw std::runtime_error(error.toStdString());
}

QStringList Fixture::tables() const
{
    QStringList out;
    // Lists the tables in name order. Postgres reads the public schema; SQLite skips its own
    // internal tables.
    const QString sql = server() ? QStringLiteral("SELECT table_name FROM information_schema.tables"
                                                  " WHERE table_schema='public' ORDER BY 1")
                                 : QStringLiteral("SELECT name FROM sqlite_master WHERE type='table'"
                                                  " AND name NOT LIKE 'sqlite%' ORDER BY 1");
    for (const auto &row : rows(sql))
        out << row.value(0).toString();
    return out;
}

// Server table names are compared in lower case, since Postgres folds unquoted names to lower
// case.
bool Fixture::hasTable(const QString &table) const { return tables().contains(server() ? table.toLower() : table); }

bool Fixture::hasColumn(const QString &table, const QString &column) const
{
    if (server())
        return scalar(QStringLiteral("SELECT count(*) FROM information_schema.columns WHERE table_schema='public'"
                                     " AND table_name=? AND column_name=?"),
                      {table.toLower(), column.toLower()})
                   .toInt()
            == 1;
    // True only when exactly one column matches.
    return scalar(QStringLiteral("SELECT count(*) FROM pragma_table_info(?) WHERE name=?"), {table, column}).toInt()
        == 1;
}

QString Fixture::typeOf(const QString &expression)
{
    // Returns SQL text that gives the type name of the expression, for use inside a query.
    return server() ? QStringLiteral("pg_typeof(%1)::text").arg(expression)
                    : QStringLiteral("typeof(%1)").arg(expression);
}

void Fixture::failOn(const QString &when) const
{
    // Keeps the last word of `when`, the table name: "INSERT ON E_SWB" gives "E_SWB". The server's
    // DROP TRIGGER needs it.
    m_failing = when.section(QLatin1Char(' '), -1);
    if (!server()) {
        // A TEMP trigger raises an abort before each matching statement.
        exec(QStringLiteral("CREATE TEMP TRIGGER fail_now BEFORE %1 BEGIN SELECT RAISE(ABORT, 'boom'); END").arg(when));
        return;
    }
    // Postgres needs a trigger function, which is created or replaced, and a trigger that fires
    // for each row.
    exec(QStringLiteral("CREATE OR REPLACE FUNCTION fail_now() RETURNS trigger LANGUAGE plpgsql AS"
                        " $$BEGIN RAISE EXCEPTION 'boom'; END$$"));
    exec(QStringLiteral("CREATE TRIGGER fail_now BEFORE %1 FOR EACH ROW EXECUTE FUNCTION fail_now()").arg(when));
}

void Fixture::stopFailing() const
{
    // Uses the saved table name on the server. SQLite's DROP TRIGGER takes no table name.
    exec(server() ? QStringLiteral("DROP TRIGGER fail_now ON %1").arg(m_failing)
                  : QStringLiteral("DROP TRIGGER fail_now"));
}

Fixture::Snapshot Fixture::snapshot() const
{
    Snapshot s;
    for (const QString &name : tables())
        s[name] = rows(QStringLiteral("SELECT * FROM \"%1\" ORDER BY 1").arg(name));
    return s;
}
