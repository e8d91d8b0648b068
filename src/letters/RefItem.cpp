#include "RefItem.h"
#include "Actions.h"
#include "ADOClass.h"
#include "DataGrid.h"
#include "ErrorHandler.h"
#include "FrmClass.h"
#include "FormUi.h"
#include "Messages.h"
#include "PubModule.h"
#include "TransactionGuard.h"
#include <QAction>
#include <QHBoxLayout>
#include <QMenu>
#include <QPushButton>
#include <QVBoxLayout>

TFrmRefItem *FrmRefItem = nullptr;

namespace {
const char16_t *const NoSet = u"当前没有介绍信帐套，请先新建帐套?";

} // namespace

TFrmRefItem::TFrmRefItem(QWidget *parent) : QDialog(parent), ADOItem(new TADOClass)
{
    setObjectName(QStringLiteral("FrmRefItem"));
    setWindowTitle(QStringLiteral("介绍信帐套"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint
                   | Qt::WindowCloseButtonHint);
    resize(388, 448);

    dxBarAdd = MakeAction(this, "dxBarAdd", QStringLiteral("新建介绍信帐套(&N)"), QStringLiteral("新建介绍信帐套(N)"));
    dxBarReName = MakeAction(this, "dxBarReName", QStringLiteral("修改介绍信帐套(&M)"), QStringLiteral("修改介绍信帐套(M)"));
    dxBarDel = MakeAction(this, "dxBarDel", QStringLiteral("删除介绍信帐套(&D)"), QStringLiteral("删除介绍信帐套(D)"));
    dxBarOpen = MakeAction(this, "dxBarOpen", QStringLiteral("打开介绍信帐套(&O)"), QStringLiteral("打开介绍信帐套(O)"));
    dxBarPopupMenu1 = FormUi::makePopupMenu(this, {dxBarAdd, dxBarReName, dxBarDel, nullptr, dxBarOpen});
    cxGridRefItem = FormUi::makeSetListGrid(this, QStringLiteral("cxGridRefItem"), QStringLiteral("cxGridTableRefItem"),
                                            "CorpName", QStringLiteral("公司名称"), dxBarPopupMenu1);

    FormUi::layoutListDialog(this, QStringLiteral(":/images/ref-letter.svg"), QStringLiteral("此处可以新建、打开、删除介绍信帐套。"), cxGridRefItem, QStringLiteral("打开"),
                               QStringLiteral("关闭"), &BtnOK, &BtnCancel);

    // Creation: every set.
    ADOItem->SetSQL(QStringLiteral("Select * From R_Item"));
    ADOItem->Execute(ADOItem->GetSQL(), QStringLiteral("Search"));
    cxGridRefItem->setDataSet(ADOItem->Query);

    onSignal(BtnOK, &QPushButton::clicked, this, [this] { BtnOKClick(); });
    onSignal(BtnCancel, &QPushButton::clicked, this, [this] { reject(); });
    onSignal(dxBarOpen, &QAction::triggered, this, [this] { openSet(); });
    onSignal(dxBarAdd, &QAction::triggered, this, [this] { dxBarAddClick(); });
    onSignal(dxBarReName, &QAction::triggered, this, [this] { dxBarReNameClick(); });
    onSignal(dxBarDel, &QAction::triggered, this, [this] { dxBarDelClick(); });
}

TFrmRefItem::~TFrmRefItem()
{
    delete cxGridRefItem;
    delete ADOItem;
    if (FrmRefItem == this)
        FrmRefItem = nullptr;
}

Dataset *TFrmRefItem::ItemList() const { return ADOItem->Query; }

void TFrmRefItem::BtnOKClick()
{
    // The button ends the list either way: after the register, or after the notice.
    openSet();
    accept();
}

bool TFrmRefItem::openSet()
{
    Dataset *q = ItemList();
    if (q->IsEmpty()) {
        Messages::info(QString::fromUtf16(NoSet));
        return false;
    }
    hide();
    RefItemID = int(q->AsInteger(QStringLiteral("ItemID")));
    RefItemYear = int(q->AsInteger(QStringLiteral("Year")));
    RefItemName = q->AsString(QStringLiteral("CorpName"));
    FrmClass::ShowReferral();
    // Back from the register: the user returns to the main window.
    accept();
    return true;
}

void TFrmRefItem::dxBarAddClick()
{
    if (!CheckPurview(QStringLiteral("P7")))
        return;
    FrmClass::ShowAddRefItem(1);
}

void TFrmRefItem::dxBarReNameClick()
{
    if (!CheckPurview(QStringLiteral("P7")))
        return;
    if (ItemList()->IsEmpty()) {
        Messages::info(QString::fromUtf16(NoSet));
        return;
    }
    FrmClass::ShowAddRefItem(2);
}

void TFrmRefItem::dxBarDelClick()
{
    if (!CheckPurview(QStringLiteral("P7")))
        return;
    Dataset *q = ItemList();
    if (q->IsEmpty()) {
        Messages::info(QString::fromUtf16(NoSet));
        return;
    }
    if (!Messages::ask(QStringLiteral("你真的要删除:\"") + q->AsString(QStringLiteral("CorpName"))
                       + QStringLiteral("\"介绍信帐套的所有资料吗？\r\r删除后将不能恢复此信息。")))
        return;
    const qint64 id = q->AsInteger(QStringLiteral("ItemID"));
    // The set goes whole or not at all: a failed step stops here and undoes the rest.
    TransactionGuard tx;
    // A wrapper of its own: running the deletions must not close the list.
    TADOClass del;
    del.SetSQL(QStringLiteral("Delete from R_Corp where ItemID=?"), {id});
    del.Execute(del.GetSQL(), QStringLiteral("Del"));
    del.SetSQL(QStringLiteral("Delete from R_RefList where ItemID=?"), {id});
    del.Execute(del.GetSQL(), QStringLiteral("Del"));
    q->Delete();
    tx.commit();
}
