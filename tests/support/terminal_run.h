#pragma once
// The programs at a terminal, as a person meets them: a pseudo-terminal whose
// master side plays the person's screen and keyboard. What the terminal suites
// share: the texts a terminal shows, both dialogues' plain numbers, and the
// fixture that starts a program in a terminal session.
#include "dialogue_cases.h"
#include "terminal_session.h"

#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <sys/wait.h>
#include <termios.h>

#include <gtest/gtest.h>

namespace {

using harness::TerminalSession;
using namespace std::chrono_literals;

const std::string colour = "\x1b[0;93;40m";
const std::string clear = "\x1b[H\x1b[2J\x1b[3J";
const std::string pause_message = "Press any key to continue . . . ";
// What one-key mode turns off: line editing, the echo, and the extended
// characters (Ctrl+V, Ctrl+O) that BSD terminals act on even without line editing.
const tcflag_t one_key_mode_off = ICANON | ECHO | IEXTEN;
// Typed numbers are echoed by the terminal; Enter comes back as a line break.
const std::string enter = "\r";
const std::string echoed_enter = "\r\n";

// Both dialogues with plain numbers: what is typed at each prompt, the result
// line, and the whole output when it goes to a pipe (no echo, no escapes).
struct Dialogue {
    const char *program;
    std::vector<std::pair<std::string, std::string>> prompts_and_numbers;
    std::string result;
    std::string piped_output;
    int pauses;
};

const Dialogue dialogues[] = {
    {GRADE_AVERAGE_PATH,
     {{"Informe o Primeiro Numero = ", "6"},
      {"Informe o Segundo N\xFAmero = ", "7"},
      {"Informe o Terceiro Numero = ", "8"}},
     "A media eh = 7.00Aprovado",
     "Programa que Calcula a Media de 3 Numeros\nInforme o Primeiro Numero = Informe o Segundo N\xFAmero = "
     "Informe o Terceiro Numero = A media eh = 7.00Aprovado" +
         pause_message + "\n",
     1},
    {ADD_TWO_PATH,
     {{"Informe o Valor de A.", "1.5"}, {"Informe o Valor de B", "2.25"}},
     "A soma \xE9 =  3.75",
     "Informe o Valor de A.Informe o Valor de BA soma \xE9 =  3.75" + pause_message + "\n" + pause_message + "\n",
     2},
};

class TerminalRun : public testing::Test {
protected:
    // Starts a program and brings it, all three numbers typed on one line, to its pause.
    void start_at_pause(const char *program, const std::vector<std::string> &env = {},
                        harness::Input input = harness::Input::blocking)
    {
        session = std::make_unique<TerminalSession>(std::vector<std::string>{program}, harness::environment(env),
                                                    harness::OutputTo::terminal, input);
        before = session->settings();
        ASSERT_EQ(before.c_lflag & one_key_mode_off, one_key_mode_off) << "one-key mode would prove nothing";
        const bool grade = std::string(program) == GRADE_AVERAGE_PATH;
        ASSERT_TRUE(session->wait_for(grade ? "Informe o Primeiro Numero = " : "Informe o Valor de A."))
            << session->transcript();
        session->type(grade ? "6 7 8" + enter : "1 2" + enter);
        ASSERT_TRUE(session->wait_for(pause_message)) << session->transcript();
        ASSERT_TRUE(in_one_key_mode_soon()) << "the pause did not take the terminal";
    }

    // Brings add-two past its first pause, with a key, to its second.
    void start_at_second_pause(const std::vector<std::string> &env = {},
                               harness::Input input = harness::Input::blocking)
    {
        start_at_pause(ADD_TWO_PATH, env, input);
        session->type("k");
        ASSERT_TRUE(session->wait_for(clear + pause_message)) << session->transcript();
        ASSERT_TRUE(in_one_key_mode_soon()) << "the second pause did not take the terminal";
    }

    // The message comes just before the terminal is switched; keys typed in
    // between would be echoed by the terminal itself.
    bool in_one_key_mode_soon()
    {
        for (int tries = 0; tries < 500; ++tries) {
            if ((session->settings().c_lflag & one_key_mode_off) == 0)
                return true;
            std::this_thread::sleep_for(2ms);
        }
        return false;
    }

    void expect_settings_as_before() { EXPECT_EQ(harness::settings_difference(before, session->settings()), ""); }

    // Starts a program whose standard input is a non-blocking pipe
    // (`producer | program`), and types all its numbers on one line into it.
    void start_on_a_nonblocking_pipe(const Dialogue &dialogue)
    {
        session = std::make_unique<TerminalSession>(std::vector<std::string>{dialogue.program}, harness::environment(),
                                                    harness::OutputTo::pipe, harness::Input::nonblocking_pipe);
        std::string numbers;
        for (const auto &prompt_and_number : dialogue.prompts_and_numbers)
            numbers += prompt_and_number.second + " ";
        session->type(numbers + "\n");
    }

    // Types each number once its prompt is shown and the program waits for it.
    void answer_prompts(const Dialogue &dialogue, harness::Seconds quiet)
    {
        for (const auto &[prompt, number] : dialogue.prompts_and_numbers) {
            ASSERT_TRUE(session->wait_for(prompt)) << "prompt not shown before its read: " << session->transcript();
            ASSERT_TRUE(session->stays_quiet_and_running(quiet)) << "did not wait at: " << prompt;
            session->type(number + enter);
        }
    }

    // Presses a key at each pause once it is seen to wait; the run then ends with status 0.
    void answer_pauses(const Dialogue &dialogue, harness::Seconds quiet)
    {
        for (int pause = 0; pause < dialogue.pauses; ++pause) {
            ASSERT_TRUE(session->wait_for(pause_message)) << session->transcript();
            EXPECT_TRUE(session->stays_quiet_and_running(quiet)) << "pause " << pause << " did not wait";
            session->type("k");
        }
        const auto ended = session->next_state();
        ASSERT_TRUE(ended.has_value());
        EXPECT_TRUE(WIFEXITED(*ended) && WEXITSTATUS(*ended) == 0) << *ended;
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

    std::unique_ptr<TerminalSession> session;
    termios before{};
};

} // namespace
