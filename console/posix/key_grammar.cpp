// The grammar of one key (key_grammar.h). Each report is read from its first
// byte again at every byte: a report is short, and its grammar stays free of
// any state but the bytes themselves. Only a click and a paste, which go on for
// as long as a button is held or a paste lasts, keep where they are.
#include "key_grammar.h"

#include <cstring>

namespace console {
namespace {

const unsigned char escape = 0x1B;

// The bytes so far, taken one by one from the first.
class Bytes {
public:
    Bytes(const unsigned char *bytes, std::size_t count) : bytes_(bytes), count_(count) {}
    bool all_taken() const { return taken_ == count_; }
    unsigned char take() { return bytes_[taken_++]; }

private:
    const unsigned char *bytes_;
    std::size_t count_;
    std::size_t taken_ = 0;
};

bool is_final_byte(unsigned char byte)
{
    return byte >= 0x40 && byte <= 0x7E;
}

bool is_parameter_byte(unsigned char byte)
{
    return byte >= 0x30 && byte <= 0x3F;
}

// How a UTF-8 character that starts with `lead` goes on: how many bytes
// follow, and the range of the first of them (the others are 0x80 to 0xBF).
struct Utf8Shape {
    int continuation_bytes;
    int second_low;
    int second_high;
};

Utf8Shape utf8_shape(int lead)
{
    if (lead >= 0xC2 && lead <= 0xDF)
        return {1, 0x80, 0xBF};
    if (lead == 0xE0)
        return {2, 0xA0, 0xBF};
    if (lead == 0xED)
        return {2, 0x80, 0x9F};
    if (lead >= 0xE1 && lead <= 0xEF)
        return {2, 0x80, 0xBF};
    if (lead == 0xF0)
        return {3, 0x90, 0xBF};
    if (lead >= 0xF1 && lead <= 0xF3)
        return {3, 0x80, 0xBF};
    if (lead == 0xF4)
        return {3, 0x80, 0x8F};
    return {0, 0, 0}; // ASCII, or a byte no UTF-8 character starts with: a key of its own
}

// The rest of the character whose first byte was `lead`.
KeySoFar rest_of_character(Bytes &bytes, unsigned char lead, KeyEncoding encoding)
{
    if (encoding == KeyEncoding::single_byte)
        return KeySoFar::whole;
    const Utf8Shape shape = utf8_shape(lead);
    for (int i = 0; i < shape.continuation_bytes; ++i) {
        if (bytes.all_taken())
            return KeySoFar::needs_more;
        const int byte = bytes.take();
        if (byte < (i == 0 ? shape.second_low : 0x80) || byte > (i == 0 ? shape.second_high : 0xBF))
            return KeySoFar::ended_before_last;
    }
    return KeySoFar::whole;
}

// After `ESC [`.
KeySoFar rest_of_control_sequence(Bytes &bytes)
{
    if (bytes.all_taken())
        return KeySoFar::needs_more;
    unsigned char byte = bytes.take();
    if (byte == '[') {
        // The Linux console's F1-F5: `ESC [ [ A` to `ESC [ [ E`.
        if (bytes.all_taken())
            return KeySoFar::needs_more;
        return is_final_byte(bytes.take()) ? KeySoFar::whole : KeySoFar::ended_before_last;
    }
    if (byte == 'M') {
        // An X10 mouse report: button, column and row, each a byte of any value.
        for (int i = 0; i < 3; ++i) {
            if (bytes.all_taken())
                return KeySoFar::needs_more;
            bytes.take();
        }
        return KeySoFar::whole;
    }
    for (std::size_t length = 1;; ++length) {
        if (is_final_byte(byte))
            return KeySoFar::whole;
        if (byte < 0x20 || byte > 0x3F)
            return KeySoFar::ended_before_last; // neither a parameter nor an intermediate byte
        if (length == longest_sequence)
            return KeySoFar::whole;
        if (bytes.all_taken())
            return KeySoFar::needs_more;
        byte = bytes.take();
    }
}

// After `ESC O`: a modifier's parameters, if any, and the key's character.
KeySoFar rest_of_ss3_sequence(Bytes &bytes)
{
    for (std::size_t length = 1;; ++length) {
        if (bytes.all_taken())
            return KeySoFar::needs_more;
        const unsigned char byte = bytes.take();
        if (!is_parameter_byte(byte))
            return byte >= 0x20 && byte <= 0x7E ? KeySoFar::whole : KeySoFar::ended_before_last;
        if (length == longest_sequence)
            return KeySoFar::whole;
    }
}

// After ESC.
KeySoFar rest_of_escape(Bytes &bytes, KeyEncoding encoding)
{
    if (bytes.all_taken())
        return KeySoFar::needs_more;
    unsigned char introducer = bytes.take();
    if (introducer == escape) {
        // Alt and a key that is an escape sequence itself; after any other
        // byte, the two ESC were the key (Alt and Esc).
        if (bytes.all_taken())
            return KeySoFar::needs_more;
        introducer = bytes.take();
        if (introducer != '[' && introducer != 'O')
            return KeySoFar::ended_before_last;
    }
    if (introducer == '[')
        return rest_of_control_sequence(bytes);
    if (introducer == 'O')
        return rest_of_ss3_sequence(bytes);
    return rest_of_character(bytes, introducer, encoding); // Alt and a key
}

// What a mouse report says of its button: pressed, released, or neither (a
// wheel's turn, a motion); none when the report is no mouse report.
enum class MouseReport { none, press, release, other };

// The button code's bits: 0-2 a button, 3 a release (but in SGR reports), 32 a
// motion, 64 a wheel; the modifiers' (4, 8, 16) change nothing here.
MouseReport by_button_code(long code, bool sgr)
{
    const long motion = 32, wheel = 64;
    if (code < 0 || (code & (motion | wheel)) != 0)
        return MouseReport::other;
    if ((code & 3) == 3)
        return sgr ? MouseReport::other : MouseReport::release;
    return MouseReport::press;
}

// A whole report (key_so_far) read as a mouse report: X10 `ESC [ M` and the
// button code + 32, column and row, one byte each; SGR `ESC [ <` and the three
// in decimal, split by `;`, to `M` (a release: `m`); urxvt the same without
// `<`, the code + 32, to `M`.
MouseReport as_mouse_report(const unsigned char *report, std::size_t length)
{
    if (length < 4 || report[0] != escape || report[1] != '[')
        return MouseReport::none;
    if (report[2] == 'M')
        return length == 6 ? by_button_code(report[3] - 32L, false) : MouseReport::none;
    const bool sgr = report[2] == '<';
    const unsigned char final_byte = report[length - 1];
    if (final_byte != 'M' && !(sgr && final_byte == 'm'))
        return MouseReport::none;
    long code = 0;
    int separators = 0;
    bool digits = false; // in the number read
    for (std::size_t at = sgr ? 3 : 2; at + 1 < length; ++at) {
        const unsigned char byte = report[at];
        if (byte >= '0' && byte <= '9') {
            if (separators == 0 && code < 1000)
                code = code * 10 + (byte - '0');
            digits = true;
        } else if (byte == ';' && digits && separators < 2) {
            ++separators;
            digits = false;
        } else {
            return MouseReport::none;
        }
    }
    if (!digits || separators != 2)
        return MouseReport::none;
    if (sgr)
        return final_byte == 'm' ? MouseReport::release : by_button_code(code, true);
    return by_button_code(code - 32, false);
}

const unsigned char paste_start[] = {escape, '[', '2', '0', '0', '~'};
const unsigned char paste_end[] = {escape, '[', '2', '0', '1', '~'};

} // namespace

KeySoFar KeyGrammar::add(unsigned char byte)
{
    if (part_ == Part::in_a_paste)
        return add_to_paste(byte);
    report_[report_length_++] = byte;
    return part_ == Part::first_report ? add_to_first_report() : add_to_click();
}

KeySoFar KeyGrammar::add_to_first_report()
{
    const KeySoFar so_far = key_so_far(report_, report_length_, encoding_);
    if (so_far == KeySoFar::ended_before_last)
        next_key_length_ = 1;
    if (so_far != KeySoFar::whole)
        return so_far;
    if (report_length_ == sizeof paste_start && std::memcmp(report_, paste_start, sizeof paste_start) == 0) {
        part_ = Part::in_a_paste;
        return KeySoFar::needs_more;
    }
    if (as_mouse_report(report_, report_length_) == MouseReport::press) {
        part_ = Part::in_a_click;
        report_length_ = 0;
        return KeySoFar::needs_release;
    }
    return KeySoFar::whole;
}

// After the press, each report as it comes: a mouse report goes on with the
// click, to the first release; anything else is the next key.
KeySoFar KeyGrammar::add_to_click()
{
    const KeySoFar so_far = key_so_far(report_, report_length_, encoding_);
    if (so_far == KeySoFar::needs_more)
        return so_far;
    if (so_far == KeySoFar::whole) {
        const MouseReport report = as_mouse_report(report_, report_length_);
        if (report == MouseReport::release)
            return KeySoFar::whole;
        if (report != MouseReport::none) {
            report_length_ = 0;
            return KeySoFar::needs_release;
        }
    }
    next_key_length_ = report_length_;
    return KeySoFar::ended_before_last;
}

// The pasted bytes are the key whatever they are, to the closing marker, whose
// only ESC is its first byte.
KeySoFar KeyGrammar::add_to_paste(unsigned char byte)
{
    if (byte == paste_end[paste_end_matched_])
        ++paste_end_matched_;
    else
        paste_end_matched_ = byte == escape ? 1 : 0;
    return paste_end_matched_ == sizeof paste_end ? KeySoFar::whole : KeySoFar::needs_more;
}

KeySoFar key_so_far(const unsigned char *bytes, std::size_t count, KeyEncoding encoding)
{
    if (count == 0)
        return KeySoFar::needs_more;
    Bytes so_far(bytes, count);
    const unsigned char first = so_far.take();
    return first == escape ? rest_of_escape(so_far, encoding) : rest_of_character(so_far, first, encoding);
}

timespec time_after(const timespec &start, int milliseconds)
{
    timespec later = start;
    later.tv_nsec += static_cast<long>(milliseconds % 1000) * 1000000L;
    later.tv_sec += milliseconds / 1000 + later.tv_nsec / 1000000000L;
    later.tv_nsec %= 1000000000L;
    return later;
}

int milliseconds_until(const timespec &deadline, const timespec &now)
{
    const long long left_ns =
        (static_cast<long long>(deadline.tv_sec) - now.tv_sec) * 1000000000LL + (deadline.tv_nsec - now.tv_nsec);
    return left_ns <= 0 ? 0 : static_cast<int>((left_ns + 999999) / 1000000);
}

} // namespace console
