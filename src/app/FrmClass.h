#pragma once
// Launchers of the windows the main window opens. Each creates its window with its
// mode and data, runs it modally and deletes it afterwards, also when an exception
// passes. A window's own sub-windows are launched by its feature.

#include <QString>

struct Session;

namespace FrmClass {
int ShowLogin(Session &session); // TFrmLogin: first showing of the main window, "重新登录"
void ShowAboutBox();             // TAboutBox: "关于(&A)"
// Staff registers, users and permissions, backup.
void ShowEmpInfo(int mode); // 1 to 6: one staff table each
void ShowUserMg();
int ShowSetPass(Session &session); // the dialog's result
void ShowPurview();
void ShowChangeLog(Session &session);
void ShowBakData(const QString &who = {}); // who: the user signed in, noted with each backup
// Letters: the account sets (they open the rest of the letter windows), "统计分析".
void ShowRefItem(Session &session);
void ShowRefChart();
void ShowVerifyRef(Session &session); // 验证介绍信
// Bids: account sets (1 registration, 2 management; the sets open their own windows),
// confirmation, task list, "统计分析".
void ShowBidItem(Session &session, int mode);
void ShowBidAffirm();
void ShowBidTask();
void ShowBidChart();
// Bids: the bond ledger and the hit rate (of the session's open set, or of all).
void ShowBondLedger(Session &session);
void ShowHitRate(Session &session);
// "今日提醒": from the main window, and after a sign-in (atSignIn: only when something is due).
void ShowReminders(Session &session, bool atSignIn = false);
} // namespace FrmClass
