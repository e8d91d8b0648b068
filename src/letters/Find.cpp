#include "Find.h"
#include "ADOClass.h"
#include "Clock.h"
#include "DataGrid.h"
#include "ErrorHandler.h"
#include "LetterRules.h"
#include "FormUi.h"
#include "Messages.h"
#include "PubModule.h"
#include "Referral.h"
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

TFrmFind *FrmFind = nullptr;

namespace {
QDateEdit *datePicker(const char *name, QWidget *parent)
{
    auto *d = new QDateEdit(parent);
    d->setObjectName(QLatin1String(name));
    d->setDisplayFormat(QStringLiteral("yyyy年MM月dd日"));
    d->setCalendarPopup(true);
    d->setDate(Clock::today());
    d->setEnabled(false);
    return d;
}
} // namespace

TFrmFind::TFrmFind(QWidget *parent) : QDialog(parent), ADOFind(new TADOClass)
{
    setObjectName(QStringLiteral("FrmFind"));
    setWindowTitle(QStringLiteral("查找介绍信"));
    setFont(QFont(QStringLiteral("宋体"), 9));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint
                   | Qt::WindowCloseButtonHint);
    resize(646, 487);

    ComBoxZD = new QComboBox(this);
    ComBoxZD->setObjectName(QStringLiteral("ComBoxZD"));
    ComBoxZD->addItems({QStringLiteral("工程名称"), QStringLiteral("建设单位"), QStringLiteral("介绍人"),
                        QStringLiteral("审批人"), QStringLiteral("项目经理"), QStringLiteral("工程类型"),
                        QStringLiteral("申请单位"), QStringLiteral("业务主办人"), QStringLiteral("委托人"),
                        QStringLiteral("备注")});
    ComBoxZD->setCurrentIndex(-1);
    TxtFindtext = new QLineEdit(this);
    TxtFindtext->setObjectName(QStringLiteral("TxtFindtext"));
    TxtFindtext->setToolTip(QStringLiteral("提示：请在此处输入要查找的关键字。"));
    ChBDate = new QCheckBox(QStringLiteral("时间查找"), this);
    ChBDate->setObjectName(QStringLiteral("ChBDate"));
    DatePStart = datePicker("DatePStart", this);
    DatePEnd = datePicker("DatePEnd", this);
    BtnOK = new QPushButton(QStringLiteral("查找"), this);
    BtnOK->setObjectName(QStringLiteral("BtnOK"));
    BtnOK->setAutoDefault(false);
    BtnCancel = new QPushButton(QStringLiteral("关闭"), this);
    BtnCancel->setObjectName(QStringLiteral("BtnCancel"));
    BtnCancel->setAutoDefault(false);

    auto *keyword = new QGroupBox(QStringLiteral("关键字查找"), this);
    auto *g1 = new QGridLayout(keyword);
    FormUi::addField(g1, 0, 0, QStringLiteral("查找字段："), ComBoxZD);
    FormUi::addField(g1, 1, 0, QStringLiteral("关键字： "), TxtFindtext);
    g1->setColumnStretch(1, 1);
    auto *dates = new QGroupBox(QStringLiteral("日期查找"), this);
    auto *g2 = new QGridLayout(dates);
    g2->addWidget(ChBDate, 0, 0, 1, 2);
    FormUi::addField(g2, 1, 0, QStringLiteral("开始日期："), DatePStart);
    FormUi::addField(g2, 2, 0, QStringLiteral("结束日期："), DatePEnd);
    auto *buttons = new QVBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(BtnOK);
    buttons->addWidget(BtnCancel);

    cxGridFind = new DataGrid(this);
    cxGridFind->setObjectName(QStringLiteral("cxGridFind"));
    cxGridFind->setColumns(LetterColumns(QStringLiteral("cxGridTableFind"), false));
    cxGridFind->setHeaderAlignment(Qt::AlignCenter);
    cxGridFind->setEmptyText(QStringLiteral("<当前无介绍信>"));
    cxGridFind->setRowHeight(19);
    cxGridFind->setFooterVisible(true);
    cxGridFind->setCellHints(true);
    cxGridFind->setDataSet(ADOFind->Query);

    auto *top = new QHBoxLayout;
    top->addWidget(keyword, 5);
    top->addWidget(dates, 4);
    top->addLayout(buttons, 1);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(cxGridFind, 1);

    onSignal(BtnOK, &QPushButton::clicked, this, [this] { BtnOKClick(); });
    onSignal(BtnCancel, &QPushButton::clicked, this, [this] { reject(); });
    onSignal(ChBDate, &QCheckBox::clicked, this, [this] { ChBDateClick(); });
    connect(cxGridFind, &DataGrid::cellDoubleClicked, this, [this](int row, const QString &) {
        ErrorHandler::guarded([=, this] { cxGridTableFindCellDblClick(row); });
    });
}

TFrmFind::~TFrmFind()
{
    delete cxGridFind;
    delete ADOFind;
    if (FrmFind == this)
        FrmFind = nullptr;
}

void TFrmFind::ChBDateClick()
{
    const bool byDate = ChBDate->isChecked();
    DatePStart->setEnabled(byDate);
    DatePEnd->setEnabled(byDate);
    if (byDate) {
        ComBoxZD->setCurrentIndex(-1);
        TxtFindtext->clear();
    }
}

void TFrmFind::BtnOKClick()
{
    if (ChBDate->isChecked()) {
        ADOFind->SetSQL(QStringLiteral("Select * From R_RefList where ItemID=? and DateStart>=? and DateStart<=?"),
                        {RefItemID, DatePStart->date().toString(Qt::ISODate),
                         DatePEnd->date().toString(Qt::ISODate)});
        ADOFind->Execute(ADOFind->GetSQL(), QStringLiteral("Search"));
    } else {
        const QString keyword = TxtFindtext->text();
        if (LetterRules::TrimBlank(keyword).isEmpty()) {
            Messages::info(QStringLiteral("\"关键字\"不能为空，请重新输入后再试？"));
            return;
        }
        const QString column = LetterRules::SearchColumn(ComBoxZD->currentText());
        if (!column.isEmpty()) {
            // The column comes from the fixed list above; the keyword travels as a value.
            ADOFind->SetSQL(QStringLiteral("Select * From R_RefList where ItemID=? and ") + column
                                + QStringLiteral(" like ?"),
                            {RefItemID, LetterRules::ContainsPattern(keyword)});
            ADOFind->Execute(ADOFind->GetSQL(), QStringLiteral("Search"));
        }
    }
    if (ADOFind->Query->IsEmpty())
        Messages::info(QStringLiteral("满足你查找条件的介绍信没有找到？"));
}

void TFrmFind::cxGridTableFindCellDblClick(int row)
{
    Dataset *found = ADOFind->Query;
    if (row < 0 || row >= found->RecordCount() || !FrmReferral)
        return;
    const QVariant number = found->ValueAt(row, found->FieldIndex(QStringLiteral("RefNumber")));
    Dataset *list = FrmReferral->RefList();
    // Locate moves only when it finds the letter; otherwise the register stays put.
    list->Locate(QStringLiteral("RefNumber"), number);
}
