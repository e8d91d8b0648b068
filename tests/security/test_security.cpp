// User management, the user editor, password change and the permission editor.
#include "ADOClass.h"
#include "AddUser.h"
#include "DataGrid.h"
#include "EncPass.h"
#include "Fixture.h"
#include "FrmClass.h"
#include "MessageRecorder.h"
#include "ModalDriver.h"
#include "PassHash.h"
#include "Purview.h"
#include "PubModule.h"
#include "Session.h"
#include "SetPass.h"
#include "UserMg.h"
#include "Login.h"
#include "Database.h"
#include "PgTest.h"
#include "TestConnection.h"
#include <QComboBox>
#include <QAction>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTableView>
#include <QTest>

namespace {
// Rights text a new user gets, as lines split by CRLF. The lower-case p12 still counts as a tick.
// P2=20 is no tick but a value: the login test reads "20" for LetterModify, so only rights 1 and
// 12 are held.
const QString kNewUserPur = "P1=1\r\np12=1\r\nP2=20";

// Reads the name column of every row of the user grid, in the grid's order.
QStringList gridNames(QWidget *w)
{
    auto *g = w->findChild<DataGrid *>("cxGridUser");
    QStringList names;
    for (int r = 0; r < g->rowCount(); ++r)
        names << g->cellText(r, "cxGridTableUserColName");
    return names;
}

void click(QWidget *w, const char *button) { w->findChild<QPushButton *>(button)->click(); }

// A user-editor step: fills the three boxes and presses OK; checks the name shown first.
ModalDriver::Step editUser(const QString &shownName, const QString &name, const QString &pass, const QString &confirm)
{
    return [=](QDialog *d) {
        d->show();
        auto *user = d->findChild<QLineEdit *>("TxtUser");
        // QCOMPARE returns from the enclosing function when it fails, which cannot compile in a
        // lambda returning int. The checks are therefore wrapped in an immediately called void
        // lambda, and the step goes on after a failure. The same pattern appears throughout this
        // file.
        [&] {
            QCOMPARE(d->windowTitle(), QString("新增操作用户"));
            QCOMPARE(user->text(), shownName);
        }();
        user->setText(name);
        d->findChild<QLineEdit *>("txtnewpass")->setText(pass);
        d->findChild<QLineEdit *>("txtenterpass")->setText(confirm);
        click(d, "BtnOk");
        // The dialog is judged accepted only if pressing OK closed it. A failed validation keeps
        // it open, and the step then reports Rejected.
        const bool closed = !d->isVisible();
        d->hide();
        return closed ? int(QDialog::Accepted) : int(QDialog::Rejected);
    };
}

// On a server: whether name signs in with password as its own role.
bool signsIn(const QString &name, const QString &password)
{
    // True only when a connection to the server, made with this name and password, opens.
    return TestConnection(PgTest::withUser(Database::serverUri(), name, password)).db.isOpen();
}

// The check state of every item in the permission list, in list order, so item i stands for right
// i + 1.
QList<bool> ticks(QWidget *w)
{
    auto *list = w->findChild<QListWidget *>("CkListBox");
    QList<bool> t;
    for (int i = 0; i < list->count(); ++i)
        t << (list->item(i)->checkState() == Qt::Checked);
    return t;
}

// Builds a list of Rights::Count false values and sets the given 1-based codes. For example,
// only({1, 12}) sets indexes 0 and 11.
QList<bool> only(std::initializer_list<int> codes)
{
    QList<bool> t(Rights::Count, false);
    for (int c : codes)
        t[c - 1] = true;
    return t;
}
} // namespace

class TestSecurity : public QObject {
    Q_OBJECT
private slots:
    void newUserStoresHashOfTrimmedPassword();
    void newUserLogsInThroughTheLoginDialog();
    void passwordChecks_data();
    void passwordChecks();
    void modifyRenamesAndKeepsPermissions();
    void deleteAsksFirst();
    void deleteOnEmptyListDeletesNothing();
    void setPassChangesTheOperatorOnly();
    void setPassForDeletedUserSavesNothing();
    void purviewLoadsTicks_data();
    void purviewLoadsTicks();
    void purviewStoresAllCodes();
    void purviewFollowsKeyboardMoves();
    void purviewFromUserManagement();
    void lockingOutIsRefused_data();
    void lockingOutIsRefused();
};

