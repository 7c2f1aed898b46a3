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

bool is_two_byte_lead(unsigned char byte)
{
    return byte >= 0xC2 && byte <= 0xDF;
}

bool is_continuation_byte(unsigned char byte)
{
    return byte >= 0x80 && byte <= 0xBF;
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
    if (is_two_byte_lead(static_cast<unsigned char>(lead)))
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
        // An X10 mouse report: button, column and row, each a byte of any value,
        // or two bytes of UTF-8 (mode 1005). A lead byte is a raw byte when the
        // next cannot continue it: that one is then the next number, or the next key.
        bool after_a_lead_byte = false;
        for (int numbers = 0; numbers < 3;) {
            if (bytes.all_taken())
                return KeySoFar::needs_more;
            const unsigned char next = bytes.take();
            if (after_a_lead_byte) {
                after_a_lead_byte = false;
                ++numbers;
                if (is_continuation_byte(next))
                    continue;
                if (numbers == 3)
                    return KeySoFar::ended_before_last;
            }
            if (is_two_byte_lead(next))
                after_a_lead_byte = true;
            else
                ++numbers;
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

// What a mouse report says of its button: pressed, let go, or neither (a
// motion, a wheel's turn); none when the report is no mouse report.
enum class MouseReport { none, press, release, no_press };

// No form reports a button code past this: a greater number makes no mouse report.
const long largest_button_code = 1023;

// The button code's bits: 0-2 a button, 3 a release (but in SGR reports, which
// end in `m` instead), 32 a motion, 64 a wheel; the modifiers' (4, 8, 16) change
// nothing here.
MouseReport by_button_code(long code, bool sgr, bool sgr_release)
{
    const long motion = 32, wheel = 64;
    if (code < 0 || code > largest_button_code)
        return MouseReport::none;
    if ((code & (motion | wheel)) != 0)
        return MouseReport::no_press;
    if (sgr)
        return sgr_release ? MouseReport::release : (code & 3) == 3 ? MouseReport::no_press : MouseReport::press;
    return (code & 3) == 3 ? MouseReport::release : MouseReport::press;
}

// A number of an X10 report: a byte, or two of UTF-8.
long x10_number(const unsigned char *at)
{
    if (is_two_byte_lead(at[0]) && is_continuation_byte(at[1]))
        return (at[0] & 0x1FL) << 6 | (at[1] & 0x3FL);
    return at[0];
}

// A whole report (key_so_far) read as a mouse report: X10 `ESC [ M` and the
// button code + 32, column and row; SGR `ESC [ <` and the three in decimal,
// split by `;`, to `M` (a release: `m`); urxvt the same without `<`, the
// code + 32, to `M`.
MouseReport as_mouse_report(const unsigned char *report, std::size_t length)
{
    if (length < 4 || report[0] != escape || report[1] != '[')
        return MouseReport::none;
    if (report[2] == 'M')
        return length >= 6 ? by_button_code(x10_number(report + 3) - 32, false, false) : MouseReport::none;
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
            if (separators == 0) {
                code = code * 10 + (byte - '0');
                if (code > largest_button_code + 32)
                    return MouseReport::none;
            }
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
    return sgr ? by_button_code(code, true, final_byte == 'm') : by_button_code(code - 32, false, false);
}

// A terminal's report that the window gained or lost the focus (mode 1004).
bool is_focus_report(const unsigned char *report, std::size_t length)
{
    return length == 3 && report[0] == escape && report[1] == '[' && (report[2] == 'I' || report[2] == 'O');
}

const unsigned char paste_start[] = {escape, '[', '2', '0', '0', '~'};
const unsigned char paste_end[] = {escape, '[', '2', '0', '1', '~'};

// An X10 report whose last number was a raw lead byte, seen so only at the
// byte after it: the report is whole without that byte, which begins the next.
bool is_x10_report_then_a_byte(const unsigned char *report, std::size_t length)
{
    return length > 6 && report[0] == escape && report[1] == '[' && report[2] == 'M';
}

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
    const bool whole_before_last =
        so_far == KeySoFar::ended_before_last && is_x10_report_then_a_byte(report_, report_length_);
    if (so_far == KeySoFar::ended_before_last)
        next_key_length_ = 1;
    if (so_far != KeySoFar::whole && !whole_before_last)
        return so_far;
    const std::size_t length = whole_before_last ? report_length_ - 1 : report_length_;
    if (length == sizeof paste_start && std::memcmp(report_, paste_start, sizeof paste_start) == 0) {
        part_ = Part::in_a_paste;
        return KeySoFar::needs_more;
    }
    const MouseReport report = as_mouse_report(report_, length);
    const bool no_key =
        report == MouseReport::release || report == MouseReport::no_press || is_focus_report(report_, length);
    if (report != MouseReport::press && !no_key)
        return so_far;
    if (no_key) {
        next_key_length_ = whole_before_last ? 1 : 0;
        return KeySoFar::no_key;
    }
    part_ = Part::in_a_click;
    return on_with_the_click(whole_before_last);
}

// The click goes on with its next report, which begins after the last, or
// with the byte that showed the last whole.
KeySoFar KeyGrammar::on_with_the_click(bool from_the_last_byte)
{
    if (!from_the_last_byte) {
        report_length_ = 0;
        return KeySoFar::needs_release;
    }
    report_[0] = report_[report_length_ - 1];
    report_length_ = 1;
    return add_to_click();
}

// After the press, each report as it comes: a mouse or focus report goes on
// with the click, to the first release; anything else is the next key.
KeySoFar KeyGrammar::add_to_click()
{
    const KeySoFar so_far = key_so_far(report_, report_length_, encoding_);
    if (so_far == KeySoFar::needs_more)
        return so_far;
    const bool whole_before_last =
        so_far == KeySoFar::ended_before_last && is_x10_report_then_a_byte(report_, report_length_);
    if (so_far == KeySoFar::whole || whole_before_last) {
        const std::size_t length = whole_before_last ? report_length_ - 1 : report_length_;
        const MouseReport report = as_mouse_report(report_, length);
        if (report == MouseReport::release) {
            next_key_length_ = 1;
            return whole_before_last ? KeySoFar::ended_before_last : KeySoFar::whole;
        }
        if (report != MouseReport::none || is_focus_report(report_, length))
            return on_with_the_click(whole_before_last);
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
