// The change log on the data file and on the server: what each command leaves in it, that
// a rolled-back change leaves nothing, that no password reaches it, that a clerk cannot
// touch it on the server, and the reading filters.
#include "ADOClass.h"
#include "ChangeLog.h"
#include "Database.h"
#include "Fixture.h"
#include "MessageRecorder.h"
#include "PgTest.h"
#include "Rights.h"
#include "SetListStore.h"
#include "TestConnection.h"
#include "TransactionGuard.h"
#include "UserStore.h"
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>
#include <functional>

namespace {
// A logged row as the test expects it: table, operation, and column → "old|new" for the
// columns it names (an I or D row holds more; a U row exactly these).
struct Row {
    QString table;
    QString op;
    // Each value is "old|new". A missing side is shown as "null", so an insert reads "null|value"
    // and a delete reads "value|null".
    QMap<QString, QString> columns;
};

// JSON null becomes "null", a bool becomes 1 or 0, and a number goes through QString::number, so
// 12.5 stays "12.5", 13.0 becomes "13" and 0.1 becomes "0.1". Anything else goes through toString.
QString text(const QJsonValue &v)
{
    if (v.isNull())
        return QStringLiteral("null");
    if (v.isBool())
        return v.toBool() ? QStringLiteral("1") : QStringLiteral("0");
    if (v.isDouble())
        return QString::number(v.toDouble());
    return v.toString();
}

// The Columns JSON maps each column to a two-element [old, new] array; {"GcCost":[1,2]} gives
// GcCost → "1|2". Text that does not parse as a JSON object gives an empty map.
QMap<QString, QString> columnsOf(const QString &json)
{
    QMap<QString, QString> out;
    const QJsonObject o = QJsonDocument::fromJson(json.toUtf8()).object();
    for (auto it = o.begin(); it != o.end(); ++it)
        out.insert(it.key(), text(it->toArray().at(0)) + u'|' + text(it->toArray().at(1)));
    return out;
}

// coalesce makes an empty log read as 0, so changesAfter(f, 0) returns every change.
qint64 lastChange(Fixture &f) { return f.scalar("SELECT coalesce(max(ID), 0) FROM C_Change").toLongLong(); }

// The changes after change `after`, each as its rows: table, op, columns (by row ID).
QList<QList<std::pair<Row, QString>>> changesAfter(Fixture &f, qint64 after)
{
    QList<QList<std::pair<Row, QString>>> out;
    // Changes come in ID order, and the rows within each change are also in ID order. The expected
    // rows must therefore be listed in the order they were written.
    for (const auto &c : f.rows("SELECT ID FROM C_Change WHERE ID > ? ORDER BY ID", {after})) {
        QList<std::pair<Row, QString>> rows;
        for (const auto &r : f.rows("SELECT TableName, Op, Columns, RowKey FROM C_ChangeRow WHERE ChangeID = ?"
                                    " ORDER BY ID",
                                    {c[0]}))
            rows << std::pair{Row{r[0].toString(), r[1].toString(), columnsOf(r[2].toString())}, r[3].toString()};
        out << rows;
    }
    return out;
}
} // namespace

class TestChangeLog : public QObject {
    Q_OBJECT
private slots:
    // Sets the operator name before each test; on the data file this is the UserName the first
    // test expects.
    void init() { ChangeLog::setOperator("张三"); }

