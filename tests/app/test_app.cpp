// The start of the program: login, the main window's commands and permissions,
// re-login, the exit question, the About box and the launchers.
#include "AppPaths.h"
#include "About.h"
#include "BidItem.h"
#include "EmpInfo.h"
#include "EncPass.h"
#include "Fixture.h"
#include "FrmClass.h"
#include "HintWindow.h"
#include "Login.h"
#include "MainWindow.h"
#include "MessageRecorder.h"
#include "Modal.h"
#include "ModalDriver.h"
#include "PassHash.h"
#include "Session.h"
#include "SetPass.h"
#include "DataFile.h"
#include <QDir>
#include <QAction>
#include <QComboBox>
#include <QHelpEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScopeGuard>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>

namespace {
// Counts calls in place of ending the program, so a test can check that the login's Cancel or
// Escape would have ended it.
int endProgramCalls = 0;
void countEndProgram() { ++endProgramCalls; }

// The refusal text for a guarded command; %1 is the operator's name.
const QString Refusal = QStringLiteral("当前操作员：“%1”  您没有操作此功能的权限?");

// Replaces the users of the data file.
void setUsers(Fixture &f, const QList<QStringList> &users)
{
    // Rows go in as given: u[1] is stored in Pass unchanged, so a test can store a hash, a legacy
    // value or an unreadable one. A missing third item gives an empty Pur.
    f.exec("DELETE FROM I_SysUser");
    for (const QStringList &u : users)
        f.insert("I_SysUser", {{"Name", u[0]}, {"Pass", u[1]}, {"Pur", u.value(2)}});
}

// Picks the entry at index, types the password and clicks "登录"; the dialog's result.
int login(TFrmLogin *w, int index, const QString &typed)
{
    // Showing first makes the later visibility checks meaningful; result() then tells whether the
    // click accepted the dialog.
    w->show();
    w->CBxUser->setCurrentIndex(index);
    w->TxtPass->setText(typed);
    w->BtnOK->click();
    return w->result();
}

int loginAs(TFrmLogin *w, const QString &name, const QString &typed)
{
    if (w->CBxUser->isEditable()) { // a server's login takes any typed name
        w->show();
        w->CBxUser->setCurrentText(name);
        w->TxtPass->setText(typed);
        w->BtnOK->click();
        return w->result();
    }
    // findText gives -1 for a name that is not listed, and the login then finds no chosen user.
    return login(w, w->CBxUser->findText(name), typed);
}

// Replaces the users by ones who sign in with their passwords ({name, password, rights}).
void setLogins(Fixture &f, const QList<QStringList> &users)
{
    // addLogin takes the plain password, and the tests that use it run on a server as well as on
    // the data file.
    f.exec("DELETE FROM I_SysUser");
    for (const QStringList &u : users)
        f.addLogin(u[0], u[1], u.value(2));
}

// The tests of the stored password forms and of the list read from I_SysUser: on a server
// the server checks passwords and the list holds the names last used (test_server_roles).
#define SKIP_ON_SERVER()                                                                                               \
    if (Fixture::server())                                                                                             \
    QSKIP("the data file's stored passwords and user list; a server signs users in as roles (test_server_roles)")

// The login list's entries in order, for comparing with the stored rows.
QStringList listed(TFrmLogin *w)
{
    QStringList names;
    for (int i = 0; i < w->CBxUser->count(); ++i)
        names << w->CBxUser->itemText(i);
    return names;
}

// The test's sign-in session and the main window working in it.
Session session;
// Made by startMain and deleted in cleanup, so each test gets a fresh main window.
TFrmMain *mainWindow = nullptr;

// The main window, shown maximised; its first showing opens the login through the driver.
TFrmMain *startMain()
{
    mainWindow = new TFrmMain(session);
    // Each test queues its login handler on the driver before calling this.
    mainWindow->showMaximized();
    return mainWindow;
}

// The staff list mode whose role is caption; 0 for none.
int modeOfRole(const QString &caption)
{
    const QStringList roles = {"业务主办人", "审批人", "项目经理", "资格后审编制人", "商务标编制人", "技术标编制人"};
    // indexOf gives -1 for an unknown caption, and +1 turns that into 0; "审批人" gives 2.
    return int(roles.indexOf(caption)) + 1;
}

// Panel 0 shows the operator after a sign-in.
QString statusText() { return mainWindow->StatusPanels[0]->text(); }
} // namespace

class TestApp : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void loginCheck_data();
    void loginCheck();
    void emptyUserListLeavesOnlyClose();
    void wrongDatabasePasswordListsNoUser();
    void unreadableStoredPasswordKeepsDialogOpen();
    void legacyPasswordBecomesHash();
    void managerSignInRetiresEveryLegacyPassword();
    void passwordSetByOthersMustBeChanged();
    void startThenCommandsFollowPermissions();
    void grantedCommandsOpenTheirWindows();
    void reloginReplacesOperatorAndPermissions();
    void exitQuestion();
    void aboutBoxAndHelp();
    void launcherCleansUpWhenAnErrorPasses();
    void windowLayout();
};

