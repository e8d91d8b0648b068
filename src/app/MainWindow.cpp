/*
 * Builds and runs the program's main window: menus and a toolbar, a banner, a tab widget with
 * three pages of large page buttons, and a status bar with operator, database and backup panels.
 * Construction only builds the window. Once it is first shown, a deferred FormShow runs the login;
 * a completed sign-in fills the operator panel, tells AutoBackup, may open the reminders, and
 * counts the badges. Every menu item, tool and page button calls a member handler that checks one
 * right with CheckPurview, then opens a window through FrmClass. Several handlers recount the
 * badges when their window closes.
 */
#include "MainWindow.h"
#include "DataCon.h"
#include "Actions.h"
#include "AutoBackup.h"
#include "ErrorHandler.h"
#include "Dataset.h"
#include "FormUi.h"
#include "FrmClass.h"
#include "HintWindow.h"
#include "Readability.h"
#include "Messages.h"
#include "PubModule.h"
#include "Clock.h"
#include "ReminderStore.h"
#include "Session.h"
#include "SvgPicture.h"
#include <QCloseEvent>
#include <QDialog>
#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QMenuBar>
#include <QPainter>
#include <QPainterPath>
#include <QStatusBar>
#include <QStyleOptionTab>
#include <QSvgRenderer>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>

namespace {
// Navy marks the current tab's border and caption; PageBack fills every page panel.
const QColor Navy(0x1d, 0x4f, 0x91);
const QColor PageBack(0xf3, 0xf6, 0xfa);

// Tabs on the left, 120 x 40, rounded, picture and caption side by side.
class LeftTabBar : public QTabBar {
public:
    using QTabBar::QTabBar;

protected:
    // Every tab has the same 120 by 40 size. Returning that size as the minimum too stops the tabs
    // from being shrunk.
    QSize tabSizeHint(int) const override { return {120, 40}; }
    QSize minimumTabSizeHint(int i) const override { return tabSizeHint(i); }

    // Paints every tab itself; the style's own tab drawing is never used.
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        for (int i = 0; i < count(); ++i) {
            // For a tab at (0, 0, 120, 40), the shape spans 3.5 to 119.5 across and 2.5 to 37.5
            // down. The half-pixel edges keep the antialiased border sharp.
            const QRectF r = QRectF(tabRect(i)).adjusted(3.5, 2.5, -0.5, -2.5);
            const bool current = i == currentIndex();
            QPainterPath path;
            path.addRoundedRect(r, 7, 7);
            QLinearGradient g(r.topLeft(), r.bottomLeft());
            if (current) {
                g.setColorAt(0, Qt::white);
                g.setColorAt(1, QColor(0xdd, 0xe9, 0xf7));
            } else {
                g.setColorAt(0, QColor(0xe9, 0xee, 0xf4));
                g.setColorAt(1, QColor(0xd3, 0xdb, 0xe5));
            }
            p.fillPath(path, g);
            p.setPen(QPen(current ? Navy : QColor(0x9a, 0xa7, 0xb6), current ? 1.5 : 1));
            p.drawPath(path);
            // For the same tab, int(3.5) + 6 = 9 and 20 - 16 = 4 give a 32-pixel icon at (9, 4).
            // The caption then starts at x 45, with width 119.5 - 40 - 7 = 72.5.
            const QRect ir(int(r.left()) + 6, int(r.center().y()) - 16, 32, 32);
            tabIcon(i).paint(&p, ir);
            QFont f = font();
            f.setBold(current);
            p.setFont(f);
            p.setPen(current ? Navy : QColor(0x33, 0x3b, 0x45));
            p.drawText(QRectF(ir.right() + 5, r.top(), r.right() - ir.right() - 7, r.height()),
                       Qt::AlignVCenter | Qt::AlignLeft, tabText(i));
        }
    }
};

class LeftTabWidget : public QTabWidget {
public:
    explicit LeftTabWidget(QWidget *parent) : QTabWidget(parent)
    {
        setTabBar(new LeftTabBar(this));
        // West places the tabs on the left edge, while LeftTabBar still draws each caption
        // upright.
        setTabPosition(QTabWidget::West);
        setIconSize({32, 32});
        setDocumentMode(false);
    }
};

// 60 pixels: a 529-pixel picture on the left, a second one stretched over the rest.
class Banner : public QWidget {
public:
    explicit Banner(QWidget *parent) : QWidget(parent)
    {
        setObjectName(QStringLiteral("Banner"));
        setFixedHeight(60);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        QSvgRenderer fill(QStringLiteral(":/images/banner_fill.svg"));
        // The fill is drawn first, from x 529 to the right edge, with zero width when the window
        // is narrower. The left picture is then drawn over 0 to 529.
        fill.render(&p, QRectF(529, 0, qMax(0, width() - 529), 60));
        QSvgRenderer left(QStringLiteral(":/images/banner_left.svg"));
        left.render(&p, QRectF(0, 0, 529, 60));
    }
};

