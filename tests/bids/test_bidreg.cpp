// The bid windows of registration driven as a user would: account sets, register,
// registration editor, confirmation and the task list.
#include "TestSession.h"
#include "AddBidItem.h"
#include "AddEditBReg.h"
#include "BidAffirm.h"
#include "BidBuild.h"
#include "BidItem.h"
#include "BidRegister.h"
#include "BidTask.h"
#include "Clock.h"
#include "DataGrid.h"
#include "Dataset.h"
#include "Fixture.h"
#include "Modal.h"
#include "BidRules.h"
#include "FrmClass.h"
#include "MessageRecorder.h"
#include "ModalDriver.h"
#include "WindowTestKit.h"
#include "PubModule.h"
#include "Report.h"
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTableView>
#include <QTest>
#include <QTimeEdit>
#include <QToolBar>

using namespace WindowTestKit;

namespace {
// Each test's clock is fixed to this date in init(), so expected dates follow from it:
// Today.addDays(3) is 2026-03-05, and the task list counts days from here.
const QDate Today(2026, 3, 2);

// Inserts one set into B_Item and returns its new key as an int. YearText is the year's digits
// plus a suffix, and setEditorChangesASet expects that form again after a year change. The
// returned key is the ItemID that projects and the session refer to.
int makeSet(const Fixture &f, int year, const QString &name)
{
    return int(f.insert("B_Item", {{"Year", year}, {"YearText", QString::number(year) + "年"}, {"ItemName", name}}));
}

// Inserts one project into B_BidList under the given set and returns its key. `more` carries any
// extra columns, such as BidTime, BidAffirm or CountDown. It may also carry GcCode and BuildUnits,
// which are filled with defaults only when absent.
qint64 addProject(const Fixture &f, int set, const QString &name, const QDate &date, QVariantMap more = {})
{
    more["ItemID"] = set;
    more["ProjectName"] = name;
    // value() with a default keeps a caller's GcCode. Otherwise it becomes "GC-" plus the name,
    // which is the code the register's status bar later shows, e.g. "GC-甲项目2".
    more["GcCode"] = more.value("GcCode", QStringLiteral("GC-") + name);
    more["BuildUnits"] = more.value("BuildUnits", QStringLiteral("市建设局"));
    // Dates are stored as ISO text, e.g. 2026-03-04, the same form the register's cells and the
    // row assertions expect.
    more["BidDate"] = date.toString(Qt::ISODate);
    return f.insert("B_BidList", more);
}

// Queues a step for the registration editor: fill, press 确定, hand back whether it closed.
void editorStep(ModalDriver &d, const std::function<void(TFrmAddEditBReg *)> &fill, bool *closed = nullptr)
{
    // fill and closed are captured by value because the handler only runs later, when the next
    // editor opens under the driver. The result is read after the OK click because validation or a
    // duplicate question can keep the editor open. That result is what the modal returns to the
    // window that opened it.
    d.then<TFrmAddEditBReg>([fill, closed](TFrmAddEditBReg *e) {
        e->show();
        fill(e);
        e->BtnOK->click();
        // closed is optional. Only callers that need to know whether the editor accepted pass a
        // flag.
        if (closed)
            *closed = e->result() == QDialog::Accepted;
        return e->result();
    });
}

// Opens the register on a set as the set list leaves it, and runs body in it.
void inRegister(ModalDriver &d, int set, const std::function<void(TFrmBidRegister *)> &body)
{
    // The session fields are set before LaunchModal receives the session, so the register opens on
    // this set. This is what registerListsTheSetAndPrintsIt relies on when it lists set a's
    // projects only.
    CurrentSession().bids.id = set;
    CurrentSession().bids.year = 2026;
    CurrentSession().bids.name = QStringLiteral("二〇二六年投标");
    // body runs while the register is modal. The handler then returns Rejected so LaunchModal can
    // return to the test.
    d.then<TFrmBidRegister>([body](TFrmBidRegister *w) {
        w->show();
        body(w);
        return int(QDialog::Rejected);
    });
    LaunchModal<TFrmBidRegister>(CurrentSession());
}

// The pop-up menu a right click on the grid opens, if any.
QMenu *rightClickMenu(DataGrid *g)
{
    // Emits the grid's context-menu signal directly at a point inside the view. If the grid shows
    // a menu, that menu becomes the application's active popup, which is what is looked up next.
    emit g->view()->customContextMenuRequested(QPoint(5, 5));
    auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
    // The menu is closed before returning so later steps meet no open popup. The pointer is still
    // returned, so callers can compare it with the window's own menu or with nullptr.
    if (menu)
        menu->close();
    return menu;
}
} // namespace

class TestBidReg : public QObject {
    Q_OBJECT
private slots:
    // Runs before every test slot. With a fixed clock, the editor's default date, the task list's
    // date groups and its countdowns do not depend on the real day.
    void init() { Clock::setFixed(QDateTime(Today, QTime(8, 15))); }

    void aDayOfRegistration();
    void setEditorChangesASet();
    void emptySetListSaysSo();
    void setCommandsNeedP19();
    void deletingASetRemovesOnlyItsProjects();
    void managementModeOpensWithoutMenu();
    void registerListsTheSetAndPrintsIt();
    void registerCommandsAndPermissions();
    void modifyLoadsStoredValues_data();
    void modifyLoadsStoredValues();
    void confirmationSavesTheLastTickAtClose();
    void taskListCountsDownFromToday();
    void taskListIconsDiffer();
};

