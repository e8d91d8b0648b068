#include "ADOClass.h"
#include "DataCon.h"
#include "Messages.h"
#include "SqlFault.h"
#include "SqlRun.h"
#include "Transactions.h"
#include "UserError.h"

void TADOClass::ShowFailure(Failure which)
{
    // After a fault of the data file, said once, the queries that follow fail quietly.
    if (SqlFault::halted())
        return;
    static const char16_t *const texts[] = {u"执行SQL语句失败，请检查！", u"执行SQL查询操作失败，请检查！",
                                            u"执行SQL更新操作失败，请检查！", u"执行更新数据失败，请检查！"};
    Messages::show(QString::fromUtf16(texts[int(which)]), QStringLiteral("系统提示"));
}

bool TADOClass::SayFault(SqlFault::Kind kind)
{
    if (kind == SqlFault::Kind::Damaged || kind == SqlFault::Kind::DiskIo) {
        SqlFault::raise(kind);
        return true;
    }
    const QString why = SqlFault::refusal(kind);
    if (why.isEmpty())
        return false;
    // A lost connection once per command, not once per statement that meets it.
    if (kind != SqlFault::Kind::Lost || SqlFault::sayLost())
        Messages::show(why, QStringLiteral("系统提示"), MsgIcon::Error);
    return true;
}

void TADOClass::failed(Failure which)
{
    // A command writing several rows must not go on with half of them written; the
    // rollback comes first so that no lock is held while the message is up.
    const bool inTransaction = m_con && Transactions::active(m_con->connectionName());
    if (inTransaction)
        Transactions::fail(m_con->connectionName());
    if (!m_said)
        ShowFailure(which);
    if (inTransaction)
        throw CommandAborted();
}

TADOClass::TADOClass(TDataFrmCon *con) : Query(new Dataset), m_con(con ? con : DataFrmCon) {}

TADOClass::~TADOClass() { delete Query; }

void TADOClass::SetSQL(const QString &sql, const QVariantList &params)
{
    SQL = sql;
    Params = params;
}

void TADOClass::Execute(const QString &sql, const QString &action)
{
    Execute(sql, action, sql == SQL ? Params : QVariantList());
}

void TADOClass::Execute(const QString &sql, const QString &action, const QVariantList &params)
{
    if (action == QLatin1String("Search"))
        OpenSQL(sql, params);
    else if (action == QLatin1String("ExecSQL"))
        RunSQL(sql, params);
    else if (action == QLatin1String("Add") || action == QLatin1String("Mod") || action == QLatin1String("Del"))
        UpdateSQL(sql, params);
    else
        failed(Failure::Statement);
}

void TADOClass::OpenSQL(const QString &sql, const QVariantList &params)
{
    m_said = false;
    try {
        Query->Close();
        if (!m_con || SqlFault::halted())
            throw std::runtime_error("no data module");
        Query->Open(m_con->ADOConData().connectionName(), sql, params);
    } catch (const SqlFault::Error &e) {
        m_said = SayFault(e.kind());
        failed(Failure::Query);
    } catch (const std::exception &) {
        failed(Failure::Query);
    }
}

// False when the statement failed; m_said then tells whether that was said already in
// its own words (a fault of the data file, a full disk).
bool TADOClass::command(const QString &sql, const QVariantList &params)
{
    m_said = false;
    try {
        Query->Close();
        if (!m_con || SqlFault::halted())
            return false;
        SqlRun::run(m_con->ADOConData(), sql, params);
        return true;
    } catch (const SqlFault::Error &e) {
        m_said = SayFault(e.kind());
        return false;
    } catch (const std::exception &) {
        return false;
    }
}

void TADOClass::RunSQL(const QString &sql, const QVariantList &params)
{
    if (!command(sql, params))
        failed(Failure::Run);
}

void TADOClass::UpdateSQL(const QString &sql, const QVariantList &params)
{
    if (!command(sql, params))
        failed(Failure::Update);
}
