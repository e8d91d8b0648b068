/*
 * Installs a message handler for the recorder's lifetime that logs each message box and answers
 * questions from the scripted queue in order; an unscripted question or a leftover answer fails
 * the running test, and the destructor removes the handler.
 */
#include "MessageRecorder.h"
#include <QTest>

MessageRecorder::MessageRecorder()
{
    Messages::setHandler([this](const MessageRecord &m) {
        m_messages << m;
        // A box offering only OK is answered without touching the script, so the script holds
        // answers to real questions only.
        if (m.buttons == MsgButtons::OK)
            return MsgAnswer::OK;
        if (m_script.isEmpty()) {
            QTest::qFail(qPrintable(QStringLiteral("unexpected question: ") + m.text), __FILE__, __LINE__);
            return MsgAnswer::No;
        }
        return m_script.takeFirst();
    });
}

MessageRecorder::~MessageRecorder()
{
    Messages::setHandler({});
    if (!m_script.isEmpty())
        QTest::qFail("a scripted answer was not used", __FILE__, __LINE__);
}

QStringList MessageRecorder::texts() const
{
    QStringList t;
    for (const auto &m : m_messages)
        t << m.text;
    return t;
}
