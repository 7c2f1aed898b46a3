#pragma once
// What one key is, apart from how its bytes are read: the grammar of the bytes
// a terminal sends for one key, and the time the rest of a key has. Pure
// functions, so that a table of cases and a fuzzer check them with no terminal.

#include <cstddef>
#include <ctime>

namespace console {

// How the terminal sends a character: UTF-8, or one byte each (Latin-1, say).
enum class KeyEncoding { utf8, single_byte };

// Where the bytes read so far stand.
enum class KeySoFar {
    whole,             // they are one key
    needs_more,        // they begin one: read on (if nothing comes in time, they are the key)
    ended_before_last, // the key ended before the last byte, which starts the next key
};

// The bytes after an escape sequence's introducer: longer ones are no key, and
// what follows them stays pending.
constexpr std::size_t longest_sequence = 32;
// No key is longer (ESC, ESC, an introducer and the sequence): past this many
// bytes the grammar never asks for more.
constexpr std::size_t longest_key = 3 + longest_sequence;

// Where `bytes` (at least one) stand, given that every shorter prefix of them
// needed more. A key is one character, or ESC and what follows it:
// - `[` and a control sequence: parameter and intermediate bytes (0x20-0x3F) to
//   a final byte (0x40-0x7E), at most `longest_sequence` bytes; the Linux console's `[ [` and
//   one letter (F1-F5); an X10 mouse report, `[ M` and three bytes of any value;
// - `O` (SS3), parameter bytes (0x30-0x3F: a modifier, `1;5`) and a character;
// - ESC and one of those two (Alt with a key that is an escape sequence);
// - one character (Alt and a key).
// A byte that cannot go on from where the key stands ends it.
KeySoFar key_so_far(const unsigned char *bytes, std::size_t count, KeyEncoding encoding);

// The time `milliseconds` after `start`, its nanoseconds below a second.
timespec time_after(const timespec &start, int milliseconds);

// What is left from `now` to `deadline`, rounded up to whole milliseconds (for
// poll); 0 once it has passed.
int milliseconds_until(const timespec &deadline, const timespec &now);

} // namespace console
