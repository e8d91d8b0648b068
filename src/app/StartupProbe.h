#pragma once
class QApplication;

// Start-up timing for bench_startup. With KORVEL_STARTUP_PROBE=1 in the environment the
// program skips the splash wait and, once the login window has shown and painted,
// prints "startup-shown <processor ms>" on stdout and quits. Unset, nothing changes.
namespace StartupProbe {
bool active();
// Watches for the login window; call once the application exists.
void install(QApplication &app);
} // namespace StartupProbe
