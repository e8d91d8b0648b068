/*
 * Sorts SQLite failures into kinds and reports the first serious one once. kindOf maps result
 * codes, and refusal supplies user text for kinds that leave data unchanged. raise latches a
 * halted flag that blocks further reports until reset clears it.
 */
#include "SqlFault.h"
#include <QSqlError>
#include <sqlite3.h>

namespace SqlFault {
namespace {
bool g_halted = false;
Handler &handler()
{
    static Handler h;
    return h;
}
} // namespace

Kind kindOf(int code)
{
    // Extended result codes keep the primary code in their low byte, so SQLITE_IOERR_READ also
    // gives DiskIo.
    switch (code & 0xff) {
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB:
        return Kind::Damaged;
    case SQLITE_IOERR:
        return Kind::DiskIo;
    case SQLITE_FULL:
        return Kind::Full;
    case SQLITE_READONLY:
        return Kind::ReadOnly;
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        return Kind::Busy;
    default:
        return Kind::None;
    }
}

Kind kindOf(const QSqlError &error)
{
    // The SQLite driver puts the result code of the failed call here.
    bool ok = false;
    // A code that is not numeric gives Kind::None.
    const int code = error.nativeErrorCode().toInt(&ok);
    return ok ? kindOf(code) : Kind::None;
}

QString refusal(Kind kind)
{
    switch (kind) {
    case Kind::Full:
        return QStringLiteral("磁盘空间已满，这次修改没有保存，原有数据保持不变。请腾出磁盘空间后再试。");
    case Kind::ReadOnly:
        return QStringLiteral("数据文件是只读的，这次修改没有保存，原有数据保持不变。");
    default:
        // Other kinds have no refusal text and return an empty string.
        return {};
    }
}

void raise(Kind kind)
{
    // Only the first raise after start or reset reaches the handler; later ones return at once.
    if (g_halted)
        return;
    g_halted = true;
    if (handler())
        handler()(kind);
}

bool halted() { return g_halted; }
void setHandler(Handler h) { handler() = std::move(h); }
void reset() { g_halted = false; }
} // namespace SqlFault
