// Whatever a user types or pastes: the editors of letters, staff and users store it
// exactly as typed, never crash, and their number fields refuse what is not a number.
#include "TestSession.h"
#include "AddEditBReg.h"
#include "AddEditBid.h"
#include "BidBuild.h"
#include "BidRegister.h"
#include "EmpInfo.h"
#include "Modal.h"
#include "FrmClass.h"
#include "LetterTestParts.h"
#include "MessageRecorder.h"
#include "Database.h"
#include "PassHash.h"
#include "PgTest.h"
#include "ServerRoles.h"
#include "TestConnection.h"
#include "UserMg.h"
#include "WindowTestKit.h"
#include <QAction>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>

using namespace WindowTestKit;

namespace {
// The inputs tried in every text field.
const QList<std::pair<const char *, QString>> &inputs()
{
    // The list is built once and shared by every test. Each entry pairs a label for failure output
    // with the text typed into the fields.
    static const QList<std::pair<const char *, QString>> list = {
        {"emoji", QStringLiteral("工地👷🏽‍♀️🏗️ 安全帽🪖")},
        {"right to left", QStringLiteral("مشروع البناء עברית 123")},
        {"ten thousand", QString(9990, QChar(u'长')) + QStringLiteral("末尾的十个字符")},
        {"control", QStringLiteral("a") + QChar(0x01) + QChar(0x07) + QChar(0x1b) + QChar(0x7f) + QChar(0x200b) + "b"},
        {"backslash", QStringLiteral("\\")},
        {"quotes", QStringLiteral("'\"“”‘’「」")},
        {"sql", QStringLiteral("x'; DROP TABLE R_RefList; --")},
        {"placeholders", QStringLiteral("%1 %s %n {n} [Page]")},
        {"surrogates", QStringLiteral("𠀀𪚥𰻞")}, // beyond the basic plane
    };
    return list;
}

// What the letter editor's number fields are given.
const QStringList &notNumbers()
{
    // None of these is a plain decimal number: full-width digits, an exponent, an Arabic-Indic
    // digit, a trailing emoji, a backslash, hex, nan and inf.
    static const QStringList list = {QStringLiteral("１２"), QStringLiteral("1e3"), QStringLiteral("٣"),
                                     QStringLiteral("12👷"),  QStringLiteral("\\"),  QStringLiteral("0x10"),
                                     QStringLiteral("nan"),  QStringLiteral("inf")};
    return list;
}

// The counter is only reported from cleanupTestCase; no test checks it.
int tried = 0; // inputs run through an editor, for the record
} // namespace

class TestBadInput : public QObject {
    Q_OBJECT
private slots:
    void letterEditorStoresAnyText();
    void letterNumberFieldsRefuseNonNumbers();
    void staffNamesStoredExactly();
    void userNamesAndPasswords();
    void bidRegistrationStoresAnyText();
    void bidEditorStoresTextAndRefusesNonNumbers();
    void cleanupTestCase() { qInfo("inputs tried: %d", tried); }
};

void TestBadInput::letterEditorStoresAnyText()
{
    for (const auto &[what, text] : inputs()) {
        // A fresh Fixture for each input keeps R_RefList at exactly one row per run.
        Fixture f;
        MessageRecorder rec;
        login();
        const int set = makeSet(f, 2009, "浙江建工");
        ModalDriver d;
        bool closed = false;
        // inRegister opens the letter register. editorStep fills the editor opened by the add
        // action and records in closed whether it was accepted.
        inRegister(d, set, [&](TFrmReferral *reg) {
            editorStep(
                d,
                [&](TFrmAddEditRef *e) {
                    e->TxtNumber->setText("7");
                    e->TxtName->setText(text);
                    e->TxtUnit->setText("单位" + text);
                    e->TxtMan->setText(text);
                    e->TxtSupply->setText(text);
                    e->RefMemo->setPlainText(text);
                },
                &closed);
            reg->dxBarAddRef->trigger();
        });
        ++tried;
        QVERIFY2(closed, what);
        QCOMPARE(rec.count(), 0);
        const auto rows = f.rows("SELECT ProjectName, BuildUnits, Introducer, Supply, Memo FROM R_RefList");
        QCOMPARE(rows.size(), 1);
        // Every text column must come back exactly as typed.
        QCOMPARE(rows[0], (QVariantList{text, "单位" + text, text, text, text}));
    }
}

