/*
 * Implements the window launchers as one-line calls to LaunchModal, passing each window's type and
 * constructor arguments. A launcher returns the dialog result where the caller needs it. Only the
 * reminders launcher builds its window itself, because it may decide not to show it.
 */
#include "FrmClass.h"
#include "About.h"
#include "Login.h"
#include "Modal.h"
#include "Session.h"
#include <memory>
// Staff registers, users and permissions, backup.
#include "BakData.h"
#include "ChangeLogView.h"
#include "EmpInfo.h"
#include "Purview.h"
#include "SetPass.h"
#include "UserMg.h"
// Letters.
#include "RefChart.h"
#include "RefItem.h"
#include "VerifyRef.h"
// Bids.
#include "BidAffirm.h"
#include "BidChart.h"
#include "BidItem.h"
#include "BidTask.h"
#include "BondLedger.h"
#include "HitRate.h"
#include "Reminders.h"

namespace FrmClass {
int ShowLogin(Session &session) { return LaunchModal<TFrmLogin>(session); }
void ShowAboutBox() { LaunchModal<TAboutBox>(); }
void ShowEmpInfo(int mode) { LaunchModal<TFrmEmpInfo>(mode); }
void ShowUserMg() { LaunchModal<TFrmUserMg>(); }
int ShowSetPass(Session &session) { return LaunchModal<TFrmSetPass>(session); }
void ShowPurview() { LaunchModal<TFrmPurview>(); }
void ShowChangeLog(Session &session) { LaunchModal<TFrmChangeLog>(session); }
// The window gets a null parent as its first argument and who as its second.
void ShowBakData(const QString &who) { LaunchModal<TFrmBakData>(nullptr, who); }
void ShowRefItem(Session &session) { LaunchModal<TFrmRefItem>(session); }
void ShowRefChart() { LaunchModal<TFrmRefChart>(); }
void ShowVerifyRef(Session &session) { LaunchModal<TFrmVerifyRef>(session); }
void ShowBidItem(Session &session, int mode) { LaunchModal<TFrmBidItem>(session, mode); }
void ShowBidAffirm() { LaunchModal<TFrmBidAffirm>(); }
void ShowBidTask() { LaunchModal<TFrmBidTask>(); }
void ShowBidChart() { LaunchModal<TFrmBidChart>(); }
void ShowBondLedger(Session &session) { LaunchModal<TFrmBondLedger>(session); }
void ShowHitRate(Session &session) { LaunchModal<TFrmHitRate>(session); }
void ShowReminders(Session &session, bool atSignIn)
{
    // Held by unique_ptr, so the window is deleted on every way out of this function, including an
    // exception from RunModal.
    const std::unique_ptr<TFrmReminders> w(new TFrmReminders(session));
    // The window is built even when it stays hidden, because its reminders() list makes the
    // decision.
    if (atSignIn && w->reminders().isEmpty())
        return;
    RunModal(w.get());
}
} // namespace FrmClass
