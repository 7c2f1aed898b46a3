// "pause" at a terminal: one key, read unechoed in non-canonical mode, with the
// terminal's settings put back on every way out of the wait: the key, the end
// of input, a signal that ends the program, and a stop (Ctrl+Z, or a read or a
// settings change from the background) for as long as the program is stopped.
// Off a terminal it reads one byte; the end of input counts as the key.
#include "posix_console.h"

#include <cerrno>
#include <csignal>

#include <poll.h>
#include <termios.h>
#include <unistd.h>

namespace console {
namespace {

// After the first byte of a key, how long to wait for each of the rest. A
// terminal sends a key's bytes together; a slow link or a loaded machine may
// part them by tens of milliseconds. 150 ms covers that with room to spare and
// is still below the fifth of a second at which a lone Esc would feel slow.
const int rest_of_key_ms = 150;
// Longer escape sequences than this are no key; what follows stays pending.
const int longest_sequence = 32;

// Kept at file scope so that the signal handlers can reach them whichever way
// the process leaves the wait.
struct termios settings_before_wait;
struct termios one_key_settings;
volatile sig_atomic_t terminal_in_one_key_mode = 0;

void put_terminal_settings_back()
{
    if (terminal_in_one_key_mode)
        tcsetattr(STDIN_FILENO, TCSANOW, &settings_before_wait);
}

// Only in the foreground: continued in the background (`bg`), the program must
// not take the terminal from the shell; its read will stop it again. A
// terminal that is not the controlling one has no foreground to respect.
void enter_one_key_mode()
{
    if (!terminal_in_one_key_mode)
        return;
    const pid_t foreground = tcgetpgrp(STDIN_FILENO);
    if (foreground == -1 || foreground == getpgrp())
        tcsetattr(STDIN_FILENO, TCSANOW, &one_key_settings);
}

void set_disposition(int signal_number, void (*handler)(int))
{
    struct sigaction action {};
    action.sa_handler = handler;
    // No other handler runs inside one: the settings change in one place at a time.
    sigfillset(&action.sa_mask);
    sigaction(signal_number, &action, nullptr);
}

void unblock(int signal_number)
{
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, signal_number);
    sigprocmask(SIG_UNBLOCK, &set, nullptr);
}

// Settings back, then die of the same signal, so that the parent sees how the
// program ended. Every signal is blocked in here but this one.
void on_terminating_signal(int signal_number)
{
    put_terminal_settings_back();
    set_disposition(signal_number, SIG_DFL);
    unblock(signal_number);
    raise(signal_number);
}

// Stopped with the settings from before, back in one-key mode when continued.
// The stop may also be dropped (an orphaned process group is not stopped), so
// the mode is entered again here and not only on SIGCONT.
void on_stop_signal(int signal_number)
{
    const int saved_errno = errno;
    put_terminal_settings_back();
    set_disposition(signal_number, SIG_DFL);
    unblock(signal_number);
    raise(signal_number);
    set_disposition(signal_number, on_stop_signal);
    enter_one_key_mode();
    errno = saved_errno;
}

// Also after SIGSTOP, which cannot be caught, in case the terminal was changed meanwhile.
void on_continue_signal(int)
{
    const int saved_errno = errno;
    enter_one_key_mode();
    errno = saved_errno;
}

// Every catchable signal whose default action ends the process.
const int terminating_signals[] = {
    SIGHUP,    SIGINT,  SIGQUIT, SIGILL,  SIGTRAP, SIGABRT, SIGBUS,    SIGFPE,  SIGUSR1, SIGSEGV,
    SIGUSR2,   SIGPIPE, SIGALRM, SIGTERM, SIGXCPU, SIGXFSZ, SIGVTALRM, SIGPROF, SIGSYS,
#ifdef SIGIO
    SIGIO,
#endif
#ifdef SIGPWR
    SIGPWR,
#endif
#ifdef SIGSTKFLT
    SIGSTKFLT,
#endif
#ifdef SIGEMT
    SIGEMT,
#endif
#ifdef SIGLOST
    SIGLOST,
#endif
};
const int stop_signals[] = {SIGTSTP, SIGTTIN, SIGTTOU};

#ifdef SIGRTMIN
const int real_time_signals = 32; // room for SIGRTMIN..SIGRTMAX, which are not constants
#else
const int real_time_signals = 0;
#endif

struct PreviousDisposition {
    int signal_number;
    struct sigaction action;
};

// The dispositions the wait replaced, to be put back after it.
class Dispositions {
public:
    // Installs the handler unless the signal is ignored (under nohup, or in a
    // background job started by a non-interactive shell): that choice is kept.
    void take_over(int signal_number, void (*handler)(int))
    {
        if (count_ == static_cast<int>(sizeof previous_ / sizeof previous_[0]))
            return;
        PreviousDisposition &slot = previous_[count_++];
        slot.signal_number = signal_number;
        sigaction(signal_number, nullptr, &slot.action);
        if (slot.action.sa_handler != SIG_IGN)
            set_disposition(signal_number, handler);
    }
    void put_back() const
    {
        for (int i = 0; i < count_; ++i)
            sigaction(previous_[i].signal_number, &previous_[i].action, nullptr);
    }

private:
    PreviousDisposition previous_[sizeof terminating_signals / sizeof(int) + real_time_signals + 4];
    int count_ = 0;
};

enum class Wait { forever, rest_of_key };

// One byte of standard input, or -1 at the end of input, on a failure, or when
// the rest of a key has not come in time. Never spins: a closed or hung-up
// terminal ends the wait.
int next_byte(Wait wait)
{
    // The first byte is read at once, so that a program waiting in the
    // background is stopped by the read, as the terminal's rules want.
    bool wait_first = wait == Wait::rest_of_key;
    for (;;) {
        if (wait_first) {
            pollfd ready{STDIN_FILENO, POLLIN, 0};
            const int polled = poll(&ready, 1, wait == Wait::forever ? -1 : rest_of_key_ms);
            if (polled < 0 && errno == EINTR)
                continue; // a stop and a continue, say: the wait goes on
            if (polled == 0)
                return -1;
        }
        unsigned char byte = 0;
        const ssize_t got = read(STDIN_FILENO, &byte, 1);
        if (got == 1)
            return byte;
        if (got == 0)
            return -1;
        // A descriptor left non-blocking by the parent: its flag is shared, so
        // it stays as it is, and the wait is made here instead.
        const bool would_block = errno == EAGAIN || errno == EWOULDBLOCK;
        if (!would_block && errno != EINTR)
            return -1;
        wait_first = would_block || wait == Wait::rest_of_key;
    }
}

// The rest of a UTF-8 character whose first byte was `lead`.
void take_rest_of_character(int lead)
{
    const int continuation_bytes = lead >= 0xF0 ? 3 : lead >= 0xE0 ? 2 : lead >= 0xC0 ? 1 : 0;
    for (int i = 0; i < continuation_bytes; ++i)
        if (next_byte(Wait::rest_of_key) < 0)
            return;
}

// After ESC: CSI to its final byte, SS3 and its character, or one character
// (Alt and a key). A lone Esc ends when nothing follows in time.
void take_rest_of_escape_sequence()
{
    const int introducer = next_byte(Wait::rest_of_key);
    if (introducer == '[') {
        for (int i = 0; i < longest_sequence; ++i) {
            const int byte = next_byte(Wait::rest_of_key);
            if (byte < 0 || (byte >= 0x40 && byte <= 0x7E))
                return; // the final byte
        }
    } else if (introducer == 'O') {
        take_rest_of_character(next_byte(Wait::rest_of_key));
    } else if (introducer >= 0) {
        take_rest_of_character(introducer);
    }
}

// Exactly one key, so that whatever was typed after it stays pending for the
// next reader, as a Windows console keeps it.
void read_one_key()
{
    const int first = next_byte(Wait::forever);
    if (first == 0x1B)
        take_rest_of_escape_sequence();
    else if (first >= 0)
        take_rest_of_character(first);
}

void read_one_key_from_terminal()
{
    Dispositions previous;
    for (int signal_number : terminating_signals)
        previous.take_over(signal_number, on_terminating_signal);
#ifdef SIGRTMIN
    for (int signal_number = SIGRTMIN; signal_number <= SIGRTMAX; ++signal_number)
        previous.take_over(signal_number, on_terminating_signal);
#endif
    for (int signal_number : stop_signals)
        previous.take_over(signal_number, on_stop_signal);
    previous.take_over(SIGCONT, on_continue_signal);

    one_key_settings = settings_before_wait;
    one_key_settings.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
    one_key_settings.c_cc[VMIN] = 1;
    one_key_settings.c_cc[VTIME] = 0;
    terminal_in_one_key_mode = 1;
    enter_one_key_mode();

    read_one_key();

    // Once the final restore has begun, no handler may switch one-key mode back on.
    sigset_t all, before;
    sigfillset(&all);
    sigprocmask(SIG_BLOCK, &all, &before);
    put_terminal_settings_back();
    terminal_in_one_key_mode = 0;
    previous.put_back();
    sigprocmask(SIG_SETMASK, &before, nullptr);
}

} // namespace

void wait_for_one_key()
{
    if (isatty(STDIN_FILENO) && tcgetattr(STDIN_FILENO, &settings_before_wait) == 0)
        read_one_key_from_terminal();
    else
        next_byte(Wait::forever); // from the descriptor itself, not from stdio's buffer
}

} // namespace console
