/*
 * Builds a modal editor for one project of the list it is given. The constructor creates the
 * controls and declares each in m_fields with its column, caption, hint and kind. It then lays
 * them out in three group boxes and fills the four staff combo boxes from their tables. On first
 * show, FormShow takes the current row's key and loads the controls from that row. OK runs
 * checkBeforeSave, moves the list to the remembered key, writes every declared field and posts. A
 * failure cancels the row edit and passes the exception on, so the dialog stays open.
 */
#include "AddEditBid.h"
#include "Clock.h"
#include "CustomDialogs.h"
#include "Dataset.h"
#include "ErrorHandler.h"
#include "FormUi.h"
#include "InputRules.h"
#include "Messages.h"
#include <QComboBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

TFrmAddEditBid::TFrmAddEditBid(Session &session, Dataset *list, int mode, QWidget *parent)
    : QDialog(parent), m_session(session), m_list(list), m_mode(mode)
{
    // The title is left empty here; FormShow sets it when the dialog is first shown.
    FormUi::setupDialog(this, QStringLiteral("FrmAddEditBid"), QString(), 600, 470);

    TxtNumber = FormUi::lineEdit("TxtNumber", this);
    FormUi::setInfoBackground(TxtNumber);
    TxtName = FormUi::lineEdit("TxtName", this);
    TxtUnit = FormUi::lineEdit("TxtUnit", this);
    CBXType = FormUi::comboBox("CBXType", FormUi::projectTypes(), this);
    TxtGcCost = FormUi::lineEdit("TxtGcCost", this);
    // The staff combo boxes start with no items; they are filled from the staff tables further
    // down.
    CBXTransactor = FormUi::comboBox("CBXTransactor", {}, this);
    BidDate = FormUi::datePicker("BidDate", this);
    BidDate->setDate(Clock::today()); // kept when a stored date does not read
    CBXZGHSR = FormUi::comboBox("CBXZGHSR", {}, this);
    TxtYWTC = FormUi::lineEdit("TxtYWTC", this);
    CBXSWBR = FormUi::comboBox("CBXSWBR", {}, this);
    TxtTBF = FormUi::lineEdit("TxtTBF", this);
    CBXJSBR = FormUi::comboBox("CBXJSBR", {}, this);
    TxtYSTBF = FormUi::lineEdit("TxtYSTBF", this);
    BidMemo = new QPlainTextEdit(this);
    BidMemo->setObjectName(QStringLiteral("BidMemo"));

    // Money texts are checked in this order before anything is written.
    m_fields = {
        {TxtNumber, "GcCode", QStringLiteral("工程编号"), QStringLiteral("说明：请输入工程编号")},
        {TxtUnit, "BuildUnits", QStringLiteral("建设单位"), QStringLiteral("说明:请在此处输入投标工程的建设单位")},
        {TxtName, "ProjectName", QStringLiteral("工程名称"), QStringLiteral("说明:请在此处输入投标工程名称")},
        {CBXType, "BuildType", QStringLiteral("工程类别"), QStringLiteral("说明：请选择当前投标工程的类型。")},
        {TxtGcCost, "GcCost", QStringLiteral("投标报价(万元)"),
         QStringLiteral("说明：请输入投标工程的报价(单位：万元)"), EditorField::Money},
        {CBXTransactor, "Transactor", QStringLiteral("业务主办人"),
         QStringLiteral("说明：请输入当前投标工程业务主办人姓名。")},
        {BidDate, "BidDate", QStringLiteral("开标时间"), QStringLiteral("说明：请输入当前投标工程的开标日期"),
         EditorField::Date},
        {CBXZGHSR, "ZGHSR", QStringLiteral("资格后审编制人"),
         QStringLiteral("说明：请输入当前投标工程资格后审编制人。")},
        {CBXSWBR, "SWBR", QStringLiteral("商务标编制人"), QStringLiteral("说明：请输入当前投标工程商务标编制人。")},
        {CBXJSBR, "JSBR", QStringLiteral("技术标编制人"), QStringLiteral("说明：请输入当前投标工程技术标编制人。")},
        {TxtYWTC, "YWTC", QStringLiteral("主办人计提绩效"), QStringLiteral("说明：请输入当前投标工程计提的绩效。"),
         EditorField::Money},
        {TxtTBF, "TBF", QStringLiteral("应收投标费"), QStringLiteral("说明：请输入当前投标工程应收的投标费用。。"),
         EditorField::Money},
        {TxtYSTBF, "YSTBF", QStringLiteral("已收投标费"), QStringLiteral("说明：请输入当前投标工程已收的投标费用。"),
         EditorField::Money},
        {BidMemo, "Memo", QStringLiteral("备注"), QStringLiteral("提示：请在此处写下当前投标工程的一些信息。")},
    };
    EditorFields::describe(m_fields);

    auto *basic = new QGroupBox(QStringLiteral("基本信息"), this);
    basic->setObjectName(QStringLiteral("NxHeaderPanel1"));
    auto *g1 = new QGridLayout(basic);
    g1->setVerticalSpacing(4);
    // Labels go in columns 0 and 2 and controls in columns 1 and 3, which the stretches below
    // widen; the first three fields span three columns to take the whole row.
    EditorFields::place(m_fields, g1, 0, 0, TxtNumber, 3);
    EditorFields::place(m_fields, g1, 1, 0, TxtName, 3);
    EditorFields::place(m_fields, g1, 2, 0, TxtUnit, 3);
    EditorFields::place(m_fields, g1, 3, 0, CBXType);
    EditorFields::place(m_fields, g1, 3, 2, TxtGcCost);
    EditorFields::place(m_fields, g1, 4, 0, CBXTransactor);
    EditorFields::place(m_fields, g1, 4, 2, BidDate);
    g1->setColumnStretch(1, 1);
    g1->setColumnStretch(3, 1);

    auto *people = new QGroupBox(QStringLiteral("编制、费用信息"), this);
    people->setObjectName(QStringLiteral("NxHeaderPanel2"));
    auto *g2 = new QGridLayout(people);
    g2->setVerticalSpacing(4);
    const QString yuan = QStringLiteral("元");
    EditorFields::place(m_fields, g2, 0, 0, CBXZGHSR);
    // The field is still named by its control, TxtYWTC, while the widget with the 元 unit beside it
    // is what goes into the grid.
    EditorFields::place(m_fields, g2, 0, 2, TxtYWTC, 1, FormUi::withUnit(TxtYWTC, yuan));
    EditorFields::place(m_fields, g2, 1, 0, CBXSWBR);
    EditorFields::place(m_fields, g2, 1, 2, TxtTBF, 1, FormUi::withUnit(TxtTBF, yuan));
    EditorFields::place(m_fields, g2, 2, 0, CBXJSBR);
    EditorFields::place(m_fields, g2, 2, 2, TxtYSTBF, 1, FormUi::withUnit(TxtYSTBF, yuan));
    g2->setColumnStretch(1, 1);
    g2->setColumnStretch(3, 1);

    auto *memo = new QGroupBox(QStringLiteral("备注"), this);
    memo->setObjectName(QStringLiteral("NxHeaderPanel3"));
    auto *g3 = new QVBoxLayout(memo);
    g3->addWidget(BidMemo);

    // BtnOK and BtnCancel are set through these pointers, so they exist only after this call; the
    // signal connections further down depend on that order.
    FormUi::layoutEditor(this, QStringLiteral(":/images/bid-build.svg"),
                         QStringLiteral("此处可以新增、编辑投标工程资料。"), {{basic, 0}, {people, 0}, {memo, 1}},
                         &BtnOK, &BtnCancel);

    // FormCreate: the staff lists from their tables.
    FillComboFromTable(CBXTransactor, QStringLiteral("E_Transactor"), QStringLiteral("Name"));
    FillComboFromTable(CBXZGHSR, QStringLiteral("E_ZGHS"), QStringLiteral("Name"));
    FillComboFromTable(CBXSWBR, QStringLiteral("E_SWB"), QStringLiteral("Name"));
    FillComboFromTable(CBXJSBR, QStringLiteral("E_JSB"), QStringLiteral("Name"));
    // Only the money fields get the key filter. The cast holds because all four money declarations
    // use a QLineEdit; a money field with another control type would break it.
    for (const EditorField &f : m_fields)
        if (f.kind == EditorField::Money)
            InputRules::InstallMoneyKeyFilter(static_cast<QLineEdit *>(f.widget));

    onSignal(BtnOK, &QPushButton::clicked, this, [this] { BtnOKClick(); });
    onSignal(BtnCancel, &QPushButton::clicked, this, [this] { reject(); });
    // Loading waits for the first show, so the list row is read when the dialog opens rather than
    // when it is built.
    FormUi::onFirstShow(this, [this] { FormShow(); });
}

