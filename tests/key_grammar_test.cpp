// What one key is, with no terminal: the bytes a pause takes for one key out of
// what was typed, as the reader tells the grammar byte by byte, and how the key
// ended; and the deadline of a key's next byte, from any "now".
#include "key_grammar.h"

#include <ostream>
#include <string>

#include <gtest/gtest.h>

namespace console {

// GoogleTest looks PrintTo up through the namespace of its argument's type, so this overload has
// to stand in console; in the unnamed namespace below it would not be found for a KeySoFar.
void PrintTo(KeySoFar so_far, std::ostream *out)
{
    // There is no default on purpose of coverage: a compiler that checks enum switches can then
    // point out an enumerator added without its text. A value outside the enumeration prints
    // nothing.
    switch (so_far) {
    case KeySoFar::whole:
        *out << "whole";
        break;
    case KeySoFar::needs_more:
        *out << "needs_more";
        break;
    case KeySoFar::needs_release:
        *out << "needs_release";
        break;
    case KeySoFar::ended_before_last:
        *out << "ended_before_last";
        break;
    case KeySoFar::no_key:
        *out << "no_key";
        break;
    }
}

} // namespace console

namespace {

using console::KeyEncoding;
using console::KeySoFar;

// How a key ends: whole; cut by the deadline, what was typed having run out
// while the grammar still asked for more; still waiting for a mouse button's
// release when what was typed ran out; or before the bytes that follow it,
// which are held back as the start of the next key. Or no key came: what was
// typed were reports that are no key.
enum class Ending { whole, by_the_deadline, waiting_for_the_release, before_the_next_bytes, no_key_yet };

// One row of the tables below, filled by position, so the order of the fields is part of every
// row. The encoding stands last because it has a default, which lets the UTF-8 rows leave it out.
struct KeyCase {
    // Becomes the last part of the test's name, so it must be unique within its instantiation and
    // hold nothing but letters, digits and underscores.
    const char *name;
    // A row with a zero byte in it must give std::string a length, as
    // x10_mouse_report_of_any_bytes does with 3; built from the bare literal, the string would end
    // at that byte.
    std::string typed;
    std::string key; // the bytes taken for the first key, after any reports that are no key
    Ending ending;
    KeyEncoding encoding = KeyEncoding::utf8;
};

// Serves two readers: failure messages, and PrintToStringParamName, which makes the test's name
// from what is printed here. Printing the typed bytes as well would give names GoogleTest does not
// accept.
void PrintTo(const KeyCase &key, std::ostream *out)
{
    *out << key.name;
}

// As the reader tells it: one byte more each time, until the key is whole or
// ends; after a report that is no key, a new key from the bytes after it.
struct Taken {
    // Cut out of what was typed, not asked of the grammar, so a wrong count of held-back bytes
    // shows up as a key that is too long or too short.
    std::string key;
    Ending ending;
};

// Feeds the typed bytes to a grammar and cuts the first key out by position. For a wheel's turn
// then x, ESC [ M ` ! ! x, the sixth byte completes a report that is no key: key_start and count
// become 6, a new grammar gets the x as the seventh byte, and the key is typed.substr(6, 1), "x".
// No clock runs here: the end of the typed bytes stands for the deadline.
Taken first_key(const std::string &typed, KeyEncoding encoding)
{
    console::KeyGrammar grammar(encoding);
    // Starting from no_key makes an empty input end as no_key_yet, the same answer as when reports
    // alone were typed.
    KeySoFar so_far = KeySoFar::no_key;
    // Index in typed of the current key's first byte; it moves forward past each report that is no
    // key.
    std::size_t key_start = 0;
    // Counts the bytes given so far, the current one included, so the current byte is at count - 1
    // and a key that ends with it is count - key_start long.
    for (std::size_t count = 1; count <= typed.size(); ++count) {
        // Where char is signed, a byte such as 0xC3 would be negative; the cast hands it over as
        // 195.
        so_far = grammar.add(static_cast<unsigned char>(typed[count - 1]));
        // Returns at once, leaving later bytes ungiven: of "ab" the b is not looked at, and the
        // key is "a".
        if (so_far == KeySoFar::whole)
            return {typed.substr(key_start, count - key_start), Ending::whole};
        // In both cases the grammar may hold bytes that belong to the next key. For 0xC3 then a,
        // the answer comes at count 2 with "a" held back, so the key is 2 - 1 - 0 = 1 byte long.
        // More than one byte can be held: after a six-byte press, an arrow's ESC [ might still
        // open another mouse report, so the press ends at the A, with count 9, three bytes held
        // and a key of 9 - 3 = 6.
        if (so_far == KeySoFar::ended_before_last || so_far == KeySoFar::no_key) {
            // What starts the next key is what was typed after this one.
            const std::string next(reinterpret_cast<const char *>(grammar.next_key_start()), grammar.next_key_length());
            // The held-back bytes must be the very last ones given, unchanged, or the positions
            // worked out from their number mean nothing. They cannot outnumber count, since the
            // subtraction is unsigned and would wrap. EXPECT is used because ASSERT returns
            // without a value, which a function returning Taken does not allow.
            EXPECT_EQ(typed.substr(count - next.size(), next.size()), next);
            if (so_far == KeySoFar::ended_before_last)
                return {typed.substr(key_start, count - next.size() - key_start), Ending::before_the_next_bytes};
            // A grammar follows a single key, so the next one starts with fresh state. The
            // held-back bytes were copied into next beforehand, and are given again from typed
            // rather than carried over.
            grammar = console::KeyGrammar(encoding);
            // Moves to the first held-back byte, or past the report if none is held. The report
            // must have used up at least one byte: were all of them handed back, key_start would
            // stay put and the loop would go over the same bytes without end.
            key_start = count - next.size();
            // The loop's own increment follows, so the next byte given is typed[key_start], the
            // first of the new key.
            count = key_start;
        }
    }
    // What was typed has run out, and the last answer tells what the reader would still be waiting
    // for. Keys that were whole or ended early have returned above, which leaves needs_more for
    // the default branch.
    switch (so_far) {
    case KeySoFar::needs_release:
        return {typed.substr(key_start), Ending::waiting_for_the_release};
    case KeySoFar::no_key:
        // The key is empty here: no_key with bytes held back would have sent the loop round again,
        // so key_start equals typed.size(), a position from which substr gives an empty string.
        return {typed.substr(key_start), Ending::no_key_yet};
    default:
        return {typed.substr(key_start), Ending::by_the_deadline};
    }
}

// Adds nothing to GoogleTest's parameterised fixture; it is the common name under which the tables
// below run through one test body.
class OneKey : public testing::TestWithParam<KeyCase> {};

// Checks the bytes and the ending separately, as the same bytes can end in different ways: an X10
// press alone waits for its release, but the same press followed by a letter ends before the next
// bytes.
TEST_P(OneKey, IsTakenAndEndsAsTerminalsSendIt)
{
    const KeyCase &key = GetParam();
    const Taken taken = first_key(key.typed, key.encoding);
    // Both sides are compared in GoogleTest's printed form, where control bytes become escapes, so
    // a failure shows ESC as text instead of sending it to the terminal.
    EXPECT_EQ(testing::PrintToString(taken.key), testing::PrintToString(key.key));
    // The casts give plain numbers, which the message below translates. Those numbers are the
    // enumerators' positions in Ending, so reordering it means changing the message too.
    EXPECT_EQ(static_cast<int>(taken.ending), static_cast<int>(key.ending))
        << "0: whole, 1: by the deadline, 2: waiting for the release, 3: before the next bytes, 4: no key yet";
}

// The three strings are built in the order they stand, and csi and ss3 read esc, so esc has to
// come first.
const std::string esc = "\x1b";
const std::string csi = esc + "[";
const std::string ss3 = esc + "O";

// Many rows sit on the edges of UTF-8. After E0, 9F is refused as a second byte but A0 is taken;
// after ED, 9F is taken but A0 refused; F0 and F4 have such limits at 90 and 8F. The limit is the
// second byte's alone: E0 A0 80 is whole though 80 is below A0. Bytes that start no character,
// such as C0, F5 or a stray A9, are whole by themselves. "\xC3" and "a" are separate literals
// because a hex escape would take in the a as a further digit.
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
                "\xC3", Ending::before_the_next_bytes},
        KeyCase{"three_bytes", "\xE2\x82\xAC", "\xE2\x82\xAC", Ending::whole},
        KeyCase{"three_bytes_cut", "\xE2\x82", "\xE2\x82", Ending::by_the_deadline},
        KeyCase{"three_bytes_after_e0", "\xE0\xA4\x85", "\xE0\xA4\x85", Ending::whole},
        KeyCase{"e0_then_an_overlong_byte", "\xE0\x9F", "\xE0", Ending::before_the_next_bytes},
        KeyCase{"e0_third_byte_below_the_second_range", "\xE0\xA0\x80", "\xE0\xA0\x80", Ending::whole},
        KeyCase{"surrogate_after_ed", "\xED\xA0", "\xED", Ending::before_the_next_bytes},
        KeyCase{"last_before_the_surrogates", "\xED\x9F\xBF", "\xED\x9F\xBF", Ending::whole},
        KeyCase{"three_bytes_after_e1", "\xE1\x80\x80", "\xE1\x80\x80", Ending::whole},
        KeyCase{"three_bytes_after_ef", "\xEF\xBC\xA1", "\xEF\xBC\xA1", Ending::whole},
        KeyCase{"third_byte_not_a_continuation",
                "\xE2\x82"
                "A",
                "\xE2\x82", Ending::before_the_next_bytes},
        KeyCase{"third_byte_above_continuations", "\xE2\x82\xC0", "\xE2\x82", Ending::before_the_next_bytes},
        KeyCase{"four_bytes", "\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80", Ending::whole},
        KeyCase{"four_bytes_then_a_letter", "\xF0\x9F\x98\x80x", "\xF0\x9F\x98\x80", Ending::whole},
        KeyCase{"f0_then_an_overlong_byte", "\xF0\x8F", "\xF0", Ending::before_the_next_bytes},
        KeyCase{"f0_later_bytes_below_the_second_range", "\xF0\x90\x80\x80", "\xF0\x90\x80\x80", Ending::whole},
        KeyCase{"four_bytes_after_f1", "\xF1\x80\x80\x80", "\xF1\x80\x80\x80", Ending::whole},
        KeyCase{"four_bytes_after_f3", "\xF3\xA0\x80\x81", "\xF3\xA0\x80\x81", Ending::whole},
        KeyCase{"last_character", "\xF4\x8F\xBF\xBF", "\xF4\x8F\xBF\xBF", Ending::whole},
        KeyCase{"beyond_the_last_character", "\xF4\x90", "\xF4", Ending::before_the_next_bytes},
        KeyCase{"overlong_lead_c0", "\xC0\x80", "\xC0", Ending::whole},
        KeyCase{"overlong_lead_c1", "\xC1\xBF", "\xC1", Ending::whole},
        KeyCase{"no_lead_f5", "\xF5\x80", "\xF5", Ending::whole},
        KeyCase{"no_lead_ff", "\xFF\x80", "\xFF", Ending::whole},
        KeyCase{"stray_continuation_byte", "\xA9x", "\xA9", Ending::whole},
        KeyCase{"single_byte_letter_then_enter", "\xE7\r", "\xE7", Ending::whole, KeyEncoding::single_byte},
        KeyCase{"single_byte_letters_that_read_as_utf8", "\xC9\xBA", "\xC9", Ending::whole, KeyEncoding::single_byte}),
    testing::PrintToStringParamName());

