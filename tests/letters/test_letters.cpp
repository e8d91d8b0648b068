// The letter windows driven as a user would: account sets, register, editor, search.
#include "TestSession.h"
#include "AddEditRef.h"
#include "AddRefItem.h"
#include "Clock.h"
#include "Dataset.h"
#include "CorpInfo.h"
#include "DataGrid.h"
#include "Find.h"
#include "Fixture.h"
#include "FrmClass.h"
#include "MessageRecorder.h"
#include "ModalDriver.h"
#include "WindowTestKit.h"
#include "PubModule.h"
#include "RefItem.h"
#include "LetterNumbers.h"
#include "LetterStore.h"
#include "ADOClass.h"
#include "LetterTestParts.h"
#include "Referral.h"
#include <QAction>
#include <QCheckBox>
#include <QApplication>
#include <QClipboard>
#include <QToolBar>
#include <QComboBox>
#include <QDateEdit>
#include <QGroupBox>
#include <QTableView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>

using namespace WindowTestKit;

namespace {
// Key clicks pass through the widget's own key handling, so a key filter and edit signals react as
// they do for a user; setText would skip the filter.
void typeInto(QWidget *w, const QString &text)
{
    w->setFocus();
    QTest::keyClicks(w, text);
}

// Red pixels the grid draws in a row of its data set.
int redPixels(DataGrid *g, int row)
{
    // The viewport is grabbed as painted, so the count reflects the colours the grid actually
    // draws.
    const QImage img = g->view()->viewport()->grab().toImage();
    // The row is a row of the data set; it is turned into the view's row before its rectangle is
    // taken.
    const QModelIndex first = g->view()->model()->index(g->viewRowOf(row), 0);
    QRect r = g->view()->visualRect(first);
    // The rectangle is widened to the whole image width, so every column of the row is counted,
    // not only the first cell.
    r.setLeft(0);
    r.setRight(img.width() - 1);
    int n = 0;
    // The y bound also stops at the image height, in case the row reaches below the visible area.
    for (int y = r.top(); y <= r.bottom() && y < img.height(); ++y)
        for (int x = r.left(); x <= r.right(); ++x) {
            const QColor c = img.pixelColor(x, y);
            // A pixel counts as red only when its red channel is above 180 and its green and blue
            // channels are below 80. Black text, white background and grey grid lines therefore
            // never count.
            n += (c.red() > 180 && c.green() < 80 && c.blue() < 80) ? 1 : 0;
        }
    return n;
}
} // namespace

// Each test builds its own Fixture data file, MessageRecorder and ModalDriver. Windows are handled
// by lambdas queued with d.then before the command that opens them, and each lambda's return value
// becomes that window's result.
class TestLetters : public QObject {
    Q_OBJECT
private slots:
    // Qt Test runs init before every test. The clock is pinned to 2009-05-10 09:30, so every date
    // the windows propose is known: year 2009, start 2009-05-10, and end 2009-06-09 thirty days
    // later.
    void init() { Clock::setFixed(QDateTime(QDate(2009, 5, 10), QTime(9, 30))); }

    void aDayAtTheOffice();
    void setEditorCopiesChangesAndDeletes();
    void emptySetListRefusesOpenChangeDelete();
    void setCommandsNeedP7();
    void openingFromThePopupAlsoEndsTheList();
    void registerShowsTheSetWithTotalsAndTitle();
    void registerCommandsOnAnEmptyListDoNothing();
    void voidedLettersAreRedAtOnce();
    void registerCommandsCheckTheirPermission();
    void doubleClickNeedsP2();
    void editorLabelsNamesAndHints_data();
    void editorLabelsNamesAndHints();
    void editorRefusesBadInput_data();
    void editorRefusesBadInput();
    void badFeeInModifyKeepsTheLetter();
    void feeKeysAndTotal();
    void validityAndExpiry();
    void modifyShowsAndStoresTheLetter();
    void unreadableStoredNumberIsSaid();
    void numberTakenMeanwhile();
    void letterChangedOrDeletedMeanwhile();
    void quotesAreOrdinaryText();
    void searchByKeyword();
    void searchByDatesAndMessages();
    void searchDoubleClickMovesTheRegister();
};

