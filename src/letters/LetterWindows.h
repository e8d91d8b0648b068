#pragma once
#include "Modal.h"
#include <functional>
#include <memory>

class Dataset;
class TFrmAddRefItem;
struct Session;

// The letter windows opened by other letter windows: the set list opens the register
// and the set editor, the register the letter editor, search and printing.
namespace LetterWindows {
// Builds a W from args, runs it modally and deletes it afterwards, also when an
// exception passes.
template <class W, class... Args>
int run(Args &&...args)
{
    const std::unique_ptr<W> w(new W(std::forward<Args>(args)...));
    return RunModal(w.get());
}

void ShowReferral(Session &session);                 // the register of session.letters
void ShowAddRefItem(Dataset *sets, int mode);        // 1 new set, 2 change the current set
void ShowCorpInfo(TFrmAddRefItem &editor);           // copies a company into editor
void ShowAddEditRef(Session &session, Dataset *letters, int mode); // 1 add, 2 modify the current letter
void ShowFind(Session &session, Dataset *letters);
void ShowPrint(Session &session, Dataset *letters, const std::function<void()> &modify);
} // namespace LetterWindows
