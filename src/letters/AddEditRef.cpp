#include "AddEditRef.h"
#include "ADOClass.h"
#include "Clock.h"
#include "CustomDialogs.h"
#include "ErrorHandler.h"
#include "InputRules.h"
#include "LetterNumbers.h"
#include "LetterRules.h"
#include "HeaderStrip.h"
#include "FormUi.h"
#include "Messages.h"
#include "PubModule.h"
#include "Referral.h"
#include <QComboBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>
#include <limits>

TFrmAddEditRef *FrmAddEditRef = nullptr;


TFrmAddEditRef::TFrmAddEditRef(QWidget *parent) : QDialog(parent), ADOQry(new TADOClass)
{
    FormUi::setupDialog(this, QStringLiteral("FrmAddEditRef"), QString(), 660, 464);

    TxtNumber = FormUi::lineEdit("TxtNumber", this);
    TxtNumber->setEnabled(false);
    FormUi::setInfoBackground(TxtNumber);
    TxtName = FormUi::lineEdit("TxtName", this);
    TxtUnit = FormUi::lineEdit("TxtUnit", this);
    TxtMan = FormUi::lineEdit("TxtMan", this);
    CBXManCount = FormUi::comboBox("CBXManCount", {QStringLiteral("壹"), QStringLiteral("贰"), QStringLiteral("叁"),
                                        QStringLiteral("肆"), QStringLiteral("伍"), QStringLiteral("陆")},
                        this);
    CBXManCount->setCurrentIndex(1);
    TxtManTel = FormUi::lineEdit("TxtManTel", this);
    CBXAuditing = FormUi::comboBox("CBXAuditing", {}, this);
    ComBoxStatus = FormUi::comboBox("ComBoxStatus", {QStringLiteral("开具"), QStringLiteral("预留")}, this);
    DateRefStart = FormUi::datePicker("DateRefStart", this);
    DateRefEnd = FormUi::datePicker("DateRefEnd", this);
    DateRefEnd->setEnabled(false);
    FormUi::setInfoBackground(DateRefEnd);
    CBXType = FormUi::comboBox("CBXType", FormUi::projectTypes(), this);
    CBXType->setEditText(QStringLiteral("土建"));
    CBXXMJL = FormUi::comboBox("CBXXMJL", {}, this);
    CBXAffiche = FormUi::comboBox("CBXAffiche", {QStringLiteral("有"), QStringLiteral("无")}, this);
    TxtSupply = FormUi::lineEdit("TxtSupply", this);
    TxtAppUnit = FormUi::lineEdit("TxtAppUnit", this);
    CBXTransactor = FormUi::comboBox("CBXTransactor", {}, this);
    TxtTraTel = FormUi::lineEdit("TxtTraTel", this);
    TxtSignUpAddres = FormUi::lineEdit("TxtSignUpAddres", this);
    TxtSignUpCost = FormUi::lineEdit("TxtSignUpCost", this);
    TxtElseCost = FormUi::lineEdit("TxtElseCost", this);
    TxtCountCost = FormUi::lineEdit("TxtCountCost", this);
    TxtCountCost->setEnabled(false);
    FormUi::setInfoBackground(TxtCountCost);
    TxtAtrPerson = FormUi::lineEdit("TxtAtrPerson", this);
    TxtCardCode = FormUi::lineEdit("TxtCardCode", this);
    RefMemo = new QPlainTextEdit(this);
    RefMemo->setObjectName(QStringLiteral("RefMemo"));
    RefMemo->setAccessibleName(QStringLiteral("备注"));
    cxSpinDateDay = new QSpinBox(this);
    cxSpinDateDay->setObjectName(QStringLiteral("cxSpinDateDay"));
    cxSpinDateDay->setRange(0, 99999);
    cxSpinDateDay->setValue(30);
    LblCreateNum = new QLabel(QStringLiteral("初始编号格式如：2009001"), this);
    LblCreateNum->setObjectName(QStringLiteral("LblCreateNum"));
    LblCreateNum->setStyleSheet(QStringLiteral("color: red;"));
    LblCreateNum->setVisible(false);

    const QList<QPair<QWidget *, const char16_t *>> hints = {
        {TxtNumber, u"说明：介绍信编号只有在帐套第一张介绍信输入时需要\r    录入初始编号，如：2009001,以后软件将自动累加编号"},
        {TxtName, u"说明:请在此处输入介绍信所开的工程名称"},
        {TxtUnit, u"说明:请在此处输入介绍信所开的建设单位"},
        {TxtMan, u"说明:请输入\"兹介绍人\"的姓名。"},
        {TxtManTel, u"说明：请输入兹介绍人的联系电话"},
        {DateRefStart, u"说明：修改有效期天数，软件将自动计算作废日期"},
        {DateRefEnd, u"说明：修改有效期天数，软件将自动计算作废日期"},
        {cxSpinDateDay, u"说明：修改有效期天数，软件将自动计算作废日期"},
        {CBXAuditing, u"说明：请输入当前介绍信本公司审批人。"},
        {CBXType, u"说明：请选择当前介绍信工程的类型。"},
        {CBXXMJL, u"说明：请输入当前介绍信工程的项目经理。"},
        {CBXAffiche, u"说明：请输入当前介绍信工程有无招标公告。"},
        {ComBoxStatus, u"说明：请输入当前介绍信是开具还是预留。"},
        {TxtSupply, u"说明：请输入当前介绍信招标代理公司名称。"},
        {TxtAppUnit, u"说明：请输入当前介绍信申请单位名称。"},
        {CBXTransactor, u"说明：请输入当前介绍信业务主办人姓名。"},
        {TxtTraTel, u"说明：请输入当前介绍信业务主办人电话。"},
        {TxtSignUpAddres, u"说明：请输入当前介绍信息报名地址。"},
        {TxtSignUpCost, u"说明：请输入当前介绍信应收的报名费用。"},
        {TxtElseCost, u"说明：请输入当前介绍信应收的其他费用。"},
        {TxtAtrPerson, u"说明：请输入当前介绍信法人委托人的姓名。"},
        {TxtCardCode, u"说明：请输入当前介绍信法人委托人的身份证号码。"},
        {RefMemo, u"提示：请在此处写下当前介绍信的一些信息。"},
    };
    for (const auto &h : hints)
        h.first->setToolTip(QString::fromUtf16(h.second));

    // Basic information, top left.
    auto *basic = new QGroupBox(QStringLiteral("基本信息"), this);
    auto *g1 = new QGridLayout(basic);
    g1->setVerticalSpacing(4);
    FormUi::addField(g1, 0, 0, QStringLiteral("介绍信号："), TxtNumber);
    g1->addWidget(LblCreateNum, 0, 2, 1, 2);
    FormUi::addField(g1, 1, 0, QStringLiteral("工程名称："), TxtName, 3);
    FormUi::addField(g1, 2, 0, QStringLiteral("建设单位："), TxtUnit, 3);
    FormUi::addField(g1, 3, 0, QStringLiteral("兹介绍人："), TxtMan);
    FormUi::addField(g1, 3, 2, QStringLiteral("兹介绍人数："), CBXManCount);
    FormUi::addField(g1, 4, 0, QStringLiteral("介绍人联系方式："), TxtManTel, 3);
    FormUi::addField(g1, 5, 0, QStringLiteral("开具日期："), DateRefStart);
    FormUi::addField(g1, 5, 2, QStringLiteral("有效期(天)："), cxSpinDateDay);
    FormUi::addField(g1, 6, 0, QStringLiteral("作废日期："), DateRefEnd);
    FormUi::addField(g1, 6, 2, QStringLiteral("审 批 人 ："), CBXAuditing);
    g1->setColumnStretch(1, 3);
    g1->setColumnStretch(3, 2);

    // Project information, top right.
    auto *project = new QGroupBox(QStringLiteral("工程信息"), this);
    auto *g2 = new QGridLayout(project);
    g2->setVerticalSpacing(4);
    FormUi::addField(g2, 0, 0, QStringLiteral("工程类型："), CBXType);
    FormUi::addField(g2, 0, 2, QStringLiteral("项目经理："), CBXXMJL);
    FormUi::addField(g2, 1, 0, QStringLiteral("招标公告："), CBXAffiche);
    FormUi::addField(g2, 1, 2, QStringLiteral("状    态："), ComBoxStatus);
    FormUi::addField(g2, 2, 0, QStringLiteral("招标代理："), TxtSupply, 3);
    FormUi::addField(g2, 3, 0, QStringLiteral("申请单位："), TxtAppUnit, 3);
    FormUi::addField(g2, 4, 0, QStringLiteral("业务主办人："), CBXTransactor);
    FormUi::addField(g2, 4, 2, QStringLiteral("电话："), TxtTraTel);
    FormUi::addField(g2, 5, 0, QStringLiteral("报名地址："), TxtSignUpAddres, 3);
    g2->setRowStretch(6, 1);
    g2->setColumnStretch(1, 1);
    g2->setColumnStretch(3, 1);

    auto *fees = new QGroupBox(QStringLiteral("收费信息"), this);
    auto *g3 = new QGridLayout(fees);
    FormUi::addField(g3, 0, 0, QStringLiteral("报名费用："), FormUi::withUnit(TxtSignUpCost, QStringLiteral("元")));
    TxtSignUpCost->setAccessibleName(QStringLiteral("报名费用"));
    FormUi::addField(g3, 1, 0, QStringLiteral("其它费用："), FormUi::withUnit(TxtElseCost, QStringLiteral("元")));
    TxtElseCost->setAccessibleName(QStringLiteral("其它费用"));
    FormUi::addField(g3, 2, 0, QStringLiteral("金额合计："), FormUi::withUnit(TxtCountCost, QStringLiteral("元")));
    TxtCountCost->setAccessibleName(QStringLiteral("金额合计"));
    g3->setRowStretch(3, 1);

    auto *attorney = new QGroupBox(QStringLiteral("法人委托"), this);
    auto *g4 = new QGridLayout(attorney);
    FormUi::addField(g4, 0, 0, QStringLiteral("委托人："), TxtAtrPerson);
    FormUi::addField(g4, 1, 0, QStringLiteral("身份证："), TxtCardCode);
    g4->setRowStretch(2, 1);

    auto *memo = new QGroupBox(QStringLiteral("备注"), this);
    auto *g5 = new QVBoxLayout(memo);
    g5->addWidget(RefMemo);

    auto *top = new QHBoxLayout;
    top->setSpacing(6);
    top->addWidget(basic, 1);
    top->addWidget(project, 1);
    auto *bottom = new QHBoxLayout;
    bottom->setSpacing(6);
    bottom->addWidget(fees, 5);
    bottom->addWidget(attorney, 6);
    bottom->addWidget(memo, 5);
    FormUi::layoutEditor(this, QStringLiteral(":/images/ref-letter.svg"), QStringLiteral("此处可以新增、编辑介绍信资料。"),
                         {{top, 0}, {bottom, 1}}, &BtnOK, &BtnCancel);
    BtnOK->setToolTip(QStringLiteral("1：点击此处将保存当前介绍信资料。"));

    // Creation: the staff lists from their tables.
    FillComboFromTable(CBXAuditing, QStringLiteral("E_Auditing"), QStringLiteral("Name"));
    FillComboFromTable(CBXXMJL, QStringLiteral("E_XMJL"), QStringLiteral("Name"));
    FillComboFromTable(CBXTransactor, QStringLiteral("E_Transactor"), QStringLiteral("Name"));

    TxtSignUpCost->installEventFilter(this);
    TxtElseCost->installEventFilter(this);
    InputRules::InstallMoneyKeyFilter(TxtSignUpCost);
    InputRules::InstallMoneyKeyFilter(TxtElseCost);
    // Text put in through the context menu counts too, so the total never disagrees with
    // the fees it is saved with.
    onSignal(TxtSignUpCost, &QLineEdit::textEdited, this, [this] { TxtSignUpCostKeyUp(); });
    onSignal(TxtElseCost, &QLineEdit::textEdited, this, [this] { TxtSignUpCostKeyUp(); });
    onSignal(cxSpinDateDay, &QSpinBox::valueChanged, this, [this] { cxSpinDateDayPropertiesChange(); });
    onSignal(DateRefStart, &QDateEdit::dateChanged, this, [this] { cxSpinDateDayPropertiesChange(); });
    onSignal(BtnOK, &QPushButton::clicked, this, [this] { BtnOKClick(); });
    onSignal(BtnCancel, &QPushButton::clicked, this, [this] { reject(); });
    FormUi::onFirstShow(this, [this] { FormShow(); });
}

