// The shared-office server: every user signs in as a database role of their own, the rights
// are the grants of group roles, and users change only through the server's functions.
#include "BakData.h"
#include "ADOClass.h"
#include "DataCon.h"
#include "DataFile.h"
#include "Database.h"
#include "Fixture.h"
#include "Login.h"
#include "MessageRecorder.h"
#include "WindowTestKit.h"
#include "PgTest.h"
#include "Rights.h"
#include "Schema.h"
#include "ServerRoles.h"
#include "Session.h"
#include "SqlRun.h"
#include "TestConnection.h"
#include "UserAccess.h"
#include "UserStore.h"
#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QRegularExpression>
#include <QPushButton>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>
#include <QUuid>

namespace {
struct Run {
    int code = -1;
    QString out, err;
};

// korvel-newdata with args, the password piped in.
Run newdata(const QStringList &args, const QByteArray &input = {})
{
    QProcess p;
    p.start(KORVEL_NEWDATA, args);
    p.write(input);
    p.closeWriteChannel();
    if (!p.waitForFinished(120000))
        return {};
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1,
            QString::fromLocal8Bit(p.readAllStandardOutput()), QString::fromLocal8Bit(p.readAllStandardError())};
}

// Role names are the cluster's: each test's users get names of their own.
QString unique(const QString &stem) { return stem + QUuid::createUuid().toString(QUuid::Id128).left(6); }

// The server's word on a statement run as the connection's user: empty when it ran.
QString refusal(QSqlDatabase db, const QString &sql)
{
    QSqlQuery q(db);
    return q.exec(sql) ? QString() : q.lastError().databaseText() + " (" + q.lastError().nativeErrorCode() + ')';
}

QString dbName(const QString &uri) { return QUrl(uri).path().mid(1); }

// What a clerk holding P1 and P12 only may and may not do with psql.
struct Probe {
    const char *what;
    const char *sql;
    bool allowed;
};
const Probe kClerkProbes[] = {
    {"read letters", "SELECT * FROM R_RefList", true},
    {"read the letter sets", "SELECT * FROM R_Item", true},
    {"read the task list", "SELECT ID, ProjectName, BidDate FROM B_BidList", true},
    {"read names and rights", "SELECT ID, Name, Pur FROM I_SysUser", true},
    {"read the password column", "SELECT Pass FROM I_SysUser", false},
    {"read every column of the users", "SELECT * FROM I_SysUser", false},
    {"read the server's hashes", "SELECT rolpassword FROM pg_authid", false},
    {"change a bid price", "UPDATE B_BidList SET GcCost = 1", false},
    {"change a bid's project", "UPDATE B_BidList SET ProjectName = 'x'", false},
    {"delete a bid", "DELETE FROM B_BidList", false},
    // Viewing the task list writes nothing, so a viewer may not write its countdown either.
    {"store the task list's countdown", "UPDATE B_BidList SET CountDown = 1", false},
    {"add a bid", "INSERT INTO B_BidList (ProjectName) VALUES ('x')", false},
    {"change a letter", "UPDATE R_RefList SET Memo = 'x'", false},
    {"change a user's rights", "UPDATE I_SysUser SET Pur = 'P22=1'", false},
    {"add a user row", "INSERT INTO I_SysUser (Name, Pass, Pur) VALUES ('x', '', '')", false},
    {"change a report format", "UPDATE B_Report SET ReprotPath = 'x'", false},
    {"delete a report format", "DELETE FROM R_Report", false},
    {"add a report format", "INSERT INTO R_Report (ReprotName) VALUES ('x')", false},
    {"change the staff", "INSERT INTO E_Transactor (Name) VALUES ('x')", false},
    {"grant itself every right",
     "SELECT korvel_set_rights((SELECT ID FROM I_SysUser WHERE Name = current_user),"
     " '{1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18,19,20,21,22,23}')",
     false},
    {"add a user", "SELECT korvel_add_user('intruder', 'SCRAM-SHA-256$4096:x')", false},
    {"delete a user", "SELECT korvel_delete_user(1)", false},
    {"run a helper", "SELECT korvel_sync(current_user, '{23}')", false},
    {"make a table", "CREATE TABLE mine (x integer)", false},
    {"ask another user for a new password", "SELECT korvel_mark_must_change(1)", false},
    {"drop every password-change mark", "DELETE FROM I_DbInfo WHERE Name LIKE 'MustChange:%'", false},
};

