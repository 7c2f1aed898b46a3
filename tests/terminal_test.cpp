// The programs at a terminal, as a person meets them: a pseudo-terminal whose
// master side plays the person's screen and keyboard.
#include "dialogue_cases.h"
#include "harness.h"

#include <atomic>
#include <csignal>
#include <functional>
#include <memory>
#include <thread>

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

TEST_F(TerminalRun, GradeAverageDialogueAsThePersonSeesIt)
{
    session = std::make_unique<TerminalSession>(std::vector<std::string>{GRADE_AVERAGE_PATH});
    before = session->settings();

    const std::string title = "Programa que Calcula a Media de 3 Numeros\r\n";
    ASSERT_TRUE(session->wait_for(title)) << session->transcript();
    EXPECT_EQ(session->transcript().substr(0, colour.size() + clear.size() + title.size()), colour + clear + title)
        << "the colours and the clear come first, then the title";

    for (const auto &[prompt, number] :
         {std::pair{"Informe o Primeiro Numero = ", "6.99"}, std::pair{"Informe o Segundo N\xFAmero = ", "7"},
          std::pair{"Informe o Terceiro Numero = ", "7"}}) {
        ASSERT_TRUE(session->wait_for(prompt)) << "prompt not shown before its number: " << session->transcript();
        ASSERT_TRUE(session->stays_quiet_and_running(150ms)) << "did not wait at: " << prompt;
        session->type(number + enter);
        ASSERT_TRUE(session->wait_for(number + echoed_enter)) << session->transcript();
    }
    ASSERT_TRUE(session->wait_for("A media eh = 7.00Reprovado" + pause_message)) << session->transcript();

    // The Enter after the last number is not the key: the pause waits.
    EXPECT_TRUE(session->stays_quiet_and_running(400ms));
    EXPECT_EQ(session->settings().c_lflag & one_key_mode_off, 0u) << "the pause reads one key, unechoed";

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
    // A UTF-8 locale changes nothing on a pipe: the bytes are the programs' own.
    for (const auto &[dialogue, lang] :
         {std::pair{dialogues[0], "LANG=C"}, std::pair{dialogues[1], "LANG=C"}, std::pair{dialogues[0], "LANG=C.UTF-8"},
          std::pair{dialogues[1], "LANG=C.UTF-8"}}) {
        SCOPED_TRACE(std::string(dialogue.program) + " " + lang);
        session = std::make_unique<TerminalSession>(std::vector<std::string>{dialogue.program},
                                                    harness::environment({lang}), harness::OutputTo::pipe);
        before = session->settings();
        answer_prompts(dialogue, 150ms);
        answer_pauses(dialogue, 200ms);
        session->collect(50ms);
        EXPECT_EQ(session->transcript(), dialogue.piped_output) << "no escape sequence and no echo on the pipe";
        expect_settings_as_before();
    }
}

// At a terminal whose locale says UTF-8, the Windows-1252 letters arrive as the
// UTF-8 of the letters they stand for; under any other locale, as written (a
// Latin-1 terminal shows them right as they are).
struct LocaleCase {
    const char *name;
    std::vector<std::string> env;
    bool utf8;
};

void PrintTo(const LocaleCase &locale, std::ostream *out)
{
    *out << locale.name;
}

class AccentedLetters : public TerminalRun, public testing::WithParamInterface<LocaleCase> {};