// One session from an empty data file: make a set, open its register, write letters, void one,
// search, and delete one. The test then checks that the stored rows match what the windows showed.
void TestLetters::aDayAtTheOffice()
{
    Fixture f;
    MessageRecorder rec;
    login();
    // Two approvers are stored, so the approver box must list exactly two names and start with
    // none chosen.
    for (const char *name : {"李审批", "张审批"})
        f.insert("E_Auditing", {{"Name", name}});
    f.insert("E_XMJL", {{"Name", "赵经理"}});
    f.insert("E_Transactor", {{"Name", "钱主办"}});

    ModalDriver d;
    d.then<TFrmRefItem>([&](TFrmRefItem *list) {
        list->show();
        // QCOMPARE leaves its function with a bare return on failure, which cannot compile inside
        // a lambda that returns int. Checks are wrapped in an immediately called void lambda, so a
        // failure ends only that block and the handler still returns a result.
        [&] {
            QCOMPARE(list->cxGridRefItem->rowCount(), 0);
            // A new set with its company details.
            d.then<TFrmAddRefItem>([](TFrmAddRefItem *e) {
                e->show();
                [&] {
                    QCOMPARE(e->windowTitle(), QString("新增介绍信帐套"));
                    QCOMPARE(e->cxSpinYear->value(), 2009);
                }();
                e->TxtCorpName->setText("浙江建工");
                e->TxtTel->setText("0571-88888888");
                e->TxtFax->setText("0571-88888889");
                e->TxtCorpAddres->setText("杭州市文三路1号");
                e->TxtLicenceName->setText("王五");
                e->TxtRefID->setText("浙建介NO：");
                e->BtnOK->click();
                return e->result();
            });
            // Add opens the set editor; the handler queued just above fills it and presses OK.
            list->dxBarAdd->trigger();
            QCOMPARE(column(list->cxGridRefItem, "CorpName"), QStringList{"浙江建工"});
            QCOMPARE(column(list->cxGridRefItem, "Year"), QStringList{"2009"});

            // Open it: the register, where the day's letters are written.
            d.then<TFrmReferral>([&](TFrmReferral *reg) {
                reg->show();
                [&] {
                    // The panel shows the year text and the company name after a fixed run of
                    // leading blanks.
                    QCOMPARE(reg->PanelItem->text(), QString("         介绍信帐套：2009年  浙江建工"));
                    QCOMPARE(reg->cxGridRefItem->rowCount(), 0);

                    // The first letter: its number is typed.
                    editorStep(d, [](TFrmAddEditRef *e) {
                        [&] {
                            QCOMPARE(e->windowTitle(), QString("新增介绍信"));
                            QVERIFY(e->TxtNumber->isEnabled());
                            QVERIFY(e->LblCreateNum->isVisible());
                            // A set without letters has nothing to count from, so the number is
                            // typed. The field is enabled and a hint shows the expected form.
                            QCOMPARE(e->LblCreateNum->text(), QString("初始编号格式如：2009001"));
                            QCOMPARE(e->CBXAuditing->count(), 2);
                            QCOMPARE(e->CBXAuditing->itemText(1), QString("张审批"));
                            QCOMPARE(e->CBXAuditing->currentText(), QString());
                            QCOMPARE(e->CBXManCount->currentText(), QString("贰"));
                            QCOMPARE(e->CBXType->currentText(), QString("土建"));
                            QCOMPARE(e->DateRefStart->date(), QDate(2009, 5, 10));
                            // 2009-05-10 plus the default 30 days: 21 days to May 31, then 9 more,
                            // gives 2009-06-09.
                            QCOMPARE(e->DateRefEnd->date(), QDate(2009, 6, 9));
                        }();
                        e->TxtNumber->setText("2009001");
                        e->TxtName->setText("西湖大道改造");
                        e->TxtUnit->setText("杭州市建设局");
                        e->TxtMan->setText("孙六");
                        e->CBXAuditing->setCurrentIndex(1);
                        e->CBXXMJL->setEditText("周经理"); // typed, not in the staff table
                        typeInto(e->TxtSignUpCost, "12.5");
                        typeInto(e->TxtElseCost, "7.5");
                        // The fees are typed key by key, so the total is recomputed on each key:
                        // 12.5 + 7.5 = 20.00.
                        QCOMPARE(e->TxtCountCost->text(), QString("20.00"));
                    });
                    reg->dxBarAddRef->trigger();
                    QCOMPARE(column(reg->cxGridRefItem, "RefNumber"), QStringList{"2009001"});

                    // The next ones are numbered by the program.
                    for (const char *project : {"钱塘江大桥", "运河整治"}) {
                        editorStep(d, [project](TFrmAddEditRef *e) {
                            [&] {
                                QVERIFY(!e->TxtNumber->isEnabled());
                                QVERIFY(!e->LblCreateNum->isVisible());
                            }();
                            e->TxtName->setText(project);
                            e->TxtUnit->setText("交通局");
                            e->TxtMan->setText("孙六");
                            typeInto(e->TxtSignUpCost, "100");
                        });
                        reg->dxBarAddRef->trigger();
                    }
                    QCOMPARE(column(reg->cxGridRefItem, "RefNumber"), (QStringList{"2009001", "2009002", "2009003"}));
                    // The new letter is the register's current one.
                    QCOMPARE(reg->RefList()->AsString("ProjectName"), QString("运河整治"));

                    // The same project again: asked first; No keeps the editor open.
                    const QString dupText = QString(
                        "工程名称：西湖大道改造\r\r此介绍信于：2009-05-10 兹介绍人：孙六\n\n"
                        "已经开具？您真的想开具一张重复的介绍信吗？");
                    // editorStep reports through closed whether the editor ended after its OK. No
                    // on the duplicate question must leave it open and store nothing.
                    bool closed = true;
                    rec.answer(MsgAnswer::No);
                    editorStep(
                        d,
                        [](TFrmAddEditRef *e) {
                            e->TxtName->setText("西湖大道改造");
                            e->TxtUnit->setText("杭州市建设局");
                        },
                        &closed);
                    reg->dxBarAddRef->trigger();
                    QVERIFY(!closed);
                    QCOMPARE(rec.last().text, dupText);
                    QCOMPARE(rec.last().caption, QString("提示：您所开具的介绍信重复"));
                    QVERIFY(rec.last().buttons == MsgButtons::YesNo);
                    // After No the register still has its three letters.
                    QCOMPARE(reg->cxGridRefItem->rowCount(), 3);
                    // Yes on the same question lets the duplicate through as the fourth letter.
                    rec.answer(MsgAnswer::Yes);
                    editorStep(
                        d,
                        [](TFrmAddEditRef *e) {
                            e->TxtName->setText("西湖大道改造");
                            e->TxtUnit->setText("杭州市建设局");
                        },
                        &closed);
                    reg->dxBarAddRef->trigger();
                    QVERIFY(closed);
                    QCOMPARE(reg->cxGridRefItem->rowCount(), 4);
                    // Footers over the four letters: sign-up 12.5 + 100 + 100 + nothing = 212.5,
                    // and total 20 + 100 + 100 = 220. The fourth letter had no fee typed.
                    QCOMPARE(footer(reg->cxGridRefItem, "RefNumber"), QString("共：4条"));
                    QCOMPARE(footer(reg->cxGridRefItem, "SignUpCost"), QString("212.5元"));
                    QCOMPARE(footer(reg->cxGridRefItem, "CountCost"), QString("220元"));

                    // Void the second letter, then take it back; no question either way.
                    reg->RefList()->MoveTo(1);
                    reg->dxBarBlankout->trigger();
                    QCOMPARE(cell(reg->cxGridRefItem, 1, "BlankOut"), QString("1"));
                    QCOMPARE(f.scalar("SELECT BlankOut FROM R_RefList WHERE RefNumber=2009002").toInt(), 1);
                    // A voided letter still counts in the totals, so the sum stays 220.
                    QCOMPARE(footer(reg->cxGridRefItem, "CountCost"), QString("220元"));
                    reg->dxBarUnBlankout->trigger();
                    QCOMPARE(f.scalar("SELECT BlankOut FROM R_RefList WHERE RefNumber=2009002").toInt(), 0);

                    // Find by keyword, then by May's dates; a double click makes the letter current.
                    d.then<TFrmFind>([](TFrmFind *w) {
                        w->show();
                        [&] {
                            w->ComBoxZD->setCurrentText("工程名称");
                            w->TxtFindtext->setText("西湖");
                            w->BtnOK->click();
                            QCOMPARE(column(w->cxGridFind, "RefNumber"), (QStringList{"2009001", "2009004"}));
                            w->ChBDate->click();
                            w->DatePStart->setDate(QDate(2009, 5, 1));
                            w->DatePEnd->setDate(QDate(2009, 5, 31));
                            w->BtnOK->click();
                            QCOMPARE(w->cxGridFind->rowCount(), 4);
                            QCOMPARE(footer(w->cxGridFind, "CountCost"), QString("220元"));
                            QCOMPARE(cell(w->cxGridFind, 3, "RefNumber"), QString("2009004"));
                            emit w->cxGridFind->cellDoubleClicked(3, "ProjectName");
                        }();
                        // The search window ends rejected, yet the register has moved; the double
                        // click acts on its own, before the window's result.
                        return int(QDialog::Rejected);
                    });
                    // The register is put on the first letter before searching, so the check after
                    // the search shows that the double click moved it.
                    reg->RefList()->MoveTo(0);
                    reg->dxBarFind->trigger();
                    QCOMPARE(reg->RefList()->AsString("RefNumber"), QString("2009004"));

                    // Delete the highest number: it is proposed again.
                    rec.answer(MsgAnswer::Yes);
                    reg->dxBarDelRef->trigger();
                    QCOMPARE(rec.last().text, QString("你真的要删除当前介绍信吗?\n\n删除后将不能恢复此条介绍信。"));
                    QCOMPARE(reg->cxGridRefItem->rowCount(), 3);
                    d.then<TFrmAddEditRef>([](TFrmAddEditRef *e) {
                        e->show();
                        [&] { QCOMPARE(e->TxtNumber->text(), QString("2009004")); }();
                        // Cancel closes the editor without storing the proposed number.
                        e->BtnCancel->click();
                        return e->result();
                    });
                    reg->dxBarAddRef->trigger();
                }();
                return int(QDialog::Rejected);
            });
            // OK on the set list ends it. The open set's name and year must now be in the session.
            list->BtnOK->click();
            QCOMPARE(CurrentSession().letters.name, QString("浙江建工"));
            QCOMPARE(CurrentSession().letters.year, 2009);
            // Opening the register also ended the list as accepted.
            QCOMPARE(list->result(), int(QDialog::Accepted)); // the list ends with the register
        }();
        return list->result();
    });
    // The whole chain of queued handlers runs inside this call; pending() of 0 afterwards shows
    // every queued handler was used.
    FrmClass::ShowRefItem(CurrentSession());
    QCOMPARE(d.pending(), 0);
    // The editor opens six times: three letters, the refused duplicate, the accepted duplicate,
    // and the cancelled one after the delete.
    QCOMPARE(d.shown(),
             (QStringList{"FrmRefItem", "FrmAddRefItem", "FrmReferral", "FrmAddEditRef", "FrmAddEditRef",
                          "FrmAddEditRef", "FrmAddEditRef", "FrmAddEditRef", "FrmFind", "FrmAddEditRef"}));
    // Every window is gone once closed.
    for (QWidget *w : QApplication::topLevelWidgets())
        QVERIFY(!w->objectName().startsWith("Frm"));

    // The data file holds what the user saw.
    const int set = f.scalar("SELECT ItemID FROM R_Item").toInt();
    // The session's open set id is the set stored by the first editor.
    QCOMPARE(set, CurrentSession().letters.id);
    const auto corp = f.rows(
        "SELECT ItemID, CorpName, CorpTel, CorpFax, CorpAddress, RefCodeShort, LicenceName FROM R_Corp");
    QCOMPARE(corp.size(), 1);
    QCOMPARE(
        corp[0],
        (QVariantList{set, "浙江建工", "0571-88888888", "0571-88888889", "杭州市文三路1号", "浙建介NO：", "王五"}));
    // The year is also stored as text, with the year suffix appended.
    QCOMPARE(f.scalar("SELECT YearText FROM R_Item").toString(), QString("2009年"));
    const auto first = f.rows("SELECT RefNumber, ProjectName, BuildUnits, Introducer, IntUserCount, Auditing, XMJL,"
                              " BuildType, DateStart, DateEnd, SignUpCost, ElseCost, CountCost, BlankOut, Status"
                              " FROM R_RefList WHERE RefNumber=2009001 AND ItemID=?",
                              {set});
    QCOMPARE(first.size(), 1);
    // Dates are stored as ISO text and fees as numbers. The void mark is 0 and the status is an
    // empty string.
    QCOMPARE(first[0],
             (QVariantList{2009001, "西湖大道改造", "杭州市建设局", "孙六", "贰", "张审批", "周经理", "土建",
                           "2009-05-10", "2009-06-09", 12.5, 7.5, 20.0, 0, ""}));
    // Four letters were written and one deleted, so three remain in the set.
    QCOMPARE(f.scalar("SELECT count(*) FROM R_RefList WHERE ItemID=?", {set}).toInt(), 3);
    QCOMPARE(f.scalar("SELECT count(*) FROM E_XMJL").toInt(), 1); // a typed name is not added
    // A letter whose other fee was never typed stores nothing there.
    QCOMPARE(f.scalar("SELECT ElseCost IS NULL FROM R_RefList WHERE RefNumber=2009002").toInt(), 1);
}

