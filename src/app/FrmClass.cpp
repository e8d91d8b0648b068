#include "FrmClass.h"
#include "About.h"
#include "Login.h"
#include "Modal.h"
#include "RefChart.h"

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
} // namespace FrmClass
