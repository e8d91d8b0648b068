// Staff registers, the run-time input dialog and the list filler.
#include "ADOClass.h"
#include "CustomDialogs.h"
#include "DataGrid.h"
#include "EmpInfo.h"
#include "Fixture.h"
#include "FrmClass.h"
#include "MessageRecorder.h"
#include "ModalDriver.h"
#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

namespace {
// A step for the input dialog: checks caption, prompt and starting text, then types
// `text` and ends the dialog with `result`.
ModalDriver::Step answerInput(const QString &caption, const QString &prompt, const QString &start, const QString &text,
                              int result)
{
    // The step runs when the driver meets the next modal dialog. The checks sit in an inner void
    // lambda because a failed QCOMPARE returns from its function, while the step itself must
    // return the dialog's result.
    return [=](QDialog *d) {
        [&] {
            QCOMPARE(d->objectName(), QString("InputMemoQuery"));
            QCOMPARE(d->windowTitle(), caption);
            QCOMPARE(d->findChild<QLabel *>("Prompt")->text(), prompt);
            QCOMPARE(d->findChild<QPlainTextEdit *>("Memo")->toPlainText(), start);
        }();
        // The starting text is compared before it is overwritten. The returned value stands for
        // how the dialog ended, such as QDialog::Accepted or QDialog::Rejected.
        d->findChild<QPlainTextEdit *>("Memo")->setPlainText(text);
        return result;
    };
}

// Opens the register in `mode` and runs `drive` on it while it is shown; the input
// dialogs that drive opens take the steps in `inputs`, in order.
void withRegister(int mode, ModalDriver &driver, const std::function<void(TFrmEmpInfo *)> &drive,
                  const QList<ModalDriver::Step> &inputs = {})
{
    // The register is the driver's first step, so `drive` runs while the form is visible.
    // Returning Accepted ends the form's modal run. The input steps are queued after it, in the
    // order given.
    driver.then<TFrmEmpInfo>([drive](TFrmEmpInfo *w) {
        w->show();
        drive(w);
        w->hide();
        return int(QDialog::Accepted);
    });
    for (const auto &step : inputs)
        driver.then(step);
    // Blocks until the queued register step returns, so every check in `drive` has run before the
    // test continues.
    FrmClass::ShowEmpInfo(mode);
}

// Finds the grid by object name. findChild gives null when no such child exists.
DataGrid *grid(QWidget *w) { return w->findChild<DataGrid *>("cxGridEmp"); }

// Reads the name cell of each row from top to bottom, so comparing the lists also checks row
// order.
QStringList gridNames(QWidget *w)
{
    QStringList names;
    for (int r = 0; r < grid(w)->rowCount(); ++r)
        names << grid(w)->cellText(r, "cxGridTableEmpColName");
    return names;
}
} // namespace

class TestStaff : public QObject {
    Q_OBJECT
private slots:
    void registerModes_data();
    void registerModes();
    void addTrimsEndsOnly_data();
    void addTrimsEndsOnly();
    void modifyAndDelete();
    void emptyListModifyAndDeleteDoNothing();
    void refusedRowIsReported();
    void inputDialogKeys();
    void inputDialogLayout();
    void fillComboFromTable();
    void fillComboFailures();
};

// Each row ties a mode to the caption the register must show and to the table it both lists and
// writes to.
void TestStaff::registerModes_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("table");
    QTest::newRow("1") << 1 << "业务主办人"
                       << "E_Transactor";
    QTest::newRow("2") << 2 << "审批人"
                       << "E_Auditing";
    QTest::newRow("3") << 3 << "项目经理"
                       << "E_XMJL";
    QTest::newRow("4") << 4 << "资格后审编制人"
                       << "E_ZGHS";
    QTest::newRow("5") << 5 << "商务标编制人"
                       << "E_SWB";
    QTest::newRow("6") << 6 << "技术标编制人"
                       << "E_JSB";
}

