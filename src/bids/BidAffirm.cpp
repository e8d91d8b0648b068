/*
 * Lists the projects not yet confirmed in any set, with a tick column for confirming each one. The
 * dialog owns its TADOClass and the grid that shows the query opened on it. Every way of closing
 * passes through done, which posts a row still in edit before the dialog ends.
 */
#include "BidAffirm.h"
#include "ADOClass.h"
#include "BidStore.h"
#include "DataGrid.h"
#include "ErrorHandler.h"
#include "FormUi.h"
#include <QPushButton>

TFrmBidAffirm::TFrmBidAffirm(qint64 current, QWidget *parent) : QDialog(parent), ADOAffirm(new TADOClass)
{
    setObjectName(QStringLiteral("FrmBidAffirm"));
    setWindowTitle(QStringLiteral("投标确认"));
    setFont(QFont(QStringLiteral("宋体"), 9));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    resize(680, 460);

    const QString view = QStringLiteral("cxGridTableBidAffirm");
    GridColumn affirm = FormUi::column(view, "BidAffirm", QStringLiteral("是否投标"), 60, Qt::AlignCenter);
    // The 是否投标 column shows its field as a check box, which is how a project is confirmed.
    affirm.checkBox = true;
    cxGridBidAffirm = new DataGrid(this);
    cxGridBidAffirm->setObjectName(QStringLiteral("cxGridBidAffirm"));
    cxGridBidAffirm->setColumns({FormUi::column(view, "GcCode", QStringLiteral("工程编号"), 90, Qt::AlignCenter),
                                 FormUi::column(view, "ProjectName", QStringLiteral("工程名称"), 200),
                                 FormUi::column(view, "BuildUnits", QStringLiteral("建设单位"), 160),
                                 FormUi::column(view, "BidDate", QStringLiteral("开标日期"), 80), affirm});
    cxGridBidAffirm->setColumnsFillWidth(true);
    cxGridBidAffirm->setEmptyText(QStringLiteral("<当前无工程>"));
    cxGridBidAffirm->setRowHeight(19);
    cxGridBidAffirm->setCellHints(true);
    // Only an OK button is asked for; BtnOK is set through its pointer here, before it is
    // connected below.
    FormUi::layoutListDialog(this, QStringLiteral(":/images/btn_bidaffirm.svg"),
                             QStringLiteral("此处需要确认工程是否投标，请在“是否投标”处打勾表示确认。"),
                             cxGridBidAffirm, QStringLiteral("确定"), {}, &BtnOK, nullptr);

    // Creation: the unconfirmed projects of all sets.
    BidStore::openUnconfirmed(*ADOAffirm);
    cxGridBidAffirm->setDataSet(ADOAffirm->Query);
    // With current 0 the grid stays on the first row.
    if (current != 0)
        ADOAffirm->Query->Locate(QStringLiteral("ID"), current);

    onSignal(BtnOK, &QPushButton::clicked, this, [this] { accept(); });
}

TFrmBidAffirm::~TFrmBidAffirm()
{
    // The grid goes before the query it shows.
    delete cxGridBidAffirm;
    delete ADOAffirm;
}

Dataset *TFrmBidAffirm::AffirmList() const { return ADOAffirm->Query; }

void TFrmBidAffirm::done(int result)
{
    // Ticks post at once; a change still pending on the current row is saved here.
    ErrorHandler::guarded([this] {
        Dataset *q = ADOAffirm->Query;
        // Qt sends accept, reject and the close box through done, so a tick still in edit is saved
        // however the window closes.
        if (q->state() == Dataset::State::Edit)
            q->Post();
    });
    QDialog::done(result);
}
