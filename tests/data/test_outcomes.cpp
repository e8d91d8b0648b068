// Outcomes and bonds in the store: the ledger and its filters, the hit rate against
// numbers worked out by hand, the bonds' due dates, and deletion with a project or set.
#include "ADOClass.h"
#include "Dataset.h"
#include "Fixture.h"
#include "MessageRecorder.h"
#include "OutcomeStore.h"
#include <QTest>

namespace {
// The day overdue status is judged against; bonds due on it are not yet overdue.
const QDate kToday(2026, 6, 30);

// One bid row and, unless outcome is null, its outcome row with the winning price.
struct Project {
    int set;
    const char *name, *transactor, *type;
    double cost;
    const char *date;
    const char *outcome; // nullptr: no outcome row
    double winPrice;
};
// Two sets; in set 1 张三 bids four (won 2, lost 1, undecided 1), 李四 three (won 1,
// 流标 1, a row with an empty outcome that is still undecided); one unconfirmed
// project and one of 2025 that a 2026 range leaves out.
const Project kProjects[] = {
    {1, "A", "张三", "房建", 100, "2026-01-10", "中标", 98},  {1, "B", "张三", "房建", 200, "2026-02-10", "中标", 190},
    {1, "C", "张三", "市政", 50, "2026-03-10", "未中标", 45}, {1, "D", "张三", "市政", 70, "2026-04-10", nullptr, 0},
    {1, "E", "李四", "房建", 300, "2026-02-20", "中标", 280}, {1, "F", "李四", "市政", 40, "2026-03-20", "流标", 0},
    {1, "G", "李四", "市政", 10, "2026-05-20", "", 0},        {1, "H", "张三", "房建", 999, "2025-12-31", "中标", 999},
    {2, "I", "张三", "房建", 500, "2026-01-15", "中标", 480},
};

struct Data {
    // Only the kProjects rows; the unconfirmed project inserted last is not in this list.
    QList<qint64> ids; // by kProjects' order
};

// Every outcome is dated 2026-06-01; the unconfirmed row's GcCost of 1 would move the hit-rate
// values if it were counted.
Data arrange(Fixture &f)
{
    Data d;
    for (const Project &p : kProjects) {
        const qint64 id = f.insert("B_BidList",
                                   {{"ItemID", p.set},
                                    {"ProjectName", p.name},
                                    {"Transactor", p.transactor},
                                    {"BuildType", p.type},
                                    {"GcCost", p.cost},
                                    {"BidDate", p.date},
                                    {"BidAffirm", true}});
        d.ids << id;
        if (p.outcome)
            f.insert("B_Outcome",
                     {{"BidID", id}, {"Outcome", p.outcome}, {"OutcomeDate", "2026-06-01"}, {"WinPrice", p.winPrice}});
    }
    f.insert("B_BidList",
             {{"ItemID", 1},
              {"ProjectName", "unconfirmed"},
              {"Transactor", "张三"},
              {"GcCost", 1},
              {"BidDate", "2026-02-01"},
              {"BidAffirm", false}});
    return d;
}

// Every bond made here is a 投标保证金 paid by transfer; a null refund amount is used unless one is
// given.
void bond(Fixture &f, qint64 bid, double amount, const char *paid, const QVariant &due, const QVariant &refunded,
          const QVariant &refundAmount = {})
{
    f.insert("B_Bond",
             {{"BidID", bid},
              {"BondKind", "投标保证金"},
              {"BondForm", "转账"},
              {"Amount", amount},
              {"PaidDate", paid},
              {"DueDate", due},
              {"RefundDate", refunded},
              {"RefundAmount", refundAmount}});
}

// The rows of an open query as "column=value" texts of the columns asked for.
QStringList rowsOf(Dataset *q, const QStringList &columns)
{
    QStringList out;
    // Starts from First, so the whole result is read whatever the cursor position, with cells
    // joined by '|' as in the expected rows.
    for (q->First(); !q->Eof(); q->Next()) {
        QStringList cells;
        for (const QString &c : columns)
            cells << q->AsString(c);
        out << cells.join('|');
    }
    return out;
}
} // namespace

