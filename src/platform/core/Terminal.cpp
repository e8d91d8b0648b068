/*
 * Prompts on stderr and reads one line from stdin, with echo turned off while stdin is a terminal.
 * The saved terminal settings live in a global so that a SIGINT or SIGTERM handler can put them
 * back before the signal takes effect.
 */
#include "Terminal.h"
#include <csignal>
#include <cstdio>
#include <string>
#include <termios.h>
#include <unistd.h>

namespace {
termios g_saved{};

// Ctrl+C at the prompt must not leave the terminal without echo.
extern "C" void restoreAndRaise(int sig)
{
    tcsetattr(STDIN_FILENO, TCSAFLUSH, &g_saved);
    // The default action is set first, so the re-raised signal ends the process instead of calling
    // this handler again.
    std::signal(sig, SIG_DFL);
    std::raise(sig);
}
} // namespace

namespace Terminal {
std::optional<QString> readSecret(const QString &prompt)
{
    std::fputs(prompt.toLocal8Bit().constData(), stderr);
    std::fflush(stderr);
    const bool tty = isatty(STDIN_FILENO) && tcgetattr(STDIN_FILENO, &g_saved) == 0;
    void (*oldInt)(int) = SIG_DFL;
    void (*oldTerm)(int) = SIG_DFL;
    if (tty) {
        oldInt = std::signal(SIGINT, restoreAndRaise);
        oldTerm = std::signal(SIGTERM, restoreAndRaise);
        termios quiet = g_saved;
        quiet.c_lflag &= ~tcflag_t(ECHO);
        // ECHONL still echoes the Enter key, so whatever is printed next starts on a new line.
        quiet.c_lflag |= ECHONL;
        tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
    }
    std::string line;
    bool got = false;
    for (int c; (c = std::fgetc(stdin)) != EOF;) {
        got = true;
        if (c == '\n')
            break;
        line += char(c);
    }
    if (tty) {
        tcsetattr(STDIN_FILENO, TCSAFLUSH, &g_saved);
        std::signal(SIGINT, oldInt);
        std::signal(SIGTERM, oldTerm);
    } else {
        std::fputc('\n', stderr); // the line end a terminal would have echoed
    }
    if (!got)
        return std::nullopt;
    // Drops a trailing carriage return, so a CRLF line end gives the same secret as LF.
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    return QString::fromLocal8Bit(line.data(), qsizetype(line.size()));
}
} // namespace Terminal
