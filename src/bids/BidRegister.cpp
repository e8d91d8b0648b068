/*
 * Shows every project of the open bid set and the commands that act on them. The constructor
 * builds the actions, the pop-up menu, the grid bound to ADOBid->Query and the framed window. Each
 * toolbar action and its pop-up twin share one handler. FormShow opens the register for the
 * session's set and registers it as the report's data source. Changing commands need BidRegModify
 * and printing needs BidRegPrint. Adding and modifying open the registration editor on this same
 * list, while an import reopens the list only after it succeeds.
 */
#include "BidRegister.h"
#include "Actions.h"
#include "ADOClass.h"
#include "AddEditBReg.h"
#include "Modal.h"
#include "BidStore.h"
#include "DataGrid.h"
#include "ErrorHandler.h"
#include "FormUi.h"
#include "Import.h"
#include "PubModule.h"
#include "Report.h"
#include "ReportFormatList.h"
#include <QAction>
#include <QLabel>

TFrmBidRegister::TFrmBidRegister(Session &session, QWidget *parent)
    : QDialog(parent), m_session(session), ADOBid(new TADOClass), m_report(new Report(this))
{
    m_report->setObjectName(QStringLiteral("frxReportBid"));
    dxBarPrint = MakeAction(this, "dxBarPrint", QStringLiteral("打印"), {}, QStringLiteral(":/images/ref-print.svg"));
    dxBarAddRef = MakeAction(this, "dxBarAddRef", QStringLiteral("新增"), {}, QStringLiteral(":/images/ref-add.svg"));
    dxBarModifiyRef = MakeAction(this, "dxBarModifiyRef", QStringLiteral("修改"), {},
                                 QStringLiteral(":/images/ref-modify.svg"));
    dxBarImport = MakeAction(this, "dxBarImport", QStringLiteral("导入"), {}, QStringLiteral(":/images/ref-add.svg"));
    dxBarImportPop = MakeAction(this, "dxBarImportPop", QStringLiteral("导入"));
    dxBarClose = MakeAction(this, "dxBarClose", QStringLiteral("退出"), {}, QStringLiteral(":/images/ref-exit.svg"));
    dxBarButton1 = MakeAction(this, "dxBarButton1", QStringLiteral("新增工程(&A)"));
    dxBarButton2 = MakeAction(this, "dxBarButton2", QStringLiteral("修改工程(&M)"));
    dxBarButton5 = MakeAction(this, "dxBarButton5", QStringLiteral("打印(&P)"));
    dxBarPopupMenu1 = FormUi::makePopupMenu(this, {dxBarButton1, dxBarImportPop, dxBarButton2, nullptr, dxBarButton5});

    const QString view = QStringLiteral("cxGridTableBidRegister");
    auto col = [&view](const char *field, const char16_t *caption, int width,
                       Qt::Alignment align = Qt::AlignLeft | Qt::AlignVCenter) {
        return FormUi::column(view, field, QString::fromUtf16(caption), width, align);
    };
    GridColumn code = col("GcCode", u"工程编号", 70, Qt::AlignCenter);
    // The code column's footer counts the listed projects.
    code.footer = GridColumn::Count;
    code.footerFormat = QStringLiteral("共：####个");
    cxGridBidRegister = new DataGrid(this);
    cxGridBidRegister->setObjectName(QStringLiteral("cxGridBidRegister"));
    // Dates are written yyyy-MM-dd, which needs a little more room than 70 pixels.
    cxGridBidRegister->setColumns(
        {code, col("ProjectName", u"工程名称", 150), col("BuildUnits", u"建设单位", 150),
         col("BidDate", u"开标日期", 75), col("BidTime", u"开标时间", 70), col("BidAddres", u"开标地址", 150),
         col("BuildType", u"工程类别", 60, Qt::AlignCenter), col("ArtPerson", u"委托人", 70),
         col("CautionMon", u"保证金是否交纳", 90), col("Drawing", u"图纸是否购买", 80), col("Memo", u"备注", 150)});
    cxGridBidRegister->setHeaderAlignment(Qt::AlignCenter);
    cxGridBidRegister->setEmptyText(QStringLiteral("<当前无工程>"));
    cxGridBidRegister->setRowHeight(19);
    cxGridBidRegister->setFooterVisible(true);
    cxGridBidRegister->setPopupMenu(dxBarPopupMenu1);
    cxGridBidRegister->setCellHints(true);
    // The grid is bound before the query is opened. It stays empty until FormShow opens the
    // register.
    cxGridBidRegister->setDataSet(ADOBid->Query);

    const FormUi::RegisterFrame frame = FormUi::makeRegisterFrame(
        this, QStringLiteral("FrmBidRegister"), QStringLiteral("投标登记"), QStringLiteral(":/images/btn_bidreg.svg"),
        {dxBarPrint, nullptr, dxBarAddRef, dxBarImport, dxBarModifiyRef, nullptr, dxBarClose}, cxGridBidRegister);
    dxBarManager1Bar1 = frame.toolBar;
    dxBarManager1Bar1->setObjectName(QStringLiteral("dxBarManager1Bar1"));
    PanelItem = frame.titleStrip;
    dxStatusBars = frame.statusBar;
    StatusText = frame.statusText;

    // A structured binding cannot be captured by a lambda before C++20. fn is therefore copied in
    // by name, and a is passed to onSignal directly.
    for (auto [a, fn] : {std::pair{dxBarPrint, &TFrmBidRegister::dxBarPrintClick},
                         std::pair{dxBarButton5, &TFrmBidRegister::dxBarPrintClick},
                         std::pair{dxBarAddRef, &TFrmBidRegister::dxBarAddRefClick},
                         std::pair{dxBarButton1, &TFrmBidRegister::dxBarAddRefClick},
                         std::pair{dxBarModifiyRef, &TFrmBidRegister::dxBarModifiyRefClick},
                         std::pair{dxBarButton2, &TFrmBidRegister::dxBarModifiyRefClick},
                         std::pair{dxBarImport, &TFrmBidRegister::dxBarImportClick},
                         std::pair{dxBarImportPop, &TFrmBidRegister::dxBarImportClick},
                         std::pair{dxBarClose, &TFrmBidRegister::dxBarCloseClick}})
        onSignal(a, &QAction::triggered, this, [this, fn = fn] { (this->*fn)(); });
    // Exceptions from a click are handled by ErrorHandler::guarded instead of escaping the signal.
    connect(cxGridBidRegister, &DataGrid::cellClicked, this, [this](int row, const QString &) {
        ErrorHandler::guarded([=, this] { cxGridTableBidRegisterCellClick(row); });
    });
    connect(cxGridBidRegister, &DataGrid::cellDoubleClicked, this, [this](int row, const QString &) {
        ErrorHandler::guarded([=, this] { cxGridTableBidRegisterCellDblClick(row); });
    });
    FormUi::onFirstShow(this, [this] { FormShow(); });
}

