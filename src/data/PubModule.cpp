/*
 * Gates a command on one right of the session and names the operator when it is missing.
 */
#include "PubModule.h"
#include "Messages.h"

bool CheckPurview(const Session &session, Right r)
{
    if (session.rights.has(r))
        return true;
    Messages::info(QStringLiteral("当前操作员：“") + session.operatorName
                   + QStringLiteral("”  您没有操作此功能的权限?"));
    return false;
}
