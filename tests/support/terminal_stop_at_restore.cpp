// Linked into a copy of grade-average for tests/key_wait_test.cpp, with
// -Wl,--wrap=tcsetattr: the first change of the terminal's settings that turns
// line editing back on (the pause's end, when nothing ended one-key mode
// before) is preceded by a SIGTSTP the program sends itself, so that a stop
// lands where the pause gives the terminal back, every run.
#include <csignal>

#include <termios.h>
#include <unistd.h>

extern "C" int __real_tcsetattr(int fd, int actions, const termios *settings);

extern "C" int __wrap_tcsetattr(int fd, int actions, const termios *settings)
{
    static bool stop_sent = false;
    if (!stop_sent && (settings->c_lflag & ICANON) != 0) {
        stop_sent = true;
        kill(getpid(), SIGTSTP);
    }
    return __real_tcsetattr(fd, actions, settings);
}
