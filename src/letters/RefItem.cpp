#include "RefItem.h"
#include "Dataset.h"
#include "FrmClass.h"
#include "PubModule.h"

TFrmRefItem *FrmRefItem = nullptr;

namespace {
TSetList::Kind letterSets()
{
    TSetList::Kind k;
    k.objectName = QStringLiteral("FrmRefItem");
    k.caption = QStringLiteral("介绍信帐套");
    k.picture = QStringLiteral(":/images/ref-letter.svg");
    k.what = QStringLiteral("介绍信帐套");
    k.table = QStringLiteral("R_Item");
    k.gridName = QStringLiteral("cxGridRefItem");
    k.viewName = QStringLiteral("cxGridTableRefItem");
    k.nameField = "CorpName";
    k.nameCaption = QStringLiteral("公司名称");
    k.permission = Right::LetterSets;
    k.noSetText = QStringLiteral("当前没有介绍信帐套，请先新建帐套?");
    k.deleteWhat = QStringLiteral("介绍信帐套");
    // The company row first, then the letters; the set's own row goes last.
    k.ownedTables = {QStringLiteral("R_Corp"), QStringLiteral("R_RefList")};
    return k;
}
} // namespace

TFrmRefItem::TFrmRefItem(QWidget *parent) : TSetList(letterSets(), parent), cxGridRefItem(grid()) {}

TFrmRefItem::~TFrmRefItem()
{
    if (FrmRefItem == this)
        FrmRefItem = nullptr;
}

void TFrmRefItem::openSetWindow(Dataset *set)
{
    CurrentSession().letters.id = int(set->AsInteger(QStringLiteral("ItemID")));
    CurrentSession().letters.year = int(set->AsInteger(QStringLiteral("Year")));
    CurrentSession().letters.name = set->AsString(QStringLiteral("CorpName"));
    FrmClass::ShowReferral();
}

void TFrmRefItem::openEditor(int mode) { FrmClass::ShowAddRefItem(mode); }
