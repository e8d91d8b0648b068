/*
 * Replaces modal exec() with a handler that records each dialog's object name and hands the dialog
 * to the next queued step, whose return value becomes the dialog's result; the destructor removes
 * the handler and fails the test if steps remain.
 */
#include "ModalDriver.h"
#include "Modal.h"
#include <QTest>

ModalDriver::ModalDriver()
{
    setModalHandler([this](QDialog *d) {
        m_shown << d->objectName();
        if (m_steps.isEmpty()) {
            QTest::qFail(qPrintable(QStringLiteral("unexpected window: ") + d->objectName()), __FILE__, __LINE__);
            // After the failure the window counts as rejected, so the code under test carries on
            // as if it were cancelled.
            return int(QDialog::Rejected);
        }
        Step step = m_steps.takeFirst();
        return step(d);
    });
}

ModalDriver::~ModalDriver()
{
    setModalHandler({});
    if (!m_steps.isEmpty())
        QTest::qFail("a scripted window was not shown", __FILE__, __LINE__);
}

int ModalDriver::reject(QDialog *d, const char *expected)
{
    QTest::qFail(qPrintable(QStringLiteral("expected %1, got %2")
                                .arg(QLatin1String(expected), QLatin1String(d->metaObject()->className()))),
                 __FILE__, __LINE__);
    return int(QDialog::Rejected);
}
