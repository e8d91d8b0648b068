// The data file, the connection, the query wrapper, public state and password forms.
#include "TestSession.h"
#include "ADOClass.h"
#include "AppPaths.h"
#include "Clock.h"
#include "DataCon.h"
#include "DataFile.h"
#include "EncPass.h"
#include "ErrorHandler.h"
#include "Fixture.h"
#include "Database.h"
#include "PgTest.h"
#include "TestConnection.h"
#include "MessageRecorder.h"
#include "PassHash.h"
#include "PubModule.h"
#include <QFile>
#include <QSqlQuery>
#include <QStringEncoder>
#include <QTest>

// Most tests run against whichever backend Fixture::server() reports. Tests about the data file
// alone skip on a server, and the password form tests need no fixture.
class TestData : public QObject {
    Q_OBJECT
private slots:
    void dataFileHasEveryTableAndTheFirstUser();
    void creatorRefusesToOverwrite();
    void missingDataFileShowsOneMessage();
    void wrongDatabasePasswordFailsQueries();
    void foreignFileIsRefused();
    void connectionOpensLazilyAndReopens();
    void actionWordsAndMessages_data();
    void actionWordsAndMessages();
    void failedSearchLeavesQueryClosed();
    void quotesInValuesAreJustText();
    void jetFunctions_data();
    void jetFunctions();
    void purview_data();
    void purview();
    void checkPurviewRefusalNamesOperator();
    void encPassRoundTrip();
    void encPassKnownForms();
    void decryptRejectsNonHex();
    void passwordHashes();
};

void TestData::dataFileHasEveryTableAndTheFirstUser()
{
    Fixture f;
    const QStringList tables = {"I_SysUser", "E_Transactor", "E_Auditing", "E_XMJL",  "E_ZGHS",
                                "E_SWB",     "E_JSB",        "R_Item",     "R_Corp",  "R_RefList",
                                "B_Item",    "B_BidList",    "R_Report",   "B_Report"};
    for (const QString &t : tables)
        QVERIFY2(f.hasTable(t), qPrintable(t));
    // Columns the windows read, spelled as stored.
    for (const char *col : {"RefNumber", "SignUpAddres", "BlankOut", "CountCost", "ArtCardCode"})
        QVERIFY2(f.hasColumn("R_RefList", col), col);
    for (const char *col : {"BidAddres", "BidAffirm", "CountDown", "GcCost", "YSTBF", "YWTC", "JSBR"})
        QVERIFY2(f.hasColumn("B_BidList", col), col);
    QVERIFY(f.hasColumn("R_Report", "ReprotName") && f.hasColumn("R_Report", "ReprotPath"));

    // The new data set holds exactly one user, admin.
    const auto users = f.rows("SELECT Name, Pass, Pur FROM I_SysUser");
    QCOMPARE(users.size(), 1);
    QCOMPARE(users[0][0].toString(), QString("admin"));
    // On a server the sign-in is a database role opened with withUser, and Pass stays empty. In a
    // file, Pass holds a hash of "admin".
    if (Fixture::server()) {
        // A role signs in; the table holds no password.
        QCOMPARE(users[0][1].toString(), QString());
        QVERIFY(TestConnection(PgTest::withUser(Database::serverUri(), "admin", "admin")).db.isOpen());
    } else {
        QVERIFY(IsPasswordHash(users[0][1].toString()));
        QCOMPARE(CheckPassword("admin", users[0][1].toString()), PassCheck::Match);
    }
    CurrentSession().rights = Permissions::parse(users[0][2].toString());
    // The first user's rights text grants "1" for each of the first 23 rights, Rights::at(0) to
    // Rights::at(22).
    for (int i = 1; i <= 23; ++i)
        QCOMPARE(CurrentSession().rights.value(Rights::at(i - 1)), QString("1"));
    // A new letter is not voided; a new bid is not confirmed.
    f.exec("INSERT INTO R_RefList (ItemID) VALUES (1)");
    QCOMPARE(f.scalar("SELECT BlankOut FROM R_RefList").toInt(), 0);
    f.exec("INSERT INTO B_BidList (ItemID) VALUES (1)");
    QCOMPARE(f.scalar("SELECT count(*) FROM B_BidList WHERE BidAffirm=FALSE").toInt(), 1);
}