// An escape alone may still grow into a longer key, so it ends by the deadline. A sequence is cut
// off at 32 bytes after its introducer: 31 digits and the final A just fit, while of 40 digits 32
// are taken. A control byte inside a sequence ends it and is held back, but the three bytes after
// an X10 introducer are data, so even ESC among them belongs to the report. With a parameter
// before the M, as in 1M, no such bytes follow and the key is whole at the M.
INSTANTIATE_TEST_SUITE_P(
    EscapeSequences, OneKey,
    testing::Values(
        KeyCase{"lone_escape", esc, esc, Ending::by_the_deadline},
        KeyCase{"alt_and_a_letter", esc + "x", esc + "x", Ending::whole},
        KeyCase{"alt_and_a_letter_then_another", esc + "xy", esc + "x", Ending::whole},
        KeyCase{"alt_and_an_accented_letter", esc + "\xC3\xA9", esc + "\xC3\xA9", Ending::whole},
        KeyCase{"alt_and_a_lead_byte_then_a_letter", esc + "\xC3x", esc + "\xC3", Ending::before_the_next_bytes},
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
        KeyCase{"introducer_then_delete", csi + "\x7f", csi, Ending::before_the_next_bytes},
        KeyCase{"parameters_then_enter", csi + "1;5\r", csi + "1;5", Ending::before_the_next_bytes},
        KeyCase{"introducer_then_a_control_below_intermediates", csi + "\x1f", csi, Ending::before_the_next_bytes},
        KeyCase{"introducer_then_an_arrow", csi + csi + "B", csi, Ending::before_the_next_bytes},
        KeyCase{"sgr_mouse_report", csi + "<0;12;5M", csi + "<0;12;5M", Ending::waiting_for_the_release},
        KeyCase{"parameter_then_m_is_no_mouse_report", csi + "1Mxyz", csi + "1M", Ending::whole},
        KeyCase{"longest_sequence_with_its_final", csi + std::string(31, '1') + "A", csi + std::string(31, '1') + "A",
                Ending::whole},
        KeyCase{"longer_than_any_sequence", csi + std::string(40, '1'), csi + std::string(32, '1'), Ending::whole},
        KeyCase{"linux_console_f1", csi + "[A", csi + "[A", Ending::whole},
        KeyCase{"linux_console_f5", csi + "[E", csi + "[E", Ending::whole},
        KeyCase{"linux_console_f1_then_a_letter", csi + "[Ax", csi + "[A", Ending::whole},
        KeyCase{"linux_console_cut", csi + "[", csi + "[", Ending::by_the_deadline},
        KeyCase{"linux_console_then_enter", csi + "[\r", csi + "[", Ending::before_the_next_bytes},
        KeyCase{"x10_mouse_report", csi + "M !!", csi + "M !!", Ending::waiting_for_the_release},
        KeyCase{"x10_mouse_report_of_any_bytes", csi + "M" + std::string("\x00\xFF\x1b", 3) + "x",
                csi + "M" + std::string("\x00\xFF\x1b", 3), Ending::whole},
        KeyCase{"x10_mouse_report_cut", csi + "M\x20\x21", csi + "M\x20\x21", Ending::by_the_deadline},
        KeyCase{"ss3_arrow", ss3 + "A", ss3 + "A", Ending::whole},
        KeyCase{"ss3_f1", ss3 + "P", ss3 + "P", Ending::whole},
        KeyCase{"ss3_tilde", ss3 + "~x", ss3 + "~", Ending::whole},
        KeyCase{"ss3_space", ss3 + " ", ss3 + " ", Ending::whole},
        KeyCase{"ss3_introducer_alone", ss3, ss3, Ending::by_the_deadline},
        KeyCase{"ss3_introducer_then_enter", ss3 + "\r", ss3, Ending::before_the_next_bytes},
        KeyCase{"ss3_introducer_then_delete", ss3 + "\x7f", ss3, Ending::before_the_next_bytes},
        KeyCase{"ss3_with_a_modifier", ss3 + "2P", ss3 + "2P", Ending::whole},
        KeyCase{"ss3_with_two_parameters", ss3 + "1;5Qx", ss3 + "1;5Q", Ending::whole},
        KeyCase{"ss3_modifier_cut", ss3 + "1;5", ss3 + "1;5", Ending::by_the_deadline},
        KeyCase{"ss3_modifier_then_enter", ss3 + "2\r", ss3 + "2", Ending::before_the_next_bytes},
        KeyCase{"ss3_longer_than_any_sequence", ss3 + std::string(40, '5'), ss3 + std::string(32, '5'), Ending::whole},
        KeyCase{"alt_and_escape", esc + esc, esc + esc, Ending::by_the_deadline},
        KeyCase{"alt_and_an_arrow", esc + csi + "A", esc + csi + "A", Ending::whole},
        KeyCase{"alt_and_a_function_key", esc + csi + "11~", esc + csi + "11~", Ending::whole},
        KeyCase{"alt_and_an_ss3_key", esc + ss3 + "P", esc + ss3 + "P", Ending::whole},
        KeyCase{"alt_and_escape_then_a_letter", esc + esc + "x", esc + esc, Ending::before_the_next_bytes},
        KeyCase{"three_escapes", esc + esc + esc, esc + esc, Ending::before_the_next_bytes},
        KeyCase{"longest_key", esc + csi + std::string(40, ';'), esc + csi + std::string(32, ';'), Ending::whole}),
    testing::PrintToStringParamName());

