/*
 * Routes each message first to the test handler when one is set, then to the installed presenter,
 * then to standard error. Both hooks are function-local statics, so they exist on first use
 * whatever the order of static initialization.
 */
#include "Messages.h"
#include <cstdio>

namespace {
Messages::Handler &handler()
{
    static Messages::Handler h;
    return h;
}

Messages::Handler &presenter()
{
    static Messages::Handler p;
    return p;
}
} // namespace

namespace Messages {
MsgAnswer show(const QString &text, const QString &caption, MsgIcon icon, MsgButtons buttons, QWidget *owner)
{
    const MessageRecord m{text, caption, icon, buttons, owner};
    // The handler comes before the presenter, so tests capture messages even when windows are
    // installed.
    if (handler())
        return handler()(m);
    if (presenter())
        return presenter()(m);
    std::fprintf(stderr, "%s: %s\n", qPrintable(caption), qPrintable(text));
    // Without any hook, a message answers OK and a question answers No.
    return buttons == MsgButtons::YesNo ? MsgAnswer::No : MsgAnswer::OK;
}

void info(const QString &text, QWidget *owner)
{
    show(text, QStringLiteral("提示"), MsgIcon::Information, MsgButtons::OK, owner);
}

bool ask(const QString &text, QWidget *owner)
{
    return show(text, QStringLiteral("提示"), MsgIcon::Information, MsgButtons::YesNo, owner) == MsgAnswer::Yes;
}

void setHandler(Handler h) { handler() = std::move(h); }
void setPresenter(Handler p) { presenter() = std::move(p); }
} // namespace Messages