void TFrmAddEditBid::FormShow()
{
    setWindowTitle(QStringLiteral("修改投标工程"));
    // With no project in the list, the key stays empty and the controls keep their blank starting
    // values, with the date on today.
    if (m_list->IsEmpty())
        return;
    // The key is remembered so the save goes back to this project, whatever row the list is on
    // when OK is pressed.
    m_key = m_list->KeyValue();
    EditorFields::load(m_fields, *m_list);
}

bool TFrmAddEditBid::checkBeforeSave()
{
    // Only the name is required; the other text fields may be left empty.
    if (TxtName->text().isEmpty()) {
        Messages::info(QStringLiteral("错误：\r工程名称不能为空。"));
        return false;
    }
    // Every money text is checked before anything is written, so a refused save leaves
    // the project as it was and the editor keeps what was typed.
    return EditorFields::checkMoney(m_fields);
}

void TFrmAddEditBid::BtnOKClick()
{
    if (!checkBeforeSave())
        return;
    Dataset *q = m_list;
    // An empty list leaves nothing to change: the dialog stays open and nothing is written.
    if (q->IsEmpty())
        return;
    q->EditKey(m_key); // the project this editor opened on
    try {
        // Fields are written in declaration order within one row edit, and Post stores them
        // together.
        EditorFields::save(m_fields, *q);
        q->Post();
    } catch (...) {
        q->Cancel(); // a refused row leaves the list as it was
        // The exception goes on to the caller, so accept is skipped and the editor stays open with
        // what was typed.
        throw;
    }
    // The dialog closes only after a successful post.
    accept();
}