// Two 2008 sets, each with one letter. The session's open set is the first of them.
void TestLetters::setEditorCopiesChangesAndDeletes()
{
    Fixture f;
    MessageRecorder rec;
    login();
    const int old = makeSet(f, 2008, "浙江建工");
    const int other = makeSet(f, 2008, "宁波建工");
    addLetter(f, old, 2008001, "甲", "2008-03-01");
    addLetter(f, other, 2008001, "乙", "2008-03-01");
    CurrentSession().letters.id = old;
    CurrentSession().letters.name = "浙江建工";

    ModalDriver d;
    d.then<TFrmRefItem>([&](TFrmRefItem *list) {
        list->show();
        [&] {
            // New set, company copied from the first set's details with 调用; the year is not copied.
            d.then<TFrmAddRefItem>([&](TFrmAddRefItem *e) {
                e->show();
                // The company picker lists one row per stored company record (two here); OK takes
                // the first.
                d.then<TFrmCorpInfo>([](TFrmCorpInfo *p) {
                    [&] { QCOMPARE(p->cxGridCorp->rowCount(), 2); }();
                    p->BtnOK->click();
                    return p->result();
                });
                e->BtnTy->click();
                [&] {
                    QCOMPARE(e->TxtCorpName->text(), QString("浙江建工"));
                    QCOMPARE(e->TxtRefID->text(), QString("浙建介NO："));
                    QCOMPARE(e->TxtLicenceName->text(), QString("王五"));
                    // The company details are copied, but the year keeps the clock's 2009 rather
                    // than the source set's 2008.
                    QCOMPARE(e->cxSpinYear->value(), 2009);
                }();
                e->TxtTel->setText("0571-3");
                e->BtnOK->click();
                return e->result();
            });
            list->dxBarAdd->trigger();
            // The list now holds three sets, and its current row is the new one.
            QCOMPARE(list->cxGridRefItem->rowCount(), 3);
            const int made = list->ItemList()->Value("ItemID").toInt();
            QCOMPARE(f.rows("SELECT CorpName, CorpTel, RefCodeShort FROM R_Corp WHERE ItemID=?", {made}),
                     (QList<QVariantList>{{"浙江建工", "0571-3", "浙建介NO："}}));
            QCOMPARE(f.scalar("SELECT Year FROM R_Item WHERE ItemID=?", {made}).toInt(), 2009);

            // Change the first set; the open set's name in the public state stays.
            list->ItemList()->MoveTo(0);
            d.then<TFrmAddRefItem>([](TFrmAddRefItem *e) {
                e->show();
                [&] {
                    QCOMPARE(e->windowTitle(), QString("修改帐套资料"));
                    QCOMPARE(e->cxSpinYear->value(), 2008);
                    QCOMPARE(e->TxtCorpAddres->text(), QString("杭州"));
                }();
                e->cxSpinYear->setValue(2010);
                e->TxtCorpName->setText("浙江建工集团");
                e->TxtFax->setText("");
                e->BtnOK->click();
                return e->result();
            });
            list->dxBarReName->trigger();
            QCOMPARE(cell(list->cxGridRefItem, 0, "CorpName"), QString("浙江建工集团"));
            QCOMPARE(f.rows("SELECT Year, YearText, CorpName FROM R_Item WHERE ItemID=?", {old}),
                     (QList<QVariantList>{{2010, "2010年", "浙江建工集团"}}));
            QCOMPARE(f.rows("SELECT CorpName, CorpFax FROM R_Corp WHERE ItemID=?", {old}),
                     (QList<QVariantList>{{"浙江建工集团", ""}}));
            // Renaming the open set leaves the name held in the session unchanged.
            QCOMPARE(CurrentSession().letters.name, QString("浙江建工"));

            // Delete it: its details and letters go, the other sets keep theirs.
            rec.answer(MsgAnswer::Yes);
            // The question quotes the set's new name. Yes removes the set's own rows from R_Item,
            // R_Corp and R_RefList and nothing belonging to the other sets.
            list->dxBarDel->trigger();
            QCOMPARE(rec.last().text,
                     QString("你真的要删除:\"浙江建工集团\"介绍信帐套的所有资料吗？\r\r删除后将不能恢复此信息。"));
            QCOMPARE(list->cxGridRefItem->rowCount(), 2);
            QCOMPARE(f.scalar("SELECT count(*) FROM R_Item WHERE ItemID=?", {old}).toInt(), 0);
            QCOMPARE(f.scalar("SELECT count(*) FROM R_Corp WHERE ItemID=?", {old}).toInt(), 0);
            QCOMPARE(f.scalar("SELECT count(*) FROM R_RefList WHERE ItemID=?", {old}).toInt(), 0);
            QCOMPARE(f.scalar("SELECT count(*) FROM R_RefList WHERE ItemID=?", {other}).toInt(), 1);
            // Two company records remain: the other 2008 set and the set made at the start of this
            // test.
            QCOMPARE(f.scalar("SELECT count(*) FROM R_Corp").toInt(), 2);
            // The session still holds the deleted set's id after the delete.
            QCOMPARE(CurrentSession().letters.id, old);

            // No on the question keeps everything.
            rec.answer(MsgAnswer::No);
            // Answering No to the same question deletes nothing, so the count stays two.
            list->dxBarDel->trigger();
            QCOMPARE(list->cxGridRefItem->rowCount(), 2);
        }();
        return int(QDialog::Rejected);
    });
    FrmClass::ShowRefItem(CurrentSession());
    // Only the two delete questions were shown; add and change raised no message.
    QCOMPARE(rec.count(), 2);
}

// With no set at all, change, delete and open each refuse with the same message.
void TestLetters::emptySetListRefusesOpenChangeDelete()
{
    Fixture f;
    MessageRecorder rec;
    login();
    const QString none = "当前没有介绍信帐套，请先新建帐套?";
    ModalDriver d;
    d.then<TFrmRefItem>([&](TFrmRefItem *list) {
        list->show();
        list->dxBarReName->trigger();
        list->dxBarDel->trigger();
        list->dxBarOpen->trigger();
        [&] {
            QCOMPARE(rec.texts(), (QStringList{none, none, none}));
            // Opening from the pop-up with nothing to open leaves the list running; its result is
            // still rejected.
            QCOMPARE(list->result(), int(QDialog::Rejected)); // the pop-up item leaves it open
            QCOMPARE(list->cxGridRefItem->rowCount(), 0);
        }();
        // Copying details when there are none empties the fields.
        d.then<TFrmAddRefItem>([&](TFrmAddRefItem *e) {
            e->show();
            e->TxtCorpName->setText("typed");
            d.then<TFrmCorpInfo>([](TFrmCorpInfo *p) {
                p->BtnOK->click();
                return p->result();
            });
            e->BtnTy->click();
            [&] { QCOMPARE(e->TxtCorpName->text(), QString()); }();
            e->BtnCancel->click();
            return e->result();
        });
        list->dxBarAdd->trigger();
        // OK on an empty list gives the same refusal, making four messages in all.
        list->BtnOK->click();
        [&] { QCOMPARE(rec.count(), 4); }();
        return list->result();
    });
    FrmClass::ShowRefItem(CurrentSession());
    QCOMPARE(d.pending(), 0);
    // The set editor was cancelled, so no set was stored.
    QCOMPARE(f.scalar("SELECT count(*) FROM R_Item").toInt(), 0);
}

// The login text sets rights by key; with P7 at 0, add, change and delete on the set list are each
// refused with refused().
void TestLetters::setCommandsNeedP7()
{
    Fixture f;
    MessageRecorder rec;
    login("P1=1\r\nP7=0");
    makeSet(f, 2009, "浙江建工");
    ModalDriver d;
    d.then<TFrmRefItem>([&](TFrmRefItem *list) {
        list->show();
        list->dxBarAdd->trigger();
        list->dxBarReName->trigger();
        list->dxBarDel->trigger();
        return int(QDialog::Rejected);
    });
    FrmClass::ShowRefItem(CurrentSession());
    QCOMPARE(rec.texts(), (QStringList{refused(), refused(), refused()}));
    // The existing set is untouched by the three refused commands.
    QCOMPARE(f.scalar("SELECT count(*) FROM R_Item").toInt(), 1);
}

