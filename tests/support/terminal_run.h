#pragma once
// The programs at a terminal, as a person meets them: a pseudo-terminal whose
// master side plays the person's screen and keyboard. What the terminal suites
// share: the texts a terminal shows, and the fixture that starts a program in a
// terminal session and answers its prompts and pauses.
#include "programs.h"
#include "terminal_session.h"

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <sys/wait.h>
#include <termios.h>

#include <gtest/gtest.h>

namespace {

using dialogue::pause_message;
using dialogue::Program;
using harness::TerminalSession;
using namespace std::chrono_literals;

const std::string colour = "\x1b[0;93;40m";
const std::string clear = "\x1b[H\x1b[2J\x1b[3J";
// What one-key mode turns off: line editing, the echo, and the extended
// characters (Ctrl+V, Ctrl+O) that BSD terminals act on even without line editing.
const tcflag_t one_key_mode_off = ICANON | ECHO | IEXTEN;
// Typed numbers are echoed by the terminal; Enter comes back as a line break.
const std::string enter = "\r";
const std::string echoed_enter = "\r\n";

using dialogue::as_utf8;

// What a program writes after the numbers typed at its first prompt: the other
// prompts, then the result label, the figures and the verdict.
inline std::string after_the_first_prompt(const Program &program, const std::string &figures_and_verdict)
{
    std::string text;
    for (std::size_t i = 1; i < program.prompts.size(); ++i)
        text += program.prompts[i].text;
    return text + program.result_label + figures_and_verdict;
}

// One pause of one program, counted from 1: add-two has two.
struct Pause {
    Program program;
    int number;
    std::string name; // add-two_pause_2
};

inline void PrintTo(const Pause &pause, std::ostream *out)
{
    *out << pause.program.name << " at pause " << pause.number;
}

// Every pause of every program, and the last pause of each.
inline std::vector<Pause> every_pause()
{
    std::vector<Pause> pauses;
    for (const Program &program : dialogue::programs)
        for (int number = 1; number <= program.pauses; ++number)
            pauses.push_back({program, number, program.name + std::string("_pause_") + std::to_string(number)});
    return pauses;
}

inline std::vector<Pause> last_pauses()
{
    std::vector<Pause> pauses;
    for (const Pause &pause : every_pause())
        if (pause.number == pause.program.pauses)
            pauses.push_back(pause);
    return pauses;
}

class TerminalRun : public testing::Test {
protected:
    // Starts a program in a terminal session, and notes the terminal's settings.
    void start(const Program &program, const std::vector<std::string> &env = {},
               harness::OutputTo output = harness::OutputTo::terminal, harness::Input input = harness::Input::blocking)
    {
        session = std::make_unique<TerminalSession>(std::vector<std::string>{program.path}, harness::environment(env),
                                                    output, input);
        before = session->settings();
    }

    // Starts a program as `trap '' SIGNALS; exec program` does: with those signals ignored from the start.
    void start_with_signals_ignored(const Program &program, const std::string &signals)
    {
        session = std::make_unique<TerminalSession>(
            std::vector<std::string>{"/bin/sh", "-c", "trap '' " + signals + "; exec \"$0\"", program.path});
        before = session->settings();
    }

    // Starts a program with those signals blocked from the start, as a parent
    // that blocks them and execs it leaves them (no shell can block a signal;
    // Perl can, and Debian's essential perl-base has it).
    void start_with_signals_blocked(const Program &program, const std::string &signals)
    {
        session = std::make_unique<TerminalSession>(
            std::vector<std::string>{"/usr/bin/perl", "-MPOSIX", "-e",
                                     "my $set = POSIX::SigSet->new; $set->addset(eval \"SIG$_\") for split ' ', shift; "
                                     "sigprocmask(SIG_BLOCK, $set) or die; exec @ARGV or die",
                                     signals, program.path});
        before = session->settings();
    }

    // Starts a program as a script runs it: in the script's process group,
    // which the script leads, as the program does not. The script outlives
    // Ctrl+C and Ctrl+Z (a shell waiting for its command does) and ends as a
    // shell does after its command: with its status, or 128 and the signal.
    void start_from_a_script(const Program &program)
    {
        session = std::make_unique<TerminalSession>(std::vector<std::string>{
            "/usr/bin/perl", "-e",
            "my $pid = fork // die; if (!$pid) { exec @ARGV or die } $SIG{INT} = $SIG{TSTP} = 'IGNORE'; "
            "waitpid($pid, 0); exit($? & 127 ? 128 + ($? & 127) : $? >> 8)",
            program.path});
        before = session->settings();
    }

    // Starts a program and brings it, all its numbers typed on one line, to its first pause.
    void start_at_pause(const Program &program, const std::vector<std::string> &env = {},
                        harness::Input input = harness::Input::blocking)
    {
        start(program, env, harness::OutputTo::terminal, input);
        bring_to_the_first_pause(program);
    }

