#include "SqlFault.h"
#include "ServerSql.h"
#include <QSqlError>
#include <sqlite3.h>
#include <utility>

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
    // The SQLite driver puts the result code of the failed call here (at most four
    // digits); the PostgreSQL driver the SQLSTATE, always five characters.
    const QString native = error.nativeErrorCode();
    if (native.size() == 5)
        return ServerSql::kindOfState(native.toLatin1(), false);
    bool ok = false;
    const int code = native.toInt(&ok);
    return ok ? kindOf(code) : Kind::None;
}

QString refusal(Kind kind)
{
    switch (kind) {
    case Kind::Full:
        return QStringLiteral("磁盘空间已满，这次修改没有保存，原有数据保持不变。请腾出磁盘空间后再试。");
    case Kind::ReadOnly:
        return QStringLiteral("数据文件是只读的，这次修改没有保存，原有数据保持不变。");
    case Kind::Lost:
        return QStringLiteral("与数据库服务器的连接已断开，这次操作没有完成，原有数据保持不变。请检查网络后再试。");
    case Kind::Conflict:
        return QStringLiteral("其他用户正在同时修改相同的数据，这次修改没有保存，请稍后再试。");
    case Kind::Duplicate:
        return QStringLiteral("要保存的数据与已有的记录重复，这次修改没有保存。");
    case Kind::Busy:
        // Another copy held the data file longer than the wait (FileRows::waitForLocks).
        return QStringLiteral("其他用户正在保存数据，等待超时，这次修改没有保存，原有数据保持不变。请稍后再试。");
    default:
        return {};
    }
}

void raise(Kind kind)
{
    if (g_halted)
        return;
    g_halted = true;
    if (handler())
        handler()(kind);
}

bool halted() { return g_halted; }
void setHandler(Handler h) { handler() = std::move(h); }
void reset() { g_halted = false; }

namespace {
// Per thread: a worker's statements are no part of the user's command.
thread_local int t_depth = 0;
thread_local bool t_lost = false;
} // namespace

Command::Command(bool fresh) : m_fresh(fresh || t_depth == 0), m_saved(t_lost)
{
    if (m_fresh)
        t_lost = false;
    ++t_depth;
}

Command::~Command()
{
    --t_depth;
    // A command within another gives back the outer one's state; one that joined keeps its own.
    if (m_fresh)
        t_lost = t_depth > 0 && m_saved;
}

bool lostInCommand() { return t_depth > 0 && t_lost; }

bool sayLost()
{
    if (t_depth == 0)
        return true;
    return !std::exchange(t_lost, true);
}
} // namespace SqlFault