TFrmAddEditRef::~TFrmAddEditRef()
{
    delete ADOQry;
    if (FrmAddEditRef == this)
        FrmAddEditRef = nullptr;
}

int TFrmAddEditRef::mode() const { return property("Tag").toInt(); }

QString TFrmAddEditRef::GetNextNumber(const QString &table, const QString &keyColumn,
                                      const QString &numberColumn, const QString &keyValue,
                                      QString *unreadable)
{
    return LetterNumbers::Next(table, keyColumn, numberColumn, keyValue, unreadable);
}

void TFrmAddEditRef::FormShow()
{
    if (mode() == 1) {
        setWindowTitle(QStringLiteral("新增介绍信"));
        QString unreadable;
        const QString number = GetNextNumber(QStringLiteral("R_RefList"), QStringLiteral("ItemID"),
                                             QStringLiteral("RefNumber"), QString::number(CurrentSession().letters.id),
                                             &unreadable);
        DateRefStart->setDate(Clock::today());
        cxSpinDateDayPropertiesChange();
        if (!number.isEmpty()) {
            TxtNumber->setText(number);
            TxtNumber->setEnabled(false);
        } else {
            if (!unreadable.isNull())
                Messages::info(QStringLiteral("本帐套最大的介绍信编号“") + unreadable
                               + QStringLiteral("”不是整数，软件不能自动累加编号，请手工输入本张介绍信的编号。"));
            LblCreateNum->setVisible(true);
            TxtNumber->setEnabled(true);
        }
        return;
    }
    setWindowTitle(QStringLiteral("修改介绍信"));
    if (!FrmReferral)
        throw UserError(QStringLiteral("介绍信管理窗口没有打开。"));
    Dataset *q = FrmReferral->RefList();
    m_key = q->KeyValue();
    TxtNumber->setText(q->AsString(QStringLiteral("RefNumber")));
    TxtNumber->setEnabled(false);
    TxtUnit->setText(q->AsString(QStringLiteral("BuildUnits")));
    TxtName->setText(q->AsString(QStringLiteral("ProjectName")));
    TxtMan->setText(q->AsString(QStringLiteral("Introducer")));
    CBXManCount->setEditText(q->AsString(QStringLiteral("IntUserCount")));
    TxtManTel->setText(q->AsString(QStringLiteral("IntContact")));
    CBXAuditing->setEditText(q->AsString(QStringLiteral("Auditing")));
    ComBoxStatus->setEditText(q->AsString(QStringLiteral("Status")));
    CBXType->setEditText(q->AsString(QStringLiteral("BuildType")));
    CBXXMJL->setEditText(q->AsString(QStringLiteral("XMJL")));
    CBXAffiche->setEditText(q->AsString(QStringLiteral("Affiche")));
    TxtSupply->setText(q->AsString(QStringLiteral("Supply")));
    TxtAppUnit->setText(q->AsString(QStringLiteral("AppUnit")));
    CBXTransactor->setEditText(q->AsString(QStringLiteral("Transactor")));
    TxtTraTel->setText(q->AsString(QStringLiteral("TraTel")));
    TxtSignUpAddres->setText(q->AsString(QStringLiteral("SignUpAddres")));
    TxtSignUpCost->setText(q->AsString(QStringLiteral("SignUpCost")));
    TxtElseCost->setText(q->AsString(QStringLiteral("ElseCost")));
    TxtCountCost->setText(q->AsString(QStringLiteral("CountCost")));
    TxtAtrPerson->setText(q->AsString(QStringLiteral("ArtPerson")));
    TxtCardCode->setText(q->AsString(QStringLiteral("ArtCardCode")));
    RefMemo->setPlainText(q->AsString(QStringLiteral("Memo")));
    const QDate start = QDate::fromString(q->AsString(QStringLiteral("DateStart")), Qt::ISODate);
    const QDate end = QDate::fromString(q->AsString(QStringLiteral("DateEnd")), Qt::ISODate);
    // The pickers and the spin follow each other; set them without the link firing.
    const QSignalBlocker b1(DateRefStart), b2(cxSpinDateDay);
    if (start.isValid())
        DateRefStart->setDate(start);
    if (end.isValid())
        DateRefEnd->setDate(end);
    if (start.isValid() && end.isValid())
        cxSpinDateDay->setValue(int(std::clamp<qint64>(start.daysTo(end), cxSpinDateDay->minimum(),
                                                       cxSpinDateDay->maximum())));
}

