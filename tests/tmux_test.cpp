// The programs in a real terminal emulator (tmux), started from a shell, typed at
// and read back as screen rows: what a person sees.
#include "programs.h"
#include "tmux_screen.h"

#include <algorithm>
#include <filesystem>
#include <thread>

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;
using dialogue::Program;
using tmux_screen::as_shown;
using tmux_screen::blank_from;
using tmux_screen::on_black;
using tmux_screen::yellow;

// Already converted for comparison with screen rows, so tests append it outside as_shown: only the
// program's own text still needs converting.
const std::string pause_message = as_shown(dialogue::pause_message);

// What tmux reports as running in the pane: the program, or the emulator that runs it.
std::string running(const std::string &program)
{
#ifdef PROGRAM_EMULATOR_NAME
    (void)program;
    // The newline is part of the value, since tests compare this whole string with
    // running_command(). Under an emulator the name is the same for each program, so the check
    // shows that a run is still going, not which program it is.
    return PROGRAM_EMULATOR_NAME "\n";
#else
    return program + "\n";
#endif
}

// A UTF-8 terminal, as most are: the programs' Windows-1252 letters read as the
// letters they stand for. The program is started by its name, from its folder.
class Screen : public tmux_screen::Screen {
public:
    // The path is split in two: a program at /b/add-two gives the base class the folder /b and
    // leaves add-two as the command to type. The locale goes to the base class as an environment
    // setting for the session.
    explicit Screen(const dialogue::Program &program, const std::string &locale = "LANG=C.UTF-8")
        : tmux_screen::Screen(TMUX_PATH, {locale}, std::filesystem::path(program.path).parent_path().string()),
          command_(std::filesystem::path(program.path).filename().string())
    {
    }
    // Types the command that starts the program, after the settings given, and
    // has the shell show its status once it ends.
    void start(const std::string &settings = "")
    {
        // With settings "TERM=dumb" and the command add-two, the line typed is "TERM=dumb add-two;
        // echo status=$?". The assignment holds for that one command. The semicolon makes echo run
        // even after a failure, so a row "status=0" proves both that the program ended and that it
        // succeeded.
        type_line((settings.empty() ? "" : settings + " ") + command_ + "; echo status=$?");
    }

private:
    std::string command_;
};

TEST(TerminalEmulator, GradeAverageClearsPaintsAndWaitsForAKey)
{
    const Program &program = dialogue::grade_average;
    Screen screen(program);
    // Leaves a known text on row 1, below the echoed command on row 0. Waiting for it ensures
    // there is something for the program's clear to remove.
    screen.type_line("echo text-before-the-run");
    ASSERT_TRUE(screen.wait_for_row(1, "text-before-the-run")) << screen.dump();
    screen.start();

    // The first prompt lands on the row the marker text held, so once it matches, the clear has
    // happened and the title above it has been written.
    ASSERT_TRUE(screen.wait_for_row(1, as_shown(program.prompts[0].text))) << screen.dump();
    auto rows = screen.rows();
    EXPECT_EQ(rows[0], as_shown(program.title)) << "the title stands on the top row";
    EXPECT_TRUE(blank_from(rows, 2)) << "what stood before is gone:\n" << screen.dump();
    const std::string title_row = screen.row_with_colours(0);
    EXPECT_NE(title_row.find(yellow), std::string::npos) << title_row;
    EXPECT_NE(title_row.find(on_black), std::string::npos) << title_row;

    const auto &prompts = program.prompts;
    // Each number waits for its prompt, so its echo follows that prompt on the same row. Typed too
    // early, it could appear elsewhere and break the row checks below.
    screen.type_line(prompts[0].number);
    ASSERT_TRUE(screen.wait_for_row(2, as_shown(prompts[1].text))) << screen.dump();
    screen.type_line(prompts[1].number);
    ASSERT_TRUE(screen.wait_for_row(3, as_shown(prompts[2].text))) << screen.dump();
    screen.type_line(prompts[2].number);
    ASSERT_TRUE(screen.wait_for_row(4, as_shown(program.result()) + pause_message)) << screen.dump();
    rows = screen.rows();
    // Row 0 is the title, so row 1 pairs with prompts[0], row 2 with prompts[1] and so on.
    for (std::size_t row = 1; row <= prompts.size(); ++row)
        EXPECT_EQ(rows[row], as_shown(prompts[row - 1].text + prompts[row - 1].number));
    EXPECT_NE(screen.row_with_colours(4).find(yellow + on_black + as_shown(program.result_label)), std::string::npos);

    // That nothing more appears cannot be waited for, so the test allows a fixed time. A program
    // that did not wait for the key would end and put the status on row 5.
    std::this_thread::sleep_for(300ms);
    EXPECT_TRUE(blank_from(screen.rows(), 5)) << "nothing after the pause message until a key:\n" << screen.dump();
    EXPECT_EQ(screen.running_command(), running(program.name));

    screen.press("x");
    ASSERT_TRUE(screen.wait_for_row(5, "status=0")) << screen.dump();
    // The shell's prompt must be drawn before its colours are read, or row 6 could still be empty.
    ASSERT_TRUE(screen.wait_for_row(6, "$")) << screen.dump();
    const std::string shell_row = screen.row_with_colours(6);
    EXPECT_NE(shell_row.find(yellow), std::string::npos) << "the colours outlast the run: " << shell_row;
    EXPECT_NE(shell_row.find(on_black), std::string::npos) << shell_row;
}