// Every probe on db: each allowed one runs, each other one is refused by the server.
void checkClerk(QSqlDatabase db)
{
    for (const Probe &p : kClerkProbes) {
        const QString why = refusal(db, QString::fromLatin1(p.sql));
        QVERIFY2(why.isEmpty() == p.allowed, qPrintable(QStringLiteral("%1: %2").arg(p.what, why)));
    }
}

// Adds name with password and rights through the command line, as the database's owner.
void addUser(const QString &uri, const QString &name, const QString &password, const QString &rights)
{
    const Run r = newdata({"--add-user", name, "--rights", rights, uri}, password.toUtf8() + '\n');
    QVERIFY2(r.code == 0, qPrintable(r.err));
    QVERIFY2(r.out.contains("added user " + name), qPrintable(r.out));
}

// Signs in through the login window; the messages it showed.
QStringList logIn(Session &session, const QString &name, const QString &password)
{
    MessageRecorder rec;
    WindowTestKit::submitLogin(session, name, password);
    return rec.texts();
}

// A user's row in I_SysUser, read as the owner: name, stored password, rights.
QVariantList userRow(const Fixture &f, const QString &name)
{
    const auto rows = f.rows("SELECT Name, Pass, Pur FROM I_SysUser WHERE Name = ?", {name});
    return rows.isEmpty() ? QVariantList() : rows.first();
}

bool roleExists(const Fixture &f, const QString &name)
{
    return f.scalar("SELECT count(*) FROM pg_roles WHERE rolname = ?", {name}).toInt() == 1;
}
} // namespace

class TestServerRoles : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void clerkHoldsOnlyTheGrantsOfTheirRights();
    void bidModifierChangesAPrice();
    void usersAreManagedOnlyByTheAllowed_data();
    void usersAreManagedOnlyByTheAllowed();
    void loginSignsInAsTheUsersRole();
    void loginRefusesWrongPasswordsAndUnknownUsers_data();
    void loginRefusesWrongPasswordsAndUnknownUsers();
    void unreachableServerIsSaid();
    void functionsKeepUsersAndRolesInStep();
    void functionsRefuseLockingOut_data();
    void functionsRefuseLockingOut();
    void upgradedDatabasePassesTheChecks();
    void backupNeedsTheRightAndRestoreTheOwner();
    void tlsParametersReachTheClientLibrary_data();
    void tlsParametersReachTheClientLibrary();
    void readmeShowsTheGrants();

private:
    QTemporaryDir m_config;
};

void TestServerRoles::initTestCase()
{
    // The login's remembered names go to a settings file of this run's own.
    qputenv("XDG_CONFIG_HOME", m_config.path().toUtf8());
}

void TestServerRoles::clerkHoldsOnlyTheGrantsOfTheirRights()
{
    Fixture f;
    const QString uri = Database::serverUri();
    f.exec("INSERT INTO B_BidList (ProjectName, GcCost) VALUES ('桥', 100)");
    const QString clerk = unique("clerk ");
    addUser(uri, clerk, " pw 1 ", "P1,p12");
    // The rights stored for the program match the grants.
    QCOMPARE(Permissions::parse(userRow(f, clerk).value(2).toString()).held(),
             (QList<Right>{Right::LetterView, Right::BidTaskView}));
    QCOMPARE(userRow(f, clerk).value(1).toString(), QString());
    TestConnection c(PgTest::withUser(uri, clerk, "pw 1"));
    QVERIFY(c.db.isOpen());
    checkClerk(c.db);
    QCOMPARE(f.scalar("SELECT GcCost FROM B_BidList").toDouble(), 100.0);
}

void TestServerRoles::bidModifierChangesAPrice()
{
    Fixture f;
    const QString uri = Database::serverUri();
    const qint64 id = f.insert("B_BidList", {{"ProjectName", "桥"}, {"GcCost", 100.0}});
    const QString modifier = unique("modifier");
    addUser(uri, modifier, "pw", "P13,P14");
    TestConnection c(PgTest::withUser(uri, modifier, "pw"));
    QCOMPARE(refusal(c.db, QString("UPDATE B_BidList SET GcCost = 250 WHERE ID = %1").arg(id)), QString());
    QCOMPARE(f.scalar("SELECT GcCost FROM B_BidList WHERE ID = ?", {id}).toDouble(), 250.0);
    // Its other rights are still not there.
    QVERIFY(!refusal(c.db, "INSERT INTO B_BidList (ProjectName) VALUES ('x')").isEmpty());
    QVERIFY(!refusal(c.db, "UPDATE I_SysUser SET Pur = ''").isEmpty());
    QVERIFY(!refusal(c.db, "SELECT Pass FROM I_SysUser").isEmpty());
}