void TestStaff::registerModes()
{
    QFETCH(int, mode);
    QFETCH(QString, caption);
    QFETCH(QString, table);
    Fixture f;
    f.insert(table, {{"Name", "张三"}});
    f.insert(table, {{"Name", "李四"}});
    // A name in another table must not show.
    f.insert(mode == 1 ? "E_JSB" : "E_Transactor", {{"Name", "别人"}});
    ModalDriver driver;
    withRegister(mode, driver,
                 [&](TFrmEmpInfo *w) {
                     QCOMPARE(w->windowTitle(), caption);
                     QCOMPARE(w->findChild<QLabel *>("LblText")->text(), "此处可以新增、修改" + caption + "。");
                     QCOMPARE(gridNames(w), (QStringList{"张三", "李四"}));
                     // The query text must match exactly. For mode 3 it is "Select * From E_XMJL".
                     QCOMPARE(w->ADOQuery->GetSQL(), "Select * From " + table);
                     // New rows go to the mode's table.
                     w->findChild<QAction *>("dxBarAdd")->trigger();
                     QCOMPARE(gridNames(w).last(), QString("王五"));
                 },
                 {answerInput("新增", "请输入新增人员姓名：", "", "王五", QDialog::Accepted)});
    // Checked after the form has closed: exactly one row holds the added name.
    QCOMPARE(f.scalar("SELECT count(*) FROM " + table + " WHERE Name='王五'").toInt(), 1);
}

// Each row gives the text typed, how the dialog ended, and the names expected in both grid and
// table. Only the ends are trimmed: inner blanks and line breaks stay. Blank-only or cancelled
// input stores nothing, and a double quote is kept as plain text.
void TestStaff::addTrimsEndsOnly_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("result");
    QTest::addColumn<QStringList>("stored");
    QTest::newRow("blanks around") << "  张三 \t" << int(QDialog::Accepted) << QStringList{"张三"};
    QTest::newRow("two lines kept") << "\r\n张\r\n三\r\n" << int(QDialog::Accepted) << QStringList{"张\r\n三"};
    QTest::newRow("inner blank kept") << " 张 三 " << int(QDialog::Accepted) << QStringList{"张 三"};
    QTest::newRow("only blanks") << "  \r\n " << int(QDialog::Accepted) << QStringList{};
    QTest::newRow("cancelled") << "张三" << int(QDialog::Rejected) << QStringList{};
    QTest::newRow("quote is text") << "O\"Neil" << int(QDialog::Accepted) << QStringList{"O\"Neil"};
}

void TestStaff::addTrimsEndsOnly()
{
    QFETCH(QString, typed);
    QFETCH(int, result);
    QFETCH(QStringList, stored);
    Fixture f;
    MessageRecorder rec;
    ModalDriver driver;
    // The memo holds "\n" line breaks, so CRLF is converted before the text is set. The stored
    // name comes back with "\r\n": "\r\n张\r\n三\r\n" is typed as "\n张\n三\n" and stored as "张\r\n三".
    QString plain = typed;
    plain.replace("\r\n", "\n");
    // Mode 2 is the E_Auditing register.
    withRegister(2, driver,
                 [&](TFrmEmpInfo *w) {
                     w->findChild<QAction *>("dxBarAdd")->trigger();
                     QCOMPARE(gridNames(w), stored);
                 },
                 {answerInput("新增", "请输入新增人员姓名：", "", plain, result)});
    QStringList inTable;
    for (const auto &row : f.rows("SELECT Name FROM E_Auditing ORDER BY ID"))
        inTable << row[0].toString();
    QCOMPARE(inTable, stored);
    // No message box may appear in any case, including blank or cancelled input.
    QCOMPARE(rec.count(), 0);
}