void TestLetters::openingFromThePopupAlsoEndsTheList()
{
    Fixture f;
    MessageRecorder rec;
    login();
    makeSet(f, 2008, "甲公司");
    const int second = makeSet(f, 2009, "乙公司");
    ModalDriver d;
    d.then<TFrmRefItem>([&](TFrmRefItem *list) {
        list->show();
        // The second set, the 2009 one, is made current before opening.
        list->ItemList()->MoveTo(1);
        d.then<TFrmReferral>([](TFrmReferral *reg) {
            reg->show();
            [&] { QCOMPARE(reg->PanelItem->text(), QString("         介绍信帐套：2009年  乙公司")); }();
            // Closing the register returns to the list, which must already have ended as accepted.
            reg->dxBarClose->trigger();
            return reg->result();
        });
        list->dxBarOpen->trigger();
        [&] { QCOMPARE(list->result(), int(QDialog::Accepted)); }();
        return list->result();
    });
    FrmClass::ShowRefItem(CurrentSession());
    // The session's open set becomes the set that was current in the list.
    QCOMPARE(CurrentSession().letters.id, second);
    QCOMPARE(d.pending(), 0);
    QCOMPARE(rec.count(), 0);
}

// The register shows only the opened set's letters. Its footers give the count and the sums of
// each fee column.
void TestLetters::registerShowsTheSetWithTotalsAndTitle()
{
    Fixture f;
    MessageRecorder rec;
    login();
    const int set = makeSet(f, 2009, "浙江建工");
    const int other = makeSet(f, 2009, "别的公司");
    // A set with two letters, the second of them voided, and another set whose fee must not reach
    // these footers.
    addLetter(f, set, 2009001, "甲工程", "2009-05-01", {{"SignUpCost", 100}, {"ElseCost", 20.5}, {"CountCost", 120.5}});
    addLetter(f, set, 2009002, "乙工程", "2009-05-02", {{"SignUpCost", 50}, {"CountCost", 50}, {"BlankOut", 1}});
    addLetter(f, other, 1, "别的", "2009-05-02", {{"SignUpCost", 999}});
    ModalDriver d;
    inRegister(d, set, [&](TFrmReferral *reg) {
        DataGrid *g = reg->cxGridRefItem;
        QCOMPARE(reg->windowTitle(), QString("介绍信管理"));
        QVERIFY(reg->windowState() & Qt::WindowMaximized);
        QCOMPARE(column(g, "ProjectName"), (QStringList{"甲工程", "乙工程"}));
        QCOMPARE(footer(g, "RefNumber"), QString("共：2条"));
        // Voided letters still count in the totals.
        QCOMPARE(footer(g, "SignUpCost"), QString("150元"));
        QCOMPARE(footer(g, "ElseCost"), QString("20.5元"));
        // 120.5 + 50 = 170.5 for the total column.
        QCOMPARE(footer(g, "CountCost"), QString("170.5元"));
        // Cell click names the current letter in the status bar.
        reg->RefList()->MoveTo(1);
        // A cell click names the current letter as its number, four blanks, then its project.
        emit g->cellClicked(1, "ProjectName");
        QCOMPARE(reg->StatusText->text(), QString("2009002    乙工程"));
        const QStringList toolbar = {"预览", "打印", "新增", "导入", "修改", "删除", "查找", "退出"};
        QStringList shown;
        // Separators are skipped, so only the command texts and their order are compared.
        for (QAction *a : reg->dxBarManager->actions())
            if (!a->isSeparator())
                shown << a->text();
        QCOMPARE(shown, toolbar);
    });
    QCOMPARE(rec.count(), 0);
}

void TestLetters::voidedLettersAreRedAtOnce()
{
    Fixture f;
    MessageRecorder rec;
    login();
    const int set = makeSet(f, 2009, "浙江建工");
    for (int i = 1; i <= 3; ++i)
        addLetter(f, set, i, QString("工程%1").arg(i), "2009-05-01");
    ModalDriver d;
    inRegister(d, set, [&](TFrmReferral *reg) {
        DataGrid *g = reg->cxGridRefItem;
        // The grid is widened so the full row, and enough red pixels, are painted.
        g->resize(1200, 300);
        // A letter that was never voided has no red in its row.
        QCOMPARE(redPixels(g, 1), 0); // a new letter is drawn normally
        reg->RefList()->MoveTo(1);
        reg->dxBarBlankout->trigger();
        // Voiding an already voided letter raises no message and keeps it voided.
        reg->dxBarBlankout->trigger(); // voiding a voided letter leaves it voided
        // Moving off the row lets its own colour show instead of the selection colour.
        reg->RefList()->MoveTo(0);     // off the selection colour
        // More than 20 red pixels means the voided row is painted red without reopening the
        // register.
        QVERIFY(redPixels(g, 1) > 20);
        QCOMPARE(redPixels(g, 2), 0);
        reg->RefList()->MoveTo(1);
        reg->dxBarUnBlankout->trigger();
        reg->RefList()->MoveTo(0);
        QCOMPARE(redPixels(g, 1), 0);
    });
    QCOMPARE(rec.count(), 0);
    // After the letter is taken back, no letter in the file has its void mark set.
    QCOMPARE(f.scalar("SELECT sum(BlankOut) FROM R_RefList").toInt(), 0);
}

// Every command that needs a current letter returns quietly on an empty register; no message and
// no editor appear.
void TestLetters::registerCommandsOnAnEmptyListDoNothing()
{
    Fixture f;
    MessageRecorder rec;
    login();
    const int set = makeSet(f, 2009, "浙江建工");
    ModalDriver d;
    inRegister(d, set, [&](TFrmReferral *reg) {
        QCOMPARE(reg->cxGridRefItem->rowCount(), 0);
        // The footer formats write a zero count and sum as nothing.
        QCOMPARE(footer(reg->cxGridRefItem, "RefNumber"), QString("共：0条"));
        // A zero sum shows only the unit, with no number before it.
        QCOMPARE(footer(reg->cxGridRefItem, "CountCost"), QString("元"));
        reg->dxBarModifiyRef->trigger();
        reg->dxBarDelRef->trigger();
        reg->dxBarBlankout->trigger();
        reg->dxBarUnBlankout->trigger();
        reg->dxBarModifiyRefPop->trigger();
        reg->dxBarDelRefPop->trigger();
    });
    QCOMPARE(rec.count(), 0);
    QCOMPARE(d.shown(), QStringList{"FrmReferral"});
}

// With P2, P3 and P4 at 0, all eight register commands are refused. Each shows refused(), no
// window opens, and the letter stays unvoided.
void TestLetters::registerCommandsCheckTheirPermission()
{
    Fixture f;
    MessageRecorder rec;
    login("P1=1\r\nP2=0\r\nP3=0\r\nP4=0");
    const int set = makeSet(f, 2009, "浙江建工");
    addLetter(f, set, 1, "甲", "2009-05-01");
    ModalDriver d;
    inRegister(d, set, [&](TFrmReferral *reg) {
        for (QAction *a : {reg->dxBarAddRef, reg->dxBarModifiyRef, reg->dxBarDelRef, reg->dxBarBlankout,
                           reg->dxBarUnBlankout, reg->dxBarFind, reg->dxBarPrint, reg->dxBarPreview})
            a->trigger();
    });
    QCOMPARE(rec.count(), 8);
    for (const QString &t : rec.texts())
        QCOMPARE(t, refused());
    QCOMPARE(d.shown(), QStringList{"FrmReferral"});
    QCOMPARE(f.scalar("SELECT count(*) FROM R_RefList WHERE BlankOut=0").toInt(), 1);
}