// Drives a full day of work: create a set, open it, register projects through the validation and
// duplicate paths, modify one, then confirm projects across all sets.
void TestBidReg::aDayOfRegistration()
{
    Fixture f;
    // rec records the text and caption of every message box, and hands out queued answers in
    // order. Each test ends by asserting on what it holds.
    MessageRecorder rec;
    login();
    // This project belongs to another set. It is used later to show that a name taken in another
    // set is no duplicate, and it appears in the confirmation list because that list spans every
    // set.
    const int other = makeSet(f, 2025, "旧帐套");
    addProject(f, other, "滨江学校工程", Today.addDays(5));

    ModalDriver d;
    // Each then() queues a handler for the next modal of that type. Nested handlers are queued
    // before the action that opens their window. The [&]{...}() wrappers exist because QCOMPARE
    // returns from the enclosing function on failure: a failed check leaves only the inner lambda,
    // and the outer one still closes the window.
    d.then<TFrmBidItem>([&](TFrmBidItem *list) {
        list->show();
        [&] {
            QCOMPARE(list->windowTitle(), QString("工程投标帐套"));
            QCOMPARE(column(list->cxGridBidItem, "ItemName"), QStringList{"旧帐套"});
            // A new set: the editor proposes this year.
            d.then<TFrmAddBidItem>([](TFrmAddBidItem *e) {
                e->show();
                [&] {
                    QCOMPARE(e->windowTitle(), QString("新增帐套"));
                    QCOMPARE(e->cxSpinYear->value(), 2026);
                    QCOMPARE(e->TxtItemName->text(), QString());
                }();
                e->TxtItemName->setText("二〇二六年投标");
                e->BtnOK->click();
                return e->result();
            });
            // dxBarAdd opens the queued set editor. After it accepts, the grid holds both sets in
            // the order they were inserted.
            list->dxBarAdd->trigger();
            QCOMPARE(column(list->cxGridBidItem, "ItemName"), (QStringList{"旧帐套", "二〇二六年投标"}));
            QCOMPARE(column(list->cxGridBidItem, "Year"), (QStringList{"2025", "2026"}));
            // YearText follows the spinner's year, so 2026 becomes "2026年".
            QCOMPARE(f.scalar("Select YearText From B_Item where ItemName='二〇二六年投标'").toString(),
                     QString("2026年"));

            // Open it: the register, where the day's projects are registered.
            d.then<TFrmBidRegister>([&](TFrmBidRegister *reg) {
                reg->show();
                [&] {
                    // The set list is hidden while the register it opened is shown.
                    QVERIFY(!list->isVisible());
                    DataGrid *g = reg->cxGridBidRegister;
                    // The panel shows the new set's YearText and name after a run of leading
                    // blanks.
                    QCOMPARE(reg->PanelItem->text(), QString("         投标工程帐套：2026年  二〇二六年投标"));
                    QCOMPARE(g->rowCount(), 0);
                    QCOMPARE(g->emptyText(), QString("<当前无工程>"));
                    QCOMPARE(g->footerText(nameOf(g, "GcCode")), QString("共：0个"));

                    // The first project, with the editor's defaults.
                    editorStep(d, [](TFrmAddEditBReg *e) {
                        [&] {
                            QCOMPARE(e->windowTitle(), QString("新增投标"));
                            QCOMPARE(e->CBXType->currentText(), QString("土建"));
                            QCOMPARE(e->CBXCautionMon->currentText(), QString("未交纳"));
                            QCOMPARE(e->CBXDrawing->currentText(), QString("未购买"));
                            // A new project defaults to 09:00 and to the fixed Today.
                            QCOMPARE(e->BidTime->time(), QTime(9, 0));
                            QCOMPARE(e->BidDate->date(), Today);
                        }();
                        e->TxtNumber->setText("ZJ-001");
                        e->TxtName->setText("城东污水管网工程");
                        e->TxtUnit->setText("城东水务局");
                        e->BidDate->setDate(Today.addDays(3));
                        e->BidTime->setTime(QTime(14, 30));
                        e->TxtBidAddres->setText("公共资源交易中心");
                        e->BidMemo->setPlainText("第一行\n第二行");
                    });
                    // dxBarAddRef opens the editor in add mode, and its title is checked inside
                    // the step.
                    reg->dxBarAddRef->trigger();
                    QCOMPARE(column(g, "ProjectName"), QStringList{"城东污水管网工程"});

                    // An empty name is refused and the editor stays open; a name with a
                    // double quote then registers like any other.
                    bool closed = true;
                    editorStep(
                        d,
                        [&](TFrmAddEditBReg *e) {
                            // Pressing OK with the name empty shows exactly one message and keeps
                            // the editor open. The fill then sets a name containing double quotes,
                            // and editorStep's own OK click saves it.
                            e->BtnOK->click();
                            [&] {
                                QCOMPARE(rec.texts(), QStringList{"错误：\r工程名称不能为空。"});
                                QCOMPARE(rec.last().caption, QString("提示"));
                                QVERIFY(e->result() != QDialog::Accepted);
                            }();
                            rec.clear();
                            e->TxtName->setText("\"江南\"安置房工程");
                        },
                        &closed);
                    // dxBarButton1 also opens the add editor. closed shows that the quoted name
                    // was accepted, and it later counts as one of the four rows.
                    reg->dxBarButton1->trigger();
                    QVERIFY(closed);
                    QCOMPARE(rec.count(), 0);

                    // The same name again: asked, No keeps the editor open with its input,
                    // Yes registers it all the same.
                    const QString question =
                        "工程名称：\"江南\"安置房工程\r\r此工程开存在，\r软件不允许登记重复的工程？";
                    // Answers are consumed in order: the first duplicate question gets No, the
                    // second gets Yes.
                    rec.answer(MsgAnswer::No);
                    rec.answer(MsgAnswer::Yes);
                    editorStep(
                        d,
                        [&](TFrmAddEditBReg *e) {
                            e->TxtName->setText("\"江南\"安置房工程");
                            // This first OK meets the taken name, gets No, and leaves the editor
                            // open with the name kept. editorStep's second click asks again, gets
                            // Yes, and saves the duplicate.
                            e->BtnOK->click();
                            [&] {
                                QCOMPARE(rec.texts(), QStringList{question});
                                QVERIFY(e->result() != QDialog::Accepted);
                                QCOMPARE(e->TxtName->text(), QString("\"江南\"安置房工程"));
                            }();
                        },
                        &closed);
                    reg->dxBarAddRef->trigger();
                    QVERIFY(closed);
                    // One question for each of the two OK presses, both with the same text.
                    QCOMPARE(rec.texts(), (QStringList{question, question}));
                    QCOMPARE(rec.last().caption, QString("提示"));
                    rec.clear();
                    // A name of another set is no duplicate here.
                    editorStep(d, [](TFrmAddEditBReg *e) { e->TxtName->setText("滨江学校工程"); });
                    reg->dxBarAddRef->trigger();
                    QCOMPARE(rec.count(), 0);
                    // The four rows are the first project, the quoted name, its duplicate and the
                    // cross-set name. The newest row, index 3, becomes current.
                    QCOMPARE(g->rowCount(), 4);
                    QCOMPARE(g->footerText(nameOf(g, "GcCode")), QString("共：4个"));
                    QCOMPARE(g->view()->currentIndex().row(), 3);

                    // Changing the first project: no duplicate question, even on a taken name.
                    g->dataSet()->MoveTo(0);
                    editorStep(d, [](TFrmAddEditBReg *e) {
                        [&] {
                            QCOMPARE(e->windowTitle(), QString("修改投标"));
                            QCOMPARE(e->TxtNumber->text(), QString("ZJ-001"));
                            QCOMPARE(e->BidDate->date(), Today.addDays(3));
                            QCOMPARE(e->BidTime->time(), QTime(14, 30));
                            QCOMPARE(e->BidMemo->toPlainText(), QString("第一行\n第二行"));
                        }();
                        e->TxtName->setText("滨江学校工程");
                        // setEditText stores free text in the combo box, which is then saved as
                        // the CautionMon value.
                        e->CBXCautionMon->setEditText("已交纳");
                    });
                    // Modify mode skips the duplicate question even though the new name now
                    // matches row 3, so rec stays empty.
                    reg->dxBarModifiyRef->trigger();
                    QCOMPARE(rec.count(), 0);
                    QCOMPARE(cell(g, 0, "ProjectName"), QString("滨江学校工程"));
                    QCOMPARE(cell(g, 0, "CautionMon"), QString("已交纳"));
                }();
                return int(QDialog::Rejected);
            });
            // The list's OK opens the current set, which the queued register handler then
            // receives.
            list->BtnOK->click();
        }();
        return list->result();
    });
    // Every queued handler runs inside this modal call. pending() == 0 afterwards shows that each
    // queued window really opened.
    FrmClass::ShowBidItem(CurrentSession(), 1);
    QCOMPARE(d.pending(), 0);
    // Opening a set from the list leaves its id, year and name in the session.
    const int set = CurrentSession().bids.id;
    QCOMPARE(CurrentSession().bids.year, 2026);
    QCOMPARE(CurrentSession().bids.name, QString("二〇二六年投标"));

    // What the data file holds: the data file's own date and time forms, unconfirmed.
    const auto rows = f.rows("Select ProjectName, BidDate, BidTime, BidAffirm, CautionMon, Drawing, BuildType, Memo"
                             " From B_BidList where ItemID=? order by ID",
                             {set});
    QCOMPARE(rows.size(), 4);
    // The modified first project shows the stored forms: ISO date, time with seconds, BidAffirm 0,
    // and the memo's newline kept. The drawing and type columns still hold the editor's defaults.
    QCOMPARE(rows[0],
             (QVariantList{"滨江学校工程", "2026-03-05", "14:30:00", 0, "已交纳", "未购买", "土建", "第一行\n第二行"}));
    // The quoted-name project was saved with the default date, Today, and 09:00:00.
    QCOMPARE(rows[1].mid(0, 4), (QVariantList{"\"江南\"安置房工程", "2026-03-02", "09:00:00", 0}));
    QCOMPARE(rows[2][0], QVariant("\"江南\"安置房工程"));

    // Confirming: every unconfirmed project of every set; tick two, clear one of them
    // again, close.
    const QList<QVariantList> ids = f.rows("Select ID From B_BidList order by ID");
    d.then<TFrmBidAffirm>([&](TFrmBidAffirm *w) {
        w->show();
        [&] {
            DataGrid *g = w->cxGridBidAffirm;
            QStringList names = column(g, "ProjectName");
            names.sort();
            // Five rows, because confirmation lists unconfirmed projects of every set. The names
            // are sorted since the grid's order is not asserted.
            QCOMPARE(names,
                     (QStringList{"\"江南\"安置房工程", "\"江南\"安置房工程", "滨江学校工程", "滨江学校工程",
                                  "滨江学校工程"}));
            QAbstractItemModel *m = g->view()->model();
            // The check box is the grid's last column.
            const int affirm = int(g->columns().size()) - 1;
            // Finds the grid row whose ID field equals id by scanning the dataset, and gives -1
            // when there is none. Rows are located by ID because their order is unknown.
            const auto rowOf = [&](const QVariant &id) {
                const Dataset *q = g->dataSet();
                for (int r = 0; r < q->RecordCount(); ++r)
                    if (q->ValueAt(r, q->FieldIndex("ID")) == id)
                        return r;
                return -1;
            };
            const int project = rowOf(ids[2][0]), otherSet = rowOf(ids[0][0]);
            QCOMPARE(m->index(project, affirm).data(Qt::CheckStateRole).toInt(), int(Qt::Unchecked));
            // Only the check box can be edited.
            QVERIFY(!(m->flags(m->index(project, 1)) & Qt::ItemIsUserCheckable));
            // setData with CheckStateRole stands for the user's tick. The other set's row is
            // ticked and cleared again, so it must end unconfirmed.
            QVERIFY(m->setData(m->index(project, affirm), Qt::Checked, Qt::CheckStateRole));
            QVERIFY(m->setData(m->index(otherSet, affirm), Qt::Checked, Qt::CheckStateRole));
            QVERIFY(m->setData(m->index(otherSet, affirm), Qt::Unchecked, Qt::CheckStateRole));
            // Ticked rows stay listed until the window closes.
            QCOMPARE(g->rowCount(), 5);
            QCOMPARE(m->index(project, affirm).data(Qt::CheckStateRole).toInt(), int(Qt::Checked));
        }();
        // Confirmations reach the data file when the window closes. Only ids[2] ends with
        // BidAffirm 1.
        w->BtnOK->click();
        return w->result();
    });
    FrmClass::ShowBidAffirm();
    QCOMPARE(d.pending(), 0);
    QCOMPARE(f.rows("Select ProjectName, BidAffirm From B_BidList order by ID"),
             (QList<QVariantList>{{"滨江学校工程", 0},
                                  {"滨江学校工程", 0},
                                  {"\"江南\"安置房工程", 1},
                                  {"\"江南\"安置房工程", 0},
                                  {"滨江学校工程", 0}}));
    QCOMPARE(rec.count(), 0);
}

