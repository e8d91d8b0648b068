// The reminders window: shown after sign-in unless the user turned it off, the groups a
// user may see, each line opening its row, the counts beside the main window's commands
// and the empty day.
#include "AppPaths.h"
#include "BidAffirm.h"
#include "BidBuild.h"
#include "BondLedger.h"
#include "Clock.h"
#include "DataGrid.h"
#include "Dataset.h"
#include "Fixture.h"
#include "Login.h"
#include "MainWindow.h"
#include "MessageRecorder.h"
#include "ModalDriver.h"
#include "Referral.h"
#include "Reminders.h"
#include "Session.h"
#include <QAction>
#include <QCheckBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QComboBox>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>

namespace {
// The fixed reference day: init pins the program's clock to 08:00 on it, so every date that
// arrange writes through day() is measured from what the windows take as today.
const QDate kToday(2026, 6, 30);
// Turns an offset from kToday into the ISO date text stored in the date columns; for example
// day(-3) gives "2026-06-27" and day(2) gives "2026-07-02".
QString day(int offset) { return kToday.addDays(offset).toString(Qt::ISODate); }

// The ids that Fixture::insert returns for the single row behind each reminder group;
// eachLineOpensItsRow expects each line to land on these rows.
struct Rows {
    qint64 opening, undecided, bond, letter;
};

// One row in each of four groups, in set 1 of letters and of bids.
Rows arrange(Fixture &f)
{
    // Bid set 1 and letter set 1; opening a line is expected to select these sets, with id 1 and
    // this bid set name, into the session.
    f.insert("B_Item", {{"ItemID", 1}, {"Year", 2026}, {"ItemName", "投标帐套"}});
    f.insert("R_Item", {{"ItemID", 1}, {"Year", 2026}, {"CorpName", "本公司"}});
    Rows r;
    // An affirmed bid from 30 days back; the groups still count only 1, so the window passes over
    // past openings.
    f.insert("B_BidList", {{"ItemID", 1}, {"ProjectName", "早些的工程"}, {"BidDate", day(-30)}, {"BidAffirm", true}});
    // A bid opening today at 09:30; the opening group's date column must read "2026-06-30 09:30",
    // which joins BidDate and BidTime.
    r.opening = f.insert("B_BidList",
                         {{"ItemID", 1},
                          {"ProjectName", "今天开标的工程"},
                          {"BidDate", day(0)},
                          {"BidTime", "09:30"},
                          {"BidAffirm", true}});
    // Not yet affirmed and opening in two days, inside the three-day window of the undecided
    // group.
    r.undecided = f.insert("B_BidList",
                           {{"ItemID", 1}, {"ProjectName", "未定的工程"}, {"BidDate", day(2)}, {"BidAffirm", false}});
    // The bond hangs on today's bid through BidID and fell due three days ago; the overdue line's
    // fourth column is expected to give that three-day gap.
    r.bond = f.insert("B_Bond", {{"BidID", r.opening}, {"Amount", 5000}, {"DueDate", day(-3)}});
    // A letter that ended 60 days ago; the letter count of 1 asserted below shows that it is left
    // out.
    f.insert("R_RefList", {{"ItemID", 1}, {"RefNumber", 1}, {"ProjectName", "早些的介绍信"}, {"DateEnd", day(-60)}});
    // A letter ending tomorrow, one day inside the three-day expiry group.
    r.letter = f.insert(
        "R_RefList",
        {{"ItemID", 1}, {"RefNumber", 2}, {"ProjectName", "明天失效的介绍信"}, {"DateEnd", day(1)}, {"BlankOut", 0}});
    return r;
}

// Works whether the user combo is editable or a fixed list. If the name is missing, findText
// returns -1 and the selection clears. The return value is the dialog result that ModalDriver
// hands back.
int loginAs(TFrmLogin *w, const QString &name, const QString &typed)
{
    w->show();
    if (w->CBxUser->isEditable())
        w->CBxUser->setCurrentText(name);
    else
        w->CBxUser->setCurrentIndex(w->CBxUser->findText(name));
    w->TxtPass->setText(typed);
    w->BtnOK->click();
    return w->result();
}

// Column-0 captions of the top-level items, in tree order; each caption ends with its count in
// full-width brackets.
QStringList groups(TFrmReminders *w)
{
    QStringList out;
    for (int i = 0; i < w->TreeReminders->topLevelItemCount(); ++i)
        out << w->TreeReminders->topLevelItem(i)->text(0);
    return out;
}

// The line of the group whose caption starts with caption.
QTreeWidgetItem *lineOf(TFrmReminders *w, const QString &caption)
{
    // Matches on a prefix because the captions carry counts. Returns only the first child, which
    // is enough since arrange gives each group one row; returns null when no group matches.
    for (int i = 0; i < w->TreeReminders->topLevelItemCount(); ++i)
        if (w->TreeReminders->topLevelItem(i)->text(0).startsWith(caption))
            return w->TreeReminders->topLevelItem(i)->child(0);
    return nullptr;
}

// The suffix is the current milliseconds mod 1,000,000, at most six digits. Two names made in the
// same millisecond share a suffix, so the stems must differ.
QString uniqueName(const char *stem)
{
    // Role names are the cluster's on a server.
    return QString::fromUtf8(stem) + QString::number(QDateTime::currentMSecsSinceEpoch() % 1000000);
}
} // namespace

