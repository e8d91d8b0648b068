/*
 * Edits one bond row through a shared list of field descriptions, m_fields, which EditorFields
 * uses to label, place, load, check and save the widgets. On first show, FormShow either sets
 * defaults for a new bond or loads the current row and remembers its key. OK runs checkBeforeSave,
 * then either appends a row tied to m_bidId or puts the remembered row into edit. It saves the
 * described fields and writes the two optional dates and the refund amount by hand before posting.
 * Any exception cancels the pending row and is rethrown, and the dialog closes only after a
 * successful post.
 */
#include "BondEdit.h"
#include "Clock.h"
#include "Dataset.h"
#include "ErrorHandler.h"
#include "FormUi.h"
#include "InputRules.h"
#include "Messages.h"
#include "OutcomeStore.h"
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QGroupBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
// Returns whatever ParseMoney left in v; if it never set v, the variant stays null, which the
// callers read as "no amount".
QVariant moneyOf(const QLineEdit *field)
{
    QVariant v;
    InputRules::ParseMoney(field->text(), &v);
    return v;
}

// Always returns false, so each check can end with `return refuse(...)` and stop at the first
// error shown.
bool refuse(const QString &why)
{
    Messages::info(QStringLiteral("错误：\r") + why);
    return false;
}
} // namespace

