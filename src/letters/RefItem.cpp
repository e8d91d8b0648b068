/*
 * The letter account set list as a TSetList specialization. letterSets describes the table, the
 * grid, the captions, the permission, and the tables deleted with a set. Opening a set copies its
 * ItemID, Year and CorpName into session.letters, then shows the register, which works on whatever
 * session.letters holds. The new and change commands open the set editor on the list's dataset.
 */
#include "RefItem.h"
#include "Dataset.h"
#include "LetterWindows.h"
#include "Session.h"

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
    // Only users holding the LetterSets right reach this list's commands.
    k.permission = Right::LetterSets;
    k.noSetText = QStringLiteral("当前没有介绍信帐套，请先新建帐套?");
    k.deleteWhat = QStringLiteral("介绍信帐套");
    // The company row first, then the letters; the set's own row goes last.
    k.ownedTables = {QStringLiteral("R_Corp"), QStringLiteral("R_RefList")};
    return k;
}
} // namespace

TFrmRefItem::TFrmRefItem(Session &session, QWidget *parent)
    : TSetList(session, letterSets(), parent), cxGridRefItem(grid())
{
}

void TFrmRefItem::openSetWindow(Dataset *set)
{
    // The set's fields must be stored before ShowReferral, because the register opens on
    // session.letters.
    OpenSet &open = session().letters;
    open.id = int(set->AsInteger(QStringLiteral("ItemID")));
    open.year = int(set->AsInteger(QStringLiteral("Year")));
    open.name = set->AsString(QStringLiteral("CorpName"));
    LetterWindows::ShowReferral(session());
}

// mode 1 makes a new set and 2 changes the current one, on the same dataset the list shows.
void TFrmRefItem::openEditor(int mode) { LetterWindows::ShowAddRefItem(ItemList(), mode); }