class TestRemindersWindow : public QObject {
    Q_OBJECT
private slots:
    // Runs before each test; cleanup undoes the fixed time with a null QDateTime, including the
    // earlier day that emptyDayAndNothingWritten sets.
    void init() { Clock::setFixed(QDateTime(kToday, QTime(8, 0))); }
    void cleanup() { Clock::setFixed({}); }

    // ModalDriver answers dialogs in the order they were queued. Showing the main window is
    // expected to raise sign-in first and then reminders.
    void signInShowsItUnlessTurnedOff()
    {
        Fixture f;
        arrange(f);
        const QString clerk = uniqueName("文员"), letters = uniqueName("介绍信员");
        // The clerk holds every right; the letters user holds only P1, which is expected to leave
        // only the letter group.
        f.addLogin(clerk, "pw", Permissions::allText());
        f.addLogin(letters, "pw", "P1=1");
        MessageRecorder rec;
        Session session;
        TFrmMain main(session);
        ModalDriver driver;
        driver.then<TFrmLogin>([&](TFrmLogin *w) { return loginAs(w, clerk, "pw"); });
        driver.then<TFrmReminders>([&](TFrmReminders *w) {
            w->show();
            // QCOMPARE returns from the function it sits in when it fails. Wrapping the checks in
            // a void lambda keeps that legal inside an int-returning handler, which then still
            // answers Accepted.
            [&] {
                QCOMPARE(groups(w),
                         (QStringList{"今日开标（1）", "3天内开标、尚未确定是否投标（1）", "逾期未退的保证金（1）",
                                      "3天内失效的介绍信（1）"}));
                QCOMPARE(lineOf(w, "今日开标")->text(2), QString("2026-06-30 09:30"));
                QCOMPARE(lineOf(w, "逾期")->text(3), QString("已过3天"));
                QVERIFY(w->ChkShowAtSignIn->isChecked());
            }();
            return int(QDialog::Accepted);
        });
        main.show();
        // Polls, because the queued dialogs are raised after main.show returns.
        QTRY_COMPARE(driver.pending(), 0);
        // The counts beside the commands, also in the names a screen reader reads.
        auto *task = main.findChild<QToolButton *>("BtnBidTask");
        // The badge label inside the button must show the same count as the accessible name.
        QCOMPARE(task->accessibleName(), QString("投标任务（近期开标 1 项）"));
        QCOMPARE(task->findChild<QLabel *>("BadgeBtnBidTask")->text(), QString("1"));
        QVERIFY(!task->findChild<QLabel *>("BadgeBtnBidTask")->isHidden());
        // Four pending items, one for each group.
        QCOMPARE(main.findChild<QToolButton *>("BtnReminders")->accessibleName(), QString("今日提醒（待处理 4 项）"));

        // Only the letters' right: only the letter group; the tick turned off is kept.
        driver.then<TFrmLogin>([&](TFrmLogin *w) { return loginAs(w, letters, "pw"); });
        driver.then<TFrmReminders>([&](TFrmReminders *w) {
            w->show();
            [&] {
                QCOMPARE(groups(w), QStringList{"3天内失效的介绍信（1）"});
                // The box starts ticked, so clicking turns showing at sign-in off for this user.
                w->ChkShowAtSignIn->click();
            }();
            return int(QDialog::Accepted);
        });
        // Signing in again queues a login and then the reminders window.
        main.findChild<QAction *>("dxBarLoginNew")->trigger();
        QCOMPARE(driver.pending(), 0);
        // The letters user lacks the bid rights, so the bid badge hides and the name drops its
        // count.
        QVERIFY(main.findChild<QLabel *>("BadgeBtnBidTask")->isHidden());
        QCOMPARE(main.findChild<QToolButton *>("BtnBidTask")->accessibleName(), QString("投标任务"));
        QCOMPARE(main.findChild<QToolButton *>("BtnRefItem")->accessibleName(),
                 QString("介绍信（将失效或已失效介绍信 1 项）"));

        // Turned off: the next sign-in goes straight to work, the command still opens it.
        driver.then<TFrmLogin>([&](TFrmLogin *w) { return loginAs(w, letters, "pw"); });
        // Only a login handler is queued, so the reminders window must not open at this sign-in.
        main.findChild<QAction *>("dxBarLoginNew")->trigger();
        QCOMPARE(driver.pending(), 0);
        driver.then<TFrmReminders>([&](TFrmReminders *w) {
            w->show();
            [&] {
                QVERIFY(!w->ChkShowAtSignIn->isChecked());
                QCOMPARE(w->reminders().items.size(), 1);
            }();
            return int(QDialog::Accepted);
        });
        // The command opens the window even when showing at sign-in is off, and it still lists the
        // one letter.
        main.findChild<QToolButton *>("BtnReminders")->click();
        QCOMPARE(driver.pending(), 0);
        // No message boxes were raised anywhere in this test.
        QCOMPARE(rec.count(), 0);
    }

