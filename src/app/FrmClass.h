#pragma once
// Launchers: every window of the program is opened through one of these. Each creates
// its window with no owner, sets the window's global reference and its mode ("Tag"),
// runs it modally and deletes it afterwards, also when an exception passes.
// Windows add their launcher here as they are written.

namespace FrmClass {
// Letters: account sets, company picker, register, editor (1 add, 2 modify), search.
void ShowRefItem();
void ShowAddRefItem(int mode);
void ShowCorpInfo();
void ShowReferral();
void ShowAddEditRef(int mode);
void ShowFind();
} // namespace FrmClass
