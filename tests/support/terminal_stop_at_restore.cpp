// Linked into copies of grade-average for tests/key_wait_test.cpp, with
// -Wl,--wrap=tcsetattr: the first change of the terminal's settings that turns
// line editing back on (the pause's end, when nothing ended one-key mode
// before) is preceded by a signal the program sends itself, so that it lands
// where the pause gives the terminal back, every run: SIGTSTP, or the one
// SIGNAL_AT_RESTORE names.
#include <csignal>

#ifndef SIGNAL_AT_RESTORE
#define SIGNAL_AT_RESTORE SIGTSTP
#endif

#include <termios.h>
#include <unistd.h>

extern "C" int __real_tcsetattr(int fd, int actions, const termios *settings);

extern "C" int __wrap_tcsetattr(int fd, int actions, const termios *settings)
{
    static bool stop_sent = false;
    if (!stop_sent && (settings->c_lflag & ICANON) != 0) {
        stop_sent = true;
        kill(getpid(), SIGNAL_AT_RESTORE);
    }
    return __real_tcsetattr(fd, actions, settings);
}
