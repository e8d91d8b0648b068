/*
 * A set editor that creates a letter account set with its company row (mode 1), or rewrites the
 * set and company row it opened on (mode 2). The constructor builds and lays out the widgets;
 * FormShow either proposes a year or loads the set's year and, through ADOCorp, its company row.
 * companyFields pairs each line edit with its column and serves both showCompany and the save
 * step. OK writes the set row in m_sets, then the company row keyed by the set's ItemID, inside
 * one transaction; 调用 hands the dialog to LetterWindows::ShowCorpInfo.
 */
#include "AddRefItem.h"
#include "ADOClass.h"
#include "Dataset.h"
#include "ErrorHandler.h"
#include "FormUi.h"
#include "LetterSetStore.h"
#include "LetterWindows.h"
#include "TransactionGuard.h"
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace {
// Creates a named line edit; a null hint leaves it without a tooltip.
QLineEdit *edit(const char *name, const char16_t *hint, QWidget *parent)
{
    auto *e = new QLineEdit(parent);
    e->setObjectName(QLatin1String(name));
    if (hint)
        e->setToolTip(QString::fromUtf16(hint));
    return e;
}
} // namespace

TFrmAddRefItem::TFrmAddRefItem(Dataset *sets, int mode, QWidget *parent)
    : QDialog(parent), m_sets(sets), m_mode(mode), ADOCorp(new TADOClass)
{
    setObjectName(QStringLiteral("FrmAddRefItem"));
    setWindowTitle(QStringLiteral("新增介绍信帐套"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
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
    // None of the three buttons becomes the default button through focus.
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

// ADOCorp has no Qt parent, so it is freed here rather than with the dialog's children.
TFrmAddRefItem::~TFrmAddRefItem() { delete ADOCorp; }

QList<QPair<QLineEdit *, const char *>> TFrmAddRefItem::companyFields() const
{
    return {{TxtCorpName, "CorpName"},      {TxtTel, "CorpTel"},        {TxtFax, "CorpFax"},
            {TxtCorpAddres, "CorpAddress"}, {TxtRefID, "RefCodeShort"}, {TxtLicenceName, "LicenceName"}};
}

void TFrmAddRefItem::showCompany(const Dataset *company)
{
    for (const auto &[field, column] : companyFields())
        field->setText(company->Active() ? company->AsString(QLatin1String(column)) : QString());
}

void TFrmAddRefItem::FormShow()
{
    // Any mode other than 2 is treated as adding and only gets a proposed year.
    if (m_mode != 2) {
        FormUi::proposeYear(cxSpinYear);
        return;
    }
    setWindowTitle(QStringLiteral("修改帐套资料"));
    // The key is kept so BtnOKClick edits this set even if the list's cursor moves while the
    // dialog is open.
    m_key = m_sets->KeyValue();
    cxSpinYear->setValue(int(m_sets->AsInteger(QStringLiteral("Year"))));
    LetterSetStore::openCompany(*ADOCorp, m_sets->Value(QStringLiteral("ItemID")));
    // A set without a company row leaves the company fields empty, and saving in mode 2 then
    // writes only the set.
    if (!ADOCorp->Query->Active() || ADOCorp->Query->IsEmpty())
        return;
    showCompany(ADOCorp->Query);
}

void TFrmAddRefItem::BtnOKClick()
{
    Dataset *list = m_sets;
    // writeSet expects the list already in edit or append state; YearText is the year with 年
    // appended, so 2009 becomes "2009年".
    auto writeSet = [&] {
        list->SetField(QStringLiteral("Year"), cxSpinYear->value());
        list->SetField(QStringLiteral("YearText"), QString::number(cxSpinYear->value()) + QStringLiteral("年"));
        list->SetField(QStringLiteral("CorpName"), TxtCorpName->text());
        list->Post();
    };
    auto writeCorp = [&] {
        for (const auto &[field, column] : companyFields())
            ADOCorp->Query->SetField(QLatin1String(column), field->text());
        ADOCorp->Query->Post();
    };
    // The set and its company row are written together or not at all.
    TransactionGuard tx;
    if (m_mode == 2) {
        list->EditKey(m_key); // the set this editor opened on
        writeSet();
        LetterSetStore::openCompany(*ADOCorp, list->Value(QStringLiteral("ItemID")));
        // The company row is edited only if it exists; mode 2 never creates a missing one.
        if (ADOCorp->Query->Active() && !ADOCorp->Query->IsEmpty()) {
            ADOCorp->Query->Edit();
            writeCorp();
        }
    } else {
        list->Append();
        writeSet();
        // ItemID is read back after writeSet's Post, so the new company row carries the same
        // ItemID as the new set.
        const QVariant id = list->Value(QStringLiteral("ItemID"));
        LetterSetStore::openCompany(*ADOCorp, id);
        ADOCorp->Query->Append();
        ADOCorp->Query->SetField(QStringLiteral("ItemID"), id);
        writeCorp();
    }
    // Commit comes before accept; a throw earlier leaves tx uncommitted and the dialog open.
    tx.commit();
    accept();
}

void TFrmAddRefItem::BtnTyClick() { LetterWindows::ShowCorpInfo(*this); }
