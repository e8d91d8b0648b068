#include "Purview.h"
#include "ADOClass.h"
#include "DataGrid.h"
#include "ErrorHandler.h"
#include "HeaderStrip.h"
#include "Messages.h"
#include "TransactionGuard.h"
#include "UserAccess.h"
#include <QCloseEvent>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QRegularExpression>

TFrmPurview *FrmPurview = nullptr;

namespace {
constexpr int kCodes = 23;
}

const QStringList &TFrmPurview::captions()
{
    static const QStringList list = {
        QStringLiteral("介绍信查看"),   QStringLiteral("介绍信修改"),     QStringLiteral("介绍信查找"),
        QStringLiteral("介绍信打印"),   QStringLiteral("介绍信分析"),     QStringLiteral("介绍信人员维护"),
        QStringLiteral("介绍信帐套维护"), QStringLiteral("投标登记查看"),   QStringLiteral("投标登记修改"),
        QStringLiteral("投标登记打印"), QStringLiteral("投标确认"),       QStringLiteral("投标任务查看"),
        QStringLiteral("投标管理查看"), QStringLiteral("投标管理修改"),   QStringLiteral("投标管理查找"),
        QStringLiteral("投标管理打印"), QStringLiteral("投标管理统计"),   QStringLiteral("投标人员修改"),
        QStringLiteral("投标帐套维护"), QStringLiteral("更改密码"),       QStringLiteral("用户管理"),
        QStringLiteral("权限管理"),     QStringLiteral("数据备份与恢复"),
    };
    return list;
}

QString TFrmPurview::purviewText(const QList<bool> &ticks)
{
    QString text;
    for (int n = 1; n <= kCodes; ++n)
        text += QStringLiteral("P%1=%2\r\n").arg(n).arg(n <= ticks.size() && ticks[n - 1] ? 1 : 0);
    return text;
}

QList<bool> TFrmPurview::ticksOf(const QString &pur)
{
    QList<bool> ticks(kCodes, false);
    // Lines end at CR LF, a lone CR or a lone LF.
    static const QRegularExpression breaks(QStringLiteral("\r\n|\r|\n"));
    const QStringList lines = pur.split(breaks);
    if (pur.isEmpty())
        return ticks;
    for (int n = 1; n <= kCodes; ++n) {
        const QString code = QStringLiteral("P%1").arg(n);
        for (const QString &line : lines) {
            const qsizetype eq = line.indexOf(QLatin1Char('='));
            if (eq < 0 || line.left(eq).compare(code, Qt::CaseInsensitive) != 0)
                continue;
            ticks[n - 1] = line.mid(eq + 1) == QLatin1String("1"); // the first line decides
            break;
        }
    }
    return ticks;
}