// Keeps the application running when test windows close or hide.
void TestApp::initTestCase() { QApplication::setQuitOnLastWindowClosed(false); }

void TestApp::init()
{
    endProgramCalls = 0;
    // Set for every test so that Cancel or Escape on the login is counted instead of ending the
    // run; cleanup puts the default back.
    TFrmLogin::endProgram = &countEndProgram;
    // A fresh session, so names and rights from one test cannot carry into the next.
    session = Session();
}

void TestApp::cleanup()
{
    delete mainWindow;
    mainWindow = nullptr;
    TFrmLogin::endProgram = &TFrmLogin::defaultEndProgram;
}

void TestApp::loginCheck_data()
{
    QTest::addColumn<QList<QStringList>>("users");
    QTest::addColumn<int>("pick");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("message"); // empty: the login succeeds
    QTest::addColumn<bool>("passCleared");

    const QString wrong = QStringLiteral("您输入的密码不正确,请检查后重新输入？");
    const QString unknown = QStringLiteral("您选择的用户名不存在!");
    // One hash of "Secret" serves several rows, which differ in what is typed.
    const QString hashed = HashPassword("Secret");
    QTest::newRow("hash, exact") << QList<QStringList>{{"张三", hashed, "P1=1"}} << 0 << "Secret"
                                 << "" << false;
    QTest::newRow("hash, other case") << QList<QStringList>{{"张三", hashed}} << 0 << "secret" << wrong << true;
    QTest::newRow("typed text not trimmed") << QList<QStringList>{{"张三", hashed}} << 0 << "Secret " << wrong << true;
    QTest::newRow("legacy, exact") << QList<QStringList>{{"张三", EncryptPass("Secret")}} << 0 << "Secret"
                                   << "" << false;
    QTest::newRow("legacy, other case") << QList<QStringList>{{"张三", EncryptPass("Secret")}} << 0 << "SECRET" << wrong
                                        << true;
    // An empty stored password lets an empty typed one in.
    QTest::newRow("empty stored password") << QList<QStringList>{{"王五", ""}} << 0 << ""
                                           << "" << false;
    // A stored name with blanks around it is refused as unknown, and the typed password stays in
    // its box.
    QTest::newRow("blanks around the name")
        << QList<QStringList>{{" 李四 ", hashed}} << 0 << "Secret" << unknown << false;
    // The quote characters are matched as part of the name, so the lookup finds exactly this row
    // and the sign-in succeeds.
    QTest::newRow("quote in the name is text") << QList<QStringList>{{"a\" or \"1\"=\"1", hashed}} << 0 << "Secret"
                                               << "" << false;
    // Two users of one name: the first row the lookup returns decides.
    QTest::newRow("same name, second password")
        << QList<QStringList>{{"li", HashPassword("a")}, {"li", HashPassword("b")}} << 1 << "b" << wrong << true;
}

void TestApp::loginCheck()
{
    QFETCH(QList<QStringList>, users);
    QFETCH(int, pick);
    QFETCH(QString, typed);
    QFETCH(QString, message);
    QFETCH(bool, passCleared);
    SKIP_ON_SERVER();
    Fixture f;
    setUsers(f, users);
    // Rights set before the login; a successful login must replace them with the user's own text,
    // which is checked at the end.
    session.rights = Permissions::parse("P9=1");
    MessageRecorder rec;
    ModalDriver driver;
    driver.then<TFrmLogin>([&](TFrmLogin *w) -> int {
        // QCOMPARE and QVERIFY end with a bare return, which only fits a void function, so the
        // checks sit in an immediately called void lambda inside a handler that returns int.
        [&] {
            QCOMPARE(listed(w).size(), users.size());
            QCOMPARE(listed(w).first(), users[0][0]);
        }();
        const int result = login(w, pick, typed);
        if (message.isEmpty()) {
            [&] {
                QCOMPARE(rec.count(), 0);
                QCOMPARE(result, int(QDialog::Accepted));
                QVERIFY(!w->isVisible());
            }();
            return result;
        }
        [&] {
            QCOMPARE(rec.texts(), QStringList{message});
            QCOMPARE(rec.last().caption, QString("系统提示"));
            QVERIFY(rec.last().owner == w);
            QVERIFY(w->isVisible());
            // A wrong password empties the box and puts the focus back in it; an unknown name
            // leaves the typed text.
            QCOMPARE(w->TxtPass->text(), passCleared ? QString() : typed);
            if (passCleared)
                QCOMPARE(w->focusWidget(), w->TxtPass);
            // The close box runs the same check and keeps the dialog open.
            rec.clear();
            w->close();
            QVERIFY(w->isVisible());
            QCOMPARE(rec.count(), 1);
        }();
        return int(QDialog::Rejected);
    });
    startMain();
    // QTRY waits while the event loop runs the login the main window opens.
    QTRY_COMPARE(driver.pending(), 0);
    // Exactly one modal window appeared, the login, with no other dialog after it.
    QCOMPARE(driver.shown(), QStringList{"FrmLogin"});
    QCOMPARE(endProgramCalls, 0);
    if (message.isEmpty()) {
        QCOMPARE(session.operatorName, users[pick][0]); // as listed, not trimmed
        QCOMPARE(statusText(), QStringLiteral("操作员：") + users[pick][0]);
        QCOMPARE(session.rights.value(Right::BidRegModify), QString("0")); // the user's text replaced the old list
        // Only the first row has a rights text, and its "P1=1" is expected to show as LetterView;
        // the rows without one must not hold it.
        QCOMPARE(session.rights.value(Right::LetterView), users[pick].value(2).isEmpty() ? QString("0") : QString("1"));
    } else {
        QCOMPARE(session.operatorName, QString());
        QCOMPARE(statusText(), QString());
    }
}

