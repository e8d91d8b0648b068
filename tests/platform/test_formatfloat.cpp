// FormatFloat: the number formats the program's footers, fields and charts use.
#include "FormatFloat.h"
#include <QTest>
#include <limits>

// Data-driven test: formats_data builds a table with one row per case, and QtTest runs formats
// once for each row.
class TestFormatFloat : public QObject {
    Q_OBJECT
private slots:
    void formats_data();
    void formats();
};

void TestFormatFloat::formats_data()
{
    QTest::addColumn<QString>("format");
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("expected");
    // Values go in the same order as the addColumn calls (format, value, expected), which is the
    // order QFETCH reads them back.
    auto row = [](const char *name, const QString &f, double v, const QString &e) {
        QTest::newRow(name) << f << v << e;
    };

    // Money with grouping and up to three decimals.
    row("yuan zero", "#,##0.###元", 0, "0元");
    row("yuan grouped", "#,##0.###元", 1234567.8, "1,234,567.8元");
    row("yuan rounds to 3", "#,##0.###元", 1234.5678, "1,234.568元");
    // 999.9996 rounds to 1000.000, the zero decimals drop, and the carry adds a fourth digit, so a
    // group separator appears: "1,000元".
    row("yuan carry into new group", "#,##0.###元", 999.9996, "1,000元");
    row("yuan half away from zero", "#,##0.###元", 0.0005, "0.001元");
    row("yuan negative", "#,##0.###元", -1234.5, "-1,234.5元");
    row("yuan negative half away", "#,##0.###元", -0.0005, "-0.001元");
    row("wan yuan", "#,##0.###万元", 12.5, "12.5万元");
    row("copies", "#,##0.###份", 3, "3份");
    row("grouping exact thousand", "#,###", 1000, "1,000");
    row("grouping below thousand", "#,##0", 999, "999");
    row("grouping millions", "#,##0", 1234567, "1,234,567");

    // Required and optional decimals; decimal rounding of binary fractions.
    row("0.## zero", "0.##", 0, "0");
    row("0.## one decimal", "0.##", 2.5, "2.5");
    // The double nearest 1.005 is a little below it, yet "1.01" is expected, so rounding must
    // follow the decimal value rather than the raw binary one.
    row("0.## 1.005 rounds up", "0.##", 1.005, "1.01");
    row("0.## 2.675 rounds up", "0.##", 2.675, "2.68");
    row("0.###### third", "0.######", 1.0 / 3, "0.333333");
    row("0.###### binary noise", "0.######", 0.1 + 0.2, "0.3");
    row("0.00 zero", "0.00", 0, "0.00");
    row("0.00 pads", "0.00", 0.5, "0.50");
    // -0.004 rounds to 0.00, and the expected text has no minus sign, so negative zero prints as
    // plain zero.
    row("0.00 tiny negative is zero", "0.00", -0.004, "0.00");
    row("0.00 small negative", "0.00", -0.005, "-0.01");
    row("0.00 big", "0.00", 1e15, "1000000000000000.00");
    row("0 beyond precision", "0", 1e20, "100000000000000000000");
    row("leading zeros", "00000", 42, "00042");

    // Optional-only formats: zero leaves the number part empty.
    row("####.## zero", "####.##元", 0, "元");
    row("####.## fraction has no leading zero", "####.##元", 0.5, ".5元");
    row("####.## value", "####.##元", 1234.5, "1234.5元");
    row("####.## more digits than places", "####.##元", 12345.678, "12345.68元");
    row("####.## half away", "####.##元", 12.345, "12.35元");
    row("####.## negative", "####.##元", -3.2, "-3.2元");
    row("###.## zero", "###.##", 0, "");
    row("###.## whole", "###.##", 100, "100");
    // 0.0004 rounds to 0.000, and with only optional places nothing at all is printed.
    row("###.### rounds to nothing", "###.###", 0.0004, "");
    row("###.### value", "###.###", 1.2345, "1.235");
    row("count zero", "共：####条", 0, "共：条");
    row("count", "共：####条", 25, "共：25条");
    row("count large", "共：####条", 100000, "共：100000条");
    row("count pieces", "共：####个", 7, "共：7个");

    // Sections, quotes, general form.
    row("negative section", "0.00;(0.00);零", -5, "(5.00)");
    row("zero section", "0.00;(0.00);零", 0, "零");
    // -0.001 is negative but rounds to 0.00, so the zero section is used; the section is picked
    // after rounding.
    row("zero section after rounding", "0.00;(0.00);零", -0.001, "零");
    row("positive section", "0.00;(0.00);零", 5, "5.00");
    // Quoting takes # as literal text, not as a digit placeholder.
    row("quoted placeholder", "'#'0", 5, "#5");
    row("double-quoted literal", "\"No.\"000", 7, "No.007");
    row("empty format", "", 1.5, "1.5");
    // NaN and infinity ignore the format's digits and come out as fixed words.
    row("not a number", "0.00", std::numeric_limits<double>::quiet_NaN(), "NAN");
    row("infinity", "0.00", -std::numeric_limits<double>::infinity(), "-INF");
}

void TestFormatFloat::formats()
{
    QFETCH(QString, format);
    QFETCH(double, value);
    QFETCH(QString, expected);
    QCOMPARE(FormatFloat(format, value), expected);
}

// No application object is created, so each FormatFloat case must run without one.
QTEST_APPLESS_MAIN(TestFormatFloat)
#include "test_formatfloat.moc"