    // Each command is one change holding exactly its rows, with the changed columns.
    void eachCommandLeavesItsRows()
    {
        Fixture f;
        MessageRecorder messages;
        // The insert of this letter is logged as well. Together with the modify, escaping and void
        // cases, it makes the four rows counted for this key after the loop; the update that
        // changes nothing adds none.
        const qint64 letter = f.insert("R_RefList", {{"ItemID", 1}, {"RefNumber", 7}, {"ProjectName", "甲"}});
        const qint64 bid = f.insert("B_BidList", {{"ItemID", 1}, {"ProjectName", "桥"}, {"GcCost", 12.5}});
        const qint64 staff = f.insert("E_Transactor", {{"Name", "王五"}});
        // The clerk starts with LetterView alone, which the rights case extends and the password
        // case changes.
        f.addLogin("clerk", "clerk pw", Permissions::text({Right::LetterView}));
        // Set 5, with one company and two letters, exists only for the case that deletes a letter
        // set.
        f.insert("R_Item", {{"ItemID", 5}, {"Year", 2026}, {"YearText", "2026年"}});
        f.insert("R_Corp", {{"ItemID", 5}, {"CorpName", "公司"}});
        f.insert("R_RefList", {{"ItemID", 5}, {"RefNumber", 1}});
        f.insert("R_RefList", {{"ItemID", 5}, {"RefNumber", 2}});

        using M = QMap<QString, QString>;
        struct Case {
            const char *name;
            std::function<void()> command;
            // The "update that changes nothing" case sets BlankOut to 1 a second time and expects
            // no change at all.
            QList<Row> rows; // empty: no change at all
        };
        const QList<Case> cases = {
            {"add a letter",
             [&] {
                 f.insert("R_RefList", {{"ItemID", 1}, {"RefNumber", 8}, {"ProjectName", "乙"}});
             },
             {{"R_RefList", "I", M{{"ItemID", "null|1"}, {"RefNumber", "null|8"}, {"ProjectName", "null|乙"}}}}},
            {"modify a letter",
             [&] {
                 f.exec("UPDATE R_RefList SET ProjectName = ?, Memo = ? WHERE ID = ?", {"丙", "注", letter});
             },
             {{"R_RefList", "U", M{{"ProjectName", "甲|丙"}, {"Memo", "null|注"}}}}},
            {"values that need escaping, and a price",
             [&] {
                 // Quotes, a backslash, a newline, a tab and a control character must come back
                 // unchanged through the JSON, and the price must read 0.1.
                 f.exec("UPDATE R_RefList SET Memo = ?, SignUpCost = ? WHERE ID = ?",
                        {"\"引\" a\\b\n\tc\x01", 0.1, letter});
             },
             {{"R_RefList", "U", M{{"Memo", "注|\"引\" a\\b\n\tc\x01"}, {"SignUpCost", "null|0.1"}}}}},
            {"void a letter",
             [&] { f.exec("UPDATE R_RefList SET BlankOut = 1 WHERE ID = ?", {letter}); },
             {{"R_RefList", "U", M{{"BlankOut", "0|1"}}}}},
            {"an update that changes nothing",
             [&] { f.exec("UPDATE R_RefList SET BlankOut = 1 WHERE ID = ?", {letter}); },
             {}},
            {"modify a bid price",
             [&] { f.exec("UPDATE B_BidList SET GcCost = 13 WHERE ID = ?", {bid}); },
             {{"B_BidList", "U", M{{"GcCost", "12.5|13"}}}}},
            {"add a company",
             [&] {
                 f.insert("R_Corp", {{"ItemID", 1}, {"CorpName", "甲公司"}});
             },
             {{"R_Corp", "I", M{{"ItemID", "null|1"}, {"CorpName", "null|甲公司"}}}}},
            {"add an outcome",
             [&] {
                 // An insert row may hold more columns; only Outcome is checked here.
                 f.insert("B_Outcome", {{"BidID", bid}, {"Outcome", "中标"}});
             },
             {{"B_Outcome", "I", M{{"Outcome", "null|中标"}}}}},
            {"add a report format",
             [&] {
                 f.insert("R_Report", {{"ReprotName", "表"}, {"ReprotPath", "a.fr3"}});
             },
             {{"R_Report", "I", M{{"ReprotName", "null|表"}}}}},
            {"delete a staff name",
             [&] { f.exec("DELETE FROM E_Transactor WHERE ID = ?", {staff}); },
             {{"E_Transactor", "D", M{{"Name", "王五|null"}}}}},
            {"delete a letter set",
             [&] {
                 // The four deletes run in one committed transaction and must appear as one
                 // change, in this order: the two letters, then the company, then the set item.
                 TransactionGuard tx;
                 SetListStore::deleteOwnedRows({"R_RefList", "R_Corp"}, 5);
                 f.exec("DELETE FROM R_Item WHERE ItemID = 5");
                 tx.commit();
             },
             {{"R_RefList", "D", M{{"RefNumber", "1|null"}}},
              {"R_RefList", "D", M{{"RefNumber", "2|null"}}},
              {"R_Corp", "D", M{{"CorpName", "公司|null"}}},
              {"R_Item", "D", M{{"YearText", "2026年|null"}}}}},
            {"change rights",
             [&] {
                 TADOClass q;
                 UserStore::openUsers(q);
                 QVERIFY(q.Query->Locate("Name", "clerk"));
                 // setRights returns an empty string when the rights were stored.
                 QCOMPARE(UserStore::setRights(*q.Query, {Right::LetterView, Right::LetterModify}), QString());
             },
             {{"I_SysUser", "U",
               M{{"Pur",
                  Permissions::text({Right::LetterView}) + u'|'
                      + Permissions::text({Right::LetterView, Right::LetterModify})}}}}},
            {"change a password",
             [&] {
                 TADOClass q;
                 // The logged Pass shows "***" on both sides, whatever the old and new values are.
                 UserStore::setOwnPassword(q, "clerk", "秘密 new pw");
             },
             {{"I_SysUser", "U", M{{"Pass", "***|***"}}}}},
        };
        for (const Case &c : cases) {
            const qint64 before = lastChange(f);
            c.command();
            const auto changes = changesAfter(f, before);
            // A command that leaves nothing must add no change; any other command must add exactly
            // one.
            QVERIFY2(changes.size() == (c.rows.isEmpty() ? 0 : 1), c.name);
            if (c.rows.isEmpty())
                continue;
            const auto &rows = changes.first();
            QVERIFY2(rows.size() == c.rows.size(), c.name);
            for (int i = 0; i < rows.size(); ++i) {
                const Row &got = rows[i].first, &want = c.rows[i];
                QVERIFY2(got.table == want.table && got.op == want.op, c.name);
                for (auto it = want.columns.begin(); it != want.columns.end(); ++it)
                    QVERIFY2(got.columns.value(it.key()) == it.value(),
                             qPrintable(QString("%1: %2 is %3").arg(c.name, it.key(), got.columns.value(it.key()))));
                // For updates, the logged columns must be exactly the named ones. Inserts and
                // deletes are only checked for the columns they name.
                if (want.op == "U")
                    QVERIFY2(got.columns.keys() == want.columns.keys(), c.name);
            }
        }
        // The rows carry their keys: the modified letter's history is its four changes.
        QCOMPARE(f.scalar("SELECT count(*) FROM C_ChangeRow WHERE TableName = 'R_RefList' AND RowKey = ?",
                          {QString::number(letter)})
                     .toInt(),
                 4);
        // Who and when: the signed-in user (the server's own role), a time of today.
        const auto who = f.rows("SELECT UserName, At, Host FROM C_Change ORDER BY ID DESC");
        QVERIFY(!who.isEmpty());
        // On the server, UserName is the server's own role, so the operator name is checked only
        // on the data file.
        if (!Fixture::server())
            QCOMPARE(who.first().value(0).toString(), QString("张三"));
        QVERIFY(!who.first().value(0).toString().isEmpty());
        // The time is checked against the real current date, since this test does not fix the
        // clock.
        QVERIFY(who.first().value(1).toString().startsWith(QDate::currentDate().toString(Qt::ISODate)));
        QVERIFY(!who.first().value(2).toString().isEmpty());
        // Never a password, nor its hash.
        const QString stored = f.scalar("SELECT Pass FROM I_SysUser WHERE Name = 'clerk'").toString();
        for (const auto &r : f.rows("SELECT Columns FROM C_ChangeRow")) {
            QVERIFY(!r[0].toString().contains("new pw"));
            QVERIFY(!r[0].toString().contains("clerk pw"));
            // An empty stored value would be found in every string, so in that case the hash check
            // is skipped.
            QVERIFY(stored.isEmpty() || !r[0].toString().contains(stored));
        }
    }

