// The reminders of the day: each group's rows exactly at the edges of its window, what a
// user's rights leave out, the per-user "show at sign-in" tick, and that reading writes
// nothing.
#include "AppPaths.h"
#include "Clock.h"
#include "DataCon.h"
#include "Fixture.h"
#include "MessageRecorder.h"
#include "ReminderStore.h"
#include "Database.h"
#include "PgTest.h"
#include "TestConnection.h"
#include "Session.h"
#include "UserStore.h"
#include <QFile>
#include <QSqlQuery>
#include <QTest>
#include <QUrl>
#include <QUuid>

using ReminderStore::Group;

namespace {
// The fixed day init sets on the clock, 30 June 2026.
const QDate kToday(2026, 6, 30);

// An ISO date offset from kToday; day(-1) is "2026-06-29".
QString day(int offset) { return kToday.addDays(offset).toString(Qt::ISODate); }

// Projects, bonds and letters around kToday, each named for where it must (or must not) show.
void arrange(Fixture &f)
{
    f.insert("B_Item", {{"ItemID", 1}, {"Year", 2026}, {"ItemName", "二〇二六投标"}});
    f.insert("R_Item", {{"ItemID", 1}, {"Year", 2026}, {"CorpName", "本公司"}});
    const auto project = [&](const char *name, int offset, bool confirmed, const char *time = "09:30") {
        return f.insert("B_BidList",
                        {{"ItemID", 1},
                         {"ProjectName", name},
                         {"BidDate", day(offset)},
                         {"BidTime", time},
                         {"BidAffirm", confirmed}});
    };
    project("昨天开标", -1, true);
    project("今天开标", 0, true);
    project("七天后开标", 7, true);
    project("八天后开标", 8, true);
    project("今天未定", 0, false);
    project("三天后未定", 3, false);
    project("四天后未定", 4, false);
    project("昨天未定", -1, false);
    // Opened 200 days ago, so the project itself falls in no opening window; it only holds the
    // bonds below.
    const qint64 bid = project("有保证金", -200, true);
    const auto bond = [&](const char *memo, const QVariant &due, const QVariant &refunded) {
        f.insert("B_Bond",
                 {{"BidID", bid}, {"Amount", 1000}, {"Memo", memo}, {"DueDate", due}, {"RefundDate", refunded}});
    };
    bond("早已逾期", day(-100), {});
    bond("昨天到期", day(-1), {});
    // Due yesterday but refunded, so it must not show as overdue.
    bond("已退还", day(-1), day(-2));
    bond("今天到期", day(0), {});
    bond("七天后到期", day(7), {});
    bond("八天后到期", day(8), {});
    // With no due date this bond shows in neither bond group.
    bond("无到期日", {}, {});
    int number = 0;
    const auto letter = [&](const char *name, int offset, const QVariant &voided) {
        f.insert("R_RefList",
                 {{"ItemID", 1},
                  {"RefNumber", ++number},
                  {"ProjectName", name},
                  {"DateEnd", day(offset)},
                  {"BlankOut", voided}});
    };
    letter("今天失效", 0, 0);
    letter("三天后失效", 3, QVariant()); // never voided nor un-voided: not voided
    letter("四天后失效", 4, 0);
    letter("一天前失效", -1, 0);
    letter("七天前失效", -7, 0);
    letter("八天前失效", -8, 0);
    // Voided letters show in neither letter group, lapsed or not.
    letter("作废一天前失效", -1, 1);
    letter("作废明天失效", 1, 1);
}

// The lines of each group: project names (bonds by memo), as the window lists them.
QMap<Group, QStringList> byGroup(const ReminderStore::Reminders &r, Fixture &f)
{
    QMap<Group, QStringList> out;
    for (const auto &i : r.items)
        out[i.group] << (i.group == Group::BondOverdue || i.group == Group::BondDue
                             ? f.scalar("SELECT Memo FROM B_Bond WHERE ID=?", {i.id}).toString()
                             : i.title);
    return out;
}

// Every table's digest on the server, or the data file's bytes.
QByteArray state(Fixture &f)
{
    // In the data file the bytes themselves are compared; on the server each table is reduced to
    // one digest.
    if (!Fixture::server()) {
        QFile file(AppPaths::dataFile());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    QByteArray out;
    for (const QString &t : f.tables())
        out += t.toUtf8() + ':'
            + f.scalar(QStringLiteral("SELECT md5(coalesce(string_agg(t::text, '|' ORDER BY t::text), ''))"
                                      " FROM public.%1 t")
                           .arg(t))
                  .toByteArray()
            + '\n';
    return out;
}
} // namespace

class TestReminders : public QObject {
    Q_OBJECT
private slots:
    // Runs before every test so Clock::today() is kToday; cleanup clears it so the clock is real
    // again afterwards.
    void init() { Clock::setFixed(QDateTime(kToday, QTime(8, 0))); }
    void cleanup() { Clock::setFixed({}); }