// Renames a set through the list's editor. The year and name change, YearText follows the new
// year, the name keeps its blanks, and the set's project stays attached.
void TestBidReg::setEditorChangesASet()
{
    Fixture f;
    MessageRecorder rec;
    login();
    const int set = makeSet(f, 2025, "旧名");
    addProject(f, set, "甲工程", Today);
    ModalDriver d;
    d.then<TFrmBidItem>([&](TFrmBidItem *list) {
        list->show();
        d.then<TFrmAddBidItem>([](TFrmAddBidItem *e) {
            e->show();
            [&] {
                QCOMPARE(e->windowTitle(), QString("修改帐套资料"));
                QCOMPARE(e->cxSpinYear->value(), 2025);
                QCOMPARE(e->TxtItemName->text(), QString("旧名"));
            }();
            e->cxSpinYear->setValue(2027);
            e->TxtItemName->setText(" 新名 ");
            e->BtnOK->click();
            return e->result();
        });
        // dxBarReName opens the set editor in modify mode on the only set, filled with its stored
        // year and name.
        list->dxBarReName->trigger();
        [&] { QCOMPARE(column(list->cxGridBidItem, "ItemName"), QStringList{" 新名 "}); }();
        // Rejecting the list opens no set, so the session id stays 0.
        return int(QDialog::Rejected);
    });
    FrmClass::ShowBidItem(CurrentSession(), 1);
    QCOMPARE(f.rows("Select ItemID, Year, YearText, ItemName From B_Item"),
             (QList<QVariantList>{{set, 2027, "2027年", " 新名 "}}));
    QCOMPARE(f.scalar("Select count(*) From B_BidList where ItemID=?", {set}).toInt(), 1);
    QCOMPARE(rec.count(), 0);
    QCOMPARE(CurrentSession().bids.id, 0); // nothing opened
}

