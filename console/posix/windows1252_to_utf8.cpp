// Windows-1252, the code page of the programs' text, as the characters a Windows
// console on that code page shows, in UTF-8.
#include "internal.h"

#include <cstdint>

namespace console {
namespace {

// What 0x80 to 0x9F stand for. The five bytes Windows-1252 leaves unassigned
// become U+FFFD, the replacement character, rather than the C1 controls Windows
// passes them through as: a terminal may take U+0090 or U+009D as the start of a
// control string and swallow the text that follows.
const std::uint16_t code_points_0x80_to_0x9f[32] = {
    0x20AC, 0xFFFD, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, // 0x80
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0xFFFD, 0x017D, 0xFFFD, // 0x88
    0xFFFD, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, // 0x90
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0xFFFD, 0x017E, 0x0178, // 0x98
};

} // namespace

std::size_t windows1252_to_utf8(unsigned char byte, char *out)
{
    const unsigned code_point = byte >= 0x80 && byte < 0xA0 ? code_points_0x80_to_0x9f[byte - 0x80] : byte;
    if (code_point < 0x80) {
        out[0] = static_cast<char>(code_point);
        return 1;
    }
    if (code_point < 0x800) {
        out[0] = static_cast<char>(0xC0 | (code_point >> 6));
        out[1] = static_cast<char>(0x80 | (code_point & 0x3F));
        return 2;
    }
    out[0] = static_cast<char>(0xE0 | (code_point >> 12));
    out[1] = static_cast<char>(0x80 | ((code_point >> 6) & 0x3F));
    out[2] = static_cast<char>(0x80 | (code_point & 0x3F));
    return 3;
}

} // namespace console