// A page's background: a soft framed panel.
class PagePanel : public QFrame {
public:
    explicit PagePanel(QWidget *parent) : QFrame(parent)
    {
        // Without autoFillBackground, the Window colour set below would not be painted behind the
        // page.
        setAutoFillBackground(true);
        QPalette pal = palette();
        pal.setColor(QPalette::Window, PageBack);
        setPalette(pal);
    }
};

// The framed strip of staff buttons at the bottom of a page.
QFrame *staffStrip(QWidget *parent, const QList<QToolButton *> &buttons)
{
    auto *strip = new QFrame(parent);
    strip->setObjectName(QStringLiteral("StaffStrip"));
    strip->setFrameShape(QFrame::StyledPanel);
    strip->setFrameShadow(QFrame::Sunken);
    strip->setStyleSheet(
        QStringLiteral("#StaffStrip { background: #e8eef6; border: 1px solid #9aa7b6; border-radius: 6px; }"));
    auto *lay = new QHBoxLayout(strip);
    lay->setContentsMargins(16, 6, 16, 6);
    lay->setSpacing(24);
    auto *title = new QLabel(QStringLiteral("人员维护"), strip);
    QFont f = title->font();
    f.setBold(true);
    title->setFont(f);
    title->setStyleSheet(QStringLiteral("color: #1d4f91;"));
    lay->addWidget(title);
    // Adding the buttons to the layout makes the strip their parent.
    for (QToolButton *b : buttons)
        lay->addWidget(b);
    // The stretch keeps the title and buttons packed to the left.
    lay->addStretch(1);
    return strip;
}

SvgPicture *linkPicture(const char *file, int w, int h, QWidget *parent)
{
    return new SvgPicture(QStringLiteral(":/images/") + QLatin1String(file), w, h, parent);
}

QIcon icon(const char *file) { return QIcon(QStringLiteral(":/images/") + QLatin1String(file)); }
} // namespace

TFrmMain::TFrmMain(Session &session) : m_session(session)
{
    setObjectName(QStringLiteral("FrmMain"));
    // Set on the window before any child exists, so every widget built below inherits the 12-pixel
    // face.
    QFont f(QStringLiteral("宋体"));
    f.setPixelSize(12);
    setFont(f);
    // No context menu, so right-clicking the menu bar or toolbar offers no list of bars to hide.
    setContextMenuPolicy(Qt::NoContextMenu);
    buildBars();

    auto *central = new QWidget(this);
    auto *lay = new QVBoxLayout(central);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->setSpacing(0);
    lay->addWidget(new Banner(central));
    PageControl = new LeftTabWidget(central);
    PageControl->setObjectName(QStringLiteral("PageControl"));
    PageControl->addTab(buildLetterPage(), icon("tab_letters.svg"), QStringLiteral("介绍信管理"));
    PageControl->addTab(buildBidPage(), icon("tab_bids.svg"), QStringLiteral("投标管理"));
    PageControl->addTab(buildSystemPage(), icon("tab_system.svg"), QStringLiteral("系统管理"));
    PageControl->setCurrentIndex(0);
    auto *pageHolder = new QWidget(central);
    auto *holderLay = new QVBoxLayout(pageHolder);
    holderLay->setContentsMargins(4, 6, 4, 4);
    holderLay->addWidget(PageControl);
    lay->addWidget(pageHolder, 1);
    setCentralWidget(central);

    auto *bar = new QStatusBar(this);
    bar->setObjectName(QStringLiteral("dxStatusBar"));
    bar->setSizeGripEnabled(false);
    bar->setAccessibleName(QStringLiteral("状态栏"));
    bar->setStyleSheet(QStringLiteral("QStatusBar::item { border: none; }")); // the panels draw their own frame
    // StatusPanels[0] is the operator panel that ShowOperator writes. The other two keep fixed
    // widths of 300 pixels each.
    const int widths[3] = {250, 300, 300};
    for (int i = 0; i < 3; ++i) {
        StatusPanels[i] = new QLabel(bar);
        StatusPanels[i]->setObjectName(QStringLiteral("StatusPanel%1").arg(i));
        StatusPanels[i]->setFixedWidth(widths[i]);
        StatusPanels[i]->setFrameShape(QFrame::Panel);
        StatusPanels[i]->setFrameShadow(QFrame::Sunken);
        StatusPanels[i]->setContentsMargins(4, 0, 4, 0);
        // The CJK font draws a pixel below its declared height: make room for it.
        StatusPanels[i]->setMinimumHeight(Readability::inkHeight(font(), QStringLiteral("操作员：国")) + 2);
        bar->addWidget(StatusPanels[i]);
    }
    // Which database is in use: the data file, or the shared server.
    DatabasePanel = new QLabel(bar);
    DatabasePanel->setObjectName(QStringLiteral("DatabasePanel"));
    DatabasePanel->setFrameShape(QFrame::Panel);
    DatabasePanel->setFrameShadow(QFrame::Sunken);
    DatabasePanel->setContentsMargins(4, 0, 4, 0);
    // The database and backup panels copy the operator panel's minimum height, so all panels line
    // up.
    DatabasePanel->setMinimumHeight(StatusPanels[0]->minimumHeight());
    // Without a connection object the panel stays empty.
    DatabasePanel->setText(DataFrmCon ? QStringLiteral("数据库：") + DataFrmCon->DisplayName() : QString());
    DatabasePanel->setToolTip(DatabasePanel->text());
    // Stretch 1 lets the database panel take the width left between the fixed panels and the
    // permanent backup panel.
    bar->addWidget(DatabasePanel, 1);
    BackupPanel = new QLabel(bar);
    BackupPanel->setObjectName(QStringLiteral("BackupPanel"));
    BackupPanel->setFrameShape(QFrame::Panel);
    BackupPanel->setFrameShadow(QFrame::Sunken);
    BackupPanel->setContentsMargins(4, 0, 4, 0);
    BackupPanel->setMinimumHeight(StatusPanels[0]->minimumHeight());
    // Starts hidden. AutoBackup receives this panel and the window when it is created below.
    BackupPanel->hide();
    bar->addPermanentWidget(BackupPanel);
    setStatusBar(bar);
    // Created only after BackupPanel exists, because the panel is its first argument.
    m_autoBackup = new AutoBackup(BackupPanel, this);

    // FormCreate only sets the title. The login starts after the first show, through a zero-delay
    // timer, so the show returns to the event loop before the modal login begins.
    // ErrorHandler::guarded surrounds FormShow and so the whole sign-in sequence.
    FormCreate();
    // After the window is on screen, so the login appears over it.
    FormUi::onFirstShow(
        this, [this] { QTimer::singleShot(0, this, [this] { ErrorHandler::guarded([this] { FormShow(); }); }); });
}

