/*
 * Shows and saves one bid project's outcome record together with its list of bonds. The
 * constructor takes the project's ID and opening date from the current row of the list it is
 * given, then builds and places the fields. On first show, FormShow opens the outcome and the
 * bonds through OutcomeStore and loads the outcome row. OK writes the outcome row, and for a known
 * outcome also the bonds' due dates, inside one transaction. Adding, editing and deleting a bond
 * act directly on the bonds query that the grid shows. A bid ID of 0 leaves both queries unopened.
 */
#include "BidOutcome.h"
#include "ADOClass.h"
#include "BondEdit.h"
#include "Clock.h"
#include "DataGrid.h"
#include "Dataset.h"
#include "ErrorHandler.h"
#include "FormUi.h"
#include "InputRules.h"
#include "Messages.h"
#include "Modal.h"
#include "OutcomeStore.h"
#include "PubModule.h"
#include "Session.h"
#include "TransactionGuard.h"
#include <QComboBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace {
// Only the amount column gets a footer: it shows the sum of the listed bonds' amounts.
QList<GridColumn> bondColumns()
{
    const QString view = QStringLiteral("cxGridTableBonds");
    auto col = [&view](const char *field, const char16_t *caption, int width) {
        return FormUi::column(view, field, QString::fromUtf16(caption), width);
    };
    GridColumn amount = col("Amount", u"金额(元)", 80);
    amount.footer = GridColumn::Sum;
    amount.footerFormat = QStringLiteral("###.##");
    return {col("BondKind", u"类别", 80),         col("BondForm", u"形式", 60),    amount,
            col("PaidDate", u"交纳日期", 80),     col("DueDate", u"退还期限", 80), col("RefundDate", u"退还日期", 80),
            col("RefundAmount", u"退还金额", 70), col("PaidTo", u"收取单位", 120)};
}
} // namespace

// This entry is always index 0 of the outcome box. Every test for a known outcome is
// currentIndex() > 0, so nothing may be inserted before it.
QString TFrmBidOutcome::unknownText() { return QStringLiteral("(尚未知晓)"); }

