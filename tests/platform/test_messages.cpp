// The message service below the windows: a handler set for a while takes every message
// from the installed presenter and gives it back; with neither, nothing waits for a user.
#include "Messages.h"
#include <QTest>

class TestMessages : public QObject {
    Q_OBJECT
private slots:
    void handlerStandsInForThePresenterUntilCleared()
    {
        QList<MessageRecord> shown, handled;
        Messages::setPresenter([&](const MessageRecord &m) {
            shown << m;
            return MsgAnswer::Yes;
        });
        Messages::setHandler([&](const MessageRecord &m) {
            handled << m;
            return MsgAnswer::No;
        });
        QVERIFY(!Messages::ask(QStringLiteral("删除吗？")));
        Messages::setHandler({});
        QVERIFY(Messages::ask(QStringLiteral("删除吗？")));
        Messages::show(QStringLiteral("执行SQL语句失败，请检查！"), QStringLiteral("系统提示"), MsgIcon::Error);
        Messages::setPresenter({});

        QCOMPARE(handled.size(), 1);
        QCOMPARE(handled[0].caption, QStringLiteral("提示"));
        QVERIFY(handled[0].buttons == MsgButtons::YesNo);
        QCOMPARE(shown.size(), 2);
        QCOMPARE(shown[1].text, QStringLiteral("执行SQL语句失败，请检查！"));
        QCOMPARE(shown[1].caption, QStringLiteral("系统提示"));
        QVERIFY(shown[1].icon == MsgIcon::Error && shown[1].buttons == MsgButtons::OK);
    }

    // A program without windows: notices pass, questions are refused.
    void withoutPresenterQuestionsAreAnsweredNo()
    {
        QVERIFY(!Messages::ask(QStringLiteral("继续吗？")));
        QVERIFY(Messages::show(QStringLiteral("数据库文件没有找到，系统停止运行。"), QStringLiteral("提示"))
                == MsgAnswer::OK);
    }
};

QTEST_GUILESS_MAIN(TestMessages)
#include "test_messages.moc"
