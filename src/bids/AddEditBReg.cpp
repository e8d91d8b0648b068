#include "AddEditBReg.h"
#include "ADOClass.h"
#include "BidRegister.h"
#include "Clock.h"
#include "ErrorHandler.h"
#include "FormUi.h"
#include "HeaderStrip.h"
#include "Messages.h"
#include "PubModule.h"
#include <QComboBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimeEdit>
#include <QVBoxLayout>

TFrmAddEditBReg *FrmAddEditBReg = nullptr;

namespace {
const QTime DefaultBidTime(9, 0);
} // namespace

TFrmAddEditBReg::TFrmAddEditBReg(QWidget *parent) : QDialog(parent), ADOQry(new TADOClass)
{
    FormUi::setupDialog(this, QStringLiteral("FrmAddEditBReg"), QString(), 470, 450);

    TxtNumber = FormUi::lineEdit("TxtNumber", this);
    FormUi::setInfoBackground(TxtNumber);
    TxtName = FormUi::lineEdit("TxtName", this);
    TxtUnit = FormUi::lineEdit("TxtUnit", this);
    CBXType = FormUi::comboBox("CBXType", FormUi::projectTypes(), this);
    CBXType->setEditText(QStringLiteral("土建"));
    BidDate = FormUi::datePicker("BidDate", this);
    BidTime = new QTimeEdit(this);
    BidTime->setObjectName(QStringLiteral("BidTime"));
    BidTime->setDisplayFormat(QStringLiteral("HH:mm"));
    BidTime->setTime(DefaultBidTime);
    TxtBidAddres = FormUi::lineEdit("TxtBidAddres", this);
    TxtArtPerson = FormUi::lineEdit("TxtArtPerson", this);
    CBXCautionMon = FormUi::comboBox(
        "CBXCautionMon", {QStringLiteral("已交纳"), QStringLiteral("未交纳"), QStringLiteral("正在办理")}, this);
    CBXCautionMon->setEditText(QStringLiteral("未交纳"));
    CBXDrawing = FormUi::comboBox("CBXDrawing", {QStringLiteral("已购买"), QStringLiteral("未购买")}, this);
    CBXDrawing->setEditText(QStringLiteral("未购买"));
    BidMemo = new QPlainTextEdit(this);
    BidMemo->setObjectName(QStringLiteral("BidMemo"));
    BidMemo->setAccessibleName(QStringLiteral("备注"));

    const QList<QPair<QWidget *, const char16_t *>> hints = {
        {TxtNumber, u"说明：请输入工程编号"},
        {TxtName, u"说明:请在此处输入投标工程名称"},
        {TxtUnit, u"说明:请在此处输入投标工程的建设单位"},
        {CBXType, u"说明：请选择当前投标工程的类型。"},
        {BidDate, u"说明：请输入当前投标工程的开标日期"},
        {BidTime, u"说明：请输入当前投标工程的开标时间"},
        {BidMemo, u"提示：请在此处写下当前投标工程的一些信息。"},
    };
    for (const auto &h : hints)
        h.first->setToolTip(QString::fromUtf16(h.second));

    auto *basic = new QGroupBox(QStringLiteral("基本信息"), this);
    auto *g = new QGridLayout(basic);
    g->setVerticalSpacing(4);
    FormUi::addField(g, 0, 0, QStringLiteral("工程编号："), TxtNumber, 3);
    FormUi::addField(g, 1, 0, QStringLiteral("工程名称："), TxtName, 3);
    FormUi::addField(g, 2, 0, QStringLiteral("建设单位："), TxtUnit, 3);
    FormUi::addField(g, 3, 0, QStringLiteral("工程类别："), CBXType, 3);
    FormUi::addField(g, 4, 0, QStringLiteral("开标日期："), BidDate);
    FormUi::addField(g, 4, 2, QStringLiteral("开标时间："), BidTime);
    FormUi::addField(g, 5, 0, QStringLiteral("开标地址："), TxtBidAddres, 3);
    FormUi::addField(g, 6, 0, QStringLiteral("委托人："), TxtArtPerson, 3);
    FormUi::addField(g, 7, 0, QStringLiteral("保证金是否交纳："), CBXCautionMon, 3);
    FormUi::addField(g, 8, 0, QStringLiteral("图纸是否购买："), CBXDrawing, 3);
    g->setColumnStretch(1, 3);
    g->setColumnStretch(3, 2);

    auto *memo = new QGroupBox(QStringLiteral("备注"), this);
    auto *m = new QVBoxLayout(memo);
    m->addWidget(BidMemo);

    FormUi::layoutEditor(this, QStringLiteral(":/images/btn_bidreg.svg"), QStringLiteral("此处可以登记投标工程资料。"),
                         {{basic, 0}, {memo, 1}}, &BtnOK, &BtnCancel);

    onSignal(BtnOK, &QPushButton::clicked, this, [this] { BtnOKClick(); });
    onSignal(BtnCancel, &QPushButton::clicked, this, [this] { reject(); });
    FormUi::onFirstShow(this, [this] { FormShow(); });
}