// A mouse click is its press, any motion (a drag) and its release, whichever
// form the terminal sends; a report that presses nothing is a key of its own.
// X10 reports carry each number + 32 in a byte: ` ` the first button's press,
// `#` a release, `@` a motion with the first button held, `` ` `` a wheel's turn.
const std::string x10_press = csi + "M !!";
// `#` is 35, so the number is 3, which names no button: a press with `"`, number 2, ends with this
// same release. A held Ctrl adds 16 to both reports, giving `0` (48 - 32 = 16) for the press and
// `3` (51 - 32 = 19) for the release.
const std::string x10_release = csi + "M#!!";
// The numbers are decimal here, button, column and row, with no 32 added to them. A motion adds 32
// to the button's number, so 32 is a drag with the first button and 35 a motion with none held; 64
// and 65 are the wheel.
const std::string sgr_press = csi + "<0;12;5M";
// Differs from the press in its last byte alone: the small m marks the release, and the button
// keeps its number.
const std::string sgr_release = csi + "<0;12;5m";

// After a press, mouse and focus reports join the key until a release, and anything else is held
// back whole for the next key. The first release ends the click, even with a second button still
// down. The urxvt form has no `<` and adds 32 to the button's number: 32 is a press, 35 a release,
// 96 (64 + 32) the wheel and 67 (35 + 32) a motion. It takes three numbers, the first at least 32,
// so 35;5M and 1;2;3M are ordinary keys. Reports with an empty number or a twenty-digit button
// also count as ordinary keys.
INSTANTIATE_TEST_SUITE_P(
    MouseClicks, OneKey,
    testing::Values(
        KeyCase{"x10_click", x10_press + x10_release, x10_press + x10_release, Ending::whole},
        KeyCase{"x10_click_then_a_letter", x10_press + x10_release + "x", x10_press + x10_release, Ending::whole},
        KeyCase{"x10_drag", x10_press + csi + "M@\"!" + csi + "M@#\"" + x10_release,
                x10_press + csi + "M@\"!" + csi + "M@#\"" + x10_release, Ending::whole},
        KeyCase{"x10_release_cut", x10_press + csi + "M#", x10_press + csi + "M#", Ending::by_the_deadline},
        KeyCase{"x10_press_then_a_letter", x10_press + "x", x10_press, Ending::before_the_next_bytes},
        KeyCase{"x10_press_then_an_arrow", x10_press + csi + "A", x10_press, Ending::before_the_next_bytes},
        KeyCase{"x10_press_then_alt_and_escape", x10_press + esc + esc + "x", x10_press, Ending::before_the_next_bytes},
        KeyCase{"x10_press_then_a_character", x10_press + "\xC3\xA9", x10_press, Ending::before_the_next_bytes},
        KeyCase{"x10_ctrl_click", csi + "M0!!" + csi + "M3!!", csi + "M0!!" + csi + "M3!!", Ending::whole},
        KeyCase{"x10_right_button_click", csi + "M\"!!" + x10_release + "x", csi + "M\"!!" + x10_release,
                Ending::whole},
        KeyCase{"x10_wheel", csi + "M`!!x", "x", Ending::whole},
        KeyCase{"x10_release_alone", x10_release + "x", "x", Ending::whole},
        KeyCase{"x10_motion_alone", csi + "MC!!x", "x", Ending::whole},
        KeyCase{"x10_motions_then_a_click", csi + "MC!!" + csi + "MC\"!" + x10_press + x10_release,
                x10_press + x10_release, Ending::whole},
        KeyCase{"sgr_click", sgr_press + sgr_release, sgr_press + sgr_release, Ending::whole},
        KeyCase{"sgr_click_then_a_letter", sgr_press + sgr_release + "x", sgr_press + sgr_release, Ending::whole},
        KeyCase{"sgr_drag", sgr_press + csi + "<32;13;5M" + csi + "<32;14;6M" + csi + "<0;14;6m",
                sgr_press + csi + "<32;13;5M" + csi + "<32;14;6M" + csi + "<0;14;6m", Ending::whole},
        KeyCase{"sgr_wheel", csi + "<65;12;5Mx", "x", Ending::whole},
        KeyCase{"sgr_wheel_as_two_reports", csi + "<64;12;5M" + csi + "<64;12;5M", "", Ending::no_key_yet},
        KeyCase{"sgr_wheel_as_a_press_and_a_release", csi + "<65;12;5M" + csi + "<65;12;5mx", "x", Ending::whole},
        KeyCase{"sgr_motion_alone", csi + "<35;12;5Mx", "x", Ending::whole},
        KeyCase{"sgr_motions_alone", csi + "<35;12;5M" + csi + "<35;13;6M", "", Ending::no_key_yet},
        KeyCase{"sgr_release_alone", sgr_release + "x", "x", Ending::whole},
        KeyCase{"sgr_second_button_pressed_while_the_first_is_held",
                sgr_press + csi + "<2;12;5M" + sgr_release + csi + "<2;12;5m",
                sgr_press + csi + "<2;12;5M" + sgr_release, Ending::whole},
        KeyCase{"sgr_focus_lost_and_gained_in_a_click", sgr_press + csi + "O" + csi + "I" + sgr_release,
                sgr_press + csi + "O" + csi + "I" + sgr_release, Ending::whole},
        KeyCase{"sgr_empty_button", csi + "<;12;5Mx", csi + "<;12;5M", Ending::whole},
        KeyCase{"sgr_empty_column", csi + "<0;;5Mx", csi + "<0;;5M", Ending::whole},
        KeyCase{"sgr_empty_row", csi + "<0;12;Mx", csi + "<0;12;M", Ending::whole},
        KeyCase{"sgr_button_of_twenty_digits", csi + "<" + std::string(20, '9') + ";12;5Mx",
                csi + "<" + std::string(20, '9') + ";12;5M", Ending::whole},
        KeyCase{"sgr_press_then_a_report_longer_than_any_sequence", sgr_press + csi + "<" + std::string(40, '1'),
                sgr_press, Ending::before_the_next_bytes},
        KeyCase{"sgr_press_then_a_function_key", sgr_press + csi + "15~", sgr_press, Ending::before_the_next_bytes},
        KeyCase{"sgr_press_then_a_modified_key", sgr_press + csi + "1;5M", sgr_press, Ending::before_the_next_bytes},
        KeyCase{"sgr_press_then_a_report_of_four_numbers", sgr_press + csi + "<0;1;2;3m", sgr_press,
                Ending::before_the_next_bytes},
        KeyCase{"sgr_press_then_the_longest_report", sgr_press + esc + csi + std::string(40, ';'), sgr_press,
                Ending::before_the_next_bytes},
        KeyCase{"urxvt_click", csi + "32;12;5M" + csi + "35;12;5M", csi + "32;12;5M" + csi + "35;12;5M", Ending::whole},
        KeyCase{"urxvt_press_held", csi + "32;12;5M", csi + "32;12;5M", Ending::waiting_for_the_release},
        KeyCase{"urxvt_wheel", csi + "96;12;5Mx", "x", Ending::whole},
        KeyCase{"urxvt_motion_alone", csi + "67;12;5Mx", "x", Ending::whole},
        KeyCase{"sequence_with_two_numbers_to_m_is_no_press", csi + "1;5Mx", csi + "1;5M", Ending::whole},
        KeyCase{"sequence_with_two_numbers_to_m_is_no_release", csi + "35;5Mx", csi + "35;5M", Ending::whole},
        KeyCase{"sgr_press_then_a_sequence_of_two_numbers_to_m", sgr_press + csi + "35;5M", sgr_press,
                Ending::before_the_next_bytes},
        KeyCase{"sequence_with_a_code_below_32_is_no_press", csi + "1;2;3Mx", csi + "1;2;3M", Ending::whole}),
    testing::PrintToStringParamName());

