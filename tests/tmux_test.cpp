// The programs in a real terminal emulator (tmux), started from a shell, typed at
// and read back as screen rows: what a person sees.
#include "harness.h"

#include <sstream>
#include <thread>

#include <unistd.h>

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;

const std::string pause_message = "Press any key to continue . . .";
// Light yellow text and a black background, as tmux reports a cell's colours.
const std::string yellow = "\x1b[93m";
const std::string on_black = "\x1b[40m";

// A tmux server of the test's own, with one window of a fixed size running a plain shell.
class Screen {
public:
    Screen()
    {
        static int count = 0;
        socket_ = "dialogues-test-" + std::to_string(getpid()) + "-" + std::to_string(++count);
        // Wide enough that no dialogue line wraps: each row is one line of the dialogue.
        tmux({"new-session", "-d", "-x", "160", "-y", "30", "-s", "run",
              "env -i PATH=/usr/bin:/bin TERM=screen LANG=C PS1='$ ' sh"});
        EXPECT_TRUE(wait_until([](const auto &rows) { return rows[0] == "$"; })) << dump();
    }
    ~Screen() { tmux({"kill-server"}); }

    void type_line(const std::string &text)
    {
        tmux({"send-keys", "-t", "run", "-l", text});
        tmux({"send-keys", "-t", "run", "Enter"});
    }
    void press(const std::string &key) { tmux({"send-keys", "-t", "run", "-l", key}); }

    // The screen's rows as text, trailing blanks trimmed.
    std::vector<std::string> rows()
    {
        std::vector<std::string> lines;
        std::istringstream text(tmux({"capture-pane", "-t", "run", "-p"}));
        for (std::string line; std::getline(text, line);)
            lines.push_back(line);
        lines.resize(30);
        return lines;
    }
    // One row with the escape sequences that give its cells their colours.
    std::string row_with_colours(int row)
    {
        return tmux({"capture-pane", "-t", "run", "-p", "-e", "-S", std::to_string(row), "-E", std::to_string(row)});
    }
    std::string whole_screen_with_colours() { return tmux({"capture-pane", "-t", "run", "-p", "-e"}); }
    std::string running_command() { return tmux({"display-message", "-t", "run", "-p", "#{pane_current_command}"}); }

    template <class Condition> bool wait_until(Condition condition, harness::Seconds timeout = 10s)
    {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        while (std::chrono::steady_clock::now() < deadline) {
            if (condition(rows()))
                return true;
            std::this_thread::sleep_for(20ms);
        }
        return false;
    }
    bool wait_for_row(int row, const std::string &text)
    {
        return wait_until([&](const auto &rows) { return rows[static_cast<std::size_t>(row)] == text; });
    }

    std::string dump()
    {
        std::string text;
        for (const std::string &row : rows())
            text += "|" + row + "\n";
        return text;
    }

private:
    std::string tmux(std::vector<std::string> arguments)
    {
        arguments.insert(arguments.begin(), {TMUX_PATH, "-L", socket_, "-f", "/dev/null"});
        const auto outcome = harness::run({arguments, "", harness::environment(), harness::Stream::pipe,
                                           harness::Stream::pipe, 10s});
        EXPECT_EQ(outcome.describe(), "exit 0") << arguments[5];
        return outcome.output;
    }
    std::string socket_;
};

// The accented letters are Windows-1252 bytes, not UTF-8: tmux shows them as
// nothing or as a blank. A row shows `before`, then at most one cell, then `after`.
bool shows(const std::string &row, const std::string &before, const std::string &after)
{
    const std::size_t fixed = before.size() + after.size();
    return row.size() >= fixed && row.size() <= fixed + 1 && row.compare(0, before.size(), before) == 0 &&
           row.compare(row.size() - after.size(), after.size(), after) == 0;
}

bool blank_from(const std::vector<std::string> &rows, std::size_t first)
{
    for (std::size_t i = first; i < rows.size(); ++i)
        if (!rows[i].empty())
            return false;
    return true;
}

