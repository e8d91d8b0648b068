#include "ErrorHandler.h"
#include "Messages.h"
#include "SqlFault.h"

namespace ErrorHandler {
void show(const std::exception &e)
{
    // An empty text: the fault was told already (a damaged data file is said once).
    if (!*e.what())
        return;
    Messages::show(QString::fromStdString(e.what()), QStringLiteral("施工经营管理系统"), MsgIcon::Error);
}

void guarded(const std::function<void()> &fn)
{
    const SqlFault::Command command(false);
    try {
        fn();
    } catch (const CommandAborted &) {
    } catch (const std::exception &e) {
        show(e);
    }
}
} // namespace ErrorHandler

KorvelApplication::KorvelApplication(int &argc, char **argv) : QApplication(argc, argv) {}

bool KorvelApplication::notify(QObject *receiver, QEvent *event)
{
    // The user's input starts a command of its own, also in a dialog a command opened;
    // an event a command sends on its way belongs to that command.
    const SqlFault::Command command(event->spontaneous());
    try {
        return QApplication::notify(receiver, event);
    } catch (const CommandAborted &) {
    } catch (const std::exception &e) {
        ErrorHandler::show(e);
    }
    return false;
}