void TFrmAddEditRef::cxSpinDateDayPropertiesChange()
{
    DateRefEnd->setDate(DateRefStart->date().addDays(cxSpinDateDay->value()));
}

bool TFrmAddEditRef::eventFilter(QObject *watched, QEvent *event)
{
    // The total follows every key release in a fee field (the key filter is InputRules').
    if ((watched == TxtSignUpCost || watched == TxtElseCost) && event->type() == QEvent::KeyRelease)
        ErrorHandler::guarded([this] { TxtSignUpCostKeyUp(); });
    return QDialog::eventFilter(watched, event);
}

void TFrmAddEditRef::TxtSignUpCostKeyUp()
{
    TxtCountCost->setText(LetterRules::FeeTotal(TxtSignUpCost->text(), TxtElseCost->text()));
}

bool TFrmAddEditRef::checkBeforeSave()
{
    const QString name = TxtName->text();
    const QString unit = TxtUnit->text();
    if (name.trimmed().isEmpty() || unit.trimmed().isEmpty() || name == unit) {
        Messages::info(QStringLiteral("错误：\r1：建设单位和工程名称不能为空。\r2：建设单位和工程名称不能相同。"));
        return false;
    }
    // Numbering counts on whole numbers: a first number typed by hand must be one.
    if (mode() == 1 && TxtNumber->isEnabled() && !LetterRules::IsWholeNumber(TxtNumber->text())) {
        Messages::info(QStringLiteral("错误：介绍信编号必须是整数，如：2009001，请重新输入。"));
        return false;
    }
    if (!InputRules::CheckMoney(QStringLiteral("报名费用"), TxtSignUpCost->text())
        || !InputRules::CheckMoney(QStringLiteral("其它费用"), TxtElseCost->text()))
        return false;
    if (mode() != 1)
        return true;
    ADOQry->SetSQL(QStringLiteral("Select * From R_RefList where ItemID=? and ProjectName=?"),
                   {CurrentSession().letters.id, name});
    ADOQry->Execute(ADOQry->GetSQL(), QStringLiteral("Search"));
    if (ADOQry->Query->Active() && !ADOQry->Query->IsEmpty()) {
        ADOQry->Query->First();
        const QString text = QStringLiteral("工程名称：") + name + QStringLiteral("\r\r此介绍信于：")
            + ADOQry->Query->AsString(QStringLiteral("DateStart")) + QStringLiteral(" 兹介绍人：")
            + ADOQry->Query->AsString(QStringLiteral("Introducer"))
            + QStringLiteral("\n\n已经开具？您真的想开具一张重复的介绍信吗？");
        if (Messages::show(text, QStringLiteral("提示：您所开具的介绍信重复"), MsgIcon::Information,
                           MsgButtons::YesNo)
            != MsgAnswer::Yes)
            return false;
    }
    return true;
}

