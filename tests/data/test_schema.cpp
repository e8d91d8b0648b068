// The schema description against the statements that made every earlier data set, and
// the format upgrades, on the data file and on the server.
#include "OlderFormat.h"
#include "AppPaths.h"
#include "DataCon.h"
#include "DataFile.h"
#include "Database.h"
#include "EncPass.h"
#include "Fixture.h"
#include "PassHash.h"
#include "PgTest.h"
#include "Rights.h"
#include "Schema.h"
#include "ServerRoles.h"
#include "TestConnection.h"
#include <QProcess>
#include <QUrl>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QTest>

namespace {
// What created every data set before the description: kept as they were, since older
// files and backups are checked against the catalogue they made.
const QStringList kFileStatements = {
    "CREATE TABLE I_DbInfo (Name TEXT PRIMARY KEY, Value TEXT)",
    "CREATE TABLE I_SysUser (ID INTEGER PRIMARY KEY AUTOINCREMENT, Name TEXT, Pass TEXT, Pur TEXT)",
    "CREATE TABLE E_Transactor (ID INTEGER PRIMARY KEY AUTOINCREMENT, Name TEXT)",
    "CREATE TABLE E_Auditing (ID INTEGER PRIMARY KEY AUTOINCREMENT, Name TEXT)",
    "CREATE TABLE E_XMJL (ID INTEGER PRIMARY KEY AUTOINCREMENT, Name TEXT)",
    "CREATE TABLE E_ZGHS (ID INTEGER PRIMARY KEY AUTOINCREMENT, Name TEXT)",
    "CREATE TABLE E_SWB (ID INTEGER PRIMARY KEY AUTOINCREMENT, Name TEXT)",
    "CREATE TABLE E_JSB (ID INTEGER PRIMARY KEY AUTOINCREMENT, Name TEXT)",
    "CREATE TABLE R_Item (ItemID INTEGER PRIMARY KEY AUTOINCREMENT, Year INTEGER, YearText TEXT, CorpName TEXT)",
    "CREATE TABLE R_Corp (ID INTEGER PRIMARY KEY AUTOINCREMENT, ItemID INTEGER, CorpName TEXT, CorpTel TEXT,"
    " CorpFax TEXT, CorpAddress TEXT, RefCodeShort TEXT, LicenceName TEXT)",
    "CREATE TABLE R_RefList (ID INTEGER PRIMARY KEY AUTOINCREMENT, ItemID INTEGER, RefNumber INTEGER,"
    " ProjectName TEXT, BuildUnits TEXT, Introducer TEXT, IntUserCount TEXT, IntContact TEXT, Auditing TEXT,"
    " Status TEXT, DateStart DATE, DateEnd DATE, BuildType TEXT, XMJL TEXT, Affiche TEXT, Supply TEXT,"
    " AppUnit TEXT, Transactor TEXT, TraTel TEXT, SignUpAddres TEXT, SignUpCost REAL, ElseCost REAL,"
    " CountCost REAL, ArtPerson TEXT, ArtCardCode TEXT, Memo TEXT, BlankOut INTEGER DEFAULT 0)",
    "CREATE TABLE B_Item (ItemID INTEGER PRIMARY KEY AUTOINCREMENT, Year INTEGER, YearText TEXT, ItemName TEXT)",
    "CREATE TABLE B_BidList (ID INTEGER PRIMARY KEY AUTOINCREMENT, ItemID INTEGER, GcCode TEXT, ProjectName TEXT,"
    " BuildUnits TEXT, BuildType TEXT, BidDate DATE, BidTime TEXT, BidAddres TEXT, ArtPerson TEXT,"
    " CautionMon TEXT, Drawing TEXT, Memo TEXT, BidAffirm BOOLEAN DEFAULT 0, CountDown INTEGER, GcCost REAL,"
    " Transactor TEXT, ZGHSR TEXT, SWBR TEXT, JSBR TEXT, TBF REAL, YSTBF REAL, YWTC REAL)",
    "CREATE TABLE R_Report (ID INTEGER PRIMARY KEY AUTOINCREMENT, ReprotName TEXT, ReprotPath TEXT)",
    "CREATE TABLE B_Report (ID INTEGER PRIMARY KEY AUTOINCREMENT, ReprotName TEXT, ReprotPath TEXT)",
    "CREATE UNIQUE INDEX R_RefList_Number ON R_RefList (ItemID, RefNumber)",
    "CREATE INDEX R_RefList_Date ON R_RefList (DateStart)",
    "CREATE INDEX R_Corp_Item ON R_Corp (ItemID)",
    "CREATE INDEX B_BidList_Item ON B_BidList (ItemID)",
    "CREATE INDEX B_BidList_Affirm ON B_BidList (BidAffirm, BidDate)",
    "CREATE INDEX B_BidList_Date ON B_BidList (BidDate)",
};

// What format 3 added: outcomes and bonds.
const QStringList kFormat3Tables = {
    "CREATE TABLE B_Outcome (ID INTEGER PRIMARY KEY AUTOINCREMENT, BidID INTEGER, Outcome TEXT, OutcomeDate DATE,"
    " WinUnit TEXT, WinPrice REAL, OurRank INTEGER, Reason TEXT)",
    "CREATE TABLE B_Bond (ID INTEGER PRIMARY KEY AUTOINCREMENT, BidID INTEGER, BondKind TEXT, BondForm TEXT,"
    " Amount REAL, PaidTo TEXT, PaidDate DATE, DueDate DATE, RefundDate DATE, RefundAmount REAL, Memo TEXT)",
};
const QStringList kFormat3Indexes = {
    "CREATE UNIQUE INDEX B_Outcome_Bid ON B_Outcome (BidID)",
    "CREATE INDEX B_Bond_Bid ON B_Bond (BidID)",
};

// What format 4 added: the change log.
const QStringList kFormat4Tables = {
    "CREATE TABLE C_Change (ID INTEGER PRIMARY KEY AUTOINCREMENT, At TEXT, UserName TEXT, Host TEXT, TxID INTEGER)",
    "CREATE TABLE C_ChangeRow (ID INTEGER PRIMARY KEY AUTOINCREMENT, ChangeID INTEGER, TableName TEXT, RowKey TEXT,"
    " Op TEXT, Columns TEXT)",
};
const QStringList kFormat4Indexes = {
    "CREATE INDEX C_ChangeRow_Row ON C_ChangeRow (TableName, RowKey)",
    "CREATE INDEX C_ChangeRow_Change ON C_ChangeRow (ChangeID)",
    "CREATE INDEX C_Change_At ON C_Change (At)",
};
// What format 6 added: the sets' names.
const QStringList kFormat6Indexes = {
    "CREATE INDEX R_RefList_Name ON R_RefList (ProjectName, ItemID)",
    "CREATE INDEX B_BidList_Name ON B_BidList (ProjectName, ItemID)",
};
// What format 5 added: the letter signing keys.
const QStringList kFormat5Tables = {
    "CREATE TABLE R_SignKey (ID INTEGER PRIMARY KEY AUTOINCREMENT, KeyId TEXT, PublicKey TEXT, SecretKey TEXT,"
    " Created DATE, InUse INTEGER DEFAULT 0)",
};

// Every statement a new data set of this format is made with, in order.
QStringList fileStatements()
{
    QStringList out;
    for (const QString &s : kFileStatements)
        if (s.startsWith("CREATE TABLE"))
            out << s;
    out << kFormat3Tables << kFormat4Tables << kFormat5Tables;
    for (const QString &s : kFileStatements)
        if (!s.startsWith("CREATE TABLE"))
            out << s;
    return out << kFormat3Indexes << kFormat4Indexes << kFormat6Indexes;
}

// The same in the server's types, as every server data set was made.
QStringList serverStatements()
{
    QStringList out;
    for (QString s : fileStatements()) {
        s.replace("INTEGER PRIMARY KEY AUTOINCREMENT", "integer GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY");
        s.replace("BOOLEAN DEFAULT 0", "boolean DEFAULT false");
        s.replace(" REAL", " double precision");
        out << s;
    }
    return out;
}

// How a data set of each older format looks, made from one of this format.
struct Older {
    int format;
    QStringList statements;
};
const QList<Older> kOlder = {
    {1, olderFormat(1)}, {2, olderFormat(2)}, {3, olderFormat(3)}, {4, olderFormat(4)}, {5, olderFormat(5)}};
// The log's tables of format 4, as the snapshots name them.
const QStringList kLogTables = {"C_Change", "C_ChangeRow"};

QString where() { return Fixture::server() ? Database::serverUri() : AppPaths::dataFile(); }

// The catalogue as the store keeps it: every row of sqlite_master, or pg_dump's schema.
QStringList catalogue(const QString &at)
{
    QStringList out;
    if (!Database::isServerUri(at)) {
        TestConnection c(at);
        QSqlQuery q(c.db);
        if (!q.exec("SELECT type, name, tbl_name, sql FROM sqlite_master ORDER BY rowid"))
            return {"unreadable"};
        while (q.next())
            out << QStringList{q.value(0).toString(), q.value(1).toString(), q.value(2).toString(),
                               q.value(3).toString()}
                       .join('|');
        return out;
    }
    QProcess p;
    p.start(QStandardPaths::findExecutable("pg_dump"), {"--schema-only", "--dbname=" + at});
    if (!p.waitForFinished(60000) || p.exitCode() != 0)
        return {"pg_dump failed: " + QString::fromUtf8(p.readAllStandardError())};
    for (const QString &line : QString::fromUtf8(p.readAllStandardOutput()).split('\n'))
        // A newer pg_dump fences its output with a key made up for each run.
        if (!line.startsWith("\\restrict") && !line.startsWith("\\unrestrict"))
            out << line;
    return out;
}

QStringList sorted(QStringList l)
{
    l.sort();
    return l;
}

// The indexes of R_RefList other than its key, in lower case as the server names them.
QStringList letterIndexes(Fixture &f)
{
    QStringList out;
    const auto rows = Fixture::server()
        ? f.rows("SELECT indexname FROM pg_indexes WHERE tablename='r_reflist' AND indexname NOT LIKE '%pkey'")
        : f.rows("SELECT name FROM sqlite_master WHERE type='index' AND tbl_name='R_RefList' AND sql IS NOT NULL");
    for (const auto &r : rows)
        out << r[0].toString().toLower();
    return sorted(out);
}

int format(Fixture &f) { return f.scalar("SELECT Value FROM I_DbInfo WHERE Name='Format'").toInt(); }

// Brings the data set to an older format and closes it; the next statement opens it
// again, as a new start would.
void makeOlder(Fixture &f, const Older &older, const QStringList &more = {})
{
    // Before format 4 nothing wrote a log: the server had no trigger (its roles' setup makes
    // it again), the program's file connection none of its own.
    if (Fixture::server())
        f.exec("DROP FUNCTION IF EXISTS korvel_log_change() CASCADE");
    else
        for (const QVariantList &t : f.rows("SELECT name FROM sqlite_temp_master WHERE type = 'trigger'"))
            f.exec(QString("DROP TRIGGER temp.%1").arg(t[0].toString()));
    for (const QString &sql : older.statements + more)
        f.exec(sql);
    DataFrmCon->Close();
}
} // namespace

