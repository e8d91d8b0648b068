// The program on a database server, where it differs from the data file: which database
// the status bar names, a server out of reach or refusing the password, a connection the
// server drops, a newer data format, the kinds of the values a data set reads, and the
// way back in for a locked-out user.
#include "ADOClass.h"
#include "Rights.h"
#include "DataCon.h"
#include "DataFile.h"
#include "ErrorHandler.h"
#include "Database.h"
#include "Fixture.h"
#include "LetterNumbers.h"
#include "LetterStore.h"
#include "MainWindow.h"
#include "Session.h"
#include "MessageRecorder.h"
#include "PassHash.h"
#include "PgTest.h"
#include "SqlFault.h"
#include "TestConnection.h"
#include "TransactionGuard.h"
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
    void lostConnectionIsSaidOncePerCommand_data();
    void lostConnectionIsSaidOncePerCommand();
    void valuesHaveTheFileKinds();
    void aStatementFailingAfterSomeRowsLeavesNoneAndTheConnectionReady();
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

void TestServerRun::lostConnectionIsSaidOncePerCommand_data()
{
    QTest::addColumn<bool>("away"); // the server is still out of reach during the command
    QTest::newRow("connection ended, server back") << false;
    QTest::newRow("server still away") << true;
}

void TestServerRun::lostConnectionIsSaidOncePerCommand()
{
    // As a server restart does: the server ends this copy's idle connection. A command of
    // several statements says so once, in the lost-connection words, and writes nothing
    // after that; the next command opens the connection again and stores once.
    QFETCH(bool, away);
    Fixture f;
    const qint64 set = f.insert("R_Item", {{"Year", 2009}, {"YearText", "2009年"}});
    f.insert("R_RefList", {{"ItemID", set}, {"RefNumber", 7}, {"ProjectName", "甲"}});
    const QString good = Database::serverUri();
    const auto endIt = [&] {
        // The second argument waits until the backend is gone.
        asAdmin(
            databaseOf(good),
            QStringLiteral("SELECT pg_terminate_backend(%1, 5000)").arg(f.scalar("SELECT pg_backend_pid()").toInt()));
        if (away)
            qputenv("KORVEL_DATABASE", uriWith(good, [](QUrl &u) { u.setPort(1); }).toUtf8());
    };
    const auto back = [&] { qputenv("KORVEL_DATABASE", good.toUtf8()); };
    const auto stored = [&](const QString &name) {
        return f.scalar("SELECT count(*) FROM R_RefList WHERE ItemID=? AND ProjectName=?", {set, name}).toInt();
    };
    const QStringList lost{SqlFault::refusal(SqlFault::Kind::Lost)};
    MessageRecorder rec;
    TADOClass list;
    list.OpenSQL("Select * From R_RefList Where ItemID=?", {set});
    // A letter saved as the editor saves it: the duplicate-name check, the proposed number, the store.
    const auto saveLetter = [&](const QString &name) {
        ErrorHandler::guarded([&] {
            LetterStore::findProject(int(set), name);
            const qint64 next = LetterNumbers::NextOfSet(set).toLongLong();
            LetterNumbers::Store(list.Query, set, next > 0 ? next : 8, true, {{"ProjectName", name}});
        });
    };

    endIt();
    saveLetter("乙");
    QCOMPARE(rec.texts(), lost);
    back();
    QCOMPARE(stored("乙"), 0);
    saveLetter("乙");
    QCOMPARE(rec.count(), 1);
    QCOMPARE(stored("乙"), 1);

    // A command whose first statement is a transaction's start says the same.
    endIt();
    rec.clear();
    const auto setMemo = [&](const QString &memo) {
        ErrorHandler::guarded([&] {
            TransactionGuard tx;
            TADOClass q;
            q.SetSQL("Update R_RefList Set Memo=? Where ItemID=? And RefNumber=7", {memo, set});
            q.Execute(q.GetSQL(), "Mod");
            tx.commit();
        });
    };
    setMemo("断开时");
    QCOMPARE(rec.texts(), lost);
    back();
    // The next command, a data set's own write, opens the connection again.
    ErrorHandler::guarded([&] {
        QVERIFY(list.Query->Locate("RefNumber", 7));
        list.Query->Edit();
        list.Query->SetField("Memo", "又连上了");
        list.Query->Post();
    });
    QCOMPARE(rec.count(), 1);
    const auto memo = [&] {
        return f.scalar("SELECT Memo FROM R_RefList WHERE ItemID=? AND RefNumber=7", {set}).toString();
    };
    QCOMPARE(memo(), QString("又连上了"));

    // Ended between the last statement and the commit: said as lost too.
    rec.clear();
    ErrorHandler::guarded([&] {
        TransactionGuard tx;
        TADOClass q;
        q.SetSQL("Update R_RefList Set Memo=? Where ItemID=? And RefNumber=7", {"提交前", set});
        q.Execute(q.GetSQL(), "Mod");
        endIt();
        tx.commit();
    });
    QCOMPARE(rec.texts(), lost);
    back();
    QCOMPARE(memo(), QString("又连上了"));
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

// Rows come from the server one by one: a failure after some of them gives no half
// register, says the one failure, and the next statement on the connection works.
void TestServerRun::aStatementFailingAfterSomeRowsLeavesNoneAndTheConnectionReady()
{
    Fixture f;
    for (int i = 0; i < 5; ++i)
        f.insert("E_XMJL", {{"Name", QString("经理%1").arg(i)}});
    MessageRecorder rec;
    TADOClass q;
    // The fourth row divides by zero.
    q.OpenSQL("Select ID, 10 / (4 - ID) As Share From E_XMJL Order By ID");
    QCOMPARE(rec.count(), 1);
    QVERIFY(!q.Query->Active());
    q.OpenSQL("Select * From E_XMJL Order By ID");
    QCOMPARE(rec.count(), 1);
    QCOMPARE(q.Query->RecordCount(), 5);
    QCOMPARE(q.Query->AsString("Name"), QString("经理0"));
    // No rows still names the columns.
    q.OpenSQL("Select ID, Name From E_XMJL Where ID < 0");
    QCOMPARE(q.Query->RecordCount(), 0);
    QCOMPARE(q.Query->FieldNames(), (QStringList{"ID", "Name"}));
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