TFrmMain::~TFrmMain() = default;

void TFrmMain::FormCreate()
{
    // The taskbar window menu needs no reset here: the window system owns it.
    setWindowTitle(QStringLiteral("Korvel施工企业经营管理软件2009"));
}

// Makes a named action through MakeAction, appends it to the menu and, when a handler is given,
// calls that member whenever the action is triggered.
QAction *TFrmMain::menuItem(QMenu *menu, const char *name, const QString &caption, void (TFrmMain::*handler)())
{
    QAction *a = MakeAction(menu, name, caption);
    menu->addAction(a);
    // A null handler, as for 帮助, leaves the action with no connection.
    if (handler)
        onSignal(a, &QAction::triggered, this, [this, handler] { (this->*handler)(); });
    return a;
}

void TFrmMain::buildBars()
{
    QMenuBar *menus = menuBar();
    menus->setObjectName(QStringLiteral("dxBarMenu"));
    menus->setWindowTitle(QStringLiteral("菜单栏"));

    QMenu *sys = menus->addMenu(QStringLiteral("系统(&S)"));
    sys->setObjectName(QStringLiteral("dxBarSubItemSystem"));
    menuItem(sys, "dxBarItemLoginNew", QStringLiteral("重新登录(&C)"), &TFrmMain::dxBarLoginNewClick);
    menuItem(sys, "dxBarItemReminders", QStringLiteral("今日提醒(&D)"), &TFrmMain::BtnRemindersClick);
    menuItem(sys, "dxBarItemSetPass", QStringLiteral("更改密码(&P)"), &TFrmMain::BtnSetPassClick);
    sys->addSeparator();
    menuItem(sys, "dxBarItemUserAdd", QStringLiteral("用户管理(&Q)"), &TFrmMain::BtnUserAddClick);
    menuItem(sys, "dxBarItemPurview", QStringLiteral("权限管理(&P)"), &TFrmMain::BtnPurviewClick);
    menuItem(sys, "dxBarItemChangeLog", QStringLiteral("修改记录(&L)"), &TFrmMain::BtnChangeLogClick);
    sys->addSeparator();
    menuItem(sys, "dxBarItemBakup", QStringLiteral("备份恢复(&B)"), &TFrmMain::BtnBakupClick);
    sys->addSeparator();
    menuItem(sys, "dxBarItemExit", QStringLiteral("退出系统(&X)"), &TFrmMain::dxBarExitClick);

    QMenu *ref = menus->addMenu(QStringLiteral("介绍信(&R)"));
    ref->setObjectName(QStringLiteral("dxBarSubItemRef"));
    menuItem(ref, "dxBarItemRefItem", QStringLiteral("介绍信管理(&R)"), &TFrmMain::BtnRefItemClick);
    menuItem(ref, "dxBarItemRefChart", QStringLiteral("统计分析(&C)"), &TFrmMain::BtnRefChartClick);
    ref->addSeparator();
    menuItem(ref, "dxBarItemTransactor", QStringLiteral("业务主办人(&T)"), &TFrmMain::BtnTransactor1Click);
    menuItem(ref, "dxBarItemAuditing", QStringLiteral("审批人(&A)"), &TFrmMain::BtnAuditingClick);
    menuItem(ref, "dxBarItemXMJL", QStringLiteral("项目经理(&X)"), &TFrmMain::BtnXMJLClick);

    QMenu *bid = menus->addMenu(QStringLiteral("投标管理(&G)"));
    bid->setObjectName(QStringLiteral("dxBarSubItemBid"));
    menuItem(bid, "dxBarItemBidReg", QStringLiteral("投标登记(&R)"), &TFrmMain::BtnBidRegClick);
    menuItem(bid, "dxBarItemBidAffirm", QStringLiteral("投标确认(&A)"), &TFrmMain::BtnBidAffirmClick);
    bid->addSeparator();
    menuItem(bid, "dxBarItemBidTask", QStringLiteral("投标任务(&T)"), &TFrmMain::BtnBidTaskClick);
    menuItem(bid, "dxBarItemBidItem", QStringLiteral("投标管理(&B)"), &TFrmMain::BtnBidItemClick);
    bid->addSeparator();
    menuItem(bid, "dxBarItemBidChart", QStringLiteral("统计分析(S)"), &TFrmMain::BtnBidChartClick);
    menuItem(bid, "dxBarItemBondLedger", QStringLiteral("保证金台账(&L)"), &TFrmMain::BtnBondLedgerClick);
    menuItem(bid, "dxBarItemHitRate", QStringLiteral("中标率分析(&H)"), &TFrmMain::BtnHitRateClick);

    QMenu *help = menus->addMenu(QStringLiteral("帮助(&H)"));
    help->setObjectName(QStringLiteral("dxBarSubItemHelp"));
    menuItem(help, "dxBarItemHelp", QStringLiteral("帮助(&H)"), nullptr);
    menuItem(help, "dxBarAbout", QStringLiteral("关于(&A)"), &TFrmMain::dxBarAboutClick);

    QToolBar *tools = addToolBar(QStringLiteral("工具栏"));
    tools->setObjectName(QStringLiteral("dxBarTools"));
    tools->setMovable(false);
    tools->setFloatable(false);
    tools->setIconSize({32, 32});
    tools->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    // Tool actions always have a handler, so this lambda connects unconditionally. The caption
    // doubles as the tooltip.
    const auto toolItem = [this, tools](const char *name, const QString &caption, const char *file,
                                        void (TFrmMain::*handler)()) {
        QAction *a = tools->addAction(icon(file), caption);
        a->setObjectName(QLatin1String(name));
        a->setToolTip(caption);
        onSignal(a, &QAction::triggered, this, [this, handler] { (this->*handler)(); });
    };
    toolItem("dxBarLoginNew", QStringLiteral("重新登录"), "tool_relogin.svg", &TFrmMain::dxBarLoginNewClick);
    toolItem("dxBarBakup", QStringLiteral("备份"), "tool_backup.svg", &TFrmMain::BtnBakupClick);
    tools->addSeparator();
    toolItem("dxBarExit", QStringLiteral("退出"), "tool_exit.svg", &TFrmMain::dxBarExitClick);
    FormUi::letTabReach(tools);
}