// Mouse mode 1005 sends a number past 95 (a column or row past 95) as two bytes
// of UTF-8; the raw bytes of X10 still read as one number each.
INSTANTIATE_TEST_SUITE_P(
    MouseReportsOfUtf8Numbers, OneKey,
    testing::Values(
        KeyCase{"utf8_click_at_column_100", csi + "M \xC2\x84!" + csi + "M#\xC2\x84!x",
                csi + "M \xC2\x84!" + csi + "M#\xC2\x84!", Ending::whole},
        KeyCase{"utf8_press_at_row_100", csi + "M !\xC2\x84", csi + "M !\xC2\x84", Ending::waiting_for_the_release},
        KeyCase{"utf8_press_of_button_8", csi + "M\xC2\xA0!!", csi + "M\xC2\xA0!!", Ending::waiting_for_the_release},
        KeyCase{"utf8_button_code_past_any_forms", csi + "M\xD0\xA0!!x", csi + "M\xD0\xA0!!", Ending::whole},
        KeyCase{"utf8_motion_at_column_2000", csi + "MC\xDF\x90!x", "x", Ending::whole},
        KeyCase{"utf8_click_at_column_100_single_byte", csi + "M \xC2\x84!" + csi + "M#\xC2\x84!",
                csi + "M \xC2\x84!" + csi + "M#\xC2\x84!", Ending::whole, KeyEncoding::single_byte},
        KeyCase{"raw_column_past_161_then_a_release", csi + "M \xC3!" + x10_release, csi + "M \xC3!" + x10_release,
                Ending::whole},
        KeyCase{"raw_row_past_161_then_a_letter", csi + "M !\xC3x", csi + "M !\xC3", Ending::before_the_next_bytes},
        KeyCase{"raw_row_past_161_cut", csi + "M !\xC3", csi + "M !\xC3", Ending::by_the_deadline},
        KeyCase{"raw_row_past_161_of_a_release_then_a_letter", csi + "M#!\xC3x", "x", Ending::whole},
        KeyCase{"raw_row_past_161_of_a_click_then_a_letter", x10_press + csi + "M#!\xC3x", x10_press + csi + "M#!\xC3",
                Ending::before_the_next_bytes},
        KeyCase{"raw_row_past_161_of_a_drag_then_a_release", x10_press + csi + "M@!\xC3" + x10_release,
                x10_press + csi + "M@!\xC3" + x10_release, Ending::whole}),
    testing::PrintToStringParamName());

