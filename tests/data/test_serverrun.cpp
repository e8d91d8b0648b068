// The program on a database server, where it differs from the data file: which database
// the status bar names, a server out of reach or refusing the password, a connection the
// server drops, a newer data format, the kinds of the values a data set reads, and the
// way back in for a locked-out user.
#include "ADOClass.h"
#include "Rights.h"
#include "DataCon.h"
#include "DataFile.h"
#include "Database.h"
#include "Fixture.h"
#include "MainWindow.h"
#include "Session.h"
#include "MessageRecorder.h"
#include "PassHash.h"
#include "PgTest.h"
#include "SqlFault.h"
#include "TestConnection.h"
#include "UserReset.h"
#include <QLabel>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTest>
#include <QUrl>

namespace {
QString uriWith(const QString &uri, const std::function<void(QUrl &)> &change)
{
    QUrl url(uri);
    change(url);
    return url.toString();
}

// Runs sql as the cluster's superuser on the given database.
void asAdmin(const QString &database, const QString &sql)
{
    const QString name = QStringLiteral("serverrun-admin");
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), name);
        QString error;
        const QString uri = uriWith(PgTest::adminUri(), [&](QUrl &u) { u.setPath(QLatin1Char('/') + database); });
        QVERIFY2(Database::openServer(db, uri, &error), qPrintable(error));
        QSqlQuery q(db);
        QVERIFY2(q.exec(sql), qPrintable(q.lastError().text()));
    }
    QSqlDatabase::removeDatabase(name);
}

QString databaseOf(const QString &uri) { return QUrl(uri).path().mid(1); }
} // namespace

class TestServerRun : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { QVERIFY(PgTest::serverMode()); }
    void statusBarNamesTheServerWithoutPassword();
    void serverRefusedEndsWithOneMessage_data();
    void serverRefusedEndsWithOneMessage();
    void droppedConnectionIsSaidAndOpenedAgain();
    void valuesHaveTheFileKinds();
    void duplicateKeyIsSaidInItsOwnWords();
    void lockedOutUserIsLetBackIn();
};

void TestServerRun::statusBarNamesTheServerWithoutPassword()
{
    Fixture f;
    const QUrl url(Database::serverUri());
    QVERIFY(!url.password().isEmpty()); // the test cluster signs in by password
    Session session;
    TFrmMain main(session);
    const QString text = main.findChild<QLabel *>("DatabasePanel")->text();
    QCOMPARE(text,
             QStringLiteral("数据库：PostgreSQL %1@%2:%3%4")
                 .arg(url.userName(), url.host())
                 .arg(url.port())
                 .arg(url.path()));
    QVERIFY(!text.contains(url.password()));
}

void TestServerRun::serverRefusedEndsWithOneMessage_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<QString>("reason"); // a part of the message
    QTest::newRow("nothing listens on the port") << "port"
                                                 << "Connection refused";
    QTest::newRow("wrong password") << "password"
                                    << "password authentication failed";
    QTest::newRow("no such database") << "database"
                                      << "does not exist";
    QTest::newRow("a database of another program") << "foreign"
                                                   << "不是本系统的数据库";
    QTest::newRow("a newer data format") << "newer"
                                         << "较新版本";
}

