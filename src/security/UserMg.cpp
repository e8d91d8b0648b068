/*
 * Builds the operator list dialog: a one-column grid over the user query, a context menu for
 * adding, changing and deleting, and a button that opens the permission dialog. Adding and
 * changing open TFrmAddUser modally on this window's own query, with mode 1 or 2. Deleting first
 * asks UserAccess::lockout about the current user's ID against the accounts in the list, then
 * confirms and asks the user store to delete. Any reason returned from either step is shown.
 */
#include "UserMg.h"
#include "Actions.h"
#include "ADOClass.h"
#include "DataGrid.h"
#include "ErrorHandler.h"
#include "HeaderStrip.h"
#include "Modal.h"
#include "Messages.h"
#include "AddUser.h"
#include "Purview.h"
#include "UserAccess.h"
#include "UserStore.h"
#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QPushButton>

TFrmUserMg::TFrmUserMg(QWidget *parent) : QDialog(parent), ADOQuery(new TADOClass)
{
    setObjectName(QStringLiteral("FrmUserMg"));
    setWindowTitle(QStringLiteral("操作员管理"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setFont(QFont(QStringLiteral("宋体"), 9));
    setFixedSize(347, 394);

    MakeHeaderStrip(this, QStringLiteral(":/images/users.svg"), QStringLiteral("此处可以新增系统操作员。"))
        ->setObjectName(QStringLiteral("LblText"));

    dxBarPopupMenu1 = new QMenu(this);
    dxBarPopupMenu1->setObjectName(QStringLiteral("dxBarPopupMenu1"));
    // MakeAction builds and names each action; the lambda also adds it to the popup in call order,
    // which gives New, Modify, Delete.
    const auto action = [this](const char *name, const QString &text, const QString &hint) {
        QAction *a = MakeAction(dxBarPopupMenu1, name, text, hint);
        dxBarPopupMenu1->addAction(a);
        return a;
    };
    QAction *add = action("dxBarAdd", QStringLiteral("新增(&N)"), QStringLiteral("新增(N)"));
    QAction *modify = action("dxBarModify", QStringLiteral("修改(&M)"), QStringLiteral("修改(M)"));
    QAction *del = action("dxBardel", QStringLiteral("删除(&D)"), QStringLiteral("删除(D)"));

    cxGridUser = new DataGrid(this);
    cxGridUser->setObjectName(QStringLiteral("cxGridUser"));
    cxGridUser->setGeometry(8, 60, 331, 286);
    GridColumn name;
    name.name = QStringLiteral("cxGridTableUserColName");
    name.caption = QStringLiteral("用户名");
    name.field = QStringLiteral("Name");
    name.align = Qt::AlignLeft | Qt::AlignVCenter;
    cxGridUser->setColumns({name});
    cxGridUser->setHeaderAlignment(Qt::AlignCenter);
    cxGridUser->setColumnsFillWidth(true);
    cxGridUser->setRowHeight(19);
    cxGridUser->setEmptyText(QStringLiteral("<无操作员>"));
    cxGridUser->setPopupMenu(dxBarPopupMenu1);

    auto *pur = new QPushButton(QStringLiteral("授权管理"), this);
    pur->setObjectName(QStringLiteral("BtnPur"));
    pur->setGeometry(8, 356, 80, 26);
    auto *ok = new QPushButton(QStringLiteral("确定"), this);
    ok->setObjectName(QStringLiteral("BtnOK"));
    ok->setGeometry(176, 356, 75, 26);
    auto *cancel = new QPushButton(QStringLiteral("取消"), this);
    cancel->setObjectName(QStringLiteral("BtnCancel"));
    cancel->setGeometry(262, 356, 75, 26);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

    onSignal(add, &QAction::triggered, this, [this] { dxBarAddClick(); });
    onSignal(modify, &QAction::triggered, this, [this] { dxBarModifyClick(); });
    onSignal(del, &QAction::triggered, this, [this] { dxBardelClick(); });
    onSignal(pur, &QPushButton::clicked, this, [this] { BtnPurClick(); });

    // FormCreate
    UserStore::openUsers(*ADOQuery);
    cxGridUser->setDataSet(ADOQuery->Query);
}

TFrmUserMg::~TFrmUserMg()
{
    delete cxGridUser;
    cxGridUser = nullptr;
    delete ADOQuery;
}

// The editor works on this window's query, the same one the grid shows.
void TFrmUserMg::dxBarAddClick() { LaunchModal<TFrmAddUser>(ADOQuery->Query, 1); }

// Mode 2 edits whichever row is current in this grid, because the editor reads its key and name
// from the shared query when it first shows.
void TFrmUserMg::dxBarModifyClick() { LaunchModal<TFrmAddUser>(ADOQuery->Query, 2); }

void TFrmUserMg::dxBardelClick()
{
    Dataset *q = ADOQuery->Query;
    // hasRow needs an active, nonempty query with a current row; without one, name and id stay
    // empty and no lockout check runs.
    const bool hasRow = q->Active() && !q->IsEmpty() && q->currentRow() >= 0;
    const QString name = hasRow ? q->AsString(QStringLiteral("Name")) : QString();
    const QVariant id = hasRow ? q->Value(QStringLiteral("ID")) : QVariant();
    // Refused before the question when the list already shows it would lock the office out.
    QString why = hasRow ? UserAccess::lockout(UserAccess::accountsOf(*q), id, std::nullopt) : QString();
    if (why.isEmpty()) {
        if (!Messages::ask(QStringLiteral("你真的要删除:\"") + name
                           + QStringLiteral("\"用户吗？\r\r删除后将不能恢复此信息。")))
            return;
        if (!hasRow)
            return;
        // deleteUser returns an empty string on success, which ends here quietly. A nonempty
        // reason falls through to the message below, as does a lockout reason found before the
        // question.
        why = UserStore::deleteUser(*q, id);
        if (why.isEmpty())
            return;
    }
    Messages::info(why);
}

void TFrmUserMg::BtnPurClick() { LaunchModal<TFrmPurview>(); }
