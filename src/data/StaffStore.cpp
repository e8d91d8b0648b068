/*
 * Maps a staff list's mode, 1 to 6, to its role caption and its table through one array indexed by
 * mode minus one, and opens that table whole.
 */
#include "StaffStore.h"
#include "TableStore.h"

namespace {
struct StaffTable {
    const char16_t *role;
    const char *table;
};
const StaffTable kTables[] = {
    {u"业务主办人", "E_Transactor"}, {u"审批人", "E_Auditing"},  {u"项目经理", "E_XMJL"},
    {u"资格后审编制人", "E_ZGHS"},   {u"商务标编制人", "E_SWB"}, {u"技术标编制人", "E_JSB"},
};
} // namespace

namespace StaffStore {
// Mode 3 picks kTables[2]; any other mode outside 1 to 6 gives an empty string.
QString roleOf(int mode) { return mode >= 1 && mode <= 6 ? QString::fromUtf16(kTables[mode - 1].role) : QString(); }

QString tableOf(int mode) { return mode >= 1 && mode <= 6 ? QString::fromLatin1(kTables[mode - 1].table) : QString(); }

void openStaff(TADOClass &q, int mode) { TableStore::openAll(q, tableOf(mode)); }
} // namespace StaffStore
