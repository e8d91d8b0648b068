#include "BidItem.h"
#include "DataGrid.h"
#include "Dataset.h"
#include "FormUi.h"
#include "FrmClass.h"
#include "PubModule.h"

TFrmBidItem *FrmBidItem = nullptr;

namespace {
TSetList::Kind bidSets()
{
    TSetList::Kind k;
    k.objectName = QStringLiteral("FrmBidItem");
    k.caption = QStringLiteral("工程投标帐套");
    k.picture = QStringLiteral(":/images/btn_bidreg.svg");
    k.what = QStringLiteral("工程投标帐套");
    k.table = QStringLiteral("B_Item");
    k.gridName = QStringLiteral("cxGridBidItem");
    k.viewName = QStringLiteral("cxGridTableBidItem");
    k.nameField = "ItemName";
    k.nameCaption = QStringLiteral("帐套名称");
    k.permission = Right::BidSets;
    k.noSetText = QStringLiteral("当前没有投标帐套，请先新建帐套?");
    k.deleteWhat = QStringLiteral("投标帐套");
    k.ownedTables = {QStringLiteral("B_BidList")};
    return k;
}
} // namespace

TFrmBidItem::TFrmBidItem(QWidget *parent) : TSetList(CurrentSession(), bidSets(), parent), cxGridBidItem(grid())
{
    setFont(QFont(QStringLiteral("宋体"), 9));
    FormUi::onFirstShow(this, [this] { FormShow(); });
}

TFrmBidItem::~TFrmBidItem()
{
    if (FrmBidItem == this)
        FrmBidItem = nullptr;
}

void TFrmBidItem::FormShow()
{
    // Management opens sets only: no creating, changing or deleting from here.
    if (property("Tag").toInt() == 2)
        cxGridBidItem->setPopupMenu(nullptr);
}

void TFrmBidItem::openSetWindow(Dataset *set)
{
    CurrentSession().bids.id = int(set->AsInteger(QStringLiteral("ItemID")));
    CurrentSession().bids.year = int(set->AsInteger(QStringLiteral("Year")));
    CurrentSession().bids.name = set->AsString(QStringLiteral("ItemName"));
    if (property("Tag").toInt() == 2)
        FrmClass::ShowBidBuild();
    else
        FrmClass::ShowBidRegister();
}

void TFrmBidItem::openEditor(int mode) { FrmClass::ShowAddBidItem(mode); }
