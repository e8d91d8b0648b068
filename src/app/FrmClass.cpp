#include "FrmClass.h"
#include "About.h"
#include "Login.h"
#include "Modal.h"
#include "LetterWindows.h"
#include "RefChart.h"
// Staff registers, users and permissions, backup.
#include "AddUser.h"
#include "BakData.h"
#include "EmpInfo.h"
#include "Purview.h"
#include "SetPass.h"
#include "UserMg.h"
// End of staff, users and backup.
// Letters.
#include "RefItem.h"
// End of letters.
// Bid registration.
#include "AddBidItem.h"
#include "AddEditBReg.h"
#include "BidAffirm.h"
#include "BidItem.h"
#include "BidRegister.h"
#include "BidTask.h"
// End of bid registration.
// Bid management.
#include "AddEditBid.h"
#include "BidBuild.h"
#include "BidFind.h"
#include "BidSUM.h"
// End of bid management.
// Bid printing and chart.
#include "BidChart.h"
#include "BidPrint.h"
// End of bid printing and chart.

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
void ShowRefChart() { LetterWindows::run<TFrmRefChart>(); }
// Staff registers, users and permissions, backup.
void ShowEmpInfo(int mode) { launch(FrmEmpInfo, mode); }
void ShowUserMg() { launch(FrmUserMg); }
void ShowAddUser(int mode) { launch(FrmAddUser, mode); }
void ShowSetPass() { launch(FrmSetPass); }
void ShowPurview() { launch(FrmPurview); }
void ShowBakData() { launch(FrmBakData); }
// End of staff, users and backup.
// Letters.
void ShowRefItem(Session &session) { LetterWindows::run<TFrmRefItem>(session); }
// End of letters.
// Bid registration.
void ShowBidItem(int mode) { launch(FrmBidItem, mode); }
void ShowAddBidItem(int mode) { launch(FrmAddBidItem, mode); }
void ShowBidRegister() { launch(FrmBidRegister); }
void ShowAddEditBReg(int mode) { launch(FrmAddEditBReg, mode); }
void ShowBidAffirm() { launch(FrmBidAffirm); }
void ShowBidTask() { launch(FrmBidTask); }
// End of bid registration.
// Bid management.
void ShowBidBuild() { launch(FrmBidBuild); }
void ShowAddEditBid(int mode) { launch(FrmAddEditBid, mode); }
void ShowBidFind() { launch(FrmBidFind); }
void ShowBidSUM() { launch(FrmBidSUM); }
// End of bid management.
// Bid printing and chart.
void ShowBidChart() { launch(FrmBidChart); }
void ShowBidPrint() { launch(FrmBidPrint); }
// End of bid printing and chart.
} // namespace FrmClass
