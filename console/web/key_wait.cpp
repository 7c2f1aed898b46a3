// "pause" in a web page. The rest of the layer is the POSIX one, compiled for
// WASI: the page's terminal (web/terminal.js) stands for a UTF-8 terminal, so
// the colours, the clear, the message's language and the re-encoding of the
// text are chosen as at one. Only the wait differs: there is no termios, so the
// layer asks the page for keys instead of lines, and the page hands each key
// (one keyboard event, one paste) over whole, at once.
#include "internal.h"
#include "key_grammar.h"

#include <cstdio>

#include <unistd.h>

// The page's side of the wait. Under another WASI host (node on pipes) the
// standard input is no terminal and neither is called.
extern "C" {
// Input a key at a time, unechoed, (1) or a line at a time as typed (0).
__attribute__((import_module("console_web"), import_name("keys_one_at_a_time"))) void keys_one_at_a_time(int on);
// How many bytes the page has that the program has not read: a key's next
// bytes come with its first or never.
__attribute__((import_module("console_web"), import_name("bytes_waiting"))) int bytes_waiting();
}

namespace console {
namespace {

// Paste brackets: xterm.js marks a paste, whatever it holds, so that it is one key.
const char paste_brackets_on[] = "\x1b[?2004h";
const char paste_brackets_off[] = "\x1b[?2004l";

// The next byte of input, or -1 at its end.
int read_byte()
{
    unsigned char byte = 0;
    return read(STDIN_FILENO, &byte, 1) == 1 ? byte : -1;
}

// As at a terminal (console/posix/key_wait.cpp), the bytes read after a key
// that start the next one stay for the next pause.
unsigned char held_back[longest_key];
std::size_t held_back_count = 0;
std::size_t held_back_taken = 0;

int next_byte()
{
    if (held_back_taken < held_back_count)
        return held_back[held_back_taken++];
    return read_byte();
}

// A key's next byte, if the page has one: else the key is the bytes so far.
int next_byte_of_key()
{
    if (held_back_taken < held_back_count || bytes_waiting() > 0)
        return next_byte();
    return -1;
}

void hold_back(const KeyGrammar &key)
{
    for (std::size_t i = 0; i < key.next_key_length(); ++i)
        held_back[i] = key.next_key_start()[i];
    held_back_count = key.next_key_length();
    held_back_taken = 0;
}

// xterm.js reports no mouse unless asked: only typed bytes look like a
// report, and those come whole, so a press is the key once its bytes end.
void read_one_key()
{
    KeyGrammar key(KeyEncoding::utf8);
    for (int byte = next_byte(); byte >= 0;) {
        switch (key.add(static_cast<unsigned char>(byte))) {
        case KeySoFar::whole:
            return;
        case KeySoFar::ended_before_last:
            hold_back(key);
            return;
        case KeySoFar::needs_more:
        case KeySoFar::needs_release:
            byte = next_byte_of_key();
            break;
        case KeySoFar::no_key:
            hold_back(key);
            key = KeyGrammar(KeyEncoding::utf8);
            byte = next_byte();
            break;
        }
    }
}

} // namespace

void wait_for_one_key(const char *message)
{
    const bool at_the_page = isatty(STDIN_FILENO) != 0;
    if (at_the_page) {
        keys_one_at_a_time(1);
        std::fputs(paste_brackets_on, stdout);
    }
    std::fputs(message, stdout);
    std::fflush(stdout);
    if (at_the_page) {
        read_one_key();
        std::fputs(paste_brackets_off, stdout);
        keys_one_at_a_time(0);
    } else {
        read_byte(); // one byte of other input, as on a pipe at a terminal's layer
    }
}

} // namespace console