    // A change that fails part-way leaves no record, and the record never outlives it.
    void aRolledBackChangeLeavesNoRecord()
    {
        Fixture f;
        MessageRecorder messages;
        const qint64 before = lastChange(f);
        const qint64 rows = f.scalar("SELECT count(*) FROM C_ChangeRow").toLongLong();
        // From here on, any insert into R_Corp fails. The R_RefList insert before it succeeds, and
        // both sit in one transaction.
        f.failOn("INSERT ON R_Corp");
        try {
            TransactionGuard tx;
            TADOClass q;
            q.SetSQL("Insert into R_RefList (ItemID, RefNumber) values (?, ?)", {1, 1});
            q.Execute(q.GetSQL(), "Add");
            q.SetSQL("Insert into R_Corp (ItemID, CorpName) values (?, ?)", {1, "x"});
            q.Execute(q.GetSQL(), "Add");
            tx.commit();
            // Reached only if nothing threw. The expected exception skips commit and is swallowed
            // by the empty catch.
            QFAIL("the failing insert went through");
        } catch (...) {
        }
        // Failing is turned off, so the insert below can succeed.
        f.stopFailing();
        // The letter insert that had succeeded is gone, so the whole transaction was undone. The
        // log's change and row counts are unchanged too.
        QCOMPARE(f.scalar("SELECT count(*) FROM R_RefList").toInt(), 0);
        QCOMPARE(lastChange(f), before);
        QCOMPARE(f.scalar("SELECT count(*) FROM C_ChangeRow").toLongLong(), rows);
        // The next change is a change of its own.
        f.insert("R_RefList", {{"ItemID", 1}, {"RefNumber", 2}});
        // The next insert forms exactly one change of its own.
        QCOMPARE(changesAfter(f, before).size(), 1);
    }

