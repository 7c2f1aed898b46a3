// "pause" at a terminal: one key, read unechoed in non-canonical mode. Only a
// process that has put the terminal in that mode puts its settings back, and
// only from the foreground, on every way out of the wait: the key, the end of
// input, a signal that ends the program, and a stop (Ctrl+Z, or a read or a
// settings change from the background) for as long as the program is stopped.
#include "internal.h"
#include "key_grammar.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>

#include <poll.h>
#include <termios.h>
#include <unistd.h>

namespace console {
namespace {

// After each byte of a key, how long to wait for the next. A terminal sends a
// key's bytes together, or, on a serial line, one after another at the line's
// speed: 33 ms apart at 300 baud, the slowest a terminal line is run at, and a
// line's speed is not always set (a pseudo-terminal's says nothing), so the
// time is the same for all. 150 ms covers 300 baud with room for a loaded
// machine or a slow link, and is still below the fifth of a second at which a
// lone Esc, which ends the pause only once it has passed, would feel slow.
const int between_bytes_of_a_key_ms = 150;
// After a mouse button's press, and after each report while it is held (a
// drag), how long to wait for the next report: its release makes the click one
// key. A press whose release does not come in time (a button held still, or a
// terminal that reports presses only) is the key alone; its release, coming
// later, is no key. Half a second, as a double-click's time, is longer than a
// click takes, and short enough that a press alone ends the pause promptly.
const int between_reports_of_a_click_ms = 500;

// Kept at file scope so that the signal handlers can reach them whichever way
// the process leaves the wait.
struct termios settings_before_wait;
struct termios one_key_settings;

// Where the pause is. The handlers, installed once for the whole process, act
// on the terminal only as this says. They never run inside one another (every
// signal is blocked in a handler), and the main line moves it in single atomic
// steps, so that no signal needs to be blocked around one-key mode; only the
// pause's end, once the key is in, is run as a handler runs (read_one_key_from_terminal).
enum PauseState : int {
    no_pause,        // the terminal is left alone
    waiting,         // in a pause, not in one-key mode: a take reads the settings anew
    one_key_mode_on, // this process has put (or is putting) one-key mode on and owes the settings
};
// Moved with the compiler's atomic operations, lock-free and so safe in a
// handler (std::atomic would bring in the C++ runtime with Clang).
int pause_state = no_pause;
static_assert(__atomic_always_lock_free(sizeof pause_state, nullptr), "the handlers share the state");

int current_state()
{
    return __atomic_load_n(&pause_state, __ATOMIC_SEQ_CST);
}

void set_state(int state)
{
    __atomic_store_n(&pause_state, state, __ATOMIC_SEQ_CST);
}

pid_t own_process_group = 0;
// The kernel stops a change of the terminal's settings from the background
// (SIGTTOU) unless that signal is blocked or ignored: then the main line must
// ask for the foreground itself. The handlers always must, every signal being
// blocked in them.
bool main_line_asks_the_foreground = false;
// In the process group of its session's leader (the program leads its session,
// under ssh -t, script -c or a container's runtime, or a shell that leads it
// runs it with no job control): that group has no parent in the session
// outside it, so it is orphaned, and the kernel drops its stops.
bool stops_are_dropped = false;

// In the foreground, or at a terminal that is not the controlling one, which
// has no foreground to respect. A program in the background must not touch
// the terminal: the settings are the foreground's.
bool terminal_is_ours()
{
    const pid_t foreground = tcgetpgrp(STDIN_FILENO);
    return foreground == -1 || foreground == own_process_group;
}

// The settings from before the wait, and one-key mode made from them.
void note_settings_and_their_one_key_mode(const termios &settings)
{
    settings_before_wait = settings;
    one_key_settings = settings;
    // IEXTEN too: BSD terminals act on Ctrl+V and Ctrl+O even in non-canonical mode.
    one_key_settings.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO | IEXTEN));
    one_key_settings.c_cc[VMIN] = 1;
    one_key_settings.c_cc[VTIME] = 0;
}

// From a handler, on every continue: once the settings have been given back,
// they are read anew, since they may have been changed while the program was
// stopped. Before that, one-key mode is simply applied again, in case the
// terminal was reset under a SIGSTOP, which cannot be caught.
void enter_one_key_mode()
{
    const int state = current_state();
    if ((state != waiting && state != one_key_mode_on) || !terminal_is_ours())
        return;
    if (state == waiting) {
        termios settings{};
        if (tcgetattr(STDIN_FILENO, &settings) != 0)
            return;
        note_settings_and_their_one_key_mode(settings);
        set_state(one_key_mode_on);
    }
    tcsetattr(STDIN_FILENO, TCSANOW, &one_key_settings);
}

// From a handler: the settings from before, if this process owes them.
void restore_settings_from_before()
{
    if (current_state() != one_key_mode_on)
        return;
    set_state(waiting);
    if (terminal_is_ours())
        tcsetattr(STDIN_FILENO, TCSANOW, &settings_before_wait);
}