TFrmAddEditBReg::~TFrmAddEditBReg()
{
    delete ADOQry;
    if (FrmAddEditBReg == this)
        FrmAddEditBReg = nullptr;
}

int TFrmAddEditBReg::mode() const { return property("Tag").toInt(); }

void TFrmAddEditBReg::FormShow()
{
    if (mode() != 2) {
        setWindowTitle(QStringLiteral("新增投标"));
        BidDate->setDate(Clock::today());
        return;
    }
    setWindowTitle(QStringLiteral("修改投标"));
    if (!FrmBidRegister)
        throw UserError(QStringLiteral("投标登记窗口没有打开。"));
    const Dataset *q = FrmBidRegister->BidList();
    m_key = q->KeyValue();
    TxtNumber->setText(q->AsString(QStringLiteral("GcCode")));
    TxtUnit->setText(q->AsString(QStringLiteral("BuildUnits")));
    TxtName->setText(q->AsString(QStringLiteral("ProjectName")));
    CBXType->setEditText(q->AsString(QStringLiteral("BuildType")));
    TxtBidAddres->setText(q->AsString(QStringLiteral("BidAddres")));
    TxtArtPerson->setText(q->AsString(QStringLiteral("ArtPerson")));
    // A date or time another program stored unreadably opens as today / 09:00.
    const QDate date = QDate::fromString(q->AsString(QStringLiteral("BidDate")).trimmed().left(10), Qt::ISODate);
    BidDate->setDate(date.isValid() ? date : Clock::today());
    const QTime time = QTime::fromString(q->AsString(QStringLiteral("BidTime")).trimmed(), Qt::ISODate);
    BidTime->setTime(time.isValid() ? time : DefaultBidTime);
    CBXCautionMon->setEditText(q->AsString(QStringLiteral("CautionMon")));
    CBXDrawing->setEditText(q->AsString(QStringLiteral("Drawing")));
    BidMemo->setPlainText(q->AsString(QStringLiteral("Memo")));
}

void TFrmAddEditBReg::BtnOKClick()
{
    const QString name = TxtName->text();
    if (name.isEmpty()) {
        Messages::info(QStringLiteral("错误：\r工程名称不能为空。"));
        return;
    }
    if (!FrmBidRegister)
        throw UserError(QStringLiteral("投标登记窗口没有打开。"));
    Dataset *list = FrmBidRegister->BidList();
    if (mode() != 2) {
        ADOQry->SetSQL(QStringLiteral("Select * From B_BidList where ItemID=? and ProjectName=?"), {CurrentSession().bids.id, name});
        ADOQry->Execute(ADOQry->GetSQL(), QStringLiteral("Search"));
        if (ADOQry->Query->Active() && !ADOQry->Query->IsEmpty()
            && !Messages::ask(QStringLiteral("工程名称：") + name
                              + QStringLiteral("\r\r此工程开存在，\r软件不允许登记重复的工程？")))
            return;
        list->Append();
        list->SetField(QStringLiteral("ItemID"), CurrentSession().bids.id);
    } else {
        list->EditKey(m_key); // the project this editor opened on
    }
    list->SetField(QStringLiteral("GcCode"), TxtNumber->text());
    list->SetField(QStringLiteral("BuildUnits"), TxtUnit->text());
    list->SetField(QStringLiteral("ProjectName"), name);
    list->SetField(QStringLiteral("BuildType"), CBXType->currentText());
    list->SetField(QStringLiteral("BidAddres"), TxtBidAddres->text());
    list->SetField(QStringLiteral("ArtPerson"), TxtArtPerson->text());
    // Stored in the data file's own forms, whatever the pickers show.
    list->SetField(QStringLiteral("BidDate"), BidDate->date());
    list->SetField(QStringLiteral("BidTime"), BidTime->time().toString(QStringLiteral("HH:mm:ss")));
    list->SetField(QStringLiteral("CautionMon"), CBXCautionMon->currentText());
    list->SetField(QStringLiteral("Drawing"), CBXDrawing->currentText());
    list->SetField(QStringLiteral("Memo"), BidMemo->toPlainText());
    list->Post();
    accept();
}