    void eachGroupExactAtItsEdges()
    {
        Fixture f;
        arrange(f);
        // Empty windows take the defaults: as shown, openings up to 7 days ahead, undecided up to
        // 3, bonds due up to 7, letters lapsing up to 3 days ahead or lapsed up to 7 days back.
        const auto r = ReminderStore::build(Permissions::parse(Permissions::allText()), Clock::today(), {});
        const QMap<Group, QStringList> expected = {
            {Group::OpeningToday, {"今天开标"}},
            {Group::OpeningSoon, {"七天后开标"}},
            {Group::Undecided, {"今天未定", "三天后未定"}},
            {Group::BondOverdue, {"早已逾期", "昨天到期"}},
            {Group::BondDue, {"今天到期", "七天后到期"}},
            {Group::LetterLapsing, {"今天失效", "三天后失效"}},
            {Group::LetterLapsed, {"七天前失效", "一天前失效"}},
        };
        QCOMPARE(byGroup(r, f), expected);
        // Groups in their listed order, days counted from today, a project's set and time kept.
        QCOMPARE(r.items.first().group, Group::OpeningToday);
        // Lapsed letters run oldest first, so the last item is the one lapsed yesterday, with days
        // -1.
        QCOMPARE(r.items.last().title, QString("一天前失效"));
        QCOMPARE(r.items.last().days, -1);
        QCOMPARE(r.items.first().days, 0);
        QCOMPARE(r.items.first().setName, QString("二〇二六投标"));
        QCOMPARE(r.items.first().time, QString("09:30"));
        QCOMPARE(r.count(Group::BondDue), 2);

        // Other windows of days move the edges with them.
        const auto narrow = ReminderStore::build(Permissions::parse(Permissions::allText()), kToday, {8, 4, 4, 8});
        QCOMPARE(byGroup(narrow, f).value(Group::OpeningSoon), (QStringList{"七天后开标", "八天后开标"}));
        QCOMPARE(byGroup(narrow, f).value(Group::Undecided), (QStringList{"今天未定", "三天后未定", "四天后未定"}));
        QCOMPARE(byGroup(narrow, f).value(Group::LetterLapsed),
                 (QStringList{"八天前失效", "七天前失效", "一天前失效"}));

        // The next day: yesterday's openings are gone, a letter of today has lapsed.
        const auto next = ReminderStore::build(Permissions::parse(Permissions::allText()), kToday.addDays(1), {});
        QCOMPARE(byGroup(next, f).value(Group::OpeningToday), QStringList());
        QVERIFY(byGroup(next, f).value(Group::LetterLapsed).contains("今天失效"));
    }

    void rightsLeaveGroupsOut()
    {
        Fixture f;
        arrange(f);
        struct Case {
            const char *pur;
            QList<Group> groups;
        };
        const QList<Case> cases = {
            {"P1=1", {Group::LetterLapsing, Group::LetterLapsed}},
            {"P13=1", {Group::OpeningToday, Group::OpeningSoon}},
            {"P8=1\r\nP24=1", {Group::Undecided, Group::BondOverdue, Group::BondDue}},
            {"P2=20\r\nP12=1", {}}, // the task list alone is no right to these groups
        };
        for (const Case &c : cases) {
            // Each case lists the groups a user with just those rights sees, in order; the last
            // expects none.
            const auto r = ReminderStore::build(Permissions::parse(c.pur), kToday, {});
            QList<Group> seen;
            for (const auto &i : r.items)
                if (!seen.contains(i.group))
                    seen << i.group;
            QVERIFY2(seen == c.groups, c.pur);
        }
    }

    void readingWritesNothing()
    {
        Fixture f;
        arrange(f);
        const QByteArray before = state(f);
        QVERIFY(!before.isEmpty());
        // 12 is the sum of the expected lines in eachGroupExactAtItsEdges: 1 + 1 + 2 + 2 + 2 + 2 +
        // 2.
        QCOMPARE(ReminderStore::build(Permissions::parse(Permissions::allText()), kToday, {}).items.size(), 12);
        QVERIFY(ReminderStore::showAtSignIn("admin"));
        // Building the list and reading the tick must leave every table, or the data file, exactly
        // as before.
        QCOMPARE(state(f), before);
    }

