#include "TransactionGuard.h"
#include "ADOClass.h"
#include "DataCon.h"
#include "ServerSql.h"
#include "SqlFault.h"
#include "Transactions.h"
#include "UserError.h"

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
        // The driver counts a connection the server ended as closed.
        const QSqlDatabase db = QSqlDatabase::database(m_connection, false);
        if (!m_connection.isEmpty() && ServerSql::isServer(db) && (!db.isOpen() || ServerSql::lost(db)))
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
    if (wasActive)
        TADOClass::ShowFailure(TADOClass::Failure::Update);
    throw CommandAborted();
}