// A terminal in focus mode (1004) reports the window's focus: no key.
INSTANTIATE_TEST_SUITE_P(
    FocusReports, OneKey,
    testing::Values(KeyCase{"focus_gained", csi + "I", "", Ending::no_key_yet},
                    KeyCase{"focus_lost_then_a_letter", csi + "Ox", "x", Ending::whole},
                    KeyCase{"focus_lost_and_gained_then_an_arrow", csi + "O" + csi + "I" + csi + "A", csi + "A",
                            Ending::whole},
                    KeyCase{"sequence_with_a_parameter_to_i_is_a_key", csi + "1Ix", csi + "1I", Ending::whole},
                    KeyCase{"alt_and_a_focus_report_is_a_key", esc + csi + "Ix", esc + csi + "I", Ending::whole}),
    testing::PrintToStringParamName());

// A bracketed paste is one key, whatever it holds, to its closing marker.
const std::string paste_start = csi + "200~";
// Has a meaning of its own only inside a paste; typed alone it is an ordinary whole sequence, as
// closing_marker_alone expects.
const std::string paste_end = csi + "201~";

// The cap of 32 bytes does not hold inside a paste, as the row of 100 letters shows. The search
// for the closing marker must start afresh at an ESC that breaks a partial match: in "a", ESC, ESC
// [201~ the second ESC is the marker's first byte, and in ESC [20 followed by a mouse press the
// match fails at the fifth byte. A paste without its full marker ends by the deadline.
INSTANTIATE_TEST_SUITE_P(
    BracketedPastes, OneKey,
    testing::Values(KeyCase{"paste", paste_start + "pasted text" + paste_end, paste_start + "pasted text" + paste_end,
                            Ending::whole},
                    KeyCase{"paste_then_a_letter", paste_start + "a" + paste_end + "x", paste_start + "a" + paste_end,
                            Ending::whole},
                    KeyCase{"empty_paste", paste_start + paste_end, paste_start + paste_end, Ending::whole},
                    KeyCase{"paste_of_escape_sequences",
                            paste_start + csi + "A" + esc + esc + csi + "20" + x10_press + paste_end,
                            paste_start + csi + "A" + esc + esc + csi + "20" + x10_press + paste_end, Ending::whole},
                    KeyCase{"paste_longer_than_any_report", paste_start + std::string(100, 'x') + paste_end,
                            paste_start + std::string(100, 'x') + paste_end, Ending::whole},
                    KeyCase{"paste_of_lines", paste_start + "1\r2\r" + paste_end, paste_start + "1\r2\r" + paste_end,
                            Ending::whole},
                    KeyCase{"paste_ending_in_escape", paste_start + "a" + esc + paste_end + "x",
                            paste_start + "a" + esc + paste_end, Ending::whole},
                    KeyCase{"paste_cut", paste_start + "pasted", paste_start + "pasted", Ending::by_the_deadline},
                    KeyCase{"paste_cut_in_its_closing_marker", paste_start + "a" + csi + "201",
                            paste_start + "a" + csi + "201", Ending::by_the_deadline},
                    KeyCase{"opening_marker_alone", paste_start, paste_start, Ending::by_the_deadline},
                    KeyCase{"closing_marker_alone", paste_end + "x", paste_end, Ending::whole},
                    KeyCase{"other_function_key_is_no_paste", csi + "20~x", csi + "20~", Ending::whole}),
    testing::PrintToStringParamName());