void TestServerRoles::usersAreManagedOnlyByTheAllowed_data()
{
    QTest::addColumn<QStringList>("command");
    QTest::newRow("reset the administrator") << QStringList{"--reset-user", "admin"};
    QTest::newRow("reset itself") << QStringList{"--reset-user", "clerk"};
    QTest::newRow("add a user") << QStringList{"--add-user", "friend", "--rights", "P1,P21,P22"};
}

void TestServerRoles::usersAreManagedOnlyByTheAllowed()
{
    QFETCH(QStringList, command);
    Fixture f;
    const QString uri = Database::serverUri();
    const QString clerk = unique("clerk");
    addUser(uri, clerk, "pw", "P1,P12");
    command.replaceInStrings(QRegularExpression("^clerk$"), clerk);
    const auto before = f.snapshot();
    const Run refused = newdata(command + QStringList{PgTest::withUser(uri, clerk, "pw")}, "new\nnew\n");
    QCOMPARE(refused.code, 1);
    QVERIFY2(refused.err.contains("may not manage Korvel users"), qPrintable(refused.err));
    QCOMPARE(f.snapshot(), before);
    QVERIFY(!roleExists(f, "friend"));

    TestConnection still(PgTest::withUser(uri, clerk, "pw"));
    QVERIFY(still.db.isOpen());

    // The owner may; the reset user signs in with the new password and every right.
    const Run done = newdata(QStringList{"--reset-user", clerk, uri}, "new pw\nnew pw\n");
    QVERIFY2(done.code == 0, qPrintable(done.err));
    TestConnection reset(PgTest::withUser(uri, clerk, "new pw"));
    QVERIFY(reset.db.isOpen());
    QCOMPARE(Permissions::parse(userRow(f, clerk).value(2).toString()).held(), Rights::all());
    QCOMPARE(refusal(reset.db, "UPDATE B_BidList SET GcCost = 1"), QString());
    // Whoever ran the reset knows the password: the clerk must choose a new one.
    Session session;
    QCOMPARE(logIn(session, clerk, "new pw"), QStringList());
    QVERIFY(session.mustChangePassword);
}

void TestServerRoles::loginSignsInAsTheUsersRole()
{
    Fixture f;
    const QString uri = Database::serverUri();
    const QString clerk = unique("经营部 ");
    addUser(uri, clerk, "口令", "P1,P12");
    Session session;
    QCOMPARE(logIn(session, clerk, "口令"), QStringList());
    QCOMPARE(session.operatorName, clerk);
    QCOMPARE(session.rights.held(), (QList<Right>{Right::LetterView, Right::BidTaskView}));
    // The program's own connection is now the clerk's, with the clerk's grants.
    QCOMPARE(SqlRun::run(DataFrmCon->ADOConData(), "SELECT current_user").rows.value(0).value(0).toString(), clerk);
    QVERIFY(!refusal(DataFrmCon->ADOConData(), "UPDATE B_BidList SET GcCost = 1").isEmpty());
    QVERIFY2(Database::displayName().contains(clerk), qPrintable(Database::displayName()));
    // The name is offered at the next start on this computer.
    QCOMPARE(UserStore::names().value(0), clerk);
    // The owner chose the password: the clerk must choose one of their own, and once they
    // have, the next sign-in asks no more.
    QVERIFY(session.mustChangePassword);
    {
        TADOClass q;
        UserStore::setOwnPassword(q, clerk, "自己的口令");
    }
    Session again;
    QCOMPARE(logIn(again, clerk, "自己的口令"), QStringList());
    QVERIFY(!again.mustChangePassword);
    QCOMPARE(f.scalar("SELECT count(*) FROM I_DbInfo WHERE Name LIKE 'MustChange:%'").toInt(), 0);

    // A second user signs in on the same program (重新登录) and the connection follows.
    const QString modifier = unique("modifier");
    addUser(uri, modifier, "pw", "P13,P14");
    QCOMPARE(logIn(session, modifier, "pw"), QStringList());
    QCOMPARE(session.operatorName, modifier);
    QCOMPARE(refusal(DataFrmCon->ADOConData(), "UPDATE B_BidList SET GcCost = 1"), QString());
    QCOMPARE(UserStore::names().mid(0, 2), (QStringList{modifier, clerk}));
}