class TestSchema : public QObject {
    Q_OBJECT
private slots:
    void statementsAreTheOldOnes()
    {
        QCOMPARE(Schema::statements(Schema::Store::File), fileStatements());
        const QStringList server = Schema::statements(Schema::Store::Server);
        QCOMPARE(server.mid(0, fileStatements().size()), serverStatements());
        QCOMPARE(server.size(), fileStatements().size() + Schema::serverFunctions().size());
        // Every format after the oldest has its step, in order, up to this one.
        int next = Schema::OldestFormat + 1;
        for (const Schema::Step &s : Schema::upgradeSteps())
            QCOMPARE(s.to, next++);
        QCOMPARE(next - 1, Schema::FormatVersion);
    }

    // The same-name check on saving finds a set's names by the index, in both stores.
    void theSameNameCheckUsesTheIndex()
    {
        Fixture f;
        for (const QString table : {"R_RefList", "B_BidList"}) {
            const QString sql = "SELECT * FROM " + table + " WHERE ItemID=1 AND ProjectName='甲'";
            QString plan;
            if (Fixture::server()) {
                f.exec("SET enable_seqscan = off"); // an empty table is scanned whatever its indexes
                for (const QVariantList &r : f.rows("EXPLAIN " + sql))
                    plan += r[0].toString();
                f.exec("RESET enable_seqscan");
            } else {
                for (const QVariantList &r : f.rows("EXPLAIN QUERY PLAN " + sql))
                    plan += r.last().toString();
            }
            QVERIFY2(plan.contains(table.toLower() + "_name", Qt::CaseInsensitive), qPrintable(plan));
            // A set's register and its searches do not: their rows come in the order they did.
            if (!Fixture::server())
                for (const QString &where : {QString("ItemID=1"), QString("ItemID=1 AND ProjectName LIKE '%甲%'")}) {
                    QString other;
                    for (const QVariantList &r :
                         f.rows("EXPLAIN QUERY PLAN SELECT * FROM " + table + " WHERE " + where))
                        other += r.last().toString();
                    QVERIFY2(!other.contains("_Name"), qPrintable(other));
                }
        }
    }

