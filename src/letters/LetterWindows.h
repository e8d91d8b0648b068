#pragma once
#include <functional>

class Dataset;
class TFrmAddRefItem;
struct Session;

// The letter windows opened by other letter windows: the set list opens the register
// and the set editor, the register the letter editor, search and printing.
namespace LetterWindows {
void ShowReferral(Session &session);                               // the register of session.letters
void ShowAddRefItem(Dataset *sets, int mode);                      // 1 new set, 2 change the current set
void ShowCorpInfo(TFrmAddRefItem &editor);                         // copies a company into editor
void ShowAddEditRef(Session &session, Dataset *letters, int mode); // 1 add, 2 modify the current letter
void ShowFind(Session &session, Dataset *letters);
void ShowPrint(Session &session, Dataset *letters, const std::function<void()> &modify);
} // namespace LetterWindows