void TestBidReg::emptySetListSaysSo()
{
    Fixture f;
    MessageRecorder rec;
    login();
    const QString none = "当前没有投标帐套，请先新建帐套?";
    ModalDriver d;
    d.then<TFrmBidItem>([&](TFrmBidItem *list) {
        list->show();
        [&] {
            QCOMPARE(list->cxGridBidItem->emptyText(), QString("<当前无帐套>"));
            list->dxBarReName->trigger();
            list->dxBarDel->trigger();
            // With no set, rename, delete and the pop-up's open each show the same message. The
            // list stays visible.
            list->dxBarOpen->trigger(); // the pop-up's open leaves the list open
            QCOMPARE(rec.texts(), (QStringList{none, none, none}));
            QVERIFY(list->isVisible());
        }();
        list->BtnOK->click();
        return list->result();
    });
    FrmClass::ShowBidItem(CurrentSession(), 1);
    // The list's OK with no set shows the same message a fourth time and opens nothing.
    QCOMPARE(rec.texts(), (QStringList{none, none, none, none}));
    QCOMPARE(rec.last().caption, QString("提示"));
    QCOMPARE(d.pending(), 0);
    QCOMPARE(CurrentSession().bids.id, 0);
    QCOMPARE(f.scalar("Select count(*) From B_Item").toInt(), 0);
}

