// Moving a whole data set between a data file and a server: the round trip keeps every
// row, keys and types; bad values, full targets and a target that does not hold what was
// written refuse the copy and leave nothing behind; the tool never shows the password.
#include "OlderFormat.h"
#include "DataCopy.h"
#include "DataFile.h"
#include "Database.h"
#include "EncPass.h"
#include "PassHash.h"
#include "PgTest.h"
#include "Settings.h"
#include "TestConnection.h"
#include <QDate>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <QUuid>
#include <QtTest>

namespace {
// Every table the copy moves; compareFiles and the key test walk this list in this order, and
// roundTripKeepsEveryRow expects the copy to report one total for each of these 20 names.
const QStringList kTables = {"I_DbInfo",  "I_SysUser", "E_Transactor", "E_Auditing",  "E_XMJL",
                             "E_ZGHS",    "E_SWB",     "E_JSB",        "R_Item",      "R_Corp",
                             "R_RefList", "B_Item",    "B_BidList",    "R_Report",    "B_Report",
                             "B_Outcome", "B_Bond",    "C_Change",     "C_ChangeRow", "R_SignKey"};

// The column that identifies and orders a table's rows: Name for I_DbInfo, ItemID for R_Item and
// B_Item, ID for the rest. rowsOf sorts by it, the refusal tests expect it in the error prefix,
// and the key test reads its maximum, so keyOf("B_Item") gives "ItemID".
QString keyOf(const QString &table)
{
    return table == QLatin1String("I_DbInfo")                                  ? QStringLiteral("Name")
        : table == QLatin1String("R_Item") || table == QLatin1String("B_Item") ? QStringLiteral("ItemID")
                                                                               : QStringLiteral("ID");
}

// Every row of a table in key order, each value with its type; the file's own password
// check is not data.
QList<QVariantList> rowsOf(QSqlDatabase db, const QString &table)
{
    // The three arguments fill %1, %2 and %3 in turn. Only I_DbInfo gets a filter, and every other
    // table gets an empty %2, so rowsOf(db, "R_Item") runs "SELECT * FROM R_Item ORDER BY ItemID".
    QSqlQuery q(db);
    q.exec(QStringLiteral("SELECT * FROM %1%2 ORDER BY %3")
               .arg(table,
                    table == QLatin1String("I_DbInfo") ? QStringLiteral(" WHERE Name NOT LIKE 'Pass%'") : QString(),
                    keyOf(table)));
    QList<QVariantList> out;
    while (q.next()) {
        QVariantList row;
        // Each value is preceded by its type id. Two rows then compare equal only when the values
        // and their types agree, so a column that comes back as another type with the same text
        // still fails the comparison.
        for (int i = 0; i < q.record().count(); ++i)
            row << QVariant(q.value(i).typeId()) << q.value(i);
        out << row;
    }
    return out;
}

// A null value that still carries the QString type. Bound through TestConnection::run, it fills
// YWTC and some of the bulk memos with NULL.
const QVariant kNull = QVariant(QMetaType::fromType<QString>());
} // namespace