    // Types all the numbers of a program just started on one line, and sees it take the terminal at its pause.
    void bring_to_the_first_pause(const Program &program)
    {
        ASSERT_EQ(before.c_lflag & one_key_mode_off, one_key_mode_off) << "one-key mode would prove nothing";
        ASSERT_TRUE(session->wait_for(program.prompts[0].text)) << session->transcript();
        session->type(program.one_line_input() + enter);
        ASSERT_TRUE(session->wait_for(pause_message)) << session->transcript();
        ASSERT_TRUE(in_one_key_mode_soon()) << "the pause did not take the terminal";
    }

    // Brings a program to the given pause, with a key at each pause before it.
    void start_at(const Pause &pause, const std::vector<std::string> &env = {},
                  harness::Input input = harness::Input::blocking)
    {
        start_at_pause(pause.program, env, input);
        for (int number = 2; number <= pause.number && !HasFatalFailure(); ++number) {
            session->type("k");
            ASSERT_TRUE(session->wait_for(clear + pause_message)) << session->transcript();
            ASSERT_TRUE(in_one_key_mode_soon()) << "pause " << number << " did not take the terminal";
        }
    }

    // A pause is in one-key mode before its message shows, but after a stop
    // or a continue, or in the background, the mode may come a little later;
    // on a loaded machine, seconds later (as long as wait_for waits).
    bool in_one_key_mode_soon()
    {
        const auto deadline = std::chrono::steady_clock::now() + 10s;
        do {
            if ((session->settings().c_lflag & one_key_mode_off) == 0)
                return true;
            std::this_thread::sleep_for(2ms);
        } while (std::chrono::steady_clock::now() < deadline);
        return false;
    }

    // A pause in one-key mode may not have started its read yet (under an
    // emulator, most often): a test that takes the terminal away from a read
    // already waiting waits for it first, or the read would start in the
    // background and be stopped. Where /proc cannot say, a moment is given.
    void wait_until_the_key_is_read_for()
    {
        const auto deadline = std::chrono::steady_clock::now() + 10s;
        for (;;) {
            const auto blocked = session->blocked_in_a_one_byte_read();
            if (!blocked.has_value()) {
                std::this_thread::sleep_for(200ms);
                return;
            }
            if (*blocked)
                return;
            ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "the pause never waited in its read";
            std::this_thread::sleep_for(2ms);
        }
    }

    void expect_settings_as_before() { EXPECT_EQ(harness::settings_difference(before, session->settings()), ""); }

    // Starts a program whose standard input is a non-blocking pipe
    // (`producer | program`), and types all its numbers on one line into it.
    void start_on_a_nonblocking_pipe(const Program &program)
    {
        start(program, {}, harness::OutputTo::pipe, harness::Input::nonblocking_pipe);
        session->type(program.one_line_input() + "\n");
    }

    // Types each number once its prompt is shown and the program waits for it.
    void answer_prompts(const Program &program, harness::Seconds quiet)
    {
        for (const auto &[prompt, number] : program.prompts) {
            ASSERT_TRUE(session->wait_for(prompt)) << "prompt not shown before its read: " << session->transcript();
            ASSERT_TRUE(session->stays_quiet_and_running(quiet)) << "did not wait at: " << prompt;
            session->type(number + enter);
        }
    }

    // Presses a key at each pause once it is seen to wait; the run then ends with status 0.
    void answer_pauses(const Program &program, harness::Seconds quiet)
    {
        for (int pause = 0; pause < program.pauses; ++pause) {
            ASSERT_TRUE(session->wait_for(pause_message)) << session->transcript();
            EXPECT_TRUE(session->stays_quiet_and_running(quiet)) << "pause " << pause << " did not wait";
            session->type("k");
        }
        expect_exit_with_status_0();
    }

    // Presses a key at the pauses from the given one on, each once it has the
    // terminal; the run then ends with status 0. Each pause after the first is
    // seen by its message, or by the end of it the languages share.
    void press_a_key_at_each_pause(const Pause &from, const std::string &message = pause_message)
    {
        for (int number = from.number; number <= from.program.pauses; ++number) {
            if (number > from.number) {
                ASSERT_TRUE(session->wait_for(message)) << session->transcript();
            }
            ASSERT_TRUE(in_one_key_mode_soon()) << "pause " << number << " did not take the terminal";
            session->type("k");
        }
        expect_exit_with_status_0();
    }

    // Passes over a report of the program having been continued.
    void expect_exit_with_status_0(harness::Seconds timeout = 10s)
    {
        auto ended = session->next_state(timeout);
        while (ended.has_value() && WIFCONTINUED(*ended))
            ended = session->next_state(timeout);
        ASSERT_TRUE(ended.has_value()) << "still running: " << session->transcript();
        EXPECT_TRUE(WIFEXITED(*ended) && WEXITSTATUS(*ended) == 0) << *ended;
    }

    void expect_killed_by(int signal_number)
    {
        const auto state = session->next_state();
        ASSERT_TRUE(state.has_value()) << "still running: " << session->transcript();
        EXPECT_TRUE(WIFSIGNALED(*state) && WTERMSIG(*state) == signal_number) << *state;
    }

    std::unique_ptr<TerminalSession> session;
    termios before{};
};

// A terminal test run once for each program.
class EachProgramAtATerminal : public TerminalRun, public testing::WithParamInterface<Program> {};

} // namespace