QToolButton *TFrmMain::pageButton(const char *name, const QString &caption, const QString &hint, const char *file,
                                  void (TFrmMain::*handler)())
{
    // Parented to the window at first; the page layout or staff strip that receives the button
    // reparents it.
    auto *b = new QToolButton(this);
    b->setObjectName(QLatin1String(name));
    b->setText(caption);
    // With an empty hint the tooltip is the caption, which the hint window then shows as a title
    // only.
    b->setToolTip(hint.isEmpty() ? caption : hint);
    b->setIcon(icon(file));
    b->setIconSize({48, 48});
    b->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    b->setAutoRaise(true);
    b->setFixedSize(104, 82);
    b->setCursor(Qt::PointingHandCursor);
    // From here on, the hint window takes its title from this button's caption.
    THintWindow::attach(b);
    onSignal(b, &QToolButton::clicked, this, [this, handler] { (this->*handler)(); });
    return b;
}

QWidget *TFrmMain::buildLetterPage()
{
    auto *page = new PagePanel(this);
    page->setObjectName(QStringLiteral("TabLetters"));
    auto *lay = new QVBoxLayout(page);
    lay->setContentsMargins(24, 24, 24, 16);
    auto *row = new QHBoxLayout;
    row->setSpacing(24);
    row->addWidget(pageButton("BtnRefItem", QStringLiteral("介绍信"), QStringLiteral("此处可以管理介绍信信息"),
                              "btn_refitem.svg", &TFrmMain::BtnRefItemClick));
    row->addWidget(pageButton("BtnRefChart", QStringLiteral("统计分析"), QStringLiteral("此处可以对介绍信进行经济分析"),
                              "btn_refchart.svg", &TFrmMain::BtnRefChartClick));
    // 今日提醒 reuses the bid task picture. refreshBadges looks the button up by its BtnReminders
    // name.
    row->addWidget(pageButton("BtnReminders", QStringLiteral("今日提醒"),
                              QStringLiteral("此处可以查看今天和近几天需要处理的开标、保证金和介绍信。"),
                              "btn_bidtask.svg", &TFrmMain::BtnRemindersClick));
    row->addWidget(pageButton("BtnVerifyRef", QStringLiteral("验证介绍信"),
                              QStringLiteral("此处可以扫描介绍信上的二维码，验证介绍信的真伪"), "btn_refitem.svg",
                              &TFrmMain::BtnVerifyRefClick));
    // The stretch keeps the letter tools packed to the left; the vertical stretch below pushes the
    // staff strip to the bottom of the page.
    row->addStretch(1);
    lay->addLayout(row);
    lay->addStretch(1);
    // The letter page's staff strip holds 业务主办人, 审批人 and 项目经理, whose handlers open staff tables 1,
    // 2 and 3.
    lay->addWidget(staffStrip(
        page,
        {pageButton("BtnTransactor1", QStringLiteral("业务主办人"), QStringLiteral("录入本公司的业务主人员资料。"),
                    "btn_transactor.svg", &TFrmMain::BtnTransactor1Click),
         pageButton("BtnAuditing", QStringLiteral("审批人"), QStringLiteral("录入本公司的审批介绍信人员资料。"),
                    "btn_auditing.svg", &TFrmMain::BtnAuditingClick),
         pageButton("BtnXMJL", QStringLiteral("项目经理"), QStringLiteral("录入本公司的项目经理资料。"), "btn_xmjl.svg",
                    &TFrmMain::BtnXMJLClick)}));
    return page;
}