void TestData::creatorRefusesToOverwrite()
{
    if (Fixture::server())
        QSKIP("about the data file; the server's own refusal is in test_server");
    Fixture f;
    f.exec("INSERT INTO E_XMJL (Name) VALUES ('kept')");
    QString error;
    // create must refuse a path that already holds the data file, report why, and leave the row
    // written before intact.
    QVERIFY(!DataFile::create(AppPaths::dataFile(), "$Mirtal$", "x", "y", &error));
    QVERIFY(!error.isEmpty());
    QCOMPARE(f.scalar("SELECT Name FROM E_XMJL").toString(), QString("kept"));
}

void TestData::missingDataFileShowsOneMessage()
{
    if (Fixture::server())
        QSKIP("about the data file; a server out of reach is in serverOutOfReachEndsCleanly");
    // Fixture(false) leaves no data file in place, so the data module must fail with exactly one
    // information message and caption.
    Fixture f(false);
    MessageRecorder rec;
    TDataFrmCon con;
    QVERIFY(!con.DataModuleCreate());
    QCOMPARE(rec.count(), 1);
    QCOMPARE(rec.last().text, QString("数据库文件没有找到，系统停止运行。"));
    QCOMPARE(rec.last().caption, QString("提示"));
    QVERIFY(rec.last().icon == MsgIcon::Information);
}

void TestData::wrongDatabasePasswordFailsQueries()
{
    if (Fixture::server())
        QSKIP("the data file's database password; the server signs in by its own (wrongServerPassword)");
    Fixture f;
    // Changing the variable after the fixture is set up makes the next query fail. It shows one
    // message with no owner, leaves the query inactive and closes the connection. Setting the
    // variable back lets the same query run with no second message.
    qputenv("KORVEL_DB_PASSWORD", "not-it");
    MessageRecorder rec;
    TADOClass q;
    q.SetSQL("Select  *  From  I_SysUser");
    q.Execute(q.GetSQL(), "Search");
    QCOMPARE(rec.texts(), QStringList{"执行SQL查询操作失败，请检查！"});
    QCOMPARE(rec.last().caption, QString("系统提示"));
    QVERIFY(rec.last().owner == nullptr);
    QVERIFY(!q.Query->Active());
    QVERIFY(!DataFrmCon->Connected());
    qputenv("KORVEL_DB_PASSWORD", "$Mirtal$");
    q.Execute(q.GetSQL(), "Search");
    QCOMPARE(q.Query->RecordCount(), 1);
    QCOMPARE(rec.count(), 1);
}

void TestData::foreignFileIsRefused()
{
    Fixture f(false);
    {
        QFile out(AppPaths::dataFile());
        QDir().mkpath(f.path("Data"));
        QVERIFY(out.open(QIODevice::WriteOnly));
        // 26 bytes, two of them NUL. verifyFile must return an error for them, and the query must
        // fail without the file being replaced.
        out.write("Standard Jet DB\0\0 not ours", 26);
    }
    QVERIFY(!DataFile::verifyFile(AppPaths::dataFile(), "$Mirtal$").isEmpty());
    MessageRecorder rec;
    TADOClass q;
    q.OpenSQL("Select * From I_SysUser");
    QCOMPARE(rec.texts(), QStringList{"执行SQL查询操作失败，请检查！"});
    // The file is never replaced by a new empty database.
    QFile in(AppPaths::dataFile());
    QVERIFY(in.open(QIODevice::ReadOnly));
    QVERIFY(in.readAll().startsWith("Standard Jet DB"));
}

void TestData::connectionOpensLazilyAndReopens()
{
    Fixture f;
    // No connection exists until the first query, and a query after Close opens it again.
    QVERIFY(!DataFrmCon->Connected());
    TADOClass q;
    q.OpenSQL("Select * From I_SysUser");
    QVERIFY(DataFrmCon->Connected());
    DataFrmCon->Close();
    QVERIFY(!DataFrmCon->Connected());
    q.OpenSQL("Select * From I_SysUser");
    QCOMPARE(q.Query->RecordCount(), 1);
}