class TestOutcomes : public QObject {
    Q_OBJECT
private slots:
    void ledgerFiltersAndStatus()
    {
        Fixture f;
        const Data d = arrange(f);
        bond(f, d.ids[0], 1000, "2026-01-01", "2026-07-06", "2026-06-10", 1000); // refunded
        bond(f, d.ids[1], 2000, "2026-02-01", "2026-06-29", {});                 // overdue
        bond(f, d.ids[4], 3000, "2026-02-15", "2026-06-30", {});                 // due today: not overdue
        bond(f, d.ids[5], 400, "2026-03-15", {}, {});                            // no due date
        bond(f, d.ids[8], 5000, "2026-01-12", "2026-02-01", {});                 // overdue, set 2
        using F = OutcomeStore::LedgerFilter;
        const QStringList cols = {"ProjectName", "Amount", "Status", "Outstanding"};
        struct Case {
            const char *name;
            F filter;
            QStringList rows;
        };
        // Filter fields are set (0 for every set), status, person and paid range; the expected
        // rows run in order of paid date.
        const QList<Case> cases = {
            {"every set",
             {0, F::All, {}, {}, {}},
             {"A|1000|已退还|0", "I|5000|逾期|5000", "B|2000|逾期|2000", "E|3000|未退还|3000", "F|400|未退还|400"}},
            {"one set",
             {1, F::All, {}, {}, {}},
             {"A|1000|已退还|0", "B|2000|逾期|2000", "E|3000|未退还|3000", "F|400|未退还|400"}},
            {"outstanding",
             {1, F::Outstanding, {}, {}, {}},
             {"B|2000|逾期|2000", "E|3000|未退还|3000", "F|400|未退还|400"}},
            {"overdue", {0, F::Overdue, {}, {}, {}}, {"I|5000|逾期|5000", "B|2000|逾期|2000"}},
            {"refunded", {0, F::Refunded, {}, {}, {}}, {"A|1000|已退还|0"}},
            {"person", {0, F::All, "李四", {}, {}}, {"E|3000|未退还|3000", "F|400|未退还|400"}},
            {"paid range",
             {0, F::All, {}, QDate(2026, 2, 1), QDate(2026, 2, 28)},
             {"B|2000|逾期|2000", "E|3000|未退还|3000"}},
            {"open end", {0, F::All, {}, QDate(2026, 3, 1), {}}, {"F|400|未退还|400"}},
            {"a person who has none", {0, F::All, "' or 1=1 --", {}, {}}, {}},
        };
        for (const Case &c : cases) {
            TADOClass q;
            // kToday is passed in, so overdue status follows the fixed day, not the clock.
            OutcomeStore::openLedger(q, c.filter, kToday);
            QVERIFY2(q.Query->Active(), c.name);
            QCOMPARE(rowsOf(q.Query, cols), c.rows);
        }
    }

    void hitRateByPersonAndByType()
    {
        Fixture f;
        const Data d = arrange(f);
        bond(f, d.ids[0], 1000, "2026-01-01", {}, "2026-06-10", 1000);
        bond(f, d.ids[2], 700, "2026-03-01", {}, {});
        bond(f, d.ids[2], 300, "2026-03-01", {}, {});
        bond(f, d.ids[8], 5000, "2026-01-12", {}, {});
        const QStringList cols = {"GroupName", "Bid",         "Decided",     "Won",
                                  "ValueBid",  "WonOurPrice", "WonWinPrice", "BondsOut"};
        struct Case {
            const char *group;
            qint64 set;
            QStringList rows;
        };
        // Worked out by hand from kProjects: 2026, confirmed only.
        const QList<Case> cases = {
            {"Transactor", 1, {"张三|4|3|2|420|300|288|1000", "李四|3|2|1|350|300|280|0"}},
            {"BuildType", 1, {"市政|4|2|0|170|0|0|1000", "房建|3|3|3|600|600|568|0"}},
            {"Transactor", 0, {"张三|5|4|3|920|800|768|6000", "李四|3|2|1|350|300|280|0"}},
        };
        for (const Case &c : cases) {
            TADOClass q;
            OutcomeStore::openHitRate(q, c.group, c.set, QDate(2026, 1, 1), QDate(2026, 12, 31));
            QVERIFY(q.Query->Active());
            QStringList got = rowsOf(q.Query, cols);
            got.sort(); // the order of Chinese names is the store's; the numbers are what counts
            QStringList want = c.rows;
            want.sort();
            QCOMPARE(got, want);
        }
        // The rate counts the decided projects only; with nothing decided it is 0, no loss.
        f.insert("B_BidList", {{"ItemID", 3}, {"Transactor", "王五"}, {"BidDate", "2026-01-01"}, {"BidAffirm", true}});
        TADOClass rates;
        OutcomeStore::openHitRate(rates, "Transactor", 0, QDate(2026, 1, 1), QDate(2026, 12, 31));
        QHash<QString, double> rate;
        for (rates.Query->First(); !rates.Query->Eof(); rates.Query->Next())
            rate[rates.Query->AsString("GroupName")] = rates.Query->AsFloat("HitRate");
        // 3 won of 4 decided is 75; 李四's 1 of 2 is 50; G's undecided row counts in neither.
        QCOMPARE(rate.value("张三"), 75.0);
        QVERIFY(qAbs(rate.value("李四") - 50.0) < 1e-9);
        QVERIFY(rate.contains("王五") && rate.value("王五") == 0.0);
        // A group that is not one of the fixed columns runs nothing.
        TADOClass q;
        // The group name must be one of the fixed columns; anything else leaves the query
        // inactive, and B_Bond is still there.
        OutcomeStore::openHitRate(q, "Transactor; DROP TABLE B_Bond", 0, QDate(2026, 1, 1), QDate(2026, 12, 31));
        QVERIFY(!q.Query->Active());
        QVERIFY(f.hasTable("B_Bond"));
    }

