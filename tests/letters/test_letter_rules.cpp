// Numbering, the fee total and the search fields of the letter windows.
#include "ADOClass.h"
#include "AddEditRef.h"
#include "Fixture.h"
#include "LetterRules.h"
#include "MessageRecorder.h"
#include <QTest>

// Qt Test runs each private slot as a test. A slot named foo_data feeds rows to the slot foo,
// which runs once per row and reads that row's columns with QFETCH.
class TestLetterRules : public QObject {
    Q_OBJECT
private slots:
    void wholeNumbers_data();
    void wholeNumbers();
    void feeTotal_data();
    void feeTotal();
    void searchColumns();
    void nextNumberIsHighestOfTheSetPlusOne();
    void nextNumberReportsAnUnreadableNumber();
};

// Only plain ASCII digits count as a whole number. Leading zeros pass. Blanks, a sign, a point,
// letters, full-width digits and a 20-digit value are all refused; the 20-digit value is beyond
// the range of a 64-bit integer.
void TestLetterRules::wholeNumbers_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("whole");
    QTest::newRow("year number") << "2009001" << true;
    QTest::newRow("leading zeros") << "0042" << true;
    QTest::newRow("empty") << "" << false;
    QTest::newRow("blank") << " " << false;
    QTest::newRow("spaces around") << " 12 " << false;
    QTest::newRow("decimal") << "12.5" << false;
    QTest::newRow("negative") << "-5" << false;
    QTest::newRow("letters") << "NO1" << false;
    QTest::newRow("full-width digits") << "２００９" << false;
    QTest::newRow("too large") << "99999999999999999999" << false;
}

void TestLetterRules::wholeNumbers()
{
    QFETCH(QString, text);
    QFETCH(bool, whole);
    QCOMPARE(LetterRules::IsWholeNumber(text), whole);
}

// FeeTotal adds the sign-up fee and the other fee and writes the sum with two decimals. An empty
// or unreadable text counts as zero, so "1.2.3" plus "5" gives "5.00".
void TestLetterRules::feeTotal_data()
{
    QTest::addColumn<QString>("signUp");
    QTest::addColumn<QString>("other");
    QTest::addColumn<QString>("total");
    QTest::newRow("both") << "12.5"
                          << "7.5"
                          << "20.00";
    QTest::newRow("one empty") << "300"
                               << ""
                               << "300.00";
    QTest::newRow("unreadable counts nothing") << "1.2.3"
                                               << "5"
                                               << "5.00";
    // In double arithmetic 0.1 + 0.2 is 0.30000000000000004, yet the two-decimal text must read
    // "0.30".
    QTest::newRow("binary fractions") << "0.1"
                                      << "0.2"
                                      << "0.30";
}

void TestLetterRules::feeTotal()
{
    QFETCH(QString, signUp);
    QFETCH(QString, other);
    QFETCH(QString, total);
    QCOMPARE(LetterRules::FeeTotal(signUp, other), total);
}

// SearchColumn maps a search-field label to its table column, and a null label yields a null
// string.
void TestLetterRules::searchColumns()
{
    QCOMPARE(LetterRules::SearchColumn(QStringLiteral("审批人")), QStringLiteral("Auditing"));
    QCOMPARE(LetterRules::SearchColumn(QStringLiteral("介绍人")), QStringLiteral("Introducer"));
    QCOMPARE(LetterRules::SearchColumn(QString()), QString());
}

// GetNextNumber takes the table, the set column, the number column and the set id. It returns the
// highest number of that set plus one as text, or a null string when the set has no number.
void TestLetterRules::nextNumberIsHighestOfTheSetPlusOne()
{
    Fixture f;
    MessageRecorder rec;
    auto next = [](int set) {
        return TFrmAddEditRef::GetNextNumber("R_RefList", "ItemID", "RefNumber", QString::number(set));
    };
    QCOMPARE(next(1), QString());
    // Numbers of different lengths: the order is numeric, not by text.
    for (int n : {9, 10, 2})
        f.insert("R_RefList", {{"ItemID", 1}, {"RefNumber", n}});
    // The larger number in set 2 must not leak into set 1, and set 2 on its own gives 5001.
    f.insert("R_RefList", {{"ItemID", 2}, {"RefNumber", 5000}});
    QCOMPARE(next(1), QString("11"));
    QCOMPARE(next(2), QString("5001"));
    // A number typed with leading zeros counts by its value.
    f.insert("R_RefList", {{"ItemID", 3}, {"RefNumber", "0042"}});
    QCOMPARE(next(3), QString("43"));
    // Letters without a number give nothing to count on from, and nothing to complain of.
    f.insert("R_RefList", {{"ItemID", 4}, {"ProjectName", "无编号"}});
    QString unreadable;
    QCOMPARE(TFrmAddEditRef::GetNextNumber("R_RefList", "ItemID", "RefNumber", "4", &unreadable), QString());
    QVERIFY(unreadable.isNull());
    // GetNextNumber shows no message itself; reporting is left to its caller.
    QCOMPARE(rec.count(), 0);
}

// One unreadable text among readable numbers stops counting for the whole set. The result is null
// even though 2009001 is readable, and the text is handed back for the caller to report.
void TestLetterRules::nextNumberReportsAnUnreadableNumber()
{
    Fixture f;
    MessageRecorder rec;
    f.insert("R_RefList", {{"ItemID", 1}, {"RefNumber", 2009001}});
    f.insert("R_RefList", {{"ItemID", 1}, {"RefNumber", "NO-7"}});
    QString unreadable;
    QCOMPARE(TFrmAddEditRef::GetNextNumber("R_RefList", "ItemID", "RefNumber", "1", &unreadable), QString());
    QCOMPARE(unreadable, QString("NO-7"));
    QCOMPARE(rec.count(), 0);
}

// QTEST_MAIN builds the application object and runs every slot. The moc include is needed because
// the Q_OBJECT class is declared in this .cpp.
QTEST_MAIN(TestLetterRules)
#include "test_letter_rules.moc"
