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
    void start_at_pause(const char *program, const std::vector<std::string> &env = {})
    {
        session = std::make_unique<TerminalSession>(std::vector<std::string>{program}, harness::environment(env));
        before = session->settings();
        const bool grade = std::string(program) == GRADE_AVERAGE_PATH;
        ASSERT_TRUE(session->wait_for(grade ? "Informe o Primeiro Numero = " : "Informe o Valor de A."))
            << session->transcript();
        session->type(grade ? "6 7 8" + enter : "1 2" + enter);
        ASSERT_TRUE(session->wait_for(pause_message)) << session->transcript();
        ASSERT_TRUE(in_one_key_mode_soon()) << "the pause did not take the terminal";
    }

    // The message comes just before the terminal is switched; keys typed in
    // between would be echoed by the terminal itself.
    bool in_one_key_mode_soon()
    {
        for (int tries = 0; tries < 500; ++tries) {
            if ((session->settings().c_lflag & (ICANON | ECHO)) == 0)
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
                                         LocaleCase{"utf8_with_a_modifier", {"LANG=sr_RS.UTF-8@latin"}, true},
                                         LocaleCase{"lc_all_c_over_a_utf8_lang", {"LC_ALL=C", "LANG=C.UTF-8"}, false},
                                         LocaleCase{"lang_c", {"LANG=C"}, false},
                                         LocaleCase{"latin1", {"LANG=pt_BR.ISO-8859-1"}, false},
                                         LocaleCase{"utf8_only_in_the_modifier", {"LANG=en_US@UTF-8"}, false}),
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

TEST_P(PauseEnds, WithTheSettingsFromBefore)
{
#ifdef PROGRAM_EMULATOR_NAME
    if (GetParam().signal_number == SIGRTMAX)
        GTEST_SKIP() << PROGRAM_EMULATOR_NAME
            " keeps the highest real-time signals for itself: it refuses to send them";
#endif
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

TEST_P(PauseStops, WithNormalSettingsAndContinuesWaiting)
{
    start_at_pause(GRADE_AVERAGE_PATH);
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
    EXPECT_EQ(session->settings().c_lflag & (ICANON | ECHO), 0u) << "one-key mode is back";

    session->type("k");
    state = session->next_state();
    ASSERT_TRUE(state.has_value());
    EXPECT_TRUE(WIFEXITED(*state) && WEXITSTATUS(*state) == 0) << *state;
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

} // namespace
