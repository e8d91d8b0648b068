/*
 * Shows the confirmed projects of the session's open bid set in a grid with count and sum footers
 * and an extra outcome column. It routes toolbar and pop-up commands to the editor, search,
 * statistics, print, outcome and change-history dialogs. The list is opened on first show and
 * handed to the editor, search and print dialogs, which work on its rows directly. Outcomes live
 * in a shared hash that readOutcomes refills and the outcome column reads, so the column follows
 * without being rebuilt. Deleting a project removes its outcome and bonds in the same transaction.
 */
#include "BidBuild.h"
#include "ADOClass.h"
#include "Actions.h"
#include "AddEditBid.h"
#include "BidFind.h"
#include "BidOutcome.h"
#include "ChangeLogView.h"
#include "Modal.h"
#include "OutcomeStore.h"
#include "TransactionGuard.h"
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
#include <QTableView>

// One column list serves the management, search and summary grids, so they show the same fourteen
// fields; only the remarks width differs.
QList<GridColumn> BidColumns(const QString &view, int memoWidth)
{
    auto col = [&view](const char *field, const char16_t *caption, int width,
                       Qt::Alignment align = Qt::AlignLeft | Qt::AlignVCenter) {
        return FormUi::column(view, field, QString::fromUtf16(caption), width, align);
    };
    // A summed column keeps its other settings and gets a sum footer in the given format: the
    // price to three decimals, the three fee columns to two.
    auto sum = [](GridColumn c, const char *format) {
        c.footer = GridColumn::Sum;
        c.footerFormat = QLatin1String(format);
        return c;
    };
    const Qt::Alignment centre = Qt::AlignCenter;
    GridColumn number = col("GcCode", u"工程编号", 70, centre);
    // The code column's footer counts the rows instead of summing them.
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

TFrmBidBuild::TFrmBidBuild(Session &session, qint64 current, QWidget *parent)
    : QDialog(parent), m_session(session), m_current(current), ADOBid(new TADOClass)
{
    dxBarPrint = MakeAction(this, "dxBarPrint", QStringLiteral("打印"), {}, QStringLiteral(":/images/ref-print.svg"));
    dxBarModifiyRef = MakeAction(this, "dxBarModifiyRef", QStringLiteral("修改"), {},
                                 QStringLiteral(":/images/ref-modify.svg"));
    dxBarDelRef = MakeAction(this, "dxBarDelRef", QStringLiteral("删除"), {},
                             QStringLiteral(":/images/ref-delete.svg"));
    dxBarFind = MakeAction(this, "dxBarFind", QStringLiteral("查找"), {}, QStringLiteral(":/images/ref-find.svg"));
    dxBarBidSum = MakeAction(this, "dxBarBidSum", QStringLiteral("统计"), {}, QStringLiteral(":/images/bid-sum.svg"));
    dxBarOutcome = MakeAction(this, "dxBarOutcome", QStringLiteral("投标结果"), {},
                              QStringLiteral(":/images/btn_bidaffirm.svg"));
    dxBarClose = MakeAction(this, "dxBarClose", QStringLiteral("退出"), {}, QStringLiteral(":/images/ref-exit.svg"));

    // Print, modify, delete, statistics and outcome each have a toolbar action and a pop-up entry.
    // Both are wired below to one handler, so both run the same permission check.
    dxBarButton2 = MakeAction(this, "dxBarButton2", QStringLiteral("修改工程(&M)"));
    dxBarButton3 = MakeAction(this, "dxBarButton3", QStringLiteral("删除工程(&D)"));
    dxBarButton7 = MakeAction(this, "dxBarButton7", QStringLiteral("统计分析(&S)"));
    dxBarButton5 = MakeAction(this, "dxBarButton5", QStringLiteral("打印(&P)"));
    dxBarButtonOutcome = MakeAction(this, "dxBarButtonOutcome", QStringLiteral("投标结果(&R)"));
    dxBarButtonHistory = MakeAction(this, "dxBarButtonHistory", QStringLiteral("查看修改记录(&H)"));
    dxBarPopupMenu1 = FormUi::makePopupMenu(this,
                                            {dxBarButton2, dxBarButton3, dxBarButtonOutcome, nullptr, dxBarButton7,
                                             nullptr, dxBarButton5, nullptr, dxBarButtonHistory});

    QList<GridColumn> columns = BidColumns(QStringLiteral("cxGridTableBidBuild"), 150);
    // The outcome, looked up by the project's key (no outcome yet: empty).
    GridColumn outcome = FormUi::column(QStringLiteral("cxGridTableBidBuild"), "ID", QStringLiteral("投标结果"), 60,
                                        Qt::AlignCenter);
    // The column's field is ID, so it gets its own name rather than the one built from the field.
    outcome.name = QStringLiteral("cxGridTableBidBuildColOutcome");
    // The lambda holds its own copy of the shared pointer, so it reads the same hash that
    // readOutcomes refills. The cell value is the project's ID, and a project with no outcome
    // shows an empty text.
    outcome.textOf = [outcomes = m_outcomes](const QVariant &id) { return outcomes->value(id.toLongLong()); };
    columns.insert(5, outcome); // after the price
    cxGridBidBuild = FormUi::makeListGrid(this, QStringLiteral("cxGridBidBuild"), columns,
                                          QStringLiteral("<当前无工程>"), ADOBid->Query);
    cxGridBidBuild->setPopupMenu(dxBarPopupMenu1);

    const FormUi::RegisterFrame frame = FormUi::makeRegisterFrame(
        this, QStringLiteral("FrmBidBuild"), QStringLiteral("工程投标管理"), QStringLiteral(":/images/bid-build.svg"),
        {dxBarPrint, nullptr, dxBarModifiyRef, dxBarDelRef, dxBarOutcome, nullptr, dxBarFind, dxBarBidSum, nullptr,
         dxBarClose},
        cxGridBidBuild);
    dxBarManager = frame.toolBar;
    PanelItem = frame.titleStrip;
    dxStatusBars = frame.statusBar;
    StatusText = frame.statusText;

    // Each pair links an action to a member handler; fn = fn copies the binding into the lambda,
    // which calls that handler on this dialog.
    for (auto [a, fn] :
         {std::pair{dxBarPrint, &TFrmBidBuild::dxBarPrintClick},
          std::pair{dxBarButton5, &TFrmBidBuild::dxBarPrintClick},
          std::pair{dxBarModifiyRef, &TFrmBidBuild::dxBarModifiyRefClick},
          std::pair{dxBarButton2, &TFrmBidBuild::dxBarModifiyRefClick},
          std::pair{dxBarDelRef, &TFrmBidBuild::dxBarDelRefClick},
          std::pair{dxBarButton3, &TFrmBidBuild::dxBarDelRefClick}, std::pair{dxBarFind, &TFrmBidBuild::dxBarFindClick},
          std::pair{dxBarBidSum, &TFrmBidBuild::dxBarBidSumClick},
          std::pair{dxBarButtonHistory, &TFrmBidBuild::dxBarHistoryClick},
          std::pair{dxBarButton7, &TFrmBidBuild::dxBarBidSumClick},
          std::pair{dxBarClose, &TFrmBidBuild::dxBarCloseClick},
          std::pair{dxBarOutcome, &TFrmBidBuild::dxBarOutcomeClick},
          std::pair{dxBarButtonOutcome, &TFrmBidBuild::dxBarOutcomeClick}})
        onSignal(a, &QAction::triggered, this, [this, fn = fn] { (this->*fn)(); });
    // Grid clicks run inside ErrorHandler::guarded; the row is passed on, but the handlers work on
    // the list's current row.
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
    // Outcomes are read before the list is opened, so the outcome column has its texts when the
    // first rows are drawn.
    readOutcomes();
    BidStore::openConfirmed(*ADOBid, m_session.bids.id);
    // With m_current 0 the list stays on its first row.
    if (m_current != 0)
        ADOBid->Query->Locate(QStringLiteral("ID"), m_current);
    PanelItem->setText(
        FormUi::titleStripText(QStringLiteral("投标工程帐套"), m_session.bids.year, m_session.bids.name));
}

void TFrmBidBuild::cxGridTableBidBuildCellClick(int)
{
    Dataset *q = BidList();
    if (q->IsEmpty())
        return;
    // The status bar shows the current project's code and name, four spaces apart; an empty list
    // leaves the text as it was.
    StatusText->setText(q->AsString(QStringLiteral("GcCode")) + QStringLiteral("    ")
                        + q->AsString(QStringLiteral("ProjectName")));
}

void TFrmBidBuild::cxGridTableBidBuildCellDblClick(int)
{
    // A double-click checks the right quietly with rights.has instead of CheckPurview, then opens
    // the editor in mode 2 like the modify command.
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
    // The project goes with its outcome and bonds, whole or not at all.
    const qint64 id = BidList()->AsInteger(QStringLiteral("ID"));
    QString question = QStringLiteral("你真的要删除当前投标工程吗?\n\n删除后将不能恢复此投标工程。");
    // The key is read before the question because Delete moves the current row. With 3 bond
    // records, for example, the question gains a line naming 3; with none it has no such line.
    if (const int bonds = OutcomeStore::bondCount(id); bonds > 0)
        question += QStringLiteral("\n它的投标结果和 %1 笔保证金记录将一并删除。").arg(bonds);
    if (!Messages::ask(question))
        return;
    // Both deletions run under one guard and are committed together; if either throws, commit is
    // not reached.
    TransactionGuard tx;
    OutcomeStore::deleteOfProject(id);
    BidList()->Delete();
    tx.commit();
}

void TFrmBidBuild::dxBarFindClick()
{
    if (!CheckPurview(m_session, Right::BidBuildFind))
        return;
    // Search gets the management list so that a found project can be made current in it.
    LaunchModal<TFrmBidFind>(m_session, BidList());
}

void TFrmBidBuild::dxBarBidSumClick()
{
    if (!CheckPurview(m_session, Right::BidBuildStats))
        return;
    // The statistics window gets only the session, not the list.
    LaunchModal<TFrmBidSUM>(m_session);
}

void TFrmBidBuild::dxBarPrintClick()
{
    if (!CheckPurview(m_session, Right::BidBuildPrint))
        return;
    LaunchModal<TFrmBidPrint>(m_session, BidList());
}

void TFrmBidBuild::dxBarCloseClick() { close(); }

void TFrmBidBuild::dxBarOutcomeClick()
{
    if (!CheckPurview(m_session, Right::BidOutcomeView))
        return;
    if (BidList()->IsEmpty())
        return;
    LaunchModal<TFrmBidOutcome>(m_session, BidList());
    // The outcome dialog may change outcomes, so the column's texts are read again afterward.
    readOutcomes();
}

void TFrmBidBuild::readOutcomes()
{
    // The hash is cleared in place, never replaced, because the outcome column holds the same
    // pointer.
    m_outcomes->clear();
    const auto facts = OutcomeStore::outcomesOfSet(m_session.bids.id);
    for (auto it = facts.cbegin(); it != facts.cend(); ++it)
        m_outcomes->insert(it.key(), it->outcome);
    // A viewport repaint makes the outcome column draw the new texts; it is skipped while there is
    // no grid.
    if (cxGridBidBuild)
        cxGridBidBuild->view()->viewport()->update();
}

void TFrmBidBuild::dxBarHistoryClick()
{
    Dataset *q = ADOBid->Query;
    // A closed or empty list ends the command before the right is checked. The change log is asked
    // for by table name and the project's ID as text.
    if (!q->Active() || q->IsEmpty() || !CheckPurview(m_session, Right::ChangeLogView))
        return;
    LaunchModal<TFrmChangeLog>(m_session, QStringLiteral("B_BidList"), q->AsString(QStringLiteral("ID")));
}
