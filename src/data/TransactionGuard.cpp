#include "TransactionGuard.h"
#include "ADOClass.h"
#include "DataCon.h"
#include "Transactions.h"
#include "UserError.h"

TransactionGuard::TransactionGuard(TDataFrmCon *con)
{
    if (!con)
        con = DataFrmCon;
    try {
        if (!con)
            throw std::runtime_error("no data module");
        m_connection = con->ADOConData().connectionName();
    } catch (const std::exception &) {
        m_connection.clear();
    }
    if (m_connection.isEmpty() || !Transactions::begin(m_connection)) {
        m_done = true;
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