void TestBidReg::setCommandsNeedP19()
{
    Fixture f;
    MessageRecorder rec;
    // Logs in with the settings string as given. With P19=0, add, rename and delete each show
    // refused()'s text, and the set count stays 1.
    login("P8=1\r\nP19=0");
    makeSet(f, 2026, "甲");
    ModalDriver d;
    d.then<TFrmBidItem>([&](TFrmBidItem *list) {
        list->show();
        list->dxBarAdd->trigger();
        list->dxBarReName->trigger();
        list->dxBarDel->trigger();
        return int(QDialog::Rejected);
    });
    FrmClass::ShowBidItem(CurrentSession(), 1);
    QCOMPARE(rec.texts(), (QStringList{refused(), refused(), refused()}));
    QCOMPARE(f.scalar("Select count(*) From B_Item").toInt(), 1);
}

void TestBidReg::deletingASetRemovesOnlyItsProjects()
{
    Fixture f;
    MessageRecorder rec;
    login();
    const int a = makeSet(f, 2026, "甲帐套"), b = makeSet(f, 2026, "乙帐套");
    addProject(f, a, "甲一", Today);
    // The confirmed project is deleted with its set all the same. Only set b's project survives.
    addProject(f, a, "甲二", Today, {{"BidAffirm", 1}});
    addProject(f, b, "乙一", Today);
    ModalDriver d;
    d.then<TFrmBidItem>([&](TFrmBidItem *list) {
        list->show();
        [&] {
            const QString question = "你真的要删除:\"甲帐套\"投标帐套的所有资料吗？\r\r删除后将不能恢复此信息。";
            // No keeps both sets and all three projects. Yes removes the first set, which is
            // current because the list opens on its first row.
            rec.answer(MsgAnswer::No);
            list->dxBarDel->trigger();
            QCOMPARE(rec.texts(), QStringList{question});
            QCOMPARE(list->cxGridBidItem->rowCount(), 2);
            QCOMPARE(f.scalar("Select count(*) From B_BidList").toInt(), 3);
            rec.answer(MsgAnswer::Yes);
            list->dxBarDel->trigger();
            QCOMPARE(rec.texts(), (QStringList{question, question}));
            QCOMPARE(column(list->cxGridBidItem, "ItemName"), QStringList{"乙帐套"});
            // After the delete, ItemList() is positioned on the remaining set.
            QCOMPARE(list->ItemList()->AsString("ItemName"), QString("乙帐套"));
        }();
        return int(QDialog::Rejected);
    });
    FrmClass::ShowBidItem(CurrentSession(), 1);
    QCOMPARE(f.rows("Select ItemID, ProjectName From B_BidList"), (QList<QVariantList>{{b, "乙一"}}));
    QCOMPARE(f.rows("Select ItemID From B_Item"), (QList<QVariantList>{{b}}));
}

void TestBidReg::managementModeOpensWithoutMenu()
{
    Fixture f;
    MessageRecorder rec;
    login();
    makeSet(f, 2025, "甲");
    const int b = makeSet(f, 2026, "乙");
    ModalDriver d;
    // Registration first: the pop-up menu is there.
    d.then<TFrmBidItem>([&](TFrmBidItem *list) {
        list->show();
        [&] { QCOMPARE(rightClickMenu(list->cxGridBidItem), list->dxBarPopupMenu1); }();
        // The register handler returns at once. The session name then shows that OK opened the
        // first set, with nothing selected by hand.
        d.then<TFrmBidRegister>([](TFrmBidRegister *) { return int(QDialog::Rejected); });
        list->BtnOK->click();
        return list->result();
    });
    FrmClass::ShowBidItem(CurrentSession(), 1);
    QCOMPARE(CurrentSession().bids.name, QString("甲"));
    // Management of the second set: no menu; the list hides, hands over and ends.
    d.then<TFrmBidItem>([&](TFrmBidItem *list) {
        list->show();
        [&] {
            // mode() reports the mode given to ShowBidItem, here 2, and the grid then shows no
            // pop-up menu.
            QCOMPARE(list->mode(), 2);
            QCOMPARE(rightClickMenu(list->cxGridBidItem), nullptr);
        }();
        // Selects the second set before OK, so the management window receives set b.
        list->cxGridBidItem->dataSet()->MoveTo(1);
        list->BtnOK->click();
        [&] {
            // In mode 2, OK hides the list and accepts it. The session takes the set, and
            // TFrmBidBuild then opens on it.
            QVERIFY(list->isHidden());
            QCOMPARE(list->result(), int(QDialog::Accepted));
        }();
        return list->result();
    });
    // The management window follows on the handed-over set.
    d.then<TFrmBidBuild>([&](TFrmBidBuild *w) {
        w->show();
        [&] { QCOMPARE(w->PanelItem->text(), QString("         投标工程帐套：2026年  乙")); }();
        return int(QDialog::Rejected);
    });
    FrmClass::ShowBidItem(CurrentSession(), 2);
    QCOMPARE(d.pending(), 0);
    QCOMPARE(CurrentSession().bids.id, b);
    QCOMPARE(CurrentSession().bids.year, 2026);
    QCOMPARE(CurrentSession().bids.name, QString("乙"));
    QCOMPARE(rec.count(), 0);
}

