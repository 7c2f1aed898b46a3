// The programs at a terminal, as a person meets them: a pseudo-terminal whose
// master side plays the person's screen and keyboard.
#include "dialogue_cases.h"
#include "harness.h"

#include <csignal>
#include <functional>
#include <memory>

#include <sys/wait.h>
#include <termios.h>

#include <gtest/gtest.h>

namespace {

using harness::TerminalSession;
using namespace std::chrono_literals;

const std::string colour = "\x1b[0;93;40m";
const std::string clear = "\x1b[H\x1b[2J\x1b[3J";
const std::string pause_message = "Press any key to continue . . . ";
// Typed numbers are echoed by the terminal; Enter comes back as a line break.
const std::string enter = "\r";
const std::string echoed_enter = "\r\n";

class TerminalRun : public testing::Test {
protected:
    // Starts a program and brings it, all three numbers typed on one line, to its pause.
    void start_at_pause(const char *program)
    {
        session = std::make_unique<TerminalSession>(std::vector<std::string>{program});
        before = session->settings();
        const bool grade = std::string(program) == GRADE_AVERAGE_PATH;
        ASSERT_TRUE(session->wait_for(grade ? "Informe o Primeiro Numero = " : "Informe o Valor de A."))
            << session->transcript();
        session->type(grade ? "6 7 8" + enter : "1 2" + enter);
        ASSERT_TRUE(session->wait_for(pause_message)) << session->transcript();
    }

    void expect_settings_as_before()
    {
        EXPECT_EQ(harness::settings_difference(before, session->settings()), "");
    }