    // On the server a clerk's own statements are logged under the clerk, and the log is
    // out of the clerk's reach; only an administrator archives, and that is logged too.
    void aClerkCannotTouchTheLogOnTheServer()
    {
        if (!Fixture::server())
            QSKIP("the server's rights");
        Fixture f;
        const qint64 letter = f.insert("R_RefList", {{"ItemID", 1}, {"RefNumber", 1}});
        f.addLogin("logclerk", "pw", Permissions::text({Right::LetterView, Right::LetterModify, Right::ChangeLogView}));
        const qint64 before = lastChange(f);
        // The server address comes from the environment; withUser connects through it as logclerk.
        const QString uri = qEnvironmentVariable("KORVEL_DATABASE");
        {
            TestConnection c(PgTest::withUser(uri, "logclerk", "pw"));
            QVERIFY(c.run("UPDATE R_RefList SET Memo = 'psql' WHERE ID = ?", {letter}));
            // May read the log, but neither write, change nor delete it, nor silence it.
            QVERIFY(c.scalar("SELECT count(*) FROM C_ChangeRow").toInt() > 0);
            QVERIFY(!c.run("DELETE FROM C_ChangeRow"));
            QVERIFY(!c.run("UPDATE C_Change SET UserName = 'someone'"));
            QVERIFY(!c.run("INSERT INTO C_Change (At, UserName) VALUES ('2000-01-01', 'x')"));
            // Calling the log functions directly is refused as well, just like direct writes to
            // the log tables.
            QVERIFY(!c.run("SELECT korvel_log_row('R_RefList', '1', 'D', '{}')"));
            QVERIFY(!c.run("SELECT korvel_archive_changes('2999-01-01')"));
            QVERIFY(c.run("BEGIN"));
            // The setting is accepted, but the update under it is still logged, as changes[1]
            // shows (psql|quiet).
            QVERIFY(c.run("SET LOCAL korvel.quiet = 'on'"));
            QVERIFY(c.run("UPDATE R_RefList SET Memo = 'quiet' WHERE ID = ?", {letter}));
            QVERIFY(c.run("COMMIT"));
            // Nor file rows under another user's change by naming it.
            QVERIFY(c.run("BEGIN"));
            // The update is still logged as a change of its own (changes[2], quiet|forged), not
            // filed under change `before`. Three changes result: psql, quiet and forged.
            QVERIFY(c.run(QString("SET LOCAL korvel.change = '%1'").arg(before)));
            QVERIFY(c.run("UPDATE R_RefList SET Memo = 'forged' WHERE ID = ?", {letter}));
            QVERIFY(c.run("COMMIT"));
        }
        const auto changes = changesAfter(f, before);
        QCOMPARE(changes.size(), 3);
        QCOMPARE(changes[1].first().first.columns.value("Memo"), QString("psql|quiet"));
        QCOMPARE(changes[2].first().first.columns.value("Memo"), QString("quiet|forged"));
        QCOMPARE(f.rows("SELECT DISTINCT UserName FROM C_Change WHERE ID > ?", {before}),
                 QList<QVariantList>{{QString("logclerk")}});
        // The administrator archives everything before tomorrow; the archive stays on record.
        const QString tomorrow = QDate::currentDate().addDays(1).toString(Qt::ISODate);
        // Run through the fixture's administrator connection. Afterwards, the one row left is the
        // archive's own D row, keyed by the cutoff date.
        f.exec("SELECT korvel_archive_changes(?)", {tomorrow});
        const auto left = f.rows("SELECT TableName, Op, RowKey FROM C_ChangeRow");
        QCOMPARE(left.size(), 1);
        QCOMPARE(left.first(), (QVariantList{"C_Change", "D", tomorrow}));
    }