// No other handler runs inside one: the settings change in one place at a
// time. The handlers outlive the pauses: a read they interrupt goes on.
void set_disposition(int signal_number, void (*handler)(int), struct sigaction *previous = nullptr)
{
    struct sigaction action {};
    action.sa_handler = handler;
    action.sa_flags = handler == SIG_DFL ? 0 : SA_RESTART;
    sigfillset(&action.sa_mask);
    sigaction(signal_number, &action, previous);
}

void change_mask(int how, int signal_number)
{
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, signal_number);
    sigprocmask(how, &set, nullptr);
}

// Settings back, then die of the same signal, so that the parent sees how the
// program ended. Every signal is blocked in here but this one. Outside a
// pause, this is just what the default would do.
void on_terminating_signal(int signal_number)
{
    restore_settings_from_before();
    set_disposition(signal_number, SIG_DFL);
    change_mask(SIG_UNBLOCK, signal_number);
    raise(signal_number);
}

// Stopped with the settings from before, back in one-key mode when continued.
// The stop may also be dropped (an orphaned process group is not stopped), and
// SIGCONT may be ignored from the start, so the mode is entered again here and
// not only on SIGCONT. The signal is blocked again before that: another one
// (Ctrl+Z held down) must not run a handler inside this one, which would read
// the one-key settings as the ones to restore. Where the stop is sure to be
// dropped, the terminal is not even given back: a key typed in that instant
// would be echoed, and under a stream of stops one would be.
void on_stop_signal(int signal_number)
{
    if (stops_are_dropped)
        return;
    const int saved_errno = errno;
    restore_settings_from_before();
    set_disposition(signal_number, SIG_DFL);
    change_mask(SIG_UNBLOCK, signal_number);
    raise(signal_number);
    change_mask(SIG_BLOCK, signal_number);
    set_disposition(signal_number, on_stop_signal);
    enter_one_key_mode();
    errno = saved_errno;
}

// Also after SIGSTOP, which cannot be caught.
void on_continue_signal(int)
{
    const int saved_errno = errno;
    enter_one_key_mode();
    errno = saved_errno;
}

// Every catchable signal whose default action ends the process, but for the
// real-time ones, which are not constants.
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

// The handler, unless the signal is ignored (under nohup, or in a background
// job started by a non-interactive shell): that choice is kept.
void take_over(int signal_number, void (*handler)(int))
{
    struct sigaction previous {};
    set_disposition(signal_number, handler, &previous);
    if (previous.sa_handler == SIG_IGN) {
        sigaction(signal_number, &previous, nullptr);
        if (signal_number == SIGTTOU)
            main_line_asks_the_foreground = true;
    }
}

// Once, at the first pause at a terminal, with every signal blocked, so that
// none lands on a handler about to be replaced by the ignoring it had.
void install_handlers()
{
    static bool installed = false;
    if (installed)
        return;
    installed = true;
    sigset_t all, before;
    sigfillset(&all);
    sigprocmask(SIG_BLOCK, &all, &before);
    own_process_group = getpgrp();
    stops_are_dropped = own_process_group == getsid(0);
    main_line_asks_the_foreground = sigismember(&before, SIGTTOU) == 1;
    for (int signal_number : terminating_signals)
        take_over(signal_number, on_terminating_signal);
#ifdef SIGRTMIN
    for (int signal_number = SIGRTMIN; signal_number <= SIGRTMAX; ++signal_number)
        take_over(signal_number, on_terminating_signal);
#endif
    for (int signal_number : stop_signals)
        take_over(signal_number, on_stop_signal);
    take_over(SIGCONT, on_continue_signal);
    sigprocmask(SIG_SETMASK, &before, nullptr);
}

// When the next byte of a key must have come: on a clock that no signal,
// stop or change of the time of day moves.
struct Deadline {
    timespec at;
};

timespec monotonic_now()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return now;
}

Deadline deadline_in(int milliseconds)
{
    return {time_after(monotonic_now(), milliseconds)};
}

