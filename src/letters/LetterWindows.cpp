#include "LetterWindows.h"
#include "AddEditRef.h"
#include "AddRefItem.h"
#include "CorpInfo.h"
#include "Find.h"
#include "Print.h"
#include "Referral.h"

namespace LetterWindows {
void ShowReferral(Session &session) { run<TFrmReferral>(session); }
void ShowAddRefItem(Dataset *sets, int mode) { run<TFrmAddRefItem>(sets, mode); }
void ShowCorpInfo(TFrmAddRefItem &editor) { run<TFrmCorpInfo>(editor); }
void ShowAddEditRef(Session &session, Dataset *letters, int mode) { run<TFrmAddEditRef>(session, letters, mode); }
void ShowFind(Session &session, Dataset *letters) { run<TFrmFind>(session, letters); }
void ShowPrint(Session &session, Dataset *letters, const std::function<void()> &modify)
{
    run<TFrmPrint>(session, letters, modify);
}
} // namespace LetterWindows
