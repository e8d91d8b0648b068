/*
 * Shows the letters of the session's open letter set in a grid and runs the register's commands on
 * them. The constructor builds the toolbar and pop-up actions, the grid bound to ADORef's query
 * and the shared register frame, then wires each action to its handler. The query is only opened
 * when the window is first shown, by FormShow, which also makes the requested letter current. Each
 * command checks the session's rights and then works on that same query, which the editor, search
 * and print windows also receive, so their changes show in this grid.
 */
#include "Referral.h"
#include "Actions.h"
#include "ADOClass.h"
#include "ChangeLogView.h"
#include "DataGrid.h"
#include "ErrorHandler.h"
#include "FormUi.h"
#include "Import.h"
#include "LetterStore.h"
#include "LetterWindows.h"
#include "Messages.h"
#include "Modal.h"
#include "PubModule.h"
#include <QAction>
#include <QLabel>

// Columns come out in display order, and withStatus decides where ArtPerson and Transactor go.
// With it, they follow IntContact together with Status. Without it, Transactor comes after AppUnit
// and ArtPerson after the money columns.
QList<GridColumn> LetterColumns(const QString &view, bool withStatus)
{
    // Each column is named from view, "Col" and the field, with its caption converted from the
    // UTF-16 literal; view is captured by reference, so the lambda must not outlive the call.
    auto col = [&view](const char *field, const char16_t *caption, int width,
                       Qt::Alignment align = Qt::AlignLeft | Qt::AlignVCenter) {
        return FormUi::column(view, field, QString::fromUtf16(caption), width, align);
    };
    const Qt::Alignment centre = Qt::AlignCenter;
    QList<GridColumn> cols;
    GridColumn number = col("RefNumber", u"介绍信编号", 70, centre);
    // The number column's footer counts the rows, giving the list's total of letters.
    number.footer = GridColumn::Count;
    number.footerFormat = QStringLiteral("共：####条");
    cols << number << col("ProjectName", u"工程名称", 150) << col("BuildUnits", u"建设单位", 150)
         << col("Introducer", u"兹介绍人", 60, centre) << col("IntUserCount", u"人数", 40, centre)
         << col("IntContact", u"联系方式", 80);
    if (withStatus)
        cols << col("ArtPerson", u"委托人", 60) << col("Transactor", u"业务主办人", 70) << col("Status", u"状态", 50);
    // Dates are written yyyy-MM-dd, which needs a little more room than 65 pixels.
    cols << col("DateStart", u"开具日期", 75) << col("DateEnd", u"作废日期", 75) << col("Auditing", u"审批人", 60)
         << col("XMJL", u"项目经理", 60) << col("BuildType", u"工程类型", 60) << col("Affiche", u"招标公告", 70)
         << col("Supply", u"招标代理", 100) << col("AppUnit", u"申请单位", 100);
    if (!withStatus)
        cols << col("Transactor", u"业务主办人", 70);
    cols << col("TraTel", u"业务主办人电话", 90) << col("SignUpAddres", u"报名地址", 100);
    // The three money columns share one width and a summed footer, so they are built in one loop.
    for (auto [field, caption] : {std::pair{"SignUpCost", u"报名费用"}, std::pair{"ElseCost", u"其它费用"},
                                  std::pair{"CountCost", u"金额合计"}}) {
        GridColumn money = col(field, caption, 70);
        money.footer = GridColumn::Sum;
        money.footerFormat = QStringLiteral("####.##元");
        cols << money;
    }
    if (!withStatus)
        cols << col("ArtPerson", u"委托人", 60);
    cols << col("ArtCardCode", u"委托人身份证", 100) << col("Memo", u"备注", 150);
    // BlankOut stays in the column list but hidden; the void styling reads the field from the
    // dataset itself, not from this column.
    GridColumn blank = col("BlankOut", u"作废", 30);
    blank.visible = false;
    cols << blank;
    return cols;
}