    std::unique_ptr<TerminalSession> session;
    termios before{};
};

TEST_F(TerminalRun, GradeAverageDialogueAsThePersonSeesIt)
{
    session = std::make_unique<TerminalSession>(std::vector<std::string>{GRADE_AVERAGE_PATH});
    before = session->settings();

    const std::string title = "Programa que Calcula a Media de 3 Numeros\r\n";
    ASSERT_TRUE(session->wait_for(title)) << session->transcript();
    EXPECT_EQ(session->transcript().substr(0, colour.size() + clear.size() + title.size()), colour + clear + title)
        << "the colours and the clear come first, then the title";

    for (const auto &[prompt, number] : {std::pair{"Informe o Primeiro Numero = ", "6.99"},
                                         std::pair{"Informe o Segundo N\xFAmero = ", "7"},
                                         std::pair{"Informe o Terceiro Numero = ", "7"}}) {
        ASSERT_TRUE(session->wait_for(prompt)) << "prompt not shown before its number: " << session->transcript();
        ASSERT_TRUE(session->stays_quiet_and_running(150ms)) << "did not wait at: " << prompt;
        session->type(number + enter);
        ASSERT_TRUE(session->wait_for(number + echoed_enter)) << session->transcript();
    }
    ASSERT_TRUE(session->wait_for("A media eh = 7.00Reprovado" + pause_message)) << session->transcript();

    // The Enter after the last number is not the key: the pause waits.
    EXPECT_TRUE(session->stays_quiet_and_running(400ms));
    EXPECT_EQ(session->settings().c_lflag & (ICANON | ECHO), 0u) << "the pause reads one key, unechoed";

    session->type("x");
    const auto ended = session->next_state();
    ASSERT_TRUE(ended.has_value());
    EXPECT_TRUE(WIFEXITED(*ended) && WEXITSTATUS(*ended) == 0) << *ended;
    session->collect(100ms);
    const std::string &screen = session->transcript();
    EXPECT_EQ(screen.substr(screen.size() - pause_message.size() - 2), pause_message + "\r\n")
        << "the key is not echoed; a line break follows it";
    expect_settings_as_before();
    EXPECT_EQ(session->pending_input(), 0);
}

TEST_F(TerminalRun, AddTwoDialogueClearsBetweenItsTwoPauses)
{
    session = std::make_unique<TerminalSession>(std::vector<std::string>{ADD_TWO_PATH});
    before = session->settings();

    ASSERT_TRUE(session->wait_for("Informe o Valor de A.")) << session->transcript();
    EXPECT_EQ(session->transcript().find('\x1b'), std::string::npos) << "no colour and no clear at the start";
    ASSERT_TRUE(session->stays_quiet_and_running(150ms));
    session->type("1.5" + enter);
    ASSERT_TRUE(session->wait_for("1.5" + echoed_enter + "Informe o Valor de B")) << session->transcript();
    ASSERT_TRUE(session->stays_quiet_and_running(150ms));
    session->type("2.25" + enter);
    ASSERT_TRUE(session->wait_for("2.25" + echoed_enter + "A soma \xE9 =  3.75" + pause_message))
        << session->transcript();

    EXPECT_TRUE(session->stays_quiet_and_running(300ms)) << "the first pause waits";
    session->type("a");
    ASSERT_TRUE(session->wait_for("\r\n" + clear + pause_message)) << "the second message alone on a cleared screen";
    EXPECT_TRUE(session->stays_quiet_and_running(300ms)) << "the second pause waits";
    session->type("b");
    const auto ended = session->next_state();
    ASSERT_TRUE(ended.has_value());
    EXPECT_TRUE(WIFEXITED(*ended) && WEXITSTATUS(*ended) == 0) << *ended;
    expect_settings_as_before();
    EXPECT_EQ(session->pending_input(), 0);
}

// Typed at a terminal, read from a pipe (`program | tee log`): a pipe is fully
// buffered, so only explicit flushes bring each prompt out before its read.
TEST_F(TerminalRun, OutputToAPipeShowsEachPromptBeforeItsNumberIsRead)
{
    struct Dialogue {
        const char *program;
        std::vector<std::pair<std::string, std::string>> prompts_and_numbers;
        std::string output;
        int pauses;
    };
    const std::string pause_line = pause_message + "\n";
    const Dialogue dialogues[] = {
        {GRADE_AVERAGE_PATH,
         {{"Informe o Primeiro Numero = ", "6"}, {"Informe o Segundo N\xFAmero = ", "7"},
          {"Informe o Terceiro Numero = ", "8"}},
         "Programa que Calcula a Media de 3 Numeros\nInforme o Primeiro Numero = Informe o Segundo N\xFAmero = "
         "Informe o Terceiro Numero = A media eh = 7.00Aprovado" + pause_line,
         1},
        {ADD_TWO_PATH,
         {{"Informe o Valor de A.", "1.5"}, {"Informe o Valor de B", "2.25"}},
         "Informe o Valor de A.Informe o Valor de BA soma \xE9 =  3.75" + pause_line + pause_line,
         2},
    };
    for (const Dialogue &dialogue : dialogues) {
        SCOPED_TRACE(dialogue.program);
        session = std::make_unique<TerminalSession>(std::vector<std::string>{dialogue.program}, harness::environment(),
                                                    harness::OutputTo::pipe);
        before = session->settings();
        for (const auto &[prompt, number] : dialogue.prompts_and_numbers) {
            ASSERT_TRUE(session->wait_for(prompt)) << "not on the pipe before its read: " << session->transcript();
            ASSERT_TRUE(session->stays_quiet_and_running(150ms));
            session->type(number + enter);
        }
        for (int pause = 0; pause < dialogue.pauses; ++pause) {
            ASSERT_TRUE(session->wait_for(pause_message)) << session->transcript();
            EXPECT_TRUE(session->stays_quiet_and_running(200ms)) << "the pause waits for the terminal's key";
            session->type("k");
        }
        const auto ended = session->next_state();
        ASSERT_TRUE(ended.has_value());
        EXPECT_TRUE(WIFEXITED(*ended) && WEXITSTATUS(*ended) == 0) << *ended;
        session->collect(50ms);
        EXPECT_EQ(session->transcript(), dialogue.output) << "no escape sequence and no echo on the pipe";
        expect_settings_as_before();
    }
}

// Every way out of a pause gives the terminal back as it was.
struct PauseEnding {
    const char *name;
    std::function<void(TerminalSession &)> act;
    int signal_number; // 0: exits with status 0
};

void PrintTo(const PauseEnding &ending, std::ostream *out)
{
    *out << ending.name;
}

class PauseEnds : public TerminalRun, public testing::WithParamInterface<PauseEnding> {};

TEST_P(PauseEnds, WithTheSettingsFromBefore)
{
    for (const char *program : {GRADE_AVERAGE_PATH, ADD_TWO_PATH}) {
        SCOPED_TRACE(program);
        start_at_pause(program);
        GetParam().act(*session);
        // add-two pauses twice; a key leads to the second pause, the same act ends that one.
        if (GetParam().signal_number == 0 && program == std::string(ADD_TWO_PATH)) {
            ASSERT_TRUE(session->wait_for(pause_message)) << session->transcript();
            GetParam().act(*session);
        }
        const auto state = session->next_state();
        ASSERT_TRUE(state.has_value()) << "still running";
        if (GetParam().signal_number == 0)
            EXPECT_TRUE(WIFEXITED(*state) && WEXITSTATUS(*state) == 0) << *state;
        else
            EXPECT_TRUE(WIFSIGNALED(*state) && WTERMSIG(*state) == GetParam().signal_number) << *state;
        expect_settings_as_before();
        EXPECT_EQ(session->pending_input(), 0) << "bytes of the key left for the shell";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PauseEnds,
    testing::Values(PauseEnding{"letter", [](TerminalSession &s) { s.type("q"); }, 0},
                    PauseEnding{"enter", [](TerminalSession &s) { s.type("\r"); }, 0},
                    PauseEnding{"arrow_key", [](TerminalSession &s) { s.type("\x1b[A"); }, 0},
                    PauseEnding{"function_key", [](TerminalSession &s) { s.type("\x1b[15~"); }, 0},
                    PauseEnding{"two_byte_character", [](TerminalSession &s) { s.type("\xC3\xA9"); }, 0},
                    PauseEnding{"ctrl_d", [](TerminalSession &s) { s.type("\x04"); }, 0},
                    PauseEnding{"ctrl_c", [](TerminalSession &s) { s.type("\x03"); }, SIGINT},
                    PauseEnding{"ctrl_backslash", [](TerminalSession &s) { s.type("\x1c"); }, SIGQUIT},
                    PauseEnding{"sigterm", [](TerminalSession &s) { s.send_signal(SIGTERM); }, SIGTERM},
                    PauseEnding{"sighup", [](TerminalSession &s) { s.send_signal(SIGHUP); }, SIGHUP}),
    dialogue::CaseName{});

TEST_F(TerminalRun, CtrlZAtThePauseStopsWithNormalSettingsAndContinuesWaiting)
{
    start_at_pause(GRADE_AVERAGE_PATH);
    session->type("\x1a");
    auto state = session->next_state();
    ASSERT_TRUE(state.has_value());
    ASSERT_TRUE(WIFSTOPPED(*state) && WSTOPSIG(*state) == SIGTSTP) << *state;
    expect_settings_as_before();

    session->send_signal(SIGCONT);
    state = session->next_state();
    ASSERT_TRUE(state.has_value() && WIFCONTINUED(*state));
    EXPECT_TRUE(session->stays_quiet_and_running(300ms)) << "still waiting for the key";
    EXPECT_EQ(session->settings().c_lflag & (ICANON | ECHO), 0u) << "one-key mode is back";

    session->type("k");
    state = session->next_state();
    ASSERT_TRUE(state.has_value());
    EXPECT_TRUE(WIFEXITED(*state) && WEXITSTATUS(*state) == 0) << *state;
    expect_settings_as_before();
}

// The terminal goes away (the window is closed, the connection drops): the
// program ends by itself, whether it waits for a number or for the key.
TEST_F(TerminalRun, HangUpEndsTheProgram)
{
    for (const char *program : {GRADE_AVERAGE_PATH, ADD_TWO_PATH}) {
        for (const bool at_pause : {false, true}) {
            SCOPED_TRACE(std::string(program) + (at_pause ? " at the pause" : " at the first prompt"));
            if (at_pause) {
                start_at_pause(program);
            } else {
                session = std::make_unique<TerminalSession>(std::vector<std::string>{program});
                ASSERT_TRUE(session->wait_for("Inf")) << session->transcript();
            }
            session->hang_up();
            const auto state = session->next_state(5s);
            ASSERT_TRUE(state.has_value()) << "still running after the hang-up";
            EXPECT_TRUE((WIFSIGNALED(*state) && WTERMSIG(*state) == SIGHUP) ||
                        (WIFEXITED(*state) && WEXITSTATUS(*state) == 0))
                << *state;
        }
    }
}

// Started with the hang-up signal ignored (as nohup does): the read itself must end the wait.
TEST_F(TerminalRun, HangUpWithTheSignalIgnoredStillEndsThePause)
{
    for (const char *program : {GRADE_AVERAGE_PATH, ADD_TWO_PATH}) {
        SCOPED_TRACE(program);
        session = std::make_unique<TerminalSession>(
            std::vector<std::string>{"/bin/sh", "-c", "trap '' HUP; exec \"$0\"", program});
        ASSERT_TRUE(session->wait_for("Inf")) << session->transcript();
        session->type(std::string(program) == GRADE_AVERAGE_PATH ? "6 7 8\r" : "1 2\r");
        ASSERT_TRUE(session->wait_for(pause_message)) << session->transcript();
        session->hang_up();
        const auto state = session->next_state(5s);
        ASSERT_TRUE(state.has_value()) << "still running after the hang-up";
        EXPECT_TRUE(WIFEXITED(*state) && WEXITSTATUS(*state) == 0) << *state;
    }
}

} // namespace
