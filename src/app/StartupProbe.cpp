/*
 * Installs an application-wide event filter only when the probe variable is 1. The filter waits
 * for the first show of the widget named FrmLogin, prints the process's processor time and ends
 * the event loop.
 */
#include "StartupProbe.h"
#include <QApplication>
#include <QTimer>
#include <QWidget>
#include <cstdio>
#include <ctime>

namespace {
class LoginWatch : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject *o, QEvent *e) override
    {
        // Only the first show of a widget with that exact object name counts; later shows are
        // ignored.
        if (e->type() == QEvent::Show && !m_seen && o->isWidgetType() && o->objectName() == u"FrmLogin") {
            m_seen = true;
            // After the events queued by showing (the first paint) are handled.
            QTimer::singleShot(0, this, [] {
                timespec ts{};
                // Processor time used by the process, not elapsed wall time.
                clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
                std::printf("startup-shown %.1f\n", ts.tv_sec * 1e3 + ts.tv_nsec / 1e6);
                std::fflush(stdout);
                QCoreApplication::exit(0);
            });
        }
        // Never consumes the event, so the watched window behaves as it would without the probe.
        return false;
    }

private:
    bool m_seen = false;
};
} // namespace

namespace StartupProbe {
// Only the exact value 1 switches it on; unset or non-numeric reads as 0.
bool active() { return qEnvironmentVariableIntValue("KORVEL_STARTUP_PROBE") == 1; }

void install(QApplication &app)
{
    if (active())
        app.installEventFilter(new LoginWatch(&app));
}
} // namespace StartupProbe