void TestApp::emptyUserListLeavesOnlyClose()
{
    SKIP_ON_SERVER();
    Fixture f;
    setUsers(f, {});
    MessageRecorder rec;
    ModalDriver driver;
    driver.then<TFrmLogin>([&](TFrmLogin *w) {
        w->show();
        [&] {
            QCOMPARE(w->CBxUser->count(), 0);
            // With no users the box has no current entry, so OK, Return and the close box each
            // give the same choose-a-user message and keep the dialog open.
            QCOMPARE(w->CBxUser->currentIndex(), -1);
            w->BtnOK->click();
            QTest::keyClick(w->TxtPass, Qt::Key_Return);
            w->close();
            QVERIFY(w->isVisible());
            QCOMPARE(rec.texts(), QStringList(3, "请选择一个正确的用户名!"));
            QCOMPARE(endProgramCalls, 0);
            // Cancel and Escape each go through endProgram once and add no message.
            w->BtnCancel->click();
            QCOMPARE(endProgramCalls, 1);
            QTest::keyClick(w, Qt::Key_Escape);
            QCOMPARE(endProgramCalls, 2);
            QCOMPARE(rec.count(), 3);
        }();
        return int(QDialog::Rejected);
    });
    startMain();
    QTRY_COMPARE(driver.pending(), 0);
    QCOMPARE(session.operatorName, QString());
}

void TestApp::wrongDatabasePasswordListsNoUser()
{
    if (Fixture::server())
        QSKIP("the data file's database password; a server's refusal is in test_serverrun");
    Fixture f;
    // A wrong database password makes the user query fail before the login shows, which leaves the
    // list empty.
    qputenv("KORVEL_DB_PASSWORD", "not-it");
    MessageRecorder rec;
    ModalDriver driver;
    driver.then<TFrmLogin>([&](TFrmLogin *w) {
        [&] {
            QCOMPARE(rec.texts(), QStringList{"执行SQL查询操作失败，请检查！"});
            QCOMPARE(w->CBxUser->count(), 0);
            login(w, -1, "admin");
            QCOMPARE(rec.last().text, QString("请选择一个正确的用户名!"));
            QCOMPARE(rec.count(), 2);
        }();
        w->BtnCancel->click();
        return int(QDialog::Rejected);
    });
    startMain();
    QTRY_COMPARE(driver.pending(), 0);
    QCOMPARE(endProgramCalls, 1);
    // Sets the database password setting back, so later tests do not run with the wrong one.
    qputenv("KORVEL_DB_PASSWORD", "$Mirtal$");
}

void TestApp::unreadableStoredPasswordKeepsDialogOpen()
{
    SKIP_ON_SERVER();
    Fixture f;
    // A stored value that is not hex cannot be decoded at all.
    setUsers(f, {{"张三", "not hex"}});
    MessageRecorder rec;
    ModalDriver driver;
    driver.then<TFrmLogin>([&](TFrmLogin *w) {
        const int result = login(w, 0, "x");
        [&] {
            QCOMPARE(rec.count(), 1);
            // The failure is reported as an error under its own caption, not as a wrong password,
            // and the stored value is left untouched.
            QCOMPARE(rec.last().caption, QString("施工经营管理系统"));
            QCOMPARE(rec.last().icon, MsgIcon::Error);
            QVERIFY(w->isVisible());
            QCOMPARE(result, int(QDialog::Rejected));
        }();
        return result;
    });
    startMain();
    QTRY_COMPARE(driver.pending(), 0);
    QCOMPARE(session.operatorName, QString());
    QCOMPARE(f.scalar("SELECT Pass FROM I_SysUser").toString(), QString("not hex"));
}

