#pragma once
// What one key is, apart from how its bytes are read: the grammar of the bytes
// a terminal sends for one key, and the arithmetic of the time its next byte
// has. Pure code, so that a table of cases and a fuzzer check it with no terminal.

#include <cstddef>
#include <ctime>

namespace console {

// How the terminal sends a character: UTF-8, or one byte each (Latin-1, say).
enum class KeyEncoding { utf8, single_byte };

// Where the bytes read so far stand.
enum class KeySoFar {
    whole,             // they are one key
    needs_more,        // they begin one, whose next byte comes right after: if none comes in time, they are the key
    needs_release,     // they are a mouse button's press and the reports since: a release ends the click; if no
                       // report comes in time, they are the key
    ended_before_last, // the key ended before the last bytes, which start the next key
    no_key,            // they are a report of something other than a key (the mouse moved, a wheel turned, a
                       // button was let go, the focus changed): the key is still to come, from the bytes after
                       // the report (next_key_start, if any) and the next
};

// The bytes after an escape sequence's introducer: longer ones are no key, and
// what follows them stays pending.
constexpr std::size_t longest_sequence = 32;
// No report is longer (ESC, ESC, an introducer and the sequence): past this
// many bytes the grammar never asks for more of one.
constexpr std::size_t longest_key = 3 + longest_sequence;

// Where `bytes` (at least one) stand as one report, given that every shorter
// prefix of them needed more. A report is one character, or ESC and what follows it:
// - `[` and a control sequence: parameter and intermediate bytes (0x20-0x3F) to
//   a final byte (0x40-0x7E), at most `longest_sequence` bytes; the Linux console's `[ [` and
//   one letter (F1-F5); an X10 mouse report, `[ M` and three numbers, each a byte of any
//   value or, in mouse mode 1005, a value past 95 as two bytes of UTF-8 (a lead byte taken
//   alone, as a raw X10 byte, when the byte after it cannot continue it);
// - `O` (SS3), parameter bytes (0x30-0x3F: a modifier, `1;5`) and a character;
// - ESC and one of those two (Alt with a key that is an escape sequence);
// - one character (Alt and a key).
// A byte that cannot go on from where the report stands ends it (ended_before_last,
// the last byte starting the next key). Never needs_release.
KeySoFar key_so_far(const unsigned char *bytes, std::size_t count, KeyEncoding encoding);

// One key, told a byte at a time as the bytes come. Most keys are one report
// (key_so_far). Two are more:
// - a mouse click: a button's press report, any mouse or focus reports, and a
//   report of its release, in any of the three forms terminals send (X10 `ESC [ M`
//   and three numbers, SGR `ESC [ < b ; x ; y M` or `m`, urxvt `ESC [ b ; x ; y M`);
//   the click ends before anything else, or with the reports it has when the next
//   one does not come in time;
// - a bracketed paste: `ESC [ 200 ~`, the pasted bytes, whatever they are, and `ESC [ 201 ~`.
// A mouse report that presses no button (a motion, a wheel's turn, a release on
// its own) and a focus report (`ESC [ I`, `ESC [ O`) are no key.
class KeyGrammar {
public:
    explicit KeyGrammar(KeyEncoding encoding) : encoding_(encoding) {}

    // Where the key stands with `byte` after the bytes added before. Not to be
    // called again once the key is whole or has ended.
    KeySoFar add(unsigned char byte);

    // Once the key has ended before its last bytes, or its bytes were no key:
    // the bytes after it, the start of the next key.
    const unsigned char *next_key_start() const { return report_ + report_length_ - next_key_length_; }
    std::size_t next_key_length() const { return next_key_length_; }

private:
    enum class Part { first_report, in_a_click, in_a_paste };
    KeySoFar add_to_first_report();
    KeySoFar add_to_click();
    KeySoFar on_with_the_click(bool from_the_last_byte);
    KeySoFar add_to_paste(unsigned char byte);

    KeyEncoding encoding_;
    Part part_ = Part::first_report;
    unsigned char report_[longest_key] = {}; // the report being read
    std::size_t report_length_ = 0;
    std::size_t next_key_length_ = 0;
    std::size_t paste_end_matched_ = 0; // how much of the paste's closing marker the last bytes are
};

// The time `milliseconds` after `start`, its nanoseconds below a second.
timespec time_after(const timespec &start, int milliseconds);

// What is left from `now` to `deadline`, rounded up to whole milliseconds (for
// poll); 0 once it has passed.
int milliseconds_until(const timespec &deadline, const timespec &now);

} // namespace console
