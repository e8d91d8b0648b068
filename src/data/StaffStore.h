#pragma once
#include <QString>

class TADOClass;

// The six staff lists, one table each; a list is named by its mode, 1 to 6.
namespace StaffStore {
// The role a list keeps (its window's caption) and its table; empty outside 1 to 6.
QString roleOf(int mode);
QString tableOf(int mode);
// Every person of the list of mode, for editing in its grid; mode must be 1 to 6.
void openStaff(TADOClass &q, int mode);
} // namespace StaffStore