void TestServerRoles::loginRefusesWrongPasswordsAndUnknownUsers_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("message");
    const QString wrong = "您输入的密码不正确,请检查后重新输入？";
    QTest::newRow("wrong password") << "clerk"
                                    << "pw 2" << wrong;
    QTest::newRow("empty password") << "clerk"
                                    << "" << wrong;
    QTest::newRow("no such role") << "nobody here"
                                  << "pw" << wrong;
    // A role of the cluster that is not a user of this data set.
    QTest::newRow("not a user here") << "stranger"
                                     << "pw" << QString("您选择的用户名不存在!");
    QTest::newRow("no name") << ""
                             << "pw" << QString("请选择一个正确的用户名!");
}

void TestServerRoles::loginRefusesWrongPasswordsAndUnknownUsers()
{
    QFETCH(QString, name);
    QFETCH(QString, password);
    QFETCH(QString, message);
    Fixture f;
    const QString uri = Database::serverUri();
    const QString clerk = unique("clerk");
    addUser(uri, clerk, "pw", "P1,P12");
    if (name == "stranger") {
        // Made a user of another data set, then given CONNECT here by hand.
        name = unique("stranger");
        f.exec(QString("CREATE ROLE %1 LOGIN PASSWORD 'pw'").arg(ServerRoles::quoteIdent(name)));
        f.exec(QString("GRANT %1 TO %2")
                   .arg(ServerRoles::quoteIdent(ServerRoles::usersRole(dbName(uri))), ServerRoles::quoteIdent(name)));
    } else if (name == "clerk") {
        name = clerk;
    }
    Session session;
    QCOMPARE(logIn(session, name, password), QStringList{message});
    QVERIFY(session.operatorName.isEmpty());
    QCOMPARE(Database::signedInUser(), QString());
    // The program goes on as before: its connection is still the address's own.
    QCOMPARE(SqlRun::run(DataFrmCon->ADOConData(), "SELECT current_user").rows.value(0).value(0).toString(),
             QUrl(uri).userName());
}

void TestServerRoles::unreachableServerIsSaid()
{
    Fixture f;
    // A port nobody listens on.
    QUrl url(Database::serverUri());
    url.setPort(1);
    qputenv("KORVEL_DATABASE", url.toString().toUtf8());
    QVERIFY(!Database::answers(url.toString()));
    Session session;
    Session again;
    QString why;
    QCOMPARE(UserStore::signIn("admin", "admin", again, &why), UserStore::SignIn::ServerUnusable);
    QVERIFY(!why.isEmpty());
    bool ended = false;
    static bool *endedFlag = nullptr;
    endedFlag = &ended;
    const auto oldEnd = TFrmLogin::endProgram;
    TFrmLogin::endProgram = [] { *endedFlag = true; };
    const QStringList said = logIn(session, "admin", "admin");
    TFrmLogin::endProgram = oldEnd;
    QCOMPARE(said.size(), 1);
    QVERIFY2(said.first().startsWith("无法使用数据库服务器"), qPrintable(said.first()));
    QVERIFY(ended);
}