void TestData::actionWordsAndMessages_data()
{
    QTest::addColumn<QString>("sql");
    QTest::addColumn<QString>("action");
    QTest::addColumn<QString>("message");
    // Action words are case-sensitive, so "search" is an unknown word. The message depends on the
    // word: Search gives the query message, ExecSQL the update message, Del, Add and Mod the
    // update-data message, and an unknown word the statement message.
    QTest::newRow("lower-case search runs nothing") << "Select * From I_SysUser"
                                                    << "search"
                                                    << "执行SQL语句失败，请检查！";
    QTest::newRow("unknown word") << "Select * From I_SysUser"
                                  << "Open"
                                  << "执行SQL语句失败，请检查！";
    QTest::newRow("bad select") << "Select * From NoSuchTable"
                                << "Search"
                                << "执行SQL查询操作失败，请检查！";
    QTest::newRow("bad update") << "update NoSuchTable Set X=1"
                                << "ExecSQL"
                                << "执行SQL更新操作失败，请检查！";
    QTest::newRow("bad delete") << "Delete from NoSuchTable where ItemID=1"
                                << "Del"
                                << "执行更新数据失败，请检查！";
    QTest::newRow("bad add") << "garbage"
                             << "Add"
                             << "执行更新数据失败，请检查！";
    QTest::newRow("bad mod") << "garbage"
                             << "Mod"
                             << "执行更新数据失败，请检查！";
    QTest::newRow("good delete") << "Delete from R_Corp where ItemID=1"
                                 << "Del"
                                 << "";
    QTest::newRow("good update") << "update B_BidList Set CountDown=1"
                                 << "ExecSQL"
                                 << "";
}

void TestData::actionWordsAndMessages()
{
    QFETCH(QString, sql);
    QFETCH(QString, action);
    QFETCH(QString, message);
    Fixture f;
    MessageRecorder rec;
    TADOClass q;
    // A query is opened first so that Active afterwards shows whether the action closed it. The
    // expected list is empty when the message column is empty.
    q.OpenSQL("Select * From I_SysUser");
    q.SetSQL(sql);
    q.Execute(q.GetSQL(), action);
    QCOMPARE(rec.texts(), message.isEmpty() ? QStringList() : QStringList{message});
    // Every message must carry the "系统提示" caption, the information icon and a lone OK button.
    for (const auto &m : rec.messages()) {
        QCOMPARE(m.caption, QString("系统提示"));
        QVERIFY(m.icon == MsgIcon::Information && m.buttons == MsgButtons::OK);
    }
    // An unknown word leaves the previous result open; a run statement closes it.
    const bool unknown = message == QString("执行SQL语句失败，请检查！");
    QCOMPARE(q.Query->Active(), unknown);
}

void TestData::failedSearchLeavesQueryClosed()
{
    Fixture f;
    MessageRecorder rec;
    TADOClass q;
    q.OpenSQL("Select * From I_SysUser");
    QVERIFY(q.Query->Active());
    // A failed search must close the query that was open, report zero records and show one
    // message.
    q.Execute("Select * From Missing", "Search");
    QVERIFY(!q.Query->Active());
    QCOMPARE(q.Query->RecordCount(), 0);
    QCOMPARE(rec.count(), 1);
}

void TestData::quotesInValuesAreJustText()
{
    Fixture f;
    // Names holding double quotes are stored through insert, not spliced into SQL text.
    f.insert("I_SysUser", {{"Name", "ab\"c"}, {"Pass", ""}, {"Pur", ""}});
    f.insert("I_SysUser", {{"Name", "x\" or \"1\"=\"1"}, {"Pass", ""}, {"Pur", ""}});
    MessageRecorder rec;
    TADOClass q;
    // With the value bound to ?, the quotes are compared as text. The exact name finds one row,
    // the quoted sentence matches none, and a LIKE for any double quote finds both.
    q.SetSQL(" Select  *  From  I_SysUser where Name=?", {"ab\"c"});
    q.Execute(q.GetSQL(), "Search");
    QCOMPARE(rec.count(), 0);
    QCOMPARE(q.Query->RecordCount(), 1);
    QCOMPARE(q.Query->AsString("Name"), QString("ab\"c"));
    // An injection attempt is only a name that matches nothing else.
    q.SetSQL(" Select  *  From  I_SysUser where Name=?", {"\" or \"1\"=\"1"});
    q.Execute(q.GetSQL(), "Search");
    QCOMPARE(q.Query->RecordCount(), 0);
    q.SetSQL("Select * From I_SysUser where Name like ?", {"%\"%"});
    q.Execute(q.GetSQL(), "Search");
    QCOMPARE(q.Query->RecordCount(), 2);
}