// The grammar keeps a report's bytes in an array of the longest key's size.
TEST(KeyGrammar, TheLongestKeyIsTheLongestAnyFormTakes)
{
    // Forty digits are more than the cap of 32, so the grammar and not the end of the input sets
    // the length: 1 for the Alt escape, 2 for the introducer and 32 after it make 35. Should the
    // cap grow to 40 or beyond, this string must grow with it. Pastes may be longer and are not
    // what the constant measures.
    const std::string longest = esc + csi + std::string(40, '1');
    EXPECT_EQ(first_key(longest, KeyEncoding::utf8).key.size(), console::longest_key);
}

// The deadline of a key's rest: its nanoseconds carried into the seconds
// wherever in a second the key's first byte came.
struct DeadlineCase {
    // Seconds, then nanoseconds, the latter from 0 to 999999999 as in a normal timespec.
    timespec now;
    // May be more than a second: 1150 has to add a whole second as well as a carry.
    int milliseconds;
    timespec deadline;
};

// The rows lie on both sides of the carry. With 150 ms added, 849999999 ns becomes 999999999 and
// stays in second 7, while 850000000 makes exactly a full second and becomes {8, 0}. For 1150 ms
// from {7, 900000000}, one second comes from the milliseconds and one from 900 + 150 = 1050, which
// gives {9, 50000000}.
TEST(KeyDeadline, CarriesTheNanosecondsIntoTheSeconds)
{
    const DeadlineCase cases[] = {
        {{7, 0}, 150, {7, 150000000}},         {{7, 849999999}, 150, {7, 999999999}},
        {{7, 850000000}, 150, {8, 0}},         {{7, 999999999}, 150, {8, 149999999}},
        {{7, 900000000}, 1150, {9, 50000000}}, {{7, 100000000}, 2000, {9, 100000000}},
    };
    for (const DeadlineCase &c : cases) {
        // The rows share one test, so the trace is what tells which of them failed.
        SCOPED_TRACE(std::to_string(c.now.tv_sec) + " s " + std::to_string(c.now.tv_nsec) + " ns + " +
                     std::to_string(c.milliseconds) + " ms");
        const timespec deadline = console::time_after(c.now, c.milliseconds);
        // timespec has no comparison of its own, so its two fields are compared one by one.
        EXPECT_EQ(deadline.tv_sec, c.deadline.tv_sec);
        EXPECT_EQ(deadline.tv_nsec, c.deadline.tv_nsec);
    }
}

