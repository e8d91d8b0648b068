#include "ADOClass.h"
#include "DataCon.h"
#include "ErrorHandler.h"
#include "Messages.h"
#include "Transactions.h"
#include <QSqlError>
#include <QSqlQuery>

void TADOClass::ShowFailure(Failure which)
{
    static const char16_t *const texts[] = {u"执行SQL语句失败，请检查！", u"执行SQL查询操作失败，请检查！",
                                            u"执行SQL更新操作失败，请检查！", u"执行更新数据失败，请检查！"};
    Messages::show(QString::fromUtf16(texts[int(which)]), QStringLiteral("系统提示"));
}

void TADOClass::failed(Failure which)
{
    // A command writing several rows must not go on with half of them written; the
    // rollback comes first so that no lock is held while the message is up.
    const bool inTransaction = m_con && Transactions::active(m_con->connectionName());
    if (inTransaction)
        Transactions::fail(m_con->connectionName());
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
    else if (action == QLatin1String("Add") || action == QLatin1String("Mod")
             || action == QLatin1String("Del"))
        UpdateSQL(sql, params);
    else
        failed(Failure::Statement);
}

void TADOClass::OpenSQL(const QString &sql, const QVariantList &params)
{
    try {
        Query->Close();
        if (!m_con)
            throw std::runtime_error("no data module");
        Query->Open(m_con->ADOConData().connectionName(), sql, params);
    } catch (const std::exception &) {
        failed(Failure::Query);
    }
}

bool TADOClass::command(const QString &sql, const QVariantList &params)
{
    try {
        Query->Close();
        if (!m_con)
            return false;
        QSqlQuery q(m_con->ADOConData());
        if (!q.prepare(sql))
            return false;
        for (const auto &p : params)
            q.addBindValue(p);
        return q.exec();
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