// Every test works from the one source file made in initTestCase and writes to fresh servers or to
// new names in m_dir. The temporary directory and everything in it go away with the object.
class TestCopy : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;
    // Shared by every test. Tests that need altered data first take a QFile::copy of it, so the
    // file keeps what makeSource put in it.
    QString m_source;

    // Every file a test makes or expects lives under the temporary directory.
    QString path(const QString &name) { return m_dir.filePath(name); }

    // A data file with a bit of everything: sets, letters (one voided), bids confirmed and
    // not, staff, users, formats; NULLs, Chinese, quotes, fractions, 29 February, key gaps.
    void makeSource(const QString &file)
    {
        // A failing QVERIFY here returns only from makeSource. QtTest still records the failure
        // against initTestCase.
        QString error;
        QVERIFY2(
            DataFile::create(file, Settings::dbPassword(), QStringLiteral("admin"), QStringLiteral("admin"), &error),
            qPrintable(error));
        TestConnection c(file);
        QVERIFY(
            c.run("INSERT INTO R_Item VALUES (3, 2024, '2024年', '华东建设集团有限公司'), (7, 2026, '2026年', NULL)"));
        QVERIFY(c.run(
            "INSERT INTO R_Corp VALUES (2, 3, '华东建设', '0571-1234', NULL, '杭州市“西湖”路1号', '华建', 'A1')"));
        QVERIFY(
            c.run("INSERT INTO R_RefList (ID, ItemID, RefNumber, ProjectName, BuildUnits, DateStart, DateEnd,"
                  " SignUpCost, ElseCost, CountCost, BlankOut, Memo, Transactor) VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?)",
                  {5, 3, 12, "青山水库除险加固工程", "水利局", "2024-02-29", "2024-03-31", 1234.56, 0.1, 1234.66, 1,
                   "第一行\r\n第二行", "张三"}));
        QVERIFY(c.run("INSERT INTO R_RefList (ID, ItemID, RefNumber, ProjectName, BlankOut) VALUES (?,?,?,?,?)",
                      {9, 3, 13, "O'Brien \"quoted\" 工程", 0}));
        // More letters than the copy sends at once, in a second set.
        for (int i = 0; i < 230; ++i)
            QVERIFY(
                c.run("INSERT INTO R_RefList (ID, ItemID, RefNumber, ProjectName, DateStart, CountCost, BlankOut, Memo)"
                      " VALUES (?,?,?,?,?,?,?,?)",
                      {100 + i, 7, i + 1, QStringLiteral("批量第%1号").arg(i),
                       QDate(2024, 1, 1).addDays(i).toString(Qt::ISODate), 0.25, i % 2,
                       i % 7 ? QVariant(QStringLiteral("备注")) : kNull}));
        QVERIFY(c.run("INSERT INTO B_Item VALUES (4, 2024, '2024年', '投标项目')"));
        QVERIFY(
            c.run("INSERT INTO B_BidList (ID, ItemID, GcCode, ProjectName, BidDate, BidTime, BidAffirm, CountDown,"
                  " GcCost, TBF, YSTBF, YWTC, ZGHSR) VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?)",
                  {11, 4, "GC-1", "市政道路", "2024-02-29", "09:30:00", 1, 3, 98765432.1, 0.05, -12.5, kNull, "王五"}));
        // Bid 12 is unconfirmed and leaves BidDate NULL. The "empty date" case later writes ''
        // there.
        QVERIFY(c.run("INSERT INTO B_BidList (ID, ItemID, ProjectName, BidAffirm) VALUES (12, 4, '未确认', 0)"));
        // An outcome and bonds, one refunded, one still out with no due date.
        QVERIFY(c.run("INSERT INTO B_Outcome VALUES (3, 11, '中标', '2024-03-15', '华东建设', 98765.4321, 1, NULL)"));
        // Bond 6 leaves its office, due date, refund date, amount and state NULL.
        QVERIFY(c.run("INSERT INTO B_Bond VALUES (5, 11, '投标保证金', '银行保函', 200000.5, '交易中心', '2024-02-20',"
                      " '2024-04-19', '2024-04-01', 200000.5, '已退'), (6, 11, '履约保证金', '转账', 80000, NULL,"
                      " '2024-03-20', NULL, NULL, NULL, NULL)"));
        // A retired signing key and the one in use (sealed keys travel as they are).
        QVERIFY(c.run("INSERT INTO R_SignKey VALUES (2, '0123456789abcdef', 'cHVibGlj', 'c2VhbGVk', '2024-01-02', 0),"
                      " (3, 'fedcba9876543210', 'cHVibGlqMg==', 'c2VhbGVkMg==', '2024-05-06', 1)"));
        QVERIFY(c.run("INSERT INTO E_Transactor VALUES (1, '张三'), (4, '李四')"));
        QVERIFY(c.run("INSERT INTO E_Auditing VALUES (2, '王五')"));
        // Each of the four staff tables gets ID 3. The "bytes" refusal case rewrites E_XMJL row 3.
        for (const char *t : {"E_XMJL", "E_ZGHS", "E_SWB", "E_JSB"})
            QVERIFY(c.run(QStringLiteral("INSERT INTO %1 VALUES (3, '赵六')").arg(QLatin1String(t))));
        // The password goes in already hashed, which legacyPasswordsArriveAsHashes uses: this row,
        // like the first user, is not counted among the retired passwords.
        QVERIFY(c.run("INSERT INTO I_SysUser VALUES (6, '录入员', ?, ?)", {HashPassword("录入"), "P1=1\r\nP2=0\r\n"}));
        // The doubled backslash in the C++ literal puts one backslash into the stored path.
        QVERIFY(c.run("INSERT INTO R_Report VALUES (8, '自定义', 'Report\\自定义.fr3')"));
        // The change log moves with the data.
        QVERIFY(c.run("INSERT INTO C_Change VALUES (4, '2024-02-29 09:30:00', '张三', 'pc-1', NULL)"));
        // The logged change names R_RefList key '5' and keeps its old and new values as JSON text.
        QVERIFY(c.run("INSERT INTO C_ChangeRow VALUES (7, 4, 'R_RefList', '5', 'U', ?)",
                      {R"({"ProjectName":["旧","青山水库除险加固工程"],"CountCost":[1,1234.66]})"}));
    }

    // A new database whose server runs ddl the moment the copy creates table: what an
    // office adds to its server, or a fault, in the middle of a copy.
    QString serverAddingTo(const QString &table, const QString &ddl)
    {
        // Each call gets its own fresh database.
        const QString server = PgTest::freshDatabase();
        TestConnection s(server);
        // The setup sits in an immediately called void lambda because QVERIFY expands to a plain
        // return, which would not compile inside a function that returns QString. A setup failure
        // is still recorded, and the server name is returned.
        [&] {
            QVERIFY(s.run("CREATE SCHEMA tamper"));
            // The row functions use lower-case column names because the server folds unquoted
            // names, and they live in their own schema.
            QVERIFY(s.run("CREATE FUNCTION tamper.add_one() RETURNS trigger LANGUAGE plpgsql AS"
                          " $$ BEGIN NEW.gccost := NEW.gccost + 1; RETURN NEW; END $$"));
            QVERIFY(s.run("CREATE FUNCTION tamper.mark_memo() RETURNS trigger LANGUAGE plpgsql AS"
                          " $$ BEGIN NEW.memo := NEW.memo || '!'; RETURN NEW; END $$"));
            // After any CREATE TABLE, this function runs ddl only when the created object is
            // public.<table>. The row trigger is therefore attached after the copy creates that
            // table and before it writes rows. The table name must be given in the lower case the
            // server reports.
            QVERIFY(s.run(QStringLiteral("CREATE FUNCTION tamper.on_create() RETURNS event_trigger LANGUAGE plpgsql AS"
                                         " $$ BEGIN IF EXISTS (SELECT 1 FROM pg_event_trigger_ddl_commands()"
                                         "  WHERE object_identity = 'public.%1' AND command_tag = 'CREATE TABLE')"
                                         " THEN %2; END IF; END $$")
                              .arg(table, ddl)));
            // Fires at the end of each CREATE TABLE command, once per command.
            QVERIFY(s.run("CREATE EVENT TRIGGER tamper ON ddl_command_end WHEN TAG IN ('CREATE TABLE')"
                          " EXECUTE FUNCTION tamper.on_create()"));
        }();
        return server;
    }

    // For each listed table, the rows of a must not be empty, so any listed table that is empty in
    // a fails here. The rows of b must then match them row by row, in key order and with types.
    void compareFiles(const QString &a, const QString &b)
    {
        TestConnection x(a), y(b);
        for (const QString &t : kTables) {
            const auto rows = rowsOf(x.db, t);
            QVERIFY2(!rows.isEmpty(), qPrintable(t));
            QCOMPARE(rowsOf(y.db, t), rows);
        }
    }

