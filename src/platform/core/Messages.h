#pragma once
#include <QString>
#include <functional>

class QWidget;

// Every message box of the program goes through here, so tests can record
// each one and answer questions from a script. This side knows no windows: the
// widgets library installs the box that shows a message (see setPresenter).
enum class MsgIcon { Information, Question, Warning, Error };
enum class MsgButtons { OK, YesNo };
enum class MsgAnswer { OK, Yes, No };

struct MessageRecord {
    QString text;
    QString caption;
    MsgIcon icon = MsgIcon::Information;
    MsgButtons buttons = MsgButtons::OK;
    QWidget *owner = nullptr; // only passed on to the box, never used here
};

namespace Messages {
MsgAnswer show(const QString &text, const QString &caption, MsgIcon icon = MsgIcon::Information,
               MsgButtons buttons = MsgButtons::OK, QWidget *owner = nullptr);

// The program's own notice: caption "提示", information icon, OK.
void info(const QString &text, QWidget *owner = nullptr);
// Yes/No question with caption "提示" and the information icon; true on Yes.
bool ask(const QString &text, QWidget *owner = nullptr);

using Handler = std::function<MsgAnswer(const MessageRecord &)>;
// Replaces the presenter for a while (tests); an empty handler restores it.
void setHandler(Handler handler);
// How a message reaches the user: the widgets library installs its message box here.
// Without one (a program with no windows) the message goes to standard error and a
// question is answered No.
void setPresenter(Handler presenter);
} // namespace Messages