TFrmBidRegister::~TFrmBidRegister()
{
    // The grid and the report go before the list they read.
    delete cxGridBidRegister;
    delete m_report;
    delete ADOBid;
}

// This is the list the registration editor writes into, so the grid shows its changes.
Dataset *TFrmBidRegister::BidList() const { return ADOBid->Query; }

void TFrmBidRegister::FormShow()
{
    // The register is opened before it is registered with the report, so the report gets an opened
    // list.
    BidStore::openRegister(*ADOBid, m_session.bids.id);
    m_report->RegisterDataSource(QStringLiteral("frxDBDatasetBid"), ADOBid->Query);
    PanelItem->setText(
        FormUi::titleStripText(QStringLiteral("投标工程帐套"), m_session.bids.year, m_session.bids.name));
}

// The row argument is unused. The status text comes from the query's current record and is left
// unchanged when the register is empty.
void TFrmBidRegister::cxGridTableBidRegisterCellClick(int)
{
    Dataset *q = BidList();
    if (q->IsEmpty())
        return;
    StatusText->setText(q->AsString(QStringLiteral("GcCode")) + QStringLiteral("    ")
                        + q->AsString(QStringLiteral("ProjectName")));
}

// The right is tested directly rather than through CheckPurview. Without it, a double click simply
// does nothing.
void TFrmBidRegister::cxGridTableBidRegisterCellDblClick(int)
{
    if (!m_session.rights.has(Right::BidRegModify))
        return;
    if (BidList()->IsEmpty())
        return;
    // Mode 2 edits the current project, the same as the modify command.
    LaunchModal<TFrmAddEditBReg>(m_session, BidList(), 2);
}

void TFrmBidRegister::dxBarAddRefClick()
{
    if (!CheckPurview(m_session, Right::BidRegModify))
        return;
    // Mode 1 registers a new project into the same list.
    LaunchModal<TFrmAddEditBReg>(m_session, BidList(), 1);
}

void TFrmBidRegister::dxBarImportClick()
{
    if (!CheckPurview(m_session, Right::BidRegModify))
        return;
    // The register is reopened only when the import reports success. A cancelled or failed import
    // leaves the list as it was.
    if (TFrmImport::run(m_session, ImportStore::Register::Bids, this))
        BidStore::openRegister(*ADOBid, m_session.bids.id);
}

void TFrmBidRegister::dxBarModifiyRefClick()
{
    if (!CheckPurview(m_session, Right::BidRegModify))
        return;
    // Nothing to change in an empty register.
    if (BidList()->IsEmpty())
        return;
    // Same editor call as the double click, but behind CheckPurview.
    LaunchModal<TFrmAddEditBReg>(m_session, BidList(), 2);
}

void TFrmBidRegister::dxBarPrintClick()
{
    if (!CheckPurview(m_session, Right::BidRegPrint))
        return;
    // The fixed template is loaded again on every print before the report is shown.
    LoadFixedTemplate(m_report, QStringLiteral("Report\\投标工程登记表.fr3"));
    m_report->ShowReport(this);
}

void TFrmBidRegister::dxBarCloseClick() { close(); }
