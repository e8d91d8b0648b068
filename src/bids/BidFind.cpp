/*
 * Searches the confirmed projects of the session's open bid set, by a date range or by a keyword
 * in a chosen column. The hits appear in a grid of the shared project columns. Double-clicking a
 * hit makes that project current in the management list passed in.
 */
#include "BidFind.h"
#include "ADOClass.h"
#include "BidBuild.h"
#include "BidRules.h"
#include "BidStore.h"
#include "DataGrid.h"
#include "ErrorHandler.h"
#include "FormUi.h"
#include "Session.h"
#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>

TFrmBidFind::TFrmBidFind(Session &session, Dataset *projects, QWidget *parent)
    : QDialog(parent), m_session(session), m_projects(projects), ADOFind(new TADOClass)
{
    FormUi::setupDialog(this, QStringLiteral("FrmBidFind"), QStringLiteral("查找投标工程"), 760, 487);

    cxGridBidFind = FormUi::makeListGrid(this, QStringLiteral("cxGridBidFind"),
                                         BidColumns(QStringLiteral("cxGridTableBidFind"), 100),
                                         QStringLiteral("<当前无工程>"), ADOFind->Query);
    // The dialog is its own SearchPanel. Assigning the built panel sets BtnOK, ChBDate and the
    // other search members, so it must come before the connections below.
    static_cast<SearchPanel &>(*this) = makeSearchPanel(this, BidRules::SearchChoices(), cxGridBidFind);

    onSignal(BtnOK, &QPushButton::clicked, this, [this] { BtnOKClick(); });
    onSignal(ChBDate, &QCheckBox::clicked, this, [this] { ChBDateClick(); });
    connect(cxGridBidFind, &DataGrid::cellDoubleClicked, this, [this](int row, const QString &) {
        ErrorHandler::guarded([=, this] { cxGridTableBidFindCellDblClick(row); });
    });
}

TFrmBidFind::~TFrmBidFind()
{
    delete cxGridBidFind;
    delete ADOFind;
}

void TFrmBidFind::ChBDateClick() { dateBoxClicked(); }

void TFrmBidFind::BtnOKClick()
{
    const int set = m_session.bids.id;
    // search calls one of the two callbacks. Both fill ADOFind for the set read above; the keyword
    // one searches the column that BidRules::SearchColumn gives for the chosen field.
    search(
        ADOFind->Query, QStringLiteral("满足你查找条件的投标项目没有找到？"),
        [&](const QDate &start, const QDate &end) { BidStore::findConfirmedByDates(*ADOFind, set, start, end); },
        [&](int field, const QString &pattern) {
            BidStore::findConfirmedByKeyword(*ADOFind, set, BidRules::SearchColumn(field), pattern);
        });
}

void TFrmBidFind::cxGridTableBidFindCellDblClick(int row)
{
    Dataset *found = ADOFind->Query;
    // A row outside the hits does nothing. The ID is read by row and field index, so the hit
    // list's own current row does not move.
    if (row < 0 || row >= found->RecordCount())
        return;
    // Locate moves only when the project is still listed; otherwise nothing moves.
    m_projects->Locate(QStringLiteral("ID"), found->ValueAt(row, found->FieldIndex(QStringLiteral("ID"))));
}