TFrmBidOutcome::TFrmBidOutcome(Session &session, Dataset *list, QWidget *parent)
    : QDialog(parent), m_session(session), m_outcome(new TADOClass), m_bonds(new TADOClass)
{
    FormUi::setupDialog(this, QStringLiteral("FrmBidOutcome"), QStringLiteral("投标结果"), 700, 560);
    // With an empty list, m_bidId stays 0 and m_bidDate stays invalid. FormShow, BtnOKClick and
    // openBondEditor test the first; checkBeforeSave tests the second.
    if (!list->IsEmpty()) {
        m_bidId = list->AsInteger(QStringLiteral("ID"));
        m_bidDate = list->AsDate(QStringLiteral("BidDate"));
    }
    LblProject = new QLabel(this);
    LblProject->setObjectName(QStringLiteral("LblProject"));
    LblProject->setText(list->IsEmpty() ? QString()
                                        : list->AsString(QStringLiteral("GcCode")) + QStringLiteral("  ")
                                + list->AsString(QStringLiteral("ProjectName")));
    CBXOutcome = new QComboBox(this);
    CBXOutcome->setObjectName(QStringLiteral("CBXOutcome"));
    // The unknown entry comes first, followed by the outcome kinds in OutcomeStore's order.
    CBXOutcome->addItems(QStringList{unknownText()} + OutcomeStore::outcomeKinds());
    OutcomeDate = FormUi::datePicker("OutcomeDate", this);
    OutcomeDate->setDate(Clock::today());
    TxtWinUnit = FormUi::lineEdit("TxtWinUnit", this);
    TxtWinPrice = FormUi::lineEdit("TxtWinPrice", this);
    SpinRank = new QSpinBox(this);
    SpinRank->setObjectName(QStringLiteral("SpinRank"));
    // 0 shows the special text instead of a number, and BtnOKClick stores it as NULL. Ranks 1 to
    // 999 are stored as they are.
    SpinRank->setRange(0, 999);
    SpinRank->setSpecialValueText(QStringLiteral("未知")); // 0: not known
    TxtReason = new QPlainTextEdit(this);
    TxtReason->setObjectName(QStringLiteral("TxtReason"));

    // The outcome and rank boxes and the date are stored by the dialog itself.
    m_fields = {
        {CBXOutcome, "Outcome", QStringLiteral("投标结果"), QStringLiteral("说明：请选择投标的结果。"),
         EditorField::Unstored},
        {OutcomeDate, "OutcomeDate", QStringLiteral("结果日期"), QStringLiteral("说明：得知投标结果的日期"),
         EditorField::Unstored},
        {TxtWinUnit, "WinUnit", QStringLiteral("中标单位"), QStringLiteral("说明：请输入中标单位的名称。")},
        {TxtWinPrice, "WinPrice", QStringLiteral("中标价(万元)"), QStringLiteral("说明：请输入中标价(单位：万元)"),
         EditorField::Money},
        {SpinRank, "OurRank", QStringLiteral("我方排名"), QStringLiteral("说明：我方报价的排名，不知道时为“未知”。"),
         EditorField::Unstored},
        {TxtReason, "Reason", QStringLiteral("原因或说明"), QStringLiteral("提示：请在此处写下结果的原因或说明。")},
    };
    EditorFields::describe(m_fields);

    auto *box = new QGroupBox(QStringLiteral("投标结果"), this);
    box->setObjectName(QStringLiteral("NxHeaderPanel1"));
    auto *g = new QGridLayout(box);
    g->setVerticalSpacing(4);
    FormUi::addField(g, 0, 0, QStringLiteral("投标工程："), LblProject, 3);
    EditorFields::place(m_fields, g, 1, 0, CBXOutcome);
    EditorFields::place(m_fields, g, 1, 2, OutcomeDate);
    EditorFields::place(m_fields, g, 2, 0, TxtWinUnit, 3);
    EditorFields::place(m_fields, g, 3, 0, TxtWinPrice, 1, FormUi::withUnit(TxtWinPrice, QStringLiteral("万元")));
    EditorFields::place(m_fields, g, 3, 2, SpinRank);
    EditorFields::place(m_fields, g, 4, 0, TxtReason, 3);
    TxtReason->setMaximumHeight(60);
    g->setColumnStretch(1, 1);
    g->setColumnStretch(3, 1);

    auto *bondBox = new QGroupBox(QStringLiteral("保证金"), this);
    bondBox->setObjectName(QStringLiteral("NxHeaderPanel2"));
    auto *b = new QVBoxLayout(bondBox);
    // The grid reads m_bonds->Query, which FormShow opens. Until then it shows its empty text.
    GridBonds = FormUi::makeListGrid(bondBox, QStringLiteral("GridBonds"), bondColumns(),
                                     QStringLiteral("<当前无保证金>"), m_bonds->Query);
    b->addWidget(GridBonds, 1);
    auto *buttons = new QHBoxLayout;
    BtnAddBond = FormUi::pushButton("BtnAddBond", QStringLiteral("新增保证金"), bondBox);
    BtnEditBond = FormUi::pushButton("BtnEditBond", QStringLiteral("修改保证金"), bondBox);
    BtnDelBond = FormUi::pushButton("BtnDelBond", QStringLiteral("删除保证金"), bondBox);
    buttons->addStretch(1);
    for (QPushButton *p : {BtnAddBond, BtnEditBond, BtnDelBond})
        buttons->addWidget(p);
    b->addLayout(buttons);

    FormUi::layoutEditor(this, QStringLiteral(":/images/bid-build.svg"),
                         QStringLiteral("此处可以登记投标结果和保证金。"), {{box, 0}, {bondBox, 1}}, &BtnOK,
                         &BtnCancel);
    // The winning price accepts only the keys that the money filter allows. checkMoney then
    // validates the value again before saving.
    InputRules::InstallMoneyKeyFilter(TxtWinPrice);

    // Without the right to change, everything only shows.
    const bool mayChange = m_session.rights.has(Right::BidOutcomeModify);
    // This enables or disables the widgets once, at construction. BtnOKClick and the bond commands
    // still check the right again through CheckPurview.
    for (QWidget *w : QList<QWidget *>{CBXOutcome, OutcomeDate, TxtWinUnit, TxtWinPrice, SpinRank, TxtReason,
                                       BtnAddBond, BtnEditBond, BtnDelBond, BtnOK})
        w->setEnabled(mayChange);
    // The handler is connected first and then called once by hand. This way the date starts
    // disabled for the initial index 0, before the user changes anything.
    connect(CBXOutcome, &QComboBox::currentIndexChanged, this, [this] { outcomeChanged(); });
    outcomeChanged();

    onSignal(BtnAddBond, &QPushButton::clicked, this, [this] { openBondEditor(1); });
    onSignal(BtnEditBond, &QPushButton::clicked, this, [this] { openBondEditor(2); });
    onSignal(BtnDelBond, &QPushButton::clicked, this, [this] { deleteBond(); });
    connect(GridBonds, &DataGrid::cellDoubleClicked, this,
            [this](int, const QString &) { ErrorHandler::guarded([this] { openBondEditor(2); }); });
    onSignal(BtnOK, &QPushButton::clicked, this, [this] { BtnOKClick(); });
    onSignal(BtnCancel, &QPushButton::clicked, this, [this] { reject(); });
    FormUi::onFirstShow(this, [this] { FormShow(); });
}

TFrmBidOutcome::~TFrmBidOutcome()
{
    delete GridBonds; // the grid goes before the list it shows
    GridBonds = nullptr;
    // Both query holders are created in the constructor's initializer list and owned by this
    // dialog.
    delete m_outcome;
    delete m_bonds;
}

// Example: with index 0 (unknown) the date is disabled even for a user who holds the right. With
// any later index it follows the right.
void TFrmBidOutcome::outcomeChanged()
{
    // A date belongs to a known outcome only.
    OutcomeDate->setEnabled(CBXOutcome->currentIndex() > 0 && m_session.rights.has(Right::BidOutcomeModify));
}

