/*
 * Builds the staff list dialog for one mode: a one-column name grid with a context menu that adds,
 * renames and deletes entries directly in the shown query. The title, the header text and the
 * query are all set up only on first showing, from StaffStore::roleOf(mode); an empty role leaves
 * the query unopened. Each menu action checks that the query is active, and rename and delete also
 * need a current row. Names that trim to nothing are dropped.
 */
#include "EmpInfo.h"
#include "Actions.h"
#include "ADOClass.h"
#include "CustomDialogs.h"
#include "DataGrid.h"
#include "ErrorHandler.h"
#include "FormUi.h"
#include "HeaderStrip.h"
#include "Messages.h"
#include "StaffStore.h"
#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QPushButton>

TFrmEmpInfo::TFrmEmpInfo(int mode, QWidget *parent) : QDialog(parent), ADOQuery(new TADOClass), m_mode(mode)
{
    setObjectName(QStringLiteral("FrmEmpInfo"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setFont(QFont(QStringLiteral("宋体"), 9));
    setFixedSize(347, 394);

    LblText = MakeHeaderStrip(this, QStringLiteral(":/images/staff.svg"), QString());
    LblText->setObjectName(QStringLiteral("LblText"));

    dxBarPopupMenu1 = new QMenu(this);
    dxBarPopupMenu1->setObjectName(QStringLiteral("dxBarPopupMenu1"));
    const auto action = [this](const char *name, const QString &text, const QString &hint) {
        QAction *a = MakeAction(dxBarPopupMenu1, name, text, hint);
        dxBarPopupMenu1->addAction(a);
        return a;
    };
    dxBarAdd = action("dxBarAdd", QStringLiteral("新增(&N)"), QStringLiteral("新增(N)"));
    dxBarModify = action("dxBarModify", QStringLiteral("修改(&M)"), QStringLiteral("修改(M)"));
    dxBardel = action("dxBardel", QStringLiteral("删除(&D)"), QStringLiteral("删除(D)"));

    cxGridEmp = new DataGrid(this);
    cxGridEmp->setObjectName(QStringLiteral("cxGridEmp"));
    cxGridEmp->setGeometry(8, 60, 331, 286);
    GridColumn name;
    name.name = QStringLiteral("cxGridTableEmpColName");
    name.caption = QStringLiteral("姓名");
    name.field = QStringLiteral("Name");
    cxGridEmp->setColumns({name});
    cxGridEmp->setColumnsFillWidth(true);
    cxGridEmp->setRowHeight(19);
    cxGridEmp->setEmptyText(QStringLiteral("<无数据>"));
    cxGridEmp->setPopupMenu(dxBarPopupMenu1);
    // Bound here, although the query is only opened in FormShow.
    cxGridEmp->setDataSet(ADOQuery->Query);

    auto *ok = new QPushButton(QStringLiteral("确定"), this);
    ok->setObjectName(QStringLiteral("BtnOK"));
    ok->setGeometry(176, 356, 75, 26);
    auto *cancel = new QPushButton(QStringLiteral("取消"), this);
    cancel->setObjectName(QStringLiteral("BtnCancel"));
    cancel->setGeometry(262, 356, 75, 26);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject); // Esc too

    onSignal(dxBarAdd, &QAction::triggered, this, [this] { dxBarAddClick(); });
    onSignal(dxBarModify, &QAction::triggered, this, [this] { dxBarModifyClick(); });
    onSignal(dxBardel, &QAction::triggered, this, [this] { dxBardelClick(); });
    FormUi::onFirstShow(this, [this] { FormShow(); });
}

TFrmEmpInfo::~TFrmEmpInfo()
{
    delete cxGridEmp; // the grid goes before the data set it shows
    cxGridEmp = nullptr;
    delete ADOQuery;
}

void TFrmEmpInfo::FormShow()
{
    const QString role = StaffStore::roleOf(m_mode);
    setWindowTitle(role);
    // For example, the role "审批人" gives "此处可以新增、修改审批人。"; an empty role leaves nothing between the
    // framing words.
    LblText->setText(QStringLiteral("此处可以新增、修改") + role + QStringLiteral("。"));
    if (role.isEmpty())
        return;
    StaffStore::openStaff(*ADOQuery, m_mode);
}

void TFrmEmpInfo::dxBarAddClick()
{
    QString value;
    if (!InputMemoQuery(QStringLiteral("新增"), QStringLiteral("请输入新增人员姓名："), value))
        return;
    const QString name = TrimBlanks(value);
    Dataset *q = ADOQuery->Query;
    // An inactive query, as when FormShow found no role, ignores the entered name.
    if (name.isEmpty() || !q->Active())
        return;
    // The field is set on the appended row, and Post writes it; without Post the new row would
    // stay in editing.
    q->Append();
    q->SetField(QStringLiteral("Name"), name);
    q->Post();
}

void TFrmEmpInfo::dxBarModifyClick()
{
    Dataset *q = ADOQuery->Query;
    if (!q->Active() || q->IsEmpty() || q->currentRow() < 0)
        return;
    // The box starts with the current name, so a small change needs no retyping.
    QString value = q->AsString(QStringLiteral("Name"));
    if (!InputMemoQuery(QStringLiteral("修改"), QStringLiteral("请输入新的人员姓名："), value))
        return;
    const QString name = TrimBlanks(value);
    if (name.isEmpty())
        return;
    q->Edit();
    q->SetField(QStringLiteral("Name"), name);
    q->Post();
}

void TFrmEmpInfo::dxBardelClick()
{
    Dataset *q = ADOQuery->Query;
    if (!q->Active() || q->IsEmpty() || q->currentRow() < 0)
        return;
    // Only a Yes answer deletes; the question names the current entry.
    if (Messages::ask(QStringLiteral("你真的要删除:\"") + q->AsString(QStringLiteral("Name"))
                      + QStringLiteral("\"吗？\r\r删除后将不能恢复此信息。")))
        q->Delete();
}