TFrmPurview::TFrmPurview(QWidget *parent) : QDialog(parent), ADOQuery(new TADOClass)
{
    setObjectName(QStringLiteral("FrmPurview"));
    setWindowTitle(QStringLiteral("用户权限设置"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint
                   | Qt::WindowCloseButtonHint);
    setFont(QFont(QStringLiteral("宋体"), 9));
    setFixedSize(530, 460);

    MakeHeaderStrip(this, QStringLiteral(":/images/purview.svg"), QStringLiteral("此处可以维护各操作员的权限。"))
        ->setObjectName(QStringLiteral("LblText"));

    cxGridUser = new DataGrid(this);
    cxGridUser->setObjectName(QStringLiteral("cxGridUser"));
    cxGridUser->setGeometry(8, 60, 145, 350);
    GridColumn name;
    name.name = QStringLiteral("cxGridTableUserColName");
    name.caption = QStringLiteral("用户名");
    name.field = QStringLiteral("Name");
    cxGridUser->setColumns({name});
    cxGridUser->setHeaderAlignment(Qt::AlignCenter);
    cxGridUser->setColumnsFillWidth(true);
    cxGridUser->setRowHeight(19);
    cxGridUser->setEmptyText(QStringLiteral("<无操作员>"));

    CkListBox = new QListWidget(this);
    CkListBox->setObjectName(QStringLiteral("CkListBox"));
    CkListBox->setAccessibleName(QStringLiteral("权限"));
    CkListBox->setGeometry(161, 60, 361, 350);
    QPalette pal = CkListBox->palette();
    pal.setColor(QPalette::Base, QColor(0xFF, 0xFF, 0xE1));
    CkListBox->setPalette(pal);
    // Two columns: items run down the first column and wrap into the second.
    CkListBox->setFlow(QListView::TopToBottom);
    CkListBox->setWrapping(true);
    CkListBox->setResizeMode(QListView::Adjust);
    CkListBox->setUniformItemSizes(true);
    CkListBox->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    CkListBox->setGridSize(QSize((CkListBox->width() - 2 * CkListBox->frameWidth()) / 2, 18));
    for (const QString &caption : captions()) {
        auto *item = new QListWidgetItem(caption, CkListBox);
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Unchecked);
        item->setSizeHint(QSize(CkListBox->gridSize().width(), 18));
    }

    const auto button = [this](const char *name, const QString &text, int x) {
        auto *b = new QPushButton(text, this);
        b->setObjectName(QLatin1String(name));
        b->setGeometry(x, 422, 75, 26);
        return b;
    };
    QPushButton *selAll = button("BtnSelAll", QStringLiteral("全选"), 161);
    QPushButton *unSelAll = button("BtnUnSelAll", QStringLiteral("全清"), 244);
    QPushButton *ok = button("BtnOK", QStringLiteral("授权"), 364);
    QPushButton *close = button("BtnClose", QStringLiteral("关闭"), 447);
    onSignal(selAll, &QPushButton::clicked, this, [this] { BtnSelAllClick(); });
    onSignal(unSelAll, &QPushButton::clicked, this, [this] { BtnUnSelAllClick(); });
    onSignal(ok, &QPushButton::clicked, this, [this] { BtnOKClick(); });
    connect(close, &QPushButton::clicked, this, &QDialog::reject); // Esc too

    // FormCreate
    ADOQuery->SetSQL(QStringLiteral("Select * From I_SysUser"));
    ADOQuery->Execute(ADOQuery->GetSQL(), QStringLiteral("Search"));
    cxGridUser->setDataSet(ADOQuery->Query);
    // The ticks follow the selected user however the selection moves (mouse or keys),
    // so "授权" always stores what is shown for the user it is stored on.
    onSignal(ADOQuery->Query, &Dataset::currentChanged, this, [this] { LoadUserPurview(); });
    onSignal(cxGridUser, &DataGrid::cellClicked, this, [this] { cxGridTableUserCellClick(); });
}

TFrmPurview::~TFrmPurview()
{
    delete cxGridUser;
    cxGridUser = nullptr;
    delete ADOQuery;
    if (FrmPurview == this)
        FrmPurview = nullptr;
}

void TFrmPurview::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (!event->spontaneous())
        ErrorHandler::guarded([this] { FormShow(); });
}

void TFrmPurview::closeEvent(QCloseEvent *event)
{
    if (FrmPurview == this)
        FrmPurview = nullptr;
    QDialog::closeEvent(event);
}

void TFrmPurview::FormShow() { LoadUserPurview(); }

void TFrmPurview::cxGridTableUserCellClick() { LoadUserPurview(); }

void TFrmPurview::LoadUserPurview()
{
    Dataset *q = ADOQuery->Query;
    const bool hasRow = q->Active() && q->currentRow() >= 0;
    const QList<bool> ticks = ticksOf(hasRow ? q->AsString(QStringLiteral("Pur")) : QString());
    for (int i = 0; i < CkListBox->count(); ++i)
        CkListBox->item(i)->setCheckState(ticks.value(i) ? Qt::Checked : Qt::Unchecked);
}

void TFrmPurview::BtnSelAllClick()
{
    for (int i = 0; i < CkListBox->count(); ++i)
        CkListBox->item(i)->setCheckState(Qt::Checked);
}

void TFrmPurview::BtnUnSelAllClick()
{
    for (int i = 0; i < CkListBox->count(); ++i)
        CkListBox->item(i)->setCheckState(Qt::Unchecked);
}

void TFrmPurview::BtnOKClick()
{
    QList<bool> ticks;
    for (int i = 0; i < CkListBox->count(); ++i)
        ticks << (CkListBox->item(i)->checkState() == Qt::Checked);
    Dataset *q = ADOQuery->Query;
    const QString pur = purviewText(ticks);
    QString why;
    {
        // Checked on the stored users and written in one transaction.
        TransactionGuard tx;
        if (q->currentRow() >= 0)
            why = UserAccess::lockout(UserAccess::storedAccounts(), q->Value(QStringLiteral("ID")), pur);
        if (why.isEmpty()) {
            q->Edit();
            q->SetField(QStringLiteral("Pur"), pur);
            q->Post();
            tx.commit();
        }
    }
    if (!why.isEmpty()) {
        Messages::info(why);
        LoadUserPurview(); // the ticks go back to what is stored
        return;
    }
    Messages::info(QStringLiteral("授权成功!"));
}