// Rounded up, so that a poll never ends before the deadline; nothing left once it has passed.
TEST(KeyDeadline, MillisecondsLeftAreRoundedUpAndNeverBelowZero)
{
    // The deadline comes before now here, the other way round from DeadlineCase. Both have the
    // same type, so a row with the two swapped would still compile.
    const struct {
        timespec deadline, now;
        // Whole milliseconds, rounded up: 999999 ns left give 1, and 1000001 ns give 2. From {8,
        // 10} to {9, 5} the nanoseconds alone go down by 5, so a second must be borrowed:
        // 999999995 ns, rounded up to 1000.
        int left;
    } cases[] = {
        {{8, 0}, {7, 850000000}, 150}, {{8, 0}, {7, 999000001}, 1},   {{8, 0}, {7, 998999999}, 2},
        {{9, 5}, {8, 10}, 1000},       {{8, 0}, {8, 0}, 0},           {{8, 0}, {8, 1}, 0},
        {{8, 0}, {9, 0}, 0},           {{8, 500}, {7, 999999999}, 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::to_string(c.now.tv_sec) + " s " + std::to_string(c.now.tv_nsec) + " ns");
        // The zero for a passed deadline matters because poll takes a negative timeout as a wait
        // without end.
        EXPECT_EQ(console::milliseconds_until(c.deadline, c.now), c.left);
    }
}

// From every point of a second, the deadline is the whole rest-of-key time away.
TEST(KeyDeadline, IsTheSameTimeAwayFromAnyPointOfASecond)
{
    // The step is 17 ns short of a millisecond, so the 1001 points also shift within the
    // millisecond instead of falling at the same place in it. The carry begins between 849985550,
    // which gives 999985550, and 850985533, which gives second 42 and 985533 ns.
    for (long nanoseconds = 0; nanoseconds < 1000000000L; nanoseconds += 999983) {
        const timespec now{41, nanoseconds};
        const timespec deadline = console::time_after(now, 150);
        // Needed beside the next check, since a deadline left with too many nanoseconds could
        // still come out as 150 ms away. ASSERT stops at the first bad point, which spares a
        // message for each later one.
        ASSERT_LT(deadline.tv_nsec, 1000000000L) << nanoseconds;
        // The distance is exactly 150000000 ns, so rounding up must add nothing to it.
        ASSERT_EQ(console::milliseconds_until(deadline, now), 150) << nanoseconds;
    }
}

} // namespace
