// What one key is, with no terminal: the bytes a pause takes for one key out of
// what was typed, as the reader asks the grammar byte by byte, and how the key
// ended; and the deadline of a key's rest, from any "now".
#include "key_grammar.h"

#include <ostream>
#include <string>

#include <gtest/gtest.h>

namespace console {

void PrintTo(KeySoFar so_far, std::ostream *out)
{
    switch (so_far) {
    case KeySoFar::whole:
        *out << "whole";
        break;
    case KeySoFar::needs_more:
        *out << "needs_more";
        break;
    case KeySoFar::ended_before_last:
        *out << "ended_before_last";
        break;
    }
}

} // namespace console

namespace {

using console::KeyEncoding;
using console::KeySoFar;

// How a key ends: whole; cut by the deadline, what was typed having run out
// while the grammar still asked for more; or before the byte that follows it,
// which is held back as the first of the next key.
enum class Ending { whole, by_the_deadline, before_the_next_byte };

struct KeyCase {
    const char *name;
    std::string typed;
    std::string key; // the bytes taken for the first key
    Ending ending;
    KeyEncoding encoding = KeyEncoding::utf8;
};

void PrintTo(const KeyCase &key, std::ostream *out)
{
    *out << key.name;
}

// As the reader asks: one byte more each time, until the key is whole or ends.
struct Taken {
    std::string key;
    Ending ending;
};

Taken first_key(const std::string &typed, KeyEncoding encoding)
{
    const auto *bytes = reinterpret_cast<const unsigned char *>(typed.data());
    for (std::size_t count = 1; count <= typed.size(); ++count) {
        const KeySoFar so_far = console::key_so_far(bytes, count, encoding);
        if (so_far == KeySoFar::whole)
            return {typed.substr(0, count), Ending::whole};
        if (so_far == KeySoFar::ended_before_last)
            return {typed.substr(0, count - 1), Ending::before_the_next_byte};
    }
    return {typed, Ending::by_the_deadline};
}

class OneKey : public testing::TestWithParam<KeyCase> {};

TEST_P(OneKey, IsTakenAndEndsAsTerminalsSendIt)
{
    const KeyCase &key = GetParam();
    const Taken taken = first_key(key.typed, key.encoding);
    EXPECT_EQ(testing::PrintToString(taken.key), testing::PrintToString(key.key));
    EXPECT_EQ(static_cast<int>(taken.ending), static_cast<int>(key.ending))
        << "0: whole, 1: by the deadline, 2: before the next byte";
}

const std::string esc = "\x1b";
const std::string csi = esc + "[";
const std::string ss3 = esc + "O";

INSTANTIATE_TEST_SUITE_P(
    Characters, OneKey,
    testing::Values(
        KeyCase{"letter", "q", "q", Ending::whole}, KeyCase{"letter_then_another", "ab", "a", Ending::whole},
        KeyCase{"enter", "\r", "\r", Ending::whole}, KeyCase{"ctrl_d", "\x04", "\x04", Ending::whole},
        KeyCase{"delete", "\x7f", "\x7f", Ending::whole}, KeyCase{"two_bytes", "\xC3\xA9", "\xC3\xA9", Ending::whole},
        KeyCase{"lowest_two_bytes", "\xC2\x80", "\xC2\x80", Ending::whole},
        KeyCase{"last_two_bytes", "\xDF\xBF", "\xDF\xBF", Ending::whole},
        KeyCase{"lead_byte_alone", "\xC3", "\xC3", Ending::by_the_deadline},
        KeyCase{"lead_byte_then_a_letter",
                "\xC3"
                "a",
                "\xC3", Ending::before_the_next_byte},
        KeyCase{"three_bytes", "\xE2\x82\xAC", "\xE2\x82\xAC", Ending::whole},
        KeyCase{"three_bytes_cut", "\xE2\x82", "\xE2\x82", Ending::by_the_deadline},
        KeyCase{"three_bytes_after_e0", "\xE0\xA4\x85", "\xE0\xA4\x85", Ending::whole},
        KeyCase{"e0_then_an_overlong_byte", "\xE0\x9F", "\xE0", Ending::before_the_next_byte},
        KeyCase{"e0_third_byte_below_the_second_range", "\xE0\xA0\x80", "\xE0\xA0\x80", Ending::whole},
        KeyCase{"surrogate_after_ed", "\xED\xA0", "\xED", Ending::before_the_next_byte},
        KeyCase{"last_before_the_surrogates", "\xED\x9F\xBF", "\xED\x9F\xBF", Ending::whole},
        KeyCase{"three_bytes_after_e1", "\xE1\x80\x80", "\xE1\x80\x80", Ending::whole},
        KeyCase{"three_bytes_after_ef", "\xEF\xBC\xA1", "\xEF\xBC\xA1", Ending::whole},
        KeyCase{"third_byte_not_a_continuation",
                "\xE2\x82"
                "A",
                "\xE2\x82", Ending::before_the_next_byte},
        KeyCase{"third_byte_above_continuations", "\xE2\x82\xC0", "\xE2\x82", Ending::before_the_next_byte},
        KeyCase{"four_bytes", "\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80", Ending::whole},
        KeyCase{"four_bytes_then_a_letter", "\xF0\x9F\x98\x80x", "\xF0\x9F\x98\x80", Ending::whole},
        KeyCase{"f0_then_an_overlong_byte", "\xF0\x8F", "\xF0", Ending::before_the_next_byte},
        KeyCase{"f0_later_bytes_below_the_second_range", "\xF0\x90\x80\x80", "\xF0\x90\x80\x80", Ending::whole},
        KeyCase{"four_bytes_after_f1", "\xF1\x80\x80\x80", "\xF1\x80\x80\x80", Ending::whole},
        KeyCase{"four_bytes_after_f3", "\xF3\xA0\x80\x81", "\xF3\xA0\x80\x81", Ending::whole},
        KeyCase{"last_character", "\xF4\x8F\xBF\xBF", "\xF4\x8F\xBF\xBF", Ending::whole},
        KeyCase{"beyond_the_last_character", "\xF4\x90", "\xF4", Ending::before_the_next_byte},
        KeyCase{"overlong_lead_c0", "\xC0\x80", "\xC0", Ending::whole},
        KeyCase{"overlong_lead_c1", "\xC1\xBF", "\xC1", Ending::whole},
        KeyCase{"no_lead_f5", "\xF5\x80", "\xF5", Ending::whole},
        KeyCase{"no_lead_ff", "\xFF\x80", "\xFF", Ending::whole},
        KeyCase{"stray_continuation_byte", "\xA9x", "\xA9", Ending::whole},
        KeyCase{"single_byte_letter_then_enter", "\xE7\r", "\xE7", Ending::whole, KeyEncoding::single_byte},
        KeyCase{"single_byte_letters_that_read_as_utf8", "\xC9\xBA", "\xC9", Ending::whole, KeyEncoding::single_byte}),
    testing::PrintToStringParamName());

INSTANTIATE_TEST_SUITE_P(
    EscapeSequences, OneKey,
    testing::Values(
        KeyCase{"lone_escape", esc, esc, Ending::by_the_deadline},
        KeyCase{"alt_and_a_letter", esc + "x", esc + "x", Ending::whole},
        KeyCase{"alt_and_a_letter_then_another", esc + "xy", esc + "x", Ending::whole},
        KeyCase{"alt_and_an_accented_letter", esc + "\xC3\xA9", esc + "\xC3\xA9", Ending::whole},
        KeyCase{"alt_and_a_lead_byte_then_a_letter", esc + "\xC3x", esc + "\xC3", Ending::before_the_next_byte},
        KeyCase{"single_byte_alt_and_a_letter", esc + "\xE9", esc + "\xE9", Ending::whole, KeyEncoding::single_byte},
        KeyCase{"single_byte_alt_and_a_letter_then_a_letter", esc + "\xC3\xA9", esc + "\xC3", Ending::whole,
                KeyEncoding::single_byte},
        KeyCase{"arrow", csi + "A", csi + "A", Ending::whole},
        KeyCase{"single_byte_arrow", csi + "A", csi + "A", Ending::whole, KeyEncoding::single_byte},
        KeyCase{"two_arrows", csi + "A" + csi + "B", csi + "A", Ending::whole},
        KeyCase{"introducer_alone", csi, csi, Ending::by_the_deadline},
        KeyCase{"function_key", csi + "15~", csi + "15~", Ending::whole},
        KeyCase{"function_key_then_a_letter", csi + "15~x", csi + "15~", Ending::whole},
        KeyCase{"function_key_cut", csi + "15", csi + "15", Ending::by_the_deadline},
        KeyCase{"modified_arrow", csi + "1;5A", csi + "1;5A", Ending::whole},
        KeyCase{"final_at_sign", csi + "1@", csi + "1@", Ending::whole},
        KeyCase{"intermediate_byte", csi + "2 q", csi + "2 q", Ending::whole},
        KeyCase{"introducer_then_delete", csi + "\x7f", csi, Ending::before_the_next_byte},
        KeyCase{"parameters_then_enter", csi + "1;5\r", csi + "1;5", Ending::before_the_next_byte},
        KeyCase{"introducer_then_a_control_below_intermediates", csi + "\x1f", csi, Ending::before_the_next_byte},
        KeyCase{"introducer_then_an_arrow", csi + csi + "B", csi, Ending::before_the_next_byte},
        KeyCase{"sgr_mouse_report", csi + "<0;12;5M", csi + "<0;12;5M", Ending::whole},
        KeyCase{"parameter_then_m_is_no_mouse_report", csi + "1Mxyz", csi + "1M", Ending::whole},
        KeyCase{"longest_sequence_with_its_final", csi + std::string(31, '1') + "A", csi + std::string(31, '1') + "A",
                Ending::whole},
        KeyCase{"longer_than_any_sequence", csi + std::string(40, '1'), csi + std::string(32, '1'), Ending::whole},
        KeyCase{"linux_console_f1", csi + "[A", csi + "[A", Ending::whole},
        KeyCase{"linux_console_f5", csi + "[E", csi + "[E", Ending::whole},
        KeyCase{"linux_console_f1_then_a_letter", csi + "[Ax", csi + "[A", Ending::whole},
        KeyCase{"linux_console_cut", csi + "[", csi + "[", Ending::by_the_deadline},
        KeyCase{"linux_console_then_enter", csi + "[\r", csi + "[", Ending::before_the_next_byte},
        KeyCase{"x10_mouse_report", csi + "M !!", csi + "M !!", Ending::whole},
        KeyCase{"x10_mouse_report_of_any_bytes", csi + "M" + std::string("\x00\xFF\x1b", 3) + "x",
                csi + "M" + std::string("\x00\xFF\x1b", 3), Ending::whole},
        KeyCase{"x10_mouse_report_cut", csi + "M\x20\x21", csi + "M\x20\x21", Ending::by_the_deadline},
        KeyCase{"application_mode_arrow", ss3 + "A", ss3 + "A", Ending::whole},
        KeyCase{"application_mode_f1", ss3 + "P", ss3 + "P", Ending::whole},
        KeyCase{"application_mode_tilde", ss3 + "~x", ss3 + "~", Ending::whole},
        KeyCase{"application_mode_space", ss3 + " ", ss3 + " ", Ending::whole},
        KeyCase{"application_mode_introducer_alone", ss3, ss3, Ending::by_the_deadline},
        KeyCase{"application_mode_introducer_then_enter", ss3 + "\r", ss3, Ending::before_the_next_byte},
        KeyCase{"application_mode_introducer_then_delete", ss3 + "\x7f", ss3, Ending::before_the_next_byte},
        KeyCase{"ss3_with_a_modifier", ss3 + "2P", ss3 + "2P", Ending::whole},
        KeyCase{"ss3_with_two_parameters", ss3 + "1;5Qx", ss3 + "1;5Q", Ending::whole},
        KeyCase{"ss3_modifier_cut", ss3 + "1;5", ss3 + "1;5", Ending::by_the_deadline},
        KeyCase{"ss3_modifier_then_enter", ss3 + "2\r", ss3 + "2", Ending::before_the_next_byte},
        KeyCase{"ss3_longer_than_any_sequence", ss3 + std::string(40, '5'), ss3 + std::string(32, '5'), Ending::whole},
        KeyCase{"alt_and_escape", esc + esc, esc + esc, Ending::by_the_deadline},
        KeyCase{"alt_and_an_arrow", esc + csi + "A", esc + csi + "A", Ending::whole},
        KeyCase{"alt_and_a_function_key", esc + csi + "11~", esc + csi + "11~", Ending::whole},
        KeyCase{"alt_and_an_application_mode_key", esc + ss3 + "P", esc + ss3 + "P", Ending::whole},
        KeyCase{"alt_and_escape_then_a_letter", esc + esc + "x", esc + esc, Ending::before_the_next_byte},
        KeyCase{"three_escapes", esc + esc + esc, esc + esc, Ending::before_the_next_byte},
        KeyCase{"longest_key", esc + csi + std::string(40, ';'), esc + csi + std::string(32, ';'), Ending::whole}),
    testing::PrintToStringParamName());

// The reader keeps a key's bytes in an array of the longest key's size.
TEST(KeyGrammar, TheLongestKeyIsTheLongestAnyFormTakes)
{
    const std::string longest = esc + csi + std::string(40, '1');
    EXPECT_EQ(first_key(longest, KeyEncoding::utf8).key.size(), console::longest_key);
}

// The deadline of a key's rest: its nanoseconds carried into the seconds
// wherever in a second the key's first byte came.
struct DeadlineCase {
    timespec now;
    int milliseconds;
    timespec deadline;
};

TEST(KeyDeadline, CarriesTheNanosecondsIntoTheSeconds)
{
    const DeadlineCase cases[] = {
        {{7, 0}, 150, {7, 150000000}},         {{7, 849999999}, 150, {7, 999999999}},
        {{7, 850000000}, 150, {8, 0}},         {{7, 999999999}, 150, {8, 149999999}},
        {{7, 900000000}, 1150, {9, 50000000}}, {{7, 100000000}, 2000, {9, 100000000}},
    };
    for (const DeadlineCase &c : cases) {
        SCOPED_TRACE(std::to_string(c.now.tv_sec) + " s " + std::to_string(c.now.tv_nsec) + " ns + " +
                     std::to_string(c.milliseconds) + " ms");
        const timespec deadline = console::time_after(c.now, c.milliseconds);
        EXPECT_EQ(deadline.tv_sec, c.deadline.tv_sec);
        EXPECT_EQ(deadline.tv_nsec, c.deadline.tv_nsec);
    }
}

// Rounded up, so that a poll never ends before the deadline; nothing left once it has passed.
TEST(KeyDeadline, MillisecondsLeftAreRoundedUpAndNeverBelowZero)
{
    const struct {
        timespec deadline, now;
        int left;
    } cases[] = {
        {{8, 0}, {7, 850000000}, 150}, {{8, 0}, {7, 999000001}, 1},   {{8, 0}, {7, 998999999}, 2},
        {{9, 5}, {8, 10}, 1000},       {{8, 0}, {8, 0}, 0},           {{8, 0}, {8, 1}, 0},
        {{8, 0}, {9, 0}, 0},           {{8, 500}, {7, 999999999}, 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::to_string(c.now.tv_sec) + " s " + std::to_string(c.now.tv_nsec) + " ns");
        EXPECT_EQ(console::milliseconds_until(c.deadline, c.now), c.left);
    }
}

// From every point of a second, the deadline is the whole rest-of-key time away.
TEST(KeyDeadline, IsTheSameTimeAwayFromAnyPointOfASecond)
{
    for (long nanoseconds = 0; nanoseconds < 1000000000L; nanoseconds += 999983) {
        const timespec now{41, nanoseconds};
        const timespec deadline = console::time_after(now, 150);
        ASSERT_LT(deadline.tv_nsec, 1000000000L) << nanoseconds;
        ASSERT_EQ(console::milliseconds_until(deadline, now), 150) << nanoseconds;
    }
}

} // namespace