void TestApp::legacyPasswordBecomesHash()
{
    SKIP_ON_SERVER();
    Fixture f;
    // Two legacy rows, so the test can show that only the one that signed in is rewritten.
    setUsers(f, {{"张三", EncryptPass("old")}, {"李四", EncryptPass("other")}});
    MessageRecorder rec;
    ModalDriver driver;
    driver.then<TFrmLogin>([](TFrmLogin *w) { return loginAs(w, "张三", "old"); });
    startMain();
    QTRY_COMPARE(driver.pending(), 0);
    const QString stored = f.scalar("SELECT Pass FROM I_SysUser WHERE Name=?", {"张三"}).toString();
    // The legacy value was replaced by a hash of the same password.
    QVERIFY(IsPasswordHash(stored));
    QCOMPARE(CheckPassword("old", stored), PassCheck::Match);
    // Only the row that logged in changes.
    QCOMPARE(f.scalar("SELECT Pass FROM I_SysUser WHERE Name=?", {"李四"}).toString(), EncryptPass("other"));

    // The next login works on the hash.
    driver.then<TFrmLogin>([](TFrmLogin *w) { return loginAs(w, "张三", "old"); });
    // Re-login runs its login here, so the queue is checked without waiting.
    mainWindow->dxBarLoginNewClick();
    QCOMPARE(driver.pending(), 0);
    QCOMPARE(rec.count(), 0);
}

void TestApp::managerSignInRetiresEveryLegacyPassword()
{
    SKIP_ON_SERVER();
    Fixture f;
    // The first user holds P21, the right the second half of the test lacks; the others cover each
    // stored form: legacy, undecodable, already hashed and empty.
    setUsers(f,
             {{"管理员", EncryptPass("boss"), "P21=1"},
              {"张三", EncryptPass("old")},
              {"坏的", "not hex"},
              {"新的", HashPassword("kept")},
              {"空的", ""}});
    // Read back after the insert, so the comparison below uses exactly the stored hash, which must
    // not be replaced.
    const QString keptHash = f.scalar("SELECT Pass FROM I_SysUser WHERE Name='新的'").toString();
    MessageRecorder rec;
    ModalDriver driver;
    driver.then<TFrmLogin>([](TFrmLogin *w) { return loginAs(w, "管理员", "boss"); });
    startMain();
    QTRY_COMPARE(driver.pending(), 0);
    QCOMPARE(rec.count(), 0);
    const auto pass = [&](const char *name) {
        return f.scalar("SELECT Pass FROM I_SysUser WHERE Name=?", {QString::fromUtf8(name)}).toString();
    };
    QCOMPARE(CheckPassword("boss", pass("管理员")), PassCheck::Match);
    QCOMPARE(CheckPassword("old", pass("张三")), PassCheck::Match);
    QVERIFY(IsPasswordHash(pass("张三")));
    // Undecodable: the user stays, with a hash nothing typed matches.
    QVERIFY(IsPasswordHash(pass("坏的")));
    // The old undecodable text does not match the new hash.
    QCOMPARE(CheckPassword("not hex", pass("坏的")), PassCheck::Wrong);
    QCOMPARE(pass("新的"), keptHash);
    // An empty password stays empty instead of becoming a hash.
    QCOMPARE(pass("空的"), QString());

    // Without the right to manage users, the others' values stay until they sign in.
    setUsers(f, {{"录入员", EncryptPass("a"), "P1=1"}, {"张三", EncryptPass("old")}});
    driver.then<TFrmLogin>([](TFrmLogin *w) { return loginAs(w, "录入员", "a"); });
    mainWindow->dxBarLoginNewClick();
    QTRY_COMPARE(driver.pending(), 0);
    QCOMPARE(pass("张三"), EncryptPass("old"));
}

