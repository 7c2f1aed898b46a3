// The Windows build at a real terminal: under Wine, in tmux, as a person who runs
// the .exe from a shell sees it. On a pipe "color e" and "cls" write nothing, so
// only here does it show that the console layer asks for them. Wine's console
// shows the text in the terminal's UTF-8 and its cmd.exe carries out the commands.
#include "programs.h"
#include "tmux_screen.h"
#include "wine_run.h"

#include <filesystem>

#include <sys/prctl.h>
#include <sys/wait.h>

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;
using dialogue::Program;
using tmux_screen::as_shown;
using tmux_screen::blank_from;
using tmux_screen::yellow;

const std::string pause_message = as_shown(windows_pause_message);

class WineAtATerminal : public testing::Test {
protected:
    WineAtATerminal()
    {
        // Wine detaches the processes it starts; adopt them so that their
        // zombies are reaped here and do not count against a cap on tasks.
        prctl(PR_SET_CHILD_SUBREAPER, 1);
    }
    ~WineAtATerminal() override
    {
        screen.reset();
        while (waitpid(-1, nullptr, WNOHANG) > 0) {
        }
    }

    void start(const dialogue::Program &program)
    {
        const std::filesystem::path exe = windows_exe(program);
        // Started from the build's folder, as ./NAME.exe: the command line stays one row.
        std::vector<std::string> settings = wine_settings;
        settings.emplace_back("LANG=C.UTF-8");
        screen = std::make_unique<tmux_screen::Screen>(TMUX_PATH, settings, exe.parent_path().string());
        screen->type_line("echo text-before-the-run");
        ASSERT_TRUE(screen->wait_for_row(1, "text-before-the-run")) << screen->dump();
        screen->type_line(std::string(WINE64_PATH) + " ./" + exe.filename().string() + "; echo status=$?");
    }

    // Some text anywhere on the screen, within Wine's start-up time.
    bool shows(const std::string &text, harness::Seconds timeout = 30s)
    {
        return screen->wait_until(
            [&](const auto &rows) {
                for (const std::string &row : rows)
                    if (row.find(text) != std::string::npos)
                        return true;
                return false;
            },
            timeout);
    }

    // The shell's report of the program's end, not the command line that asks for it.
    bool has_ended()
    {
        return screen->wait_until(
            [](const auto &rows) {
                for (const std::string &row : rows) {
                    const auto at = row.find("status=");
                    if (at != std::string::npos && at + 7 < row.size() && row[at + 7] != '$')
                        return true;
                }
                return false;
            },
            0s);
    }

    std::unique_ptr<tmux_screen::Screen> screen;
};

TEST_F(WineAtATerminal, GradeAverageClearsPaintsTheTitleAndWaitsForAKey)
{
    const Program &program = dialogue::grade_average;
    const auto &prompts = program.prompts;
    start(program);
    const std::string first_prompt = as_shown(prompts[0].text);
    ASSERT_TRUE(screen->wait_until([&](const auto &rows) { return rows[1] == first_prompt; }, 30s)) << screen->dump();
    auto rows = screen->rows();
    EXPECT_EQ(rows[0], as_shown(program.title)) << "the title stands on the top row";
    EXPECT_TRUE(blank_from(rows, 2)) << "what stood before is gone:\n" << screen->dump();
    const std::string title_row = screen->row_with_colours(0);
    EXPECT_NE(title_row.find(yellow + as_shown(program.title)), std::string::npos)
        << "the title is light yellow: " << title_row;

    for (std::size_t prompt = 1; prompt < prompts.size(); ++prompt) {
        screen->type_line(prompts[prompt - 1].number);
        ASSERT_TRUE(shows(as_shown(prompts[prompt].text), 10s)) << screen->dump();
    }
    screen->type_line(prompts.back().number);
    ASSERT_TRUE(shows(as_shown(program.result()) + pause_message, 10s)) << screen->dump();
    rows = screen->rows();
    for (std::size_t row = 1; row <= prompts.size(); ++row)
        EXPECT_EQ(rows[row], as_shown(prompts[row - 1].text + prompts[row - 1].number));

    std::this_thread::sleep_for(500ms);
    EXPECT_FALSE(has_ended()) << "ended without a key:\n" << screen->dump();
    screen->press("x");
    ASSERT_TRUE(shows("status=0", 10s)) << screen->dump();
}

TEST_F(WineAtATerminal, AddTwoWaitsClearsAndShowsTheSecondMessageAloneAtTheTop)
{
    const Program &program = dialogue::add_two;
    start(program);
    ASSERT_TRUE(shows(as_shown(program.prompts[0].text))) << screen->dump();
    screen->type_line(program.prompts[0].number);
    ASSERT_TRUE(shows(as_shown(program.prompts[1].text), 10s)) << screen->dump();
    screen->type_line(program.prompts[1].number);
    ASSERT_TRUE(shows(pause_message, 10s)) << screen->dump();

    std::this_thread::sleep_for(500ms);
    EXPECT_FALSE(has_ended()) << "the first pause did not wait:\n" << screen->dump();
    EXPECT_TRUE(shows("text-before-the-run", 0s)) << "add-two clears only between its pauses";
    screen->press("a");
    ASSERT_TRUE(screen->wait_until(
        [](const auto &rows) { return rows[0].rfind(pause_message, 0) == 0 && blank_from(rows, 1); }, 10s))
        << "the second message alone at the top:\n"
        << screen->dump();

    std::this_thread::sleep_for(500ms);
    EXPECT_FALSE(has_ended()) << "the second pause did not wait:\n" << screen->dump();
    screen->press("b");
    ASSERT_TRUE(shows("status=0", 10s)) << screen->dump();
}

} // namespace
