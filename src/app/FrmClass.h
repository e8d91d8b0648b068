#pragma once
// Launchers: every window the main window opens is opened through one of these. Each
// creates its window with no owner, sets the window's global reference and its mode
// ("Tag"), runs it modally and deletes it afterwards, also when an exception passes.
// Windows add their launcher here as they are written: ShowXxx() for a window
// TFrmXxx (or TXxx), ShowXxx(int mode) when it takes a mode. Windows that take their
// context are built with it, and have no global reference.

struct Session;

namespace FrmClass {
void ShowLogin();    // TFrmLogin: first showing of the main window, "重新登录"
void ShowAboutBox(); // TAboutBox: "关于(&A)"
void ShowRefChart(); // TFrmRefChart: letters "统计分析"
// Staff registers, users and permissions, backup.
void ShowEmpInfo(int mode); // 1 to 6: one staff table each
void ShowUserMg();
void ShowAddUser(int mode); // 1 new user, 2 change the selected user
void ShowSetPass();
void ShowPurview();
void ShowBakData();
// End of staff, users and backup.
// Letters: the account sets (they open the rest of the letter windows).
void ShowRefItem(Session &session);
// End of letters.
// Bid registration: account sets (1 registration, 2 management), set editor, register,
// registration editor, confirmation, task list.
void ShowBidItem(int mode);
void ShowAddBidItem(int mode);
void ShowBidRegister();
void ShowAddEditBReg(int mode);
void ShowBidAffirm();
void ShowBidTask();
// End of bid registration.
// Bid management: management window, project editor, search, summary.
void ShowBidBuild(); // TFrmBidBuild: bid management of the open set
void ShowAddEditBid(int mode); // 2 modify the management list's current project
void ShowBidFind();
void ShowBidSUM();
// End of bid management.
// Bid printing and chart.
void ShowBidChart(); // TFrmBidChart: bids "统计分析"
void ShowBidPrint(); // TFrmBidPrint: bid management "打印"
// End of bid printing and chart.
} // namespace FrmClass
