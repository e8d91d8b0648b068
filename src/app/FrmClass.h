#pragma once
// Launchers of the windows the main window opens. Each creates its window with its
// mode and data, runs it modally and deletes it afterwards, also when an exception
// passes. A window's own sub-windows are launched by its feature.
// ShowXxx() for a window TFrmXxx (or TXxx), ShowXxx(int mode) when it takes a mode.

struct Session;

namespace FrmClass {
// TFrmLogin: first showing of the main window, "重新登录"; the dialog's result
// (QDialog::Accepted once the user has logged in).
int ShowLogin(Session &session);
void ShowAboutBox(); // TAboutBox: "关于(&A)"
void ShowRefChart(); // TFrmRefChart: letters "统计分析"
// Staff registers, users and permissions, backup.
void ShowEmpInfo(int mode); // 1 to 6: one staff table each
void ShowUserMg();
void ShowSetPass(Session &session);
void ShowPurview();
void ShowBakData();
// Letters: the account sets (they open the rest of the letter windows).
void ShowRefItem(Session &session);
// Bid registration: account sets (1 registration, 2 management), set editor, register,
// registration editor, confirmation, task list.
void ShowBidItem(int mode);
void ShowAddBidItem(int mode);
void ShowBidRegister();
void ShowAddEditBReg(int mode);
void ShowBidAffirm();
void ShowBidTask();
// Bid management: management window, project editor, search, summary.
void ShowBidBuild(); // TFrmBidBuild: bid management of the open set
void ShowAddEditBid(int mode); // 2 modify the management list's current project
void ShowBidFind();
void ShowBidSUM();
// Bid printing and chart.
void ShowBidChart(); // TFrmBidChart: bids "统计分析"
void ShowBidPrint(); // TFrmBidPrint: bid management "打印"
} // namespace FrmClass