void TestBidReg::registerListsTheSetAndPrintsIt()
{
    Fixture f;
    MessageRecorder rec;
    login();
    const int a = makeSet(f, 2026, "甲"), b = makeSet(f, 2026, "乙");
    for (int i = 1; i <= 3; ++i)
        addProject(f, a, QStringLiteral("甲项目%1").arg(i), Today.addDays(i), {{"BidTime", "09:30:00"}});
    addProject(f, b, "乙项目", Today);
    ModalDriver d;
    inRegister(d, a, [&](TFrmBidRegister *reg) {
        DataGrid *g = reg->cxGridBidRegister;
        QStringList captions;
        for (const GridColumn &c : g->columns())
            captions << c.caption;
        QCOMPARE(captions,
                 (QStringList{"工程编号", "工程名称", "建设单位", "开标日期", "开标时间", "开标地址", "工程类别",
                              "委托人", "保证金是否交纳", "图纸是否购买", "备注"}));
        QCOMPARE(column(g, "ProjectName"), (QStringList{"甲项目1", "甲项目2", "甲项目3"}));
        // Row 1 is Today plus 2 days, shown in the same ISO text it was stored in.
        QCOMPARE(cell(g, 1, "BidDate"), QString("2026-03-04"));
        QCOMPARE(g->footerText(nameOf(g, "GcCode")), QString("共：3个"));
        QCOMPARE(reg->windowTitle(), QString("投标登记"));
        QVERIFY(reg->isMaximized());
        // A click names the project in the status bar.
        const QModelIndex idx = g->view()->model()->index(1, 2);
        QTest::mouseClick(g->view()->viewport(), Qt::LeftButton, {}, g->view()->visualRect(idx).center());
        QCOMPARE(reg->StatusText->text(), QString("GC-甲项目2    甲项目2"));

        // Without its template the preview comes up empty and nothing is said.
        int pages = -1;
        QString empty;
        // An untyped then() catches the preview dialog. The prepared report is read while the
        // preview is still open.
        d.then([&](QDialog *preview) {
            pages = reg->frxReportBid()->prepared().pageCount();
            empty = reg->frxReportBid()->prepared().dump();
            return preview->result();
        });
        reg->dxBarPrint->trigger();
        QCOMPARE(rec.count(), 0);
        QCOMPARE(pages, 1);
        QVERIFY(!empty.contains("甲项目"));
        // Printing: the fixed template over the register's list.
        QVERIFY(QFile::copy(SHIPPED_DIR "/投标工程登记表.fr3", f.path("Report/投标工程登记表.fr3")));
        QString dump;
        d.then([&](QDialog *preview) {
            dump = reg->frxReportBid()->prepared().dump();
            return preview->result();
        });
        reg->dxBarPrint->trigger();
        // On failure, the message shows the first 600 characters of the dump.
        QVERIFY2(dump.contains("\"甲项目3\"") && dump.contains("\"2026-03-04\"") && dump.contains("共 3 个工程"),
                 qPrintable(dump.left(600)));
        QVERIFY(!dump.contains("乙项目"));
    });
    QCOMPARE(d.pending(), 0);
    QCOMPARE(rec.count(), 0);
}

void TestBidReg::registerCommandsAndPermissions()
{
    Fixture f;
    MessageRecorder rec;
    const int set = makeSet(f, 2026, "甲");
    ModalDriver d;
    // An empty register: modify does nothing, silently.
    login();
    inRegister(d, set, [&](TFrmBidRegister *reg) {
        reg->dxBarModifiyRef->trigger();
        reg->dxBarButton2->trigger();
    });
    QCOMPARE(d.pending(), 0);
    QCOMPARE(rec.count(), 0);

    addProject(f, set, "甲项目", Today);
    // Without P9: the commands say so, a double click does nothing and says nothing;
    // without P10 printing says so.
    login("P9=0\r\nP10=2");
    inRegister(d, set, [&](TFrmBidRegister *reg) {
        QTableView *v = reg->cxGridBidRegister->view();
        const QPoint at = v->visualRect(v->model()->index(0, 1)).center();
        QTest::mouseDClick(v->viewport(), Qt::LeftButton, {}, at);
        reg->dxBarAddRef->trigger();
        reg->dxBarModifiyRef->trigger();
        reg->dxBarPrint->trigger();
    });
    QCOMPARE(rec.texts(), (QStringList{refused(), refused(), refused()}));
    rec.clear();
    // With P9: a left double click opens the editor on the row; a right one does nothing.
    login("P9=1");
    inRegister(d, set, [&](TFrmBidRegister *reg) {
        QTableView *v = reg->cxGridBidRegister->view();
        const QPoint at = v->visualRect(v->model()->index(0, 1)).center();
        // The editor handler is queued only after this right double click. The title read later
        // therefore comes from the left double click, which opens the editor in modify mode on row
        // 0.
        QTest::mouseDClick(v->viewport(), Qt::RightButton, {}, at);
        QString title;
        d.then<TFrmAddEditBReg>([&](TFrmAddEditBReg *e) {
            e->show();
            title = e->windowTitle() + e->TxtName->text();
            return int(QDialog::Rejected);
        });
        QTest::mouseDClick(v->viewport(), Qt::LeftButton, {}, at);
        QCOMPARE(title, QString("修改投标甲项目"));
        // Exit closes the register.
        reg->dxBarClose->trigger();
        // dxBarClose hides the register. The handler's Rejected return then ends LaunchModal.
        QVERIFY(!reg->isVisible());
    });
    QCOMPARE(d.pending(), 0);
    QCOMPARE(rec.count(), 0);
}