void TestApp::passwordSetByOthersMustBeChanged()
{
    SKIP_ON_SERVER();
    Fixture f;
    setUsers(f, {{"张三", HashPassword("reset"), "P1=1"}});
    QString error;
    QSqlDatabase db = f.db();
    // Marks the user's password as set by someone else; the mark is an I_DbInfo row whose name
    // starts with MustChange:.
    QVERIFY(DataFile::markMustChange(db, "张三", &error));
    const QString mark = f.scalar("SELECT Name FROM I_DbInfo WHERE Name LIKE 'MustChange:%'").toString();
    QVERIFY(!mark.isEmpty());
    MessageRecorder rec;
    ModalDriver driver;
    // Makes a handler that types the same text in both boxes and then either clicks OK or gives up
    // with Rejected without clicking.
    const auto setPass = [](const QString &typed, bool ok) {
        return [=](TFrmSetPass *w) {
            w->findChild<QLineEdit *>("txtnewpass")->setText(typed);
            w->findChild<QLineEdit *>("txtenterpass")->setText(typed);
            if (ok)
                w->findChild<QPushButton *>("BtnOk")->click();
            return ok ? int(QDialog::Accepted) : int(QDialog::Rejected);
        };
    };
    // Given up, the password window leads back to the login; the password stays as it was.
    driver.then<TFrmLogin>([](TFrmLogin *w) { return loginAs(w, "张三", "reset"); });
    // The driver hands out the handlers in queue order: this one gives up, so the second login
    // handler comes next, then the one that sets the password.
    driver.then<TFrmSetPass>(setPass("新的", false));
    driver.then<TFrmLogin>([](TFrmLogin *w) { return loginAs(w, "张三", "reset"); });
    driver.then<TFrmSetPass>(setPass("自己的", true));
    startMain();
    QTRY_COMPARE(driver.pending(), 0);
    // The must-change message comes once per sign-in, so twice here.
    QCOMPARE(rec.texts(), QStringList(2, "您的密码是初始密码或由管理员重新设置的密码，请先设置一个新密码。"));
    QCOMPARE(session.operatorName, QString("张三"));
    QCOMPARE(statusText(), QString("操作员：张三"));
    QCOMPARE(CheckPassword("自己的", f.scalar("SELECT Pass FROM I_SysUser").toString()), PassCheck::Match);
    // Setting one's own password removes the mark.
    QCOMPARE(f.scalar("SELECT count(*) FROM I_DbInfo WHERE Name=?", {mark}).toInt(), 0);

    // The next sign-in goes straight in.
    rec.clear();
    driver.then<TFrmLogin>([](TFrmLogin *w) { return loginAs(w, "张三", "自己的"); });
    mainWindow->dxBarLoginNewClick();
    QCOMPARE(driver.pending(), 0);
    QCOMPARE(rec.count(), 0);
}

void TestApp::startThenCommandsFollowPermissions()
{
    Fixture f;
    // Names ignore case and only "1" ticks, so P1 and p12 grant and P2=20 does not; exactly two
    // commands below are allowed.
    setLogins(f, {{"张三", "pw", "P1=1\r\np12=1\r\nP2=20"}});
    MessageRecorder rec;
    {
        ModalDriver driver;
        driver.then<TFrmLogin>([](TFrmLogin *w) {
            // The main window is already visible and maximised when the login appears.
            [&] { QVERIFY(mainWindow->isVisible() && mainWindow->isMaximized()); }();
            return loginAs(w, "张三", "pw");
        });
        startMain();
        QTRY_COMPARE(driver.pending(), 0);
    }
    QCOMPARE(statusText(), QString("操作员：张三"));
    QCOMPARE(rec.count(), 0);

    // Every guarded command, by button and by menu or toolbar item.
    struct Command {
        const char *button;
        const char *item;
        bool allowed;
    };
    const Command commands[] = {
        {"BtnRefItem", "dxBarItemRefItem", true},
        {"BtnRefChart", "dxBarItemRefChart", false},
        {"BtnTransactor1", "dxBarItemTransactor", false},
        {"BtnTransactor2", nullptr, false},
        {"BtnAuditing", "dxBarItemAuditing", false},
        {"BtnXMJL", "dxBarItemXMJL", false},
        {"BtnBidReg", "dxBarItemBidReg", false},
        {"BtnBidAffirm", "dxBarItemBidAffirm", false},
        {"BtnBidItem", "dxBarItemBidItem", false},
        {"BtnBidTask", "dxBarItemBidTask", true},
        {"BtnBidChart", "dxBarItemBidChart", false},
        {"BtnZGHS", nullptr, false},
        {"BtnSWB", nullptr, false},
        {"BtnJSB", nullptr, false},
        {"BtnSetPass", "dxBarItemSetPass", false},
        {"BtnUserAdd", "dxBarItemUserAdd", false},
        {"BtnPurview", "dxBarItemPurview", false},
        {"BtnChangeLog", "dxBarItemChangeLog", false},
        {"BtnBakup", "dxBarItemBakup", false},
        {nullptr, "dxBarBakup", false},
    };
    // Windows that allowed commands open are closed at once; refused ones open nothing.
    QStringList opened;
    // Every modal window is recorded and rejected at once, so the loop never blocks.
    setModalHandler([&](QDialog *d) {
        opened << d->objectName();
        return int(QDialog::Rejected);
    });
    for (const Command &c : commands) {
        // A command may have a button, a menu item or both, and each is tried on its own.
        QList<std::function<void()>> triggers;
        if (c.button) {
            auto *b = mainWindow->findChild<QToolButton *>(c.button);
            QVERIFY2(b, c.button);
            triggers << [b] { b->click(); };
        }
        if (c.item) {
            auto *a = mainWindow->findChild<QAction *>(c.item);
            QVERIFY2(a, c.item);
            triggers << [a] { a->trigger(); };
        }
        for (const auto &trigger : triggers) {
            rec.clear();
            opened.clear();
            trigger();
            const QString what = QString::fromLatin1(c.button ? c.button : c.item);
            if (c.allowed) {
                QVERIFY2(rec.count() == 0, qPrintable(what));
                // An allowed command opens at most one window, and it may open none.
                QVERIFY2(opened.size() <= 1, qPrintable(what));
            } else {
                QVERIFY2(rec.texts() == QStringList{Refusal.arg("张三")}, qPrintable(what));
                QCOMPARE(rec.last().caption, QString("提示"));
                QVERIFY2(opened.isEmpty(), qPrintable(what));
            }
        }
    }
    // Clears the handler so that nothing after the loop is caught by it.
    setModalHandler({});
    QCOMPARE(session.operatorName, QString("张三"));
}