void TestServerRun::serverRefusedEndsWithOneMessage()
{
    QFETCH(QString, how);
    QFETCH(QString, reason);
    Fixture f(how != "foreign");
    const QString good = Database::serverUri();
    const QString secret = "Wr0ng-Pa55";
    QString uri = good;
    if (how == "port")
        uri = uriWith(good, [](QUrl &u) { u.setPort(1); });
    else if (how == "password")
        uri = uriWith(good, [&](QUrl &u) { u.setPassword(secret); });
    else if (how == "database")
        uri = uriWith(good, [](QUrl &u) { u.setPath("/korvel_none"); });
    else if (how == "newer")
        f.exec("UPDATE I_DbInfo SET Value=? WHERE Name='Format'", {QString::number(DataFile::FormatVersion + 1)});
    qputenv("KORVEL_DATABASE", uri.toUtf8());
    const QUrl url(uri);
    MessageRecorder rec;
    TDataFrmCon con;
    QVERIFY(!con.DataModuleCreate());
    QCOMPARE(rec.count(), 1);
    const QString text = rec.last().text;
    QVERIFY2(text.startsWith(QStringLiteral("无法使用数据库服务器“PostgreSQL %1@%2:%3%4”")
                                 .arg(url.userName(), url.host())
                                 .arg(url.port())
                                 .arg(url.path())),
             qPrintable(text));
    QVERIFY2(text.contains(reason), qPrintable(text));
    QVERIFY(text.endsWith(QStringLiteral("系统停止运行。")));
    QVERIFY(!text.contains(secret) && !text.contains(QUrl(good).password()));
    QVERIFY(rec.last().icon == MsgIcon::Error);
    QVERIFY(!con.Connected());
}

void TestServerRun::droppedConnectionIsSaidAndOpenedAgain()
{
    Fixture f;
    const int pid = f.scalar("SELECT pg_backend_pid()").toInt();
    asAdmin(databaseOf(Database::serverUri()), QStringLiteral("SELECT pg_terminate_backend(%1)").arg(pid));
    MessageRecorder rec;
    TADOClass q;
    q.OpenSQL("Select * From I_SysUser");
    QCOMPARE(rec.texts(), QStringList{SqlFault::refusal(SqlFault::Kind::Lost)});
    QVERIFY(!q.Query->Active());
    // The next statement finds the connection broken and opens it again.
    q.OpenSQL("Select * From I_SysUser");
    QCOMPARE(rec.count(), 1);
    QCOMPARE(q.Query->RecordCount(), 1);
    QVERIFY(f.scalar("SELECT pg_backend_pid()").toInt() != pid);
    // While the server stays out of reach every statement says so, and nothing crashes.
    const QString good = Database::serverUri();
    qputenv("KORVEL_DATABASE", uriWith(good, [](QUrl &u) { u.setPort(1); }).toUtf8());
    asAdmin(databaseOf(good),
            QStringLiteral("SELECT pg_terminate_backend(%1)").arg(f.scalar("SELECT pg_backend_pid()").toInt()));
    rec.clear();
    for (int i = 0; i < 2; ++i)
        q.OpenSQL("Select * From I_SysUser");
    q.SetSQL("Update I_SysUser Set Pur=?", {""});
    q.Execute(q.GetSQL(), "Mod");
    QCOMPARE(rec.texts(), QStringList(3, SqlFault::refusal(SqlFault::Kind::Lost)));
    qputenv("KORVEL_DATABASE", good.toUtf8());
    q.OpenSQL("Select * From I_SysUser");
    QCOMPARE(q.Query->AsString("Pur"), Permissions::allText());
}

