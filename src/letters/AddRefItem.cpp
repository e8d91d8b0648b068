#include "AddRefItem.h"
#include "ADOClass.h"
#include "ErrorHandler.h"
#include "FrmClass.h"
#include "FormUi.h"
#include "RefItem.h"
#include "TransactionGuard.h"
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

TFrmAddRefItem *FrmAddRefItem = nullptr;

namespace {
QLineEdit *edit(const char *name, const char16_t *hint, QWidget *parent)
{
    auto *e = new QLineEdit(parent);
    e->setObjectName(QLatin1String(name));
    if (hint)
        e->setToolTip(QString::fromUtf16(hint));
    return e;
}

// The company columns and the fields that show them, in the same order.
const char *const CorpColumns[] = {"CorpName", "CorpTel", "CorpFax", "CorpAddress", "RefCodeShort", "LicenceName"};
} // namespace

TFrmAddRefItem::TFrmAddRefItem(QWidget *parent) : QDialog(parent), ADOCorp(new TADOClass)
{
    setObjectName(QStringLiteral("FrmAddRefItem"));
    setWindowTitle(QStringLiteral("新增介绍信帐套"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint
                   | Qt::WindowCloseButtonHint);
    resize(363, 300);

    cxSpinYear = new QSpinBox(this);
    cxSpinYear->setObjectName(QStringLiteral("cxSpinYear"));
    cxSpinYear->setRange(-999999, 999999);
    cxSpinYear->setToolTip(QStringLiteral("提示：请在此处选择当前介绍信所属年度。"));
    TxtCorpName = edit("TxtCorpName", u"提示：请在此处输入当前介绍信所属公司名称。", this);
    TxtTel = edit("TxtTel", u"提示：请在此处输入当前介绍信所属公司名称的联系电话。", this);
    TxtFax = edit("TxtFax", nullptr, this);
    TxtCorpAddres = edit("TxtCorpAddres", u"提示：请在此处输入当前介绍信所属公司名称的地址。", this);
    TxtLicenceName = edit("TxtLicenceName", u"提示：请在此处输入公司法人代表姓名。", this);
    const QString refHint = QStringLiteral(
        "说明：如果在<编号简称>中输入\"浙建介NO：\"那么在\r     介绍信输出中显示\"浙建介NO：2009001号\"字样。");
    TxtRefID = edit("TxtRefID", nullptr, this);
    TxtRefID->setToolTip(refHint);
    BtnTy = new QPushButton(QStringLiteral("调用"), this);
    BtnTy->setObjectName(QStringLiteral("BtnTy"));
    BtnTy->setToolTip(QStringLiteral("说明：点击此按钮可以调用以前帐套的公司资料信息。"));
    BtnTy->setAutoDefault(false);
    BtnOK = new QPushButton(QStringLiteral("确定"), this);
    BtnOK->setObjectName(QStringLiteral("BtnOK"));
    BtnOK->setAutoDefault(false);
    BtnCancel = new QPushButton(QStringLiteral("关闭"), this);
    BtnCancel->setObjectName(QStringLiteral("BtnCancel"));
    BtnCancel->setAutoDefault(false);

    auto *panel = new QGroupBox(QStringLiteral("帐套资料"), this);
    auto *g = new QGridLayout(panel);
    FormUi::addField(g, 0, 0, QStringLiteral("项目年度："), FormUi::withUnit(cxSpinYear, QStringLiteral("年"), false));
    cxSpinYear->setAccessibleName(QStringLiteral("项目年度"));
    FormUi::addField(g, 1, 0, QStringLiteral("企业名称："), TxtCorpName);
    FormUi::addField(g, 2, 0, QStringLiteral("联系电话："), TxtTel);
    FormUi::addField(g, 3, 0, QStringLiteral("联系传真："), TxtFax);
    FormUi::addField(g, 4, 0, QStringLiteral("公司地址："), TxtCorpAddres);
    FormUi::addField(g, 5, 0, QStringLiteral("法人姓名："), TxtLicenceName);
    auto *refRow = new QWidget;
    auto *rr = new QHBoxLayout(refRow);
    rr->setContentsMargins(0, 0, 0, 0);
    rr->addWidget(TxtRefID, 1);
    auto *refNote = new QLabel(QStringLiteral("号     说明：如\"浙建介NO\""));
    refNote->setToolTip(refHint);
    rr->addWidget(refNote);
    FormUi::addField(g, 6, 0, QStringLiteral("编号简称："), refRow);
    TxtRefID->setAccessibleName(QStringLiteral("编号简称"));
    g->setColumnStretch(1, 1);

    auto *buttons = new QHBoxLayout;
    buttons->addWidget(BtnTy);
    buttons->addStretch(1);
    buttons->addWidget(BtnOK);
    buttons->addWidget(BtnCancel);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(panel, 1);
    layout->addLayout(buttons);

    onSignal(BtnOK, &QPushButton::clicked, this, [this] { BtnOKClick(); });
    onSignal(BtnCancel, &QPushButton::clicked, this, [this] { reject(); });
    onSignal(BtnTy, &QPushButton::clicked, this, [this] { BtnTyClick(); });
    FormUi::onFirstShow(this, [this] { FormShow(); });
}

TFrmAddRefItem::~TFrmAddRefItem()
{
    delete ADOCorp;
    if (FrmAddRefItem == this)
        FrmAddRefItem = nullptr;
}

int TFrmAddRefItem::mode() const { return property("Tag").toInt(); }

void TFrmAddRefItem::FormShow()
{
    if (mode() != 2) {
        FormUi::proposeYear(cxSpinYear);
        return;
    }
    setWindowTitle(QStringLiteral("修改帐套资料"));
    if (!FrmRefItem)
        throw UserError(QStringLiteral("介绍信帐套窗口没有打开。"));
    Dataset *list = FrmRefItem->ItemList();
    m_key = list->KeyValue();
    cxSpinYear->setValue(int(list->AsInteger(QStringLiteral("Year"))));
    ADOCorp->SetSQL(QStringLiteral("Select * From R_Corp Where ItemID=?"), {list->Value(QStringLiteral("ItemID"))});
    ADOCorp->Execute(ADOCorp->GetSQL(), QStringLiteral("Search"));
    if (!ADOCorp->Query->Active() || ADOCorp->Query->IsEmpty())
        return;
    QLineEdit *const fields[] = {TxtCorpName, TxtTel, TxtFax, TxtCorpAddres, TxtRefID, TxtLicenceName};
    for (int i = 0; i < 6; ++i)
        fields[i]->setText(ADOCorp->Query->AsString(QLatin1String(CorpColumns[i])));
}

void TFrmAddRefItem::BtnOKClick()
{
    if (!FrmRefItem)
        throw UserError(QStringLiteral("介绍信帐套窗口没有打开。"));
    Dataset *list = FrmRefItem->ItemList();
    QLineEdit *const fields[] = {TxtCorpName, TxtTel, TxtFax, TxtCorpAddres, TxtRefID, TxtLicenceName};
    auto writeSet = [&] {
        list->SetField(QStringLiteral("Year"), cxSpinYear->value());
        list->SetField(QStringLiteral("YearText"), QString::number(cxSpinYear->value()) + QStringLiteral("年"));
        list->SetField(QStringLiteral("CorpName"), TxtCorpName->text());
        list->Post();
    };
    auto writeCorp = [&] {
        for (int i = 0; i < 6; ++i)
            ADOCorp->Query->SetField(QLatin1String(CorpColumns[i]), fields[i]->text());
        ADOCorp->Query->Post();
    };
    // The set and its company row are written together or not at all.
    TransactionGuard tx;
    if (mode() == 2) {
        list->EditKey(m_key); // the set this editor opened on
        writeSet();
        ADOCorp->SetSQL(QStringLiteral("Select * From R_Corp Where ItemID=?"), {list->Value(QStringLiteral("ItemID"))});
        ADOCorp->Execute(ADOCorp->GetSQL(), QStringLiteral("Search"));
        if (ADOCorp->Query->Active() && !ADOCorp->Query->IsEmpty()) {
            ADOCorp->Query->Edit();
            writeCorp();
        }
    } else {
        list->Append();
        writeSet();
        const QVariant id = list->Value(QStringLiteral("ItemID"));
        ADOCorp->SetSQL(QStringLiteral("Select * From R_Corp Where ItemID=?"), {id});
        ADOCorp->Execute(ADOCorp->GetSQL(), QStringLiteral("Search"));
        ADOCorp->Query->Append();
        ADOCorp->Query->SetField(QStringLiteral("ItemID"), id);
        writeCorp();
    }
    tx.commit();
    accept();
}

void TFrmAddRefItem::BtnTyClick() { FrmClass::ShowCorpInfo(); }