TEST(TerminalEmulator, GradeAverageClearsPaintsAndWaitsForAKey)
{
    Screen screen;
    screen.type_line("echo text-before-the-run");
    ASSERT_TRUE(screen.wait_for_row(1, "text-before-the-run")) << screen.dump();
    screen.type_line(std::string(GRADE_AVERAGE_PATH) + "; echo status=$?");

    ASSERT_TRUE(screen.wait_for_row(1, "Informe o Primeiro Numero =")) << screen.dump();
    auto rows = screen.rows();
    EXPECT_EQ(rows[0], "Programa que Calcula a Media de 3 Numeros") << "the title stands on the top row";
    EXPECT_TRUE(blank_from(rows, 2)) << "what stood before is gone:\n" << screen.dump();
    const std::string title_row = screen.row_with_colours(0);
    EXPECT_NE(title_row.find(yellow), std::string::npos) << title_row;
    EXPECT_NE(title_row.find(on_black), std::string::npos) << title_row;

    screen.type_line("6");
    ASSERT_TRUE(screen.wait_until([](const auto &now) { return shows(now[2], "Informe o Segundo N", "mero ="); }))
        << screen.dump();
    screen.type_line("7");
    ASSERT_TRUE(screen.wait_for_row(3, "Informe o Terceiro Numero =")) << screen.dump();
    screen.type_line("8");
    ASSERT_TRUE(screen.wait_for_row(4, "A media eh = 7.00Aprovado" + pause_message)) << screen.dump();
    rows = screen.rows();
    EXPECT_EQ(rows[1], "Informe o Primeiro Numero = 6");
    EXPECT_TRUE(shows(rows[2], "Informe o Segundo N", "mero = 7")) << rows[2];
    EXPECT_EQ(rows[3], "Informe o Terceiro Numero = 8");
    EXPECT_NE(screen.row_with_colours(4).find(yellow + on_black + "A media eh"), std::string::npos);

    std::this_thread::sleep_for(300ms);
    EXPECT_TRUE(blank_from(screen.rows(), 5)) << "nothing after the pause message until a key:\n" << screen.dump();
    EXPECT_EQ(screen.running_command(), "grade-average\n");

    screen.press("x");
    ASSERT_TRUE(screen.wait_for_row(5, "status=0")) << screen.dump();
    ASSERT_TRUE(screen.wait_for_row(6, "$")) << screen.dump();
    const std::string shell_row = screen.row_with_colours(6);
    EXPECT_NE(shell_row.find(yellow), std::string::npos) << "the colours outlast the run: " << shell_row;
    EXPECT_NE(shell_row.find(on_black), std::string::npos) << shell_row;
}

TEST(TerminalEmulator, AddTwoShowsTheSumThenTheSecondMessageAloneOnAClearedScreen)
{
    Screen screen;
    screen.type_line(std::string(ADD_TWO_PATH) + "; echo status=$?");
    ASSERT_TRUE(screen.wait_for_row(1, "Informe o Valor de A.")) << "no clear at the start:\n" << screen.dump();
    screen.type_line("1.5");
    ASSERT_TRUE(screen.wait_for_row(2, "Informe o Valor de B")) << screen.dump();
    screen.type_line("2.25");
    ASSERT_TRUE(screen.wait_until([](const auto &now) { return shows(now[3], "A soma ", "=  3.75" + pause_message); }))
        << screen.dump();
    EXPECT_EQ(screen.whole_screen_with_colours().find("\x1b["), std::string::npos) << "add-two sets no colour";

    std::this_thread::sleep_for(300ms);
    EXPECT_TRUE(blank_from(screen.rows(), 4)) << screen.dump();
    screen.press("x");
    ASSERT_TRUE(screen.wait_until([](const auto &rows) { return rows[0] == pause_message && blank_from(rows, 1); }))
        << "the second message alone at the top:\n" << screen.dump();

    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(screen.running_command(), "add-two\n");
    screen.press("y");
    ASSERT_TRUE(screen.wait_for_row(1, "status=0")) << screen.dump();
}

class NoColourWanted : public testing::TestWithParam<const char *> {};

TEST_P(NoColourWanted, NoColourAndNoClearReachTheScreen)
{
    Screen screen;
    screen.type_line("echo text-before-the-run");
    ASSERT_TRUE(screen.wait_for_row(1, "text-before-the-run")) << screen.dump();
    screen.type_line(std::string(GetParam()) + " " + GRADE_AVERAGE_PATH + "; echo status=$?");
    ASSERT_TRUE(screen.wait_for_row(3, "Programa que Calcula a Media de 3 Numeros")) << screen.dump();
    screen.type_line("6 7 8");
    ASSERT_TRUE(screen.wait_until([](const auto &rows) {
        return rows[5].find("Aprovado" + pause_message) != std::string::npos;
    })) << screen.dump();
    screen.press("x");
    ASSERT_TRUE(screen.wait_for_row(6, "status=0")) << screen.dump();
    EXPECT_EQ(screen.rows()[1], "text-before-the-run");
    EXPECT_EQ(screen.whole_screen_with_colours().find("\x1b["), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Cases, NoColourWanted, testing::Values("TERM=dumb", "NO_COLOR=1"),
                         [](const auto &test) { return std::string(test.index == 0 ? "dumb_terminal" : "no_color"); });

} // namespace
