/*
 * Shows message boxes through one replaceable handler. show packs the text, caption, icon, buttons
 * and owner into a MessageRecord and passes it to the installed handler if one is set, otherwise
 * to a real QMessageBox. info and ask are shortcuts with the caption 提示.
 */
#include "Messages.h"
#include <QMessageBox>

namespace {
Messages::Handler &handler()
{
    static Messages::Handler h;
    return h;
}

// Yes/No boxes default to Yes and treat Escape as No. Any other button set gets a single OK.
MsgAnswer showBox(const MessageRecord &m)
{
    QMessageBox box(m.owner);
    box.setWindowTitle(m.caption);
    box.setText(m.text);
    box.setAccessibleName(m.caption);
    box.setAccessibleDescription(m.text);
    switch (m.icon) {
    case MsgIcon::Information: box.setIcon(QMessageBox::Information); break;
    case MsgIcon::Question: box.setIcon(QMessageBox::Question); break;
    case MsgIcon::Warning: box.setIcon(QMessageBox::Warning); break;
    case MsgIcon::Error: box.setIcon(QMessageBox::Critical); break;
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

namespace Messages {
MsgAnswer show(const QString &text, const QString &caption, MsgIcon icon, MsgButtons buttons,
               QWidget *owner)
{
    const MessageRecord m{text, caption, icon, buttons, owner};
    // An installed handler answers in place of the box, and no window is shown.
    if (handler())
        return handler()(m);
    return showBox(m);
}

void info(const QString &text, QWidget *owner)
{
    show(text, QStringLiteral("提示"), MsgIcon::Information, MsgButtons::OK, owner);
}

bool ask(const QString &text, QWidget *owner)
{
    // ask uses the Information icon and is true only for Yes.
    return show(text, QStringLiteral("提示"), MsgIcon::Information, MsgButtons::YesNo, owner)
        == MsgAnswer::Yes;
}

// Installing an empty handler brings back real boxes.
void setHandler(Handler h) { handler() = std::move(h); }
} // namespace Messages
