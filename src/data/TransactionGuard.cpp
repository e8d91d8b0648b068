#include "TransactionGuard.h"
#include "ADOClass.h"
#include "DataCon.h"
#include "ServerSql.h"
#include "SqlFault.h"
#include "Transactions.h"
#include "UserError.h"

namespace {
// A server connection that went away under a BEGIN or COMMIT: the driver counts it as closed.
bool endedByServer(const QString &connection)
{
    const QSqlDatabase db = QSqlDatabase::database(connection, false);
    return ServerSql::isServer(db) && (!db.isOpen() || ServerSql::lost(db));
}
} // namespace

TransactionGuard::TransactionGuard(TDataFrmCon *con)
{
    if (!con)
        con = DataFrmCon;
    // A server that went away is said as any statement says it, not as a general failure.
    SqlFault::Kind fault = SqlFault::Kind::None;
    try {
        if (!con)
            throw std::runtime_error("no data module");
        m_connection = con->ADOConData().connectionName();
    } catch (const SqlFault::Error &e) {
        m_connection.clear();
        fault = e.kind();
    } catch (const std::exception &) {
        m_connection.clear();
    }
    if (m_connection.isEmpty() || !Transactions::begin(m_connection)) {
        m_done = true;
        if (!m_connection.isEmpty() && endedByServer(m_connection))
            fault = SqlFault::Kind::Lost;
        if (!TADOClass::SayFault(fault))
            TADOClass::ShowFailure(TADOClass::Failure::Update);
        throw CommandAborted();
    }
}

TransactionGuard::~TransactionGuard()
{
    if (!m_done)
        Transactions::release(m_connection);
}

void TransactionGuard::commit()
{
    if (m_done)
        return;
    m_done = true;
    const bool wasActive = Transactions::active(m_connection);
    if (Transactions::commit(m_connection))
        return;
    if (wasActive && endedByServer(m_connection))
        TADOClass::SayFault(SqlFault::Kind::Lost);
    else if (wasActive)
        TADOClass::ShowFailure(TADOClass::Failure::Update);
    throw CommandAborted();
}
