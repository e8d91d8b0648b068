// A new data set on a PostgreSQL server: its tables and types, its first rows, the date
// functions against the data file's, the refusals, the address without its password, and
// the places of the values in a statement.
#include "DataFile.h"
#include "Rights.h"
#include "Database.h"
#include "JetFunctions.h"
#include "PassHash.h"
#include "PgTest.h"
#include "ServerSql.h"
#include "TestConnection.h"
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QUrl>
#include <QtTest>

class TestServer : public QObject {
    Q_OBJECT
    QString m_uri;
    QSqlDatabase m_db;

    QVariant scalar(const QString &sql)
    {
        QSqlQuery q(m_db);
        if (!q.exec(sql) || !q.next())
            qWarning() << sql << q.lastError().text();
        return q.value(0);
    }

private slots:
    void initTestCase()
    {
        m_uri = PgTest::freshDatabase();
        QString error;
        QVERIFY2(DataFile::createServer(m_uri, QStringLiteral("管理员"), QStringLiteral("pw 1"), &error),
                 qPrintable(error));
        m_db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), QStringLiteral("check"));
        QVERIFY2(Database::openServer(m_db, m_uri, &error), qPrintable(error));
    }

    void columnsHaveTheServersTypes_data()
    {
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("column");
        QTest::addColumn<QString>("type");
        QTest::newRow("letter key") << "r_reflist"
                                    << "id"
                                    << "integer";
        QTest::newRow("letter number") << "r_reflist"
                                       << "refnumber"
                                       << "integer";
        QTest::newRow("letter date") << "r_reflist"
                                     << "datestart"
                                     << "date";
        QTest::newRow("letter money") << "r_reflist"
                                      << "countcost"
                                      << "double precision";
        QTest::newRow("confirmed") << "b_bidlist"
                                   << "bidaffirm"
                                   << "boolean";
        QTest::newRow("bid money") << "b_bidlist"
                                   << "gccost"
                                   << "double precision";
        QTest::newRow("bid time") << "b_bidlist"
                                  << "bidtime"
                                  << "text";
    }
    void columnsHaveTheServersTypes()
    {
        QFETCH(QString, table);
        QFETCH(QString, column);
        QFETCH(QString, type);
        QSqlQuery q(m_db);
        q.prepare(
            QStringLiteral("SELECT data_type FROM information_schema.columns WHERE table_name=? AND column_name=?"));
        q.addBindValue(table);
        q.addBindValue(column);
        QVERIFY(q.exec() && q.next());
        QCOMPARE(q.value(0).toString(), type);
    }

    void firstRowsAndKeys()
    {
        QCOMPARE(scalar(QStringLiteral("SELECT Value FROM I_DbInfo WHERE Name='Format'")).toInt(),
                 DataFile::FormatVersion);
        // PostgreSQL's own login replaces the data file's database password.
        QCOMPARE(scalar(QStringLiteral("SELECT count(*) FROM I_DbInfo WHERE Name LIKE 'Pass%'")).toInt(), 0);
        QCOMPARE(scalar(QStringLiteral("SELECT Name FROM I_SysUser")).toString(), QStringLiteral("管理员"));
        // The first user is a role of its own; the server keeps the password, not the table.
        QCOMPARE(scalar(QStringLiteral("SELECT Pass FROM I_SysUser")).toString(), QString());
        QVERIFY(TestConnection(PgTest::withUser(m_uri, QStringLiteral("管理员"), QStringLiteral("pw 1"))).db.isOpen());
        QVERIFY(!TestConnection(PgTest::withUser(m_uri, QStringLiteral("管理员"), QStringLiteral("pw"))).db.isOpen());
        QCOMPARE(scalar(QStringLiteral("SELECT Pur FROM I_SysUser")).toString(), Permissions::allText());
        QCOMPARE(scalar(QStringLiteral("SELECT count(*) FROM R_Report")).toInt()
                     + scalar(QStringLiteral("SELECT count(*) FROM B_Report")).toInt(),
                 int(DataFile::defaultReportFormats().size()));
        // Keys come from the server, and a key given by hand does not stop the next.
        QSqlQuery q(m_db);
        QVERIFY(q.exec(QStringLiteral("INSERT INTO E_XMJL (Name) VALUES ('甲') RETURNING ID")) && q.next());
        const int first = q.value(0).toInt();
        QVERIFY(q.exec(QStringLiteral("INSERT INTO E_XMJL (Name) VALUES ('乙') RETURNING ID")) && q.next());
        QCOMPARE(q.value(0).toInt(), first + 1);
        QCOMPARE(scalar(QStringLiteral("SELECT BidAffirm FROM B_BidList WHERE false UNION ALL SELECT false")).toBool(),
                 false);
    }

    void dateFunctionsMeanWhatTheFileMeans_data()
    {
        QTest::addColumn<QString>("interval");
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("to");
        const char *const dates[][2] = {
            {"2026-12-13", "2026-12-13"}, {"2026-12-31", "2027-01-01"},
            {"2024-02-28", "2024-03-01"}, {"2026-03-31 23:59:59", "2026-04-01 00:00:01"},
            {"2027-05-01", "2026-01-15"}, {"2026-01-01 10:30:00", "2026-01-01 08:10:20"},
        };
        for (const char *interval : {"d", "y", "yyyy", "q", "m", "h", "n", "s", "w", "D", "x"})
            for (const auto &d : dates)
                QTest::addRow("%s %s %s", interval, d[0], d[1]) << interval << d[0] << d[1];
    }
    void dateFunctionsMeanWhatTheFileMeans()
    {
        QFETCH(QString, interval);
        QFETCH(QString, from);
        QFETCH(QString, to);
        const QDateTime a = JetFunctions::parse(from), b = JetFunctions::parse(to);
        QSqlQuery q(m_db);
        QVERIFY(q.prepare(QStringLiteral("SELECT datediff(?, ?, ?), datepart(?, ?)")));
        for (const QVariant &v : {QVariant(interval), QVariant(from), QVariant(to), QVariant(interval), QVariant(to)})
            q.addBindValue(v);
        QVERIFY2(q.exec() && q.next(), qPrintable(q.lastError().text()));
        bool ok = false;
        const qint64 diff = JetFunctions::dateDiff(interval, a, b, &ok);
        QCOMPARE(q.value(0).isNull(), !ok);
        if (ok)
            QCOMPARE(q.value(0).toLongLong(), diff);
        const qint64 part = JetFunctions::datePart(interval, b, &ok);
        QCOMPARE(q.value(1).isNull(), !ok);
        if (ok)
            QCOMPARE(q.value(1).toLongLong(), part);
    }

    void refusesADatabaseThatHoldsTables()
    {
        const QString before = scalar(QStringLiteral("SELECT count(*) FROM I_SysUser")).toString();
        QString error;
        QVERIFY(!DataFile::createServer(m_uri, QStringLiteral("other"), QStringLiteral("x"), &error));
        QVERIFY2(error.contains(QLatin1String("already holds tables")), qPrintable(error));
        QCOMPARE(scalar(QStringLiteral("SELECT count(*) FROM I_SysUser")).toString(), before);
    }

    void aWrongPasswordIsRefusedWithoutShowingIt()
    {
        const QString wrong = PgTest::withUser(PgTest::freshDatabase(), QUrl(m_uri).userName(),
                                               QStringLiteral("not-the-Pa55word"));
        QString error;
        QVERIFY(!DataFile::createServer(wrong, QStringLiteral("a"), QStringLiteral("b"), &error));
        QVERIFY2(error.contains(QLatin1String("password authentication failed")), qPrintable(error));
        QVERIFY(!error.contains(QLatin1String("Pa55")));
        QCOMPARE(Database::withoutPassword(wrong).contains(QLatin1String("Pa55")), false);
    }

    void noPasswordIsShownFromAnyPartOfTheAddress_data()
    {
        QTest::addColumn<QString>("uri");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QString>("password");
        QTest::newRow("user part") << "postgresql://clerk:Pa55@db.office:5433/korvel"
                                   << "postgresql://clerk@db.office:5433/korvel"
                                   << "Pa55";
        QTest::newRow("query, first") << "postgresql://clerk@db.office/korvel?password=Pa55&sslmode=require"
                                      << "postgresql://clerk@db.office/korvel?sslmode=require"
                                      << "Pa55";
        QTest::newRow("query, last") << "postgresql://db.office/korvel?sslmode=require&password=Pa55"
                                     << "postgresql://db.office/korvel?sslmode=require"
                                     << "Pa55";
        QTest::newRow("query, alone") << "postgresql://db.office/korvel?password=Pa%2655"
                                      << "postgresql://db.office/korvel"
                                      << "Pa&55";
        QTest::newRow("query, encoded name") << "postgresql://db.office/korvel?pass%77ord=Pa55"
                                             << "postgresql://db.office/korvel"
                                             << "Pa55";
        // libpq takes the query's.
        QTest::newRow("both") << "postgresql://clerk:old@db.office/korvel?password=Pa55"
                              << "postgresql://clerk@db.office/korvel"
                              << "Pa55";
        QTest::newRow("none") << "postgresql://db.office/korvel?sslmode=verify-full"
                              << "postgresql://db.office/korvel?sslmode=verify-full"
                              << "";
    }
    void noPasswordIsShownFromAnyPartOfTheAddress()
    {
        QFETCH(QString, uri);
        QFETCH(QString, shown);
        QFETCH(QString, password);
        QCOMPARE(Database::withoutPassword(uri), shown);
        QString split;
        const QString address = Database::splitPassword(uri, &split);
        QCOMPARE(split, password);
        QCOMPARE(QUrl(address).toString(), shown);
        const QByteArray before = qgetenv("KORVEL_DATABASE");
        qputenv("KORVEL_DATABASE", uri.toUtf8());
        const QString name = Database::displayName();
        qputenv("KORVEL_DATABASE", before);
        QVERIFY2(name.startsWith("PostgreSQL ") && name.contains("db.office"), qPrintable(name));
        QVERIFY2(password.isEmpty() || (!name.contains(password) && !address.contains("Pa55")), qPrintable(name));
    }

    // A '?' is a value's place only outside the server's quoted and commented text.
    void marksBecomeNumberedParameters_data()
    {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<QString>("numbered");
        QTest::addColumn<int>("count");
        QTest::newRow("plain") << "SELECT ? FROM t WHERE a=?"
                               << "SELECT $1 FROM t WHERE a=$2" << 2;
        QTest::newRow("quoted text") << "SELECT 'a?''b?', ?"
                                     << "SELECT 'a?''b?', $1" << 1;
        QTest::newRow("E'' text") << "SELECT E'it\\'s ?', e'\\\\', ?"
                                  << "SELECT E'it\\'s ?', e'\\\\', $1" << 1;
        QTest::newRow("plain text ends at a backslash") << "SELECT 'a\\', ?"
                                                        << "SELECT 'a\\', $1" << 1;
        QTest::newRow("an E ending a name") << "SELECT namE'x?', ?"
                                            << "SELECT namE'x?', $1" << 1;
        QTest::newRow("quoted name") << "SELECT \"a?\"\"b\" FROM t WHERE c=?"
                                     << "SELECT \"a?\"\"b\" FROM t WHERE c=$1" << 1;
        QTest::newRow("line comment") << "SELECT ? -- what?\n, ?"
                                      << "SELECT $1 -- what?\n, $2" << 2;
        QTest::newRow("nested comment") << "SELECT /* a? /* b? */ c? */ ?"
                                        << "SELECT /* a? /* b? */ c? */ $1" << 1;
        QTest::newRow("dollar quote") << "SELECT $$ ? $$, ?"
                                      << "SELECT $$ ? $$, $1" << 1;
        QTest::newRow("tagged dollar quote") << "SELECT $f$ ? $$ ? $f$, ?"
                                             << "SELECT $f$ ? $$ ? $f$, $1" << 1;
        QTest::newRow("a $ inside a name") << "SELECT a$b, ?, c$"
                                           << "SELECT a$b, $1, c$" << 1;
        QTest::newRow("unclosed quote") << "SELECT 'a ?"
                                        << "SELECT 'a ?" << 0;
    }
    void marksBecomeNumberedParameters()
    {
        QFETCH(QString, sql);
        QFETCH(QString, numbered);
        QFETCH(int, count);
        int n = -1;
        QCOMPARE(QString::fromUtf8(ServerSql::numbered(sql, &n)), numbered);
        QCOMPARE(n, count);
    }

    // The server reads each rewritten statement as the program meant it.
    void theServerAgreesWithTheMarks()
    {
        const QVariantList values{QStringLiteral("x"), 2};
        const auto r = ServerSql::rowsOf(
            ServerSql::exec(m_db, QStringLiteral("SELECT E'?\\'' || $q$?$q$ /* ? */ || ?, 1 + ? -- ?"), values).get());
        QCOMPARE(r.rows.value(0), (QVariantList{QStringLiteral("?'?x"), 3LL}));
    }

    void anAddressThatIsNotAServerIsRefused()
    {
        QString error;
        QVERIFY(
            !DataFile::createServer(QStringLiteral("/tmp/Data.mdb"), QStringLiteral("a"), QStringLiteral("b"), &error));
        QVERIFY(!error.isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestServer)
#include "test_server.moc"
