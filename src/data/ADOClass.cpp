#include "ADOClass.h"
#include "DataCon.h"
#include "Messages.h"
#include "SqlFault.h"
#include <QSqlError>
#include <QSqlQuery>

namespace {
void failure(const char16_t *text)
{
    // After a fault of the data file, said once, the queries that follow fail quietly.
    if (SqlFault::halted())
        return;
    Messages::show(QString::fromUtf16(text), QStringLiteral("系统提示"));
}

// A fault of the data file goes to its handler; a full disk or read-only file gets its
// own text in place of the general one. True when the error was said here.
bool saidAsFault(SqlFault::Kind kind)
{
    if (kind == SqlFault::Kind::Damaged || kind == SqlFault::Kind::DiskIo) {
        SqlFault::raise(kind);
        return true;
    }
    const QString why = SqlFault::refusal(kind);
    if (why.isEmpty())
        return false;
    Messages::show(why, QStringLiteral("系统提示"), MsgIcon::Error);
    return true;
}
} // namespace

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
    else if (action == QLatin1String("Add") || action == QLatin1String("Mod")
             || action == QLatin1String("Del"))
        UpdateSQL(sql, params);
    else
        failure(u"执行SQL语句失败，请检查！");
}

void TADOClass::OpenSQL(const QString &sql, const QVariantList &params)
{
    try {
        Query->Close();
        if (!m_con || SqlFault::halted())
            throw std::runtime_error("no data module");
        Query->Open(m_con->ADOConData().connectionName(), sql, params);
    } catch (const std::exception &) {
        failure(u"执行SQL查询操作失败，请检查！");
    }
}

// True when the statement ran, or when its failure was already said in its own words.
bool TADOClass::command(const QString &sql, const QVariantList &params)
{
    try {
        Query->Close();
        if (!m_con || SqlFault::halted())
            return false;
        QSqlQuery q(m_con->ADOConData());
        bool ok = q.prepare(sql);
        for (const auto &p : params)
            q.addBindValue(p);
        ok = ok && q.exec();
        if (!ok && saidAsFault(SqlFault::kindOf(q.lastError())))
            return true;
        return ok;
    } catch (const std::exception &) {
        return false;
    }
}

void TADOClass::RunSQL(const QString &sql, const QVariantList &params)
{
    if (!command(sql, params))
        failure(u"执行SQL更新操作失败，请检查！");
}

void TADOClass::UpdateSQL(const QString &sql, const QVariantList &params)
{
    if (!command(sql, params))
        failure(u"执行更新数据失败，请检查！");
}
