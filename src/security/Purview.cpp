/*
 * Builds the permission dialog: a one-column user grid beside a two-column check list with one
 * item per right. The grid shows the query the user store opens, and each move of its current row
 * reloads the ticks from that user's Pur text through ticksOf. Granting turns the ticks back into
 * text with purviewText and hands the parsed rights to the store for the current row; a refusal
 * shows the reason and reloads the stored ticks. The static helpers convert between tick lists and
 * text in the order of Rights::all().
 */
#include "Purview.h"
#include "ADOClass.h"
#include "DataGrid.h"
#include "ErrorHandler.h"
#include "FormUi.h"
#include "HeaderStrip.h"
#include "Messages.h"
#include "Rights.h"
#include "UserStore.h"
#include <QLabel>
#include <QListWidget>
#include <QPushButton>

const QStringList &TFrmPurview::captions()
{
    // Built once, on the first call, from Rights::all(), so item n of this list and item n of
    // CkListBox both stand for the n-th right.
    static const QStringList list = [] {
        QStringList out;
        for (Right r : Rights::all())
            out << Rights::caption(r);
        return out;
    }();
    return list;
}

QString TFrmPurview::purviewText(const QList<bool> &ticks)
{
    QList<Right> held;
    // Stops at whichever is shorter, Rights::Count or the tick list, so extra ticks are ignored
    // and missing ones count as not held.
    for (int i = 0; i < Rights::Count && i < ticks.size(); ++i)
        if (ticks[i])
            held << Rights::at(i);
    return Permissions::text(held);
}

QList<bool> TFrmPurview::ticksOf(const QString &pur)
{
    const Permissions p = Permissions::parse(pur);
    QList<bool> ticks;
    // The result has one entry per right in Rights::all() order, whatever the text holds or leaves
    // out.
    for (Right r : Rights::all())
        ticks << p.has(r);
    return ticks;
}

TFrmPurview::TFrmPurview(QWidget *parent) : QDialog(parent), ADOQuery(new TADOClass)
{
    setObjectName(QStringLiteral("FrmPurview"));
    setWindowTitle(QStringLiteral("用户权限设置"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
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
    // Each grid cell is half the list's inner width, which makes the items wrap into two columns;
    // with width 361 and a 1-pixel frame, each column is 179 pixels wide.
    CkListBox->setGridSize(QSize((CkListBox->width() - 2 * CkListBox->frameWidth()) / 2, 18));
    for (const QString &caption : captions()) {
        auto *item = new QListWidgetItem(caption, CkListBox);
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Unchecked);
        // The size hint matches the grid cell, so every item fills its column.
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
    UserStore::openUsers(*ADOQuery);
    cxGridUser->setDataSet(ADOQuery->Query);
    // The ticks follow the selected user however the selection moves (mouse or keys),
    // so "授权" always stores what is shown for the user it is stored on.
    onSignal(ADOQuery->Query, &Dataset::currentChanged, this, [this] { LoadUserPurview(); });
    onSignal(cxGridUser, &DataGrid::cellClicked, this, [this] { cxGridTableUserCellClick(); });
    FormUi::onFirstShow(this, [this] { FormShow(); });
}

TFrmPurview::~TFrmPurview()
{
    delete cxGridUser;
    cxGridUser = nullptr;
    delete ADOQuery;
}

void TFrmPurview::FormShow() { LoadUserPurview(); }

void TFrmPurview::cxGridTableUserCellClick() { LoadUserPurview(); }

void TFrmPurview::LoadUserPurview()
{
    Dataset *q = ADOQuery->Query;
    // With no active query or no current row, ticksOf gets an empty text instead of a field read.
    const bool hasRow = q->Active() && q->currentRow() >= 0;
    const QList<bool> ticks = ticksOf(hasRow ? q->AsString(QStringLiteral("Pur")) : QString());
    // ticks.value(i) gives false past the end of the list, so every item in the box gets a
    // definite state.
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
    // The ticks go through the permission text and back through parse before they reach the store;
    // setRights returns an empty string on success and otherwise the reason to show.
    const QString why = UserStore::setRights(*ADOQuery->Query, Permissions::parse(purviewText(ticks)).held());
    if (!why.isEmpty()) {
        Messages::info(why);
        LoadUserPurview(); // the ticks go back to what is stored
        return;
    }
    Messages::info(QStringLiteral("授权成功!"));
}
