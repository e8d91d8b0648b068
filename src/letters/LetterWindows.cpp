/*
 * Opens each letter window modally through LaunchModal, naming the window type and handing on the
 * caller's arguments. Callers therefore need only this header, not the window classes.
 */
#include "LetterWindows.h"
#include "Modal.h"
#include "AddEditRef.h"
#include "AddRefItem.h"
#include "CorpInfo.h"
#include "Find.h"
#include "Print.h"
#include "Referral.h"

namespace LetterWindows {
void ShowReferral(Session &session) { LaunchModal<TFrmReferral>(session); }
void ShowAddRefItem(Dataset *sets, int mode) { LaunchModal<TFrmAddRefItem>(sets, mode); }
void ShowCorpInfo(TFrmAddRefItem &editor) { LaunchModal<TFrmCorpInfo>(editor); }
void ShowAddEditRef(Session &session, Dataset *letters, int mode)
{
    LaunchModal<TFrmAddEditRef>(session, letters, mode);
}
void ShowFind(Session &session, Dataset *letters) { LaunchModal<TFrmFind>(session, letters); }
// modify travels on to the print window, whose 修改 button runs it.
void ShowPrint(Session &session, Dataset *letters, const std::function<void()> &modify)
{
    LaunchModal<TFrmPrint>(session, letters, modify);
}
} // namespace LetterWindows