void TestBadInput::letterNumberFieldsRefuseNonNumbers()
{
    // One fixture serves every attempt, so the final row count of 0 proves that no bad value was
    // saved.
    Fixture f;
    MessageRecorder rec;
    login();
    const int set = makeSet(f, 2009, "浙江建工");
    for (const QString &bad : notNumbers()) {
        for (const char *field : {"number", "fee"}) {
            ModalDriver d;
            // closed starts true, so the check below passes only if editorStep reports the editor
            // stayed open.
            bool closed = true;
            inRegister(d, set, [&](TFrmReferral *reg) {
                editorStep(
                    d,
                    [&](TFrmAddEditRef *e) {
                        e->TxtName->setText("工程");
                        e->TxtUnit->setText("建设局");
                        // Only one field is bad per attempt. The number case leaves the fee empty,
                        // and the fee case uses a valid number "1".
                        e->TxtNumber->setText(qstrcmp(field, "number") == 0 ? bad : "1");
                        // Pasted past the key filter: what a paste or a script could leave there.
                        e->TxtSignUpCost->setText(qstrcmp(field, "fee") == 0 ? bad : "");
                    },
                    &closed);
                reg->dxBarAddRef->trigger();
            });
            ++tried;
            QVERIFY2(!closed, qPrintable(bad));
            // The number message is fixed text, while the fee message quotes the rejected value.
            const QString expected = qstrcmp(field, "number") == 0
                ? QStringLiteral("错误：介绍信编号必须是整数，如：2009001，请重新输入。")
                : QStringLiteral("错误：报名费用“%1”不是有效的金额，请重新输入。").arg(bad);
            QCOMPARE(rec.last().text, expected);
        }
    }
    QCOMPARE(f.scalar("SELECT count(*) FROM R_RefList").toInt(), 0);
}

void TestBadInput::staffNamesStoredExactly()
{
    Fixture f;
    MessageRecorder rec;
    for (const auto &[what, text] : inputs()) {
        ModalDriver driver;
        // Adding in the staff window opens an editor dialog, which the second, untyped handler
        // fills.
        driver.then<TFrmEmpInfo>([](TFrmEmpInfo *w) {
            w->show();
            w->findChild<QAction *>("dxBarAdd")->trigger();
            w->hide();
            return int(QDialog::Accepted);
        });
        driver.then([text](QDialog *d) {
            d->findChild<QPlainTextEdit *>("Memo")->setPlainText(text);
            return int(QDialog::Accepted);
        });
        FrmClass::ShowEmpInfo(3); // 项目经理: E_XMJL
        ++tried;
        // The newest row by ID holds this input's name.
        QCOMPARE(f.scalar("SELECT Name FROM E_XMJL ORDER BY ID DESC LIMIT 1").toString(), text);
    }
    // The fixture is shared, so there is one row per input.
    QCOMPARE(f.scalar("SELECT count(*) FROM E_XMJL").toInt(), int(inputs().size()));
    QCOMPARE(rec.count(), 0);
}

void TestBadInput::userNamesAndPasswords()
{
    Fixture f;
    MessageRecorder rec;
    for (const auto &[what, text] : inputs()) {
        ModalDriver driver;
        driver.then<TFrmUserMg>([](TFrmUserMg *w) {
            w->findChild<QAction *>("dxBarAdd")->trigger();
            return int(QDialog::Accepted);
        });
        driver.then([text](QDialog *d) {
            d->findChild<QLineEdit *>("TxtUser")->setText(text);
            d->findChild<QLineEdit *>("txtnewpass")->setText(text);
            d->findChild<QLineEdit *>("txtenterpass")->setText(text);
            d->findChild<QPushButton *>("BtnOk")->click();
            return int(QDialog::Accepted);
        });
        FrmClass::ShowUserMg();
        ++tried;
        // Rows are looked up by the typed name, passed as a bound parameter.
        const auto rows = f.rows("SELECT Pass FROM I_SysUser WHERE Name=?", {text});
        if (Fixture::server()) {
            // A user is a role of that name: one the server cannot name (too long) is refused
            // with a message; any other signs in with the password as typed, less end blanks.
            if (ServerRoles::nameTooLong(text).isEmpty()) {
                QVERIFY2(rows.size() == 1, what);
                QVERIFY2(TestConnection(PgTest::withUser(Database::serverUri(), text, text.trimmed())).db.isOpen(),
                         what);
            } else {
                QVERIFY2(rows.isEmpty() && rec.texts().contains(ServerRoles::nameTooLong(text)), what);
            }
            continue;
        }
        // Without a server, every input must make exactly one user whose stored hash matches the
        // trimmed password.
        QVERIFY2(rows.size() == 1, what);
        // The password is kept as typed, less the blanks at its ends.
        QCOMPARE(CheckPassword(text.trimmed(), rows[0][0].toString()), PassCheck::Match);
    }
    // With a server, too-long names raise messages by design, so the message count is checked only
    // locally.
    if (!Fixture::server())
        QCOMPARE(rec.count(), 0);
}