void TestSecurity::newUserStoresHashOfTrimmedPassword()
{
    Fixture f;
    MessageRecorder rec;
    ModalDriver driver;
    // Triggering add runs the editor step queued next, modally. The grid is read only after that
    // step has returned.
    driver.then<TFrmUserMg>([](TFrmUserMg *w) {
        w->show();
        w->findChild<QAction *>("dxBarAdd")->trigger();
        // The name is kept with its blanks, while the password is trimmed, as the checks below
        // show.
        [&] { QCOMPARE(gridNames(w), (QStringList{"admin", " 新 用户 "})); }();
        return int(QDialog::Accepted);
    });
    // "  pa ss\t" and " pa ss" differ as typed but are the same after trimming. OK therefore
    // closes the editor, and no message is recorded.
    driver.then(editUser("", " 新 用户 ", "  pa ss\t", " pa ss"));
    FrmClass::ShowUserMg();
    QCOMPARE(rec.count(), 0);

    const auto rows = f.rows("SELECT Name, Pass, Pur FROM I_SysUser WHERE Name=?", {" 新 用户 "});
    QCOMPARE(rows.size(), 1);
    const QString stored = rows[0][1].toString();
    // On a server the row holds no password, and only the trimmed text opens the role.
    if (Fixture::server()) {
        // The server keeps the password: the new role signs in with the trimmed one only.
        QCOMPARE(stored, QString());
        QVERIFY(signsIn(" 新 用户 ", "pa ss"));
        QVERIFY(!signsIn(" 新 用户 ", "  pa ss\t"));
    } else {
        QVERIFY(IsPasswordHash(stored));
        // The stored text is neither EncryptPass form, of the trimmed or of the untrimmed
        // password.
        QVERIFY(stored != EncryptPass("pa ss") && stored != EncryptPass("  pa ss\t"));
        QCOMPARE(CheckPassword("pa ss", stored), PassCheck::Match);
        QCOMPARE(CheckPassword("  pa ss\t", stored), PassCheck::Wrong);
        // No stored password anywhere is the reversible hex form.
        for (const auto &r : f.rows("SELECT Pass FROM I_SysUser"))
            QVERIFY(IsPasswordHash(r[0].toString()));
    }
    QCOMPARE(rows[0][2].toString(), kNewUserPur);
    // The new user may open the letter account sets and the bid task list only.
    const Permissions rights = Permissions::parse(rows[0][2].toString());
    // Only rights 1 and 12 are held, even though kNewUserPur also carries P2=20.
    for (int n = 1; n <= Rights::Count; ++n)
        QCOMPARE(rights.has(Rights::at(n - 1)), n == 1 || n == 12);
}

void TestSecurity::newUserLogsInThroughTheLoginDialog()
{
    Fixture f;
    MessageRecorder rec;
    ModalDriver driver;
    driver.then<TFrmUserMg>([](TFrmUserMg *w) {
        w->findChild<QAction *>("dxBarAdd")->trigger();
        return int(QDialog::Accepted);
    });
    driver.then(editUser("", "经营部", " 口令 ", " 口令"));
    FrmClass::ShowUserMg();
    Session session;
    // Queued after the user management window has been handled, so the login dialog gets this
    // step.
    driver.then<TFrmLogin>([&](TFrmLogin *w) {
        w->CBxUser->setCurrentText("经营部");
        w->TxtPass->setText(" 口令 "); // the blanks typed at creation are not part of it
        w->BtnOK->click();
        // The untrimmed password is refused, which records the one wrong-password message checked
        // below.
        [&] { QVERIFY(session.operatorName.isEmpty()); }();
        w->TxtPass->setText("口令");
        w->BtnOK->click();
        // Returns the dialog's own result after the second, successful click.
        return w->result();
    });
    FrmClass::ShowLogin(session);
    QCOMPARE(rec.texts(), QStringList{"您输入的密码不正确,请检查后重新输入？"});
    QCOMPARE(session.operatorName, QString("经营部"));
    QCOMPARE(session.rights.held(), (QList<Right>{Right::LetterView, Right::BidTaskView}));
    QCOMPARE(session.rights.value(Right::LetterModify), QString("20"));
}

