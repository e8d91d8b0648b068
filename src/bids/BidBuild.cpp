#include "BidBuild.h"
#include "ADOClass.h"
#include "Actions.h"
#include "AddEditBid.h"
#include "BidFind.h"
#include "Modal.h"
#include "BidPrint.h"
#include "BidStore.h"
#include "BidSUM.h"
#include "DataGrid.h"
#include "ErrorHandler.h"
#include "FormUi.h"
#include "Messages.h"
#include "PubModule.h"
#include <QAction>
#include <QLabel>

QList<GridColumn> BidColumns(const QString &view, int memoWidth)
{
    auto col = [&view](const char *field, const char16_t *caption, int width,
                       Qt::Alignment align = Qt::AlignLeft | Qt::AlignVCenter) {
        return FormUi::column(view, field, QString::fromUtf16(caption), width, align);
    };
    auto sum = [](GridColumn c, const char *format) {
        c.footer = GridColumn::Sum;
        c.footerFormat = QLatin1String(format);
        return c;
    };
    const Qt::Alignment centre = Qt::AlignCenter;
    GridColumn number = col("GcCode", u"工程编号", 70, centre);
    number.footer = GridColumn::Count;
    number.footerFormat = QStringLiteral("共：####个");
    return {number,
            col("ProjectName", u"工程名称", 150),
            col("BuildUnits", u"建设单位", 150),
            col("BuildType", u"工程类别", 60, centre),
            sum(col("GcCost", u"投标报价(万元)", 90, centre), "###.###"),
            col("Transactor", u"业务主办人", 70),
            col("ZGHSR", u"资格后审编制人", 90),
            col("SWBR", u"商务标编制人", 80),
            col("JSBR", u"技术标编制人", 80),
            col("BidDate", u"开标时间", 90),
            sum(col("TBF", u"应收投标费", 70), "###.##"),
            sum(col("YSTBF", u"实收投标费", 70), "###.##"),
            sum(col("YWTC", u"计提绩效", 70), "###.##"),
            col("Memo", u"备注", memoWidth)};
}

TFrmBidBuild::TFrmBidBuild(Session &session, QWidget *parent)
    : QDialog(parent), m_session(session), ADOBid(new TADOClass)
{
    dxBarPrint = MakeAction(this, "dxBarPrint", QStringLiteral("打印"), {}, QStringLiteral(":/images/ref-print.svg"));
    dxBarModifiyRef = MakeAction(this, "dxBarModifiyRef", QStringLiteral("修改"), {},
                                 QStringLiteral(":/images/ref-modify.svg"));
    dxBarDelRef = MakeAction(this, "dxBarDelRef", QStringLiteral("删除"), {},
                             QStringLiteral(":/images/ref-delete.svg"));
    dxBarFind = MakeAction(this, "dxBarFind", QStringLiteral("查找"), {}, QStringLiteral(":/images/ref-find.svg"));
    dxBarBidSum = MakeAction(this, "dxBarBidSum", QStringLiteral("统计"), {}, QStringLiteral(":/images/bid-sum.svg"));
    dxBarClose = MakeAction(this, "dxBarClose", QStringLiteral("退出"), {}, QStringLiteral(":/images/ref-exit.svg"));

    dxBarButton2 = MakeAction(this, "dxBarButton2", QStringLiteral("修改工程(&M)"));
    dxBarButton3 = MakeAction(this, "dxBarButton3", QStringLiteral("删除工程(&D)"));
    dxBarButton7 = MakeAction(this, "dxBarButton7", QStringLiteral("统计分析(&S)"));
    dxBarButton5 = MakeAction(this, "dxBarButton5", QStringLiteral("打印(&P)"));
    dxBarPopupMenu1 = FormUi::makePopupMenu(this,
                                            {dxBarButton2, dxBarButton3, nullptr, dxBarButton7, nullptr, dxBarButton5});

    cxGridBidBuild = FormUi::makeListGrid(this, QStringLiteral("cxGridBidBuild"),
                                          BidColumns(QStringLiteral("cxGridTableBidBuild"), 150),
                                          QStringLiteral("<当前无工程>"), ADOBid->Query);
    cxGridBidBuild->setPopupMenu(dxBarPopupMenu1);

    const FormUi::RegisterFrame frame = FormUi::makeRegisterFrame(
        this, QStringLiteral("FrmBidBuild"), QStringLiteral("工程投标管理"), QStringLiteral(":/images/bid-build.svg"),
        {dxBarPrint, nullptr, dxBarModifiyRef, dxBarDelRef, nullptr, dxBarFind, dxBarBidSum, nullptr, dxBarClose},
        cxGridBidBuild);
    dxBarManager = frame.toolBar;
    PanelItem = frame.titleStrip;
    dxStatusBars = frame.statusBar;
    StatusText = frame.statusText;

    for (auto [a, fn] :
         {std::pair{dxBarPrint, &TFrmBidBuild::dxBarPrintClick},
          std::pair{dxBarButton5, &TFrmBidBuild::dxBarPrintClick},
          std::pair{dxBarModifiyRef, &TFrmBidBuild::dxBarModifiyRefClick},
          std::pair{dxBarButton2, &TFrmBidBuild::dxBarModifiyRefClick},
          std::pair{dxBarDelRef, &TFrmBidBuild::dxBarDelRefClick},
          std::pair{dxBarButton3, &TFrmBidBuild::dxBarDelRefClick}, std::pair{dxBarFind, &TFrmBidBuild::dxBarFindClick},
          std::pair{dxBarBidSum, &TFrmBidBuild::dxBarBidSumClick},
          std::pair{dxBarButton7, &TFrmBidBuild::dxBarBidSumClick},
          std::pair{dxBarClose, &TFrmBidBuild::dxBarCloseClick}})
        onSignal(a, &QAction::triggered, this, [this, fn = fn] { (this->*fn)(); });
    connect(cxGridBidBuild, &DataGrid::cellClicked, this, [this](int row, const QString &) {
        ErrorHandler::guarded([=, this] { cxGridTableBidBuildCellClick(row); });
    });
    connect(cxGridBidBuild, &DataGrid::cellDoubleClicked, this, [this](int row, const QString &) {
        ErrorHandler::guarded([=, this] { cxGridTableBidBuildCellDblClick(row); });
    });
    FormUi::onFirstShow(this, [this] { FormShow(); });
}

