#pragma once
#include <functional>
#include <memory>
#include <utility>

class QDialog;

// Every modal window runs through RunModal. Tests install a handler that
// receives the window instead of exec() and drives it.
int RunModal(QDialog *dialog);

using ModalHandler = std::function<int(QDialog *)>;
void setModalHandler(ModalHandler handler);

// Creates W(args...), runs it modally and deletes it afterwards, also when an exception
// passes; the window's result. The launchers are built on this.
template <class W, class... Args> int LaunchModal(Args &&...args)
{
    const std::unique_ptr<W> w(new W(std::forward<Args>(args)...));
    return RunModal(w.get());
}
