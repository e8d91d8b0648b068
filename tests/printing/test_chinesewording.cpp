// Chinese capital amounts and date numerals.
#include "ChineseWording.h"
#include <QTest>
#include <limits>

// Each data slot fills rows with QTest::addColumn and addRow, and the slot of the same name reads
// them back with QFETCH, so the columns and their order must match on both sides.
class TestChineseWording : public QObject {
    Q_OBJECT
private slots:
    void amounts_data();
    void amounts();
    void outsideTheRange_data();
    void outsideTheRange();
    void dates_data();
    void dates();
    void dateDigitZeroIsWhiteCircle();
};

// Traced from the rows: a whole amount ends in 整, an amount with jiao or fen does not, and a
// skipped place writes one 零. For example, 15.01 gives 壹拾伍元零壹分, and 10000.01 gives 壹万元零壹分. An
// amount that rounds to no fen, such as 0 or 0.004, gives an empty string.
void TestChineseWording::amounts_data()
{
    QTest::addColumn<double>("amount");
    QTest::addColumn<QString>("words");
    const struct {
        double amount;
        const char16_t *words;
    } rows[] = {
        {0, u""},
        {0.004, u""},
        {0.05, u"伍分"},
        {0.5, u"伍角"},
        {1.1, u"壹元壹角"},
        {10, u"壹拾元整"},
        {15.01, u"壹拾伍元零壹分"},
        {100.5, u"壹佰元伍角"},
        {1001, u"壹仟零壹元整"},
        {1100, u"壹仟壹佰元整"},
        {10010, u"壹万零壹拾元整"},
        {10000.01, u"壹万元零壹分"},
        {100001, u"壹拾万零壹元整"},
        {20000000, u"贰仟万元整"},
        {100000000, u"壹亿元整"},
        {100010000, u"壹亿零壹万元整"},
        {123456789.12, u"壹亿贰仟叁佰肆拾伍万陆仟柒佰捌拾玖元壹角贰分"},
        {1000000000000, u"壹万亿元整"},
        // A tie goes to the even fen, a near-tie to the nearest; the largest amount that fits.
        {0.125, u"壹角贰分"},
        {0.135, u"壹角肆分"},
        {9999999999999.99, u"玖万玖仟玖佰玖拾玖亿玖仟玖佰玖拾玖万玖仟玖佰玖拾玖元玖角玖分"},
        // Negative amounts: the same words after 负; a negative that rounds to no fen is empty.
        {-1001, u"负壹仟零壹元整"},
        {-0.05, u"负伍分"},
        {-0.004, u""},
    };
    // The row name is the amount printed with four decimals, so 0.125 is named "0.1250" and -0.004
    // is named "-0.0040".
    for (const auto &r : rows)
        QTest::addRow("%.4f", r.amount) << r.amount << QString::fromUtf16(r.words);
}

// The call with the ok pointer must set ok to true for every row, including the rows whose
// expected words are empty. The overload without a pointer must give the same text.
void TestChineseWording::amounts()
{
    QFETCH(double, amount);
    QFETCH(QString, words);
    bool ok = false;
    QCOMPARE(AmountToChinese(amount, &ok), words);
    QVERIFY(ok);
    QCOMPARE(AmountToChinese(amount), words);
}

// These amounts round to a magnitude of 10^13 yuan or more, or they are NaN or infinite.
void TestChineseWording::outsideTheRange_data()
{
    QTest::addColumn<double>("amount");
    QTest::newRow("10^13 yuan") << 1e13;
    // This amount is below 10^13, but it reaches 10^13 once it is rounded to the fen, so it is
    // rejected like 10^13 itself.
    QTest::newRow("rounds up to 10^13") << 9999999999999.996;
    QTest::newRow("-10^13 yuan") << -1e13;
    QTest::newRow("huge") << 1e300;
    QTest::newRow("nan") << std::numeric_limits<double>::quiet_NaN();
    QTest::newRow("inf") << std::numeric_limits<double>::infinity();
    QTest::newRow("-inf") << -std::numeric_limits<double>::infinity();
}

void TestChineseWording::outsideTheRange()
{
    QFETCH(double, amount);
    // ok starts as true, so the check below proves that the call writes false into it rather than
    // leaving it alone.
    bool ok = true;
    QCOMPARE(AmountToChinese(amount, &ok), QString());
    QVERIFY(!ok);
}

void TestChineseWording::dates_data()
{
    QTest::addColumn<QDate>("date");
    QTest::addColumn<QString>("words");
    // The year is written digit by digit, with ○ for zero. The month and the day are written as
    // numbers with 十: 10 gives 十, 19 gives 十九, 20 gives 二十.
    QTest::newRow("2009-01-10") << QDate(2009, 1, 10) << QStringLiteral("二○○九年一月十日");
    QTest::newRow("2009-02-19") << QDate(2009, 2, 19) << QStringLiteral("二○○九年二月十九日");
    QTest::newRow("2009-03-30") << QDate(2009, 3, 30) << QStringLiteral("二○○九年三月三十日");
    QTest::newRow("2009-10-20") << QDate(2009, 10, 20) << QStringLiteral("二○○九年十月二十日");
    QTest::newRow("2009-12-31") << QDate(2009, 12, 31) << QStringLiteral("二○○九年十二月三十一日");
    QTest::newRow("2010-11-05") << QDate(2010, 11, 5) << QStringLiteral("二○一○年十一月五日");
    QTest::newRow("2000-01-01") << QDate(2000, 1, 1) << QStringLiteral("二○○○年一月一日");
    QTest::newRow("year 5 is zero-padded") << QDate(5, 6, 7) << QStringLiteral("○○○五年六月七日");
    // An invalid date, and any year outside 1 to 9999, gives an empty string rather than a partial
    // date.
    QTest::newRow("invalid") << QDate() << QString();
    QTest::newRow("year 10000") << QDate(10000, 1, 1) << QString();
    QTest::newRow("year before 1") << QDate(-1, 1, 1) << QString();
}

void TestChineseWording::dates()
{
    QFETCH(QDate, date);
    QFETCH(QString, words);
    QCOMPARE(DateToChinese(date), words);
}

void TestChineseWording::dateDigitZeroIsWhiteCircle()
{
    // This pins the code point U+25CB used for the zero digit. It also pins the length of
    // AmountChars, counted in UTF-16 units, at 27.
    QCOMPARE(int(DateDigits[0]), 0x25CB);
    QCOMPARE(QString::fromUtf16(AmountChars).size(), 27);
}

// The APPLESS main creates no application object, because these functions need neither widgets nor
// an event loop.
QTEST_APPLESS_MAIN(TestChineseWording)
#include "test_chinesewording.moc"