void TestSecurity::passwordChecks_data()
{
    QTest::addColumn<QString>("pass");
    QTest::addColumn<QString>("confirm");
    QTest::addColumn<QString>("message");
    const QString empty = "密码不能为空，请请检后重新输入？";
    QTest::newRow("new empty") << ""
                               << "x" << empty;
    QTest::newRow("new blanks") << "   "
                                << "x" << empty;
    // The confirmation is also trimmed before the empty check, so blanks and a tab count as empty.
    QTest::newRow("confirm blanks") << "x"
                                    << " \t " << empty;
    QTest::newRow("differ") << "abc"
                            << "abd"
                            << "\"新密码\"与\"确认密码\"不一致，请检查后重新输入。";
    // Passwords are compared with case, so abc and ABC differ.
    QTest::newRow("case differs") << "abc"
                                  << "ABC"
                                  << "\"新密码\"与\"确认密码\"不一致，请检查后重新输入。";
}

void TestSecurity::passwordChecks()
{
    QFETCH(QString, pass);
    QFETCH(QString, confirm);
    QFETCH(QString, message);
    Fixture f;
    Session session;
    // The password window changes the operator's own row, here admin's.
    session.operatorName = "admin";
    const QString before = f.scalar("SELECT Pass FROM I_SysUser").toString();
    MessageRecorder rec;
    ModalDriver driver;
    // The user editor stays open with the boxes as typed...
    driver.then<TFrmUserMg>([](TFrmUserMg *w) {
        w->findChild<QAction *>("dxBarAdd")->trigger();
        return int(QDialog::Accepted);
    });
    // Wraps the editor step to check that the dialog stayed open and that the box still holds the
    // password exactly as typed.
    driver.then([&](QDialog *d) {
        const int r = editUser("", "x", pass, confirm)(d);
        [&] {
            QCOMPARE(r, int(QDialog::Rejected));
            QCOMPARE(d->findChild<QLineEdit *>("txtnewpass")->text(), pass);
        }();
        return r;
    });
    FrmClass::ShowUserMg();
    // ...and so does the password change window.
    driver.then<TFrmSetPass>([&](TFrmSetPass *w) {
        w->show();
        w->findChild<QLineEdit *>("txtnewpass")->setText(pass);
        w->findChild<QLineEdit *>("txtenterpass")->setText(confirm);
        click(w, "BtnOk");
        [&] { QVERIFY(w->isVisible()); }();
        return int(QDialog::Rejected);
    });
    FrmClass::ShowSetPass(session);
    // Each of the two windows showed the message once.
    QCOMPARE(rec.texts(), (QStringList{message, message}));
    QCOMPARE(rec.last().caption, QString("提示"));
    QVERIFY(rec.last().icon == MsgIcon::Information);
    // No user was added, and admin's stored password is unchanged.
    QCOMPARE(f.scalar("SELECT count(*) FROM I_SysUser").toInt(), 1);
    QCOMPARE(f.scalar("SELECT Pass FROM I_SysUser").toString(), before);
}

void TestSecurity::modifyRenamesAndKeepsPermissions()
{
    Fixture f;
    f.insert("I_SysUser", {{"Name", "张三"}, {"Pass", EncryptPass("old")}, {"Pur", "P5=1"}});
    f.adoptUsers();
    MessageRecorder rec;
    ModalDriver driver;
    driver.then<TFrmUserMg>([](TFrmUserMg *w) {
        // Selects the second row, the added user after admin. The editor's shown name of 张三
        // confirms that modify edits the selected row.
        w->ADOQuery->Query->MoveTo(1);
        w->findChild<QAction *>("dxBarModify")->trigger();
        [&] { QCOMPARE(gridNames(w), (QStringList{"admin", "李四"})); }();
        return int(QDialog::Accepted);
    });
    driver.then(editUser("张三", "李四", "new", "new"));
    FrmClass::ShowUserMg();
    const auto rows = f.rows("SELECT Name, Pass, Pur FROM I_SysUser WHERE Name<>'admin'");
    QCOMPARE(rows.size(), 1);
    QCOMPARE(rows[0][0].toString(), QString("李四"));
    if (Fixture::server()) {
        QCOMPARE(rows[0][1].toString(), QString());
        QVERIFY(signsIn("李四", "new"));
        QVERIFY(!signsIn("张三", "old"));
    } else {
        QCOMPARE(CheckPassword("new", rows[0][1].toString()), PassCheck::Match);
        QVERIFY(IsPasswordHash(rows[0][1].toString()));
    }
    // A rename with a new password leaves the rights text untouched.
    QCOMPARE(rows[0][2].toString(), QString("P5=1"));
}

