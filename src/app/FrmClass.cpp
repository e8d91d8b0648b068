#include "FrmClass.h"
#include "About.h"
#include "Login.h"
#include "Modal.h"
#include "RefChart.h"
// Staff registers, users and permissions, backup.
#include "AddUser.h"
#include "BakData.h"
#include "EmpInfo.h"
#include "Purview.h"
#include "SetPass.h"
#include "UserMg.h"
// End of staff, users and backup.
// Letters: account sets, register, editor, search.
#include "AddEditRef.h"
#include "AddRefItem.h"
#include "CorpInfo.h"
#include "Find.h"
#include "RefItem.h"
#include "Referral.h"
#include "Print.h"
// End of letters.
// Bids.
#include "BidAffirm.h"
#include "BidChart.h"
#include "BidItem.h"
#include "BidModal.h"
#include "BidTask.h"
// End of bids.

namespace {
// The common shape of every launcher: mode 0 means the window takes none.
template <class W>
void launch(W *&globalRef, int mode = 0)
{
    LaunchModal(globalRef, [mode](W *w) {
        if (mode)
            w->setProperty("Tag", mode);
    });
}
} // namespace

namespace FrmClass {
void ShowLogin() { launch(FrmLogin); }
void ShowAboutBox() { launch(AboutBox); }
void ShowRefChart() { launch(FrmRefChart); }
// Staff registers, users and permissions, backup.
void ShowEmpInfo(int mode) { launch(FrmEmpInfo, mode); }
void ShowUserMg() { launch(FrmUserMg); }
void ShowAddUser(int mode) { launch(FrmAddUser, mode); }
void ShowSetPass() { launch(FrmSetPass); }
void ShowPurview() { launch(FrmPurview); }
void ShowBakData() { launch(FrmBakData); }
// End of staff, users and backup.
// Letters: account sets, register, editor, search.
void ShowRefItem() { launch(FrmRefItem); }
void ShowAddRefItem(int mode) { launch(FrmAddRefItem, mode); }
void ShowCorpInfo() { launch(FrmCorpInfo); }
void ShowReferral() { launch(FrmReferral); }
void ShowAddEditRef(int mode) { launch(FrmAddEditRef, mode); }
void ShowFind() { launch(FrmFind); }
void ShowPrint() { launch(FrmPrint); }
// End of letters.
// Bids. Confirmation, the task list and the chart need no sign-in state of their own.
void ShowBidItem(Session &session, int mode) { RunBidWindow<TFrmBidItem>(session, mode); }
void ShowBidAffirm(Session &) { RunBidWindow<TFrmBidAffirm>(); }
void ShowBidTask(Session &) { RunBidWindow<TFrmBidTask>(); }
void ShowBidChart(Session &) { RunBidWindow<TFrmBidChart>(); }
// End of bids.
} // namespace FrmClass