void TestApp::grantedCommandsOpenTheirWindows()
{
    Fixture f; // its first user holds every permission
    MessageRecorder rec;
    ModalDriver driver;
    driver.then<TFrmLogin>([](TFrmLogin *w) { return loginAs(w, "admin", "admin"); });
    startMain();
    QTRY_COMPARE(driver.pending(), 0);

    struct Expect {
        const char *button;
        const char *window; // object name of the window it opens
        int mode;
    };
    const Expect expected[] = {
        {"BtnRefItem", "FrmRefItem", 0},     {"BtnRefChart", "FrmRefChart", 0},   {"BtnBidChart", "FrmBidChart", 0},
        {"BtnTransactor1", "FrmEmpInfo", 1}, {"BtnTransactor2", "FrmEmpInfo", 1}, {"BtnAuditing", "FrmEmpInfo", 2},
        {"BtnXMJL", "FrmEmpInfo", 3},        {"BtnZGHS", "FrmEmpInfo", 4},        {"BtnSWB", "FrmEmpInfo", 5},
        {"BtnJSB", "FrmEmpInfo", 6},         {"BtnSetPass", "FrmSetPass", 0},     {"BtnUserAdd", "FrmUserMg", 0},
        {"BtnPurview", "FrmPurview", 0},     {"BtnBakup", "FrmBakData", 0},       {"BtnBidReg", "FrmBidItem", 1},
        {"BtnBidItem", "FrmBidItem", 2},     {"BtnBidAffirm", "FrmBidAffirm", 0}, {"BtnBidTask", "FrmBidTask", 0},
    };
    for (const Expect &e : expected) {
        QStringList opened;
        QList<int> modes;
        setModalHandler([&](QDialog *d) {
            opened << d->objectName();
            // A staff list sets its title only on first showing, so the window is shown before its
            // role is read from the title.
            if (qobject_cast<TFrmEmpInfo *>(d)) {
                // A staff list shows its mode as the role in its caption.
                d->show();
                modes << modeOfRole(d->windowTitle());
            } else if (auto *bidSets = qobject_cast<TFrmBidItem *>(d)) {
                modes << bidSets->mode();
            } else {
                modes << 0;
            }
            return int(QDialog::Rejected);
        });
        auto *b = mainWindow->findChild<QToolButton *>(e.button);
        QVERIFY2(b, e.button);
        b->click();
        // Each button opens exactly one window, of the expected kind and mode.
        QCOMPARE(opened, QStringList{e.window});
        QCOMPARE(modes, QList<int>{e.mode});
    }
    setModalHandler({});
    QCOMPARE(rec.count(), 0);
}

void TestApp::reloginReplacesOperatorAndPermissions()
{
    Fixture f;
    setLogins(f, {{"张三", "pw", "P1=1\r\np12=1"}, {"李四", "pw4", "P5=1"}});
    MessageRecorder rec;
    ModalDriver driver;
    driver.then<TFrmLogin>([](TFrmLogin *w) { return loginAs(w, "张三", "pw"); });
    startMain();
    QTRY_COMPARE(driver.pending(), 0);
    // Values from the first session that a re-login must keep.
    session.letters.id = 7;
    session.bids.name = "二〇〇九年";

    // A failed attempt first, then 李四; the window is invisible meanwhile.
    driver.then<TFrmLogin>([&](TFrmLogin *w) {
        [&] {
            // The main window is fully transparent while the login is up, and back at 1
            // afterwards.
            QCOMPARE(mainWindow->windowOpacity(), 0.0);
            QCOMPARE(loginAs(w, "李四", "pw"), int(QDialog::Rejected));
            QCOMPARE(statusText(), QString("操作员：张三"));
            QCOMPARE(session.rights.value(Right::LetterView), QString("1"));
        }();
        return loginAs(w, "李四", "pw4");
    });
    mainWindow->findChild<QAction *>("dxBarLoginNew")->trigger();
    QCOMPARE(driver.pending(), 0);
    QCOMPARE(mainWindow->windowOpacity(), 1.0);
    QCOMPARE(session.operatorName, QString("李四"));
    QCOMPARE(statusText(), QString("操作员：李四"));
    // P5 alone gives LetterChart only; the earlier rights are gone.
    QCOMPARE(session.rights.held(), QList<Right>{Right::LetterChart});
    QCOMPARE(session.letters.id, 7);
    QCOMPARE(session.bids.name, QString("二〇〇九年"));
    rec.clear();
    mainWindow->findChild<QToolButton *>("BtnRefItem")->click();
    QCOMPARE(rec.texts(), QStringList{Refusal.arg("李四")});

    // The menu item does the same; a window left by ending the program still comes back.
    rec.clear();
    driver.then<TFrmLogin>([](TFrmLogin *w) {
        w->BtnCancel->click();
        return int(QDialog::Rejected);
    });
    // Cancelling this re-login counts one end-program call, and the window's opacity is still
    // restored.
    mainWindow->findChild<QAction *>("dxBarItemLoginNew")->trigger();
    QCOMPARE(endProgramCalls, 1);
    QCOMPARE(mainWindow->windowOpacity(), 1.0);
    QCOMPARE(rec.count(), 0);
}