void TestSecurity::deleteAsksFirst()
{
    Fixture f;
    // A name with a quote mark shows that the question quotes the name as it is, with no escaping.
    f.insert("I_SysUser", {{"Name", "张\"三"}, {"Pass", ""}, {"Pur", ""}});
    MessageRecorder rec;
    // Answers are used in order: the first delete is declined, and the second is confirmed.
    rec.answer(MsgAnswer::No);
    rec.answer(MsgAnswer::Yes);
    ModalDriver driver;
    driver.then<TFrmUserMg>([](TFrmUserMg *w) {
        w->ADOQuery->Query->MoveTo(1);
        w->findChild<QAction *>("dxBardel")->trigger();
        w->findChild<QAction *>("dxBardel")->trigger();
        [&] { QCOMPARE(gridNames(w), QStringList{"admin"}); }();
        return int(QDialog::Accepted);
    });
    FrmClass::ShowUserMg();
    // Both questions carry the same text, with the name and a double \r before the warning.
    QCOMPARE(rec.texts(), (QStringList(2, "你真的要删除:\"张\"三\"用户吗？\r\r删除后将不能恢复此信息。")));
    QVERIFY(rec.last().buttons == MsgButtons::YesNo);
    QCOMPARE(rec.last().caption, QString("提示"));
    QCOMPARE(f.scalar("SELECT count(*) FROM I_SysUser").toInt(), 1);
}

void TestSecurity::deleteOnEmptyListDeletesNothing()
{
    Fixture f;
    // With no users left, delete still asks, naming an empty user.
    f.exec("DELETE FROM I_SysUser");
    MessageRecorder rec;
    rec.answer(MsgAnswer::Yes);
    ModalDriver driver;
    driver.then<TFrmUserMg>([](TFrmUserMg *w) {
        w->findChild<QAction *>("dxBardel")->trigger();
        return int(QDialog::Accepted);
    });
    FrmClass::ShowUserMg();
    QCOMPARE(rec.texts(), QStringList{"你真的要删除:\"\"用户吗？\r\r删除后将不能恢复此信息。"});
}

void TestSecurity::setPassChangesTheOperatorOnly()
{
    Fixture f;
    // On a server the user must be a login role. Locally a row with a hashed password is enough.
    if (Fixture::server())
        f.addLogin("李四", "li");
    else
        f.insert("I_SysUser", {{"Name", "李四"}, {"Pass", EncryptPass("li")}, {"Pur", ""}});
    Session session;
    session.operatorName = "李四";
    MessageRecorder rec;
    ModalDriver driver;
    driver.then<TFrmSetPass>([](TFrmSetPass *w) {
        w->show();
        auto *user = w->findChild<QLineEdit *>("TxtUser");
        [&] {
            QCOMPARE(w->windowTitle(), QString("修改用户密码"));
            QCOMPARE(user->text(), QString("李四"));
            // The name box is disabled, so the window can change only the operator's password.
            QVERIFY(!user->isEnabled());
        }();
        // The two boxes differ only by surrounding blanks and are accepted as equal.
        w->findChild<QLineEdit *>("txtnewpass")->setText(" 新密码 ");
        w->findChild<QLineEdit *>("txtenterpass")->setText("新密码");
        click(w, "BtnOk");
        [&] { QVERIFY(!w->isVisible()); }();
        return int(QDialog::Accepted);
    });
    FrmClass::ShowSetPass(session);
    QCOMPARE(rec.count(), 0);
    if (Fixture::server()) {
        QVERIFY(signsIn("李四", "新密码"));
        // admin still signs in with the old password: only the operator's password changed.
        QVERIFY(signsIn("admin", "admin"));
        return;
    }
    const QString stored = f.scalar("SELECT Pass FROM I_SysUser WHERE Name='李四'").toString();
    QVERIFY(IsPasswordHash(stored));
    QCOMPARE(CheckPassword("新密码", stored), PassCheck::Match);
    QCOMPARE(CheckPassword("admin", f.scalar("SELECT Pass FROM I_SysUser WHERE Name='admin'").toString()),
             PassCheck::Match);
}