void TestData::jetFunctions_data()
{
    // DATEPART gives the month. Datediff "d" counts calendar days from the clock to the date,
    // ignoring the time of day, so 23:59 on the same day gives 0 and just after midnight gives 1.
    // From 2008-02-28 to 2008-03-01 is 2 days, and from 2009-03-10 to 2009-02-28 is -10.
    QTest::addColumn<QString>("now");
    QTest::addColumn<QString>("date");
    QTest::addColumn<int>("month");
    QTest::addColumn<int>("days");
    QTest::newRow("same day, late clock") << "2009-03-10T23:59:00"
                                          << "2009-03-10" << 3 << 0;
    QTest::newRow("tomorrow just after midnight") << "2009-03-10T23:59:00"
                                                  << "2009-03-11" << 3 << 1;
    QTest::newRow("past is negative") << "2009-03-10T08:00:00"
                                      << "2009-02-28" << 2 << -10;
    QTest::newRow("month boundary") << "2009-01-31T12:00:00"
                                    << "2009-02-01" << 2 << 1;
    QTest::newRow("leap day") << "2008-02-28T00:00:00"
                              << "2008-03-01" << 3 << 2;
    QTest::newRow("year boundary") << "2009-12-31T10:00:00"
                                   << "2010-01-01" << 1 << 1;
    QTest::newRow("december") << "2009-12-01T00:00:00"
                              << "2009-12-31" << 12 << 30;
}

void TestData::jetFunctions()
{
    QFETCH(QString, now);
    QFETCH(QString, date);
    QFETCH(int, month);
    QFETCH(int, days);
    Fixture f;
    // Sets the clock the program reads as now() in file SQL.
    Clock::setFixed(QDateTime::fromString(now, Qt::ISODate));
    f.insert("B_BidList", {{"ItemID", 1}, {"BidDate", date}});
    QCOMPARE(f.scalar("SELECT DATEPART('m',BidDate) FROM B_BidList").toInt(), month);
    TADOClass q;
    MessageRecorder rec;
    // now() is the program's clock on the data file; a server's is its own, not set here.
    if (!Fixture::server()) {
        q.SetSQL("update B_BidList Set CountDown=Datediff(\"d\",now(),BidDate)");
        q.Execute(q.GetSQL(), "ExecSQL");
        QCOMPARE(rec.count(), 0);
        QCOMPARE(f.scalar("SELECT CountDown FROM B_BidList").toInt(), days);
    }
    // The same with today bound as a plain date (the task list's form).
    q.SetSQL("update B_BidList Set CountDown=Datediff('d',?,BidDate)", {now.left(10)});
    q.Execute(q.GetSQL(), "ExecSQL");
    QCOMPARE(f.scalar("SELECT CountDown FROM B_BidList").toInt(), days);
    // A bound month selects the one bid.
    q.SetSQL("Select * From B_BidList where DATEPART('m',BidDate)=?", {month});
    q.Execute(q.GetSQL(), "Search");
    QCOMPARE(q.Query->RecordCount(), 1);
}

void TestData::purview_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("value");
    QTest::addColumn<bool>("granted");
    // The rules the rows pin down: names match in any case, and a name must match whole up to the
    // '='. The first line for a name wins, and a line with no '=' is skipped. Lines end at CRLF,
    // LF or CR alone. The value is everything after the first '='. An absent name reads "0", and
    // only the exact value "1" grants.
    const QString newUser = "P1=1\r\np12=1\r\nP2=20";
    QTest::newRow("P1") << newUser << "P1"
                        << "1" << true;
    QTest::newRow("p12 any case") << newUser << "P12"
                                  << "1" << true;
    QTest::newRow("P2 is 20") << newUser << "P2"
                              << "20" << false;
    QTest::newRow("absent") << newUser << "P3"
                            << "0" << false;
    QTest::newRow("P1 does not match P12") << "P12=1"
                                           << "P1"
                                           << "0" << false;
    QTest::newRow("first line wins") << "P3=0\r\nP3=1"
                                     << "P3"
                                     << "0" << false;
    QTest::newRow("empty text") << ""
                                << "P1"
                                << "0" << false;
    QTest::newRow("name with blank") << "P1 =1"
                                     << "P1"
                                     << "0" << false;
    QTest::newRow("value kept whole") << "P5=1 "
                                      << "P5"
                                      << "1 " << false;
    QTest::newRow("01 refused") << "P5=01"
                                << "P5"
                                << "01" << false;
    QTest::newRow("LF only") << "P4=0\nP5=1"
                             << "P5"
                             << "1" << true;
    QTest::newRow("CR only") << "P4=0\rP5=1"
                             << "P5"
                             << "1" << true;
    QTest::newRow("no equals sign") << "P6\r\nP6=1"
                                    << "P6"
                                    << "1" << true;
    QTest::newRow("value after first =") << "P7=1=2"
                                         << "P7"
                                         << "1=2" << false;
}

void TestData::purview()
{
    QFETCH(QString, text);
    QFETCH(QString, code);
    QFETCH(QString, value);
    QFETCH(bool, granted);
    Fixture::resetPublicState();
    CurrentSession().rights = Permissions::parse(text);
    // The number after the letter selects the right, so "P12" becomes Right(12).
    const Right right = Right(code.mid(1).toInt());
    QCOMPARE(CurrentSession().rights.value(right), value);
    MessageRecorder rec;
    QCOMPARE(CheckPurview(CurrentSession(), right), granted);
    // A refusal shows one message and a grant shows none.
    QCOMPARE(rec.count(), granted ? 0 : 1);
}

