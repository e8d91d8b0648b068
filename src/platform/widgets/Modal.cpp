#include "Modal.h"
#include <QDialog>
#include <QScreen>

namespace {
ModalHandler &handler()
{
    static ModalHandler h;
    return h;
}
} // namespace

int RunModal(QDialog *dialog)
{
    if (handler())
        return handler()(dialog);
    // A window meant to open maximised fills the screen also where no window manager
    // maximises it (a bare X server).
    if (dialog->windowState() & Qt::WindowMaximized)
        if (QScreen *screen = dialog->screen())
            dialog->setGeometry(screen->availableGeometry());
    return dialog->exec();
}

void setModalHandler(ModalHandler h) { handler() = std::move(h); }