    void emptyDay()
    {
        Fixture f;
        // With no rows in the store, the result holds no items.
        QVERIFY(ReminderStore::build(Permissions::parse(Permissions::allText()), kToday, {}).isEmpty());
    }

    void tickIsStoredPerUser()
    {
        Fixture f;
        if (Fixture::server())
            QSKIP("the server's own test below");
        f.addLogin("李四", "pw");
        // The tick is on by default for a user who never changed it.
        QVERIFY(ReminderStore::showAtSignIn("admin"));
        QVERIFY(ReminderStore::setShowAtSignIn("admin", false));
        QVERIFY(!ReminderStore::showAtSignIn("admin"));
        QVERIFY(ReminderStore::showAtSignIn("李四"));
        const QVariant id = f.scalar("SELECT ID FROM I_SysUser WHERE Name='admin'");
        // Turning it off stores a Remind: row under the user's id with the value 0.
        QCOMPARE(f.scalar("SELECT Value FROM I_DbInfo WHERE Name=?", {"Remind:" + id.toString()}).toString(),
                 QString("0"));
        QVERIFY(ReminderStore::setShowAtSignIn("admin", true));
        QVERIFY(ReminderStore::showAtSignIn("admin"));
        // Turning it back on removes the row rather than storing 1, so no Remind: rows remain.
        QCOMPARE(f.scalar("SELECT count(*) FROM I_DbInfo WHERE Name LIKE 'Remind:%'").toInt(), 0);
    }

    void serverTickOnlyForOneself()
    {
        if (!Fixture::server())
            QSKIP("server only");
        Fixture f;
        // Role names are the cluster's: names of this run's own.
        const QString clerk = "clerk" + QUuid::createUuid().toString(QUuid::Id128).left(6);
        const QString other = "other" + QUuid::createUuid().toString(QUuid::Id128).left(6);
        f.addLogin(clerk, "pw", "P1=1");
        f.addLogin(other, "pw", "P1=1");
        Session s;
        // Signed in as the clerk, so the calls below act as that role.
        QCOMPARE(UserStore::signIn(clerk, "pw", s), UserStore::SignIn::SignedIn);
        QVERIFY(ReminderStore::setShowAtSignIn(clerk, false));
        QVERIFY(!ReminderStore::showAtSignIn(clerk));
        QVERIFY(ReminderStore::showAtSignIn(other));
        const QVariant otherId = f.scalar("SELECT ID FROM I_SysUser WHERE Name=?", {other});
        // Straight into I_DbInfo, or as someone else: the server refuses.
        QSqlQuery q(DataFrmCon->ADOConData());
        // Neither a direct insert for another user nor a delete of the rows is allowed; the other
        // user's tick stays on and only the clerk's row remains.
        QVERIFY(!q.exec(
            QStringLiteral("INSERT INTO I_DbInfo (Name, Value) VALUES ('Remind:%1', '0')").arg(otherId.toString())));
        QVERIFY(!q.exec(QStringLiteral("DELETE FROM I_DbInfo WHERE Name LIKE 'Remind:%'")));
        QVERIFY(ReminderStore::showAtSignIn(other));
        QCOMPARE(f.scalar("SELECT count(*) FROM I_DbInfo WHERE Name LIKE 'Remind:%'").toInt(), 1);
        QVERIFY(ReminderStore::setShowAtSignIn(clerk, true));
        QVERIFY(ReminderStore::showAtSignIn(clerk));

        // A server set up before the function existed: said once, nothing breaks.
        {
            QUrl super(PgTest::adminUri());
            // A superuser connection to the same database as the app, needed to drop the function.
            super.setPath(QUrl(Database::serverUri()).path());
            TestConnection su(super.toString());
            QVERIFY(su.run("DROP FUNCTION korvel_remind_set(boolean)"));
        }
        MessageRecorder rec;
        // With the function gone, both calls fail but only one message is recorded, and the
        // clerk's tick reads as on.
        QVERIFY(!ReminderStore::setShowAtSignIn(clerk, false));
        QVERIFY(!ReminderStore::setShowAtSignIn(clerk, false));
        QCOMPARE(rec.count(), 1);
        QVERIFY(ReminderStore::showAtSignIn(clerk));
    }
};

QTEST_MAIN(TestReminders)
#include "test_reminders.moc"
