// POSIX: there is no interpreter that knows "color", "cls" and "pause", so their
// effects are produced here directly, without starting any process: ECMA-48
// escape sequences for the colours and the clear, termios for the one-key wait.
#include "console.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>

#include <termios.h>
#include <unistd.h>

namespace {

// Light yellow text on a black background, with every other attribute reset, as
// the whole-window attribute "e" is; never reset at exit, so it outlasts the run.
const char light_yellow_on_black[] = "\x1b[0;93;40m";
// Cursor home, erase the screen (in the current background), erase the scroll-back.
const char clear_screen[] = "\x1b[H\x1b[2J\x1b[3J";

// Escape sequences go only to a terminal that wants them: never into a pipe or a
// file, never to a dumb terminal, never when the user asked for no colour.
bool output_takes_escape_sequences()
{
    if (!isatty(STDOUT_FILENO))
        return false;
    const char *term = std::getenv("TERM");
    if (term != nullptr && std::strcmp(term, "dumb") == 0)
        return false;
    const char *no_color = std::getenv("NO_COLOR");
    return no_color == nullptr || no_color[0] == '\0';
}

void write_escape_sequence(const char *sequence)
{
    if (output_takes_escape_sequences()) {
        std::fputs(sequence, stdout);
        std::fflush(stdout);
    }
}

// The message speaks the user's language, as the interpreter's does.
const char *press_any_key_message()
{
    for (const char *name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char *value = std::getenv(name);
        if (value != nullptr && value[0] != '\0')
            return std::strncmp(value, "pt", 2) == 0 ? "Pressione qualquer tecla para continuar. . . "
                                                     : "Press any key to continue . . . ";
    }
    return "Press any key to continue . . . ";
}

// The terminal's settings from before the wait, kept at file scope so that the
// signal handlers can put them back whichever way the process leaves the wait.
struct termios settings_before_wait;
struct termios one_key_settings;
volatile sig_atomic_t terminal_in_one_key_mode = 0;

void put_terminal_settings_back()
{
    if (terminal_in_one_key_mode)
        tcsetattr(STDIN_FILENO, TCSANOW, &settings_before_wait);
}

void set_disposition(int signal_number, void (*handler)(int))
{
    struct sigaction action{};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    sigaction(signal_number, &action, nullptr);
}

void unblock(int signal_number)
{
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, signal_number);
    sigprocmask(SIG_UNBLOCK, &set, nullptr);
}

// Terminating signals: settings back, then die of the same signal, so that the
// parent sees how the program ended.
void on_terminating_signal(int signal_number)
{
    put_terminal_settings_back();
    set_disposition(signal_number, SIG_DFL);
    unblock(signal_number);
    raise(signal_number);
}

void enter_one_key_mode()
{
    if (terminal_in_one_key_mode)
        tcsetattr(STDIN_FILENO, TCSANOW, &one_key_settings);
}

// Ctrl+Z: stopped with the settings from before, back in one-key mode when
// continued. The stop may also be dropped (an orphaned process group is not
// stopped), so the mode is entered again here and not only on SIGCONT.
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

const int terminating_signals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

struct PreviousDisposition {
    int signal_number;
    struct sigaction action;
};

// Installs the handler unless the signal is ignored (under nohup, or in a
// background job started by a non-interactive shell): that choice is kept.
void take_over(int signal_number, void (*handler)(int), PreviousDisposition *&slot)
{
    slot->signal_number = signal_number;
    sigaction(signal_number, nullptr, &slot->action);
    if (slot->action.sa_handler != SIG_IGN)
        set_disposition(signal_number, handler);
    ++slot;
}

// Returns after one key, or when the terminal goes away; never spins: a closed
// or hung-up terminal makes the read return 0 or fail with something other than EINTR.
void read_one_key_from_terminal()
{
    PreviousDisposition previous[std::size(terminating_signals) + 2];
    PreviousDisposition *slot = previous;
    for (int signal_number : terminating_signals)
        take_over(signal_number, on_terminating_signal, slot);
    take_over(SIGTSTP, on_stop_signal, slot);
    take_over(SIGCONT, on_continue_signal, slot);

    one_key_settings = settings_before_wait;
    one_key_settings.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
    one_key_settings.c_cc[VMIN] = 1;
    one_key_settings.c_cc[VTIME] = 0;
    terminal_in_one_key_mode = 1;
    enter_one_key_mode();

    // One read takes the whole key: the bytes of an arrow or a function key, or of
    // a multi-byte character, arrive together, and none of them is left pending.
    char key[64];
    while (read(STDIN_FILENO, key, sizeof key) < 0 && errno == EINTR) {
    }

    put_terminal_settings_back();
    terminal_in_one_key_mode = 0;
    for (const PreviousDisposition &entry : previous)
        sigaction(entry.signal_number, &entry.action, nullptr);
}

// Not a terminal: one byte from the descriptor itself, not from stdio's buffer;
// the end of input counts as the key.
void read_one_byte()
{
    char byte;
    while (read(STDIN_FILENO, &byte, 1) < 0 && errno == EINTR) {
    }
}

void pause_for_one_key()
{
    std::fputs(press_any_key_message(), stdout);
    std::fflush(stdout);
    if (isatty(STDIN_FILENO) && tcgetattr(STDIN_FILENO, &settings_before_wait) == 0)
        read_one_key_from_terminal();
    else
        read_one_byte();
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

} // namespace

void run_console_command(const char *command_line)
{
    std::fflush(stdout);
    if (std::strcmp(command_line, "color e") == 0)
        write_escape_sequence(light_yellow_on_black);
    else if (std::strcmp(command_line, "cls") == 0)
        write_escape_sequence(clear_screen);
    else if (std::strcmp(command_line, "pause") == 0)
        pause_for_one_key();
    // Anything else does nothing, as with an interpreter that cannot run it.
}
