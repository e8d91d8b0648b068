// The message service's box: installed as its presenter when the program is loaded.
#include "Messages.h"
#include <QMessageBox>

namespace {
MsgAnswer showBox(const MessageRecord &m)
{
    QMessageBox box(m.owner);
    box.setWindowTitle(m.caption);
    box.setText(m.text);
    box.setAccessibleName(m.caption);
    box.setAccessibleDescription(m.text);
    switch (m.icon) {
    case MsgIcon::Information:
        box.setIcon(QMessageBox::Information);
        break;
    case MsgIcon::Question:
        box.setIcon(QMessageBox::Question);
        break;
    case MsgIcon::Warning:
        box.setIcon(QMessageBox::Warning);
        break;
    case MsgIcon::Error:
        box.setIcon(QMessageBox::Critical);
        break;
    }
    if (m.buttons == MsgButtons::YesNo) {
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
        box.setDefaultButton(QMessageBox::Yes);
        box.setEscapeButton(QMessageBox::No);
        return box.exec() == QMessageBox::Yes ? MsgAnswer::Yes : MsgAnswer::No;
    }
    box.setStandardButtons(QMessageBox::Ok);
    box.exec();
    return MsgAnswer::OK;
}
} // namespace

// The linker is told to keep this symbol (widgets/CMakeLists.txt), which keeps the
// installation below in every program with windows.
extern "C" const bool korvel_message_box = [] {
    Messages::setPresenter(showBox);
    return true;
}();