void TestSecurity::setPassForDeletedUserSavesNothing()
{
    Fixture f;
    Session session;
    // This operator has no row, so OK closes without a message and saves nothing.
    session.operatorName = "已删除";
    const QString before = f.scalar("SELECT Pass FROM I_SysUser").toString();
    MessageRecorder rec;
    ModalDriver driver;
    driver.then<TFrmSetPass>([](TFrmSetPass *w) {
        w->show();
        w->findChild<QLineEdit *>("txtnewpass")->setText("x");
        w->findChild<QLineEdit *>("txtenterpass")->setText("x");
        click(w, "BtnOk");
        [&] { QVERIFY(!w->isVisible()); }();
        return int(QDialog::Accepted);
    });
    FrmClass::ShowSetPass(session);
    QCOMPARE(rec.count(), 0);
    QCOMPARE(f.scalar("SELECT count(*) FROM I_SysUser").toInt(), 1);
    QCOMPARE(f.scalar("SELECT Pass FROM I_SysUser").toString(), before);
}

void TestSecurity::purviewLoadsTicks_data()
{
    QTest::addColumn<QString>("pur");
    QTest::addColumn<QList<bool>>("expected");
    QTest::newRow("empty") << "" << only({});
    QTest::newRow("new user") << kNewUserPur << only({1, 12});
    QTest::newRow("lower-case name") << "p5=1" << only({5});
    // Lines split at \r\n, \n or \r. Of the two P3 lines, the first (P3=0) is the one that counts,
    // so only P4 and P10 are ticked.
    QTest::newRow("first line decides") << "P3=0\r\nP3=1\nP4=1\rP10=1" << only({4, 10});
    // Only the exact value 1 ticks a right. 01, "1 ", " 1" and true do not.
    QTest::newRow("values other than 1") << "P1=01\r\nP2=1 \r\nP6= 1\r\nP7=true\r\nP8=1" << only({8});
    // The name must be whole. "P1 " with a blank, a bare P, and P27 give no tick, while P23 does.
    QTest::newRow("names whole") << "P1 =1\r\nP=1\r\nP23=1\r\nP27=1" << only({23});
}

void TestSecurity::purviewLoadsTicks()
{
    QFETCH(QString, pur);
    QFETCH(QList<bool>, expected);
    Fixture f;
    // No WHERE clause, so every user, including the one the editor shows, gets this text.
    f.exec("UPDATE I_SysUser SET Pur=?", {pur});
    ModalDriver driver;
    driver.then<TFrmPurview>([&](TFrmPurview *w) {
        w->show();
        [&] {
            QCOMPARE(w->windowTitle(), QString("用户权限设置"));
            QCOMPARE(ticks(w), expected);
        }();
        return int(QDialog::Accepted);
    });
    FrmClass::ShowPurview();
}