TFrmBidBuild::~TFrmBidBuild()
{
    // The grid goes before the list it shows.
    delete cxGridBidBuild;
    delete ADOBid;
}

Dataset *TFrmBidBuild::BidList() const { return ADOBid->Query; }

void TFrmBidBuild::FormShow()
{
    BidStore::openConfirmed(*ADOBid, m_session.bids.id);
    PanelItem->setText(
        FormUi::titleStripText(QStringLiteral("投标工程帐套"), m_session.bids.year, m_session.bids.name));
}

void TFrmBidBuild::cxGridTableBidBuildCellClick(int)
{
    Dataset *q = BidList();
    if (q->IsEmpty())
        return;
    StatusText->setText(q->AsString(QStringLiteral("GcCode")) + QStringLiteral("    ")
                        + q->AsString(QStringLiteral("ProjectName")));
}

void TFrmBidBuild::cxGridTableBidBuildCellDblClick(int)
{
    if (!m_session.rights.has(Right::BidBuildModify))
        return;
    if (BidList()->IsEmpty())
        return;
    LaunchModal<TFrmAddEditBid>(m_session, BidList(), 2);
}

void TFrmBidBuild::dxBarModifiyRefClick()
{
    if (!CheckPurview(m_session, Right::BidBuildModify))
        return;
    // No project, nothing to change: the editor would have no row to load.
    if (BidList()->IsEmpty())
        return;
    LaunchModal<TFrmAddEditBid>(m_session, BidList(), 2);
}

void TFrmBidBuild::dxBarDelRefClick()
{
    if (!CheckPurview(m_session, Right::BidBuildModify))
        return;
    if (BidList()->IsEmpty())
        return;
    if (!Messages::ask(QStringLiteral("你真的要删除当前投标工程吗?\n\n删除后将不能恢复此投标工程。")))
        return;
    BidList()->Delete();
}

void TFrmBidBuild::dxBarFindClick()
{
    if (!CheckPurview(m_session, Right::BidBuildFind))
        return;
    LaunchModal<TFrmBidFind>(m_session, BidList());
}

void TFrmBidBuild::dxBarBidSumClick()
{
    if (!CheckPurview(m_session, Right::BidBuildStats))
        return;
    LaunchModal<TFrmBidSUM>(m_session);
}

void TFrmBidBuild::dxBarPrintClick()
{
    if (!CheckPurview(m_session, Right::BidBuildPrint))
        return;
    LaunchModal<TFrmBidPrint>(m_session, BidList());
}

void TFrmBidBuild::dxBarCloseClick() { close(); }