// ADORef is created here and owned by the window; its query is the list every command and child
// window works on.
TFrmReferral::TFrmReferral(Session &session, qint64 current, QWidget *parent)
    : QDialog(parent), m_session(session), m_current(current), ADORef(new TADOClass)
{
    dxBarPreview = MakeAction(this, "dxBarPreview", QStringLiteral("预览"), {},
                              QStringLiteral(":/images/ref-preview.svg"));
    dxBarPrint = MakeAction(this, "dxBarPrint", QStringLiteral("打印"), {}, QStringLiteral(":/images/ref-print.svg"));
    dxBarAddRef = MakeAction(this, "dxBarAddRef", QStringLiteral("新增"), {}, QStringLiteral(":/images/ref-add.svg"));
    dxBarModifiyRef = MakeAction(this, "dxBarModifiyRef", QStringLiteral("修改"), {},
                                 QStringLiteral(":/images/ref-modify.svg"));
    dxBarDelRef = MakeAction(this, "dxBarDelRef", QStringLiteral("删除"), {},
                             QStringLiteral(":/images/ref-delete.svg"));
    dxBarImport = MakeAction(this, "dxBarImport", QStringLiteral("导入"), {}, QStringLiteral(":/images/ref-add.svg"));
    dxBarFind = MakeAction(this, "dxBarFind", QStringLiteral("查找"), {}, QStringLiteral(":/images/ref-find.svg"));
    dxBarClose = MakeAction(this, "dxBarClose", QStringLiteral("退出"), {}, QStringLiteral(":/images/ref-exit.svg"));

    // The pop-up entries mirror the toolbar commands and share their handlers; blanking out and
    // history exist only here.
    dxBarAddRefPop = MakeAction(this, "dxBarAddRefPop", QStringLiteral("新增介绍信(&A)"));
    dxBarImportPop = MakeAction(this, "dxBarImportPop", QStringLiteral("导入"));
    dxBarModifiyRefPop = MakeAction(this, "dxBarModifiyRefPop", QStringLiteral("修改介绍信(&M)"));
    dxBarDelRefPop = MakeAction(this, "dxBarDelRefPop", QStringLiteral("删除介绍信(&D)"));
    dxBarBlankout = MakeAction(this, "dxBarBlankout", QStringLiteral("作废(&F)"));
    dxBarUnBlankout = MakeAction(this, "dxBarUnBlankout", QStringLiteral("取消作废(&U)"));
    dxBarFindPop = MakeAction(this, "dxBarFindPop", QStringLiteral("查找介绍信(&F)"));
    // The hidden find entry is still wired to dxBarFindClick and keeps its place in the menu.
    dxBarFindPop->setVisible(false);
    dxBarPrintPop = MakeAction(this, "dxBarPrintPop", QStringLiteral("打印介绍信(&P)"));
    dxBarHistoryPop = MakeAction(this, "dxBarHistoryPop", QStringLiteral("查看修改记录(&H)"));
    // The null entries become separators, splitting the menu into add/edit, void marks, find/print
    // and history.
    dxBarPopupMenu1 = FormUi::makePopupMenu(this,
                                            {dxBarAddRefPop, dxBarImportPop, dxBarModifiyRefPop, dxBarDelRefPop,
                                             nullptr, dxBarBlankout, dxBarUnBlankout, nullptr, dxBarFindPop,
                                             dxBarPrintPop, nullptr, dxBarHistoryPop});

    // The grid shows ADORef's query directly, with the placeholder text when it has no rows.
    cxGridRefItem = FormUi::makeListGrid(this, QStringLiteral("cxGridRefItem"),
                                         LetterColumns(QStringLiteral("cxGridTableRefItem"), true),
                                         QStringLiteral("<当前无介绍信>"), ADORef->Query);
    cxGridRefItem->setPopupMenu(dxBarPopupMenu1);
    // Voided letters: red and struck out.
    cxGridRefItem->setContentStyle([this](int row, QFont &font, QColor &text, QColor &) {
        Dataset *q = ADORef->Query;
        // A query without a BlankOut field gives -1, and then no row is restyled.
        const int c = q->FieldIndex(QStringLiteral("BlankOut"));
        if (c < 0 || q->TextAt(row, c) != QLatin1String("1"))
            return;
        font = QFont(QStringLiteral("宋体"));
        font.setPixelSize(12);
        font.setStrikeOut(true);
        text = Qt::red;
    });

    // The frame's widgets are kept in members, so later code reaches the title strip and status
    // text through them.
    const FormUi::RegisterFrame frame = FormUi::makeRegisterFrame(
        this, QStringLiteral("FrmReferral"), QStringLiteral("介绍信管理"), QStringLiteral(":/images/ref-letter.svg"),
        {dxBarPreview, dxBarPrint, nullptr, dxBarAddRef, dxBarImport, dxBarModifiyRef, dxBarDelRef, nullptr, dxBarFind,
         nullptr, dxBarClose},
        cxGridRefItem);
    dxBarManager = frame.toolBar;
    PanelItem = frame.titleStrip;
    dxStatusBars = frame.statusBar;
    StatusText = frame.statusText;

    // Each pair ties an action to a member function, so the toolbar and pop-up versions of a
    // command run the same handler; preview and print both open the print window.
    for (auto [a, fn] :
         {std::pair{dxBarAddRef, &TFrmReferral::dxBarAddRefClick},
          std::pair{dxBarAddRefPop, &TFrmReferral::dxBarAddRefClick},
          std::pair{dxBarModifiyRef, &TFrmReferral::dxBarModifiyRefClick},
          std::pair{dxBarModifiyRefPop, &TFrmReferral::dxBarModifiyRefClick},
          std::pair{dxBarDelRef, &TFrmReferral::dxBarDelRefClick},
          std::pair{dxBarDelRefPop, &TFrmReferral::dxBarDelRefClick},
          std::pair{dxBarBlankout, &TFrmReferral::dxBarBlankoutClick},
          std::pair{dxBarUnBlankout, &TFrmReferral::dxBarUnBlankoutClick},
          std::pair{dxBarFind, &TFrmReferral::dxBarFindClick}, std::pair{dxBarFindPop, &TFrmReferral::dxBarFindClick},
          std::pair{dxBarPreview, &TFrmReferral::dxBarPrintClick},
          std::pair{dxBarPrint, &TFrmReferral::dxBarPrintClick},
          std::pair{dxBarPrintPop, &TFrmReferral::dxBarPrintClick},
          std::pair{dxBarImport, &TFrmReferral::dxBarImportClick},
          std::pair{dxBarImportPop, &TFrmReferral::dxBarImportClick},
          std::pair{dxBarHistoryPop, &TFrmReferral::dxBarHistoryClick},
          std::pair{dxBarClose, &TFrmReferral::dxBarCloseClick}})
        onSignal(a, &QAction::triggered, this, [this, fn = fn] { (this->*fn)(); });
    // Grid clicks run inside ErrorHandler::guarded; only the row is passed on, the column name is
    // dropped.
    connect(cxGridRefItem, &DataGrid::cellClicked, this, [this](int row, const QString &) {
        ErrorHandler::guarded([=, this] { cxGridTableRefItemCellClick(row); });
    });
    connect(cxGridRefItem, &DataGrid::cellDoubleClicked, this, [this](int row, const QString &) {
        ErrorHandler::guarded([=, this] { cxGridTableRefItemCellDblClick(row); });
    });
    // FormShow runs once, on the first show, so the query is read after the window is built rather
    // than in the constructor.
    FormUi::onFirstShow(this, [this] { FormShow(); });
}