QWidget *TFrmMain::buildBidPage()
{
    auto *page = new PagePanel(this);
    page->setObjectName(QStringLiteral("TabBids"));
    auto *lay = new QVBoxLayout(page);
    lay->setContentsMargins(24, 24, 24, 16);
    // The bid workflow from left to right; the task list follows from the confirmation.
    auto *grid = new QGridLayout;
    grid->setHorizontalSpacing(16);
    grid->setVerticalSpacing(6);
    // Columns 0, 2, 4 and 6 hold the workflow buttons, and columns 1, 3 and 5 the arrows between
    // them. Row 1 holds a down arrow under 投标确认, pointing to 投标任务 in row 2.
    grid->addWidget(pageButton("BtnBidReg", QStringLiteral("投标登记"),
                               QStringLiteral("提示：购买招标文件后在此处可以进行投标工程登记。"), "btn_bidreg.svg",
                               &TFrmMain::BtnBidRegClick),
                    0, 0);
    grid->addWidget(linkPicture("link_right.svg", 32, 16, page), 0, 1);
    grid->addWidget(pageButton("BtnBidAffirm", QStringLiteral("投标确认"),
                               QStringLiteral("提示：此处需要确认工程是否投标，才能自动进行投标工程管理。"),
                               "btn_bidaffirm.svg", &TFrmMain::BtnBidAffirmClick),
                    0, 2);
    grid->addWidget(linkPicture("link_right.svg", 32, 16, page), 0, 3);
    grid->addWidget(pageButton("BtnBidItem", QStringLiteral("投标工程管理"),
                               QStringLiteral("此处可以管理已投标的工程项目。"), "btn_biditem.svg",
                               &TFrmMain::BtnBidItemClick),
                    0, 4);
    grid->addWidget(linkPicture("link_right.svg", 32, 16, page), 0, 5);
    grid->addWidget(pageButton("BtnBidChart", QStringLiteral("统计分析"),
                               QStringLiteral("此处可以对投标工程进行经济分析"), "btn_bidchart.svg",
                               &TFrmMain::BtnBidChartClick),
                    0, 6);
    grid->addWidget(linkPicture("link_down.svg", 16, 32, page), 1, 2, Qt::AlignHCenter);
    grid->addWidget(pageButton("BtnBidTask", QStringLiteral("投标任务"),
                               QStringLiteral("提示：此处可以查看近期公司投标活动情况。"), "btn_bidtask.svg",
                               &TFrmMain::BtnBidTaskClick),
                    2, 2);
    // 保证金台账 and 中标率分析 sit in row 2 beside the task list, under columns 4 and 6.
    grid->addWidget(pageButton("BtnBondLedger", QStringLiteral("保证金台账"),
                               QStringLiteral("此处可以查看各工程保证金的交纳、退还和逾期情况。"), "btn_biditem.svg",
                               &TFrmMain::BtnBondLedgerClick),
                    2, 4);
    grid->addWidget(pageButton("BtnHitRate", QStringLiteral("中标率分析"),
                               QStringLiteral("此处可以按人员、类别或建设单位分析投标结果和中标率。"),
                               "btn_bidchart.svg", &TFrmMain::BtnHitRateClick),
                    2, 6);
    // The empty column 7 takes the spare width, so the grid stays packed to the left.
    grid->setColumnStretch(7, 1);
    lay->addLayout(grid);
    lay->addStretch(1);
    lay->addWidget(staffStrip(
        page,
        {pageButton("BtnTransactor2", QStringLiteral("业务主办人"), QStringLiteral("录入本公司的业务主人员资料。"),
                    "btn_transactor.svg", &TFrmMain::BtnTransactor1Click),
         pageButton("BtnZGHS", QStringLiteral("后审编制人"), QStringLiteral("录入本公司的资格后审编制人员资料。"),
                    "btn_zghs.svg", &TFrmMain::BtnZGHSClick),
         pageButton("BtnSWB", QStringLiteral("商务标编制人"), QStringLiteral("录入本公司的商务标编制人员资料。"),
                    "btn_swb.svg", &TFrmMain::BtnSWBClick),
         pageButton("BtnJSB", QStringLiteral("技术标编制人"), QStringLiteral("录入本公司的技术标编制人员资料。"),
                    "btn_jsb.svg", &TFrmMain::BtnJSBClick)}));
    return page;
}

