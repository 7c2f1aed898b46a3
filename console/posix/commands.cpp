// POSIX: there is no interpreter that knows "color", "cls" and "pause", so their
// effects are produced here directly, without starting any process: ECMA-48
// escape sequences for the colours and the clear, termios for the one-key wait.
#include "console.h"
#include "internal.h"

#include <cstdio>
#include <cstring>

#include <unistd.h>

namespace {

// Light yellow text on a black background, with every other attribute reset, as
// the whole-window attribute "e" is; never reset at exit, so it outlasts the run.
const char light_yellow_on_black[] = "\x1b[0;93;40m";
// Cursor home, erase the screen (in the current background), erase the scroll-back.
const char clear_screen[] = "\x1b[H\x1b[2J\x1b[3J";

// Whether `text` is `constant`. Compared here, not with strcmp: for texts this
// short the call costs more than the comparison, and the programs' run is short.
// It stops at the first difference, so it reads no byte past `text`'s end.
template <std::size_t size> bool is_text(const char *text, const char (&constant)[size])
{
    for (std::size_t i = 0; i < size; ++i) {
        if (text[i] != constant[i])
            return false;
    }
    return true;
}

// Escape sequences go only to a terminal that takes them: never into a pipe or
// a file, never to a dumb terminal. The terminal is asked first, so that a
// run off a terminal reads no variable for its colours and clear. TERM set
// but empty names no terminal, as if unset; one named after dumb
// (dumb-emacs-ansi) is another terminal, which takes them.
bool output_takes_escape_sequences()
{
    if (!console::output_is_a_terminal())
        return false;
    const char *term = console::value_of(console::Variable::term);
    return term == nullptr || !is_text(term, "dumb");
}

// What the environment says, read at the first command that needs it.
console::KeptAnswer output_takes_escape_sequences_answer = console::KeptAnswer::not_yet_asked;
const char *pause_message = nullptr;

// NO_COLOR asks that no colour be added; the clear is no colour.
bool user_accepts_colour()
{
    const char *no_color = console::value_of(console::Variable::no_color);
    return no_color == nullptr || no_color[0] == '\0';
}

// Not flushed: the sequence goes out in one write with what follows it (the
// title, the pause message), which is flushed before any wait.
void write_escape_sequence(const char *sequence)
{
    std::fputs(sequence, stdout);
}

// The pause message in each language that has one, by its two-letter tag. The
// first row is the programs' own language, shown where no other row is asked for.
// Arrays, not pointers: a static position-independent program relocates no pointer for them.
struct PauseMessage {
    char tag[3];
    char text[48];
};
const PauseMessage pause_messages[] = {
    {"en", "Press any key to continue . . . "},
    {"pt", "Pressione qualquer tecla para continuar. . . "},
};
const char *const english_pause_message = pause_messages[0].text;

// `language` is the tag `tag` (two letters), alone or followed by a territory,
// a codeset, a modifier or the next entry of a list.
bool names_language(const char *language, const char *tag)
{
    if (language[0] != tag[0] || language[1] != tag[1])
        return false;
    const char after = language[2];
    return after == '\0' || after == '_' || after == '.' || after == '@' || after == ':';
}

// The message of the row whose tag `language` names, or nullptr.
const char *pause_message_in(const char *language)
{
    for (std::size_t row = 0; row < sizeof pause_messages / sizeof pause_messages[0]; ++row) {
        if (names_language(language, pause_messages[row].tag))
            return pause_messages[row].text;
    }
    return nullptr;
}

// The message speaks the user's language, as the interpreter's does, chosen as
// gettext chooses a translation: none in the C or POSIX locale; else the first
// entry of the list LANGUAGE that has a row, or without LANGUAGE the locale of
// messages; else the programs' own.
const char *pause_message_for_user()
{
    using console::Variable;
    const char *locale = console::first_non_empty_value({Variable::lc_all, Variable::lc_messages, Variable::lang});
    if (locale == nullptr || is_text(locale, "C") || is_text(locale, "POSIX"))
        return english_pause_message;
    const char *languages = console::first_non_empty_value({Variable::language});
    if (languages == nullptr) {
        const char *text = pause_message_in(locale);
        return text != nullptr ? text : english_pause_message;
    }
    for (const char *entry = languages; *entry != '\0';) {
        const std::size_t length = std::strcspn(entry, ":");
        if (length > 0) {
            const bool untranslated =
                (length == 1 && entry[0] == 'C') || (length == 5 && std::strncmp(entry, "POSIX", 5) == 0);
            if (untranslated)
                return english_pause_message;
            if (const char *text = pause_message_in(entry))
                return text;
        }
        entry += entry[length] == ':' ? length + 1 : length;
    }
    return english_pause_message;
}

void pause_for_one_key()
{
    if (pause_message == nullptr)
        pause_message = pause_message_for_user();
    console::wait_for_one_key(pause_message);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

} // namespace

// What the commands write goes through stdout after what was written before
// them, so the order holds without a flush here; the pause flushes before it
// waits.
void run_console_command(const char *command_line)
{
    using console::KeptAnswer;
    if (output_takes_escape_sequences_answer == KeptAnswer::not_yet_asked)
        output_takes_escape_sequences_answer = output_takes_escape_sequences() ? KeptAnswer::yes : KeptAnswer::no;
    const bool escape_sequences_taken = output_takes_escape_sequences_answer == KeptAnswer::yes;
    if (is_text(command_line, "color e")) {
        if (escape_sequences_taken && user_accepts_colour())
            write_escape_sequence(light_yellow_on_black);
    } else if (is_text(command_line, "cls")) {
        if (escape_sequences_taken)
            write_escape_sequence(clear_screen);
    } else if (is_text(command_line, "pause")) {
        pause_for_one_key();
    }
    // Anything else does nothing, as with an interpreter that cannot run it.
}
