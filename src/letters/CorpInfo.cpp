#include "CorpInfo.h"
#include "ADOClass.h"
#include "AddRefItem.h"
#include "DataGrid.h"
#include "ErrorHandler.h"
#include "HeaderStrip.h"
#include "LetterUi.h"
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

TFrmCorpInfo *FrmCorpInfo = nullptr;

TFrmCorpInfo::TFrmCorpInfo(QWidget *parent) : QDialog(parent), ADOCorp(new TADOClass)
{
    setObjectName(QStringLiteral("FrmCorpInfo"));
    setWindowTitle(QStringLiteral("公司资料"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint
                   | Qt::WindowCloseButtonHint);
    resize(347, 394);

    cxGridCorp = new DataGrid(this);
    cxGridCorp->setObjectName(QStringLiteral("cxGridCorp"));
    GridColumn name;
    name.name = QStringLiteral("cxGridTableCorpColCorpName");
    name.field = QStringLiteral("CorpName");
    name.caption = QStringLiteral("公司名称");
    name.width = 300;
    cxGridCorp->setColumns({name});
    cxGridCorp->setColumnsFillWidth(true);
    cxGridCorp->setEmptyText(QStringLiteral("<无数据>"));
    cxGridCorp->setRowHeight(19);
    BtnOK = new QPushButton(QStringLiteral("确定"), this);
    BtnOK->setObjectName(QStringLiteral("BtnOK"));
    BtnOK->setDefault(true);
    BtnCancel = new QPushButton(QStringLiteral("取消"), this);
    BtnCancel->setObjectName(QStringLiteral("BtnCancel"));

    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    buttons->addStretch(1);
    buttons->addWidget(BtnOK);
    buttons->addWidget(BtnCancel);
    auto *body = new QVBoxLayout;
    body->setContentsMargins(8, 8, 8, 8);
    body->setSpacing(8);
    body->addWidget(cxGridCorp, 1);
    body->addLayout(buttons);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(MakeHeaderStrip(this, QStringLiteral(":/images/ref-letter.svg"), QStringLiteral("此处可以调用你所需要的公司资料。"), 44)->parentWidget());
    layout->addLayout(body, 1);

    ADOCorp->SetSQL(QStringLiteral("Select * From R_Corp"));
    ADOCorp->Execute(ADOCorp->GetSQL(), QStringLiteral("Search"));
    cxGridCorp->setDataSet(ADOCorp->Query);

    onSignal(BtnOK, &QPushButton::clicked, this, [this] { BtnOKClick(); });
    onSignal(BtnCancel, &QPushButton::clicked, this, [this] { reject(); });
}

TFrmCorpInfo::~TFrmCorpInfo()
{
    delete cxGridCorp;
    delete ADOCorp;
    if (FrmCorpInfo == this)
        FrmCorpInfo = nullptr;
}

void TFrmCorpInfo::BtnOKClick()
{
    if (FrmAddRefItem) {
        // With no company rows every field reads empty, and so is emptied.
        Dataset *q = ADOCorp->Query;
        auto get = [q](const char *column) {
            return q->Active() ? q->AsString(QLatin1String(column)) : QString();
        };
        FrmAddRefItem->TxtCorpName->setText(get("CorpName"));
        FrmAddRefItem->TxtTel->setText(get("CorpTel"));
        FrmAddRefItem->TxtFax->setText(get("CorpFax"));
        FrmAddRefItem->TxtCorpAddres->setText(get("CorpAddress"));
        FrmAddRefItem->TxtRefID->setText(get("RefCodeShort"));
        FrmAddRefItem->TxtLicenceName->setText(get("LicenceName"));
    }
    accept();
}