void TestSecurity::purviewStoresAllCodes()
{
    Fixture f;
    f.insert("I_SysUser", {{"Name", "新人"}, {"Pass", ""}, {"Pur", kNewUserPur}});
    MessageRecorder rec;
    ModalDriver driver;
    driver.then<TFrmPurview>([](TFrmPurview *w) {
        w->show();
        auto *list = w->findChild<QListWidget *>("CkListBox");
        [&] {
            QCOMPARE(list->count(), Rights::Count);
            QCOMPARE(list->item(0)->text(), QString("介绍信查看"));
            QCOMPARE(list->item(11)->text(), QString("投标任务查看"));
            QCOMPARE(list->item(22)->text(), QString("数据备份与恢复"));
            QCOMPARE(list->item(24)->text(), QString("投标结果与保证金修改"));
        }();
        // Row 1 is the added user. Clearing all ticks and pressing OK stores a zero for every
        // right. Row 0, admin, then gets every tick.
        w->ADOQuery->Query->MoveTo(1);
        click(w, "BtnUnSelAll");
        click(w, "BtnOK"); // nothing ticked: a line of 0 for each right
        w->ADOQuery->Query->MoveTo(0);
        click(w, "BtnUnSelAll");
        click(w, "BtnSelAll");
        click(w, "BtnOK");
        return int(QDialog::Accepted);
    });
    FrmClass::ShowPurview();
    // Each OK that stores rights shows the success notice once.
    QCOMPARE(rec.texts(), (QStringList{"授权成功!", "授权成功!"}));
    QCOMPARE(rec.last().caption, QString("提示"));

    QString none, all;
    // The stored text lists every code with a trailing CRLF. For example, n = 1 gives "P1=0\r\n".
    for (int n = 1; n <= Rights::Count; ++n) {
        none += QString("P%1=0\r\n").arg(n);
        all += QString("P%1=1\r\n").arg(n);
    }
    QCOMPARE(f.scalar("SELECT Pur FROM I_SysUser WHERE Name='新人'").toString(), none);
    const QString adminPur = f.scalar("SELECT Pur FROM I_SysUser WHERE Name='admin'").toString();
    QCOMPARE(adminPur, all);
    Session session;
    session.rights = Permissions::parse(adminPur);
    for (int n = 1; n <= Rights::Count; ++n)
        QVERIFY(CheckPurview(session, Rights::at(n - 1)));
    QCOMPARE(rec.count(), 2);
}

void TestSecurity::purviewFollowsKeyboardMoves()
{
    Fixture f;
    f.insert("I_SysUser", {{"Name", "甲"}, {"Pass", ""}, {"Pur", "P2=1"}});
    f.insert("I_SysUser", {{"Name", "乙"}, {"Pass", ""}, {"Pur", ""}});
    MessageRecorder rec;
    ModalDriver driver;
    driver.then<TFrmPurview>([](TFrmPurview *w) {
        w->show();
        auto *view = w->findChild<DataGrid *>("cxGridUser")->view();
        [&] { QVERIFY(view); }();
        view->setFocus();
        // The first Down moves the current row from 0 to 1, which is 甲, and the ticks follow that
        // row: only P2.
        QTest::keyClick(view, Qt::Key_Down);
        [&] {
            QCOMPARE(w->ADOQuery->Query->currentRow(), 1);
            QCOMPARE(ticks(w), only({2}));
        }();
        // The second Down reaches 乙, whose empty rights text gives no ticks.
        QTest::keyClick(view, Qt::Key_Down);
        [&] { QCOMPARE(ticks(w), only({})); }();
        // Storing now goes to the user whose ticks are shown.
        w->findChild<QListWidget *>("CkListBox")->item(19)->setCheckState(Qt::Checked);
        click(w, "BtnOK");
        return int(QDialog::Accepted);
    });
    FrmClass::ShowPurview();
    // 甲's rights were not rewritten by the later store.
    QCOMPARE(f.scalar("SELECT Pur FROM I_SysUser WHERE Name='甲'").toString(), QString("P2=1"));
    // P20 is not the first line, so the match includes the CRLF before and after it.
    QVERIFY(f.scalar("SELECT Pur FROM I_SysUser WHERE Name='乙'").toString().contains("\r\nP20=1\r\n"));
}

void TestSecurity::purviewFromUserManagement()
{
    Fixture f;
    MessageRecorder rec;
    ModalDriver driver;
    driver.then<TFrmUserMg>([](TFrmUserMg *w) {
        click(w, "BtnPur");
        return int(QDialog::Accepted);
    });
    driver.then<TFrmPurview>([](TFrmPurview *) { return int(QDialog::Rejected); });
    FrmClass::ShowUserMg();
    // Pressing BtnPur in user management opens the permission editor from inside it.
    QCOMPARE(driver.shown(), (QStringList{"FrmUserMg", "FrmPurview"}));
}

