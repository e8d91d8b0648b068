#include "AddEditBid.h"
#include "ADOClass.h"
#include "BidBuild.h"
#include "Clock.h"
#include "CustomDialogs.h"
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

TFrmAddEditBid *FrmAddEditBid = nullptr;

namespace {
// The four money fields with the captions their messages use, in the order they are checked.
struct MoneyField {
    QLineEdit *TFrmAddEditBid::*field;
    const char *column;
    const char16_t *caption;
};
constexpr MoneyField moneyFields[] = {
    {&TFrmAddEditBid::TxtGcCost, "GcCost", u"投标报价(万元)"},
    {&TFrmAddEditBid::TxtYWTC, "YWTC", u"主办人计提绩效"},
    {&TFrmAddEditBid::TxtTBF, "TBF", u"应收投标费"},
    {&TFrmAddEditBid::TxtYSTBF, "YSTBF", u"已收投标费"},
};

Dataset *projects()
{
    if (!FrmBidBuild)
        throw UserError(QStringLiteral("工程投标管理窗口没有打开。"));
    return FrmBidBuild->BidList();
}
} // namespace

TFrmAddEditBid::TFrmAddEditBid(QWidget *parent) : QDialog(parent), ADOQry(new TADOClass)
{
    FormUi::setupDialog(this, QStringLiteral("FrmAddEditBid"), QString(), 600, 470);

    TxtNumber = FormUi::lineEdit("TxtNumber", this);
    FormUi::setInfoBackground(TxtNumber);
    TxtName = FormUi::lineEdit("TxtName", this);
    TxtUnit = FormUi::lineEdit("TxtUnit", this);
    CBXType = FormUi::comboBox("CBXType", FormUi::projectTypes(), this);
    TxtGcCost = FormUi::lineEdit("TxtGcCost", this);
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
    BidMemo->setAccessibleName(QStringLiteral("备注"));

    const QList<QPair<QWidget *, const char16_t *>> hints = {
        {TxtNumber, u"说明：请输入工程编号"},
        {TxtName, u"说明:请在此处输入投标工程名称"},
        {TxtUnit, u"说明:请在此处输入投标工程的建设单位"},
        {CBXType, u"说明：请选择当前投标工程的类型。"},
        {TxtGcCost, u"说明：请输入投标工程的报价(单位：万元)"},
        {CBXTransactor, u"说明：请输入当前投标工程业务主办人姓名。"},
        {BidDate, u"说明：请输入当前投标工程的开标日期"},
        {CBXZGHSR, u"说明：请输入当前投标工程资格后审编制人。"},
        {TxtYWTC, u"说明：请输入当前投标工程计提的绩效。"},
        {CBXSWBR, u"说明：请输入当前投标工程商务标编制人。"},
        {TxtTBF, u"说明：请输入当前投标工程应收的投标费用。。"},
        {CBXJSBR, u"说明：请输入当前投标工程技术标编制人。"},
        {TxtYSTBF, u"说明：请输入当前投标工程已收的投标费用。"},
        {BidMemo, u"提示：请在此处写下当前投标工程的一些信息。"},
    };
    for (const auto &h : hints)
        h.first->setToolTip(QString::fromUtf16(h.second));

    auto *basic = new QGroupBox(QStringLiteral("基本信息"), this);
    basic->setObjectName(QStringLiteral("NxHeaderPanel1"));
    auto *g1 = new QGridLayout(basic);
    g1->setVerticalSpacing(4);
    FormUi::addField(g1, 0, 0, QStringLiteral("工程编号："), TxtNumber, 3);
    FormUi::addField(g1, 1, 0, QStringLiteral("工程名称："), TxtName, 3);
    FormUi::addField(g1, 2, 0, QStringLiteral("建设单位："), TxtUnit, 3);
    FormUi::addField(g1, 3, 0, QStringLiteral("工程类别："), CBXType);
    FormUi::addField(g1, 3, 2, QStringLiteral("投标报价(万元)："), TxtGcCost);
    FormUi::addField(g1, 4, 0, QStringLiteral("业务主办人："), CBXTransactor);
    FormUi::addField(g1, 4, 2, QStringLiteral("开标时间："), BidDate);
    g1->setColumnStretch(1, 1);
    g1->setColumnStretch(3, 1);

    auto *people = new QGroupBox(QStringLiteral("编制、费用信息"), this);
    people->setObjectName(QStringLiteral("NxHeaderPanel2"));
    auto *g2 = new QGridLayout(people);
    g2->setVerticalSpacing(4);
    const QString yuan = QStringLiteral("元");
    FormUi::addField(g2, 0, 0, QStringLiteral("资格后审编制人："), CBXZGHSR);
    FormUi::addField(g2, 0, 2, QStringLiteral("主办人计提绩效："), FormUi::withUnit(TxtYWTC, yuan));
    FormUi::addField(g2, 1, 0, QStringLiteral("商务标编制人："), CBXSWBR);
    FormUi::addField(g2, 1, 2, QStringLiteral("应收投标费："), FormUi::withUnit(TxtTBF, yuan));
    FormUi::addField(g2, 2, 0, QStringLiteral("技术标编制人："), CBXJSBR);
    FormUi::addField(g2, 2, 2, QStringLiteral("已收投标费："), FormUi::withUnit(TxtYSTBF, yuan));
    TxtYWTC->setAccessibleName(QStringLiteral("主办人计提绩效"));
    TxtTBF->setAccessibleName(QStringLiteral("应收投标费"));
    TxtYSTBF->setAccessibleName(QStringLiteral("已收投标费"));
    g2->setColumnStretch(1, 1);
    g2->setColumnStretch(3, 1);

    auto *memo = new QGroupBox(QStringLiteral("备注"), this);
    memo->setObjectName(QStringLiteral("NxHeaderPanel3"));
    auto *g3 = new QVBoxLayout(memo);
    g3->addWidget(BidMemo);

    FormUi::layoutEditor(this, QStringLiteral(":/images/bid-build.svg"), QStringLiteral("此处可以新增、编辑投标工程资料。"),
                         {{basic, 0}, {people, 0}, {memo, 1}}, &BtnOK, &BtnCancel);

    // FormCreate: the staff lists from their tables.
    FillComboFromTable(CBXTransactor, QStringLiteral("E_Transactor"), QStringLiteral("Name"));
    FillComboFromTable(CBXZGHSR, QStringLiteral("E_ZGHS"), QStringLiteral("Name"));
    FillComboFromTable(CBXSWBR, QStringLiteral("E_SWB"), QStringLiteral("Name"));
    FillComboFromTable(CBXJSBR, QStringLiteral("E_JSB"), QStringLiteral("Name"));
    for (const MoneyField &m : moneyFields)
        InputRules::InstallMoneyKeyFilter(this->*m.field);

    onSignal(BtnOK, &QPushButton::clicked, this, [this] { BtnOKClick(); });
    onSignal(BtnCancel, &QPushButton::clicked, this, [this] { reject(); });
}