void TestStaff::modifyAndDelete()
{
    Fixture f;
    f.insert("E_XMJL", {{"Name", "张三"}});
    f.insert("E_XMJL", {{"Name", "张三"}}); // duplicates are allowed
    f.insert("E_XMJL", {{"Name", "李四"}});
    MessageRecorder rec;
    ModalDriver driver;
    withRegister(3, driver,
                 [&](TFrmEmpInfo *w) {
                     Dataset *q = w->ADOQuery->Query;
                     // Row 2 is 李四. The three Modify triggers use the three queued input steps in
                     // order: the first trims " 李四四 " to 李四四, the second is blank and keeps it,
                     // the third is cancelled.
                     q->MoveTo(2);
                     for (int i = 0; i < 3; ++i)
                         w->findChild<QAction *>("dxBarModify")->trigger();
                     QCOMPARE(gridNames(w), (QStringList{"张三", "张三", "李四四"}));

                     q->MoveTo(0);
                     // The answers are queued in order. The first delete gets No and all three
                     // rows stay. The second gets Yes and removes the 张三 at row 0, leaving its
                     // duplicate.
                     rec.answer(MsgAnswer::No);
                     rec.answer(MsgAnswer::Yes);
                     w->findChild<QAction *>("dxBardel")->trigger();
                     QCOMPARE(gridNames(w).size(), 3);
                     w->findChild<QAction *>("dxBardel")->trigger();
                     QCOMPARE(gridNames(w), (QStringList{"张三", "李四四"}));
                 },
                 {answerInput("修改", "请输入新的人员姓名：", "李四", " 李四四 ", QDialog::Accepted),
                  // An empty new name keeps the old one; so does cancelling.
                  answerInput("修改", "请输入新的人员姓名：", "李四四", "   ", QDialog::Accepted),
                  answerInput("修改", "请输入新的人员姓名：", "李四四", "不要", QDialog::Rejected)});
    QCOMPARE(rec.count(), 2);
    // The question quotes the current row's name and puts two "\r" between its sentences.
    QCOMPARE(rec.last().text, QString("你真的要删除:\"张三\"吗？\r\r删除后将不能恢复此信息。"));
    QCOMPARE(rec.last().caption, QString("提示"));
    QVERIFY(rec.last().icon == MsgIcon::Information);
    QVERIFY(rec.last().buttons == MsgButtons::YesNo);
    // Read by ID after the form closes: the surviving duplicate, then the renamed row.
    const auto rows = f.rows("SELECT Name FROM E_XMJL ORDER BY ID");
    QCOMPARE(rows.size(), 2);
    QCOMPARE(rows[0][0].toString(), QString("张三"));
    QCOMPARE(rows[1][0].toString(), QString("李四四"));
}

void TestStaff::emptyListModifyAndDeleteDoNothing()
{
    Fixture f;
    MessageRecorder rec; // an unexpected question would fail the test
    ModalDriver driver;  // so would an unexpected input dialog
    // Mode 5 starts with an empty E_SWB table.
    withRegister(5, driver, [&](TFrmEmpInfo *w) {
        QCOMPARE(grid(w)->rowCount(), 0);
        w->findChild<QAction *>("dxBarModify")->trigger();
        w->findChild<QAction *>("dxBardel")->trigger();
    });
    QCOMPARE(rec.count(), 0);
    // The register itself is the only window shown, so neither action opened an input dialog on
    // the empty list.
    QCOMPARE(driver.shown(), QStringList{"FrmEmpInfo"});
}

void TestStaff::refusedRowIsReported()
{
    Fixture f;
    // A table that refuses what the user types.
    f.failOn("INSERT ON E_SWB");
    MessageRecorder rec;
    ModalDriver driver;
    withRegister(5, driver,
                 [&](TFrmEmpInfo *w) {
                     w->findChild<QAction *>("dxBarAdd")->trigger();
                     // The refused row must not stay in the grid, and the register must stay open.
                     QCOMPARE(grid(w)->rowCount(), 0);
                     QVERIFY(w->isVisible());
                 },
                 {answerInput("新增", "请输入新增人员姓名：", "", "名字太长了吧", QDialog::Accepted)});
    // Exactly one error box, with the application's caption, and nothing reached the table.
    QCOMPARE(rec.count(), 1);
    QCOMPARE(rec.last().caption, QString("施工经营管理系统"));
    QVERIFY(rec.last().icon == MsgIcon::Error);
    QCOMPARE(f.scalar("SELECT count(*) FROM E_SWB").toInt(), 0);
}

