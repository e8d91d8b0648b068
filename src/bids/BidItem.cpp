/*
 * Configures the generic set list for bid account sets and adds the two bid-specific actions:
 * opening a set and editing one. bidSets fills the kind description that the base class works
 * from. It covers the table, the grid and view names, the name column, the right, the messages,
 * and what is deleted along with a set. Opening a set first writes the set's ID, year and name
 * into the session's bid fields. The register or management window is then launched with only the
 * session, so it reads the chosen set from there.
 */
#include "BidItem.h"
#include "AddBidItem.h"
#include "BidBuild.h"
#include "Modal.h"
#include "OutcomeStore.h"
#include "BidRegister.h"
#include "DataGrid.h"
#include "Dataset.h"
#include "FormUi.h"
#include "Session.h"

namespace {
// The base class reads every set-specific detail from this description. Changing a table or grid
// name here changes what the shared list code loads and deletes.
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
    k.deleteDetails = OutcomeStore::deleteOfSet; // the projects' outcomes and bonds
    return k;
}
} // namespace

TFrmBidItem::TFrmBidItem(Session &session, int mode, QWidget *parent)
    : TSetList(session, bidSets(), parent), cxGridBidItem(grid()), m_session(session), m_mode(mode)
{
    setFont(QFont(QStringLiteral("宋体"), 9));
    FormUi::onFirstShow(this, [this] { FormShow(); });
}

void TFrmBidItem::FormShow()
{
    // Management opens sets only: no creating, changing or deleting from here.
    if (m_mode == 2)
        cxGridBidItem->setPopupMenu(nullptr);
}

void TFrmBidItem::openSetWindow(Dataset *set)
{
    // All three session fields must be written before either window is launched, because neither
    // window is given the set in any other way.
    m_session.bids.id = int(set->AsInteger(QStringLiteral("ItemID")));
    m_session.bids.year = int(set->AsInteger(QStringLiteral("Year")));
    m_session.bids.name = set->AsString(QStringLiteral("ItemName"));
    // Only mode 2 opens management; every other mode, 1 included, opens the register.
    if (m_mode == 2)
        LaunchModal<TFrmBidBuild>(m_session);
    else
        LaunchModal<TFrmBidRegister>(m_session);
}

// The add/change editor gets the base class's set list and the mode that the base class chose.
void TFrmBidItem::openEditor(int mode) { LaunchModal<TFrmAddBidItem>(ItemList(), mode); }