QWidget *TFrmMain::buildSystemPage()
{
    auto *page = new PagePanel(this);
    page->setObjectName(QStringLiteral("TabSystem"));
    auto *lay = new QVBoxLayout(page);
    lay->setContentsMargins(24, 24, 24, 16);
    auto *row = new QHBoxLayout;
    row->setSpacing(24);
    // The system buttons pass an empty hint, so their hints show only the caption.
    row->addWidget(
        pageButton("BtnSetPass", QStringLiteral("更改密码"), {}, "btn_setpass.svg", &TFrmMain::BtnSetPassClick));
    row->addWidget(
        pageButton("BtnUserAdd", QStringLiteral("用户管理"), {}, "btn_useradd.svg", &TFrmMain::BtnUserAddClick));
    row->addWidget(
        pageButton("BtnPurview", QStringLiteral("权限管理"), {}, "btn_purview.svg", &TFrmMain::BtnPurviewClick));
    row->addWidget(
        pageButton("BtnChangeLog", QStringLiteral("修改记录"), {}, "btn_purview.svg", &TFrmMain::BtnChangeLogClick));
    row->addWidget(pageButton("BtnBakup", QStringLiteral("备份与恢复"), {}, "btn_bakup.svg", &TFrmMain::BtnBakupClick));
    row->addStretch(1);
    lay->addLayout(row);
    lay->addStretch(1);
    return page;
}

void TFrmMain::ShowOperator(const QString &name) { StatusPanels[0]->setText(QStringLiteral("操作员：") + name); }

void TFrmMain::FormShow() { login(); }

void TFrmMain::login()
{
    // Any result other than Accepted returns at once, without setting the operator or the badges.
    if (FrmClass::ShowLogin(m_session) != QDialog::Accepted)
        return;
    // A password someone else set (a new data file's first user, a reset) is replaced before
    // any work; given up, it is back to the login.
    if (m_session.mustChangePassword) {
        Messages::info(QStringLiteral("您的密码是初始密码或由管理员重新设置的密码，请先设置一个新密码。"));
        if (FrmClass::ShowSetPass(m_session) != QDialog::Accepted) {
            // The session is cleared before the recursive login, so a given-up password change
            // leaves nobody signed in. Each further refusal recurses once more.
            m_session = Session();
            login();
            return;
        }
        m_session.mustChangePassword = false;
    }
    ShowOperator(m_session.operatorName);
    // AutoBackup learns the operator on every sign-in, including one made through 重新登录.
    m_autoBackup->signedIn(m_session.operatorName);
    // An empty day does not hold up the sign-in; the window says so when opened by hand.
    if (ReminderStore::showAtSignIn(m_session.operatorName))
        FrmClass::ShowReminders(m_session, true);
    // Counted last, once the signed-in user's rights are in the session that refreshBadges passes
    // on.
    refreshBadges();
}

