// Rows of a spreadsheet stored in a set: checked against the set and the file, then all
// stored in one transaction, or none when the clerk cancels or a write fails.
#include "Fixture.h"
#include "ImportStore.h"
#include "MessageRecorder.h"
#include "UserError.h"
#include <QTest>

using namespace ImportStore;
using ImportRules::RowValues;

// Cases for ImportStore::checkRows and store, run against a Fixture.
class TestImportStore : public QObject {
    Q_OBJECT
private slots:
    void lettersCheckedAndStored();
    void bidNamesSkippedOrAdded();
    void cancelOrFailedWriteStoresNothing();
};

namespace {
// Rows as a file gives them under its header, converted by the captions.
QList<RowValues> convert(Register reg, const QStringList &header, const QList<QList<QVariant>> &rows)
{
    // The mapping is computed once from the header, and then each raw row is converted with it.
    const QList<int> mapping = ImportRules::mapHeader(header, fieldsOf(reg));
    QList<RowValues> out;
    for (const auto &r : rows)
        out << ImportRules::convertRow(r, mapping, fieldsOf(reg));
    return out;
}

// Keeps the values of rows whose problem is empty, in file order.
QList<QList<QPair<QString, QVariant>>> accepted(const QList<RowValues> &rows)
{
    QList<QList<QPair<QString, QVariant>>> out;
    for (const auto &r : rows)
        if (r.problem.isEmpty())
            out << r.values;
    return out;
}

// Gives one entry per row, empty for accepted rows, so positions match the input rows.
QStringList problems(const QList<RowValues> &rows)
{
    QStringList out;
    for (const auto &r : rows)
        out << r.problem;
    return out;
}
} // namespace

void TestImportStore::lettersCheckedAndStored()
{
    Fixture f;
    f.insert("R_RefList", {{"ItemID", 1}, {"RefNumber", 2009005}, {"ProjectName", "旧工程"}});
    f.insert("R_RefList", {{"ItemID", 2}, {"RefNumber", 2009020}, {"ProjectName", "别的帐套"}});
    const QStringList header{"编号", "项目名称", "招标人", "开具日期", "报名费", "其他费用"};
    QList<RowValues> rows = convert(Register::Letters, header,
                                    {{2009010.0, "甲", "某局", "2009年1月5日", "1,000元", 0.5},
                                     {{}, "乙", {}, QDate(2009, 2, 1), {}, {}},
                                     {"2009005", "丙", {}, {}, {}, {}},
                                     {{}, "丁", {}, "明天", {}, {}},
                                     {{}, "戊", {}, {}, "12万元", {}},
                                     {"2009030", " ", {}, {}, {}, {}},
                                     {"abc", "己", {}, {}, {}, {}},
                                     {{}, "旧工程", {}, {}, {}, {}},
                                     {"2009010", "庚", {}, {}, {}, {}}});
    // Checks the rows against set 1's facts. With the last argument false, a name already in the
    // set is refused.
    checkRows(Register::Letters, rows, factsOf(Register::Letters, 1), false);
    // Numbers used earlier in the same file count as used too: 2009010 from the first row refuses
    // the last row.
    QCOMPARE(problems(rows),
             (QStringList{"", "", "介绍信号已被使用：2009005", "“开具日期”不是日期：明天", "“报名费用”不是金额：12万元",
                          "“工程名称”为空", "“介绍信号”不是整数：abc", "工程名称已存在：旧工程",
                          "介绍信号已被使用：2009010"}));
    MessageRecorder rec;
    // Only the two rows with no problem are stored, and no message is recorded.
    QVERIFY(store(Register::Letters, 1, accepted(rows)));
    QCOMPARE(rec.count(), 0);
    const auto stored = f.rows("SELECT RefNumber, ProjectName, BuildUnits, DateStart, SignUpCost, ElseCost, BlankOut "
                               "FROM R_RefList WHERE ItemID=1 ORDER BY RefNumber");
    QCOMPARE(stored.size(), 3);
    // Numbered on from the highest of the set and the file, as the editor would.
    QCOMPARE(stored[1][0].toLongLong(), 2009010);
    // The second accepted row had no number, so it gets 2009011, one past the file's 2009010,
    // which is higher than the set's 2009005.
    QCOMPARE(stored[2][0].toLongLong(), 2009011);
    QCOMPARE(stored[1][1].toString(), QString("甲"));
    QCOMPARE(stored[1][2].toString(), QString("某局"));
    QCOMPARE(stored[1][3].toString().left(10), QString("2009-01-05"));
    QCOMPARE(stored[1][4].toDouble(), 1000.0);
    QCOMPARE(stored[1][5].toDouble(), 0.5);
    // BlankOut is not in the file and is stored as 0; a blank fee stays NULL.
    QCOMPARE(stored[1][6].toInt(), 0);
    QCOMPARE(stored[2][1].toString(), QString("乙"));
    QCOMPARE(stored[2][3].toString().left(10), QString("2009-02-01"));
    QVERIFY(stored[2][4].isNull());

    // A set without letters and a file without numbers: nothing to count on from.
    QList<RowValues> bare = convert(Register::Letters, header, {{{}, "辛", {}, {}, {}, {}}});
    // Set 3 holds no letters and the row has no number, so checkRows refuses it.
    checkRows(Register::Letters, bare, factsOf(Register::Letters, 3), false);
    QCOMPARE(bare[0].problem, QString("没有介绍信号，本帐套也没有可以累加的编号"));
}

