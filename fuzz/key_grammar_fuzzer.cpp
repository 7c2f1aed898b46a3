// The grammar of a key (console/posix/key_grammar.h) on any bytes, read as the
// pause reads them: one key after another, the bytes that end a key starting
// the next. Under either encoding, the grammar
// - never ends a key before its first byte, nor asks for more of a report past
//   the longest key;
// - never takes more than one key: a character is one character to the C
//   library's UTF-8 decoder, and an escape sequence ends at its first final
//   byte (ECMA-48), or is one of the fixed-length forms; a click is a press,
//   the mouse reports after it and, if whole, a release as the last of them;
//   a paste holds its closing marker only as its end;
// - waits for a release only after a press; passes over, as no key, only a
//   mouse report or a focus report;
// - never crashes, reads past the bytes it is given, or overflows (the
//   sanitizers this is built with).
#include "key_grammar.h"

#include <clocale>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <initializer_list>

namespace {

using console::KeyEncoding;
using console::KeySoFar;

const unsigned char escape = 0x1B;

void require(bool holds, const char *what, const unsigned char *key, std::size_t length)
{
    if (holds)
        return;
    std::fprintf(stderr, "key grammar: %s; the key:", what);
    for (std::size_t i = 0; i < length; ++i)
        std::fprintf(stderr, " %02X", key[i]);
    std::fprintf(stderr, "\n");
    std::abort();
}

bool is_final_byte(unsigned char byte)
{
    return byte >= 0x40 && byte <= 0x7E;
}

// How many bytes of `bytes` the C library's UTF-8 decoder takes for one
// character: their number, or (size_t)-2 when they begin one, or (size_t)-1.
std::size_t utf8_character_length(const unsigned char *bytes, std::size_t length)
{
    std::mbstate_t state{};
    wchar_t character = 0;
    return std::mbrtowc(&character, reinterpret_cast<const char *>(bytes), length, &state);
}

// A character key of `length` bytes, `whole` or ended before the byte after it.
void check_character(const unsigned char *key, std::size_t length, bool whole, KeyEncoding encoding,
                     const unsigned char *whole_key, std::size_t whole_length)
{
    if (length <= 1)
        return;
    require(encoding == KeyEncoding::utf8, "a single-byte key of more than one byte", whole_key, whole_length);
    const std::size_t decoded = utf8_character_length(key, length);
    if (whole)
        require(decoded == length, "a character key that is not one UTF-8 character", whole_key, whole_length);
    else
        require(decoded == static_cast<std::size_t>(-2), "a character key that holds more than a character's start",
                whole_key, whole_length);
}

// No key boundary inside the key: what it holds is one key, whole or begun.
void check_one_key(const unsigned char *key, std::size_t length, bool whole, KeyEncoding encoding)
{
    if (key[0] != escape) {
        check_character(key, length, whole, encoding, key, length);
        return;
    }
    std::size_t at = 1;
    if (at + 1 < length && key[at] == escape && (key[at + 1] == '[' || key[at + 1] == 'O'))
        ++at; // Alt and an escape sequence
    if (at == length)
        return; // ESC, or Alt and ESC
    const unsigned char introducer = key[at++];
    if (introducer == '[' && at < length && (key[at] == '[' || key[at] == 'M')) {
        // The Linux console's `ESC [ [ A`, an X10 mouse report's `ESC [ M` and
        // three numbers of one or two bytes.
        const std::size_t rest = key[at] == '[' ? 1 : 6;
        require(length - at - 1 <= rest, "a fixed-length sequence taken too long", key, length);
        return;
    }
    if (introducer == '[' || introducer == 'O') {
        for (std::size_t i = at; i + 1 < length; ++i)
            require(!is_final_byte(key[i]), "an escape sequence taken past its final byte", key, length);
        require(length - at <= console::longest_sequence, "an escape sequence taken past the longest", key, length);
        return;
    }
    check_character(key + 1, length - 1, whole, encoding, key, length); // Alt and a key
}

const unsigned char paste_start[] = {escape, '[', '2', '0', '0', '~'};
const unsigned char paste_end[] = {escape, '[', '2', '0', '1', '~'};

// How many bytes of `bytes` the first report takes, as the grammar reads one
// report alone: to where it is whole, or ends before a byte, or all of them.
std::size_t first_report(const unsigned char *bytes, std::size_t length, KeyEncoding encoding)
{
    for (std::size_t count = 1; count <= length; ++count) {
        const KeySoFar so_far = console::key_so_far(bytes, count, encoding);
        if (so_far == KeySoFar::whole)
            return count;
        if (so_far == KeySoFar::ended_before_last)
            return count - 1;
    }
    return length;
}

// Whether a report is a mouse report by its form: X10's three numbers of one
// or two bytes, or `M` or `m` after the parameters; or a focus report.
bool is_mouse_or_focus_report(const unsigned char *report, std::size_t length)
{
    if (length < 3 || report[0] != escape || report[1] != '[')
        return false;
    if (length == 3)
        return report[2] == 'I' || report[2] == 'O';
    return report[2] == 'M' ? length >= 6 && length <= 9 : report[length - 1] == 'M' || report[length - 1] == 'm';
}

bool starts_a_paste(const unsigned char *bytes, std::size_t length)
{
    return length >= sizeof paste_start && std::memcmp(bytes, paste_start, sizeof paste_start) == 0;
}

// A key, one report or more: a paste, or a click made of mouse reports, the
// last of which may be cut.
void check_key(const unsigned char *key, std::size_t length, bool whole, KeyEncoding encoding)
{
    if (first_report(key, length, encoding) == length) {
        check_one_key(key, length, whole, encoding);
        return;
    }
    if (starts_a_paste(key, length)) {
        for (std::size_t at = sizeof paste_start; at + sizeof paste_end <= length; ++at)
            require(std::memcmp(key + at, paste_end, sizeof paste_end) != 0 ||
                        (whole && at + sizeof paste_end == length),
                    "a paste taken past its closing marker", key, length);
        require(!whole || std::memcmp(key + length - sizeof paste_end, paste_end, sizeof paste_end) == 0,
                "a paste whole before its closing marker", key, length);
        return;
    }
    for (std::size_t at = 0; at < length;) {
        const std::size_t report = first_report(key + at, length - at, encoding);
        require(report > 0, "a report of no bytes", key, length);
        require((at + report == length && !whole) || is_mouse_or_focus_report(key + at, report),
                "a click holding what is no mouse report", key, length);
        at += report;
    }
}

// Where the last report of `bytes` begins, the reports split as the grammar
// reads each alone.
std::size_t last_report_start(const unsigned char *bytes, std::size_t length, KeyEncoding encoding)
{
    std::size_t start = 0;
    for (std::size_t at = 0; at < length;) {
        start = at;
        const std::size_t report = first_report(bytes + at, length - at, encoding);
        at += report > 0 ? report : 1;
    }
    return start;
}

// One key from `bytes`, as the pause reads it; how many bytes it took, or,
// when they were no key, how many it passed over.
std::size_t take_one_key(const unsigned char *bytes, std::size_t available, KeyEncoding encoding)
{
    console::KeyGrammar grammar(encoding);
    for (std::size_t count = 1; count <= available; ++count) {
        switch (grammar.add(bytes[count - 1])) {
        case KeySoFar::whole:
            check_key(bytes, count, true, encoding);
            return count;
        case KeySoFar::ended_before_last: {
            const std::size_t next = grammar.next_key_length();
            require(next >= 1 && next < count, "a key ended before its first byte", bytes, count);
            require(next <= console::longest_key, "more held back than the longest key", bytes, count);
            require(std::memcmp(grammar.next_key_start(), bytes + count - next, next) == 0,
                    "the next key's start is not what was typed after the key", bytes, count);
            check_key(bytes, count - next, false, encoding);
            return count - next;
        }
        case KeySoFar::no_key: {
            const std::size_t next = grammar.next_key_length();
            require(next <= 1 && std::memcmp(grammar.next_key_start(), bytes + count - next, next) == 0,
                    "the next key's start is not what was typed after the report", bytes, count);
            require(first_report(bytes, count, encoding) == count - next &&
                        is_mouse_or_focus_report(bytes, count - next),
                    "passed over what is no mouse or focus report", bytes, count);
            return count - next;
        }
        case KeySoFar::needs_release: {
            const std::size_t report_start = last_report_start(bytes, count, encoding);
            require(is_mouse_or_focus_report(bytes + report_start, count - report_start),
                    "a release waited for after what is no mouse report", bytes, count);
            break;
        }
        case KeySoFar::needs_more:
            require(count - last_report_start(bytes, count, encoding) < console::longest_key ||
                        starts_a_paste(bytes, count),
                    "more asked for past the longest key", bytes, count);
            break;
        }
    }
    // What was sent ran out: the deadline ends the key with what it has.
    check_key(bytes, available, false, encoding);
    return available;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    if (std::setlocale(LC_CTYPE, "C.UTF-8") == nullptr) {
        std::fprintf(stderr, "key grammar fuzzer: no C.UTF-8 locale to decode characters with\n");
        std::abort();
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    for (KeyEncoding encoding : {KeyEncoding::utf8, KeyEncoding::single_byte}) {
        for (std::size_t start = 0; start < size;)
            start += take_one_key(data + start, size - start, encoding);
    }
    return 0;
}
