#pragma once
// Launchers: every window of the program is opened through one of these. Each creates
// its window with no owner, sets the window's global reference and its mode ("Tag"),
// runs it modally and deletes it afterwards, also when an exception passes. The bid
// launchers instead hand the session and mode to the window's constructor.
// Windows add their launcher here as they are written: ShowXxx() for a window
// TFrmXxx (or TXxx), ShowXxx(int mode) when it takes a mode.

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
// Letters: account sets, company picker, register, editor (1 add, 2 modify), search.
void ShowRefItem();
void ShowAddRefItem(int mode);
void ShowCorpInfo();
void ShowReferral();
void ShowAddEditRef(int mode);
void ShowFind();
// End of letters.
void ShowPrint(); // TFrmPrint: letter register "预览", "打印"
// Bids: account sets (1 registration, 2 management; the sets open their own windows),
// confirmation, task list, "统计分析".
void ShowBidItem(Session &session, int mode);
void ShowBidAffirm(Session &session);
void ShowBidTask(Session &session);
void ShowBidChart(Session &session);
// End of bids.
} // namespace FrmClass
