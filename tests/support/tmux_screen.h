#pragma once
// A real terminal emulator (tmux) for the tests: a shell in a window of a fixed
// size, typed at and read back as screen rows, as a person sees them.
#include "piped_run.h"
#include "programs.h"

#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

#include <gtest/gtest.h>

namespace tmux_screen {

using namespace std::chrono_literals;

// Light yellow text and a black background, as tmux reports a cell's colours.
inline const std::string yellow = "\x1b[93m";
inline const std::string on_black = "\x1b[40m";

// A program's text as a row of a UTF-8 terminal shows it: its letters in
// UTF-8, and its trailing blanks trimmed, as the rows are read.
inline std::string as_shown(const std::string &text)
{
    std::string shown = dialogue::as_utf8(text);
    shown.erase(shown.find_last_not_of(' ') + 1);
    return shown;
}

// A tmux server of the test's own, with one window of a fixed size running a plain shell.
class Screen {
public:
    // `environment`: the NAME=value settings the shell, and so the programs, run
    // with beyond PATH, TERM and the prompt; LANG among them. `folder`: where the
    // shell starts, and first on its PATH, so that a program there is typed by its
    // name alone. A command line that held the path of the build would wrap once
    // the path is long, and push every row below it down.
    Screen(std::string tmux_path, const std::vector<std::string> &environment, const std::string &folder)
        : tmux_path_(std::move(tmux_path))
    {
        static int count = 0;
        // A socket of its own, removed with the server: a test run leaves nothing behind.
        socket_ = (std::filesystem::temp_directory_path() /
                   ("dialogues-tmux-" + std::to_string(getpid()) + "-" + std::to_string(++count)))
                      .string();
        std::string shell = "env -i " + quoted("PATH=" + folder + ":/usr/bin:/bin") + " TERM=screen";
        for (const std::string &setting : environment)
            shell += " " + quoted(setting);
        // Wide enough that no dialogue line wraps: each row is one line of the dialogue.
        tmux({"new-session", "-d", "-x", "160", "-y", "30", "-s", "run", "-c", folder, shell + " PS1='$ ' sh"});
        EXPECT_TRUE(wait_until([](const auto &rows) { return rows[0] == "$"; })) << dump();
    }
    ~Screen()
    {
        tmux({"kill-server"});
        std::remove(socket_.c_str());
    }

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

    // Looks at least once, so that a timeout of 0 asks about the screen as it is.
    template <class Condition> bool wait_until(Condition condition, harness::Seconds timeout = 10s)
    {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        for (;;) {
            if (condition(rows()))
                return true;
            if (std::chrono::steady_clock::now() >= deadline)
                return false;
            std::this_thread::sleep_for(20ms);
        }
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
    // One word for the shell, whatever it holds.
    static std::string quoted(const std::string &text)
    {
        std::string word = "'";
        for (const char c : text)
            word += c == '\'' ? std::string("'\\''") : std::string(1, c);
        return word + "'";
    }
    std::string tmux(std::vector<std::string> arguments)
    {
        arguments.insert(arguments.begin(), {tmux_path_, "-S", socket_, "-f", "/dev/null"});
        // A UTF-8 client, as a person's terminal is today. The server runs the
        // window's command with SHELL, else with the user's login shell, which
        // for a build's user (nobody) may be nologin.
        const auto outcome = harness::run_piped({arguments, "", harness::environment({"LANG=C.UTF-8", "SHELL=/bin/sh"}),
                                                 harness::Stream::pipe, harness::Stream::pipe, 10s});
        EXPECT_EQ(outcome.describe(), "exit 0") << arguments[5];
        return outcome.output;
    }
    std::string tmux_path_;
    std::string socket_;
};

inline bool blank_from(const std::vector<std::string> &rows, std::size_t first)
{
    for (std::size_t i = first; i < rows.size(); ++i)
        if (!rows[i].empty())
            return false;
    return true;
}

} // namespace tmux_screen