TFrmBondEdit::TFrmBondEdit(Session &session, Dataset *bonds, qint64 bidId, int mode, QWidget *parent)
    : QDialog(parent), m_session(session), m_bonds(bonds), m_bidId(bidId), m_mode(mode)
{
    FormUi::setupDialog(this, QStringLiteral("FrmBondEdit"), QString(), 560, 420);

    // Both combos start with the store's lists, but the field texts say a value may also be typed.
    CBXKind = FormUi::comboBox("CBXKind", OutcomeStore::bondKinds(), this);
    CBXForm = FormUi::comboBox("CBXForm", OutcomeStore::bondForms(), this);
    TxtAmount = FormUi::lineEdit("TxtAmount", this);
    TxtPaidTo = FormUi::lineEdit("TxtPaidTo", this);
    PaidDate = FormUi::datePicker("PaidDate", this);
    // All three pickers start at today, so an unticked date shows a sensible value once its box is
    // ticked.
    PaidDate->setDate(Clock::today());
    DueDate = FormUi::datePicker("DueDate", this);
    DueDate->setDate(Clock::today());
    RefundDate = FormUi::datePicker("RefundDate", this);
    RefundDate->setDate(Clock::today());
    TxtRefundAmount = FormUi::lineEdit("TxtRefundAmount", this);
    TxtMemo = new QPlainTextEdit(this);
    TxtMemo->setObjectName(QStringLiteral("TxtMemo"));
    ChkDue = new QCheckBox(QStringLiteral("有退还期限"), this);
    ChkDue->setObjectName(QStringLiteral("ChkDue"));
    ChkRefunded = new QCheckBox(QStringLiteral("已退还"), this);
    ChkRefunded->setObjectName(QStringLiteral("ChkRefunded"));

    // The two optional dates are stored by the editor itself (empty while unticked).
    m_fields = {
        {CBXKind, "BondKind", QStringLiteral("保证金类别"), QStringLiteral("说明：请选择或输入保证金的类别。")},
        {CBXForm, "BondForm", QStringLiteral("交纳形式"), QStringLiteral("说明：请选择或输入保证金的交纳形式。")},
        {TxtAmount, "Amount", QStringLiteral("金额(元)"), QStringLiteral("说明：请输入交纳的金额(单位：元)"),
         EditorField::Money},
        {TxtPaidTo, "PaidTo", QStringLiteral("收取单位"), QStringLiteral("说明：请输入保证金交给了谁。")},
        {PaidDate, "PaidDate", QStringLiteral("交纳日期"), QStringLiteral("说明：请输入交纳保证金的日期"),
         EditorField::Date},
        {DueDate, "DueDate", QStringLiteral("退还期限"), QStringLiteral("说明：应当退还保证金的日期"),
         EditorField::Unstored},
        {RefundDate, "RefundDate", QStringLiteral("退还日期"), QStringLiteral("说明：保证金实际退还的日期"),
         EditorField::Unstored},
        {TxtRefundAmount, "RefundAmount", QStringLiteral("退还金额(元)"),
         QStringLiteral("说明：实际退还的金额，空着表示全额退还(单位：元)"), EditorField::Money},
        {TxtMemo, "Memo", QStringLiteral("备注"), QStringLiteral("提示：请在此处写下这笔保证金的其他信息。")},
    };
    EditorFields::describe(m_fields);

    auto *box = new QGroupBox(QStringLiteral("保证金"), this);
    box->setObjectName(QStringLiteral("NxHeaderPanel1"));
    auto *g = new QGridLayout(box);
    g->setVerticalSpacing(4);
    const QString yuan = QStringLiteral("元");
    EditorFields::place(m_fields, g, 0, 0, CBXKind);
    EditorFields::place(m_fields, g, 0, 2, CBXForm);
    EditorFields::place(m_fields, g, 1, 0, TxtAmount, 1, FormUi::withUnit(TxtAmount, yuan));
    EditorFields::place(m_fields, g, 1, 2, PaidDate);
    EditorFields::place(m_fields, g, 2, 0, TxtPaidTo, 3);
    g->addWidget(ChkDue, 3, 0);
    g->addWidget(DueDate, 3, 1);
    g->addWidget(ChkRefunded, 4, 0);
    g->addWidget(RefundDate, 4, 1);
    EditorFields::place(m_fields, g, 4, 2, TxtRefundAmount, 1, FormUi::withUnit(TxtRefundAmount, yuan));
    g->setColumnStretch(1, 1);
    g->setColumnStretch(3, 1);
    auto *memo = new QGroupBox(QStringLiteral("备注"), this);
    memo->setObjectName(QStringLiteral("NxHeaderPanel2"));
    (new QVBoxLayout(memo))->addWidget(TxtMemo);

    FormUi::layoutEditor(this, QStringLiteral(":/images/bid-build.svg"),
                         QStringLiteral("此处可以登记、修改投标保证金。"), {{box, 0}, {memo, 1}}, &BtnOK, &BtnCancel);
    for (QLineEdit *money : {TxtAmount, TxtRefundAmount})
        InputRules::InstallMoneyKeyFilter(money);
    // Keeps each optional date and the refund amount usable only while its box is ticked; the
    // direct call below sets the starting state before any toggle.
    const auto follow = [this] {
        DueDate->setEnabled(ChkDue->isChecked());
        RefundDate->setEnabled(ChkRefunded->isChecked());
        TxtRefundAmount->setEnabled(ChkRefunded->isChecked());
    };
    connect(ChkDue, &QCheckBox::toggled, this, follow);
    connect(ChkRefunded, &QCheckBox::toggled, this, follow);
    follow();

    onSignal(BtnOK, &QPushButton::clicked, this, [this] { BtnOKClick(); });
    onSignal(BtnCancel, &QPushButton::clicked, this, [this] { reject(); });
    FormUi::onFirstShow(this, [this] { FormShow(); });
}

void TFrmBondEdit::FormShow()
{
    if (m_mode == 1) {
        setWindowTitle(QStringLiteral("新增保证金"));
        CBXKind->setCurrentText(OutcomeStore::bidBond());
        // A new bid bond is due the office's refund days after the outcome, once known.
        const QDate due = OutcomeStore::defaultDueDate(m_bidId);
        // An invalid date from the store leaves the box unticked, so the bond is saved with no due
        // date unless the user ticks it.
        ChkDue->setChecked(due.isValid());
        if (due.isValid())
            DueDate->setDate(due);
        return;
    }
    setWindowTitle(QStringLiteral("修改保证金"));
    // An empty dataset loads nothing and leaves m_key null; BtnOKClick then refuses to write.
    if (m_bonds->IsEmpty())
        return;
    // The key is kept so that saving edits the row that was loaded, wherever the dataset's cursor
    // is by then.
    m_key = m_bonds->KeyValue();
    EditorFields::load(m_fields, *m_bonds);
    for (auto [check, picker, column] :
         {std::tuple{ChkDue, DueDate, "DueDate"}, std::tuple{ChkRefunded, RefundDate, "RefundDate"}}) {
        // The stored value is read as text, trimmed and cut to its first ten characters, so a
        // value that carries a time still parses as an ISO date. Empty or unparsable text leaves
        // the box unticked and the picker at today.
        const QDate d = QDate::fromString(m_bonds->AsString(QLatin1String(column)).trimmed().left(10), Qt::ISODate);
        check->setChecked(d.isValid());
        if (d.isValid())
            picker->setDate(d);
    }
}