TEST_P(AccentedLetters, ArriveAsTheTerminalsLocaleReadsThem)
{
    const std::string u_acute = GetParam().utf8 ? "\xC3\xBA" : "\xFA";
    const std::string e_acute = GetParam().utf8 ? "\xC3\xA9" : "\xE9";
    const std::string other_u = GetParam().utf8 ? "\xFA" : "\xC3";
    struct Case {
        const char *program;
        std::string numbers;
        std::string text;
        int pauses;
    };
    for (const Case &dialogue :
         {Case{GRADE_AVERAGE_PATH, "6\r", "6\r\nInforme o Segundo N" + u_acute + "mero = ", 1},
          Case{ADD_TWO_PATH, "1 2\r", "Informe o Valor de BA soma " + e_acute + " =  3.00", 2}}) {
        SCOPED_TRACE(dialogue.program);
        session = std::make_unique<TerminalSession>(std::vector<std::string>{dialogue.program},
                                                    harness::environment(GetParam().env));
        before = session->settings();
        ASSERT_TRUE(session->wait_for("Informe o ")) << session->transcript();
        session->type(dialogue.numbers);
        ASSERT_TRUE(session->wait_for(dialogue.text)) << session->transcript();
        if (dialogue.pauses == 1)
            session->type("7 8\r");
        for (int pause = 0; pause < dialogue.pauses; ++pause) {
            ASSERT_TRUE(session->wait_for(". . . ")) << session->transcript();
            ASSERT_TRUE(in_one_key_mode_soon());
            session->type("k");
        }
        const auto ended = session->next_state();
        ASSERT_TRUE(ended.has_value());
        EXPECT_TRUE(WIFEXITED(*ended) && WEXITSTATUS(*ended) == 0) << *ended;
        session->collect(50ms);
        EXPECT_EQ(session->transcript().find(other_u), std::string::npos) << session->transcript();
        expect_settings_as_before();
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, AccentedLetters,
                         testing::Values(LocaleCase{"lang_c_utf8", {"LANG=C.UTF-8"}, true},
                                         LocaleCase{"lc_all_brazilian_utf8", {"LC_ALL=pt_BR.UTF-8"}, true},
                                         LocaleCase{"lc_ctype_lower_case_utf8", {"LC_CTYPE=en_US.utf8"}, true},
                                         LocaleCase{"lower_case_utf_dash_8", {"LANG=en_US.utf-8"}, true},
                                         LocaleCase{"utf8_with_a_modifier", {"LANG=sr_RS.UTF-8@latin"}, true},
                                         LocaleCase{"lc_all_c_over_a_utf8_lang", {"LC_ALL=C", "LANG=C.UTF-8"}, false},
                                         LocaleCase{"lang_c", {"LANG=C"}, false},
                                         LocaleCase{"latin1", {"LANG=pt_BR.ISO-8859-1"}, false},
                                         LocaleCase{"utf8_only_in_the_modifier", {"LANG=en_US@UTF-8"}, false},
                                         LocaleCase{"a_codeset_that_starts_like_utf8", {"LANG=en_US.UTF-16"}, false}),
                         dialogue::CaseName{});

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

// add-two pauses twice: each ending is tried at its first pause and at its
// second, where the first pause must have left the signals as it found them.
TEST_P(PauseEnds, WithTheSettingsFromBefore)
{
#ifdef PROGRAM_EMULATOR_NAME
    if (GetParam().signal_number == SIGRTMAX)
        GTEST_SKIP() << PROGRAM_EMULATOR_NAME
            " keeps the highest real-time signals for itself: it refuses to send them";
#endif
    for (const auto &[program, at_second_pause] :
         {std::pair{GRADE_AVERAGE_PATH, false}, std::pair{ADD_TWO_PATH, false}, std::pair{ADD_TWO_PATH, true}}) {
        SCOPED_TRACE(std::string(program) + (at_second_pause ? " at the second pause" : ""));
        if (at_second_pause)
            start_at_second_pause();
        else
            start_at_pause(program);
        if (HasFatalFailure())
            return;
        GetParam().act(*session);
        // A key at add-two's first pause leads to the second, which the same act ends.
        if (GetParam().signal_number == 0 && program == std::string(ADD_TWO_PATH) && !at_second_pause) {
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
                    PauseEnding{"lone_escape", [](TerminalSession &s) { s.type("\x1b"); }, 0},
                    PauseEnding{"escape_and_a_letter", [](TerminalSession &s) { s.type("\x1bx"); }, 0},
                    PauseEnding{"application_mode_arrow", [](TerminalSession &s) { s.type("\x1bOA"); }, 0},
                    PauseEnding{"three_byte_character", [](TerminalSession &s) { s.type("\xE2\x82\xAC"); }, 0},
                    PauseEnding{"sigterm", [](TerminalSession &s) { s.send_signal(SIGTERM); }, SIGTERM},
                    PauseEnding{"sighup", [](TerminalSession &s) { s.send_signal(SIGHUP); }, SIGHUP}),
    dialogue::CaseName{});

// Every other signal whose default ends the process, sent at the pause (an alarm
// inherited across exec, a kill from a script): the program dies of it, and the
// terminal is left as it was found.
INSTANTIATE_TEST_SUITE_P(
    TerminatingSignals, PauseEnds, testing::ValuesIn([] {
        const std::pair<const char *, int> signals[] = {
            {"sigalrm", SIGALRM},     {"sigusr1", SIGUSR1},
            {"sigusr2", SIGUSR2},     {"sigpipe", SIGPIPE},
            {"sigxcpu", SIGXCPU},     {"sigxfsz", SIGXFSZ},
            {"sigvtalrm", SIGVTALRM}, {"sigprof", SIGPROF},
            {"sigio", SIGIO},         {"sigpwr", SIGPWR},
            {"sigsys", SIGSYS},       {"sigabrt", SIGABRT},
            {"sigsegv", SIGSEGV},     {"sigbus", SIGBUS},
            {"sigfpe", SIGFPE},       {"sigill", SIGILL},
            {"sigtrap", SIGTRAP},     {"sigstkflt", SIGSTKFLT},
            {"sigrtmin", SIGRTMIN},   {"sigrtmin_plus_5", SIGRTMIN + 5},
            {"sigrtmax", SIGRTMAX},
        };
        std::vector<PauseEnding> endings;
        for (const auto &[name, number] : signals)
            endings.push_back({name, [number = number](TerminalSession &s) { s.send_signal(number); }, number});
        return endings;
    }()),
    dialogue::CaseName{});

// A signal ignored when the program starts stays ignored at the pause.
TEST_F(TerminalRun, SignalsIgnoredOnEntryStayIgnoredAtThePause)
{
    session = std::make_unique<TerminalSession>(
        std::vector<std::string>{"/bin/sh", "-c", "trap '' USR1 ALRM INT; exec \"$0\"", GRADE_AVERAGE_PATH});
    before = session->settings();
    ASSERT_TRUE(session->wait_for("Informe o Primeiro Numero = ")) << session->transcript();
    session->type("6 7 8" + enter);
    ASSERT_TRUE(session->wait_for(pause_message)) << session->transcript();
    ASSERT_TRUE(in_one_key_mode_soon());
    for (int signal_number : {SIGUSR1, SIGALRM})
        session->send_signal(signal_number);
    session->type("\x03");
    EXPECT_TRUE(session->stays_quiet_and_running(300ms))
        << "an ignored signal ended the pause: " << session->transcript();
    session->type("k");
    const auto ended = session->next_state();
    ASSERT_TRUE(ended.has_value());
    EXPECT_TRUE(WIFEXITED(*ended) && WEXITSTATUS(*ended) == 0) << *ended;
    expect_settings_as_before();
}

// Ctrl+Z, or a read or a change of settings from the background: stopped, the
// terminal is as it was found; continued, the wait goes on in one-key mode.
struct StopCase {
    const char *name;
    int signal_number;
    bool typed; // Ctrl+Z at the keyboard; else sent as a job-control parent would see it
};

void PrintTo(const StopCase &stop, std::ostream *out)
{
    *out << stop.name;
}

class PauseStops : public TerminalRun, public testing::WithParamInterface<StopCase> {};

// Twice at the same pause, at grade-average's pause and at add-two's second.
TEST_P(PauseStops, WithNormalSettingsAndContinuesWaiting)
{
    for (const bool add_two : {false, true}) {
        SCOPED_TRACE(add_two ? "add-two at its second pause" : "grade-average");
        if (add_two)
            start_at_second_pause();
        else
            start_at_pause(GRADE_AVERAGE_PATH);
        if (HasFatalFailure())
            return;
        for (int round = 0; round < 2; ++round) {
            SCOPED_TRACE("stop " + std::to_string(round + 1));
            if (GetParam().typed)
                session->type("\x1a");
            else
                session->send_signal(GetParam().signal_number);
            auto state = session->next_state();
            ASSERT_TRUE(state.has_value());
            ASSERT_TRUE(WIFSTOPPED(*state) && WSTOPSIG(*state) == GetParam().signal_number) << *state;
            expect_settings_as_before();

            session->send_signal(SIGCONT);
            state = session->next_state();
            ASSERT_TRUE(state.has_value() && WIFCONTINUED(*state));
            EXPECT_TRUE(session->stays_quiet_and_running(300ms)) << "still waiting for the key";
            EXPECT_EQ(session->settings().c_lflag & one_key_mode_off, 0u) << "one-key mode is back";
        }
        session->type("k");
        expect_exit_with_status_0();
        expect_settings_as_before();
    }
}

// With SIGCONT ignored when the program starts, nothing is told of the
// continue: the stop's own handler puts one-key mode back once it runs again.
TEST_F(TerminalRun, WithContinueIgnoredOnEntryAStoppedPauseStillComesBackToOneKeyMode)
{
    session = std::make_unique<TerminalSession>(
        std::vector<std::string>{"/bin/sh", "-c", "trap '' CONT; exec \"$0\"", GRADE_AVERAGE_PATH});
    before = session->settings();
    ASSERT_TRUE(session->wait_for("Informe o Primeiro Numero = ")) << session->transcript();
    session->type("6 7 8" + enter);
    ASSERT_TRUE(session->wait_for(pause_message)) << session->transcript();
    ASSERT_TRUE(in_one_key_mode_soon());
    session->type("\x1a");
    auto state = session->next_state();
    ASSERT_TRUE(state.has_value() && WIFSTOPPED(*state) && WSTOPSIG(*state) == SIGTSTP) << state.value_or(-1);
    expect_settings_as_before();
    session->send_signal(SIGCONT);
    EXPECT_TRUE(in_one_key_mode_soon()) << "continued, the pause left the terminal in line mode";
    session->type("k");
    expect_exit_with_status_0();
    expect_settings_as_before();
}

// A terminal that is not the controlling one (a program told to read another
// terminal than its own) has no foreground: the pauses take it and give it back.
TEST_F(TerminalRun, AtATerminalThatIsNotTheControllingOneThePausesTakeItAndGiveItBack)
{
    start_at_second_pause({}, harness::Input::not_controlling);
    if (HasFatalFailure())
        return;
    session->send_signal(SIGTERM);
    const auto state = session->next_state();
    ASSERT_TRUE(state.has_value() && WIFSIGNALED(*state) && WTERMSIG(*state) == SIGTERM) << state.value_or(-1);
    expect_settings_as_before();
}

INSTANTIATE_TEST_SUITE_P(Cases, PauseStops,
                         testing::Values(StopCase{"ctrl_z", SIGTSTP, true}, StopCase{"sigttin", SIGTTIN, false},
                                         StopCase{"sigttou", SIGTTOU, false}),
                         dialogue::CaseName{});

// A continue that lands while the key ends the wait must not put one-key mode
// back after the final restore: a stream of them, over many runs.
TEST_F(TerminalRun, ContinueSignalsAroundTheKeyNeverLeaveOneKeyModeBehind)
{
    for (int run = 0; run < 30; ++run) {
        SCOPED_TRACE("run " + std::to_string(run));
        // In a sanitized build, the leak check at exit stops the process with
        // ptrace, and a stream of SIGCONT keeps that stop from ever completing.
        start_at_pause(GRADE_AVERAGE_PATH, {"ASAN_OPTIONS=detect_leaks=0"});
        std::atomic<bool> ended{false};
        std::thread continues([&] {
            while (!ended) {
                session->send_signal(SIGCONT);
#ifdef PROGRAM_EMULATOR_NAME
                // Under qemu-user a signal costs the emulated program far more
                // than the kill() that sends it: unpaced, the stream starves it.
                std::this_thread::sleep_for(100us);
#endif
            }
        });
        session->type("k");
        const auto state = session->next_state();
        ended = true;
        continues.join();
        ASSERT_TRUE(state.has_value());
        EXPECT_TRUE(WIFEXITED(*state) && WEXITSTATUS(*state) == 0) << *state;
        expect_settings_as_before();
        if (HasFailure())
            break;
    }
}

// A key whose bytes come in two parts (a slow link, a loaded machine) is taken
// whole: nothing of it is left for the shell, nor serves as the next pause's key.
struct SplitKey {
    const char *name;
    std::string first_part;
    std::string rest;
};

void PrintTo(const SplitKey &key, std::ostream *out)
{
    *out << key.name;
}

class SplitKeyAtThePause : public TerminalRun, public testing::WithParamInterface<SplitKey> {};

TEST_P(SplitKeyAtThePause, IsTakenWholeAndTheNextPauseWaitsForItsOwnKey)
{
    for (const char *program : {GRADE_AVERAGE_PATH, ADD_TWO_PATH}) {
        SCOPED_TRACE(program);
        start_at_pause(program);
        session->type(GetParam().first_part);
        std::this_thread::sleep_for(50ms);
        session->type(GetParam().rest);
        if (program == std::string(ADD_TWO_PATH)) {
            ASSERT_TRUE(session->wait_for(pause_message)) << session->transcript();
            EXPECT_TRUE(session->stays_quiet_and_running(300ms)) << "the rest of the key ended the second pause";
            session->type("k");
        }
        const auto state = session->next_state();
        ASSERT_TRUE(state.has_value());
        EXPECT_TRUE(WIFEXITED(*state) && WEXITSTATUS(*state) == 0) << *state;
        expect_settings_as_before();
        EXPECT_EQ(session->pending_input(), 0) << "bytes of the key left for the shell";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SplitKeyAtThePause,
    testing::Values(SplitKey{"arrow_after_escape", "\x1b", "[A"}, SplitKey{"arrow_after_its_introducer", "\x1b[", "A"},
                    SplitKey{"function_key", "\x1b[1", "5~"}, SplitKey{"application_mode_arrow", "\x1bO", "P"},
                    SplitKey{"escape_and_a_letter", "\x1b", "x"}, SplitKey{"two_byte_character", "\xC3", "\xA9"},
                    SplitKey{"three_byte_character", "\xE2\x82", "\xAC"}),
    dialogue::CaseName{});

// What follows the key stays pending, as in a Windows console.
TEST_F(TerminalRun, KeysTypedAheadServeTheNextPauseAndPastedTextStaysPending)
{
    for (const std::string &two_keys : {std::string("ab"), std::string("\x1b[A\x1b[B"), std::string("\xC3\xA9x")}) {
        start_at_pause(ADD_TWO_PATH);
        session->type(two_keys);
        const auto state = session->next_state();
        ASSERT_TRUE(state.has_value());
        EXPECT_TRUE(WIFEXITED(*state) && WEXITSTATUS(*state) == 0) << "the second key did not serve the second pause";
        EXPECT_EQ(session->pending_input(), 0);
    }

    start_at_pause(GRADE_AVERAGE_PATH);
    session->type("pasted text");
    const auto state = session->next_state();
    ASSERT_TRUE(state.has_value());
    EXPECT_TRUE(WIFEXITED(*state) && WEXITSTATUS(*state) == 0) << *state;
    EXPECT_EQ(session->pending_input(), static_cast<int>(std::string("asted text").size()))
        << "the pause took more than its one key";
}

// A parent left the terminal's descriptor non-blocking: every number read and
// every pause still waits, and the flag it shares with that parent is left set.
TEST_F(TerminalRun, NonBlockingTerminalStillWaitsForEachNumberAndEachKey)
{
    for (const Dialogue &dialogue : dialogues) {
        SCOPED_TRACE(dialogue.program);
        session = std::make_unique<TerminalSession>(std::vector<std::string>{dialogue.program}, harness::environment(),
                                                    harness::OutputTo::terminal, harness::Input::nonblocking);
        before = session->settings();
        answer_prompts(dialogue, 200ms);
        ASSERT_TRUE(session->wait_for(dialogue.result)) << session->transcript();
        answer_pauses(dialogue, 200ms);
        EXPECT_TRUE(session->input_is_nonblocking()) << "the flag shared with the parent was cleared";
        expect_settings_as_before();
    }
}

// Waiting on a non-blocking descriptor is waiting, not retrying: at a prompt
// and at the pause the program uses (nearly) no processor time.
TEST_F(TerminalRun, WaitingOnNonBlockingInputSpinsNoProcessor)
{
    for (const auto input : {harness::Input::nonblocking, harness::Input::nonblocking_pipe}) {
        SCOPED_TRACE(input == harness::Input::nonblocking ? "terminal" : "pipe");
        const auto output =
            input == harness::Input::nonblocking ? harness::OutputTo::terminal : harness::OutputTo::pipe;
        session = std::make_unique<TerminalSession>(std::vector<std::string>{GRADE_AVERAGE_PATH},
                                                    harness::environment(), output, input);
        ASSERT_TRUE(session->wait_for("Informe o Primeiro Numero = ")) << session->transcript();
        // Half a second of waiting; a loop that retries at once would use all of it.
        const auto expect_idle_while_waiting = [&](const char *where) {
            const double start = session->cpu_seconds();
            std::this_thread::sleep_for(500ms);
            EXPECT_LT(session->cpu_seconds() - start, 0.1) << "spins while waiting " << where;
        };
        expect_idle_while_waiting("at the first prompt");
        session->type("6 7 8\n");
        ASSERT_TRUE(session->wait_for(pause_message)) << session->transcript();
        expect_idle_while_waiting("at the pause");
        session->type("k");
        expect_exit_with_status_0();
    }
}

// The end of input typed at a prompt (Ctrl+D) ends every read at once, on a
// terminal left non-blocking as on one that is not: the dialogue runs to its
// pauses with the numbers at 0.
TEST_F(TerminalRun, EndOfInputAtTheFirstPromptEndsEveryRead)
{
    for (const auto input : {harness::Input::blocking, harness::Input::nonblocking}) {
        for (const Dialogue &dialogue : dialogues) {
            SCOPED_TRACE(std::string(dialogue.program) + (input == harness::Input::blocking ? "" : " non-blocking"));
            session = std::make_unique<TerminalSession>(std::vector<std::string>{dialogue.program},
                                                        harness::environment(), harness::OutputTo::terminal, input);
            ASSERT_TRUE(session->wait_for(dialogue.prompts_and_numbers[0].first)) << session->transcript();
            session->type("\x04");
            std::string rest;
            for (const auto &prompt_and_number : dialogue.prompts_and_numbers)
                if (prompt_and_number.first != dialogue.prompts_and_numbers[0].first)
                    rest += prompt_and_number.first;
            const std::string zero_result = dialogue.pauses == 1 ? "A media eh = 0.00Reprovado" : "A soma \xE9 =  0.00";
            ASSERT_TRUE(session->wait_for(rest + zero_result + pause_message)) << session->transcript();
            for (int pause = 0; pause < dialogue.pauses; ++pause) {
                ASSERT_TRUE(in_one_key_mode_soon());
                session->type("k");
                if (pause + 1 < dialogue.pauses) {
                    ASSERT_TRUE(session->wait_for(pause_message)) << session->transcript();
                }
            }
            expect_exit_with_status_0();
        }
    }
}

// The same with standard input a non-blocking pipe (`producer | program`): the
// numbers are read, and each pause waits for a byte of its own.
TEST_F(TerminalRun, NonBlockingPipeInputStillWaitsForEachPauseByte)
{
    for (const Dialogue &dialogue : dialogues) {
        SCOPED_TRACE(dialogue.program);
        session = std::make_unique<TerminalSession>(std::vector<std::string>{dialogue.program}, harness::environment(),
                                                    harness::OutputTo::pipe, harness::Input::nonblocking_pipe);
        std::string numbers;
        for (const auto &prompt_and_number : dialogue.prompts_and_numbers)
            numbers += prompt_and_number.second + " ";
        session->type(numbers + "\n");
        answer_pauses(dialogue, 300ms);
        session->collect(50ms);
        EXPECT_EQ(session->transcript(), dialogue.piped_output);
        EXPECT_TRUE(session->input_is_nonblocking()) << "the flag shared with the parent was cleared";
    }
}

// The producer of a non-blocking input pipe ends while a pause waits: the end
// of input is the key of every pause left, and the program ends by itself.
TEST_F(TerminalRun, NonBlockingPipeInputThatEndsAtThePauseEndsTheProgram)
{
    for (const Dialogue &dialogue : dialogues) {
        SCOPED_TRACE(dialogue.program);
        session = std::make_unique<TerminalSession>(std::vector<std::string>{dialogue.program}, harness::environment(),
                                                    harness::OutputTo::pipe, harness::Input::nonblocking_pipe);
        std::string numbers;
        for (const auto &prompt_and_number : dialogue.prompts_and_numbers)
            numbers += prompt_and_number.second + " ";
        session->type(numbers + "\n");
        ASSERT_TRUE(session->wait_for(pause_message)) << session->transcript();
        ASSERT_TRUE(session->stays_quiet_and_running(200ms)) << "the pause did not wait";
        session->end_input();
        expect_exit_with_status_0(5s);
        session->collect(50ms);
        EXPECT_EQ(session->transcript(), dialogue.piped_output);
    }
}

// The terminal goes away (the window is closed, the connection drops): the
// program ends by itself, whether it waits for a number or for the key.
TEST_F(TerminalRun, HangUpEndsTheProgram)
{
    for (const auto &[program, lang] :
         {std::pair{GRADE_AVERAGE_PATH, "LANG=C"}, std::pair{ADD_TWO_PATH, "LANG=C"},
          std::pair{GRADE_AVERAGE_PATH, "LANG=C.UTF-8"}, std::pair{ADD_TWO_PATH, "LANG=C.UTF-8"}}) {
        for (const bool at_pause : {false, true}) {
            SCOPED_TRACE(std::string(program) + " " + lang + (at_pause ? " at the pause" : " at the first prompt"));
            if (at_pause) {
                start_at_pause(program, {lang});
            } else {
                session =
                    std::make_unique<TerminalSession>(std::vector<std::string>{program}, harness::environment({lang}));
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

// What reaches the terminal before the title: the colours and the clear at a
// terminal that takes them; NO_COLOR drops the colours only, a dumb terminal both.
struct EscapeCase {
    const char *name;
    std::vector<std::string> env;
    std::string before_title;
};

void PrintTo(const EscapeCase &escapes, std::ostream *out)
{
    *out << escapes.name;
}

class EscapeSequences : public TerminalRun, public testing::WithParamInterface<EscapeCase> {};

TEST_P(EscapeSequences, ComeBeforeTheTitleAsTheTerminalAndTheUserWantThem)
{
    session = std::make_unique<TerminalSession>(std::vector<std::string>{GRADE_AVERAGE_PATH},
                                                harness::environment(GetParam().env));
    const std::string title = "Programa que Calcula a Media de 3 Numeros\r\n";
    ASSERT_TRUE(session->wait_for(title)) << session->transcript();
    EXPECT_EQ(session->transcript().substr(0, session->transcript().find(title)), GetParam().before_title);
    session->type("6 7 8" + enter);
    ASSERT_TRUE(session->wait_for(pause_message)) << session->transcript();
    session->type("k");
    expect_exit_with_status_0();
}

INSTANTIATE_TEST_SUITE_P(Cases, EscapeSequences,
                         testing::Values(EscapeCase{"colour_and_clear", {}, colour + clear},
                                         EscapeCase{"empty_no_color_keeps_the_colours", {"NO_COLOR="}, colour + clear},
                                         EscapeCase{"no_color_keeps_the_clear", {"NO_COLOR=1"}, clear},
                                         EscapeCase{"dumb_terminal_takes_neither", {"TERM=dumb"}, ""},
                                         EscapeCase{"no_term_at_all", {"TERM"}, colour + clear},
                                         EscapeCase{"no_color_at_a_dumb_terminal", {"NO_COLOR=1", "TERM=dumb"}, ""}),
                         dialogue::CaseName{});

// A parent left the terminal non-blocking, so the program's output is too; the
// user holds the output (Ctrl+S) while the program writes. Nothing is lost:
// every byte arrives once the output is let go (Ctrl+Q), under every locale.
struct HeldOutputCase {
    const char *name;
    const char *lang;
    bool utf8;
};

void PrintTo(const HeldOutputCase &held, std::ostream *out)
{
    *out << held.name;
}

class HeldOutput : public TerminalRun, public testing::WithParamInterface<HeldOutputCase> {};

TEST_P(HeldOutput, OnANonBlockingTerminalArrivesWholeOnceLetGo)
{
    const std::string hold = "\x13", let_go = "\x11";
    for (const Dialogue &dialogue : dialogues) {
        SCOPED_TRACE(dialogue.program);
        session = std::make_unique<TerminalSession>(std::vector<std::string>{dialogue.program},
                                                    harness::environment({GetParam().lang}),
                                                    harness::OutputTo::terminal, harness::Input::nonblocking);
        before = session->settings();
        ASSERT_TRUE(session->wait_for(dialogue.prompts_and_numbers[0].first)) << session->transcript();

        // All the numbers on one line, typed while the output is held: the
        // program writes the other prompts, the result and the pause message.
        std::string numbers, written_after_them;
        for (const auto &[prompt, number] : dialogue.prompts_and_numbers) {
            numbers += (numbers.empty() ? "" : " ") + number;
            if (prompt != dialogue.prompts_and_numbers[0].first)
                written_after_them += prompt;
        }
        written_after_them += dialogue.result + pause_message;
        if (GetParam().utf8) {
            for (const auto &[latin, utf8] : {std::pair{"\xFA", "\xC3\xBA"}, std::pair{"\xE9", "\xC3\xA9"}})
                for (std::size_t at = written_after_them.find(latin); at != std::string::npos;
                     at = written_after_them.find(latin, at))
                    written_after_them.replace(at, 1, utf8);
        }
        session->type(hold + numbers + enter);
        EXPECT_TRUE(session->stays_quiet_and_running(200ms)) << "the output was not held";
        session->type(let_go);
        ASSERT_TRUE(session->wait_for(numbers + echoed_enter + written_after_them)) << session->transcript();

        // At each pause: the key, then the line break (for add-two, the clear and
        // the second message too) written while the output is held.
        for (int pause = 0; pause < dialogue.pauses; ++pause) {
            ASSERT_TRUE(in_one_key_mode_soon());
            session->type(hold + "k");
            EXPECT_TRUE(session->stays_quiet_and_running(200ms)) << "the output was not held";
            session->type(let_go);
            ASSERT_TRUE(session->wait_for(pause + 1 < dialogue.pauses ? "\r\n" + clear + pause_message : "\r\n"))
                << session->transcript();
        }
        expect_exit_with_status_0();
        EXPECT_TRUE(session->input_is_nonblocking()) << "the flag shared with the parent was cleared";
        expect_settings_as_before();
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, HeldOutput,
                         testing::Values(HeldOutputCase{"c_locale", "LANG=C", false},
                                         HeldOutputCase{"latin1", "LC_CTYPE=pt_BR.ISO-8859-1", false},
                                         HeldOutputCase{"no_locale", "LANG=", false},
                                         HeldOutputCase{"utf8", "LC_CTYPE=pt_BR.UTF-8", true}),
                         dialogue::CaseName{});

// Stopped at the pause (Ctrl+Z, or SIGSTOP, which leaves one-key mode on) and
// continued in the background (`bg`): the shell has the terminal, and the
// program in the foreground sets it as it likes (an editor's raw mode). The
// job, stopped again by its read, signalled or continued, never writes its
// old settings over the foreground's.
struct BackgroundCase {
    const char *name;
    int stopped_by;           // SIGTSTP: Ctrl+Z typed; SIGSTOP: sent
    std::vector<int> signals; // sent to the stopped job, as `kill %1` sends them
    int ends_by;              // the signal it dies of; 0: it stops again, and is brought back with `fg`
};

void PrintTo(const BackgroundCase &job, std::ostream *out)
{
    *out << job.name;
}

class PauseInTheBackground : public TerminalRun, public testing::WithParamInterface<BackgroundCase> {};

TEST_P(PauseInTheBackground, LeavesTheForegroundsSettingsAlone)
{
    for (const char *program : {GRADE_AVERAGE_PATH, ADD_TWO_PATH}) {
        SCOPED_TRACE(program);
        start_at_pause(program);
        if (GetParam().stopped_by == SIGTSTP)
            session->type("\x1a");
        else
            session->send_signal(GetParam().stopped_by);
        auto state = session->next_state();
        ASSERT_TRUE(state.has_value() && WIFSTOPPED(*state) && WSTOPSIG(*state) == GetParam().stopped_by)
            << state.value_or(-1);
        if (GetParam().stopped_by == SIGTSTP)
            expect_settings_as_before();

        session->take_foreground();
        termios raw = before;
        cfmakeraw(&raw);
        session->set_settings(raw);
        const auto expect_foregrounds_settings = [&] {
            EXPECT_EQ(harness::settings_difference(raw, session->settings()), "") << "the job changed the terminal";
        };

        // A continue the job soon stops after again may be seen as the stop alone.
        const auto next_stop_or_end = [&] {
            auto next = session->next_state();
            while (next.has_value() && WIFCONTINUED(*next))
                next = session->next_state();
            return next;
        };
        session->send_signal(SIGCONT); // bg
        state = next_stop_or_end();
        ASSERT_TRUE(state.has_value() && WIFSTOPPED(*state) && WSTOPSIG(*state) == SIGTTIN)
            << "the read in the background did not stop the job: " << state.value_or(-1);
        expect_foregrounds_settings();

        for (int signal_number : GetParam().signals)
            session->send_signal(signal_number);
        state = next_stop_or_end();
        if (GetParam().ends_by != 0) {
            ASSERT_TRUE(state.has_value() && WIFSIGNALED(*state) && WTERMSIG(*state) == GetParam().ends_by)
                << state.value_or(-1);
            expect_foregrounds_settings();
            continue;
        }
        ASSERT_TRUE(state.has_value() && WIFSTOPPED(*state) && WSTOPSIG(*state) == SIGTTIN) << state.value_or(-1);
        expect_foregrounds_settings();

        // fg: the shell gives the terminal back with its own settings (changed
        // meanwhile: `stty erase ^?`), and the pause takes it again; at the end
        // the terminal is left with those.
        termios shells = before;
        shells.c_cc[VERASE] = 0x7f;
        session->set_settings(shells);
        session->give_foreground();
        session->send_signal(SIGCONT);
        ASSERT_TRUE(in_one_key_mode_soon()) << "the pause did not take the terminal again";
        const int pauses = std::string(program) == ADD_TWO_PATH ? 2 : 1;
        for (int pause = 0; pause < pauses; ++pause) {
            ASSERT_TRUE(in_one_key_mode_soon());
            session->type("k");
            if (pause + 1 < pauses) {
                ASSERT_TRUE(session->wait_for(pause_message)) << session->transcript();
            }
        }
        expect_exit_with_status_0();
        EXPECT_EQ(harness::settings_difference(shells, session->settings()), "");
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, PauseInTheBackground,
                         testing::Values(BackgroundCase{"ctrl_z_then_continued_again", SIGTSTP, {SIGCONT}, 0},
                                         BackgroundCase{"ctrl_z_then_terminated", SIGTSTP, {SIGTERM, SIGCONT}, SIGTERM},
                                         BackgroundCase{"ctrl_z_then_hung_up", SIGTSTP, {SIGHUP, SIGCONT}, SIGHUP},
                                         BackgroundCase{"ctrl_z_then_interrupted", SIGTSTP, {SIGINT, SIGCONT}, SIGINT},
                                         BackgroundCase{"sigstop_then_continued_again", SIGSTOP, {SIGCONT}, 0},
                                         BackgroundCase{
                                             "sigstop_then_terminated", SIGSTOP, {SIGTERM, SIGCONT}, SIGTERM}),
                         dialogue::CaseName{});

// SIGSTOP cannot be caught: the terminal stays in one-key mode, and whoever
// takes it meanwhile may reset it. Continued, the pause is in one-key mode
// again, and the key gives back the settings from before the pause.
TEST_F(TerminalRun, AfterSigstopAndAResetTheContinuedPauseTakesTheTerminalAgain)
{
    start_at_pause(ADD_TWO_PATH);
    session->send_signal(SIGSTOP);
    auto state = session->next_state();
    ASSERT_TRUE(state.has_value() && WIFSTOPPED(*state) && WSTOPSIG(*state) == SIGSTOP) << state.value_or(-1);
    session->set_settings(before);
    session->send_signal(SIGCONT);
    state = session->next_state();
    ASSERT_TRUE(state.has_value() && WIFCONTINUED(*state)) << state.value_or(-1);
    ASSERT_TRUE(in_one_key_mode_soon()) << "the continued pause left the terminal reset";
    session->type("k");
    ASSERT_TRUE(session->wait_for(pause_message)) << session->transcript();
    ASSERT_TRUE(in_one_key_mode_soon());
    session->type("k");
    expect_exit_with_status_0();
    expect_settings_as_before();
}

// A lone Esc ends the pause once the rest of a key has had its time, however
// many signals come meanwhile (here a continue every 50 ms).
TEST_F(TerminalRun, LoneEscapeEndsThePauseWhileSignalsKeepComing)
{
    start_at_pause(ADD_TWO_PATH, {"ASAN_OPTIONS=detect_leaks=0"});
    std::atomic<bool> done{false};
    std::thread continues([&] {
        while (!done) {
            session->send_signal(SIGCONT);
            std::this_thread::sleep_for(50ms);
        }
    });
    session->type("\x1b");
    const bool second_pause_shown = session->wait_for(pause_message, 2s);
    done = true;
    continues.join();
    ASSERT_TRUE(second_pause_shown) << "the signals kept the first pause waiting for the rest of a key";
    ASSERT_TRUE(in_one_key_mode_soon());
    session->type("k");
    expect_exit_with_status_0();
    expect_settings_as_before();
}

// What one key is depends on the terminal's codeset, which the locale names:
// under a single-byte one (Latin-1) every byte is a key, escape sequences
// still whole; elsewhere a UTF-8 character is one key, and a byte that cannot
// continue it is the next key, not lost. At add-two's two pauses: the keys
// typed either end both pauses, or the first only, the second still waiting.
struct KeyCase {
    const char *name;
    std::vector<std::string> env;
    std::vector<std::string> parts; // typed 80 ms apart
    int keys;                       // 1 or 2
};

void PrintTo(const KeyCase &key, std::ostream *out)
{
    *out << key.name;
}

class KeysByCodeset : public TerminalRun, public testing::WithParamInterface<KeyCase> {};

TEST_P(KeysByCodeset, EachPauseTakesOneKey)
{
    start_at_pause(ADD_TWO_PATH, GetParam().env);
    for (const std::string &part : GetParam().parts) {
        if (&part != &GetParam().parts.front())
            std::this_thread::sleep_for(80ms);
        session->type(part);
    }
    if (GetParam().keys == 2) {
        expect_exit_with_status_0(2s);
    } else {
        // About the time a key's rest is waited for, not seconds.
        ASSERT_TRUE(session->wait_for(pause_message, 1s)) << "the first pause did not end: " << session->transcript();
        EXPECT_TRUE(session->stays_quiet_and_running(300ms)) << "the key ended the second pause too";
        session->type("k");
        expect_exit_with_status_0();
    }
    EXPECT_EQ(session->pending_input(), 0) << "bytes of the keys left for the shell";
    expect_settings_as_before();
}

INSTANTIATE_TEST_SUITE_P(
    Cases, KeysByCodeset,
    testing::Values(
        KeyCase{"latin1_letter_then_enter", {"LANG=pt_BR.ISO-8859-1", "LC_MESSAGES=C"}, {"\xE7", "\r"}, 2},
        KeyCase{"latin1_letters_that_read_as_utf8", {"LC_CTYPE=pt_BR.ISO-8859-1"}, {"\xC9\xBA"}, 2},
        KeyCase{"latin1_by_lc_ctype_over_lang", {"LANG=C.UTF-8", "LC_CTYPE=pt_PT.ISO-8859-15"}, {"\xC3\xA9"}, 2},
        KeyCase{"latin1_alt_and_a_letter", {"LC_CTYPE=pt_BR.ISO-8859-1"}, {"\x1b\xE9"}, 1},
        KeyCase{"latin1_alt_and_a_letter_then_a_letter", {"LC_CTYPE=pt_BR.ISO-8859-1"}, {"\x1b\xC3\xA9"}, 2},
        KeyCase{"latin1_arrow_still_whole", {"LC_CTYPE=pt_BR.ISO-8859-1"}, {"\x1b[A"}, 1},
        KeyCase{"utf8_by_lc_all_over_lc_ctype", {"LC_ALL=C.UTF-8", "LC_CTYPE=pt_BR.ISO-8859-1"}, {"\xC3\xA7"}, 1},
        KeyCase{"utf8_letter_then_enter", {"LC_CTYPE=pt_BR.UTF-8"}, {"\xC3\xA7", "\r"}, 2},
        KeyCase{"utf8_lead_byte_then_a_letter",
                {"LC_CTYPE=pt_BR.UTF-8"},
                {"\xC3"
                 "a"},
                2},
        KeyCase{"utf8_four_bytes", {"LC_CTYPE=pt_BR.UTF-8"}, {"\xF0\x9F\x98\x80"}, 1},
        KeyCase{"utf8_four_bytes_then_a_letter",
                {"LC_CTYPE=pt_BR.UTF-8"},
                {"\xF0\x9F\x98\x80"
                 "x"},
                2},
        KeyCase{"utf8_three_bytes_after_e0", {"LC_CTYPE=pt_BR.UTF-8"}, {"\xE0\xA4\x85"}, 1},
        KeyCase{"utf8_e0_then_a_byte_it_cannot_take", {"LC_CTYPE=pt_BR.UTF-8"}, {"\xE0\x80"}, 2},
        KeyCase{"utf8_stray_continuation_byte",
                {"LC_CTYPE=pt_BR.UTF-8"},
                {"\xA9"
                 "x"},
                2},
        KeyCase{"utf8_alt_and_an_accented_letter", {"LC_CTYPE=pt_BR.UTF-8"}, {"\x1b\xC3\xA9"}, 1},
        KeyCase{"function_key_then_a_letter", {"LC_CTYPE=pt_BR.UTF-8"}, {"\x1b[15~x"}, 2},
        KeyCase{"escape_bracket_alone", {"LC_CTYPE=pt_BR.UTF-8"}, {"\x1b["}, 1},
        KeyCase{"escape_bracket_then_an_arrow", {"LC_CTYPE=pt_BR.UTF-8"}, {"\x1b[", "\x1b[B"}, 2},
        KeyCase{"utf8_overlong_lead_byte", {"LC_CTYPE=pt_BR.UTF-8"}, {"\xC0\x80"}, 2},
        KeyCase{"utf8_last_two_byte_character", {"LC_CTYPE=pt_BR.UTF-8"}, {"\xDF\xBF"}, 1},
        KeyCase{"sequence_ending_in_at_sign", {"LC_CTYPE=pt_BR.UTF-8"}, {"\x1b[1@"}, 1},
        KeyCase{"escape_bracket_then_delete", {"LC_CTYPE=pt_BR.UTF-8"}, {"\x1b[\x7f"}, 2},
        KeyCase{"utf8_surrogate_is_no_character", {"LC_CTYPE=pt_BR.UTF-8"}, {"\xED\xA0"}, 2},
        KeyCase{"utf8_three_bytes_after_ef", {"LC_CTYPE=pt_BR.UTF-8"}, {"\xEF\xBC\xA1"}, 1},
        KeyCase{"utf8_f0_then_a_byte_it_cannot_take", {"LC_CTYPE=pt_BR.UTF-8"}, {"\xF0\x80"}, 2},
        KeyCase{"utf8_four_bytes_after_f3", {"LC_CTYPE=pt_BR.UTF-8"}, {"\xF3\xA0\x80\x81"}, 1},
        KeyCase{"utf8_last_character", {"LC_CTYPE=pt_BR.UTF-8"}, {"\xF4\x8F\xBF\xBF"}, 1},
        KeyCase{"utf8_beyond_the_last_character", {"LC_CTYPE=pt_BR.UTF-8"}, {"\xF4\x90"}, 2},
        KeyCase{"application_mode_introducer_then_enter", {"LC_CTYPE=pt_BR.UTF-8"}, {"\x1bO\r"}, 2},
        KeyCase{"c_locale_takes_utf8", {"LANG=C"}, {"\xC3\xA9"}, 1},
        KeyCase{"c_locale_latin1_letter_then_enter", {"LANG=C"}, {"\xE7\r"}, 2},
        KeyCase{"no_locale_takes_utf8", {"LANG="}, {"\xE2\x82\xAC"}, 1},
        KeyCase{"locale_without_a_codeset_takes_utf8", {"LC_CTYPE=pt_BR"}, {"\xC3\xA9"}, 1}),
    dialogue::CaseName{});

} // namespace