TFrmReferral::~TFrmReferral()
{
    // The grid goes before the list it shows.
    delete cxGridRefItem;
    // Freed here because the constructor allocated it and nothing else owns it.
    delete ADORef;
}

// The one list the grid, the editor, the search and the print windows all share.
Dataset *TFrmReferral::RefList() const { return ADORef->Query; }

void TFrmReferral::FormShow()
{
    // Reads the letters of the session's current letter set into the query.
    LetterStore::openSet(*ADORef, m_session.letters.id);
    // A current key of 0 skips Locate and leaves the query on its first row.
    if (m_current != 0)
        ADORef->Query->Locate(QStringLiteral("ID"), m_current);
    PanelItem->setText(
        FormUi::titleStripText(QStringLiteral("介绍信帐套"), m_session.letters.year, m_session.letters.name));
}

// The row argument is not used: the status text comes from the query's current record. On an empty
// list the old text stays.
void TFrmReferral::cxGridTableRefItemCellClick(int)
{
    Dataset *q = RefList();
    if (q->IsEmpty())
        return;
    StatusText->setText(q->AsString(QStringLiteral("RefNumber")) + QStringLiteral("    ")
                        + q->AsString(QStringLiteral("ProjectName")));
}

// The right is tested directly, not through CheckPurview, so a user without it simply gets no
// editor on double-click.
void TFrmReferral::cxGridTableRefItemCellDblClick(int)
{
    if (!m_session.rights.has(Right::LetterModify))
        return;
    if (RefList()->IsEmpty())
        return;
    modifyCurrent();
}

