// The general error handler: an exception escaping a handler becomes one message box
// captioned with the application title, and the program goes on.
#include "ErrorHandler.h"
#include "MessageRecorder.h"
#include "SqlFault.h"
#include <QPushButton>
#include <QTest>

namespace {
class Throwing : public QObject {
public:
    bool event(QEvent *e) override
    {
        if (e->type() == QEvent::User)
            throw UserError(QStringLiteral("“abc”不是有效的数值"));
        return QObject::event(e);
    }
};

// Calls back with its depth for each user event it gets.
class Sending : public QObject {
public:
    explicit Sending(std::function<void(int)> fn) : m_fn(std::move(fn)) {}
    bool event(QEvent *e) override
    {
        if (e->type() != QEvent::User)
            return QObject::event(e);
        m_fn(depth);
        return true;
    }
    int depth = 0;

private:
    std::function<void(int)> m_fn;
};
} // namespace

class TestErrors : public QObject {
    Q_OBJECT
private slots:
    void eventDeliveryCatchesAndShows()
    {
        MessageRecorder rec;
        Throwing target;
        QEvent ev(QEvent::User);
        QCoreApplication::sendEvent(&target, &ev); // through KorvelApplication::notify
        QCOMPARE(rec.count(), 1);
        QCOMPARE(rec.last().text, QString("“abc”不是有效的数值"));
        QCOMPARE(rec.last().caption, QString("施工经营管理系统"));
        QVERIFY(rec.last().icon == MsgIcon::Error);
        // Ordinary events still arrive.
        QEvent other(QEvent::Type(QEvent::User + 1));
        QCoreApplication::sendEvent(&target, &other);
        QCOMPARE(rec.count(), 1);
    }

    void handlersWiredThroughTheGuardKeepTheWindowOpen()
    {
        MessageRecorder rec;
        QPushButton button;
        int after = 0;
        onSignal(&button, &QPushButton::clicked, &button, [] { throw std::runtime_error("disk full"); });
        onSignal(&button, &QPushButton::clicked, &button, [&] { ++after; });
        button.click();
        QCOMPARE(rec.texts(), QStringList{"disk full"});
        QCOMPARE(after, 1); // the next handler still ran
    }

    void aLostConnectionIsSaidOncePerCommand()
    {
        // Outside any command (start-up) each statement says it.
        QVERIFY(SqlFault::sayLost() && SqlFault::sayLost());
        QVERIFY(!SqlFault::lostInCommand());
        QList<bool> said;
        Sending target([&](int depth) {
            said << SqlFault::sayLost() << SqlFault::sayLost();
            if (depth == 0) {
                // An event the command sends itself, and a guarded call, belong to it.
                QEvent inner(QEvent::User);
                target.depth = 1;
                QCoreApplication::sendEvent(&target, &inner);
                ErrorHandler::guarded([&] { said << SqlFault::sayLost(); });
                // The user's input in a dialog the command opened is a command of its own,
                // and the outer one stays said when it ends.
                {
                    const SqlFault::Command dialog(true);
                    said << SqlFault::sayLost();
                }
                said << SqlFault::lostInCommand();
            }
        });
        QEvent first(QEvent::User);
        QCoreApplication::sendEvent(&target, &first);
        QCOMPARE(said, (QList<bool>{true, false, false, false, false, true, true}));
        // The next command says it again.
        said.clear();
        target.depth = 1;
        QEvent next(QEvent::User);
        QCoreApplication::sendEvent(&target, &next);
        QCOMPARE(said, (QList<bool>{true, false}));
        QVERIFY(!SqlFault::lostInCommand());
    }
};

int main(int argc, char **argv)
{
    KorvelApplication app(argc, argv);
    TestErrors t;
    return QTest::qExec(&t, argc, argv);
}
#include "test_errors.moc"