TFrmAddEditBid::~TFrmAddEditBid()
{
    delete ADOQry;
    if (FrmAddEditBid == this)
        FrmAddEditBid = nullptr;
}

void TFrmAddEditBid::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (m_shown)
        return;
    m_shown = true;
    ErrorHandler::guarded([this] { FormShow(); });
}

void TFrmAddEditBid::FormShow()
{
    setWindowTitle(QStringLiteral("修改投标工程"));
    const Dataset *q = projects();
    if (q->IsEmpty())
        return;
    m_key = q->KeyValue();
    TxtNumber->setText(q->AsString(QStringLiteral("GcCode")));
    TxtUnit->setText(q->AsString(QStringLiteral("BuildUnits")));
    TxtName->setText(q->AsString(QStringLiteral("ProjectName")));
    CBXType->setEditText(q->AsString(QStringLiteral("BuildType")));
    TxtGcCost->setText(q->AsString(QStringLiteral("GcCost")));
    CBXTransactor->setEditText(q->AsString(QStringLiteral("Transactor")));
    const QDate date = QDate::fromString(q->AsString(QStringLiteral("BidDate")), Qt::ISODate);
    if (date.isValid())
        BidDate->setDate(date);
    CBXZGHSR->setEditText(q->AsString(QStringLiteral("ZGHSR")));
    CBXSWBR->setEditText(q->AsString(QStringLiteral("SWBR")));
    CBXJSBR->setEditText(q->AsString(QStringLiteral("JSBR")));
    TxtYWTC->setText(q->AsString(QStringLiteral("YWTC")));
    TxtTBF->setText(q->AsString(QStringLiteral("TBF")));
    TxtYSTBF->setText(q->AsString(QStringLiteral("YSTBF")));
    BidMemo->setPlainText(q->AsString(QStringLiteral("Memo")));
}

bool TFrmAddEditBid::checkBeforeSave()
{
    if (TxtName->text().isEmpty()) {
        Messages::info(QStringLiteral("错误：\r工程名称不能为空。"));
        return false;
    }
    // Every money text is checked before anything is written, so a refused save leaves
    // the project as it was and the editor keeps what was typed.
    for (const MoneyField &m : moneyFields)
        if (!InputRules::CheckMoney(QString::fromUtf16(m.caption), (this->*m.field)->text()))
            return false;
    return true;
}

void TFrmAddEditBid::BtnOKClick()
{
    if (!checkBeforeSave())
        return;
    Dataset *q = projects();
    if (q->IsEmpty())
        return;
    q->EditKey(m_key); // the project this editor opened on
    try {
        q->SetField(QStringLiteral("GcCode"), TxtNumber->text());
        q->SetField(QStringLiteral("BuildUnits"), TxtUnit->text());
        q->SetField(QStringLiteral("ProjectName"), TxtName->text());
        q->SetField(QStringLiteral("BuildType"), CBXType->currentText());
        q->SetField(QStringLiteral("Transactor"), CBXTransactor->currentText());
        q->SetField(QStringLiteral("BidDate"), BidDate->date());
        q->SetField(QStringLiteral("ZGHSR"), CBXZGHSR->currentText());
        q->SetField(QStringLiteral("SWBR"), CBXSWBR->currentText());
        q->SetField(QStringLiteral("JSBR"), CBXJSBR->currentText());
        for (const MoneyField &m : moneyFields) {
            QVariant value; // an empty text clears the column
            InputRules::ParseMoney((this->*m.field)->text(), &value);
            q->SetField(QLatin1String(m.column), value);
        }
        q->SetField(QStringLiteral("Memo"), BidMemo->toPlainText());
        q->Post();
    } catch (...) {
        q->Cancel(); // a refused row leaves the list as it was
        throw;
    }
    accept();
}