void TFrmMain::setBadge(QToolButton *button, const QString &caption, int count, const QString &what)
{
    // findChild yields null when no button has the looked-up name; nothing happens then.
    if (!button)
        return;
    const QString name = QStringLiteral("Badge") + button->objectName();
    // The badge is a child label named Badge plus the button's name. It is created on first use
    // and reused by later refreshes.
    auto *badge = button->findChild<QLabel *>(name);
    if (!badge) {
        badge = new QLabel(button);
        badge->setObjectName(name);
        badge->setAlignment(Qt::AlignCenter);
        badge->setStyleSheet(QStringLiteral("background: #c62828; color: white; border-radius: 9px;"
                                            " font-weight: bold; padding: 0 5px;"));
        badge->setMinimumSize(18, 18);
    }
    // Counts above 99 read 99+, so 120 shows as 99+. A count of zero hides the label below.
    badge->setText(count > 99 ? QStringLiteral("99+") : QString::number(count));
    badge->adjustSize();
    // Placed 4 pixels from the button's right edge, once adjustSize has set the label's width from
    // its text.
    badge->move(button->width() - badge->width() - 4, 2);
    badge->setVisible(count > 0);
    // Example: caption 今日提醒, what 待处理 and count 3 give 今日提醒（待处理 3 项）. With count 0, both
    // accessible names become the bare caption.
    const QString said = count > 0 ? QStringLiteral("%1（%2 %3 项）").arg(caption, what).arg(count) : caption;
    badge->setAccessibleName(said);
    button->setAccessibleName(said);
}

void TFrmMain::refreshBadges()
{
    using ReminderStore::Group;
    // One build serves each refresh, using the session's rights, today's date and the day
    // settings. Each button then sums the groups it stands for.
    const auto r = ReminderStore::build(m_session.rights, Clock::today(), ReminderStore::Days::fromSettings());
    const auto button = [this](const char *name) { return findChild<QToolButton *>(QLatin1String(name)); };
    // The reminders button counts every item, not one group.
    setBadge(button("BtnReminders"), QStringLiteral("今日提醒"), int(r.items.size()), QStringLiteral("待处理"));
    setBadge(button("BtnBidTask"), QStringLiteral("投标任务"),
             r.count(Group::OpeningToday) + r.count(Group::OpeningSoon), QStringLiteral("近期开标"));
    setBadge(button("BtnBidAffirm"), QStringLiteral("投标确认"), r.count(Group::Undecided),
             QStringLiteral("即将开标未确认"));
    setBadge(button("BtnBondLedger"), QStringLiteral("保证金台账"),
             r.count(Group::BondOverdue) + r.count(Group::BondDue), QStringLiteral("逾期或到期保证金"));
    setBadge(button("BtnRefItem"), QStringLiteral("介绍信"),
             r.count(Group::LetterLapsing) + r.count(Group::LetterLapsed), QStringLiteral("将失效或已失效介绍信"));
}

void TFrmMain::closeEvent(QCloseEvent *e)
{
    // Only a confirmed exit closes the window, and AutoBackup gets the operator's name before the
    // close is accepted.
    if (Messages::ask(QStringLiteral("你真的要退出\"Korvel施工企业经营管理软件\"吗？"), this)) {
        m_autoBackup->closing(m_session.operatorName);
        e->accept();
    } else {
        e->ignore();
    }
}

void TFrmMain::dxBarLoginNewClick()
{
    // Invisible while the login is open; visible again however it ends.
    setWindowOpacity(0.0);
    // The destructor restores full opacity even when login throws or recurses into further logins.
    struct Restore {
        TFrmMain *w;
        ~Restore() { w->setWindowOpacity(1.0); }
    } restore{this};
    login();
}

void TFrmMain::dxBarExitClick() { close(); }

void TFrmMain::dxBarAboutClick() { FrmClass::ShowAboutBox(); }

void TFrmMain::BtnRefItemClick()
{
    // Every handler below returns without opening anything when CheckPurview refuses its right.
    if (!CheckPurview(m_session, Right::LetterView))
        return;
    FrmClass::ShowRefItem(m_session);
    // Badges are recounted after the letter, registration, confirmation, bid management, task
    // list, bond ledger and reminders windows close. The chart, hit-rate, staff and system windows
    // leave the badges as they were.
    refreshBadges();
}

