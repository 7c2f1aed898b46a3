// The grammar of one key (key_grammar.h). Each call reads the bytes from the
// first again: a key is short, and the reader stays free of any state but the
// bytes themselves.
#include "key_grammar.h"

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

} // namespace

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
