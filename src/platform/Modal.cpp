/*
 * Runs a dialog modally through an installed hook if one is set, otherwise with exec.
 */
#include "Modal.h"
#include <QDialog>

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
    return dialog->exec();
}

void setModalHandler(ModalHandler h) { handler() = std::move(h); }