void TFrmMain::BtnRefChartClick()
{
    if (!CheckPurview(m_session, Right::LetterChart))
        return;
    FrmClass::ShowRefChart();
}

void TFrmMain::BtnVerifyRefClick()
{
    if (!CheckPurview(m_session, Right::LetterView))
        return;
    FrmClass::ShowVerifyRef(m_session);
}

void TFrmMain::BtnTransactor1Click()
{
    // Reached from the menu and from both 业务主办人 buttons. It checks BidStaff and opens staff table
    // 1.
    if (!CheckPurview(m_session, Right::BidStaff))
        return;
    FrmClass::ShowEmpInfo(1);
}

void TFrmMain::BtnAuditingClick()
{
    if (!CheckPurview(m_session, Right::LetterStaff))
        return;
    // 审批人 and 项目经理 use LetterStaff with tables 2 and 3; the bid page's other staff buttons use
    // BidStaff with tables 4 to 6.
    FrmClass::ShowEmpInfo(2);
}

void TFrmMain::BtnXMJLClick()
{
    if (!CheckPurview(m_session, Right::LetterStaff))
        return;
    FrmClass::ShowEmpInfo(3);
}

void TFrmMain::BtnBidRegClick()
{
    if (!CheckPurview(m_session, Right::BidRegView))
        return;
    // Mode 1 opens the account sets for registration, and mode 2, below, for management.
    FrmClass::ShowBidItem(m_session, 1);
    refreshBadges();
}

void TFrmMain::BtnBidAffirmClick()
{
    if (!CheckPurview(m_session, Right::BidAffirm))
        return;
    FrmClass::ShowBidAffirm();
    refreshBadges();
}

void TFrmMain::BtnBidItemClick()
{
    if (!CheckPurview(m_session, Right::BidBuildView))
        return;
    FrmClass::ShowBidItem(m_session, 2);
    refreshBadges();
}

void TFrmMain::BtnBidTaskClick()
{
    if (!CheckPurview(m_session, Right::BidTaskView))
        return;
    FrmClass::ShowBidTask();
    refreshBadges();
}

void TFrmMain::BtnBidChartClick()
{
    if (!CheckPurview(m_session, Right::BidBuildStats))
        return;
    FrmClass::ShowBidChart();
}

void TFrmMain::BtnBondLedgerClick()
{
    // The bond ledger and the hit rate share the BidOutcomeView right.
    if (!CheckPurview(m_session, Right::BidOutcomeView))
        return;
    FrmClass::ShowBondLedger(m_session);
    refreshBadges();
}

void TFrmMain::BtnHitRateClick()
{
    if (!CheckPurview(m_session, Right::BidOutcomeView))
        return;
    FrmClass::ShowHitRate(m_session);
}

void TFrmMain::BtnZGHSClick()
{
    if (!CheckPurview(m_session, Right::BidStaff))
        return;
    FrmClass::ShowEmpInfo(4);
}

void TFrmMain::BtnSWBClick()
{
    if (!CheckPurview(m_session, Right::BidStaff))
        return;
    FrmClass::ShowEmpInfo(5);
}

void TFrmMain::BtnJSBClick()
{
    if (!CheckPurview(m_session, Right::BidStaff))
        return;
    FrmClass::ShowEmpInfo(6);
}

void TFrmMain::BtnSetPassClick()
{
    if (!CheckPurview(m_session, Right::ChangePassword))
        return;
    // The dialog's result is not used here.
    FrmClass::ShowSetPass(m_session);
}

void TFrmMain::BtnUserAddClick()
{
    if (!CheckPurview(m_session, Right::ManageUsers))
        return;
    FrmClass::ShowUserMg();
}

void TFrmMain::BtnPurviewClick()
{
    if (!CheckPurview(m_session, Right::ManageRights))
        return;
    FrmClass::ShowPurview();
}

void TFrmMain::BtnChangeLogClick()
{
    if (!CheckPurview(m_session, Right::ChangeLogView))
        return;
    FrmClass::ShowChangeLog(m_session);
}

void TFrmMain::BtnBakupClick()
{
    if (!CheckPurview(m_session, Right::Backup))
        return;
    // The operator's name is handed to the backup window.
    FrmClass::ShowBakData(m_session.operatorName);
}

void TFrmMain::BtnRemindersClick()
{
    // Each group of the window checks its own right; signed in is enough to open it.
    FrmClass::ShowReminders(m_session);
    // The count is refreshed even when nothing was due, since the window may have been opened from
    // an empty day.
    refreshBadges();
}
