/*
 * One function-local static Session, created on first use and shared by every caller.
 */
#include "TestSession.h"

Session &CurrentSession()
{
    static Session session;
    return session;
}