void TFrmBidOutcome::FormShow()
{
    // No project means no queries are opened. openBondEditor and deleteBond then stop at their
    // Active or bid ID checks.
    if (m_bidId == 0)
        return;
    OutcomeStore::openOutcome(*m_outcome, m_bidId);
    OutcomeStore::openBonds(*m_bonds, m_bidId);
    Dataset *q = m_outcome->Query;
    // When no outcome has been recorded yet, the fields keep their defaults: unknown, today's date
    // and rank 0. BtnOKClick then appends a new row.
    if (!q->Active() || q->IsEmpty())
        return;
    // load fills only the stored fields. The three unstored ones, the outcome, the date and the
    // rank, are set by hand below.
    EditorFields::load(m_fields, *q);
    // findText returns -1 for a text that is not in the box, such as an empty or retired outcome.
    // That case, like 0, shows the unknown entry.
    const int at = CBXOutcome->findText(q->AsString(QStringLiteral("Outcome")));
    CBXOutcome->setCurrentIndex(at > 0 ? at : 0);
    const QDate d = q->AsDate(QStringLiteral("OutcomeDate"));
    // An invalid date leaves today's date from the constructor in place.
    if (d.isValid())
        OutcomeDate->setDate(d);
    // A NULL rank becomes 0, which the box shows as its special text.
    SpinRank->setValue(q->IsNull(QStringLiteral("OurRank")) ? 0 : int(q->AsInteger(QStringLiteral("OurRank"))));
}

bool TFrmBidOutcome::checkBeforeSave()
{
    // Bad money input stops the save before any record is touched.
    if (!EditorFields::checkMoney(m_fields))
        return false;
    // The question is asked only for a known outcome of a project whose opening date is known. For
    // example, an outcome date two days before the opening asks first; answering no cancels the
    // save.
    if (CBXOutcome->currentIndex() > 0 && m_bidDate.isValid() && OutcomeDate->date() < m_bidDate
        && !Messages::ask(QStringLiteral("结果日期（%1）早于开标时间（%2），确定要保存吗？")
                              .arg(OutcomeDate->date().toString(Qt::ISODate), m_bidDate.toString(Qt::ISODate))))
        return false;
    return true;
}

void TFrmBidOutcome::BtnOKClick()
{
    // Without a project, or without the right, OK does nothing and the dialog stays open.
    if (m_bidId == 0 || !CheckPurview(m_session, Right::BidOutcomeModify))
        return;
    if (!checkBeforeSave())
        return;
    Dataset *q = m_outcome->Query;
    const bool known = CBXOutcome->currentIndex() > 0;
    // The outcome and the bonds' due dates that follow from it, whole or not at all.
    TransactionGuard tx;
    // The first save for a bid appends a row tied to it by BidID; later saves edit the existing
    // row.
    if (q->IsEmpty()) {
        q->Append();
        q->SetField(QStringLiteral("BidID"), m_bidId);
    } else {
        q->Edit();
    }
    // If writing the row throws, the pending append or edit is cancelled so the query does not
    // stay in edit mode. The exception then leaves the transaction uncommitted.
    try {
        EditorFields::save(m_fields, *q);
        // An unknown outcome stores NULL for both the outcome and its date, whatever the date
        // picker shows.
        q->SetField(QStringLiteral("Outcome"), known ? QVariant(CBXOutcome->currentText()) : QVariant());
        q->SetField(QStringLiteral("OutcomeDate"), known ? QVariant(OutcomeDate->date()) : QVariant());
        // Rank 0 is stored as NULL, matching how FormShow reads a NULL rank back as 0.
        q->SetField(QStringLiteral("OurRank"), SpinRank->value() > 0 ? QVariant(SpinRank->value()) : QVariant());
        q->Post();
    } catch (...) {
        q->Cancel();
        throw;
    }
    // Due dates are derived only from a known outcome's date. An unknown outcome leaves the bonds'
    // due dates untouched.
    if (known)
        OutcomeStore::setDueDates(m_bidId, OutcomeDate->date());
    // The commit comes after both writes, so the outcome row and the due dates are saved together.
    // The dialog closes only then.
    tx.commit();
    accept();
}

void TFrmBidOutcome::openBondEditor(int mode)
{
    if (m_bidId == 0 || !CheckPurview(m_session, Right::BidOutcomeModify))
        return;
    // Adding (mode 1) needs no bond row, but editing needs a current row in an opened list.
    if (mode == 2 && (!m_bonds->Query->Active() || m_bonds->Query->IsEmpty()))
        return;
    // The editor receives the bonds query itself, so whatever it saves appears in this dialog's
    // grid.
    LaunchModal<TFrmBondEdit>(m_session, m_bonds->Query, m_bidId, mode);
}

void TFrmBidOutcome::deleteBond()
{
    if (!CheckPurview(m_session, Right::BidOutcomeModify))
        return;
    Dataset *q = m_bonds->Query;
    if (!q->Active() || q->IsEmpty())
        return;
    if (!Messages::ask(QStringLiteral("你真的要删除这笔保证金记录吗?\n\n删除后将不能恢复。")))
        return;
    // The current bond row is deleted straight away, outside any transaction.
    q->Delete();
}