void TestStaff::inputDialogKeys()
{
    // `end` closes the dialog in one way. `confirmed` says whether InputMemoQuery must return true
    // and hand back the new text.
    struct Case {
        const char *name;
        std::function<void(QDialog *, QPlainTextEdit *)> end;
        bool confirmed;
    };
    // Key presses reach the buttons' mnemonics only through the window system, so the
    // mnemonics are checked as keys and the buttons pressed with the mouse.
    const auto press = [](const char *button, const char *mnemonic) {
        // Checks that the button's shortcut equals the mnemonic, then clicks the button.
        return [=](QDialog *d, QPlainTextEdit *) {
            auto *b = d->findChild<QPushButton *>(button);
            [&] { QCOMPARE(b->shortcut(), QKeySequence(QString::fromLatin1(mnemonic))); }();
            QTest::mouseClick(b, Qt::LeftButton);
        };
    };
    const QList<Case> cases = {
        {"OK (Alt+O)", press("BtnOK", "Alt+O"), true},
        {"Enter on the button",
         [](QDialog *d, QPlainTextEdit *) {
             auto *ok = d->findChild<QPushButton *>("BtnOK");
             ok->setFocus();
             QTest::keyClick(ok, Qt::Key_Return);
         },
         true},
        {"Esc", [](QDialog *, QPlainTextEdit *m) { QTest::keyClick(m, Qt::Key_Escape); }, false},
        {"close box", [](QDialog *d, QPlainTextEdit *) { d->close(); }, false},
        {"Cancel (Alt+C)", press("BtnCancel", "Alt+C"), false},
    };
    // Each case gets its own driver, with one step for its single InputMemoQuery call.
    for (const Case &c : cases) {
        ModalDriver driver;
        driver.then([&](QDialog *d) {
            d->show();
            // The test waits for the dialog to become active, so the focus check and key clicks
            // act on an active window.
            d->activateWindow();
            [&] { QVERIFY(QTest::qWaitForWindowActive(d)); }();
            auto *memo = d->findChild<QPlainTextEdit *>("Memo");
            // The memo must hold focus as soon as the dialog opens.
            [&] { QVERIFY2(memo->hasFocus(), c.name); }();
            // All text starts selected: typing replaces it. Enter makes a new line.
            QTest::keyClicks(memo, "ab");
            QTest::keyClick(memo, Qt::Key_Return);
            QTest::keyClicks(memo, "cd");
            [&] { QVERIFY2(d->isVisible(), c.name); }();
            // The old "旧\r\n值" was replaced by "ab", a new line and "cd". A confirmed dialog
            // returns this as "ab\r\ncd".
            c.end(d, memo);
            [&] { QVERIFY2(!d->isVisible(), c.name); }();
            // Hands the driver the result that the end action left on the dialog.
            return d->result();
        });
        QString value = "旧\r\n值";
        // `value` is both input and output: it is overwritten only on confirm and left as it was
        // on cancel.
        const bool ok = InputMemoQuery("标题", "提示：", value);
        QVERIFY2(ok == c.confirmed, c.name);
        QCOMPARE(value, c.confirmed ? QString("ab\r\ncd") : QString("旧\r\n值"));
    }
}