void TestServerRoles::functionsKeepUsersAndRolesInStep()
{
    Fixture f;
    const QString uri = Database::serverUri();
    const QString manager = unique("manager"), added = unique("new user"), renamed = unique("renamed");
    addUser(uri, manager, "pw", "P21");
    TestConnection c(PgTest::withUser(uri, manager, "pw"));
    const auto verifier = [&](const QString &password) {
        return QString::fromUtf8(ServerRoles::verifier(c.db, "", password));
    };
    // Only a verifier travels: a clear password is refused.
    QVERIFY(refusal(c.db, QString("SELECT korvel_add_user('%1', 'secret')").arg(added)).contains("verifier"));
    QVERIFY(!roleExists(f, added));

    QSqlQuery q(c.db);
    QVERIFY(q.prepare("SELECT korvel_add_user(?, ?)"));
    q.addBindValue(added);
    q.addBindValue(verifier("pw 1"));
    QVERIFY2(q.exec() && q.next(), qPrintable(q.lastError().text()));
    const int id = q.value(0).toInt();
    QCOMPARE(userRow(f, added), (QVariantList{added, QString(), Permissions::newUserText()}));
    {
        TestConnection as(PgTest::withUser(uri, added, "pw 1"));
        checkClerk(as.db);
    }
    // A name the server already uses for a role is refused, not taken over.
    QVERIFY(
        refusal(c.db, QString("SELECT korvel_add_user('%1', '%2')").arg(manager, verifier("x"))).contains("已有名为"));

    QVERIFY(q.prepare("SELECT korvel_change_user(?, ?, ?)"));
    q.addBindValue(id);
    q.addBindValue(renamed);
    q.addBindValue(verifier("pw 2"));
    QVERIFY2(q.exec(), qPrintable(q.lastError().text()));
    QVERIFY(!roleExists(f, added));
    QCOMPARE(userRow(f, renamed).value(0).toString(), renamed);
    QVERIFY(TestConnection(PgTest::withUser(uri, renamed, "pw 2")).db.isOpen());

    // Granting rights needs P22, which the manager lacks.
    QVERIFY(refusal(c.db, QString("SELECT korvel_set_rights(%1, '{1,12,14}')").arg(id)).contains("没有"));
    f.exec(QString("SELECT korvel_set_rights(%1, '{13,14}')").arg(id));
    QCOMPARE(userRow(f, renamed).value(2).toString(), Permissions::text({Right::BidBuildView, Right::BidBuildModify}));
    {
        TestConnection as(PgTest::withUser(uri, renamed, "pw 2"));
        QCOMPARE(refusal(as.db, "UPDATE B_BidList SET GcCost = 1"), QString());
        QVERIFY(!refusal(as.db, "SELECT * FROM R_RefList").isEmpty());
    }

    QCOMPARE(refusal(c.db, QString("SELECT korvel_delete_user(%1)").arg(id)), QString());
    QVERIFY(userRow(f, renamed).isEmpty());
    QVERIFY(!roleExists(f, renamed));
}

void TestServerRoles::functionsRefuseLockingOut_data()
{
    QTest::addColumn<QString>("sql");
    QTest::addColumn<QString>("message");
    QTest::newRow("take the last manager's P22")
        << "SELECT korvel_set_rights(%1, '{1,21}')" << UserAccess::lastManagerText(false);
    QTest::newRow("delete the last manager") << "SELECT korvel_delete_user(%1)" << UserAccess::lastManagerText(true);
    QTest::newRow("delete the last user") << "last" << UserAccess::lastUserText();
}

void TestServerRoles::functionsRefuseLockingOut()
{
    QFETCH(QString, sql);
    QFETCH(QString, message);
    Fixture f;
    const int admin = f.scalar("SELECT ID FROM I_SysUser WHERE Name = 'admin'").toInt();
    if (sql == "last") {
        sql = "SELECT korvel_delete_user(%1)"; // the first user is the only one
    } else {
        // Another user with both rights would make it allowed; a clerk with one of them does not.
        const QString clerk = unique("clerk");
        addUser(Database::serverUri(), clerk, "pw", "P21");
    }
    const auto before = f.snapshot();
    const QString said = refusal(f.db(), sql.arg(admin));
    QVERIFY2(said.contains(message) && said.contains("KV001"), qPrintable(said));
    QCOMPARE(f.snapshot(), before);
    QVERIFY(roleExists(f, "admin"));

    // Once someone else holds both, the same change is allowed.
    if (message != UserAccess::lastUserText()) {
        const QString deputy = unique("deputy");
        addUser(Database::serverUri(), deputy, "pw", "P21,P22");
        QCOMPARE(refusal(f.db(), sql.arg(admin)), QString());
    }
}

void TestServerRoles::upgradedDatabasePassesTheChecks()
{
    Fixture f(false);
    const QString uri = Database::serverUri();
    const QString clerk = unique("old clerk");
    // A data set as the earlier version made it: tables only, hashes in I_SysUser.
    {
        TestConnection c(uri);
        for (const QString &stmt : Schema::statements(Schema::Store::Server))
            QVERIFY(c.run(stmt));
        QString error;
        QVERIFY2(DataFile::fill(c.db, "admin", "admin", &error), qPrintable(error));
        QVERIFY(c.run("INSERT INTO I_SysUser (Name, Pass, Pur) VALUES (?, ?, ?)",
                      {clerk, "pbkdf2$x", Permissions::newUserText()}));
    }
    const Run up = newdata({"--upgrade-server", uri});
    QVERIFY2(up.code == 0, qPrintable(up.err));
    QVERIFY2(up.out.contains(clerk + " has no password yet"), qPrintable(up.out));
    QCOMPARE(f.scalar("SELECT count(*) FROM I_SysUser WHERE Pass <> ''").toInt(), 0);
    // Once more changes nothing and still works.
    QVERIFY(newdata({"--upgrade-server", uri}).code == 0);
    QCOMPARE(userRow(f, clerk).value(2).toString(), Permissions::newUserText());

    QVERIFY(newdata({"--reset-user", clerk, uri}, "pw 1\npw 1\n").code == 0);
    // --reset-user gives every right: the administrator sets them back to the stored ones.
    f.exec(QString("SELECT korvel_set_rights((SELECT ID FROM I_SysUser WHERE Name = '%1'), '{1,12}')").arg(clerk));
    TestConnection c(PgTest::withUser(uri, clerk, "pw 1"));
    checkClerk(c.db);
    Session session;
    QCOMPARE(logIn(session, clerk, "pw 1"), QStringList());
    QCOMPARE(session.rights.held(), (QList<Right>{Right::LetterView, Right::BidTaskView}));
}