QList<QPair<QString, QVariant>> TFrmAddEditRef::columns() const
{
    QVariant signUp, other, total;
    InputRules::ParseMoney(TxtSignUpCost->text(), &signUp);
    InputRules::ParseMoney(TxtElseCost->text(), &other);
    InputRules::ParseMoney(TxtCountCost->text(), &total);
    return {
        {QStringLiteral("BuildUnits"), TxtUnit->text()},
        {QStringLiteral("ProjectName"), TxtName->text()},
        {QStringLiteral("Introducer"), TxtMan->text()},
        {QStringLiteral("IntUserCount"), CBXManCount->currentText()},
        {QStringLiteral("IntContact"), TxtManTel->text()},
        {QStringLiteral("Auditing"), CBXAuditing->currentText()},
        {QStringLiteral("Status"), ComBoxStatus->currentText()},
        {QStringLiteral("DateStart"), DateRefStart->date()},
        {QStringLiteral("DateEnd"), DateRefEnd->date()},
        {QStringLiteral("BuildType"), CBXType->currentText()},
        {QStringLiteral("XMJL"), CBXXMJL->currentText()},
        {QStringLiteral("Affiche"), CBXAffiche->currentText()},
        {QStringLiteral("Supply"), TxtSupply->text()},
        {QStringLiteral("AppUnit"), TxtAppUnit->text()},
        {QStringLiteral("Transactor"), CBXTransactor->currentText()},
        {QStringLiteral("TraTel"), TxtTraTel->text()},
        {QStringLiteral("SignUpAddres"), TxtSignUpAddres->text()},
        {QStringLiteral("SignUpCost"), signUp},
        {QStringLiteral("ElseCost"), other},
        {QStringLiteral("CountCost"), total},
        {QStringLiteral("ArtPerson"), TxtAtrPerson->text()},
        {QStringLiteral("ArtCardCode"), TxtCardCode->text()},
        {QStringLiteral("Memo"), RefMemo->toPlainText()},
    };
}