    void eachLineOpensItsRow()
    {
        Fixture f;
        const Rows rows = arrange(f);
        Session session;
        session.operatorName = "admin";
        session.rights = Permissions::parse(Permissions::allText());
        // Built directly from a hand-made session, without the main window or sign-in.
        TFrmReminders w(session);
        w.show();
        ModalDriver driver;
        driver.then<TFrmBidBuild>([&](TFrmBidBuild *b) {
            b->show();
            [&] {
                QCOMPARE(session.bids.id, 1);
                QCOMPARE(session.bids.name, QString("投标帐套"));
                QCOMPARE(b->BidList()->AsInteger("ID"), rows.opening);
            }();
            return int(QDialog::Rejected);
        });
        driver.then<TFrmBidAffirm>([&](TFrmBidAffirm *b) {
            b->show();
            [&] { QCOMPARE(b->AffirmList()->AsInteger("ID"), rows.undecided); }();
            return int(QDialog::Rejected);
        });
        driver.then<TFrmBondLedger>([&](TFrmBondLedger *b) {
            b->show();
            [&] { QCOMPARE(b->GridLedger->dataSet()->AsInteger("ID"), rows.bond); }();
            return int(QDialog::Rejected);
        });
        driver.then<TFrmReferral>([&](TFrmReferral *b) {
            b->show();
            [&] {
                QCOMPARE(session.letters.id, 1);
                QCOMPARE(b->RefList()->AsInteger("ID"), rows.letter);
            }();
            return int(QDialog::Rejected);
        });
        // Same order as the handlers queued above; each line opens its window, which is then
        // cancelled.
        for (const char *caption : {"今日开标", "3天内开标", "逾期", "3天内失效"})
            w.openLine(lineOf(&w, caption));
        QCOMPARE(driver.pending(), 0);

        // Without the right to a window its line is refused as the command would be.
        MessageRecorder rec;
        // Rights without the undecided-bid window. The recorder is created only now, so just this
        // refusal counts.
        session.rights = Permissions::parse("P1=1\r\nP8=1");
        w.openLine(lineOf(&w, "3天内开标"));
        QCOMPARE(rec.count(), 1);
    }

    void emptyDayAndNothingWritten()
    {
        Fixture f;
        arrange(f);
        Session session;
        session.operatorName = "admin";
        session.rights = Permissions::parse(Permissions::allText());
        QFile file(AppPaths::dataFile());
        // With a local database the file bytes are kept for comparison; a server setup skips the
        // file check.
        const QByteArray before = Fixture::server() ? QByteArray()
                                                    : (file.open(QIODevice::ReadOnly) ? file.readAll() : "");
        const auto snapshot = f.snapshot();
        {
            // Scoped so the window is destroyed before the comparisons, which then catch anything
            // written on close.
            TFrmReminders w(session);
            w.show();
            QCOMPARE(w.reminders().items.size(), 4);
            QVERIFY(w.LblEmpty->isHidden());
        }
        QCOMPARE(f.snapshot(), snapshot);
        if (!Fixture::server()) {
            file.close();
            QVERIFY(file.open(QIODevice::ReadOnly));
            QCOMPARE(file.readAll(), before);
        }
        // Another day by the program's clock (weeks before): nothing is due yet.
        Clock::setFixed(QDateTime(kToday.addDays(-40), QTime(8, 0)));
        // 40 days back is 2026-05-21. The nearest bid, day(-30), is then ten days ahead, outside
        // every three-day window.
        TFrmReminders w(session);
        w.show();
        // An empty day hides the tree and shows the label in its place.
        QVERIFY(w.TreeReminders->isHidden());
        QVERIFY(!w.LblEmpty->isHidden());
        QCOMPARE(w.LblEmpty->text(), QString("今天没有需要处理的事项。"));
    }
};

// Creates the application object the widgets need and runs each private slot, with init and
// cleanup around it.
QTEST_MAIN(TestRemindersWindow)
#include "test_reminders_window.moc"
