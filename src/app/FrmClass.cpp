#include "FrmClass.h"
#include "About.h"
#include "Login.h"
#include "Modal.h"
#include "LetterWindows.h"
#include "RefChart.h"
#include "Session.h"
// Staff registers, users and permissions, backup.
#include "BakData.h"
#include "EmpInfo.h"
#include "Purview.h"
#include "SetPass.h"
#include "UserMg.h"
// Letters.
#include "RefItem.h"
// Bid registration.
#include "AddBidItem.h"
#include "AddEditBReg.h"
#include "BidAffirm.h"
#include "BidItem.h"
#include "BidRegister.h"
#include "BidTask.h"
// Bid management.
#include "AddEditBid.h"
#include "BidBuild.h"
#include "BidFind.h"
#include "BidSUM.h"
// Bid printing and chart.
#include "BidChart.h"
#include "BidPrint.h"

namespace {
// The launchers of windows still reached through a global: mode 0 means the window takes none.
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
int ShowLogin(Session &session) { return LaunchModal<TFrmLogin>(session); }
void ShowAboutBox() { LaunchModal<TAboutBox>(); }
void ShowRefChart() { LaunchModal<TFrmRefChart>(); }
// Staff registers, users and permissions, backup.
void ShowEmpInfo(int mode) { LaunchModal<TFrmEmpInfo>(mode); }
void ShowUserMg() { LaunchModal<TFrmUserMg>(); }
void ShowSetPass(Session &session) { LaunchModal<TFrmSetPass>(session); }
void ShowPurview() { LaunchModal<TFrmPurview>(); }
void ShowBakData() { LaunchModal<TFrmBakData>(); }
// Letters.
void ShowRefItem(Session &session) { LaunchModal<TFrmRefItem>(session); }
// Bid registration.
void ShowBidItem(int mode) { launch(FrmBidItem, mode); }
void ShowAddBidItem(int mode) { launch(FrmAddBidItem, mode); }
void ShowBidRegister() { launch(FrmBidRegister); }
void ShowAddEditBReg(int mode) { launch(FrmAddEditBReg, mode); }
void ShowBidAffirm() { launch(FrmBidAffirm); }
void ShowBidTask() { launch(FrmBidTask); }
// Bid management.
void ShowBidBuild() { launch(FrmBidBuild); }
void ShowAddEditBid(int mode) { launch(FrmAddEditBid, mode); }
void ShowBidFind() { launch(FrmBidFind); }
void ShowBidSUM() { launch(FrmBidSUM); }
// Bid printing and chart.
void ShowBidChart() { launch(FrmBidChart); }
void ShowBidPrint() { launch(FrmBidPrint); }
} // namespace FrmClass