bool TFrmAddEditRef::store(bool adding)
{
    if (!FrmReferral)
        throw UserError(QStringLiteral("介绍信管理窗口没有打开。"));
    Dataset *q = FrmReferral->RefList();
    const auto values = columns();
    if (adding) {
        // A counted number another user took meanwhile gives way to the next free one;
        // a typed one in use is refused with the editor kept open.
        const qint64 number = TxtNumber->text().toLongLong();
        const auto saved = LetterNumbers::Store(q, CurrentSession().letters.id, number, !TxtNumber->isEnabled(), values);
        if (saved.outcome == LetterNumbers::Result::Taken) {
            Messages::info(LetterNumbers::TakenText(number));
            return false;
        }
        if (saved.outcome == LetterNumbers::Result::Renumbered) {
            TxtNumber->setText(QString::number(saved.number));
            Messages::info(LetterNumbers::RenumberedText(number, saved.number));
        }
        return true;
    }
    // The letter this editor opened on, wherever the register's cursor is now.
    q->EditKey(m_key);
    try {
        for (const auto &v : values)
            q->SetField(v.first, v.second);
        q->Post();
    } catch (...) {
        q->Cancel(); // a refused row leaves the list as it was
        throw;
    }
    return true;
}

void TFrmAddEditRef::BtnOKClick()
{
    if (!checkBeforeSave())
        return;
    if (store(mode() == 1))
        accept();
}