// A double click on a row opens the letter in the editor, but only with P2. Without it the click
// is dropped without a message.
void TestLetters::doubleClickNeedsP2()
{
    Fixture f;
    MessageRecorder rec;
    const int set = makeSet(f, 2009, "浙江建工");
    addLetter(f, set, 1, "甲", "2009-05-01");
    login("P2=0");
    {
        ModalDriver d;
        inRegister(d, set, [](TFrmReferral *reg) { emit reg->cxGridRefItem->cellDoubleClicked(0, "ProjectName"); });
        QCOMPARE(d.shown(), QStringList{"FrmReferral"});
    }
    login("P2=1");
    ModalDriver d;
    d.then<TFrmReferral>([&](TFrmReferral *reg) {
        reg->show();
        // The right button does nothing; the left one opens the letter.
        QTableView *view = reg->cxGridRefItem->view();
        // The centre of the first row's second cell, where a real double click lands.
        const QPoint cell = view->visualRect(view->model()->index(0, 1)).center();
        // A right-button double click must not open the editor.
        QTest::mouseDClick(view->viewport(), Qt::RightButton, {}, cell);
        [&] { QCOMPARE(d.shown(), QStringList{"FrmReferral"}); }();
        d.then<TFrmAddEditRef>([](TFrmAddEditRef *e) {
            e->show();
            [&] {
                QCOMPARE(e->windowTitle(), QString("修改介绍信"));
                QCOMPARE(e->TxtName->text(), QString("甲"));
            }();
            return int(QDialog::Rejected);
        });
        QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, cell);
        return int(QDialog::Rejected);
    });
    // The register is opened directly, without the set list.
    LetterWindows::ShowReferral(CurrentSession());
    QCOMPARE(d.pending(), 0);
    QCOMPARE(rec.count(), 0);
}

// Each row gives a control's object name, the label shown beside it, its accessible name and its
// tooltip hint; a null hint means no tooltip. The accessible name is the label without its colon
// and blanks, so "审 批 人 ：" becomes "审批人".
void TestLetters::editorLabelsNamesAndHints_data()
{
    QTest::addColumn<QString>("control");
    QTest::addColumn<QString>("label");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("hint");
    // The days spin box and the end date share one hint, since the end date follows from the days.
    const QString period = "说明：修改有效期天数，软件将自动计算作废日期";
    QTest::newRow("number") << "TxtNumber"
                            << "介绍信号："
                            << "介绍信号"
                            << "说明：介绍信编号只有在帐套第一张介绍信输入时需要\r    录入初始编号，如：2009001,"
                               "以后软件将自动累加编号";
    QTest::newRow("no hint") << "CBXManCount"
                             << "兹介绍人数："
                             << "兹介绍人数" << QString();
    QTest::newRow("blanks in the label") << "CBXAuditing"
                                         << "审 批 人 ："
                                         << "审批人"
                                         << "说明：请输入当前介绍信本公司审批人。";
    QTest::newRow("wide blanks") << "ComBoxStatus"
                                 << "状    态："
                                 << "状态"
                                 << "说明：请输入当前介绍信是开具还是预留。";
    QTest::newRow("not stored") << "cxSpinDateDay"
                                << "有效期(天)："
                                << "有效期(天)" << period;
    QTest::newRow("picker") << "DateRefEnd"
                            << "作废日期："
                            << "作废日期" << period;
    QTest::newRow("fee with its unit") << "TxtSignUpCost"
                                       << "报名费用："
                                       << "报名费用"
                                       << "说明：请输入当前介绍信应收的报名费用。";
    QTest::newRow("total") << "TxtCountCost"
                           << "金额合计："
                           << "金额合计" << QString();
    QTest::newRow("memo in its box") << "RefMemo"
                                     << "备注"
                                     << "备注"
                                     << "提示：请在此处写下当前介绍信的一些信息。";
}

// Every control is named by its label without colon and blanks, and carries its hint.
void TestLetters::editorLabelsNamesAndHints()
{
    QFETCH(QString, control);
    QFETCH(QString, label);
    QFETCH(QString, name);
    QFETCH(QString, hint);
    Fixture f;
    CurrentSession().letters.id = makeSet(f, 2009, "浙江建工");
    TADOClass letters;
    LetterStore::openSet(letters, CurrentSession().letters.id);
    TFrmAddEditRef e(CurrentSession(), letters.Query, 1);
    auto *w = e.findChild<QWidget *>(control);
    QVERIFY(w);
    // The label is the one whose buddy is the control, or the box around a fee and its unit;
    // the memo has its group box's title instead.
    QString shown;
    // The loop keeps the last label whose buddy is the control or the control's parent box, where
    // a fee sits beside its unit.
    for (const QLabel *l : e.findChildren<QLabel *>())
        if (l->buddy() && (l->buddy() == w || l->buddy() == w->parentWidget()))
            shown = l->text();
    // The memo has no buddy label, so the title of its group box is taken instead.
    if (shown.isEmpty())
        if (const auto *box = qobject_cast<const QGroupBox *>(w->parentWidget()))
            shown = box->title();
    QCOMPARE(shown, label);
    QCOMPARE(w->accessibleName(), name);
    QCOMPARE(w->toolTip(), hint);
}

// Each row fills the editor and expects OK to be refused with one message. setText skips the fee
// key filter, so texts the filter would block, such as "12元", reach the check made on OK.
void TestLetters::editorRefusesBadInput_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("unit");
    QTest::addColumn<QString>("number");
    QTest::addColumn<QString>("signUp");
    QTest::addColumn<QString>("other");
    QTest::addColumn<QString>("message");
    const QString names = "错误：\r1：建设单位和工程名称不能为空。\r2：建设单位和工程名称不能相同。";
    const QString number = "错误：介绍信编号必须是整数，如：2009001，请重新输入。";
    QTest::newRow("no project") << ""
                                << "建设局"
                                << "1"
                                << ""
                                << "" << names;
    // A unit of only blanks counts as empty.
    QTest::newRow("blank unit") << "工程"
                                << "   "
                                << "1"
                                << ""
                                << "" << names;
    QTest::newRow("same texts") << "同名"
                                << "同名"
                                << "1"
                                << ""
                                << "" << names;
    // The set has no letters, so an empty number cannot be counted on and is refused.
    QTest::newRow("no first number") << "工程"
                                     << "建设局"
                                     << ""
                                     << ""
                                     << "" << number;
    QTest::newRow("first number not whole") << "工程"
                                            << "建设局"
                                            << "2009.1"
                                            << ""
                                            << "" << number;
    QTest::newRow("first number with letters") << "工程"
                                               << "建设局"
                                               << "NO2009"
                                               << ""
                                               << "" << number;
    QTest::newRow("two points") << "工程"
                                << "建设局"
                                << "1"
                                << "1.2.3"
                                << ""
                                << "错误：报名费用“1.2.3”不是有效的金额，请重新输入。";
    QTest::newRow("lone point") << "工程"
                                << "建设局"
                                << "1"
                                << ""
                                << "."
                                << "错误：其它费用“.”不是有效的金额，请重新输入。";
    QTest::newRow("pasted letters") << "工程"
                                    << "建设局"
                                    << "1"
                                    << "12元"
                                    << ""
                                    << "错误：报名费用“12元”不是有效的金额，请重新输入。";
}

// A refused OK leaves the editor open, stores no row, and shows one message with the short
// caption.
void TestLetters::editorRefusesBadInput()
{
    QFETCH(QString, name);
    QFETCH(QString, unit);
    QFETCH(QString, number);
    QFETCH(QString, signUp);
    QFETCH(QString, other);
    QFETCH(QString, message);
    Fixture f;
    MessageRecorder rec;
    login();
    const int set = makeSet(f, 2009, "浙江建工");
    ModalDriver d;
    bool closed = true;
    inRegister(d, set, [&](TFrmReferral *reg) {
        editorStep(
            d,
            [&](TFrmAddEditRef *e) {
                e->TxtName->setText(name);
                e->TxtUnit->setText(unit);
                e->TxtNumber->setText(number);
                e->TxtSignUpCost->setText(signUp);
                e->TxtElseCost->setText(other);
            },
            &closed);
        reg->dxBarAddRef->trigger();
        QCOMPARE(reg->cxGridRefItem->rowCount(), 0);
    });
    QVERIFY(!closed);
    QCOMPARE(rec.texts(), QStringList{message});
    QCOMPARE(rec.last().caption, QString("提示"));
    QCOMPARE(f.scalar("SELECT count(*) FROM R_RefList").toInt(), 0);
}

// A bad fee in a changed letter keeps the editor open with every typed text. The stored letter
// keeps its old name and fee.
void TestLetters::badFeeInModifyKeepsTheLetter()
{
    Fixture f;
    MessageRecorder rec;
    login();
    const int set = makeSet(f, 2009, "浙江建工");
    addLetter(f, set, 7, "甲", "2009-05-01", {{"SignUpCost", 10}, {"CountCost", 10}});
    ModalDriver d;
    inRegister(d, set, [&](TFrmReferral *reg) {
        d.then<TFrmAddEditRef>([](TFrmAddEditRef *e) {
            e->show();
            e->TxtName->setText("改过的名字");
            e->TxtSignUpCost->setText("1.2.3");
            e->BtnOK->click();
            [&] {
                QCOMPARE(e->result(), int(QDialog::Rejected));
                QCOMPARE(e->TxtSignUpCost->text(), QString("1.2.3")); // what was typed stays
                QCOMPARE(e->TxtName->text(), QString("改过的名字"));
            }();
            return e->result();
        });
        reg->dxBarModifiyRef->trigger();
        QCOMPARE(cell(reg->cxGridRefItem, 0, "ProjectName"), QString("甲"));
    });
    QCOMPARE(rec.texts(), QStringList{"错误：报名费用“1.2.3”不是有效的金额，请重新输入。"});
    QCOMPARE(f.rows("SELECT ProjectName, SignUpCost FROM R_RefList"), (QList<QVariantList>{{"甲", 10.0}}));
}

