#include "FrmClass.h"
#include "Modal.h"
// Letters
#include "AddEditRef.h"
#include "AddRefItem.h"
#include "CorpInfo.h"
#include "Find.h"
#include "RefItem.h"
#include "Referral.h"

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
// Letters
void ShowRefItem() { launch(FrmRefItem); }
void ShowAddRefItem(int mode) { launch(FrmAddRefItem, mode); }
void ShowCorpInfo() { launch(FrmCorpInfo); }
void ShowReferral() { launch(FrmReferral); }
void ShowAddEditRef(int mode) { launch(FrmAddEditRef, mode); }
void ShowFind() { launch(FrmFind); }
} // namespace FrmClass