void TestImportStore::bidNamesSkippedOrAdded()
{
    Fixture f;
    f.insert("B_BidList", {{"ItemID", 1}, {"ProjectName", "甲"}});
    const QStringList header{"项目名称", "开标时间", "投标报价（万元）"};
    const QList<QList<QVariant>> file{{"甲", "2009/3/1", "12.5万元"}, {"乙", "2009.3.2", "1,200"}, {"乙", {}, {}}};
    // With add false, names already in the set are refused, and so is a name repeated within the
    // file ("乙" the second time). With add true, all three rows pass.
    for (const bool add : {false, true}) {
        QList<RowValues> rows = convert(Register::Bids, header, file);
        checkRows(Register::Bids, rows, factsOf(Register::Bids, 1), add);
        const QStringList want = add ? QStringList{"", "", ""}
                                     : QStringList{"工程名称已存在：甲", "", "工程名称已存在：乙"};
        QCOMPARE(problems(rows), want);
    }
    QList<RowValues> rows = convert(Register::Bids, header, file);
    checkRows(Register::Bids, rows, factsOf(Register::Bids, 1), true);
    // The three rows are added after the existing one, so there are four in ID order.
    QVERIFY(store(Register::Bids, 1, accepted(rows)));
    const auto stored = f.rows("SELECT ProjectName, BidDate, GcCost, BidAffirm FROM B_BidList ORDER BY ID");
    QCOMPARE(stored.size(), 4);
    QCOMPARE(stored[1][0].toString(), QString("甲"));
    QCOMPARE(stored[1][1].toString().left(10), QString("2009-03-01"));
    // "12.5万元" is stored as 12.5 and "1,200" as 1200; a blank date stays NULL, and BidAffirm
    // defaults to 0.
    QCOMPARE(stored[1][2].toDouble(), 12.5);
    QCOMPARE(stored[2][2].toDouble(), 1200.0);
    QVERIFY(stored[3][1].isNull());
    QCOMPARE(stored[3][3].toInt(), 0);
}

void TestImportStore::cancelOrFailedWriteStoresNothing()
{
    Fixture f;
    QList<QList<QPair<QString, QVariant>>> rows;
    // 600 rows, so that store asks the callback more than once.
    for (int i = 1; i <= 600; ++i)
        rows << QList<QPair<QString, QVariant>>{{"RefNumber", 2009000 + i}, {"ProjectName", QString("工程%1").arg(i)}};
    const auto before = f.snapshot();
    int calls = 0;
    // The callback receives the number of rows done and returns whether to go on. Returning false
    // on the third call cancels the store, and store returns false.
    QVERIFY(!store(Register::Letters, 1, rows, [&](int done) { return ++calls < 3 && done < 600; }));
    QCOMPARE(calls, 3); // asked at 0, 250 and 500 rows
    // The unchanged snapshot shows that rows written before the cancel were not kept.
    QCOMPARE(f.snapshot(), before);

    MessageRecorder rec;
    // The fixture fails inserts into R_RefList, so store throws CommandAborted, records one
    // message and leaves the tables as they were.
    f.failOn("INSERT ON R_RefList");
    QVERIFY_THROWS_EXCEPTION(CommandAborted, store(Register::Letters, 1, rows));
    f.stopFailing();
    QCOMPARE(rec.count(), 1);
    QCOMPARE(f.snapshot(), before);

    // A column that is not the register's never reaches a statement.
    QVERIFY_THROWS_EXCEPTION(UserError, store(Register::Letters, 1, {{{"ItemID) Values (1); --", 1}}}));
    QCOMPARE(f.snapshot(), before);
    // With failing stopped, the same 600 rows store in full.
    QVERIFY(store(Register::Letters, 1, rows));
    QCOMPARE(f.scalar("SELECT count(*) FROM R_RefList").toInt(), 600);
}

QTEST_MAIN(TestImportStore)
#include "test_importstore.moc"