// The editor is made on the heap and deleted by hand at the end, after its key handling is tested.
void TestLetters::feeKeysAndTotal()
{
    Fixture f;
    MessageRecorder rec;
    CurrentSession().letters.id = makeSet(f, 2009, "浙江建工");
    TADOClass letters;
    LetterStore::openSet(letters, CurrentSession().letters.id);
    auto *e = new TFrmAddEditRef(CurrentSession(), letters.Query, 1);
    e->show();
    QCOMPARE(e->TxtCountCost->text(), QString()); // no fee typed: no total
    // The key filter keeps digits and points and drops the letter, the minus and the comma. "125."
    // reads as 125, so the total is 125.00.
    typeInto(e->TxtSignUpCost, "1a2-,5.");
    QCOMPARE(e->TxtSignUpCost->text(), QString("125."));
    QCOMPARE(e->TxtCountCost->text(), QString("125.00"));
    // Two backspaces remove the point and the 5, leaving 12 and a total of 12.00.
    QTest::keyClick(e->TxtSignUpCost, Qt::Key_Backspace);
    QTest::keyClick(e->TxtSignUpCost, Qt::Key_Backspace);
    QCOMPARE(e->TxtSignUpCost->text(), QString("12"));
    QCOMPARE(e->TxtCountCost->text(), QString("12.00"));
    // Ctrl+V is discarded like any other control key.
    QGuiApplication::clipboard()->setText("999");
    // Ctrl+V is dropped with the other control keys, so the clipboard's 999 never arrives.
    QTest::keyClick(e->TxtElseCost, Qt::Key_V, Qt::ControlModifier);
    QCOMPARE(e->TxtElseCost->text(), QString());
    typeInto(e->TxtElseCost, "0.5");
    QCOMPARE(e->TxtCountCost->text(), QString("12.50"));
    // The key filter lets several points through; the total reads such a text as 0.
    typeInto(e->TxtElseCost, ".1");
    QCOMPARE(e->TxtElseCost->text(), QString("0.5.1"));
    QCOMPARE(e->TxtCountCost->text(), QString("12.00"));
    delete e;
    QCOMPARE(rec.count(), 0);
}

// The end date is the start date plus the days in the spin box, recomputed whenever either
// changes.
void TestLetters::validityAndExpiry()
{
    Fixture f;
    MessageRecorder rec;
    CurrentSession().letters.id = makeSet(f, 2009, "浙江建工");
    TADOClass letters;
    LetterStore::openSet(letters, CurrentSession().letters.id);
    TFrmAddEditRef e(CurrentSession(), letters.Query, 1);
    e.show();
    QCOMPARE(e.cxSpinDateDay->value(), 30);
    e.DateRefStart->setDate(QDate(2009, 2, 1));
    // February 2009 has 28 days: Feb 1 plus 27 days is Feb 28, and 3 more is Mar 3.
    QCOMPARE(e.DateRefEnd->date(), QDate(2009, 3, 3));
    e.cxSpinDateDay->setValue(0);
    // 0 days ends the letter on its start day.
    QCOMPARE(e.DateRefEnd->date(), QDate(2009, 2, 1));
    e.cxSpinDateDay->setValue(365);
    // No Feb 29 lies between 2009-02-01 and 2010-02-01, so 365 days lands on the same date a year
    // later.
    QCOMPARE(e.DateRefEnd->date(), QDate(2010, 2, 1));
    // The end date is only derived, so its picker is disabled.
    QVERIFY(!e.DateRefEnd->isEnabled());
    QCOMPARE(e.DateRefStart->displayFormat(), QString("yyyy年MM月dd日"));
    QCOMPARE(rec.count(), 0);
}

// Opening a stored letter fills every field from its row. OK writes the changes back and keeps its
// number, set and void mark.
void TestLetters::modifyShowsAndStoresTheLetter()
{
    Fixture f;
    MessageRecorder rec;
    login();
    const int set = makeSet(f, 2009, "浙江建工");
    addLetter(f, set, 2009001, "甲", "2009-05-01");
    addLetter(f, set, 2009002, "乙", "2009-03-01",
              {{"DateEnd", "2009-03-31"},
               {"Introducer", "孙六"},
               {"Memo", "第一行\n第二行"},
               {"SignUpCost", 12.5},
               {"CountCost", 12.5},
               {"Status", "预留"},
               {"IntUserCount", "叁"},
               {"BlankOut", 1}});
    ModalDriver d;
    inRegister(d, set, [&](TFrmReferral *reg) {
        reg->RefList()->MoveTo(1);
        d.then<TFrmAddEditRef>([](TFrmAddEditRef *e) {
            e->show();
            [&] {
                QCOMPARE(e->windowTitle(), QString("修改介绍信"));
                QCOMPARE(e->TxtNumber->text(), QString("2009002"));
                QVERIFY(!e->TxtNumber->isEnabled());
                QCOMPARE(e->DateRefStart->date(), QDate(2009, 3, 1));
                QCOMPARE(e->DateRefEnd->date(), QDate(2009, 3, 31));
                // The days shown are derived from the stored dates: March 1 to March 31 is 30.
                QCOMPARE(e->cxSpinDateDay->value(), 30);
                QCOMPARE(e->RefMemo->toPlainText(), QString("第一行\n第二行"));
                QCOMPARE(e->TxtSignUpCost->text(), QString("12.5"));
                QCOMPARE(e->ComBoxStatus->currentText(), QString("预留"));
                QCOMPARE(e->CBXManCount->currentText(), QString("叁"));
            }();
            // The same project as the other letter: no question when changing.
            e->TxtName->setText("甲");
            // 10 days from March 1 stores March 11 as the new end date.
            e->cxSpinDateDay->setValue(10);
            // A fee cleared in the editor is stored as NULL, and the sign-up footer drops to the
            // bare unit.
            e->TxtSignUpCost->clear();
            e->BtnOK->click();
            return e->result();
        });
        reg->dxBarModifiyRef->trigger();
        QCOMPARE(cell(reg->cxGridRefItem, 1, "ProjectName"), QString("甲"));
        QCOMPARE(footer(reg->cxGridRefItem, "SignUpCost"), QString("元"));
    });
    QCOMPARE(rec.count(), 0);
    // A fee emptied stores nothing; the number, set and void mark stay.
    QCOMPARE(f.rows("SELECT RefNumber, ProjectName, DateEnd, SignUpCost IS NULL, BlankOut, ItemID FROM R_RefList"
                    " WHERE RefNumber=2009002"),
             (QList<QVariantList>{{2009002, "甲", "2009-03-11", 1, 1, set}}));
}

void TestLetters::unreadableStoredNumberIsSaid()
{
    // On a server the number column cannot hold text, so this case only exists in the file
    // database.
    if (Fixture::server())
        QSKIP("a text in the number column comes from another tool writing the data file; the server's column refuses "
              "it");
    Fixture f;
    MessageRecorder rec;
    login();
    const int set = makeSet(f, 2009, "浙江建工");
    // The set's only letter has a text number, so no next number can be counted.
    f.insert("R_RefList", {{"ItemID", set}, {"RefNumber", "第7号"}, {"ProjectName", "旧"}, {"BuildUnits", "旧单位"}});
    ModalDriver d;
    inRegister(d, set, [&](TFrmReferral *reg) {
        editorStep(d, [](TFrmAddEditRef *e) {
            [&] {
                QVERIFY(e->TxtNumber->isEnabled());
                // With nothing counted, the number field is enabled and empty for a number typed
                // by hand. The message is shown once, before the editor.
                QCOMPARE(e->TxtNumber->text(), QString());
            }();
            e->TxtNumber->setText("8");
            e->TxtName->setText("新");
            e->TxtUnit->setText("新单位");
        });
        reg->dxBarAddRef->trigger();
        QCOMPARE(reg->cxGridRefItem->rowCount(), 2);
    });
    QCOMPARE(rec.texts(),
             QStringList{"本帐套最大的介绍信编号“第7号”不是整数，软件不能自动累加编号，请手工输入本张介绍信的编号。"});
    // The typed 8 is stored as the number.
    QCOMPARE(f.scalar("SELECT RefNumber FROM R_RefList WHERE ProjectName='新'").toInt(), 8);
}