TEST(TerminalEmulator, AddTwoShowsTheSumThenTheSecondMessageAloneOnAClearedScreen)
{
    const Program &program = dialogue::add_two;
    Screen screen(program);
    screen.start();
    // Row 0 keeps the typed command. Had the program cleared first, this prompt would be on row 0.
    ASSERT_TRUE(screen.wait_for_row(1, as_shown(program.prompts[0].text))) << "no clear at the start:\n"
                                                                           << screen.dump();
    screen.type_line(program.prompts[0].number);
    ASSERT_TRUE(screen.wait_for_row(2, as_shown(program.prompts[1].text))) << screen.dump();
    screen.type_line(program.prompts[1].number);
    ASSERT_TRUE(screen.wait_for_row(3, as_shown(program.result()) + pause_message)) << screen.dump();
    EXPECT_EQ(screen.whole_screen_with_colours().find("\x1b["), std::string::npos) << "add-two sets no colour";

    std::this_thread::sleep_for(300ms);
    EXPECT_TRUE(blank_from(screen.rows(), 4)) << screen.dump();
    screen.press("x");
    // Both conditions are tested on the same snapshot, so a screen caught before the clear, or
    // between the clear and the message, does not pass.
    ASSERT_TRUE(screen.wait_until([](const auto &rows) { return rows[0] == pause_message && blank_from(rows, 1); }))
        << "the second message alone at the top:\n"
        << screen.dump();

    // The second pause must hold as well: the program has to be still running after this delay,
    // before the next key is sent.
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(screen.running_command(), running(program.name));
    screen.press("y");
    ASSERT_TRUE(screen.wait_for_row(1, "status=0")) << screen.dump();
}

// Under the C locale the bytes go out as written, and tmux, which reads them as
// UTF-8, shows nothing or a blank for each: the row is the text around it, with
// at most one cell between.
TEST(TerminalEmulator, InTheCLocaleTheBytesAreTheProgramsOwn)
{
    const Program &program = dialogue::add_two;
    Screen screen(program, "LANG=C");
    screen.start();
    ASSERT_TRUE(screen.wait_for_row(1, as_shown(program.prompts[0].text))) << screen.dump();
    // All the numbers go in with one Enter, so one line break is echoed. The second prompt, the
    // result and the pause message therefore run together on row 2.
    screen.type_line(program.one_line_input());
    // The one letter outside ASCII is in the result label.
    const std::string written = program.prompts[1].text + program.result() + pause_message;
    // The program's text is searched as raw bytes, without as_shown, because 0xE9 is a single byte
    // there. It is cut out, leaving the text on either side to compare.
    const std::size_t letter = written.find('\xE9');
    ASSERT_NE(letter, std::string::npos);
    const std::string before = written.substr(0, letter), after = written.substr(letter + 1);
    ASSERT_TRUE(screen.wait_until([&](const auto &rows) {
        const std::string &row = rows[2];
        // If the text before is 10 bytes and the text after is 20, the row may have 30 or 31. The
        // lower bound must come first: it keeps the two parts from overlapping and the subtraction
        // below from wrapping round.
        return row.size() >= before.size() + after.size() && row.size() <= before.size() + after.size() + 1 &&
               row.compare(0, before.size(), before) == 0 &&
               row.compare(row.size() - after.size(), after.size(), after) == 0;
    })) << screen.dump();
    EXPECT_EQ(screen.rows()[2].find("\u00e9"), std::string::npos) << "re-encoded under the C locale";
    // One key for each of the two pauses. The clear between them leaves the second message on row
    // 0, hence the status on row 1.
    screen.press("x");
    screen.press("y");
    ASSERT_TRUE(screen.wait_until([](const auto &rows) { return rows[1] == "status=0"; })) << screen.dump();
}