bool TFrmBondEdit::checkBeforeSave()
{
    if (CBXKind->currentText().trimmed().isEmpty())
        return refuse(QStringLiteral("保证金类别不能为空。"));
    // Every money text first, so a refused save writes nothing and keeps what was typed.
    if (!EditorFields::checkMoney(m_fields))
        return false;
    // Only reached after checkMoney passed, so a non-null result is a parsed amount.
    const QVariant amount = moneyOf(TxtAmount);
    // A missing amount or one of zero or less is refused, e.g. "0".
    if (amount.isNull() || amount.toDouble() <= 0)
        return refuse(QStringLiteral("金额(元)必须是大于零的金额。"));
    // The due date is compared only while ticked, because an unticked one is saved as null.
    if (ChkDue->isChecked() && DueDate->date() < PaidDate->date())
        return refuse(QStringLiteral("退还期限不能早于交纳日期。"));
    if (ChkRefunded->isChecked()) {
        if (RefundDate->date() < PaidDate->date())
            return refuse(QStringLiteral("退还日期不能早于交纳日期。"));
        const QVariant back = moneyOf(TxtRefundAmount);
        // An empty refund amount passes because saving treats it as a full refund. With an amount
        // of 5000, a refund of 6000 is refused and a refund of 5000 passes.
        if (!back.isNull() && back.toDouble() > amount.toDouble())
            return refuse(QStringLiteral("退还金额(元)不能大于金额(元)。"));
    } else if (!TxtRefundAmount->text().trimmed().isEmpty()) {
        // Typed text with the box unticked is refused rather than lost, since saving writes a null
        // refund amount whenever the box is unticked.
        return refuse(QStringLiteral("退还金额(元)只能在填写退还日期后填写。"));
    }
    return true;
}

void TFrmBondEdit::BtnOKClick()
{
    if (!checkBeforeSave())
        return;
    Dataset *q = m_bonds;
    if (m_mode == 1) {
        q->Append();
        // BidID ties the new row to its project; it is not among m_fields.
        q->SetField(QStringLiteral("BidID"), m_bidId);
    } else {
        // Nothing was loaded in FormShow, so nothing is written and the dialog stays open.
        if (q->IsEmpty())
            return;
        q->EditKey(m_key);
    }
    try {
        EditorFields::save(m_fields, *q);
        // An unticked date is stored as null, which is why both dates are Unstored in m_fields and
        // written here.
        q->SetField(QStringLiteral("DueDate"), ChkDue->isChecked() ? QVariant(DueDate->date()) : QVariant());
        q->SetField(QStringLiteral("RefundDate"), ChkRefunded->isChecked() ? QVariant(RefundDate->date()) : QVariant());
        // Refunded without an amount: refunded in full.
        QVariant back = moneyOf(TxtRefundAmount);
        // With the box ticked and no refund amount, e.g. an amount of 5000, the stored
        // RefundAmount becomes 5000.
        if (ChkRefunded->isChecked() && back.isNull())
            back = moneyOf(TxtAmount);
        q->SetField(QStringLiteral("RefundAmount"), ChkRefunded->isChecked() ? back : QVariant());
        q->Post();
    } catch (...) {
        // Cancel drops the half-written row so the dataset is not left in insert or edit state,
        // and the rethrow passes the error to the caller. accept is never reached, so the dialog
        // stays open.
        q->Cancel();
        throw;
    }
    accept();
}