// Numbers in use are checked again when OK is pressed, for counted and typed numbers alike.
void TestLetters::numberTakenMeanwhile()
{
    Fixture f;
    MessageRecorder rec;
    login();
    const int set = makeSet(f, 2009, "浙江建工");
    const int other = makeSet(f, 2009, "别的公司");
    ModalDriver d;
    // A counted number another clerk used while the editor was open: the next free one,
    // and the clerk is told the number the letter got.
    inRegister(d, set, [&](TFrmReferral *reg) {
        editorStep(d, [&](TFrmAddEditRef *e) {
            [&] { QCOMPARE(e->TxtNumber->text(), QString()); }();
            e->TxtNumber->setText("2009001");
            e->TxtName->setText("第一张");
            e->TxtUnit->setText("建设局");
        });
        // The slot is called directly instead of through its action.
        reg->dxBarAddRefClick();
        editorStep(d, [&](TFrmAddEditRef *e) {
            [&] { QCOMPARE(e->TxtNumber->text(), QString("2009002")); }();
            // Two letters are written from outside while the editor shows 2009002, so 2009002 and
            // 2009003 are already taken at OK.
            addLetter(f, set, 2009002, "他开的", "2009-05-10");
            addLetter(f, set, 2009003, "他又开的", "2009-05-10");
            e->TxtName->setText("我开的");
            e->TxtUnit->setText("建设局");
        });
        reg->dxBarAddRefClick();
        QCOMPARE(reg->RefList()->AsString("ProjectName"), QString("我开的"));
        // The letter is saved under the next free number, 2009004, and becomes the register's
        // current letter.
        QCOMPARE(reg->RefList()->AsString("RefNumber"), QString("2009004"));
    });
    const qint64 stored = f.scalar("SELECT RefNumber FROM R_RefList WHERE ProjectName='我开的'").toLongLong();
    QCOMPARE(stored, 2009004);
    // One message names both numbers, so the clerk learns the number actually used.
    QCOMPARE(rec.texts(), QStringList{"介绍信编号 2009002 已被其他用户使用，本张介绍信已改用编号 2009004 保存。"});
    QCOMPARE(rec.last().caption, QString("提示"));
    rec.clear();

    // A first number typed by hand that another clerk took: refused, the editor stays
    // open with what was typed, and a free number is stored.
    inRegister(d, other, [&](TFrmReferral *reg) {
        d.then<TFrmAddEditRef>([&](TFrmAddEditRef *e) {
            e->show();
            e->TxtNumber->setText("1");
            e->TxtName->setText("手工编号");
            e->TxtUnit->setText("建设局");
            // The typed first number 1 is taken from outside before OK.
            addLetter(f, other, 1, "他的第一张", "2009-05-10");
            e->BtnOK->click();
            [&] {
                QCOMPARE(e->result(), int(QDialog::Rejected));
                QCOMPARE(rec.texts(), QStringList{"错误：介绍信编号 1 已经被使用，请重新输入。"});
                QCOMPARE(e->TxtName->text(), QString("手工编号"));
                QCOMPARE(reg->cxGridRefItem->rowCount(), 0);
            }();
            // A free number typed by hand is then accepted.
            e->TxtNumber->setText("2");
            e->BtnOK->click();
            return e->result();
        });
        reg->dxBarAddRefClick();
        QCOMPARE(column(reg->cxGridRefItem, "RefNumber"), QStringList{"2"});
    });
    QCOMPARE(f.rows("SELECT RefNumber, ProjectName FROM R_RefList WHERE ItemID=? ORDER BY RefNumber", {other}),
             (QList<QVariantList>{{1, "他的第一张"}, {2, "手工编号"}}));
    // Only the refusal was shown; storing number 2 raised no message.
    QCOMPARE(rec.count(), 1);
}

// On OK a change to a stored letter is checked against what is stored now. The expected messages
// are taken from Dataset's own texts.
void TestLetters::letterChangedOrDeletedMeanwhile()
{
    Fixture f;
    MessageRecorder rec;
    login();
    const int set = makeSet(f, 2009, "浙江建工");
    addLetter(f, set, 1, "甲", "2009-05-01", {{"Introducer", "张三"}});
    addLetter(f, set, 2, "乙", "2009-05-02", {{"Introducer", "李四"}});
    const QString stale = Dataset::StaleText(), gone = Dataset::DeletedText();
    ModalDriver d;
    inRegister(d, set, [&](TFrmReferral *reg) {
        // Another clerk changes the memo while this one changes the introducer: both stay.
        d.then<TFrmAddEditRef>([&](TFrmAddEditRef *e) {
            e->show();
            e->TxtMan->setText("王五");
            // Another user changes only the memo; saving the introducer keeps both changes and
            // raises no message.
            f.exec("UPDATE R_RefList SET Memo='他的备注' WHERE RefNumber=1");
            e->BtnOK->click();
            [&] {
                QCOMPARE(e->result(), int(QDialog::Accepted));
                QCOMPARE(rec.count(), 0);
                QCOMPARE(f.rows("SELECT Introducer, Memo FROM R_RefList WHERE RefNumber=1"),
                         (QList<QVariantList>{{"王五", "他的备注"}}));
            }();
            return int(QDialog::Accepted);
        });
        reg->dxBarModifiyRef->trigger();
        QCOMPARE(cell(reg->cxGridRefItem, 0, "Memo"), QString("他的备注"));
        // Both change the introducer: refused, then the letter is deleted meanwhile.
        d.then<TFrmAddEditRef>([&](TFrmAddEditRef *e) {
            e->show();
            e->TxtMan->setText("赵六");
            // Another user changes the same column. The save is refused with the stale message,
            // and the grid reloads their value.
            f.exec("UPDATE R_RefList SET Introducer='他改的' WHERE RefNumber=1");
            e->BtnOK->click();
            [&] {
                QCOMPARE(e->result(), int(QDialog::Rejected));
                QCOMPARE(rec.texts(), QStringList{stale});
                QCOMPARE(rec.last().caption, QString("施工经营管理系统"));
                QCOMPARE(cell(reg->cxGridRefItem, 0, "Introducer"), QString("他改的"));
                QCOMPARE(f.rows("SELECT Introducer, Memo FROM R_RefList WHERE RefNumber=1"),
                         (QList<QVariantList>{{"他改的", "他的备注"}}));
            }();
            // The letter is then deleted from outside. Each further OK is refused with the deleted
            // message, and the other letter stays.
            f.exec("DELETE FROM R_RefList WHERE RefNumber=1");
            e->BtnOK->click();
            e->BtnOK->click(); // again: still refused, the next letter is not touched
            [&] {
                QCOMPARE(e->result(), int(QDialog::Rejected));
                QCOMPARE(rec.texts(), (QStringList{stale, gone, gone}));
                QCOMPARE(column(reg->cxGridRefItem, "ProjectName"), QStringList{"乙"});
            }();
            return int(QDialog::Rejected);
        });
        reg->dxBarModifiyRef->trigger();
        // Opening the editor on a letter deleted meanwhile says so instead.
        f.exec("DELETE FROM R_RefList WHERE RefNumber=2");
        reg->dxBarModifiyRef->trigger();
        QCOMPARE(reg->cxGridRefItem->rowCount(), 0);
    });
    QCOMPARE(rec.texts().last(), QString("这张介绍信已被其他用户删除。"));
    // Only the two editors opened; the third command showed a message in place of an editor.
    QCOMPARE(d.shown(), (QStringList{"FrmReferral", "FrmAddEditRef", "FrmAddEditRef"}));
    QCOMPARE(f.scalar("SELECT count(*) FROM R_RefList").toInt(), 0);
}

