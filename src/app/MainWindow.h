#pragma once
#include <QMainWindow>

class AutoBackup;
class QAction;
class QLabel;
class QTabWidget;
class QToolButton;
struct Session;

// The program's frame window: menus, toolbar, banner, three pages of command
// buttons and the status bar. It holds the sign-in session its windows work in; every
// guarded command checks the session's permission first.
class TFrmMain : public QMainWindow {
    Q_OBJECT
public:
    explicit TFrmMain(Session &session);
    ~TFrmMain() override;

    // First status bar panel: "操作员：" + name.
    void ShowOperator(const QString &name);

    // Commands; a button and a menu item with the same handler do the same.
    void BtnRefItemClick();
    void BtnRefChartClick();
    void BtnVerifyRefClick();
    void BtnTransactor1Click();
    void BtnAuditingClick();
    void BtnXMJLClick();
    void BtnBidRegClick();
    void BtnBidAffirmClick();
    void BtnBidItemClick();
    void BtnBidTaskClick();
    void BtnBidChartClick();
    void BtnBondLedgerClick();
    void BtnHitRateClick();
    void BtnZGHSClick();
    void BtnSWBClick();
    void BtnJSBClick();
    void BtnSetPassClick();
    void BtnUserAddClick();
    void BtnPurviewClick();
    void BtnChangeLogClick();
    void BtnBakupClick();
    void BtnRemindersClick();
    void dxBarLoginNewClick();
    void dxBarExitClick();
    void dxBarAboutClick();

    QTabWidget *PageControl;
    QLabel *StatusPanels[3];
    QLabel *DatabasePanel; // which database is in use
    QLabel *BackupPanel;   // the automatic backup's progress or failure; hidden while it says nothing

protected:
    void closeEvent(QCloseEvent *e) override;
    QMenu *createPopupMenu() override { return nullptr; } // bars are not customisable

private:
    void FormCreate();
    void FormShow();
    void login();
    void buildBars();
    QWidget *buildLetterPage();
    QWidget *buildBidPage();
    QWidget *buildSystemPage();
    QToolButton *pageButton(const char *name, const QString &caption, const QString &hint, const char *icon,
                            void (TFrmMain::*handler)());
    QAction *menuItem(QMenu *menu, const char *name, const QString &caption, void (TFrmMain::*handler)());

    // The counts beside the commands the reminders concern, read again (also for screen
    // readers: each button's accessible name carries its count).
    void refreshBadges();
    void setBadge(QToolButton *button, const QString &caption, int count, const QString &what);

    Session &m_session;
    AutoBackup *m_autoBackup;
};
