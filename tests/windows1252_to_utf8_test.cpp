// The code page the programs' text is in, as a UTF-8 terminal is shown it: each
// byte from 0x80 to 0xFF against the Windows-1252 chart.
#include "internal.h"

#include <string>

#include <gtest/gtest.h>

namespace {

// The chart, sixteen characters a row from 0x80. The five bytes it leaves
// unassigned (0x81, 0x8D, 0x8F, 0x90, 0x9D) show as the replacement character.
const char *const chart[8] = {
    "\u20AC\uFFFD\u201A\u0192\u201E\u2026\u2020\u2021\u02C6\u2030\u0160\u2039\u0152\uFFFD\u017D\uFFFD", // 0x80 € ‚ ƒ „
                                                                                                        // … † ‡ ˆ ‰ Š ‹
                                                                                                        // Œ Ž
    "\uFFFD\u2018\u2019\u201C\u201D\u2022\u2013\u2014\u02DC\u2122\u0161\u203A\u0153\uFFFD\u017E\u0178", // 0x90 ‘ ’ “ ”
                                                                                                        // • – — ˜ ™ š ›
                                                                                                        // œ ž Ÿ
    "\u00A0¡¢£¤¥¦§¨©ª«¬\u00AD®¯", // 0xA0: no-break space, soft hyphen among them
    "°±²³´µ¶·¸¹º»¼½¾¿",
    "ÀÁÂÃÄÅÆÇÈÉÊËÌÍÎÏ",
    "ÐÑÒÓÔÕÖ×ØÙÚÛÜÝÞß",
    "àáâãäåæçèéêëìíîï",
    "ðñòóôõö÷øùúûüýþÿ",
};

// The next UTF-8 character of `text` from `at`.
std::string next_character(const std::string &text, std::size_t &at)
{
    const auto lead = static_cast<unsigned char>(text[at]);
    const std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    std::string character = text.substr(at, length);
    at += length;
    return character;
}

TEST(Windows1252, EveryByteFrom0x80BecomesTheUtf8OfItsCharacter)
{
    for (int row = 0; row < 8; ++row) {
        const std::string characters = chart[row];
        std::size_t at = 0;
        for (int column = 0; column < 16; ++column) {
            const int byte = 0x80 + 16 * row + column;
            SCOPED_TRACE(testing::Message() << "byte 0x" << std::hex << byte);
            ASSERT_LT(at, characters.size()) << "the chart's row is short";
            const std::string expected = next_character(characters, at);
            char encoded[3];
            const std::size_t length = console::windows1252_to_utf8(static_cast<unsigned char>(byte), encoded);
            EXPECT_EQ(std::string(encoded, length), expected);
        }
        EXPECT_EQ(at, characters.size()) << "the chart's row is long";
    }
}

TEST(Windows1252, AsciiStaysAsItIs)
{
    for (int byte = 0; byte < 0x80; ++byte) {
        char encoded[3];
        ASSERT_EQ(console::windows1252_to_utf8(static_cast<unsigned char>(byte), encoded), 1u);
        EXPECT_EQ(encoded[0], static_cast<char>(byte));
    }
}

} // namespace
