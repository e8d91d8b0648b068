#pragma once
#include "Messages.h"
#include <QList>

// Records every message box while alive and answers questions from a script.
// A scripted answer left unused fails the running test.
class MessageRecorder {
public:
    MessageRecorder();
    ~MessageRecorder();

    void answer(MsgAnswer a) { m_script << a; }
    const QList<MessageRecord> &messages() const { return m_messages; }
    QStringList texts() const;
    int count() const { return int(m_messages.size()); }
    const MessageRecord &last() const { return m_messages.last(); }
    void clear() { m_messages.clear(); }

private:
    QList<MessageRecord> m_messages;
    QList<MsgAnswer> m_script;
};
