// Rules for rows brought in from spreadsheets: dates and amounts as offices type them,
// and which column of a file is which field.
#include "ImportRules.h"
#include <QTest>

using namespace ImportRules;

// Cases for the ImportRules functions that read dates, amounts and header rows and that map
// captions to fields.
class TestImportRules : public QObject {
    Q_OBJECT
private slots:
    void dates();
    void amounts();
    void headerRowSkipsTitles();
    void captionsVariantsAndRememberedChoices();
};

void TestImportRules::dates()
{
    const QDate d(2009, 1, 5);
    // Accepted: year-month-day with -, /, . or the date characters, spaces between parts, eight
    // digits, or a 00:00:00 time; a QDate passes through, and 39818.0 and 39818.6 give the same
    // date. Rejected: impossible days or months, two-digit years, words, empty text, trailing text
    // after the date, 12.0, and 1899/12/31.
    const QList<QPair<QVariant, QDate>> cases{
        {"2009-1-5", d},
        {"2009/01/05", d},
        {"2009.1.5", d},
        {"2009年1月5日", d},
        {" 2009 年 1 月 5 日 ", d},
        {"20090105", d},
        {"2009-01-05 00:00:00", d},
        {QVariant(d), d},
        {39818.0, d},
        {39818.6, d},
        {"2009-2-30", {}},
        {"2009-13-01", {}},
        {"09-1-5", {}},
        {"明天", {}},
        {"", {}},
        {"2009-1-5 下午", {}},
        {12.0, {}},
        {"1899/12/31", {}},
    };
    for (const auto &c : cases)
        QVERIFY2(readDate(c.first) == c.second, qPrintable(c.first.toString()));
}

void TestImportRules::amounts()
{
    // unit is the unit the field is kept in. value is compared only when ok is true.
    struct Case {
        QVariant cell;
        QString unit;
        bool ok;
        QVariant value;
    } cases[] = {
        {"1234.5", "元", true, 1234.5},
        {"1,234.50", "元", true, 1234.5},
        {"1,234元", "元", true, 1234.0},
        {"12.5 万元", "万元", true, 12.5},
        {"12.5万元", "元", false, {}},
        {"300元", "万元", false, {}},
        {"", "元", true, {}},
        {QVariant(), "元", true, {}},
        {7.0, "元", true, 7.0},
        {"1,23", "元", false, {}},
        {"12a", "元", false, {}},
        {"-5", "元", false, {}},
        {".5", "元", true, 0.5},
        {"1.2.3", "元", false, {}},
        {"一百", "元", false, {}},
    };
    for (const Case &c : cases) {
        // v starts as "unchanged" so that accepted empty cells are seen to overwrite it with a
        // null QVariant.
        QVariant v = "unchanged";
        QCOMPARE(readMoney(c.cell, c.unit, &v), c.ok);
        if (c.ok)
            QVERIFY2(v == c.value, qPrintable(c.cell.toString()));
    }
}

void TestImportRules::headerRowSkipsTitles()
{
    // headerRow skips a title row and a blank row and returns index 2. It returns -1 when no row
    // matches, and a single known caption is enough to return 0.
    const QList<QList<QVariant>> rows{
        {"2009年投标工程登记表"},
        {},
        {"序", "项目名称", "招标人", "开标时间", "投标报价（万元）"},
        {"1", "甲", "某局", "2009-1-5", "12"},
    };
    QCOMPARE(headerRow(rows, bidFields()), 2);
    QCOMPARE(headerRow({{"甲"}, {"乙"}}, bidFields()), -1);
    QCOMPARE(headerRow({{"工程名称"}, {"甲"}}, bidFields()), 0);
}

void TestImportRules::captionsVariantsAndRememberedChoices()
{
    const QStringList header{"项目名称", "招标人", "开标时间", "投标报价（万元）", "不认识的列", "工程名称", "说 明："};
    const QList<Field> &f = bidFields();
    // mapHeader gives, for each header column, an index into the fields or -1; this lambda turns
    // those indexes into column names.
    auto columns = [&](const QList<int> &m) {
        QStringList out;
        for (int i : m)
            out << (i >= 0 ? f[i].column : "-");
        return out;
    };
    // A field goes to one column only: the second name column is left out.
    QCOMPARE(columns(mapHeader(header, f)),
             (QStringList{"ProjectName", "BuildUnits", "BidDate", "GcCost", "-", "-", "Memo"}));
    // Remembered: the unknown column is the code, the builder skipped; the rest as usual.
    const QString text = mappingText(header, mapHeader(header, f, {{"不认识的列", "GcCode"}, {"招标人", ""}}), f);
    QCOMPARE(columns(mapHeader(header, f, parseMapping(text))),
             (QStringList{"ProjectName", "-", "BidDate", "GcCost", "GcCode", "-", "Memo"}));
    // A line without '=' and a line with an empty caption are dropped, which leaves one entry.
    QVERIFY(parseMapping("无等号\n=x\n工程名称=ProjectName").size() == 1);
}

QTEST_GUILESS_MAIN(TestImportRules)
#include "test_importrules.moc"