    void bidBondsAreDueTheRefundDaysAfterTheOutcome()
    {
        Fixture f;
        qputenv("KORVEL_BOND_REFUND_DAYS", "10");
        const qint64 bid = f.insert("B_BidList", {{"ItemID", 1}, {"BidAffirm", true}});
        // With no outcome there is no date to count from, so the result is an invalid date.
        QVERIFY(!OutcomeStore::defaultDueDate(bid).isValid()); // no outcome yet
        f.insert("B_Bond", {{"BidID", bid}, {"BondKind", "投标保证金"}, {"Amount", 1}});
        f.insert("B_Bond", {{"BidID", bid}, {"BondKind", "投标保证金"}, {"Amount", 2}, {"DueDate", "2026-01-01"}});
        f.insert("B_Bond", {{"BidID", bid}, {"BondKind", "履约保证金"}, {"Amount", 3}});
        f.insert("B_Bond", {{"BidID", bid}, {"BondKind", "投标保证金"}, {"Amount", 4}, {"RefundDate", "2026-05-01"}});
        f.insert("B_Outcome", {{"BidID", bid}, {"Outcome", "未中标"}, {"OutcomeDate", "2026-05-25"}});
        // 10 days after the outcome date 2026-05-25 is 2026-06-04.
        QCOMPARE(OutcomeStore::defaultDueDate(bid), QDate(2026, 6, 4));
        OutcomeStore::setDueDates(bid, QDate(2026, 5, 25));
        // Only the unrefunded bid bond without a date gets one.
        const auto due = f.rows("SELECT Amount, DueDate FROM B_Bond ORDER BY Amount");
        // Rows ordered by amount: only amount 1, a bid bond with no due date and no refund, gets
        // the date; amount 2 keeps its own, 3 is 履约保证金, 4 is refunded.
        QCOMPARE(due[0][1].toDate(), QDate(2026, 6, 4));
        QCOMPARE(due[1][1].toDate(), QDate(2026, 1, 1));
        QVERIFY(due[2][1].isNull() || due[2][1].toString().isEmpty());
        QVERIFY(due[3][1].isNull() || due[3][1].toString().isEmpty());
        // A setting that is not a day count falls back to the default.
        for (const char *bad : {"x", "-1", "99999", ""}) {
            qputenv("KORVEL_BOND_REFUND_DAYS", bad);
            // Text, a negative count, a very large count and an empty value all fall back to 35
            // days, giving 2026-06-29.
            QCOMPARE(OutcomeStore::defaultDueDate(bid), QDate(2026, 5, 25).addDays(35));
        }
        // Cleared so later tests see the default again.
        qunsetenv("KORVEL_BOND_REFUND_DAYS");
    }

    void deletingAProjectOrASetTakesItsOutcomeAndBonds()
    {
        Fixture f;
        const Data d = arrange(f);
        for (qint64 id : d.ids)
            bond(f, id, 1, "2026-01-01", {}, {});
        QCOMPARE(OutcomeStore::bondCount(d.ids[0]), 1);
        OutcomeStore::deleteOfProject(d.ids[0]);
        QCOMPARE(OutcomeStore::bondCount(d.ids[0]), 0);
        QCOMPARE(f.scalar("SELECT count(*) FROM B_Outcome WHERE BidID=?", {d.ids[0]}).toInt(), 0);
        // Deleting set 1 goes after A was already deleted on its own, leaving only set 2's rows.
        OutcomeStore::deleteOfSet(1);
        // Set 2's project keeps its outcome and bond.
        QCOMPARE(f.scalar("SELECT count(*) FROM B_Bond").toInt(), 1);
        QCOMPARE(f.scalar("SELECT count(*) FROM B_Outcome").toInt(), 1);
        QCOMPARE(f.scalar("SELECT BidID FROM B_Bond").toLongLong(), d.ids[8]);
    }
};

QTEST_MAIN(TestOutcomes)
#include "test_outcomes.moc"