private slots:
    // The password holds a blank and non-ASCII characters. It is set before the source file is
    // made and before any copy runs, and every call passes Settings::dbPassword().
    void initTestCase()
    {
        qputenv("KORVEL_DB_PASSWORD", "测试 pw");
        QVERIFY(m_dir.isValid());
        m_source = path("source.mdb");
        makeSource(m_source);
    }

    void roundTripKeepsEveryRow()
    {
        const QString server = PgTest::freshDatabase();
        QList<DataCopy::TableTotals> totals;
        QString error;
        QVERIFY2(DataCopy::copy(m_source, server, Settings::dbPassword(), &totals, &error), qPrintable(error));
        // One total per table in kTables.
        QCOMPARE(totals.size(), kTables.size());
        for (const auto &t : totals)
            if (t.table == QLatin1String("R_RefList")) {
                // 232 = letters 5 and 9 plus the 230 bulk rows. CountCost is the third of three
                // sums, and 1234.66 + 230 * 0.25 = 1292.16, the figure the tool test also looks
                // for.
                QCOMPARE(t.rows, 232);
                QCOMPARE(t.sums.size(), 3);
                QCOMPARE(t.sums[2].first, QStringLiteral("CountCost"));
                QCOMPARE(t.sums[2].second, 1234.66 + 230 * 0.25);
            }
        {
            // The server holds them in its own types.
            TestConnection s(server);
            // On the server the values are native types: a real date, a boolean for BidAffirm, and
            // a double. The password check rows of I_DbInfo are not present.
            QCOMPARE(s.scalar("SELECT DateStart FROM R_RefList WHERE ID=5").toDate(), QDate(2024, 2, 29));
            QCOMPARE(s.scalar("SELECT BidAffirm FROM B_BidList WHERE ID=11").typeId(), QMetaType::Bool);
            QCOMPARE(s.scalar("SELECT BidAffirm FROM B_BidList WHERE ID=11").toBool(), true);
            QCOMPARE(s.scalar("SELECT BidAffirm FROM B_BidList WHERE ID=12").toBool(), false);
            QCOMPARE(s.scalar("SELECT GcCost FROM B_BidList WHERE ID=11").toDouble(), 98765432.1);
            QCOMPARE(s.scalar("SELECT ProjectName FROM R_RefList WHERE ID=9").toString(),
                     QStringLiteral("O'Brien \"quoted\" 工程"));
            QVERIFY(s.scalar("SELECT DateStart FROM R_RefList WHERE ID=9").isNull());
            QCOMPARE(s.scalar("SELECT count(*) FROM I_DbInfo WHERE Name LIKE 'Pass%'").toInt(), 0);
            // The server answers datepart('m', …) as the file does: 2 for a February date.
            QCOMPARE(s.scalar("SELECT datepart('m', DateStart) FROM R_RefList WHERE ID=5").toInt(), 2);
        }
        const QString back = path("back.mdb");
        // The file made from the server must pass verifyFile, which returns an empty string when
        // the file is accepted, and must match the source table by table. After the successful
        // copy no file named with the .copying suffix remains.
        QVERIFY2(DataCopy::copy(server, back, Settings::dbPassword(), nullptr, &error), qPrintable(error));
        QCOMPARE(DataFile::verifyFile(back, Settings::dbPassword()), QString());
        compareFiles(m_source, back);
        QVERIFY(!QFile::exists(back + ".copying"));

        // File to file and server to server as well.
        const QString twin = path("twin.mdb");
        QVERIFY2(DataCopy::copy(m_source, twin, Settings::dbPassword(), nullptr, &error), qPrintable(error));
        compareFiles(m_source, twin);
        // The chain goes from server to a second server and then to a file, and the result is
        // compared with the original source, so every step must keep rows, types and order.
        const QString server2 = PgTest::freshDatabase(), relay = path("relay.mdb");
        QVERIFY2(DataCopy::copy(server, server2, Settings::dbPassword(), nullptr, &error), qPrintable(error));
        QVERIFY2(DataCopy::copy(server2, relay, Settings::dbPassword(), nullptr, &error), qPrintable(error));
        compareFiles(m_source, relay);

        // New rows on the server take keys after the copied ones.
        TestConnection s(server);
        for (const QString &t : kTables) {
            // I_DbInfo is keyed by a text Name, so it has no number to continue.
            if (t == QLatin1String("I_DbInfo"))
                continue;
            // A row inserted with defaults must take the key right after the largest copied one.
            // For R_RefList the largest is 329, so the next must be 330. Every other column of
            // each table must therefore accept its default.
            const int highest = s.scalar(QStringLiteral("SELECT max(%1) FROM %2").arg(keyOf(t), t)).toInt();
            QVERIFY(highest > 0);
            QCOMPARE(s.scalar(QStringLiteral("INSERT INTO %1 DEFAULT VALUES RETURNING %2").arg(t, keyOf(t))).toInt(),
                     highest + 1);
        }
    }

    // Each row names a value written into the source file that the copy must refuse. The row also
    // gives the table, the row's key and the column the error must name.
    void valuesTheTargetCannotHoldRefuse_data()
    {
        QTest::addColumn<QString>("table");
        QTest::addColumn<int>("key");
        QTest::addColumn<QString>("column");
        QTest::addColumn<QVariant>("value");
        QTest::newRow("no such day") << "R_RefList" << 5 << "DateStart" << QVariant("2026-02-30");
        QTest::newRow("not a date") << "R_RefList" << 9 << "DateEnd" << QVariant("下周");
        QTest::newRow("empty date") << "B_BidList" << 12 << "BidDate" << QVariant("");
        QTest::newRow("yes/no 2") << "B_BidList" << 11 << "BidAffirm" << QVariant(2);
        QTest::newRow("money text") << "R_RefList" << 5 << "CountCost" << QVariant("1,234");
        QTest::newRow("number text") << "R_RefList" << 9 << "RefNumber" << QVariant("12a");
        // 1 << 40 = 1099511627776, beyond the 32-bit integer range.
        QTest::newRow("number too big") << "B_BidList" << 11 << "CountDown" << QVariant(qlonglong(1) << 40);
        QTest::newRow("bytes") << "E_XMJL" << 3 << "Name" << QVariant(QByteArray("\xff\x00", 2));
    }
    // Each data row edits its own copy of the source and then tries both a fresh server and a
    // file. Every attempt must fail before anything is left behind: no totals, no file, no
    // .copying file, and no tables on the server.
    void valuesTheTargetCannotHoldRefuse()
    {
        QFETCH(QString, table);
        QFETCH(int, key);
        QFETCH(QString, column);
        QFETCH(QVariant, value);
        // Id128 gives 32 hex digits with no braces or dashes, so each data row writes a file name
        // of its own.
        const QString bad = path(QStringLiteral("bad-%1.mdb").arg(QUuid::createUuid().toString(QUuid::Id128)));
        QVERIFY(QFile::copy(m_source, bad));
        {
            TestConnection c(bad);
            QVERIFY(
                c.run(QStringLiteral("UPDATE %1 SET %2=? WHERE %3=?").arg(table, column, keyOf(table)), {value, key}));
        }
        const QString server = PgTest::freshDatabase();
        const QString file = path("never.mdb");
        for (const QString &target : {server, file}) {
            QString error;
            QList<DataCopy::TableTotals> totals;
            QVERIFY(!DataCopy::copy(bad, target, Settings::dbPassword(), &totals, &error));
            QVERIFY2(
                error.startsWith(QStringLiteral("%1 %2=%3, column %4: ").arg(table, keyOf(table)).arg(key).arg(column)),
                qPrintable(error));
            QVERIFY(totals.isEmpty());
        }
        // "never.mdb" is shared by all data rows, which works only because no attempt creates it.
        QVERIFY(!QFile::exists(file));
        QVERIFY(!QFile::exists(file + ".copying"));
        TestConnection s(server);
        QCOMPARE(DataFile::serverTableCount(s.db), 0);
    }

    // The server accepts 'NaN' in a double column and the file does not. The copy back must refuse
    // and name the value as 'nan'.
    void aValueTheFileCannotHoldRefuses()
    {
        const QString server = PgTest::freshDatabase();
        QString error;
        QVERIFY2(DataCopy::copy(m_source, server, Settings::dbPassword(), nullptr, &error), qPrintable(error));
        {
            TestConnection s(server);
            QVERIFY(s.run("UPDATE B_BidList SET TBF='NaN' WHERE ID=11"));
        }
        const QString file = path("nan.mdb");
        QVERIFY(!DataCopy::copy(server, file, Settings::dbPassword(), nullptr, &error));
        QVERIFY2(error.startsWith("B_BidList ID=11, column TBF: 'nan' is not a finite number"), qPrintable(error));
        QVERIFY(!QFile::exists(file));
    }

    void aTargetThatHoldsDataIsRefusedAndUntouched()
    {
        const QString server = PgTest::freshDatabase();
        QString error;
        QVERIFY(DataFile::createServer(server, QStringLiteral("someone"), QStringLiteral("pw"), &error));
        QVERIFY(!DataCopy::copy(m_source, server, Settings::dbPassword(), nullptr, &error));
        QVERIFY2(error.contains("already holds tables"), qPrintable(error));
        {
            TestConnection s(server);
            QCOMPARE(s.scalar("SELECT count(*) FROM I_SysUser").toInt(), 1);
            QCOMPARE(s.scalar("SELECT Name FROM I_SysUser").toString(), QStringLiteral("someone"));
            QCOMPARE(s.scalar("SELECT count(*) FROM R_RefList").toInt(), 0);
        }
        const QString file = path("existing.mdb");
        QVERIFY(QFile::copy(m_source, file));
        {
            TestConnection c(file);
            QVERIFY(c.run("DELETE FROM R_RefList WHERE ID=9"));
        }
        // The existing file differs from the source by letter 9. Its bytes are read before the
        // refused copy so they can be compared afterwards.
        QFile f(file);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray before = f.readAll();
        f.close();
        QVERIFY(!DataCopy::copy(server, file, Settings::dbPassword(), nullptr, &error));
        QVERIFY2(error.contains("already exists"), qPrintable(error));
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), before);
    }

    void aCopyThatDiffersFromItsSourceIsRolledBack()
    {
        // The server adds one to every bid's cost as it is written: the check must see it.
        const QString server = serverAddingTo("b_bidlist",
                                              "CREATE TRIGGER add_one BEFORE INSERT ON public.b_bidlist"
                                              " FOR EACH ROW EXECUTE FUNCTION tamper.add_one()");
        QString error;
        QVERIFY(!DataCopy::copy(m_source, server, Settings::dbPassword(), nullptr, &error));
        QVERIFY2(error.startsWith("check failed: B_BidList.GcCost sums to 98765432"), qPrintable(error));
        TestConnection s(server);
        QCOMPARE(DataFile::serverTableCount(s.db), 0);
    }

    void aChangedTextIsSeenByTheDigest()
    {
        // Counts and sums stay the same; only the values tell.
        const QString server = serverAddingTo("r_reflist",
                                              "CREATE TRIGGER mark BEFORE INSERT ON public.r_reflist"
                                              " FOR EACH ROW EXECUTE FUNCTION tamper.mark_memo()");
        QString error;
        QVERIFY(!DataCopy::copy(m_source, server, Settings::dbPassword(), nullptr, &error));
        QVERIFY2(error.startsWith("check failed: the values of R_RefList in the copy differ"), qPrintable(error));
        TestConnection s(server);
        QCOMPARE(DataFile::serverTableCount(s.db), 0);
    }

    void textThatIsNotExactRefuses_data()
    {
        // Each value is an SQL expression that casts bytes to text. The expected reason must
        // appear in the error, and the first case expects the bytes in lower-case hex.
        QTest::addColumn<QString>("value"); // an SQL expression stored as the letter's memo
        QTest::addColumn<QString>("why");
        QTest::newRow("invalid UTF-8") << "CAST(X'41E4B8FF42' AS TEXT)"
                                       << "not valid UTF-8 text (41e4b8ff42)";
        QTest::newRow("cut UTF-8") << "CAST(X'41E4B8' AS TEXT)"
                                   << "not valid UTF-8 text";
        QTest::newRow("NUL") << "CAST(X'410042' AS TEXT)"
                             << "NUL character";
    }
    // Like the refusal test: each data row edits its own copy of letter 5's memo and tries a fresh
    // server and a file. The prefix must name R_RefList ID=5, column Memo.
    void textThatIsNotExactRefuses()
    {
        QFETCH(QString, value);
        QFETCH(QString, why);
        const QString bad = path(QStringLiteral("text-%1.mdb").arg(QUuid::createUuid().toString(QUuid::Id128)));
        QVERIFY(QFile::copy(m_source, bad));
        {
            TestConnection c(bad);
            QVERIFY(c.run(QStringLiteral("UPDATE R_RefList SET Memo=%1 WHERE ID=5").arg(value)));
        }
        const QString file = path("never-text.mdb");
        for (const QString &target : {PgTest::freshDatabase(), file}) {
            QString error;
            QVERIFY(!DataCopy::copy(bad, target, Settings::dbPassword(), nullptr, &error));
            QVERIFY2(error.startsWith("R_RefList ID=5, column Memo: ") && error.contains(why), qPrintable(error));
        }
        QVERIFY(!QFile::exists(file));
    }

    void legacyPasswordsArriveAsHashes()
    {
        const QString source = path("legacy.mdb");
        QVERIFY(QFile::copy(m_source, source));
        {
            TestConnection c(source);
            QVERIFY(c.run("INSERT INTO I_SysUser VALUES (7, '老用户', ?, 'P1=1')", {EncryptPass("旧密码")}));
            QVERIFY(c.run("INSERT INTO I_SysUser VALUES (8, '坏用户', 'not hex', 'P1=1')"));
        }
        QList<DataCopy::TableTotals> totals;
        QString error;
        const QString file = path("legacy-copy.mdb");
        QVERIFY2(DataCopy::copy(source, file, Settings::dbPassword(), &totals, &error), qPrintable(error));
        const auto users = std::find_if(totals.cbegin(), totals.cend(),
                                        [](const auto &t) { return t.table == QLatin1String("I_SysUser"); });
        QVERIFY(users != totals.cend());
        QCOMPARE(users->passwordsRetired, 2);
        QCOMPARE(users->passwordsLost, QStringList{"坏用户"});
        TestConnection c(file);
        // After the copy, every Pass is an argon2id hash. User 7 still signs in with the old
        // password, and user 8's stored text does not work as a password.
        QCOMPARE(c.scalar("SELECT count(*) FROM I_SysUser WHERE Pass NOT LIKE '$argon2id$%'").toInt(), 0);
        QCOMPARE(CheckPassword("旧密码", c.scalar("SELECT Pass FROM I_SysUser WHERE ID=7").toString()),
                 PassCheck::Match);
        QCOMPARE(CheckPassword("not hex", c.scalar("SELECT Pass FROM I_SysUser WHERE ID=8").toString()),
                 PassCheck::Wrong);
    }

    void anOlderFormatMovesAndARowTheTargetRefusesIsNamed()
    {
        // A file of the first format, from before letter numbers were unique in a set:
        // it moves, and becomes this format on the way.
        const QString older = path("older.mdb");
        QVERIFY(QFile::copy(m_source, older));
        {
            TestConnection c(older);
            for (const QString &sql : olderFormat(1))
                QVERIFY(c.run(sql));
        }
        const QString server = PgTest::freshDatabase();
        QString error;
        QVERIFY2(DataCopy::copy(older, server, Settings::dbPassword(), nullptr, &error), qPrintable(error));
        {
            TestConnection s(server);
            QCOMPARE(s.scalar("SELECT Value FROM I_DbInfo WHERE Name='Format'").toInt(), DataFile::FormatVersion);
        }
        // Such a file with one number twice in a set, in one batch of the copy: the server
        // allows each number once, and the row is named.
        {
            TestConnection c(older);
            // ID 180 takes the RefNumber of ID 150, both in set 7, where ID 150 holds 51. The
            // server rejects the second use, the error starts with that row's key, and the refused
            // server keeps no tables.
            QVERIFY(
                c.run("UPDATE R_RefList SET RefNumber=(SELECT RefNumber FROM R_RefList WHERE ID=150) WHERE ID=180"));
        }
        const QString refused = PgTest::freshDatabase();
        QVERIFY(!DataCopy::copy(older, refused, Settings::dbPassword(), nullptr, &error));
        QVERIFY2(error.startsWith("R_RefList ID=180: ") && error.contains("duplicate key"), qPrintable(error));
        TestConnection s(refused);
        QCOMPARE(DataFile::serverTableCount(s.db), 0);
    }

    void aSourceThatIsNotOursIsRefused()
    {
        QString error;
        QVERIFY(!DataCopy::copy(path("missing.mdb"), path("x.mdb"), Settings::dbPassword(), nullptr, &error));
        QVERIFY2(error.contains("file not found"), qPrintable(error));
        QVERIFY(!DataCopy::copy(m_source, path("x.mdb"), QStringLiteral("wrong"), nullptr, &error));
        QVERIFY2(error.contains("wrong database password"), qPrintable(error));
        QVERIFY(!DataCopy::copy(PgTest::freshDatabase(), path("x.mdb"), Settings::dbPassword(), nullptr, &error));
        QVERIFY2(error.contains("holds no data of this program"), qPrintable(error));
        QVERIFY(!QFile::exists(path("x.mdb")));
    }

    void theToolNeverShowsThePassword()
    {
        const QString server = PgTest::freshDatabase();
        const QString password = QUrl(server).password();
        QVERIFY(password.size() >= 8);
        // KORVEL_NEWDATA is the tool's path, given at build time. Merged channels mean the checks
        // cover both standard output and error output.
        const auto runTool = [](const QStringList &args, int *code) {
            QProcess p;
            p.setProcessChannelMode(QProcess::MergedChannels);
            p.start(QStringLiteral(KORVEL_NEWDATA), args);
            // The tool gets up to 60 seconds. The exit code and all merged output are read
            // afterwards.
            p.waitForFinished(60000);
            *code = p.exitCode();
            return QString::fromUtf8(p.readAll());
        };
        int code = -1;
        QString out = runTool({"--copy", m_source, server}, &code);
        QCOMPARE(code, 0);
        // A successful copy prints the server without its password, the R_RefList line with its
        // 1292.16 sum, and a ", values " part.
        QVERIFY2(out.contains(Database::withoutPassword(server)) && out.contains("R_RefList") && out.contains("1292.16")
                     && out.contains(", values "),
                 qPrintable(out));
        QVERIFY(!out.contains(password));
        // The same copy again now meets a server that holds tables, so the tool exits with 1. The
        // password is still not printed.
        out = runTool({"--copy", m_source, server}, &code); // refused: it holds tables now
        QCOMPARE(code, 1);
        QVERIFY2(out.contains("already holds tables"), qPrintable(out));
        QVERIFY(!out.contains(password));
        out = runTool({"--copy", server, path("tool.mdb")}, &code);
        QCOMPARE(code, 0);
        QVERIFY(!out.contains(password));
        compareFiles(m_source, path("tool.mdb"));
    }
};

// QTEST_GUILESS_MAIN runs the slots under a QCoreApplication.
QTEST_GUILESS_MAIN(TestCopy)
#include "test_copy.moc"