void TestServerRun::valuesHaveTheFileKinds()
{
    Fixture f;
    f.insert("B_BidList",
             {{"ItemID", 1},
              {"GcCode", "T1"},
              {"BidDate", "2009-06-18"},
              {"BidAffirm", true},
              {"GcCost", 12.5},
              {"CountDown", 3}});
    f.insert("B_BidList", {{"ItemID", 1}, {"GcCode", "T2"}});
    TADOClass q;
    q.OpenSQL("Select * From B_BidList Where ItemID=?", {1});
    Dataset &d = *q.Query;
    QCOMPARE(d.RecordCount(), 2);
    // Names as the data file spells them, though the server keeps them in lower case.
    QCOMPARE(d.FieldNames().mid(0, 4), (QStringList{"ID", "ItemID", "GcCode", "ProjectName"}));
    using K = Dataset::FieldKind;
    const QList<std::pair<const char *, K>> kinds = {{"ID", K::Integer},        {"BidAffirm", K::Boolean},
                                                     {"BidDate", K::Date},      {"GcCost", K::Real},
                                                     {"CountDown", K::Integer}, {"GcCode", K::Text}};
    for (const auto &[name, kind] : kinds)
        QVERIFY2(d.FieldAt(d.FieldIndex(name)).kind == kind, name);
    QVERIFY(d.FieldAt(d.FieldIndex("ID")).isKey);
    // The same values as the data file gives: 0/1, 'yyyy-MM-dd', doubles.
    QCOMPARE(d.Value("BidAffirm"), QVariant(qlonglong(1)));
    QVERIFY(d.AsBoolean("BidAffirm"));
    QCOMPARE(d.Value("BidDate"), QVariant(QString("2009-06-18")));
    QCOMPARE(d.AsDate("BidDate"), QDate(2009, 6, 18));
    QCOMPARE(d.Value("GcCost"), QVariant(12.5));
    QCOMPARE(d.Value("CountDown"), QVariant(qlonglong(3)));
    d.Next();
    QCOMPARE(d.Value("BidAffirm"), QVariant(qlonglong(0))); // the column default
    QVERIFY(d.IsNull("BidDate") && d.IsNull("GcCost"));
    // A tick and a date written back through the data set land as boolean and date.
    d.Edit();
    d.SetField("BidAffirm", true);
    d.SetField("BidDate", QDate(2010, 1, 2));
    d.Post();
    QCOMPARE(f.scalar("SELECT count(*) FROM B_BidList WHERE BidAffirm AND BidDate=date '2010-01-02'").toInt(), 1);
}

void TestServerRun::duplicateKeyIsSaidInItsOwnWords()
{
    Fixture f;
    MessageRecorder rec;
    TADOClass q;
    q.SetSQL("Insert Into I_DbInfo (Name, Value) Values (?, ?)", {"Format", "1"});
    q.Execute(q.GetSQL(), "Add");
    QCOMPARE(rec.texts(), QStringList{SqlFault::refusal(SqlFault::Kind::Duplicate)});
    QCOMPARE(f.scalar("SELECT count(*) FROM I_DbInfo").toInt(), 1);
}

void TestServerRun::lockedOutUserIsLetBackIn()
{
    Fixture f;
    // A user nobody can let in any more: no rights, a password no one knows. (Not admin:
    // the test cluster's other data sets sign in as that role.)
    f.addLogin("被锁", "lost");
    const QString uri = Database::serverUri();
    const auto signsIn = [&](const QString &name, const QString &password) {
        return TestConnection(PgTest::withUser(uri, name, password)).db.isOpen();
    };
    QString error;
    QCOMPARE(UserReset::runOnServer(uri, "被锁", "new pw", &error), UserReset::Outcome::Changed);
    const auto user = f.rows("SELECT Pass, Pur FROM I_SysUser WHERE Name='被锁'");
    QCOMPARE(user.value(0).value(0).toString(), QString()); // the server keeps the password
    QVERIFY(signsIn("被锁", "new pw"));
    QVERIFY(!signsIn("被锁", "lost"));
    QCOMPARE(user.value(0).value(1).toString(), Permissions::allText());
    QCOMPARE(UserReset::runOnServer(uri, "新人", "pw", &error), UserReset::Outcome::Created);
    QVERIFY(signsIn("新人", "pw"));
    QCOMPARE(f.scalar("SELECT count(*) FROM I_SysUser").toInt(), 3);
    const QString wrong = uriWith(uri, [](QUrl &u) { u.setPassword("Wr0ng-Pa55"); });
    QCOMPARE(UserReset::runOnServer(wrong, "被锁", "other", &error), UserReset::Outcome::Failed);
    QVERIFY2(error.contains("password authentication failed") && !error.contains("Pa55"), qPrintable(error));
    QCOMPARE(f.scalar("SELECT count(*) FROM I_SysUser").toInt(), 3);
    QVERIFY(signsIn("被锁", "new pw"));
}

QTEST_MAIN(TestServerRun)
#include "test_serverrun.moc"