void TestBidReg::modifyLoadsStoredValues_data()
{
    QTest::addColumn<QVariant>("bidDate");
    QTest::addColumn<QVariant>("bidTime");
    QTest::addColumn<QDate>("shownDate");
    QTest::addColumn<QTime>("shownTime");
    // Each row pairs stored BidDate and BidTime values with the date and time the editor must
    // show. Odd values fall back to defaults: a time that does not parse, or a null time, becomes
    // 09:00, and a null date becomes Today.
    QTest::newRow("stored forms") << QVariant("2026-05-01") << QVariant("15:45:00") << QDate(2026, 5, 1)
                                  << QTime(15, 45);
    QTest::newRow("time without seconds")
        << QVariant("2026-05-01") << QVariant("08:05") << QDate(2026, 5, 1) << QTime(8, 5);
    QTest::newRow("time not a time") << QVariant("2026-05-01") << QVariant("上午九点") << QDate(2026, 5, 1)
                                     << QTime(9, 0);
    QTest::newRow("no time") << QVariant("2026-05-01") << QVariant() << QDate(2026, 5, 1) << QTime(9, 0);
    QTest::newRow("no date") << QVariant() << QVariant("10:00:00") << Today << QTime(10, 0);
    // A date with a leading blank and a time part still shows 2026-05-01.
    QTest::newRow("date with blanks and a time")
        << QVariant(" 2026-05-01 10:00:00") << QVariant("10:00:00") << QDate(2026, 5, 1) << QTime(10, 0);
}

void TestBidReg::modifyLoadsStoredValues()
{
    QFETCH(QVariant, bidDate);
    QFETCH(QVariant, bidTime);
    QFETCH(QDate, shownDate);
    QFETCH(QTime, shownTime);
    Fixture f;
    MessageRecorder rec;
    login();
    const int set = makeSet(f, 2026, "甲");
    // Inserted directly, not through addProject, so BidDate and BidTime can be null or odd text.
    f.insert("B_BidList", {{"ItemID", set}, {"ProjectName", "甲项目"}, {"BidDate", bidDate}, {"BidTime", bidTime}});
    ModalDriver d;
    inRegister(d, set, [&](TFrmBidRegister *reg) {
        // editorStep presses OK after the checks, so the row is saved from the values the editor
        // showed.
        editorStep(d, [&](TFrmAddEditBReg *e) {
            [&] {
                QCOMPARE(e->BidDate->date(), shownDate);
                QCOMPARE(e->BidTime->time(), shownTime);
            }();
        });
        reg->dxBarModifiyRef->trigger();
    });
    QCOMPARE(rec.count(), 0);
    // Saving writes the data file's forms.
    QCOMPARE(f.rows("Select BidDate, BidTime From B_BidList"),
             (QList<QVariantList>{{shownDate.toString(Qt::ISODate), shownTime.toString("HH:mm:ss")}}));
}

void TestBidReg::confirmationSavesTheLastTickAtClose()
{
    Fixture f;
    MessageRecorder rec;
    login();
    const int a = makeSet(f, 2026, "甲"), b = makeSet(f, 2025, "乙");
    // An already confirmed project is not listed; unconfirmed projects of both sets are.
    addProject(f, a, "已确认", Today, {{"BidAffirm", 1}});
    addProject(f, a, "甲项目", Today);
    addProject(f, b, "乙项目", Today);
    ModalDriver d;
    d.then<TFrmBidAffirm>([&](TFrmBidAffirm *w) {
        w->show();
        [&] {
            DataGrid *g = w->cxGridBidAffirm;
            QCOMPARE(column(g, "ProjectName"), (QStringList{"甲项目", "乙项目"}));
            // Ticking the last row by its check box, as the user does, then closing at once.
            QTableView *v = g->view();
            const QModelIndex box = v->model()->index(1, int(g->columns().size()) - 1);
            // A real mouse click on the last row's check box, the way a user ticks it.
            QTest::mouseClick(v->viewport(), Qt::LeftButton, {}, v->visualRect(box).center());
            QCOMPARE(box.data(Qt::CheckStateRole).toInt(), int(Qt::Checked));
        }();
        // Closing by the close box instead of OK still saves the tick, so 乙项目 ends with BidAffirm
        // 1.
        w->close(); // the close box
        return w->result();
    });
    FrmClass::ShowBidAffirm();
    QCOMPARE(f.rows("Select ProjectName, BidAffirm From B_BidList order by ID"),
             (QList<QVariantList>{{"已确认", 1}, {"甲项目", 0}, {"乙项目", 1}}));
    // Nothing left to confirm: the empty text.
    f.exec("Update B_BidList set BidAffirm=True");
    d.then<TFrmBidAffirm>([](TFrmBidAffirm *w) {
        [&] {
            QCOMPARE(w->cxGridBidAffirm->rowCount(), 0);
            QCOMPARE(w->cxGridBidAffirm->emptyText(), QString("<当前无工程>"));
        }();
        w->BtnOK->click();
        return w->result();
    });
    FrmClass::ShowBidAffirm();
    QCOMPARE(d.pending(), 0);
    QCOMPARE(rec.count(), 0);
}

