// The floor at a terminal: the least a console layer does that keeps the
// shipped one's guarantees on the path the benchmark drives (Linux, the C
// locale, a blocking terminal): the colours and the clear where the terminal
// takes them, one-key mode entered and left once a pause, whole keys (an
// escape sequence or a UTF-8 character), handlers installed once that keep an
// ignored signal ignored and put back only settings this process changed, and
// only from the foreground, a pause ended with every signal held, and stops
// the kernel drops left alone. Short enough to check by reading; not a program to
// ship (no other language, no re-encoding, no non-blocking descriptors).
#include "console.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include <poll.h>
#include <termios.h>
#include <unistd.h>

namespace {

termios before, one_key;
enum { none, waiting, owed };
int state = none; // atomic builtins (std::atomic would bring in libstdc++ with Clang); handlers never nest
pid_t group;
bool ask = false;     // SIGTTOU blocked or ignored: the kernel would not stop a change from the background
bool dropped = false; // in the session leader's process group, orphaned: stops are dropped
int escapes = -1;

bool ours()
{
    const pid_t foreground = tcgetpgrp(0);
    return foreground == -1 || foreground == group;
}

void give_back()
{
    if (__atomic_load_n(&state, __ATOMIC_SEQ_CST) != owed)
        return;
    __atomic_store_n(&state, waiting, __ATOMIC_SEQ_CST);
    if (ours())
        tcsetattr(0, TCSANOW, &before);
}

void take()
{
    const int now = __atomic_load_n(&state, __ATOMIC_SEQ_CST);
    if ((now != waiting && now != owed) || !ours())
        return;
    if (now == waiting) {
        if (tcgetattr(0, &before) != 0)
            return;
        one_key = before;
        one_key.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO | IEXTEN));
        one_key.c_cc[VMIN] = 1;
        one_key.c_cc[VTIME] = 0;
        __atomic_store_n(&state, owed, __ATOMIC_SEQ_CST);
    }
    tcsetattr(0, TCSANOW, &one_key);
}

void set(int signal_number, void (*handler)(int), struct sigaction *old = nullptr)
{
    struct sigaction action {};
    action.sa_handler = handler;
    action.sa_flags = handler == SIG_DFL ? 0 : SA_RESTART;
    sigfillset(&action.sa_mask);
    sigaction(signal_number, &action, old);
}

void mask(int how, int signal_number)
{
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, signal_number);
    sigprocmask(how, &set, nullptr);
}

void on_end(int signal_number)
{
    give_back();
    set(signal_number, SIG_DFL);
    mask(SIG_UNBLOCK, signal_number);
    raise(signal_number);
}

void on_stop(int signal_number)
{
    if (dropped)
        return;
    give_back();
    set(signal_number, SIG_DFL);
    mask(SIG_UNBLOCK, signal_number);
    raise(signal_number);
    mask(SIG_BLOCK, signal_number);
    set(signal_number, on_stop);
    take();
}

void on_continue(int)
{
    take();
}

void install(int signal_number, void (*handler)(int))
{
    struct sigaction old {};
    set(signal_number, handler, &old);
    if (old.sa_handler == SIG_IGN) {
        sigaction(signal_number, &old, nullptr);
        ask = ask || signal_number == SIGTTOU;
    }
}

void install_once()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    sigset_t all, old;
    sigfillset(&all);
    sigprocmask(SIG_BLOCK, &all, &old);
    group = getpgrp();
    dropped = group == getsid(0);
    ask = sigismember(&old, SIGTTOU) == 1;
    for (int s : {SIGHUP,  SIGINT,  SIGQUIT, SIGILL,  SIGTRAP, SIGABRT,   SIGBUS,  SIGFPE, SIGUSR1, SIGSEGV, SIGUSR2,
                  SIGPIPE, SIGALRM, SIGTERM, SIGXCPU, SIGXFSZ, SIGVTALRM, SIGPROF, SIGSYS, SIGIO,   SIGPWR,  SIGSTKFLT})
        install(s, on_end);
    for (int s = SIGRTMIN; s <= SIGRTMAX; ++s)
        install(s, on_end);
    for (int s : {SIGTSTP, SIGTTIN, SIGTTOU})
        install(s, on_stop);
    install(SIGCONT, on_continue);
    sigprocmask(SIG_SETMASK, &old, nullptr);
}

int next_byte(int timeout_ms)
{
    pollfd ready{0, POLLIN, 0};
    unsigned char byte = 0;
    if (timeout_ms >= 0 && poll(&ready, 1, timeout_ms) <= 0)
        return -1;
    return read(0, &byte, 1) == 1 ? byte : -1;
}

// One key: a byte, a UTF-8 character by its lead byte, or ESC and a CSI or SS3
// sequence, each byte within 150 ms of the one before. Unlike the shipped
// reader it does not hold back a byte that cannot belong to the key, nor read
// a click or a paste whole: none comes in the benchmark.
void read_key()
{
    const int first = next_byte(-1);
    if (first == 0x1B) {
        const int introducer = next_byte(150);
        if (introducer == '[')
            for (int i = 0, b = 0; i < 32 && (b = next_byte(150)) >= 0 && (b < 0x40 || b > 0x7E); ++i) {
            }
        else if (introducer == 'O')
            next_byte(150);
    } else if (first >= 0xC2 && first <= 0xF4) {
        for (int rest = first >= 0xF0 ? 3 : first >= 0xE0 ? 2 : 1; rest > 0 && next_byte(150) >= 0; --rest) {
        }
    }
}

void wait_for_key()
{
    termios now{};
    if (tcgetattr(0, &now) != 0) {
        std::fputs("Press any key to continue . . . ", stdout);
        std::fflush(stdout);
        next_byte(-1);
    } else {
        install_once();
        before = one_key = now;
        one_key.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO | IEXTEN));
        one_key.c_cc[VMIN] = 1;
        one_key.c_cc[VTIME] = 0;
        const bool foreground = !ask || ours();
        __atomic_store_n(&state, foreground ? owed : waiting, __ATOMIC_SEQ_CST);
        if (foreground)
            tcsetattr(0, TCSANOW, &one_key);
        std::fputs("Press any key to continue . . . ", stdout);
        std::fflush(stdout);
        read_key();
        sigset_t all, old;
        sigfillset(&all);
        sigprocmask(SIG_BLOCK, &all, &old);
        if (__atomic_load_n(&state, __ATOMIC_SEQ_CST) == owed && ours())
            tcsetattr(0, TCSANOW, &before);
        __atomic_store_n(&state, none, __ATOMIC_SEQ_CST);
        sigprocmask(SIG_SETMASK, &old, nullptr);
    }
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

bool escapes_taken()
{
    if (escapes < 0) {
        const char *term = std::getenv("TERM");
        escapes = isatty(1) && (term == nullptr || std::strcmp(term, "dumb") != 0) ? 1 : 0;
    }
    return escapes == 1;
}

} // namespace

void run_console_command(const char *command)
{
    const char *no_color = std::getenv("NO_COLOR");
    if (std::strcmp(command, "color e") == 0 && escapes_taken() && (no_color == nullptr || *no_color == '\0'))
        std::fputs("\x1b[0;93;40m", stdout);
    else if (std::strcmp(command, "cls") == 0 && escapes_taken())
        std::fputs("\x1b[H\x1b[2J\x1b[3J", stdout);
    else if (std::strcmp(command, "pause") == 0)
        wait_for_key();
}