    void aNewDataSetHasTheOldCatalogue()
    {
        Fixture f;
        // The same statements run by hand on an empty store of the same kind.
        QString other;
        QTemporaryDir dir;
        if (Fixture::server()) {
            other = PgTest::freshDatabase();
            TestConnection c(other);
            for (const QString &s : serverStatements())
                QVERIFY(c.run(s));
            for (const Schema::Function &fn : Schema::serverFunctions())
                QVERIFY(c.run(fn.create));
            // The rights' roles, grants and user functions, by this database's name.
            for (const QString &s : ServerRoles::setupStatements(QUrl(other).path().mid(1)))
                QVERIFY(c.run(s));
        } else {
            other = dir.filePath("old.db");
            TestConnection c(other);
            for (const QString &s : fileStatements())
                QVERIFY(c.run(s));
        }
        // The role names differ by the database's name only.
        const auto named = [](QStringList lines, const QString &at) {
            if (Database::isServerUri(at))
                lines.replaceInStrings(QUrl(at).path().mid(1) + '_', "D_");
            return lines;
        };
        const QStringList made = named(catalogue(where()), where());
        QVERIFY(made.size() > kFileStatements.size());
        QCOMPARE(made, named(catalogue(other), other));
    }

    void olderFormatsAreUpgraded_data()
    {
        QTest::addColumn<int>("older");
        for (int i = 0; i < kOlder.size(); ++i)
            QTest::addRow("format %d", kOlder[i].format) << i;
    }
    void olderFormatsAreUpgraded()
    {
        QFETCH(int, older);
        Fixture f;
        f.insert("R_RefList", {{"ItemID", 1}, {"RefNumber", 5}, {"ProjectName", "甲"}});
        f.insert("R_RefList", {{"ItemID", 2}, {"RefNumber", 5}});
        f.insert("R_RefList", {{"ItemID", 2}});
        f.insert("R_RefList", {{"ItemID", 2}}); // letters without a number do not clash
        const QStringList fresh = sorted(catalogue(where()));
        QVERIFY(fresh.size() > kFileStatements.size());
        makeOlder(f, kOlder[older]);
        QCOMPARE(format(f), Schema::FormatVersion);
        // On a server its owner then sets the rights up again (korvel-newdata --upgrade-server),
        // which grants them on the new tables.
        if (Fixture::server()) {
            QSqlDatabase db = f.db();
            QString error;
            QVERIFY2(ServerRoles::setUp(db, &error), qPrintable(error));
        }
        // Upgraded, the layout is the one a new data set gets, and the rows are kept.
        QCOMPARE(sorted(catalogue(where())), fresh);
        QCOMPARE(f.scalar("SELECT count(*) FROM R_RefList").toInt(), 4);
        QCOMPARE(f.scalar("SELECT ProjectName FROM R_RefList WHERE ItemID=1").toString(), QString("甲"));
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, f.insert("R_RefList", {{"ItemID", 1}, {"RefNumber", 5}}));
    }

    // Every user who manages users gets the outcome rights at the upgrade to format 3, as
    // the parser reads their text; every other row stays exactly as it was.
    void upgradeGivesManagersTheOutcomeRights()
    {
        Fixture f;
        QStringList old23;
        for (int i = 1; i <= 23; ++i)
            old23 << QString("P%1=%2\r\n").arg(i).arg(i == 21 ? 1 : 0);
        const QString manager = old23.join(QString());
        const QList<std::pair<QString, bool>> cases = {
            {manager, true},
            {QString(manager).replace("P21=1", "P21=0"), false},
            {"p1=1\np21=1", true},         // any case, lone line feeds, no end of line
            {"P21=1\rP3=1\r", true},       // lone carriage returns
            {"P21=0\r\nP21=1\r\n", false}, // the first line decides
            {"P21=10\r\n", false},
            {"XP21=1\r\n", false},
            {Permissions::newUserText(), false},
            {QString(), false},
        };
        QList<qint64> ids;
        for (int i = 0; i < cases.size(); ++i)
            ids << f.insert("I_SysUser", {{"Name", QString("u%1").arg(i)}, {"Pur", cases[i].first}});
        f.exec("UPDATE I_SysUser SET Pur = NULL WHERE Name = ?", {QString("u%1").arg(cases.size() - 1)});
        f.insert("B_BidList", {{"ItemID", 1}, {"ProjectName", "甲"}, {"GcCost", 12.5}, {"BidDate", "2026-03-01"}});
        // Not the first user's default password: the upgrade leaves I_DbInfo alone.
        f.exec("UPDATE I_SysUser SET Pass = ? WHERE Name = 'admin'", {HashPassword("不是默认口令")});
        const Fixture::Snapshot before = f.snapshot();
        makeOlder(f, kOlder[1]);
        QCOMPARE(format(f), Schema::FormatVersion);
        Fixture::Snapshot after = f.snapshot();
        for (int i = 0; i < cases.size(); ++i) {
            const QString name = QString("u%1").arg(i);
            const QString pur = f.scalar("SELECT Pur FROM I_SysUser WHERE ID = ?", {ids[i]}).toString();
            const Permissions p = Permissions::parse(pur);
            QCOMPARE(p.has(Right::BidOutcomeView), cases[i].second);
            QCOMPARE(p.has(Right::BidOutcomeModify), cases[i].second);
            QCOMPARE(p.has(Right::ChangeLogView), cases[i].second); // and format 4's right to the log
            // The rights held before are held still, and nothing else changed.
            QCOMPARE(p.held().mid(0, p.held().size() - (cases[i].second ? 3 : 0)),
                     Permissions::parse(cases[i].first).held());
            QCOMPARE(pur.startsWith(cases[i].first), true);
            if (!cases[i].second)
                QCOMPARE(pur, cases[i].first);
        }
        // Apart from the managers' permission texts, every row is as it was.
        const QString users = Fixture::server() ? "i_sysuser" : "I_SysUser";
        QVERIFY(after.remove(users) == 1);
        Fixture::Snapshot kept = before;
        kept.remove(users);
        // The log went with the older format (and the upgrade logs nothing).
        for (const QString &t : kLogTables) {
            const QString name = Fixture::server() ? t.toLower() : t;
            kept.remove(name);
            QVERIFY(after.value(name).isEmpty());
            after.remove(name);
        }
        QCOMPARE(after, kept);
    }

    // Files from before format 3 asked nobody for a new password: whoever still has the
    // first user's default one (in either stored form) is asked at the next sign-in.
    void upgradeAsksDefaultPasswordsToChange()
    {
        if (Fixture::server())
            QSKIP("the server keeps no passwords: its users sign in as roles");
        Fixture f; // its first user, admin, has the default password
        f.insert("I_SysUser", {{"Name", "老用户"}, {"Pass", EncryptPass("admin")}});
        f.insert("I_SysUser", {{"Name", "张三"}, {"Pass", HashPassword("自己的")}});
        f.insert("I_SysUser", {{"Name", "坏值"}, {"Pass", "not hex at all"}});
        makeOlder(f, kOlder[1]);
        QCOMPARE(format(f), Schema::FormatVersion);
        const auto rows = f.rows("SELECT u.Name FROM I_DbInfo d JOIN I_SysUser u ON d.Name = 'MustChange:' || u.ID"
                                 " ORDER BY u.ID");
        QStringList marked;
        for (const auto &r : rows)
            marked << r[0].toString();
        QCOMPARE(marked, (QStringList{"admin", "老用户"}));
    }

    // Format 1 holding a number twice in a set cannot have the unique index; the later
    // steps (outcomes and bonds) still come, and the index comes once the numbers are mended.
    void dataThatHoldsBackAStepGetsTheLaterOnes()
    {
        Fixture f;
        makeOlder(f, kOlder[0],
                  {"INSERT INTO R_RefList (ItemID, RefNumber) VALUES (9, 1)",
                   "INSERT INTO R_RefList (ItemID, RefNumber) VALUES (9, 1)"});
        QCOMPARE(format(f), Schema::FormatVersion);
        QCOMPARE(letterIndexes(f), (QStringList{"r_reflist_date", "r_reflist_item", "r_reflist_name"}));
        QCOMPARE(f.scalar("SELECT Value FROM I_DbInfo WHERE Name='Deferred'").toString(), QString("2"));
        QCOMPARE(f.scalar("SELECT count(*) FROM B_Outcome").toInt(), 0); // the newer tables are there
        f.insert("R_RefList", {{"ItemID", 9}, {"RefNumber", 1}});        // it keeps working as it did
        QCOMPARE(f.scalar("SELECT count(*) FROM R_RefList").toInt(), 3);
        if (!Fixture::server()) {
            // Its backup is a backup of ours: the check knows the layout it holds.
            DataFrmCon->Close();
            QCOMPARE(DataFile::verifyFile(AppPaths::dataFile(), QStringLiteral("$Mirtal$")), QString());
        }
        // Looked at again at each open: mended, the held step runs at the next one.
        DataFrmCon->Close();
        QCOMPARE(letterIndexes(f), (QStringList{"r_reflist_date", "r_reflist_item", "r_reflist_name"}));
        f.exec("DELETE FROM R_RefList WHERE ID<>(SELECT min(ID) FROM R_RefList)");
        DataFrmCon->Close();
        QCOMPARE(format(f), Schema::FormatVersion);
        QCOMPARE(letterIndexes(f), (QStringList{"r_reflist_date", "r_reflist_name", "r_reflist_number"}));
        QCOMPARE(f.scalar("SELECT count(*) FROM I_DbInfo WHERE Name='Deferred'").toInt(), 0);
    }
};

QTEST_MAIN(TestSchema)
#include "test_schema.moc"
