// Money texts, trimming and keyword patterns shared by the letter and bid windows.
#include "InputRules.h"
#include "MessageRecorder.h"
#include <QLineEdit>
#include <QTest>

// Every slot that checks messages makes its own MessageRecorder, which keeps the messages that
// InputRules raises so the slot can count them and compare their texts, and shows none to a user.
class TestInputRules : public QObject {
    Q_OBJECT
private slots:
    void fees_data();
    void fees();
    void checkMoneyNamesTheField();
    void trimBlank();
    void keywords();
};

// Column ok tells whether ParseMoney accepts the text, and value is checked only when it does.
// Empty text is accepted and gives an invalid QVariant, not 0. A sign, an exponent, a second point
// or a unit are all refused.
void TestInputRules::fees_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QVariant>("value");
    QTest::newRow("empty is nothing") << "" << true << QVariant();
    QTest::newRow("whole") << "300" << true << QVariant(300.0);
    QTest::newRow("decimal") << "12.5" << true << QVariant(12.5);
    QTest::newRow("trailing point") << "12." << true << QVariant(12.0);
    QTest::newRow("leading point") << ".5" << true << QVariant(0.5);
    QTest::newRow("two points") << "1.2.3" << false << QVariant();
    QTest::newRow("lone point") << "." << false << QVariant();
    QTest::newRow("pasted letters") << "12元" << false << QVariant();
    QTest::newRow("exponent") << "1e3" << false << QVariant();
    QTest::newRow("negative") << "-3" << false << QVariant();
}

void TestInputRules::fees()
{
    QFETCH(QString, text);
    QFETCH(bool, ok);
    QFETCH(QVariant, value);
    // got starts as a string, so a row can pass only if ParseMoney writes its own result. For ""
    // that result must be the invalid QVariant.
    QVariant got = QStringLiteral("untouched");
    QCOMPARE(InputRules::ParseMoney(text, &got), ok);
    // On a refused text got is not checked, so these rows set no rule for the output after a
    // refusal.
    if (ok)
        QCOMPARE(got, value);
}

void TestInputRules::checkMoneyNamesTheField()
{
    MessageRecorder rec;
    QVERIFY(InputRules::CheckMoney("应收投标费", "12.5"));
    QVERIFY(InputRules::CheckMoney("应收投标费", ""));
    // A valid amount and an empty field both pass without any message.
    QCOMPARE(rec.count(), 0);
    QVERIFY(!InputRules::CheckMoney("应收投标费", "1..2"));
    // The message names the field passed as the first argument and quotes the typed text
    // unchanged.
    QCOMPARE(rec.texts(), QStringList{"错误：应收投标费“1..2”不是有效的金额，请重新输入。"});
}

void TestInputRules::trimBlank()
{
    QCOMPARE(InputRules::TrimBlank(QStringLiteral(" \t张 三\r\n")), QStringLiteral("张 三"));
    // Tabs, carriage returns and line feeds are trimmed as well as spaces, and text that is all
    // blank comes back empty.
    QCOMPARE(InputRules::TrimBlank(QStringLiteral("   ")), QString());
}

void TestInputRules::keywords()
{
    MessageRecorder rec;
    QVERIFY(InputRules::KeywordGiven(" 张"));
    // A keyword that is only blanks is refused with exactly one message. " 张" passes because it
    // has something other than blanks.
    QVERIFY(!InputRules::KeywordGiven(" \t"));
    QCOMPARE(rec.texts(), QStringList{"\"关键字\"不能为空，请重新输入后再试？"});
    // Typed wildcards stay wildcards; nothing is trimmed.
    QCOMPARE(InputRules::ContainsPattern(" 5_%\""), QStringLiteral("% 5_%\"%"));
}

QTEST_MAIN(TestInputRules)
#include "test_inputrules.moc"
