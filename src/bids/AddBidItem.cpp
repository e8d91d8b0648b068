/*
 * A dialog that writes a bid set's year and name into the given Dataset, the same list the caller
 * shows. Mode 2 edits the list's current record; any other mode appends a new one. FormShow runs
 * once, on first show: it proposes a year or loads the current record. BtnOKClick writes the
 * fields back and posts them.
 */
#include "AddBidItem.h"
#include "Dataset.h"
#include "ErrorHandler.h"
#include "FormUi.h"
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>
#include <limits>

TFrmAddBidItem::TFrmAddBidItem(Dataset *list, int mode, QWidget *parent) : QDialog(parent), m_list(list), m_mode(mode)
{
    setObjectName(QStringLiteral("FrmAddBidItem"));
    setWindowTitle(QStringLiteral("新增帐套"));
    setFont(QFont(QStringLiteral("宋体"), 9));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    resize(330, 150);

    cxSpinYear = new QSpinBox(this);
    cxSpinYear->setObjectName(QStringLiteral("cxSpinYear"));
    // No limits of its own: the widest range the spin box holds.
    cxSpinYear->setRange(std::numeric_limits<int>::min(), std::numeric_limits<int>::max());
    cxSpinYear->setMinimumWidth(90);
    TxtItemName = FormUi::lineEdit("TxtItemName", this);
    BtnOK = new QPushButton(QStringLiteral("确定"), this);
    BtnOK->setObjectName(QStringLiteral("BtnOK"));
    // With auto-default off and no default button, neither button is pressed when Enter is hit in
    // a field.
    BtnOK->setAutoDefault(false);
    BtnCancel = new QPushButton(QStringLiteral("关闭"), this);
    BtnCancel->setObjectName(QStringLiteral("BtnCancel"));
    BtnCancel->setAutoDefault(false);

    auto *panel = new QGroupBox(QStringLiteral("投标工程帐套"), this);
    panel->setObjectName(QStringLiteral("NxHeaderPanel1"));
    auto *g = new QGridLayout(panel);
    FormUi::addField(g, 0, 0, QStringLiteral("项目年度："), FormUi::withUnit(cxSpinYear, QStringLiteral("年"), false));
    cxSpinYear->setAccessibleName(QStringLiteral("项目年度"));
    FormUi::addField(g, 1, 0, QStringLiteral("帐套名称："), TxtItemName);
    g->setColumnStretch(1, 1);

    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    buttons->addStretch(1);
    buttons->addWidget(BtnOK);
    buttons->addWidget(BtnCancel);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(panel, 1);
    layout->addLayout(buttons);

    onSignal(BtnOK, &QPushButton::clicked, this, [this] { BtnOKClick(); });
    onSignal(BtnCancel, &QPushButton::clicked, this, [this] { reject(); });
    FormUi::onFirstShow(this, [this] { FormShow(); });
}

void TFrmAddBidItem::FormShow()
{
    // Any mode other than 2 is treated as a new set, with only a proposed year filled in.
    if (m_mode != 2) {
        FormUi::proposeYear(cxSpinYear);
        return;
    }
    setWindowTitle(QStringLiteral("修改帐套资料"));
    Dataset *list = m_list;
    // The key is taken when the dialog opens, so OK edits this record even if the list's cursor
    // has moved since.
    m_key = list->KeyValue();
    cxSpinYear->setValue(int(list->AsInteger(QStringLiteral("Year"))));
    TxtItemName->setText(list->AsString(QStringLiteral("ItemName")));
}

void TFrmAddBidItem::BtnOKClick()
{
    Dataset *list = m_list;
    if (m_mode == 2)
        list->EditKey(m_key); // the set this editor opened on
    else
        list->Append();
    list->SetField(QStringLiteral("Year"), cxSpinYear->value());
    // YearText is derived from the year: a spin value N is stored as the text "N年" next to the
    // number.
    list->SetField(QStringLiteral("YearText"), QString::number(cxSpinYear->value()) + QStringLiteral("年"));
    list->SetField(QStringLiteral("ItemName"), TxtItemName->text());
    list->Post();
    // The dialog is accepted only after Post.
    accept();
}