void TestBidReg::taskListCountsDownFromToday()
{
    Fixture f;
    MessageRecorder rec;
    const int a = makeSet(f, 2026, "甲"), b = makeSet(f, 2025, "乙");
    // The stored CountDown 99 is ignored: the list shows 10, counted from the date.
    addProject(f, a, "十天后", Today.addDays(10), {{"BidAffirm", 1}, {"CountDown", 99}});
    addProject(f, a, "今天开标", Today, {{"BidTime", "09:30:00"}});
    addProject(f, b, "三天后", Today.addDays(3));
    addProject(f, b, "已开标", Today.addDays(-4), {{"CountDown", 3}});
    addProject(f, a, "今天也开标", Today, {{"BidAffirm", 1}});
    addProject(f, b, "七天后", Today.addDays(7));
    ModalDriver d;
    d.then<TFrmBidTask>([&](TFrmBidTask *w) {
        w->show();
        [&] {
            DataGrid *g = w->cxGridBidTask;
            QTableView *v = g->view();
            // Groups by opening date, nearest first, every row under its date.
            QStringList shown;
            // Model rows mix date-group headers and data rows. dataRowAt gives a negative number
            // for a header, whose group text is used instead.
            for (int r = 0; r < v->model()->rowCount(); ++r) {
                const int row = g->dataRowAt(r);
                shown << (row < 0 ? g->groupTextAt(r) : cell(g, row, "ProjectName") + "|" + cell(g, row, "CountDown"));
            }
            // The project four days in the past is absent. Confirmed projects still appear. The
            // 0-, 3- and 7-day rows show fixed texts, while 10 days shows the number.
            QCOMPARE(
                shown,
                (QStringList{"开标日期 : 2026-03-02", "今天开标|标", "今天也开标|标", "开标日期 : 2026-03-05",
                             "三天后|天", "开标日期 : 2026-03-09", "七天后|天", "开标日期 : 2026-03-12", "十天后|10"}));
            // BidDate's column is hidden because the group headers already show the date.
            QVERIFY(v->isColumnHidden(g->model()->columnOf(nameOf(g, "BidDate"))));
            QCOMPARE(g->columns().first().name, QString("cxGridTableBidTaskColDJS"));
            // A row height of 35 is expected from the vertical header.
            QCOMPARE(v->verticalHeader()->defaultSectionSize(), 35);
            QCOMPARE(g->emptyText(), QString("<当前无投标任务>"));
            // Icons by the day count: 0 and 3 and 7 have theirs, 10 none.
            const auto iconKey = [&](const QString &name) {
                const int row = column(g, "ProjectName").indexOf(name);
                return g->model()->index(row, 0).data(Qt::DecorationRole).value<QIcon>().cacheKey();
            };
            QCOMPARE(iconKey("今天开标"), TFrmBidTask::cxImageList1()[0].cacheKey());
            QCOMPARE(iconKey("三天后"), TFrmBidTask::cxImageList1()[3].cacheKey());
            QCOMPARE(iconKey("七天后"), TFrmBidTask::cxImageList1()[7].cacheKey());
            // QIcon()'s key is that of a null icon, so the 10-day row shows no picture.
            QCOMPARE(iconKey("十天后"), QIcon().cacheKey());
        }();
        return int(QDialog::Rejected);
    });
    FrmClass::ShowBidTask();
    QCOMPARE(d.pending(), 0);
    // Viewing writes nothing: the stored countdowns are as they were (the list counted its own).
    QCOMPARE(f.rows("Select ProjectName, COALESCE(CountDown, -100) From B_BidList order by ID"),
             (QList<QVariantList>{{"十天后", 99},
                                  {"今天开标", -100},
                                  {"三天后", -100},
                                  {"已开标", 3},
                                  {"今天也开标", -100},
                                  {"七天后", -100}}));
    QCOMPARE(rec.count(), 0);
}

void TestBidReg::taskListIconsDiffer()
{
    // Eight pictures that load, at 100 % and 200 %, and no two alike.
    QSet<QByteArray> seen;
    for (int i = 0; i <= 7; ++i) {
        // The picture list has at least eight entries, indexes 0 to 7.
        const QIcon icon = TFrmBidTask::cxImageList1()[i];
        for (int size : {32, 64}) {
            // Each icon must render at the full requested size, 32 and 64 pixels.
            const QImage img = icon.pixmap(size, size).toImage();
            QCOMPARE(img.size(), QSize(size, size));
            if (size == 32) {
                // The raw bytes of the 32-pixel image are compared across icons. A repeated
                // picture fails the check and reports its index.
                const QByteArray bytes(reinterpret_cast<const char *>(img.constBits()), img.sizeInBytes());
                QVERIFY2(!seen.contains(bytes), qPrintable(QString::number(i)));
                seen.insert(bytes);
            }
        }
    }
    // CountDownText gives an empty text for a null count and the plain number for -2.
    QCOMPARE(BidRules::CountDownText(QVariant()), QString());
    QCOMPARE(BidRules::CountDownText(-2), QString("-2"));
}

QTEST_MAIN(TestBidReg)
#include "test_bidreg.moc"
