#pragma once
#include <functional>

class QDialog;

// Every modal window runs through RunModal. Tests install a handler that
// receives the window instead of exec() and drives it.
int RunModal(QDialog *dialog);

using ModalHandler = std::function<int(QDialog *)>;
void setModalHandler(ModalHandler handler);

// Runs `show` on a window created by `create`, deleting it afterwards even when an
// exception passes. The launchers are built on this.
template <class W, class Setup>
void LaunchModal(W *&globalRef, Setup setup)
{
    W *w = new W();
    globalRef = w;
    struct Cleanup {
        W *&ref;
        W *w;
        ~Cleanup()
        {
            if (ref == w)
                ref = nullptr;
            delete w;
        }
    } cleanup{globalRef, w};
    setup(w);
    RunModal(w);
}