// A dumb terminal takes no escape sequence at all. NO_COLOR asks that no colour
// be added, and a clear is no colour: the screen is still cleared.
struct PlainTerminal {
    // Becomes the suffix of the test's name, so it must be unique and made of letters, digits and
    // underscores.
    const char *name;
    // Shell assignments separated by spaces, which start() puts before the command.
    const char *environment;
    // Selects the rows the tests expect.
    bool clears;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// PlainTerminal. Without it, failures would show the parameter as raw bytes.
void PrintTo(const PlainTerminal &terminal, std::ostream *out)
{
    *out << terminal.name;
}

class WithoutColour : public testing::TestWithParam<PlainTerminal> {};

TEST_P(WithoutColour, GradeAverageClearsOnlyWhereTheTerminalTakesIt)
{
    Screen screen(dialogue::grade_average);
    screen.type_line("echo text-before-the-run");
    ASSERT_TRUE(screen.wait_for_row(1, "text-before-the-run")) << screen.dump();
    screen.start(GetParam().environment);
    // Without a clear, three rows stand above the title: the echo command, its output and the
    // command that starts the program.
    const int title_row = GetParam().clears ? 0 : 3;
    ASSERT_TRUE(screen.wait_for_row(title_row, as_shown(dialogue::grade_average.title))) << screen.dump();
    screen.type_line(dialogue::grade_average.one_line_input());
    ASSERT_TRUE(screen.wait_until([&](const auto &rows) {
        // The remaining prompts and the result share this row because the input was one line, so
        // the test looks for the verdict and pause message within it.
        return rows[static_cast<std::size_t>(title_row + 2)].find(dialogue::pass_verdict + pause_message) !=
               std::string::npos;
    })) << screen.dump();
    screen.press("x");
    ASSERT_TRUE(screen.wait_for_row(title_row + 3, "status=0")) << screen.dump();
    // Compares two truths: the marker text must survive exactly when the terminal does not clear.
    // After a clear, row 1 holds the first prompt.
    EXPECT_EQ(screen.rows()[1] == "text-before-the-run", !GetParam().clears) << screen.dump();
    EXPECT_EQ(screen.whole_screen_with_colours().find("\x1b["), std::string::npos) << "a colour reached the screen";
}

TEST_P(WithoutColour, AddTwoShowsItsSecondMessageAloneWhereTheTerminalClears)
{
    const Program &program = dialogue::add_two;
    Screen screen(program);
    screen.start(GetParam().environment);
    ASSERT_TRUE(screen.wait_for_row(1, as_shown(program.prompts[0].text))) << screen.dump();
    screen.type_line(program.one_line_input());
    ASSERT_TRUE(screen.wait_for_row(2, as_shown(program.prompts[1].text + program.result()) + pause_message))
        << screen.dump();
    screen.press("x");
    // A clear moves the second message up to row 0. Without one it follows the first message,
    // which is on row 2.
    if (GetParam().clears)
        ASSERT_TRUE(screen.wait_until([](const auto &rows) { return rows[0] == pause_message && blank_from(rows, 1); }))
            << "the second message alone at the top:\n"
            << screen.dump();
    else
        ASSERT_TRUE(screen.wait_for_row(3, pause_message)) << "the second message below the first:\n" << screen.dump();
    screen.press("y");
    // The status row depends on whether the screen was cleared, so every row is searched. Whole
    // rows are compared, so the typed command, which also contains "status=", does not match.
    ASSERT_TRUE(screen.wait_until([](const auto &rows) {
        return std::find(rows.begin(), rows.end(), "status=0") != rows.end();
    })) << screen.dump();
    EXPECT_EQ(screen.whole_screen_with_colours().find("\x1b["), std::string::npos) << "a colour reached the screen";
}

// The third case sets both variables: the dumb terminal decides, so no clear is expected even
// though NO_COLOR alone allows it.
INSTANTIATE_TEST_SUITE_P(Cases, WithoutColour,
                         testing::Values(PlainTerminal{"dumb_terminal", "TERM=dumb", false},
                                         PlainTerminal{"no_color", "NO_COLOR=1", true},
                                         PlainTerminal{"no_color_on_a_dumb_terminal", "NO_COLOR=1 TERM=dumb", false}),
                         [](const auto &test) { return std::string(test.param.name); });

} // namespace