void TestApp::exitQuestion()
{
    Fixture f;
    MessageRecorder rec;
    ModalDriver driver;
    driver.then<TFrmLogin>([](TFrmLogin *w) { return loginAs(w, "admin", "admin"); });
    startMain();
    QTRY_COMPARE(driver.pending(), 0);
    const QString question = QStringLiteral("你真的要退出\"Korvel施工企业经营管理软件\"吗？");

    // Each exit route asks the same question, and a No keeps the window and the session.
    rec.answer(MsgAnswer::No);
    mainWindow->findChild<QAction *>("dxBarExit")->trigger();
    rec.answer(MsgAnswer::No);
    mainWindow->findChild<QAction *>("dxBarItemExit")->trigger();
    rec.answer(MsgAnswer::No);
    mainWindow->close();
    QCOMPARE(rec.texts(), QStringList(3, question));
    QCOMPARE(rec.last().caption, QString("提示"));
    QCOMPARE(rec.last().buttons, MsgButtons::YesNo);
    QVERIFY(mainWindow->isVisible());
    QCOMPARE(statusText(), QString("操作员：admin"));

    // Yes hides the main window; the recorder saw one more question.
    rec.answer(MsgAnswer::Yes);
    mainWindow->findChild<QAction *>("dxBarExit")->trigger();
    QVERIFY(!mainWindow->isVisible());
    QCOMPARE(rec.count(), 4);
}

void TestApp::aboutBoxAndHelp()
{
    Fixture f;
    MessageRecorder rec;
    ModalDriver driver;
    driver.then<TFrmLogin>([](TFrmLogin *w) { return loginAs(w, "admin", "admin"); });
    startMain();
    QTRY_COMPARE(driver.pending(), 0);

    // Help opens no modal window beyond the login and shows no message.
    mainWindow->findChild<QAction *>("dxBarItemHelp")->trigger();
    QCOMPARE(driver.shown().size(), 1);
    QCOMPARE(rec.count(), 0);

    QPointer<TAboutBox> seen;
    driver.then<TAboutBox>([&](TAboutBox *w) {
        seen = w;
        [&] {
            QCOMPARE(w->windowTitle(), QString("关于 Korvel施工企业经营管理软件"));
            QCOMPARE(w->ProductName->text(), QString("Korvel施工企业经营管理软件 2009"));
            QVERIFY(!w->Version->text().isEmpty());
            QVERIFY(w->LabelWeb->isVisibleTo(w));
            QCOMPARE(w->MemoInfo->toPlainText().split('\n'), (QStringList{"", "软件版本：2009", ""}));
            QVERIFY(w->MemoInfo->isReadOnly());
            QCOMPARE(w->size(), QSize(419, 291));
            w->show();
            w->OKButton->click();
            QVERIFY(!w->isVisible());
        }();
        return w->result();
    });
    mainWindow->findChild<QAction *>("dxBarAbout")->trigger();
    QCOMPARE(driver.pending(), 0);
    // The About box is deleted once its run ends.
    QVERIFY(seen.isNull());
    QCOMPARE(rec.count(), 0);
}

void TestApp::launcherCleansUpWhenAnErrorPasses()
{
    Fixture f;
    MessageRecorder rec;
    ModalDriver driver;
    QPointer<TAboutBox> seen;
    driver.then<TAboutBox>([&](TAboutBox *w) -> int {
        seen = w;
        // Throws from inside the modal run to check that the window is still deleted as the
        // exception passes out of the launcher.
        throw std::runtime_error("failed inside the window");
    });
    QVERIFY_THROWS_EXCEPTION(std::runtime_error, FrmClass::ShowAboutBox());
    QVERIFY(seen.isNull());
}

