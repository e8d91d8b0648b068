/*
 * A dialog that registers a bid project in the open bid set, or edits the current project of the
 * given Dataset (mode 2). The m_fields table ties each widget to its column, label and hint, and
 * Date and Time entries are marked by their kind. EditorFields uses that one table to describe,
 * place, load and save the widgets. FormShow loads the record on first show; BtnOKClick validates
 * the name, appends or repositions, saves and posts.
 */
#include "AddEditBReg.h"
#include "BidStore.h"
#include "Clock.h"
#include "Dataset.h"
#include "ErrorHandler.h"
#include "FormUi.h"
#include "HeaderStrip.h"
#include "Messages.h"
#include "Session.h"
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

namespace {
// The time a new project starts with; BidTime is set to it at construction.
const QTime DefaultBidTime(9, 0);
} // namespace

TFrmAddEditBReg::TFrmAddEditBReg(Session &session, Dataset *list, int mode, QWidget *parent)
    : QDialog(parent), m_session(session), m_list(list), m_mode(mode)
{
    FormUi::setupDialog(this, QStringLiteral("FrmAddEditBReg"), QString(), 470, 450);

    TxtNumber = FormUi::lineEdit("TxtNumber", this);
    FormUi::setInfoBackground(TxtNumber);
    TxtName = FormUi::lineEdit("TxtName", this);
    TxtUnit = FormUi::lineEdit("TxtUnit", this);
    CBXType = FormUi::comboBox("CBXType", FormUi::projectTypes(), this);
    // These edit texts are the defaults of a new project; in mode 2, load replaces them with the
    // stored values.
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

    // Each entry is widget, column name, label, and hint (empty for none); BidDate and BidTime add
    // their kind so they are read and written as a date and a time.
    m_fields = {
        {TxtNumber, "GcCode", QStringLiteral("工程编号"), QStringLiteral("说明：请输入工程编号")},
        {TxtUnit, "BuildUnits", QStringLiteral("建设单位"), QStringLiteral("说明:请在此处输入投标工程的建设单位")},
        {TxtName, "ProjectName", QStringLiteral("工程名称"), QStringLiteral("说明:请在此处输入投标工程名称")},
        {CBXType, "BuildType", QStringLiteral("工程类别"), QStringLiteral("说明：请选择当前投标工程的类型。")},
        {TxtBidAddres, "BidAddres", QStringLiteral("开标地址"), {}},
        {TxtArtPerson, "ArtPerson", QStringLiteral("委托人"), {}},
        {BidDate, "BidDate", QStringLiteral("开标日期"), QStringLiteral("说明：请输入当前投标工程的开标日期"),
         EditorField::Date},
        {BidTime, "BidTime", QStringLiteral("开标时间"), QStringLiteral("说明：请输入当前投标工程的开标时间"),
         EditorField::Time},
        {CBXCautionMon, "CautionMon", QStringLiteral("保证金是否交纳"), {}},
        {CBXDrawing, "Drawing", QStringLiteral("图纸是否购买"), {}},
        {BidMemo, "Memo", QStringLiteral("备注"), QStringLiteral("提示：请在此处写下当前投标工程的一些信息。")},
    };
    EditorFields::describe(m_fields);

    auto *basic = new QGroupBox(QStringLiteral("基本信息"), this);
    auto *g = new QGridLayout(basic);
    g->setVerticalSpacing(4);
    EditorFields::place(m_fields, g, 0, 0, TxtNumber, 3);
    EditorFields::place(m_fields, g, 1, 0, TxtName, 3);
    EditorFields::place(m_fields, g, 2, 0, TxtUnit, 3);
    EditorFields::place(m_fields, g, 3, 0, CBXType, 3);
    // BidDate and BidTime share row 4, at columns 0 and 2, while the other rows are placed with 3
    // as their last argument.
    EditorFields::place(m_fields, g, 4, 0, BidDate);
    EditorFields::place(m_fields, g, 4, 2, BidTime);
    EditorFields::place(m_fields, g, 5, 0, TxtBidAddres, 3);
    EditorFields::place(m_fields, g, 6, 0, TxtArtPerson, 3);
    EditorFields::place(m_fields, g, 7, 0, CBXCautionMon, 3);
    EditorFields::place(m_fields, g, 8, 0, CBXDrawing, 3);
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

void TFrmAddEditBReg::FormShow()
{
    // A new project opens today at 09:00; so does a date or time another program stored
    // unreadably.
    BidDate->setDate(Clock::today());
    if (m_mode != 2) {
        setWindowTitle(QStringLiteral("新增投标"));
        return;
    }
    setWindowTitle(QStringLiteral("修改投标"));
    // The key is captured on opening; BtnOKClick repositions to it with EditKey before saving.
    m_key = m_list->KeyValue();
    EditorFields::load(m_fields, *m_list);
}

void TFrmAddEditBReg::BtnOKClick()
{
    const QString name = TxtName->text();
    // An empty name is refused before anything is written; the dialog stays open.
    if (name.isEmpty()) {
        Messages::info(QStringLiteral("错误：\r工程名称不能为空。"));
        return;
    }
    Dataset *list = m_list;
    if (m_mode != 2) {
        // The duplicate check looks only at names in the session's open bid set, and only for a
        // new project. Registration goes on only when the user answers yes.
        if (BidStore::projectNameTaken(m_session.bids.id, name)
            && !Messages::ask(QStringLiteral("工程名称：") + name
                              + QStringLiteral("\r\r此工程开存在，\r软件不允许登记重复的工程？")))
            return;
        list->Append();
        // A new project is tied to the session's open bid set; an edit leaves its ItemID as
        // stored.
        list->SetField(QStringLiteral("ItemID"), m_session.bids.id);
    } else {
        list->EditKey(m_key); // the project this editor opened on
    }
    // Every field in m_fields is written, then posted, before the dialog is accepted.
    EditorFields::save(m_fields, *list);
    list->Post();
    accept();
}
