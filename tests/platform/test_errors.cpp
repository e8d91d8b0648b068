// The general error handler: an exception escaping a handler becomes one message box
// captioned with the application title, and the program goes on.
#include "ErrorHandler.h"
#include "MessageRecorder.h"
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
};

int main(int argc, char **argv)
{
    KorvelApplication app(argc, argv);
    TestErrors t;
    return QTest::qExec(&t, argc, argv);
}
#include "test_errors.moc"