void TestApp::windowLayout()
{
    Fixture f;
    MessageRecorder rec;
    ModalDriver driver;
    qputenv("KORVEL_FIRST_PASSWORD", "tip-secret");
    // The guard clears the setting even when a check fails.
    const auto unset = qScopeGuard([] { qunsetenv("KORVEL_FIRST_PASSWORD"); });
    driver.then<TFrmLogin>([](TFrmLogin *w) {
        [&] {
            QCOMPARE(w->windowTitle(), QString("系统登录"));
            QCOMPARE(w->size(), QSize(327, 203));
            QVERIFY(w->windowFlags() & Qt::WindowStaysOnTopHint);
            QVERIFY(!(w->windowFlags() & Qt::WindowMinimizeButtonHint));
            QCOMPARE(w->parentWidget(), nullptr);
            QCOMPARE(w->TxtPass->echoMode(), QLineEdit::Password);
            QCOMPARE(w->TxtPass->accessibleName(), QString("密  码"));
            QCOMPARE(w->CBxUser->accessibleName(), QString("用户名"));
            // A server's login takes typed names: nobody's names are read before a sign-in.
            QCOMPARE(w->CBxUser->isEditable(), Fixture::server());
            const QStringList tip = w->TxtPass->toolTip().split('\n');
            QCOMPARE(tip.size(), 3);
            QCOMPARE(tip[0], QString("提示：请输入当前用户对应的密码进行登录。"));
            // The second tip line is indented by exactly six spaces.
            QVERIFY(tip[1].startsWith("      ") && !tip[1].startsWith("       "));
            QVERIFY(tip[1].contains("admin"));
            // The setting is named, its value never shown.
            QVERIFY(tip[1].contains("KORVEL_FIRST_PASSWORD") && !tip[1].contains("tip-secret"));
            QVERIFY(tip[2].contains("korvel-newdata --reset-user "));
            QCOMPARE(w->BtnOK->text(), QString("登录"));
            QCOMPARE(w->BtnCancel->text(), QString("关闭"));
        }();
        return loginAs(w, "admin", "admin");
    });
    startMain();
    QTRY_COMPARE(driver.pending(), 0);
    QCOMPARE(mainWindow->windowTitle(), QString("Korvel施工企业经营管理软件2009"));
    auto *pages = mainWindow->PageControl;
    QCOMPARE(pages->tabPosition(), QTabWidget::West);
    QCOMPARE(pages->currentIndex(), 0);
    QStringList tabs;
    for (int i = 0; i < pages->count(); ++i)
        tabs << pages->tabText(i);
    QCOMPARE(tabs, (QStringList{"介绍信管理", "投标管理", "系统管理"}));
    // Panel widths in pixels, from left to right.
    const int widths[3] = {250, 300, 300};
    for (int i = 0; i < 3; ++i)
        QCOMPARE(mainWindow->StatusPanels[i]->width(), widths[i]);
    QCOMPARE(mainWindow->StatusPanels[1]->text(), QString());
    // Which database is in use (the server's own form is checked in test_serverrun).
    if (!Fixture::server())
        QCOMPARE(mainWindow->DatabasePanel->text(), "数据库：" + QDir::toNativeSeparators(AppPaths::dataFile()));
    // Menus in order, with their separators.
    QStringList menus;
    for (QAction *m : mainWindow->menuBar()->actions()) {
        QStringList items;
        for (QAction *a : m->menu()->actions())
            items << (a->isSeparator() ? QString("-") : a->text());
        menus << m->text() + ": " + items.join('|');
    }
    QCOMPARE(
        menus,
        (QStringList{"系统(&S): "
                     "重新登录(&C)|今日提醒(&D)|更改密码(&P)|-|用户管理(&Q)|权限管理(&P)|修改记录(&L)|-|备份恢复(&B)|-|"
                     "退出系统(&X)",
                     "介绍信(&R): 介绍信管理(&R)|统计分析(&C)|-|业务主办人(&T)|审批人(&A)|项目经理(&X)",
                     "投标管理(&G): 投标登记(&R)|投标确认(&A)|-|投标任务(&T)|投标管理(&B)|-|统计分析(S)|保证金台账(&L)|"
                     "中标率分析(&H)",
                     "帮助(&H): 帮助(&H)|关于(&A)"}));
    // Page buttons: caption and hint.
    const auto *bidReg = mainWindow->findChild<QToolButton *>("BtnBidReg");
    QCOMPARE(bidReg->text(), QString("投标登记"));
    QCOMPARE(bidReg->toolTip(), QString("提示：购买招标文件后在此处可以进行投标工程登记。"));
    // Its hint comes in the program's own hint window, titled with the caption.
    mainWindow->PageControl->setCurrentIndex(1);
    // The bid page is made current first so the button can show its hint; this is a tooltip event
    // at a point inside the button.
    QHelpEvent help(QEvent::ToolTip, QPoint(10, 10), bidReg->mapToGlobal(QPoint(10, 10)));
    QVERIFY(QCoreApplication::sendEvent(const_cast<QToolButton *>(bidReg), &help));
    THintWindow *hint = THintWindow::instance();
    QVERIFY(hint->isVisible());
    QCOMPARE(hint->title(), QString("投标登记"));
    QCOMPARE(hint->text(), bidReg->toolTip());
    hint->hide();
}

QTEST_MAIN(TestApp)
#include "test_app.moc"