namespace {
int makeBidSet(const Fixture &f)
{
    // makeBidSet stores the new set's id, year and name in the current session, which the bid
    // windows are launched with.
    CurrentSession().bids.id = int(
        f.insert("B_Item", {{"Year", 2009}, {"YearText", "2009年"}, {"ItemName", "浙江建工投标"}}));
    CurrentSession().bids.year = 2009;
    CurrentSession().bids.name = QStringLiteral("浙江建工投标");
    return CurrentSession().bids.id;
}
} // namespace

void TestBadInput::bidRegistrationStoresAnyText()
{
    for (const auto &[what, text] : inputs()) {
        Fixture f;
        MessageRecorder rec;
        login();
        makeBidSet(f);
        ModalDriver d;
        bool closed = false;
        d.then<TFrmBidRegister>([&](TFrmBidRegister *w) {
            w->show();
            // The editor handler is queued inside the register handler, before the add action
            // opens the editor.
            d.then<TFrmAddEditBReg>([&](TFrmAddEditBReg *e) {
                e->show();
                e->TxtNumber->setText(text);
                e->TxtName->setText(text);
                e->TxtUnit->setText("单位" + text);
                e->TxtBidAddres->setText(text);
                e->TxtArtPerson->setText(text);
                e->BidMemo->setPlainText(text);
                e->BtnOK->click();
                closed = e->result() == QDialog::Accepted;
                return e->result();
            });
            w->dxBarAddRef->trigger();
            // The register window itself is rejected once the editor has run.
            return int(QDialog::Rejected);
        });
        LaunchModal<TFrmBidRegister>(CurrentSession());
        ++tried;
        QVERIFY2(closed, what);
        QCOMPARE(rec.count(), 0);
        QCOMPARE(f.rows("SELECT GcCode, ProjectName, BuildUnits, BidAddres, ArtPerson, Memo FROM B_BidList"),
                 (QList<QVariantList>{{text, text, "单位" + text, text, text, text}}));
    }
}

void TestBadInput::bidEditorStoresTextAndRefusesNonNumbers()
{
    Fixture f;
    MessageRecorder rec;
    login();
    const int set = makeBidSet(f);
    // This single row is the one the modify action edits, with GcCost 10 as the value that must
    // survive.
    f.insert("B_BidList",
             {{"ItemID", set},
              {"GcCode", "A"},
              {"ProjectName", "甲"},
              {"BuildUnits", "建设局"},
              {"BidDate", "2009-05-01"},
              {"BidAffirm", 1},
              {"GcCost", 10}});
    // modify opens the bid window, edits the one row through the modify action and clicks OK. It
    // returns whether the editor was accepted, and a refused editor is rejected to close it.
    const auto modify = [&](const std::function<void(TFrmAddEditBid *)> &fill) {
        bool closed = false;
        ModalDriver d;
        d.then<TFrmBidBuild>([&](TFrmBidBuild *w) {
            w->show();
            d.then<TFrmAddEditBid>([&](TFrmAddEditBid *e) {
                e->show();
                fill(e);
                e->BtnOK->click();
                closed = e->result() == QDialog::Accepted;
                return closed ? int(QDialog::Accepted) : int(QDialog::Rejected);
            });
            w->dxBarModifiyRef->trigger();
            return int(QDialog::Rejected);
        });
        LaunchModal<TFrmBidBuild>(CurrentSession());
        ++tried;
        return closed;
    };
    for (const auto &[what, text] : inputs()) {
        QVERIFY2(modify([&](TFrmAddEditBid *e) {
                     e->TxtName->setText(text);
                     e->TxtUnit->setText("单位" + text);
                     e->BidMemo->setPlainText(text);
                 }),
                 what);
        // GcCost stays 10.0 because only text fields were changed.
        QCOMPARE(f.rows("SELECT ProjectName, BuildUnits, Memo, GcCost FROM B_BidList"),
                 (QList<QVariantList>{{text, "单位" + text, text, 10.0}}));
    }
    QCOMPARE(rec.count(), 0);
    for (const QString &bad : notNumbers()) {
        QVERIFY2(!modify([&](TFrmAddEditBid *e) { e->TxtGcCost->setText(bad); }), qPrintable(bad));
        // The message quotes the rejected value in the field's name.
        QCOMPARE(rec.last().text, QStringLiteral("错误：投标报价(万元)“%1”不是有效的金额，请重新输入。").arg(bad));
    }
    // No refused cost was stored.
    QCOMPARE(f.scalar("SELECT GcCost FROM B_BidList").toDouble(), 10.0);
}

QTEST_MAIN(TestBadInput)
#include "test_bad_input.moc"
