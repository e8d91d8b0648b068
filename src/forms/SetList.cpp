/*
 * A set-list dialog whose words, table, grid columns, permission and delete rules all come from a
 * Kind, while a subclass supplies the set's window and editor through openSetWindow and
 * openEditor. The constructor builds the actions, grid and buttons, opens the sets into ADOItem's
 * query and binds the grid to that query, so every action works on the row selected in the grid.
 * Opening hides the list, runs the set's window and accepts. New, change and delete first check
 * the Kind's permission; change, delete and open refuse an empty list with the Kind's notice.
 * Deleting removes detail rows, owned tables and the set row in one transaction.
 */
#include "SetList.h"
#include "ADOClass.h"
#include "Actions.h"
#include "DataGrid.h"
#include "ErrorHandler.h"
#include "FormUi.h"
#include "Messages.h"
#include "PubModule.h"
#include "SetListStore.h"
#include "TransactionGuard.h"
#include <QAction>
#include <QMenu>
#include <QPushButton>

TSetList::TSetList(Session &session, const Kind &kind, QWidget *parent)
    : QDialog(parent), m_session(session), m_kind(kind), ADOItem(new TADOClass)
{
    setObjectName(kind.objectName);
    setWindowTitle(kind.caption);
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    resize(388, 448);

    // Each menu text is a fixed pattern filled with the Kind's what, so both set kinds share one
    // class.
    dxBarAdd = MakeAction(this, "dxBarAdd", QStringLiteral("新建%1(&N)").arg(kind.what));
    dxBarReName = MakeAction(this, "dxBarReName", QStringLiteral("修改%1(&M)").arg(kind.what));
    dxBarDel = MakeAction(this, "dxBarDel", QStringLiteral("删除%1(&D)").arg(kind.what));
    dxBarOpen = MakeAction(this, "dxBarOpen", QStringLiteral("打开%1(&O)").arg(kind.what));
    dxBarPopupMenu1 = FormUi::makePopupMenu(this, {dxBarAdd, dxBarReName, dxBarDel, nullptr, dxBarOpen});
    m_grid = FormUi::makeSetListGrid(this, kind.gridName, kind.viewName, kind.nameField, kind.nameCaption,
                                     dxBarPopupMenu1);
    FormUi::layoutListDialog(this, kind.picture, QStringLiteral("此处可以新建、打开、删除%1。").arg(kind.what), m_grid,
                             QStringLiteral("打开"), QStringLiteral("关闭"), &BtnOK, &BtnCancel);

    // Creation: every set, in the order the database gives them.
    SetListStore::openSets(*ADOItem, kind.table);
    // ItemList returns this same query, so the row picked in the grid is the row open, change and
    // delete read.
    m_grid->setDataSet(ADOItem->Query);

    onSignal(BtnOK, &QPushButton::clicked, this, [this] { BtnOKClick(); });
    onSignal(BtnCancel, &QPushButton::clicked, this, [this] { reject(); });
    onSignal(dxBarOpen, &QAction::triggered, this, [this] { openSet(); });
    onSignal(dxBarAdd, &QAction::triggered, this, [this] { dxBarAddClick(); });
    onSignal(dxBarReName, &QAction::triggered, this, [this] { dxBarReNameClick(); });
    onSignal(dxBarDel, &QAction::triggered, this, [this] { dxBarDelClick(); });
}

TSetList::~TSetList()
{
    // The grid goes before the list it shows.
    delete m_grid;
    delete ADOItem;
}

Dataset *TSetList::ItemList() const { return ADOItem->Query; }

void TSetList::BtnOKClick()
{
    // The button ends the list either way: after the set's window, or after the notice.
    openSet();
    accept();
}

bool TSetList::openSet()
{
    Dataset *q = ItemList();
    // An empty list returns false before hiding, so the list stays shown; BtnOKClick still accepts
    // after the notice.
    if (q->IsEmpty()) {
        Messages::info(m_kind.noSetText);
        return false;
    }
    hide();
    openSetWindow(q);
    // Back from the set's window: the user returns to the main window.
    accept();
    return true;
}

void TSetList::dxBarAddClick()
{
    if (!CheckPurview(m_session, m_kind.permission))
        return;
    openEditor(1);
}

void TSetList::dxBarReNameClick()
{
    if (!CheckPurview(m_session, m_kind.permission))
        return;
    if (ItemList()->IsEmpty()) {
        Messages::info(m_kind.noSetText);
        return;
    }
    openEditor(2);
}

void TSetList::dxBarDelClick()
{
    if (!CheckPurview(m_session, m_kind.permission))
        return;
    Dataset *q = ItemList();
    if (q->IsEmpty()) {
        Messages::info(m_kind.noSetText);
        return;
    }
    if (!Messages::ask(QStringLiteral("你真的要删除:\"") + q->AsString(QLatin1String(m_kind.nameField))
                       + QStringLiteral("\"") + m_kind.deleteWhat
                       + QStringLiteral("的所有资料吗？\r\r删除后将不能恢复此信息。")))
        return;
    // The id is read before anything is deleted, while the current row is still the set being
    // removed.
    const qint64 id = q->AsInteger(QStringLiteral("ItemID"));
    // The set goes whole or not at all: a failed step stops here and undoes the rest.
    TransactionGuard tx;
    // deleteDetails is optional; an empty std::function is skipped and only the owned tables are
    // cleared.
    if (m_kind.deleteDetails)
        m_kind.deleteDetails(id);
    SetListStore::deleteOwnedRows(m_kind.ownedTables, id);
    // The set row itself goes last, after every row that carries its ItemID.
    q->Delete();
    tx.commit();
}