void TestServerRoles::backupNeedsTheRightAndRestoreTheOwner()
{
    Fixture f;
    const QString uri = Database::serverUri();
    f.insert("B_BidList", {{"ProjectName", "桥"}, {"GcCost", 100.0}});
    const QString keeper = unique("keeper"), clerk = unique("clerk");
    addUser(uri, keeper, "pw", "P23");
    addUser(uri, clerk, "pw", "P1,P12");
    const QString dump = f.path("Data.dump");
    QString error;
    // The backup right reads every table; a clerk without it cannot make a copy.
    QVERIFY(!BakData::backupServer(PgTest::withUser(uri, clerk, "pw"), dump, {}, &error));
    QVERIFY2(error.contains("permission denied"), qPrintable(error));
    QVERIFY2(BakData::backupServer(PgTest::withUser(uri, keeper, "pw"), dump, {}, &error), qPrintable(error));

    // Only the owner replaces the tables; the grants are made again after it.
    QStringList others;
    QCOMPARE(BakData::restoreServer(PgTest::withUser(uri, keeper, "pw"), dump, {}, &others, &error),
             BakData::RestoreResult::NotOwner);
    f.exec("UPDATE B_BidList SET GcCost = 1");
    delete DataFrmCon; // the owner's restore wants no other copy connected
    DataFrmCon = new TDataFrmCon;
    QCOMPARE(BakData::restoreServer(uri, dump, {}, &others, &error), BakData::RestoreResult::Done);
    QCOMPARE(f.scalar("SELECT GcCost FROM B_BidList").toDouble(), 100.0);
    TestConnection c(PgTest::withUser(uri, clerk, "pw"));
    checkClerk(c.db);
    TestConnection k(PgTest::withUser(uri, keeper, "pw"));
    QCOMPARE(refusal(k.db, "SELECT * FROM I_SysUser"), QString());
    QVERIFY(!refusal(k.db, "UPDATE B_BidList SET GcCost = 2").isEmpty());
}

void TestServerRoles::tlsParametersReachTheClientLibrary_data()
{
    QTest::addColumn<QString>("query");
    QTest::addColumn<QString>("said");
    // The test server has no TLS: a client that insists says so.
    QTest::newRow("sslmode") << "sslmode=require"
                             << "SSL";
    // A value with a blank arrives whole (the client library names it in its complaint).
    QTest::newRow("value with a blank") << "sslmode=verify%20full"
                                        << "\"verify full\"";
}

void TestServerRoles::tlsParametersReachTheClientLibrary()
{
    QFETCH(QString, query);
    QFETCH(QString, said);
    QUrl url(PgTest::adminUri());
    url.setQuery(query);
    QSqlDatabase db = QSqlDatabase::addDatabase("QPSQL", "tls");
    QString error;
    QVERIFY(!Database::openServer(db, url.toString(QUrl::FullyEncoded), &error));
    QVERIFY2(error.contains(said), qPrintable(error));
    db = QSqlDatabase();
    QSqlDatabase::removeDatabase("tls");
}

void TestServerRoles::readmeShowsTheGrants()
{
    QFile readme(KORVEL_SOURCE_DIR "/README.md");
    QVERIFY(readme.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(readme.readAll());
    const bool inStep = text.contains(ServerRoles::grantTable());
    if (!inStep)
        qInfo().noquote() << "README.md should hold this rights table:\n" + ServerRoles::grantTable();
    QVERIFY(inStep);
}

QTEST_MAIN(TestServerRoles)
#include "test_server_roles.moc"
