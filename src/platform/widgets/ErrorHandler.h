#pragma once
#include "UserError.h"
#include <QApplication>
#include <functional>

namespace ErrorHandler {
// The application's general error handler: the text in a box captioned with the
// application title and the error icon.
void show(const std::exception &e);
// Runs fn; an exception escaping it goes to show(). Handlers wired with onEvent use this.
void guarded(const std::function<void()> &fn);
} // namespace ErrorHandler

// QApplication whose event delivery catches exceptions escaping a handler,
// shows them and keeps the window open.
class KorvelApplication : public QApplication {
public:
    KorvelApplication(int &argc, char **argv);
    bool notify(QObject *receiver, QEvent *event) override;
};

// Connects a signal to fn through the general error handler: an exception in fn
// is shown to the user and the window stays open.
template <class Sender, class Signal, class Fn>
QMetaObject::Connection onSignal(Sender *sender, Signal signal, QObject *context, Fn fn)
{
    return QObject::connect(sender, signal, context, [fn] { ErrorHandler::guarded(fn); });
}
