#include "BidItem.h"
#include "Actions.h"
#include "ADOClass.h"
#include "DataGrid.h"
#include "ErrorHandler.h"
#include "FormUi.h"
#include "FrmClass.h"
#include "Messages.h"
#include "PubModule.h"
#include <QAction>
#include <QMenu>
#include <QPushButton>

TFrmBidItem *FrmBidItem = nullptr;

namespace {
const char16_t *const NoSet = u"当前没有投标帐套，请先新建帐套?";
} // namespace

TFrmBidItem::TFrmBidItem(QWidget *parent) : QDialog(parent), ADOItem(new TADOClass)
{
    setObjectName(QStringLiteral("FrmBidItem"));
    setWindowTitle(QStringLiteral("工程投标帐套"));
    setFont(QFont(QStringLiteral("宋体"), 9));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint
                   | Qt::WindowCloseButtonHint);
    resize(388, 448);

    dxBarAdd = MakeAction(this, "dxBarAdd", QStringLiteral("新建工程投标帐套(&N)"));
    dxBarReName = MakeAction(this, "dxBarReName", QStringLiteral("修改工程投标帐套(&M)"));
    dxBarDel = MakeAction(this, "dxBarDel", QStringLiteral("删除工程投标帐套(&D)"));
    dxBarOpen = MakeAction(this, "dxBarOpen", QStringLiteral("打开工程投标帐套(&O)"));
    dxBarPopupMenu1 = FormUi::makePopupMenu(this, {dxBarAdd, dxBarReName, dxBarDel, nullptr, dxBarOpen});
    cxGridBidItem = FormUi::makeSetListGrid(this, QStringLiteral("cxGridBidItem"), QStringLiteral("cxGridTableBidItem"),
                                            "ItemName", QStringLiteral("帐套名称"), dxBarPopupMenu1);
    FormUi::layoutListDialog(this, QStringLiteral(":/images/btn_bidreg.svg"),
                             QStringLiteral("此处可以新建、打开、删除工程投标帐套。"), cxGridBidItem,
                             QStringLiteral("打开"), QStringLiteral("关闭"), &BtnOK, &BtnCancel);

    // Creation: every set, in the order the database gives them.
    ADOItem->SetSQL(QStringLiteral("Select * From B_Item"));
    ADOItem->Execute(ADOItem->GetSQL(), QStringLiteral("Search"));
    cxGridBidItem->setDataSet(ADOItem->Query);

    onSignal(BtnOK, &QPushButton::clicked, this, [this] { BtnOKClick(); });
    onSignal(BtnCancel, &QPushButton::clicked, this, [this] { reject(); });
    onSignal(dxBarOpen, &QAction::triggered, this, [this] { openSet(); });
    onSignal(dxBarAdd, &QAction::triggered, this, [this] { dxBarAddClick(); });
    onSignal(dxBarReName, &QAction::triggered, this, [this] { dxBarReNameClick(); });
    onSignal(dxBarDel, &QAction::triggered, this, [this] { dxBarDelClick(); });
    FormUi::onFirstShow(this, [this] { FormShow(); });
}

TFrmBidItem::~TFrmBidItem()
{
    delete cxGridBidItem;
    delete ADOItem;
    if (FrmBidItem == this)
        FrmBidItem = nullptr;
}

Dataset *TFrmBidItem::ItemList() const { return ADOItem->Query; }

void TFrmBidItem::FormShow()
{
    // Management opens sets only: no creating, changing or deleting from here.
    if (property("Tag").toInt() == 2)
        cxGridBidItem->setPopupMenu(nullptr);
}

void TFrmBidItem::BtnOKClick()
{
    // The button ends the list either way: after the set's window, or after the notice.
    openSet();
    accept();
}

bool TFrmBidItem::openSet()
{
    Dataset *q = ItemList();
    if (q->IsEmpty()) {
        Messages::info(QString::fromUtf16(NoSet));
        return false;
    }
    hide();
    BidItemID = int(q->AsInteger(QStringLiteral("ItemID")));
    BidItemYear = int(q->AsInteger(QStringLiteral("Year")));
    BidItemName = q->AsString(QStringLiteral("ItemName"));
    if (property("Tag").toInt() == 2)
        FrmClass::ShowBidBuild();
    else
        FrmClass::ShowBidRegister();
    // Back from the set's window: the user returns to the main window.
    accept();
    return true;
}

void TFrmBidItem::dxBarAddClick()
{
    if (!CheckPurview(QStringLiteral("P19")))
        return;
    FrmClass::ShowAddBidItem(1);
}

void TFrmBidItem::dxBarReNameClick()
{
    if (!CheckPurview(QStringLiteral("P19")))
        return;
    if (ItemList()->IsEmpty()) {
        Messages::info(QString::fromUtf16(NoSet));
        return;
    }
    FrmClass::ShowAddBidItem(2);
}

void TFrmBidItem::dxBarDelClick()
{
    if (!CheckPurview(QStringLiteral("P19")))
        return;
    Dataset *q = ItemList();
    if (q->IsEmpty()) {
        Messages::info(QString::fromUtf16(NoSet));
        return;
    }
    if (!Messages::ask(QStringLiteral("你真的要删除:\"") + q->AsString(QStringLiteral("ItemName"))
                       + QStringLiteral("\"投标帐套的所有资料吗？\r\r删除后将不能恢复此信息。")))
        return;
    // A wrapper of its own: running the deletion must not close the list.
    TADOClass del;
    del.SetSQL(QStringLiteral("Delete from B_BidList where ItemID=?"), {q->AsInteger(QStringLiteral("ItemID"))});
    del.Execute(del.GetSQL(), QStringLiteral("Del"));
    q->Delete();
}