// One byte of standard input, or -1 at the end of input, on a failure, or when
// the deadline (if any) has passed. Never spins: a closed or hung-up terminal
// ends the wait. Called through the two functions below, which name the way.
int read_byte(const Deadline *deadline)
{
    // Without a deadline the byte is read at once, so that a program waiting
    // in the background is stopped by the read, as the terminal's rules want.
    bool wait_first = deadline != nullptr;
    for (;;) {
        if (wait_first) {
            pollfd ready{STDIN_FILENO, POLLIN, 0};
            const int polled =
                poll(&ready, 1, deadline != nullptr ? milliseconds_until(deadline->at, monotonic_now()) : -1);
            if (polled < 0 && errno == EINTR)
                continue; // a stop and a continue, say: the wait goes on, to the same deadline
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
        wait_first = would_block || deadline != nullptr;
    }
}

// Bytes read after a key that are not part of it: the start of the next key,
// so that they start the next pause (a Latin-1 ç and Enter end add-two's two
// pauses; an arrow typed while a mouse button is held ends the click, and is
// the next key). After the last pause nothing reads them: the program ends,
// and they with it. No portable call hands bytes back to a terminal, so these
// are all that is ever read beyond a key: one byte, or after a click the
// report that ended it.
unsigned char held_back[longest_key];
std::size_t held_back_count = 0;
std::size_t held_back_taken = 0;

// The next byte held back, or else one read from the terminal, waited for
// until the deadline if there is one.
int next_byte(const Deadline *deadline)
{
    if (held_back_taken < held_back_count)
        return held_back[held_back_taken++];
    return read_byte(deadline);
}

int next_byte_without_deadline()
{
    return next_byte(nullptr);
}

int next_byte_within(int milliseconds)
{
    const Deadline deadline = deadline_in(milliseconds);
    return next_byte(&deadline);
}

// The last bytes the key took, which start the next key. Whatever was held
// back before has been taken by then: it was one report, which the next key
// reads to its end.
void hold_back(const unsigned char *bytes, std::size_t count)
{
    std::memcpy(held_back, bytes, count);
    held_back_count = count;
    held_back_taken = 0;
}

// Where the locale names a single-byte codeset (Latin-1, say), every byte is
// a character; elsewhere, the C locale and a locale without a codeset
// included, keys come as UTF-8, which is what terminals send whatever the
// program's locale: a UTF-8 letter read as two keys would end both of
// add-two's pauses. A legacy multibyte codeset (EUC-JP, Shift_JIS, Big5,
// GB18030) is read a byte at a time too, so one of its characters does that.
bool keys_are_single_bytes = false;

// Exactly one key (key_grammar.h), so that whatever was typed after it stays
// pending for the next reader, as a Windows console keeps it. A key whose next
// byte does not come in time ends with the bytes it has; what a terminal
// reports that is no key (the mouse moved, the focus changed) is passed over,
// as a Windows console's pause passes over it.
void read_one_key()
{
    const KeyEncoding encoding = keys_are_single_bytes ? KeyEncoding::single_byte : KeyEncoding::utf8;
    KeyGrammar key(encoding);
    for (int byte = next_byte_without_deadline(); byte >= 0;) {
        switch (key.add(static_cast<unsigned char>(byte))) {
        case KeySoFar::whole:
            return;
        case KeySoFar::ended_before_last:
            hold_back(key.next_key_start(), key.next_key_length());
            return;
        case KeySoFar::needs_more:
            byte = next_byte_within(between_bytes_of_a_key_ms);
            break;
        case KeySoFar::needs_release:
            byte = next_byte_within(between_reports_of_a_click_ms);
            break;
        case KeySoFar::no_key:
            hold_back(key.next_key_start(), key.next_key_length());
            key = KeyGrammar(encoding);
            byte = next_byte_without_deadline();
            break;
        }
    }
}

void show(const char *message)
{
    std::fputs(message, stdout);
    std::fflush(stdout);
}

// A pause started in the background stops as its read would (SIGTTIN, as the
// terminal's rules want), before it touches the terminal or shows its message,
// which would go to the screen of the program in the foreground, and not
// again once the pause is brought back. A read of no bytes does that: Linux's
// terminals look at the foreground before the count, and take nothing. True
// once the read has come back, in the foreground; false in the foreground
// from the start, or where the read is refused instead (SIGTTIN ignored or
// blocked, an orphaned process group), and the pause goes on as it would have.
bool back_from_a_stop_in_the_background()
{
    unsigned char none = 0;
    return !terminal_is_ours() && read(STDIN_FILENO, &none, 0) == 0;
}

// One-key mode is on before the message shows, so that a key pressed the
// instant it does is not echoed. Brought back from the background, the pause
// takes the settings it finds in the foreground, not those it read before.
void read_one_key_from_terminal(termios settings, const char *message)
{
    install_handlers();
    if (back_from_a_stop_in_the_background())
        tcgetattr(STDIN_FILENO, &settings);
    note_settings_and_their_one_key_mode(settings);
    const bool ours = !main_line_asks_the_foreground || terminal_is_ours();
    set_state(ours ? one_key_mode_on : waiting);
    if (ours)
        tcsetattr(STDIN_FILENO, TCSANOW, &one_key_settings);
    show(message);

    read_one_key();

    // The pause ends as a handler would end it, every signal held until it is
    // over: a stop between the restore and the mark that no restore is owed
    // any more would have the settings restored before it and again after the
    // continue, over those the shell set meanwhile, or from the background,
    // stopping the program there although it has had its key. With SIGTTOU
    // blocked the kernel no longer stops a change from the background, so the
    // foreground is asked, as in the handlers.
    sigset_t all, before;
    sigfillset(&all);
    sigprocmask(SIG_BLOCK, &all, &before);
    if (current_state() == one_key_mode_on && terminal_is_ours())
        tcsetattr(STDIN_FILENO, TCSANOW, &settings_before_wait);
    set_state(no_pause);
    sigprocmask(SIG_SETMASK, &before, nullptr);
}

} // namespace

void wait_for_one_key(const char *message)
{
    termios settings{};
    if (tcgetattr(STDIN_FILENO, &settings) == 0) {
        keys_are_single_bytes = locale_codeset() == Codeset::other;
        read_one_key_from_terminal(settings, message);
    } else {
        show(message);
        next_byte_without_deadline(); // from the descriptor itself, not from stdio's buffer
    }
}

} // namespace console