    // The reading filters: kind of data, user, dates (both inclusive), text in any value;
    // newest first; one row's history.
    void filtersAndHistory()
    {
        Fixture f;
        // The log is emptied so only the four changes seeded below are present.
        f.exec("DELETE FROM C_ChangeRow");
        f.exec("DELETE FROM C_Change");
        // The 23:59:59 change checks that the end date includes its whole day.
        const QList<QVariantList> changes = {{"2026-03-01 09:00:00", "张三"},
                                             {"2026-03-02 10:00:00", "李四"},
                                             {"2026-03-02 23:59:59", "张三"},
                                             {"2026-03-03 08:00:00", "李四"}};
        QList<qint64> ids;
        for (const QVariantList &c : changes)
            ids << f.insert("C_Change", {{"At", c[0]}, {"UserName", c[1]}, {"Host", "pc"}});
        f.insert("C_ChangeRow",
                 {{"ChangeID", ids[0]},
                  {"TableName", "R_RefList"},
                  {"RowKey", "1"},
                  {"Op", "I"},
                  {"Columns", R"({"ProjectName":[null,"大桥"]})"}});
        f.insert("C_ChangeRow",
                 {{"ChangeID", ids[1]},
                  {"TableName", "B_BidList"},
                  {"RowKey", "1"},
                  {"Op", "U"},
                  {"Columns", R"({"GcCost":[1,2]})"}});
        f.insert("C_ChangeRow",
                 {{"ChangeID", ids[2]},
                  {"TableName", "R_RefList"},
                  {"RowKey", "1"},
                  {"Op", "U"},
                  {"Columns", R"({"ProjectName":["大桥","小桥"]})"}});
        f.insert("C_ChangeRow",
                 {{"ChangeID", ids[3]},
                  {"TableName", "R_RefList"},
                  {"RowKey", "2"},
                  {"Op", "D"},
                  {"Columns", R"({"Memo":["x",null]})"}});
        // Returns the ChangeIDs in the order the log query gives them.
        const auto found = [](const ChangeLog::Filter &filter) {
            TADOClass q;
            ChangeLog::open(q, filter);
            QList<qint64> out;
            for (q.Query->First(); !q.Query->Eof(); q.Query->Next())
                out << q.Query->Value("ChangeID").toLongLong();
            return out;
        };
        using F = ChangeLog::Filter;
        // With no filter, all four come back, newest first.
        QCOMPARE(found({}), (QList<qint64>{ids[3], ids[2], ids[1], ids[0]}));
        QCOMPARE(found(F{{"R_RefList"}, {}, {}, {}, {}}), (QList<qint64>{ids[3], ids[2], ids[0]}));
        QCOMPARE(found(F{{}, "张三", {}, {}, {}}), (QList<qint64>{ids[2], ids[0]}));
        // From and to are both 2026-03-02, and both changes of that day match, including the one
        // at 23:59:59.
        QCOMPARE(found(F{{}, {}, "2026-03-02", "2026-03-02", {}}), (QList<qint64>{ids[2], ids[1]}));
        // An end date alone of 2026-03-01 keeps only the first change.
        QCOMPARE(found(F{{}, {}, {}, "2026-03-01", {}}), (QList<qint64>{ids[0]}));
        // "大桥" is found as ids[0]'s new value and as ids[2]'s old value.
        QCOMPARE(found(F{{}, {}, {}, {}, "大桥"}), (QList<qint64>{ids[2], ids[0]}));
        // "李四" appears in no column value, only as a user name, so the text filter also searches
        // the user.
        QCOMPARE(found(F{{}, {}, {}, {}, "李四"}), (QList<qint64>{ids[3], ids[1]}));
        QCOMPARE(found(F{{"R_RefList"}, "张三", "2026-03-02", {}, "小桥"}), (QList<qint64>{ids[2]}));
        TADOClass h;
        ChangeLog::openHistory(h, "R_RefList", "1");
        // Key 1 of R_RefList has two changes, ids[0] and ids[2]. The first record read is the
        // newer one, 大桥 to 小桥.
        QCOMPARE(h.Query->RecordCount(), 2);
        h.Query->First();
        QCOMPARE(ChangeLog::describe(h.Query->AsString("Columns")), QString("ProjectName: 大桥 → 小桥"));
        // A null side is shown as （空）.
        QCOMPARE(ChangeLog::describe(R"({"Memo":["x",null]})"), QString("Memo: x → （空）"));
    }
};

QTEST_MAIN(TestChangeLog)
#include "test_changelog.moc"