// Double quotes in a project name are compared and searched as ordinary characters.
void TestLetters::quotesAreOrdinaryText()
{
    Fixture f;
    MessageRecorder rec;
    login();
    const int set = makeSet(f, 2009, "浙江建工");
    const QString quoted = "\"东湖\"1号楼";
    addLetter(f, set, 1, quoted, "2009-05-01", {{"Introducer", "孙六"}});
    addLetter(f, set, 2, "\"东湖\"", "2009-05-01");
    ModalDriver d;
    inRegister(d, set, [&](TFrmReferral *reg) {
        // The name exactly matches the first letter, so the duplicate question appears. No keeps
        // the editor open and stores nothing.
        rec.answer(MsgAnswer::No);
        editorStep(d, [&](TFrmAddEditRef *e) {
            e->TxtName->setText(quoted);
            e->TxtUnit->setText("单位");
        });
        reg->dxBarAddRef->trigger();
        QCOMPARE(reg->cxGridRefItem->rowCount(), 2);
        d.then<TFrmFind>([](TFrmFind *w) {
            w->ComBoxZD->setCurrentText("工程名称");
            // The quoted keyword with "1" matches only the first letter, not the bare quoted name
            // of the second.
            w->TxtFindtext->setText("\"东湖\"1");
            w->BtnOK->click();
            [&] { QCOMPARE(column(w->cxGridFind, "RefNumber"), QStringList{"1"}); }();
            return int(QDialog::Rejected);
        });
        reg->dxBarFind->trigger();
    });
    // Only one duplicate question was raised, for the first letter. The quoted name appears in it
    // verbatim.
    QCOMPARE(rec.texts(),
             QStringList{"工程名称：" + quoted
                         + "\r\r此介绍信于：2009-05-01 兹介绍人：孙六\n\n"
                           "已经开具？您真的想开具一张重复的介绍信吗？"});
}

// Keyword search in the open set: the keyword may match anywhere in the chosen column, and the
// other set's letters never appear.
void TestLetters::searchByKeyword()
{
    Fixture f;
    MessageRecorder rec;
    login();
    const int set = makeSet(f, 2009, "浙江建工");
    const int other = makeSet(f, 2009, "别的");
    addLetter(f, set, 1, "甲", "2009-05-01", {{"Auditing", "张审批"}, {"Memo", "50%定金"}});
    addLetter(f, set, 2, "乙", "2009-05-02", {{"Auditing", "李审批"}, {"Memo", "500定金"}});
    addLetter(f, set, 3, "丙", "2009-05-03", {{"Auditing", "老张"}, {"ArtPerson", "王 "}, {"SignUpCost", 30}});
    addLetter(f, other, 4, "丁", "2009-05-03", {{"Auditing", "张审批"}});
    ModalDriver d;
    inRegister(d, set, [&](TFrmReferral *reg) {
        d.then<TFrmFind>([&](TFrmFind *w) {
            w->show();
            [&] {
                QCOMPARE(w->windowTitle(), QString("查找介绍信"));
                // No field is chosen at first, and the date pickers stay disabled on today's date.
                QCOMPARE(w->ComBoxZD->currentIndex(), -1);
                QVERIFY(!w->DatePStart->isEnabled());
                QCOMPARE(w->DatePStart->date(), QDate(2009, 5, 10));
                auto search = [&](const QString &field, const QString &keyword) {
                    w->ComBoxZD->setCurrentText(field);
                    w->TxtFindtext->setText(keyword);
                    w->BtnOK->click();
                    return column(w->cxGridFind, "RefNumber");
                };
                // "张" is found at the start of one approver's name and at the end of another.
                // Letter 4 also matches but belongs to the other set.
                QCOMPARE(search("审批人", "张"), (QStringList{"1", "3"}));
                QCOMPARE(footer(w->cxGridFind, "RefNumber"), QString("共：2条"));
                QCOMPARE(footer(w->cxGridFind, "SignUpCost"), QString("30元"));
                // Typed % and _ are wildcards; the keyword is not trimmed.
                QCOMPARE(search("备注", "50%定"), (QStringList{"1", "2"}));
                // _ matches exactly one character, so "5_%定" finds both memos.
                QCOMPARE(search("备注", "5_%定"), (QStringList{"1", "2"}));
                QCOMPARE(search("委托人", "王 "), QStringList{"3"});
                // The keyword keeps its blanks, so " 王" misses the stored "王 ". The not-found
                // message is shown and the footer count drops to 0.
                QCOMPARE(search("委托人", " 王"), QStringList{});
                QCOMPARE(rec.texts(), QStringList{"满足你查找条件的介绍信没有找到？"});
                QCOMPARE(footer(w->cxGridFind, "RefNumber"), QString("共：0条"));
                rec.clear();
                // Empty or blank keywords run nothing.
                search("工程名称", "甲");
                // A blank or empty keyword shows its own message and runs no search. The grid
                // keeps the last result, letter 1.
                QCOMPARE(search("工程名称", "  "), QStringList{"1"});
                QCOMPARE(search("工程名称", ""), QStringList{"1"});
                QCOMPARE(
                    rec.texts(),
                    (QStringList{"\"关键字\"不能为空，请重新输入后再试？", "\"关键字\"不能为空，请重新输入后再试？"}));
            }();
            return int(QDialog::Rejected);
        });
        reg->dxBarFind->trigger();
    });
    QCOMPARE(d.pending(), 0);
}

// The date range runs on the letters' start dates and includes both ends.
void TestLetters::searchByDatesAndMessages()
{
    Fixture f;
    MessageRecorder rec;
    login();
    const int set = makeSet(f, 2009, "浙江建工");
    addLetter(f, set, 1, "四月底", "2009-04-30");
    addLetter(f, set, 2, "五月一日", "2009-05-01");
    addLetter(f, set, 3, "五月底", "2009-05-31");
    addLetter(f, set, 4, "六月", "2009-06-01");
    ModalDriver d;
    inRegister(d, set, [&](TFrmReferral *reg) {
        d.then<TFrmFind>([&](TFrmFind *w) {
            w->show();
            [&] {
                // No field chosen and never searched: nothing runs, nothing found.
                w->TxtFindtext->setText("五");
                // With no field chosen nothing runs, and the not-found message is shown.
                w->BtnOK->click();
                QCOMPARE(rec.texts(), QStringList{"满足你查找条件的介绍信没有找到？"});
                w->ComBoxZD->setCurrentText("工程名称");
                w->ChBDate->click();
                // Ticking the date box clears the field and the keyword and enables both pickers.
                QCOMPARE(w->ComBoxZD->currentIndex(), -1);
                QCOMPARE(w->TxtFindtext->text(), QString());
                QVERIFY(w->DatePStart->isEnabled() && w->DatePEnd->isEnabled());
                w->DatePStart->setDate(QDate(2009, 5, 1));
                w->DatePEnd->setDate(QDate(2009, 5, 31));
                w->BtnOK->click();
                // May 1 and May 31 are inside the range; April 30 and June 1 are outside.
                QCOMPARE(column(w->cxGridFind, "ProjectName"), (QStringList{"五月一日", "五月底"}));
                // A search that finds letters adds no message.
                QCOMPARE(rec.count(), 1);
                // A start after the end finds nothing.
                w->DatePStart->setDate(QDate(2009, 6, 2));
                w->BtnOK->click();
                QCOMPARE(w->cxGridFind->rowCount(), 0);
                QCOMPARE(rec.count(), 2);
                // Unticking keeps field and keyword as they are.
                w->ComBoxZD->setCurrentText("备注");
                // Unticking only disables the pickers and leaves the chosen field as it is.
                w->ChBDate->click();
                QVERIFY(!w->DatePStart->isEnabled());
                QCOMPARE(w->ComBoxZD->currentText(), QString("备注"));
            }();
            return int(QDialog::Rejected);
        });
        reg->dxBarFind->trigger();
    });
    QCOMPARE(d.pending(), 0);
}

// A double click in the search results makes that letter the register's current row.
void TestLetters::searchDoubleClickMovesTheRegister()
{
    Fixture f;
    MessageRecorder rec;
    login();
    const int set = makeSet(f, 2009, "浙江建工");
    for (int i = 1; i <= 5; ++i)
        addLetter(f, set, 2009000 + i, QString("工程%1").arg(i), "2009-05-01");
    ModalDriver d;
    inRegister(d, set, [&](TFrmReferral *reg) {
        QCOMPARE(reg->RefList()->currentRow(), 0);
        d.then<TFrmFind>([](TFrmFind *w) {
            w->show();
            w->ComBoxZD->setCurrentText("工程名称");
            w->TxtFindtext->setText("工程4");
            w->BtnOK->click();
            emit w->cxGridFind->cellDoubleClicked(0, "ProjectName");
            return int(QDialog::Rejected);
        });
        reg->dxBarFind->trigger();
        QCOMPARE(reg->RefList()->AsString("RefNumber"), QString("2009004"));
        // 2009004 is the fourth letter, so the register sits at row 3.
        QCOMPARE(reg->RefList()->currentRow(), 3);
    });
    QCOMPARE(rec.count(), 0);
}

// QTEST_MAIN builds the application object and runs every slot. The moc include is needed for the
// Q_OBJECT class declared in this .cpp.
QTEST_MAIN(TestLetters)
#include "test_letters.moc"