void TestSecurity::lockingOutIsRefused_data()
{
    QTest::addColumn<QStringList>("others"); // permission texts of users besides admin (who has all)
    QTest::addColumn<QString>("command");    // "delete" in user management, or "revoke Pn" in the permission editor
    QTest::addColumn<QString>("refusal");    // empty: the change is made
    // The text a user has when every right is ticked.
    const QString all = TFrmPurview::purviewText(QList<bool>(Rights::Count, true));
    const QString lastUser = "不能删除最后一个用户：删除后将没有人能登录系统。";
    const QString rule = "至少要保留一个同时拥有“用户管理”和“权限管理”权限的用户，否则将没有人能管理用户和权限。";
    QTest::newRow("delete the only user") << QStringList{} << "delete" << lastUser;
    // The other user lacks rights 21 and 22, so admin is the only user who holds both.
    QTest::newRow("delete the only manager") << QStringList{kNewUserPur} << "delete"
                                             << "不能删除此用户：" + rule;
    QTest::newRow("delete one of two managers") << QStringList{kNewUserPur, all} << "delete"
                                                << "";
    QTest::newRow("revoke P21 from the last manager") << QStringList{kNewUserPur} << "revoke P21"
                                                      << "不能这样授权：" + rule;
    QTest::newRow("revoke P22 from the last manager") << QStringList{} << "revoke P22"
                                                      << "不能这样授权：" + rule;
    QTest::newRow("revoke P21 of one of two managers") << QStringList{all} << "revoke P21"
                                                       << "";
}

void TestSecurity::lockingOutIsRefused()
{
    QFETCH(QStringList, others);
    QFETCH(QString, command);
    QFETCH(QString, refusal);
    Fixture f;
    for (int i = 0; i < others.size(); ++i)
        f.insert("I_SysUser", {{"Name", QString("用户%1").arg(i)}, {"Pass", ""}, {"Pur", others[i]}});
    f.adoptUsers(); // on a server the functions keep the rules by the roles' groups
    // Every user row in ID order, compared before and after to prove a refusal changed nothing.
    const auto users = [&] { return f.rows("SELECT ID, Name, Pass, Pur FROM I_SysUser ORDER BY ID"); };
    const auto before = users();
    MessageRecorder rec;
    ModalDriver driver;
    if (command == "delete") {
        // Yes is queued only when the delete is allowed. A refusal comes before any question.
        if (refusal.isEmpty())
            rec.answer(MsgAnswer::Yes);
        driver.then<TFrmUserMg>([](TFrmUserMg *w) {
            w->findChild<QAction *>("dxBardel")->trigger(); // admin, the first row
            return int(QDialog::Accepted);
        });
        FrmClass::ShowUserMg();
    } else {
        // For example, "revoke P21" takes the text after P, 21, which gives item index 20.
        const int item = command.mid(command.indexOf('P') + 1).toInt() - 1;
        driver.then<TFrmPurview>([&](TFrmPurview *w) {
            w->show();
            w->findChild<QListWidget *>("CkListBox")->item(item)->setCheckState(Qt::Unchecked);
            click(w, "BtnOK");
            // Refused, the ticks show what is stored again; allowed, what was stored now.
            QList<bool> expected(Rights::Count, true);
            // A refused change restores the tick from what is stored, while an allowed one leaves
            // it cleared.
            expected[item] = !refusal.isEmpty();
            [&] { QCOMPARE(ticks(w), expected); }();
            return int(QDialog::Accepted);
        });
        FrmClass::ShowPurview();
    }
    QStringList notices;
    // Only OK-button messages are kept, which leaves out the delete question.
    for (const auto &m : rec.messages())
        if (m.buttons == MsgButtons::OK)
            notices << m.text;
    if (!refusal.isEmpty()) {
        QCOMPARE(notices, QStringList{refusal});
        QCOMPARE(rec.count(), 1); // refused before the question
        QCOMPARE(rec.last().caption, QString("提示"));
        QCOMPARE(users(), before);
    } else {
        // An allowed delete shows no notice besides the question, while an allowed revoke shows
        // the success notice.
        QCOMPARE(notices, command == "delete" ? QStringList{} : QStringList{"授权成功!"});
        QVERIFY(users() != before);
    }
}

QTEST_MAIN(TestSecurity)
#include "test_security.moc"