void TestStaff::inputDialogLayout()
{
    ModalDriver driver;
    driver.then([](QDialog *d) {
        // Widths are counted in quarters of the average character width and heights in eighths of
        // its height, rounded. With x = 7 the dialog is (200*7+2)/4 = 350 pixels wide. With y = 14
        // a button is (14*14+4)/8 = 25 pixels high.
        const QSize dlu = AverageCharSize(QFontMetrics(d->font()));
        const int x = dlu.width(), y = dlu.height();
        auto *memo = d->findChild<QPlainTextEdit *>("Memo");
        auto *ok = d->findChild<QPushButton *>("BtnOK");
        auto *cancel = d->findChild<QPushButton *>("BtnCancel");
        auto *prompt = d->findChild<QLabel *>("Prompt");
        [&] {
            QCOMPARE(d->font().family(), QString("宋体"));
            QCOMPARE(d->width(), (200 * x + 2) / 4);
            // These are fixed pixel sizes, not dialog units: the memo height, the 5-pixel gap
            // below the prompt, the button offset of 170 and the bottom margin of 10.
            QCOMPARE(memo->height(), 160);
            QCOMPARE(memo->width(), (184 * x + 2) / 4);
            QCOMPARE(memo->y(), prompt->y() + prompt->height() + 5);
            QCOMPARE(ok->text(), QString("确定(&O)"));
            QCOMPARE(cancel->text(), QString("取消(&C)"));
            QCOMPARE(ok->y(), memo->y() + 170);
            QCOMPARE(ok->height(), (14 * y + 4) / 8);
            QVERIFY(ok->x() + ok->width() < cancel->x());
            QCOMPARE(d->height(), cancel->y() + cancel->height() + 10);
            QVERIFY(memo->textCursor().selectedText() == "预设");
            // A long prompt wraps inside the form.
            QVERIFY(prompt->x() + prompt->width() <= d->width());
        }();
        // Rejected, so InputMemoQuery must return false.
        return int(QDialog::Rejected);
    });
    QString value = "预设";
    // The phrase is repeated eight times so the prompt is long enough to wrap.
    QVERIFY(!InputMemoQuery("标题", QString("很长的提示文字").repeated(8), value));
    // A zero width would make the width comparisons above compare against zero.
    QVERIFY(AverageCharSize(QFontMetrics(QFont("宋体", 9))).width() > 0);
}

void TestStaff::fillComboFromTable()
{
    Fixture f;
    // IDs are inserted out of order, a name is repeated, and one row has no Name.
    f.insert("E_ZGHS", {{"ID", 7}, {"Name", "丙"}});
    f.insert("E_ZGHS", {{"ID", 2}, {"Name", "甲"}});
    f.insert("E_ZGHS", {{"ID", 5}, {"Name", "甲"}});
    f.insert("E_ZGHS", {{"ID", 9}});
    QComboBox combo;
    combo.setEditable(true);
    combo.addItems({"old1", "old2"});
    combo.setEditText("typed");
    FillComboFromTable(&combo, "E_ZGHS", "Name");
    QStringList items;
    for (int i = 0; i < combo.count(); ++i)
        items << combo.itemText(i);
    // The items follow ID order (2, 5, 7, 9), not name order. The duplicate stays, the missing
    // name becomes an empty item, and the old items are gone.
    QCOMPARE(items, (QStringList{"甲", "甲", "丙", ""}));
    // The typed edit text survives, and no item is selected.
    QCOMPARE(combo.currentText(), QString("typed"));
    QCOMPARE(combo.currentIndex(), -1);

    QComboBox empty;
    empty.addItem("stale");
    // An empty table still clears the combo.
    FillComboFromTable(&empty, "E_SWB", "Name");
    QCOMPARE(empty.count(), 0);
}

void TestStaff::fillComboFailures()
{
    Fixture f;
    // Dropping the table makes the query fail. The combo is still emptied, and exactly one failure
    // message appears.
    f.exec("DROP TABLE E_JSB");
    MessageRecorder rec;
    QComboBox combo;
    combo.addItem("stale");
    FillComboFromTable(&combo, "E_JSB", "Name");
    QCOMPARE(combo.count(), 0);
    QCOMPARE(rec.texts(), QStringList{"执行SQL查询操作失败，请检查！"});
    // Names are code, never input: anything else is refused before any SQL runs.
    QVERIFY_THROWS_EXCEPTION(std::invalid_argument, FillComboFromTable(&combo, "E_JSB; DROP TABLE I_SysUser", "Name"));
}

// Creates main() to run every slot of TestStaff.
QTEST_MAIN(TestStaff)
#include "test_staff.moc"