void TestData::checkPurviewRefusalNamesOperator()
{
    Fixture::resetPublicState();
    CurrentSession().operatorName = "张三";
    // The refusal message names the operator. LetterModify is refused here, and the next parse
    // shows it reads P2, which holds 20.
    CurrentSession().rights = Permissions::parse("P1=1\r\np12=1\r\nP2=20");
    MessageRecorder rec;
    QVERIFY(!CheckPurview(CurrentSession(), Right::LetterModify));
    QCOMPARE(rec.last().text, QString("当前操作员：“张三”  您没有操作此功能的权限?"));
    QCOMPARE(rec.last().caption, QString("提示"));
    // A later load replaces the whole list.
    CurrentSession().rights = Permissions::parse("P2=1");
    QCOMPARE(CurrentSession().rights.value(Right::LetterView), QString("0"));
    QCOMPARE(CurrentSession().rights.value(Right::LetterModify), QString("1"));
}

void TestData::encPassRoundTrip()
{
    QStringEncoder gbk("GBK");
    for (const QString &s : {QString(), QString("a"), QString("Secret123"), QString("密码abc"),
                             QString("12345678912345678"), QString("  spaced  ")}) {
        // The form has two upper-case hex digits per GBK byte, so "密码abc" gives 2 * 2 + 3 = 7
        // bytes and 14 digits. Lower-case input decrypts too, and an empty string stays empty.
        const QString enc = EncryptPass(s);
        QCOMPARE(enc.size(), QByteArray(gbk.encode(s)).size() * 2);
        QCOMPARE(enc, enc.toUpper());
        QCOMPARE(DecryptPass(enc), s);
        QCOMPARE(DecryptPass(enc.toLower()), s);
    }
}

void TestData::encPassKnownForms()
{
    // Equal bytes 8 apart encode alike; a Chinese character takes four digits.
    const QString enc = EncryptPass("aaaaaaaaa");
    // Positions 0 and 16 are bytes 0 and 8, so the key repeats every 8 bytes, while bytes 0 and 1
    // differ.
    QCOMPARE(enc.mid(0, 2), enc.mid(16, 2));
    QVERIFY(enc.mid(0, 2) != enc.mid(2, 2));
    QCOMPARE(EncryptPass("中").size(), 4);
    // A byte equal to its key byte encodes as 00 and comes back.
    const QString z = EncryptPass("Z");
    QCOMPARE(z, QString("00"));
    QCOMPARE(DecryptPass(z), QString("Z"));
    // A trailing odd character is ignored.
    QCOMPARE(DecryptPass(EncryptPass("ab") + "F"), QString("ab"));
    QCOMPARE(DecryptPass("F"), QString());
}

void TestData::decryptRejectsNonHex()
{
    // Any non-hex character throws UserError, and that includes text that begins like a hash.
    QVERIFY_THROWS_EXCEPTION(UserError, DecryptPass("0G"));
    QVERIFY_THROWS_EXCEPTION(UserError, DecryptPass("$argon"));
}

void TestData::passwordHashes()
{
    // The hash differs from the legacy form and does not contain the password. A change in case or
    // an added blank does not match it.
    const QString h = HashPassword("s3cret");
    QVERIFY(IsPasswordHash(h));
    QVERIFY(h != EncryptPass("s3cret"));
    QVERIFY(!h.contains("s3cret"));
    QCOMPARE(CheckPassword("s3cret", h), PassCheck::Match);
    QCOMPARE(CheckPassword("S3cret", h), PassCheck::Wrong);
    QCOMPARE(CheckPassword(" s3cret", h), PassCheck::Wrong);
    // Legacy forms still match but are reported as MatchLegacy. The empty password matches the
    // empty stored value, since an empty string encrypts to an empty string. A stored value that
    // is not hex throws UserError.
    QCOMPARE(CheckPassword("s3cret", EncryptPass("s3cret")), PassCheck::MatchLegacy);
    QCOMPARE(CheckPassword("", ""), PassCheck::MatchLegacy);
    QCOMPARE(CheckPassword("x", EncryptPass("y")), PassCheck::Wrong);
    QVERIFY_THROWS_EXCEPTION(UserError, CheckPassword("x", "not hex"));
}

QTEST_MAIN(TestData)
#include "test_data.moc"