// A failed Refresh means the letter is gone from the store. The user is told and no editor opens.
// Mode 2 is the modify path; adding passes 1.
void TFrmReferral::modifyCurrent()
{
    // The editor starts from the letter as stored now; one another user deleted
    // meanwhile leaves the list instead.
    if (!RefList()->Refresh()) {
        Messages::info(QStringLiteral("这张介绍信已被其他用户删除。"));
        return;
    }
    LetterWindows::ShowAddEditRef(m_session, RefList(), 2);
}

void TFrmReferral::dxBarAddRefClick()
{
    // Adding needs the same LetterModify right as changing and deleting.
    if (!CheckPurview(m_session, Right::LetterModify))
        return;
    LetterWindows::ShowAddEditRef(m_session, RefList(), 1);
}

void TFrmReferral::dxBarImportClick()
{
    if (!CheckPurview(m_session, Right::LetterModify))
        return;
    // The list is reread only when the import reports success, which brings in the new letters;
    // the current row is not restored afterwards.
    if (TFrmImport::run(m_session, ImportStore::Register::Letters, this))
        LetterStore::openSet(*ADORef, m_session.letters.id);
}

void TFrmReferral::dxBarModifiyRefClick()
{
    if (!CheckPurview(m_session, Right::LetterModify))
        return;
    if (RefList()->IsEmpty())
        return;
    modifyCurrent();
}

void TFrmReferral::dxBarDelRefClick()
{
    if (!CheckPurview(m_session, Right::LetterModify))
        return;
    if (RefList()->IsEmpty())
        return;
    // The dialog's default button is Yes. Deleting acts on the query's current row.
    if (!Messages::ask(QStringLiteral("你真的要删除当前介绍信吗?\n\n删除后将不能恢复此条介绍信。")))
        return;
    RefList()->Delete();
}

// Sets BlankOut on the current letter: 1 voids it, 0 restores it. The grid styling then shows or
// drops the red strike-out.
void TFrmReferral::setBlankOut(int value)
{
    if (!CheckPurview(m_session, Right::LetterModify))
        return;
    Dataset *q = RefList();
    if (q->IsEmpty())
        return;
    // Repaints are held off while the row is edited and posted. The Unlock guard turns them back
    // on at every exit from this method, including an exception from Post.
    cxGridRefItem->setUpdatesEnabled(false);
    struct Unlock {
        QWidget *w;
        ~Unlock() { w->setUpdatesEnabled(true); }
    } unlock{cxGridRefItem};
    q->Edit();
    q->SetField(QStringLiteral("BlankOut"), value);
    q->Post();
}

void TFrmReferral::dxBarBlankoutClick() { setBlankOut(1); }

void TFrmReferral::dxBarHistoryClick()
{
    Dataset *q = ADORef->Query;
    // An inactive or empty list returns before the permission check, so the right is only checked
    // when there is a letter to show.
    if (!q->Active() || q->IsEmpty() || !CheckPurview(m_session, Right::ChangeLogView))
        return;
    // The change log is looked up by table name R_RefList and the current letter's ID as text.
    LaunchModal<TFrmChangeLog>(m_session, QStringLiteral("R_RefList"), q->AsString(QStringLiteral("ID")));
}
void TFrmReferral::dxBarUnBlankoutClick() { setBlankOut(0); }

void TFrmReferral::dxBarFindClick()
{
    if (!CheckPurview(m_session, Right::LetterFind))
        return;
    // The search window works on this same list, so a letter it finds can become current here.
    LetterWindows::ShowFind(m_session, RefList());
}

void TFrmReferral::dxBarPrintClick()
{
    if (!CheckPurview(m_session, Right::LetterPrint))
        return;
    // The print window's modify command calls back into dxBarModifiyRefClick, so it goes through
    // the same right check, empty test and refresh.
    LetterWindows::ShowPrint(m_session, RefList(), [this] { dxBarModifiyRefClick(); });
}

void TFrmReferral::dxBarCloseClick() { close(); }
