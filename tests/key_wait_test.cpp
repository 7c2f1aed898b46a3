// The one-key wait at a terminal: which bytes make one key (split, typed ahead,
// by the locale's codeset), and every way out of it giving the terminal back:
// the key, each terminating signal, stops and continues, a job in the
// background, a terminal that is not the controlling one.
#include "terminal_run.h"

#include <atomic>
#include <chrono>
#include <csignal>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include <sys/wait.h>
#include <termios.h>

#include <gtest/gtest.h>

namespace {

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

class PauseEnds : public TerminalRun, public testing::WithParamInterface<std::tuple<Pause, PauseEnding>> {};

// add-two pauses twice: each ending is tried at its first pause and at its
// second, where the first pause must have left the signals as it found them.
TEST_P(PauseEnds, WithTheSettingsFromBefore)
{
    const auto &[pause, ending] = GetParam();
#ifdef PROGRAM_EMULATOR_NAME
    if (ending.signal_number == SIGRTMAX)
        GTEST_SKIP() << PROGRAM_EMULATOR_NAME
            " keeps the highest real-time signals for itself: it refuses to send them";
#endif
    start_at(pause);
    if (HasFatalFailure())
        return;
    ending.act(*session);
    if (ending.signal_number == 0) {
        // A key at add-two's first pause leads to the second, which the same act ends.
        for (int number = pause.number + 1; number <= pause.program.pauses; ++number) {
            ASSERT_TRUE(session->wait_for(pause_message)) << session->transcript();
            ending.act(*session);
        }
        expect_exit_with_status_0();
    } else {
        expect_killed_by(ending.signal_number);
    }
    expect_settings_as_before();
    EXPECT_EQ(session->pending_input(), 0) << "bytes of the key left for the shell";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PauseEnds,
    testing::Combine(
        testing::ValuesIn(every_pause()),
        testing::Values(PauseEnding{"letter", [](TerminalSession &s) { s.type("q"); }, 0},
                        PauseEnding{"enter", [](TerminalSession &s) { s.type("\r"); }, 0},
                        PauseEnding{"arrow", [](TerminalSession &s) { s.type("\x1b[A"); }, 0},
                        PauseEnding{"function_key", [](TerminalSession &s) { s.type("\x1b[15~"); }, 0},
                        PauseEnding{"two_bytes", [](TerminalSession &s) { s.type("\xC3\xA9"); }, 0},
                        PauseEnding{"ctrl_d", [](TerminalSession &s) { s.type("\x04"); }, 0},
                        PauseEnding{"ctrl_c", [](TerminalSession &s) { s.type("\x03"); }, SIGINT},
                        PauseEnding{"ctrl_backslash", [](TerminalSession &s) { s.type("\x1c"); }, SIGQUIT},
                        PauseEnding{"lone_escape", [](TerminalSession &s) { s.type("\x1b"); }, 0},
                        PauseEnding{"alt_and_a_letter", [](TerminalSession &s) { s.type("\x1bx"); }, 0},
                        PauseEnding{"ss3_arrow", [](TerminalSession &s) { s.type("\x1bOA"); }, 0},
                        PauseEnding{"three_bytes", [](TerminalSession &s) { s.type("\xE2\x82\xAC"); }, 0},
                        PauseEnding{"linux_console_f1", [](TerminalSession &s) { s.type("\x1b[[A"); }, 0},
                        PauseEnding{"linux_console_f5", [](TerminalSession &s) { s.type("\x1b[[E"); }, 0},
                        PauseEnding{"alt_and_an_arrow", [](TerminalSession &s) { s.type("\x1b\x1b[A"); }, 0},
                        PauseEnding{"alt_and_a_function_key", [](TerminalSession &s) { s.type("\x1b\x1b[11~"); }, 0},
                        PauseEnding{"ss3_with_a_modifier", [](TerminalSession &s) { s.type("\x1bO2P"); }, 0},
                        PauseEnding{"ss3_with_two_parameters", [](TerminalSession &s) { s.type("\x1bO1;5Q"); }, 0},
                        PauseEnding{"x10_click",
                                    [](TerminalSession &s) { s.type("\x1b[M\x20\xA1\xFF\x1b[M\x23\xA1\xFF"); }, 0},
                        PauseEnding{"sigterm", [](TerminalSession &s) { s.send_signal(SIGTERM); }, SIGTERM},
                        PauseEnding{"sighup", [](TerminalSession &s) { s.send_signal(SIGHUP); }, SIGHUP})),
    dialogue::CaseName{});

// The first real-time signal the programs' C library leaves to programs: glibc
// keeps 32 and 33 for itself, musl 32 to 34, so that this test's SIGRTMIN,
// glibc's, is one of musl's own (the README says what it does at a pause).
#ifdef PROGRAMS_ON_MUSL
const int first_rt = 35;
#else
const int first_rt = SIGRTMIN;
#endif

// Every other signal whose default ends the process, sent at the pause (an alarm
// inherited across exec, a kill from a script): the program dies of it, and the
// terminal is left as it was found.
std::vector<PauseEnding> terminating_signals()
{
    // Those of some CPUs only where they exist: SIGSTKFLT is not MIPS's, SIGEMT is MIPS's and SPARC's.
    const std::pair<const char *, int> signals[] = {
        {"sigalrm", SIGALRM},     {"sigusr1", SIGUSR1},
        {"sigusr2", SIGUSR2},     {"sigpipe", SIGPIPE},
        {"sigxcpu", SIGXCPU},     {"sigxfsz", SIGXFSZ},
        {"sigvtalrm", SIGVTALRM}, {"sigprof", SIGPROF},
        {"sigio", SIGIO},         {"sigpwr", SIGPWR},
        {"sigsys", SIGSYS},       {"sigabrt", SIGABRT},
        {"sigsegv", SIGSEGV},     {"sigbus", SIGBUS},
        {"sigfpe", SIGFPE},       {"sigill", SIGILL},
        {"sigtrap", SIGTRAP},
#ifdef SIGSTKFLT
        {"sigstkflt", SIGSTKFLT},
#endif
#ifdef SIGEMT
        {"sigemt", SIGEMT},
#endif
        {"sigrtmin", first_rt},   {"sigrtmin_plus_5", first_rt + 5},
        {"sigrtmax", SIGRTMAX},
    };
    std::vector<PauseEnding> endings;
    for (const auto &[name, number] : signals)
        endings.push_back({name, [number = number](TerminalSession &s) { s.send_signal(number); }, number});
    return endings;
}

INSTANTIATE_TEST_SUITE_P(TerminatingSignals, PauseEnds,
                         testing::Combine(testing::ValuesIn(every_pause()), testing::ValuesIn(terminating_signals())),
                         dialogue::CaseName{});

// A signal ignored when the program starts stays ignored at the pause.
TEST_F(TerminalRun, SignalsIgnoredOnEntryStayIgnoredAtThePause)
{
    start_with_signals_ignored(dialogue::grade_average, "USR1 ALRM INT");
    bring_to_the_first_pause(dialogue::grade_average);
    for (int signal_number : {SIGUSR1, SIGALRM})
        session->send_signal(signal_number);
    session->type("\x03");
    EXPECT_TRUE(session->stays_quiet_and_running(300ms))
        << "an ignored signal ended the pause: " << session->transcript();
    session->type("k");
    expect_exit_with_status_0();
    expect_settings_as_before();
}

// A program that does not lead its process group (run by a script, or in a
// subshell) owns the terminal all the same while its group has the
// foreground: Ctrl+C and Ctrl+Z give the settings back.
class PauseOfAProgramRunByAScript : public EachProgramAtATerminal {
protected:
    bool settings_as_before_soon()
    {
        const auto deadline = std::chrono::steady_clock::now() + 10s;
        do {
            if (harness::settings_difference(before, session->settings()).empty())
                return true;
            std::this_thread::sleep_for(2ms);
        } while (std::chrono::steady_clock::now() < deadline);
        return false;
    }
};

TEST_P(PauseOfAProgramRunByAScript, EndedByCtrlCGivesTheSettingsBack)
{
    start_from_a_script(GetParam());
    bring_to_the_first_pause(GetParam());
    if (HasFatalFailure())
        return;
    session->type("\x03");
    const auto state = session->next_state();
    ASSERT_TRUE(state.has_value()) << "still running: " << session->transcript();
    EXPECT_TRUE(WIFEXITED(*state) && WEXITSTATUS(*state) == 128 + SIGINT) << *state;
    expect_settings_as_before();
}

TEST_P(PauseOfAProgramRunByAScript, StoppedByCtrlZGivesTheSettingsBackAndTakesThemAgain)
{
    start_from_a_script(GetParam());
    bring_to_the_first_pause(GetParam());
    if (HasFatalFailure())
        return;
    session->type("\x1a");
    ASSERT_TRUE(settings_as_before_soon()) << "stopped with the pause's settings";
    session->send_signal_to_the_job(SIGCONT);
    ASSERT_TRUE(in_one_key_mode_soon()) << "the continued pause did not take the terminal again";
    press_a_key_at_each_pause({GetParam(), 1, ""});
    expect_settings_as_before();
}

INSTANTIATE_TEST_SUITE_P(Programs, PauseOfAProgramRunByAScript, testing::ValuesIn(dialogue::programs),
                         dialogue::CaseName{});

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

class PauseStops : public TerminalRun, public testing::WithParamInterface<std::tuple<Pause, StopCase>> {};

// Twice at the same pause, at grade-average's pause and at add-two's second.
TEST_P(PauseStops, WithNormalSettingsAndContinuesWaiting)
{
    const auto &[pause, stop] = GetParam();
    start_at(pause);
    if (HasFatalFailure())
        return;
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE("stop " + std::to_string(round + 1));
        if (stop.typed)
            session->type("\x1a");
        else
            session->send_signal(stop.signal_number);
        auto state = session->next_state();
        ASSERT_TRUE(state.has_value());
        ASSERT_TRUE(WIFSTOPPED(*state) && WSTOPSIG(*state) == stop.signal_number) << *state;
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

// A program that leads its own session (`ssh -t host prog`, `script -c prog`)
// is never stopped: the kernel drops the stop of an orphaned process group, so
// each Ctrl+Z gives the terminal back and takes it again at once. Ctrl+Z held
// down at the pause sends them faster than that, each one landing anywhere in
// the handling of the one before; the key must still leave the terminal as it
// was found. Over many runs, since each lands where it will.
class StreamOfStops : public TerminalRun, public testing::WithParamInterface<Pause> {};

TEST_P(StreamOfStops, OfAProgramThatIsNeverStoppedLeaveTheSettingsFromBefore)
{
    for (int run = 0; run < 20; ++run) {
        SCOPED_TRACE("run " + std::to_string(run));
        start_at(GetParam(), {}, harness::Input::leads_its_session);
        if (HasFatalFailure())
            return;
        session->hold_down("\x1a", 20ms);
        ASSERT_TRUE(in_one_key_mode_soon()) << "the pause did not take the terminal again";
        session->type("k");
        expect_exit_with_status_0();
        expect_settings_as_before();
        if (HasFailure())
            break;
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, StreamOfStops, testing::ValuesIn(last_pauses()), dialogue::CaseName{});

// With SIGCONT ignored when the program starts, nothing is told of the
// continue: the stop's own handler puts one-key mode back once it runs again.
TEST_F(TerminalRun, WithContinueIgnoredOnEntryAStoppedPauseStillComesBackToOneKeyMode)
{
    start_with_signals_ignored(dialogue::grade_average, "CONT");
    bring_to_the_first_pause(dialogue::grade_average);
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
    start_at({dialogue::add_two, 2, ""}, {}, harness::Input::not_controlling);
    if (HasFatalFailure())
        return;
    session->send_signal(SIGTERM);
    expect_killed_by(SIGTERM);
    expect_settings_as_before();
}

INSTANTIATE_TEST_SUITE_P(Cases, PauseStops,
                         testing::Combine(testing::ValuesIn(last_pauses()),
                                          testing::Values(StopCase{"ctrl_z", SIGTSTP, true},
                                                          StopCase{"sigttin", SIGTTIN, false},
                                                          StopCase{"sigttou", SIGTTOU, false})),
                         dialogue::CaseName{});

// A continue that lands while the key ends the wait must not put one-key mode
// back after the final restore: a stream of them, over many runs.
TEST_F(TerminalRun, ContinueSignalsAroundTheKeyNeverLeaveOneKeyModeBehind)
{
    for (int run = 0; run < 30; ++run) {
        SCOPED_TRACE("run " + std::to_string(run));
        // In a sanitized build, the leak check at exit stops the process with
        // ptrace, and a stream of SIGCONT keeps that stop from ever completing.
        start_at_pause(dialogue::grade_average, {"ASAN_OPTIONS=detect_leaks=0"});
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
        EXPECT_TRUE(WIFEXITED(*state) && WEXITSTATUS(*state) == 0) << "after the stream of continues: " << *state;
        expect_settings_as_before();
        if (HasFailure())
            break;
    }
}

// A key typed the instant the pause's message shows is read unechoed: one-key
// mode is on before the message goes out. With the output held (Ctrl+S), the
// write of the result and the message, the first after the last number is
// read, waits; a key typed then would be echoed were the mode not on yet, and
// were the message written first, the pause would not take the terminal while
// the output is held. Ctrl+Q lets out the held write and the echo of the last
// number, which the terminal may show in either order.
TEST_P(EachProgramAtATerminal, AKeyTypedAsThePauseMessageShowsIsNotEchoed)
{
    const Program &program = GetParam();
    start(program);
    for (const auto &[prompt, number] : program.prompts) {
        ASSERT_TRUE(session->wait_for(prompt)) << session->transcript();
        if (&prompt == &program.prompts.back().text)
            session->type("\x13"); // Ctrl+S
        session->type(number + enter);
    }
    const std::size_t after_the_last_prompt = session->transcript().size();
    ASSERT_TRUE(in_one_key_mode_soon()) << "with the output held, the pause did not take the terminal";
    session->type("k");
    session->type("\x11"); // Ctrl+Q
    ASSERT_TRUE(session->wait_for(pause_message)) << session->transcript();
    if (program.pauses > 1) {
        ASSERT_TRUE(session->wait_for(clear + pause_message)) << session->transcript();
    }
    press_a_key_at_each_pause({program, 2, ""});
    session->collect(50ms); // what is still to be read of the first pause, for a program that has ended
    // What the terminal shows from the last prompt to the end of the first pause, but for its message.
    std::string shown = session->transcript().substr(after_the_last_prompt);
    shown = shown.substr(0, shown.find(clear));
    shown.erase(shown.find(pause_message), std::string(pause_message).size());
    EXPECT_EQ(shown.find('k'), std::string::npos) << "the key was echoed: " << shown;
    expect_settings_as_before();
}

INSTANTIATE_TEST_SUITE_P(Programs, EachProgramAtATerminal, testing::ValuesIn(dialogue::programs), dialogue::CaseName{});

// Once the handlers are in (from the first pause on), a handled signal can
// land in a write that waits for the terminal: at a plain terminal (the C
// locale), stdio's own write, which gives up on an interrupted one. With the
// output held (Ctrl+S) after add-two's first key, the second pause's clear and
// message wait to be written while continues come; let out (Ctrl+Q), they are
// whole. grade-average writes nothing after its pause.
TEST_F(TerminalRun, AWriteHeldAfterAPauseLosesNoByteToAHandledSignal)
{
    // In a sanitized build, a stream of SIGCONT keeps the leak check's stop from completing.
    start_at_pause(dialogue::add_two, {"LANG=C", "ASAN_OPTIONS=detect_leaks=0"});
    if (HasFatalFailure())
        return;
    session->type("\x13"); // Ctrl+S
    session->type("k");
    for (int sent = 0; sent < 40; ++sent) {
        session->send_signal(SIGCONT);
        std::this_thread::sleep_for(5ms);
    }
    session->type("\x11"); // Ctrl+Q
    ASSERT_TRUE(session->wait_for(clear + pause_message)) << session->transcript();
    ASSERT_TRUE(in_one_key_mode_soon());
    session->type("k");
    expect_exit_with_status_0();
    expect_settings_as_before();
}

// A key that reached the first pause in parts was one key: each later pause
// waits for a key of its own, the program ends with the settings from before,
// and nothing of the key is left for the shell.
class KeyInPartsAtTheFirstPause : public TerminalRun {
protected:
    void expect_the_key_taken_whole(const Program &program)
    {
        for (int pause = 2; pause <= program.pauses; ++pause) {
            ASSERT_TRUE(session->wait_for(pause_message)) << session->transcript();
            EXPECT_TRUE(session->stays_quiet_and_running(300ms)) << "the rest of the key ended the next pause";
            session->type("k");
        }
        expect_exit_with_status_0();
        expect_settings_as_before();
        EXPECT_EQ(session->pending_input(), 0) << "bytes of the key left for the shell";
    }
};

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

class SplitKeyAtThePause : public KeyInPartsAtTheFirstPause,
                           public testing::WithParamInterface<std::tuple<Program, SplitKey>> {};

TEST_P(SplitKeyAtThePause, IsTakenWholeAndTheNextPauseWaitsForItsOwnKey)
{
    const auto &[program, key] = GetParam();
    start_at_pause(program);
    session->type(key.first_part);
    std::this_thread::sleep_for(50ms);
    session->type(key.rest);
    expect_the_key_taken_whole(program);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SplitKeyAtThePause,
    testing::Combine(testing::ValuesIn(dialogue::programs),
                     testing::Values(SplitKey{"arrow_after_escape", "\x1b", "[A"},
                                     SplitKey{"arrow_after_its_introducer", "\x1b[", "A"},
                                     SplitKey{"function_key", "\x1b[1", "5~"}, SplitKey{"ss3_f1", "\x1bO", "P"},
                                     SplitKey{"alt_and_a_letter", "\x1b", "x"}, SplitKey{"two_bytes", "\xC3", "\xA9"},
                                     SplitKey{"three_bytes", "\xE2\x82", "\xAC"},
                                     SplitKey{"linux_console_f1", "\x1b[[", "A"},
                                     SplitKey{"alt_and_an_arrow", "\x1b\x1b", "[A"},
                                     SplitKey{"ss3_with_a_modifier", "\x1bO1;", "5Q"},
                                     SplitKey{"x10_click", "\x1b[M !", "!\x1b[M#!!"})),
    dialogue::CaseName{});

// A key whose parts come apart in time, as a slow line brings its bytes, a
// mouse its press and its release (or the reports of a drag) a click's time
// apart, or a terminal a paste in pieces: one key, the next pause waiting for
// its own, and nothing of it left for the shell.
struct KeyInParts {
    const char *name;
    std::vector<std::string> parts;
    std::chrono::milliseconds apart;
    bool waits_between_parts;          // a click: each part but the last leaves the pause waiting
    bool line_set_to_300_baud = false; // else the pseudo-terminal's speed, which says nothing
};

void PrintTo(const KeyInParts &key, std::ostream *out)
{
    *out << key.name;
}

// A key as a 300-baud line brings it: a byte every 33 ms (ten bits each: a
// start bit, eight, a stop bit), the slowest a terminal line is run at.
KeyInParts at_300_baud(const char *name, const std::string &key, bool line_set_to_300_baud = false)
{
    std::vector<std::string> bytes;
    for (char byte : key)
        bytes.emplace_back(1, byte);
    return {name, bytes, 33ms, false, line_set_to_300_baud};
}

class KeyTypedInParts : public KeyInPartsAtTheFirstPause,
                        public testing::WithParamInterface<std::tuple<Program, KeyInParts>> {};

TEST_P(KeyTypedInParts, IsOneKeyAndLeavesNothingBehind)
{
    const auto &[program, key] = GetParam();
    start(program);
    if (key.line_set_to_300_baud) {
        termios slow = before;
        cfsetispeed(&slow, B300);
        cfsetospeed(&slow, B300);
        session->set_settings(slow);
        before = session->settings();
    }
    bring_to_the_first_pause(program);
    if (HasFatalFailure())
        return;
    for (const std::string &part : key.parts) {
        if (&part != &key.parts.front()) {
            if (key.waits_between_parts)
                EXPECT_TRUE(session->stays_quiet_and_running(key.apart)) << "the pause ended before: " << part;
            else
                std::this_thread::sleep_for(key.apart);
        }
        session->type(part);
    }
    expect_the_key_taken_whole(program);
}

const std::string paste_start = "\x1b[200~";
const std::string paste_end = "\x1b[201~";

INSTANTIATE_TEST_SUITE_P(
    AtTheSlowestLineSpeed, KeyTypedInParts,
    testing::Combine(testing::ValuesIn(dialogue::programs),
                     testing::Values(at_300_baud("shift_f5", "\x1b[15;2~"), at_300_baud("modified_arrow", "\x1b[1;5A"),
                                     at_300_baud("shift_f5_line_set_to_300_baud", "\x1b[15;2~", true),
                                     at_300_baud("alt_and_shift_f5", "\x1b\x1b[15;2~"),
                                     at_300_baud("four_bytes", "\xF0\x9F\x98\x80"),
                                     at_300_baud("sgr_click", "\x1b[<0;112;45M\x1b[<0;112;45m"),
                                     at_300_baud("x10_click", "\x1b[M !!\x1b[M#!!"),
                                     at_300_baud("paste", paste_start + "12" + paste_end))),
    dialogue::CaseName{});

INSTANTIATE_TEST_SUITE_P(
    MouseClicks, KeyTypedInParts,
    testing::Combine(
        testing::ValuesIn(dialogue::programs),
        testing::Values(KeyInParts{"x10_click", {"\x1b[M !!", "\x1b[M#!!"}, 250ms, true},
                        KeyInParts{"x10_drag", {"\x1b[M !!", "\x1b[M@\"!", "\x1b[M@#\"", "\x1b[M#!!"}, 200ms, true},
                        KeyInParts{"sgr_click", {"\x1b[<0;12;5M", "\x1b[<0;12;5m"}, 250ms, true},
                        KeyInParts{"sgr_drag",
                                   {"\x1b[<0;12;5M", "\x1b[<32;13;5M\x1b[<32;14;5M", "\x1b[<32;15;6M", "\x1b[<0;15;6m"},
                                   200ms,
                                   true},
                        KeyInParts{"sgr_right_button_click", {"\x1b[<2;12;5M", "\x1b[<2;12;5m"}, 250ms, true},
                        KeyInParts{"urxvt_click", {"\x1b[32;12;5M", "\x1b[35;12;5M"}, 250ms, true})),
    dialogue::CaseName{});

// A key's next byte is waited for long enough for a loaded link.
INSTANTIATE_TEST_SUITE_P(
    WellWithinTheDeadline, KeyTypedInParts,
    testing::Combine(testing::ValuesIn(dialogue::programs),
                     testing::Values(KeyInParts{"arrow_after_escape", {"\x1b", "[A"}, 100ms, false},
                                     KeyInParts{"three_bytes", {"\xE2", "\x82", "\xAC"}, 100ms, false})),
    dialogue::CaseName{});

INSTANTIATE_TEST_SUITE_P(
    BracketedPastes, KeyTypedInParts,
    testing::Combine(testing::ValuesIn(dialogue::programs),
                     testing::Values(KeyInParts{"paste", {paste_start + "pasted text" + paste_end}, 0ms, false},
                                     KeyInParts{"paste_of_lines", {paste_start + "1\r2\r" + paste_end}, 0ms, false},
                                     KeyInParts{
                                         "in_pieces", {"\x1b[20", "0~pasted", " text\x1b", "[201", "~"}, 50ms, false})),
    dialogue::CaseName{});

// A stop that lands as the pause gives the terminal back (sent here by the
// program itself, support/terminal_stop_at_restore.cpp): stopped with the
// settings from before, once continued the program never touches the terminal
// again, whose settings are then the shell's (an `stty -ixon` typed while it
// was stopped): neither in the foreground (`fg`) nor in the background
// (`bg`), where a change would stop it again although it has had its key.
class StopAsThePauseEnds : public TerminalRun, public testing::WithParamInterface<bool> {};

TEST_P(StopAsThePauseEnds, LeavesTheSettingsOfTheShellAlone)
{
    const bool continued_in_the_foreground = GetParam();
    session = std::make_unique<TerminalSession>(harness::on_target({STOPPED_AT_RESTORE_PATH}));
    before = session->settings();
    bring_to_the_first_pause(dialogue::grade_average);
    if (HasFatalFailure())
        return;
    session->type("k");
    auto state = session->next_state();
    ASSERT_TRUE(state.has_value() && WIFSTOPPED(*state) && WSTOPSIG(*state) == SIGTSTP) << state.value_or(-1);
    expect_settings_as_before();

    session->take_foreground();
    termios shells = before;
    shells.c_iflag &= static_cast<tcflag_t>(~IXON);
    session->set_settings(shells);
    if (continued_in_the_foreground)
        session->give_foreground();
    session->send_signal(SIGCONT);
    expect_exit_with_status_0();
    EXPECT_EQ(harness::settings_difference(shells, session->settings()), "") << "the program changed the terminal";
}

// A terminating signal that lands as the pause gives the terminal back (sent
// here by the program itself, support/terminal_stop_at_restore.cpp) waits
// until the settings from before are back: the program dies of it with them.
TEST_F(TerminalRun, ATerminatingSignalAsThePauseEndsLeavesTheSettingsFromBefore)
{
    session = std::make_unique<TerminalSession>(harness::on_target({TERMINATED_AT_RESTORE_PATH}));
    before = session->settings();
    bring_to_the_first_pause(dialogue::grade_average);
    if (HasFatalFailure())
        return;
    session->type("k");
    expect_killed_by(SIGTERM);
    expect_settings_as_before();
}

// The shell takes the terminal while the pause waits, without stopping it (a
// read already waiting is not stopped), and sets it as it likes: the key then
// read ends the pause in the background, which leaves the settings alone.
TEST_F(TerminalRun, AKeyReadAfterTheTerminalWasTakenAwayLeavesTheForegroundsSettings)
{
    start_at_pause(dialogue::grade_average);
    wait_until_the_key_is_read_for();
    if (HasFatalFailure())
        return;
    session->take_foreground();
    termios raw = before;
    cfmakeraw(&raw);
    session->set_settings(raw);
    session->type("k");
    expect_exit_with_status_0();
    EXPECT_EQ(harness::settings_difference(raw, session->settings()), "") << "the program changed the terminal";
}

// The same with SIGTTOU ignored or blocked by the parent, which lets a change
// of settings from the background through: the pause must itself see that the
// terminal is not its own, at the end of the pause read in the background and
// at add-two's second pause, which starts there and waits stopped by its read.
// Brought back with `fg`, the second pause has the parent's blocked signals
// blocked still, and takes and gives back the settings the shell left.
enum class ParentTtou { ignored, blocked };

struct ParentTtouCase {
    const char *name;
    ParentTtou ttou;
};

void PrintTo(const ParentTtouCase &parent, std::ostream *out)
{
    *out << parent.name;
}

#ifndef PROGRAM_EMULATOR_NAME
// The signals blocked in a process, from /proc: a mask in hexadecimal.
std::string blocked_signals_of(pid_t process)
{
    std::ifstream status("/proc/" + std::to_string(process) + "/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("SigBlk:", 0) == 0)
            return line.substr(line.find_first_not_of(" \t", 7));
    return "";
}
#endif

class PauseWithTtouLetThrough : public TerminalRun,
                                public testing::WithParamInterface<std::tuple<Program, ParentTtouCase>> {};

TEST_P(PauseWithTtouLetThrough, NeverChangesTheForegroundsSettings)
{
    const auto &[program, parent] = GetParam();
    if (parent.ttou == ParentTtou::ignored)
        start_with_signals_ignored(program, "TTOU");
    else
        start_with_signals_blocked(program, "TTOU");
    bring_to_the_first_pause(program);
    if (HasFatalFailure())
        return;
#ifndef PROGRAM_EMULATOR_NAME
    // Under qemu-user /proc shows the emulator's own mask, not the program's.
    const std::string blocked_before = blocked_signals_of(session->program_id());
    ASSERT_NE(blocked_before, "");
#endif
    wait_until_the_key_is_read_for();
    if (HasFatalFailure())
        return;
    session->take_foreground();
    // Without line editing, so that the key reaches the waiting read, but with
    // IEXTEN, which one-key mode turns off: a pause that took the terminal would show.
    termios foregrounds = before;
    foregrounds.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
    foregrounds.c_cc[VMIN] = 1;
    foregrounds.c_cc[VTIME] = 0;
    foregrounds.c_cc[VERASE] = 0x7f;
    session->set_settings(foregrounds);
    session->type("k");
    if (program.pauses > 1) {
        auto state = session->next_state();
        while (state.has_value() && WIFCONTINUED(*state))
            state = session->next_state();
        ASSERT_TRUE(state.has_value() && WIFSTOPPED(*state) && WSTOPSIG(*state) == SIGTTIN)
            << "the second pause's read in the background did not stop it: " << state.value_or(-1);
        EXPECT_EQ(harness::settings_difference(foregrounds, session->settings()), "")
            << "the program changed the terminal";
        termios shells = before;
        shells.c_cc[VKILL] = 0x15;
        session->set_settings(shells);
        session->give_foreground();
        session->send_signal(SIGCONT);
        ASSERT_TRUE(in_one_key_mode_soon()) << "the pause did not take the terminal again";
#ifndef PROGRAM_EMULATOR_NAME
        EXPECT_EQ(blocked_signals_of(session->program_id()), blocked_before) << "the pause changed the signal mask";
#endif
        session->type("k");
        expect_exit_with_status_0();
        EXPECT_EQ(harness::settings_difference(shells, session->settings()), "");
        return;
    }
    expect_exit_with_status_0();
    EXPECT_EQ(harness::settings_difference(foregrounds, session->settings()), "") << "the program changed the terminal";
}

INSTANTIATE_TEST_SUITE_P(Cases, PauseWithTtouLetThrough,
                         testing::Combine(testing::ValuesIn(dialogue::programs),
                                          testing::Values(ParentTtouCase{"ignored", ParentTtou::ignored},
                                                          ParentTtouCase{"blocked", ParentTtou::blocked})),
                         dialogue::CaseName{});

INSTANTIATE_TEST_SUITE_P(ContinuedInTheForeground, StopAsThePauseEnds, testing::Values(true));
INSTANTIATE_TEST_SUITE_P(ContinuedInTheBackground, StopAsThePauseEnds, testing::Values(false));

// A storm of stops sent at the pause of a program that leads its own session
// (a tool looping on kill), which the kernel drops: the key typed in the
// middle of it is read unechoed, every run, as the terminal is never handed back.
class StormOfStops : public TerminalRun, public testing::WithParamInterface<int> {};

TEST_P(StormOfStops, AtAProgramThatLeadsItsSessionNeverEchoTheKey)
{
    for (int run = 0; run < 20; ++run) {
        SCOPED_TRACE("run " + std::to_string(run));
        start_at_pause(dialogue::grade_average, {"ASAN_OPTIONS=detect_leaks=0"}, harness::Input::leads_its_session);
        if (HasFatalFailure())
            return;
        const std::size_t after_the_message =
            session->transcript().rfind(pause_message) + std::string(pause_message).size();
        std::atomic<bool> ended{false};
        std::thread storm([&] {
            while (!ended) {
                session->send_signal(GetParam());
#ifdef PROGRAM_EMULATOR_NAME
                std::this_thread::sleep_for(100us); // unpaced, the stream starves the emulated program
#endif
            }
        });
        std::this_thread::sleep_for(20ms);
        session->type("k");
        const auto state = session->next_state();
        ended = true;
        storm.join();
        ASSERT_TRUE(state.has_value() && WIFEXITED(*state) && WEXITSTATUS(*state) == 0) << state.value_or(-1);
        ASSERT_TRUE(session->wait_for(echoed_enter)) << session->transcript();
        EXPECT_EQ(session->transcript().substr(after_the_message), echoed_enter) << "the key was echoed";
        expect_settings_as_before();
        if (HasFailure())
            break;
    }
}

INSTANTIATE_TEST_SUITE_P(Sigtstp, StormOfStops, testing::Values(SIGTSTP));
INSTANTIATE_TEST_SUITE_P(Sigttin, StormOfStops, testing::Values(SIGTTIN));

// The settings a pause makes of the terminal's: one key, unechoed.
termios in_one_key_mode(termios settings)
{
    settings.c_lflag &= static_cast<tcflag_t>(~one_key_mode_off);
    settings.c_cc[VMIN] = 1;
    settings.c_cc[VTIME] = 0;
    return settings;
}

// add-two's second pause, started in the background: the shell took the
// terminal while the first pause waited in its read (a read already waiting is
// not stopped) and set it as a program of its own likes, whose key then ended
// the first pause there. Whatever the parent did with SIGTTOU (left it,
// ignored it, or blocked it, which lets a change of settings through), the
// second pause stops as its read would, before its message shows, and leaves
// the foreground's settings alone. Brought back with `fg`, it shows its
// message and makes one-key mode of the settings the shell gives it back
// (changed meanwhile), not of those it found in the background; at the end the
// terminal is left with the shell's.
struct BackgroundStart {
    const char *name;
    std::string ttou; // as the parent leaves SIGTTOU: "default", "ignored" or "blocked"
};

void PrintTo(const BackgroundStart &start, std::ostream *out)
{
    *out << start.name;
}

class PauseStartedInTheBackground : public TerminalRun, public testing::WithParamInterface<BackgroundStart> {};

TEST_P(PauseStartedInTheBackground, StopsBeforeItsMessageAndTakesTheShellsSettingsInTheForeground)
{
    const Program &program = dialogue::add_two;
    if (GetParam().ttou == "ignored")
        start_with_signals_ignored(program, "TTOU");
    else if (GetParam().ttou == "blocked")
        start_with_signals_blocked(program, "TTOU");
    else
        start(program);
    bring_to_the_first_pause(program);
    if (HasFatalFailure())
        return;
    const std::size_t after_the_first_message =
        session->transcript().rfind(pause_message) + std::string(pause_message).size();
    wait_until_the_key_is_read_for();
    if (HasFatalFailure())
        return;
    session->take_foreground();
    // Without line editing, so that the key reaches the waiting read, and
    // without the signal keys, as an editor sets it; with IEXTEN, which one-key
    // mode turns off: a pause that took the terminal would show.
    termios foregrounds = before;
    foregrounds.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO | ISIG));
    foregrounds.c_cc[VMIN] = 1;
    foregrounds.c_cc[VTIME] = 0;
    foregrounds.c_cc[VERASE] = 0x7f;
    session->set_settings(foregrounds);
    session->type("k");
    auto state = session->next_state();
    while (state.has_value() && WIFCONTINUED(*state))
        state = session->next_state();
    ASSERT_TRUE(state.has_value() && WIFSTOPPED(*state) && WSTOPSIG(*state) == SIGTTIN)
        << "the second pause did not stop as its read would: " << state.value_or(-1);
    session->collect(50ms); // all it wrote before the stop
    EXPECT_EQ(session->transcript().find(pause_message, after_the_first_message), std::string::npos)
        << "the message was shown in the background: " << session->transcript();
    EXPECT_EQ(harness::settings_difference(foregrounds, session->settings()), "") << "the program changed the terminal";

    termios shells = before;
    shells.c_cc[VKILL] = 0x15;
    session->set_settings(shells);
    session->give_foreground();
    session->send_signal(SIGCONT);
    ASSERT_TRUE(session->wait_for(pause_message)) << "brought back, the pause showed no message";
    ASSERT_TRUE(in_one_key_mode_soon()) << "the pause did not take the terminal again";
    EXPECT_EQ(harness::settings_difference(in_one_key_mode(shells), session->settings()), "")
        << "one-key mode made of other settings than the shell's";
    session->type("k");
    expect_exit_with_status_0();
    EXPECT_EQ(harness::settings_difference(shells, session->settings()), "");
}

INSTANTIATE_TEST_SUITE_P(Cases, PauseStartedInTheBackground,
                         testing::Values(BackgroundStart{"ttou_by_default", "default"},
                                         BackgroundStart{"ttou_ignored", "ignored"},
                                         BackgroundStart{"ttou_blocked", "blocked"}),
                         dialogue::CaseName{});

// The same where the parent also ignored or blocked SIGTTIN, so that the
// terminal refuses a read from the background instead of stopping it: the
// second pause, which cannot stop, ends there at once, and with SIGTTOU let
// through too, it must itself see that the terminal is not its own, and
// leave the foreground's settings alone.
class PauseStartedInTheBackgroundWithItsReadRefused : public TerminalRun,
                                                      public testing::WithParamInterface<ParentTtouCase> {};

TEST_P(PauseStartedInTheBackgroundWithItsReadRefused, EndsThereLeavingTheForegroundsSettings)
{
    const Program &program = dialogue::add_two;
    if (GetParam().ttou == ParentTtou::ignored)
        start_with_signals_ignored(program, "TTIN TTOU");
    else
        start_with_signals_blocked(program, "TTIN TTOU");
    bring_to_the_first_pause(program);
    if (HasFatalFailure())
        return;
    wait_until_the_key_is_read_for();
    if (HasFatalFailure())
        return;
    session->take_foreground();
    termios foregrounds = before;
    foregrounds.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
    foregrounds.c_cc[VMIN] = 1;
    foregrounds.c_cc[VTIME] = 0;
    foregrounds.c_cc[VERASE] = 0x7f;
    session->set_settings(foregrounds);
    session->type("k");
    expect_exit_with_status_0();
    EXPECT_EQ(harness::settings_difference(foregrounds, session->settings()), "") << "the program changed the terminal";
}

INSTANTIATE_TEST_SUITE_P(Cases, PauseStartedInTheBackgroundWithItsReadRefused,
                         testing::Values(ParentTtouCase{"ignored", ParentTtou::ignored},
                                         ParentTtouCase{"blocked", ParentTtou::blocked}),
                         dialogue::CaseName{});

// Stopped at the pause (Ctrl+Z), the program gives the terminal back; the shell
// changes its settings meanwhile (`stty kill ^U`), and `fg` brings the pause
// back, which makes one-key mode of those, and leaves them at the end.
TEST_F(TerminalRun, AStoppedPauseBroughtBackMakesOneKeyModeOfTheShellsSettings)
{
    start_at_pause(dialogue::grade_average);
    if (HasFatalFailure())
        return;
    session->type("\x1a");
    auto state = session->next_state();
    ASSERT_TRUE(state.has_value() && WIFSTOPPED(*state) && WSTOPSIG(*state) == SIGTSTP) << state.value_or(-1);
    session->take_foreground();
    termios shells = before;
    shells.c_cc[VKILL] = 0x15;
    shells.c_iflag &= static_cast<tcflag_t>(~IXON);
    session->set_settings(shells);
    session->give_foreground();
    session->send_signal(SIGCONT);
    ASSERT_TRUE(in_one_key_mode_soon()) << "the continued pause did not take the terminal again";
    EXPECT_EQ(harness::settings_difference(in_one_key_mode(shells), session->settings()), "")
        << "one-key mode made of other settings than the shell's";
    session->type("k");
    expect_exit_with_status_0();
    EXPECT_EQ(harness::settings_difference(shells, session->settings()), "");
}

// What is typed before a stop, or while the program is stopped, stays in the
// terminal for the continued pause: neither giving the terminal back nor
// taking it again throws it away.
class KeysAcrossAStop : public TerminalRun {
protected:
    // Bytes written to the terminal reach its input a moment later.
    bool one_key_pending_soon()
    {
        const auto deadline = std::chrono::steady_clock::now() + 10s;
        do {
            if (session->pending_input() == 1)
                return true;
            std::this_thread::sleep_for(2ms);
        } while (std::chrono::steady_clock::now() < deadline);
        return false;
    }
};

// Typed while the pause's message waits to be written (the output held with
// Ctrl+S), so before its read: the key is still unread when the stop lands.
TEST_F(KeysAcrossAStop, AKeyTypedBeforeAStopEndsTheContinuedPause)
{
    const Program &program = dialogue::grade_average;
    start(program);
    for (const auto &[prompt, number] : program.prompts) {
        ASSERT_TRUE(session->wait_for(prompt)) << session->transcript();
        if (&prompt == &program.prompts.back().text)
            session->type("\x13"); // Ctrl+S
        session->type(number + enter);
    }
    ASSERT_TRUE(in_one_key_mode_soon()) << "with the output held, the pause did not take the terminal";
    session->type("k");
    ASSERT_TRUE(one_key_pending_soon());
    session->send_signal(SIGTSTP);
    auto state = session->next_state();
    ASSERT_TRUE(state.has_value() && WIFSTOPPED(*state) && WSTOPSIG(*state) == SIGTSTP) << state.value_or(-1);
    expect_settings_as_before();
    EXPECT_EQ(session->pending_input(), 1) << "the stop threw the key away";
    session->send_signal(SIGCONT);
    ASSERT_TRUE(in_one_key_mode_soon()) << "the continued pause did not take the terminal again";
    EXPECT_EQ(session->pending_input(), 1) << "the continue threw the key away";
    session->type("\x11"); // Ctrl+Q
    expect_exit_with_status_0();
    expect_settings_as_before();
    EXPECT_EQ(session->pending_input(), 0);
}

TEST_F(KeysAcrossAStop, AKeyTypedWhileStoppedEndsTheContinuedPause)
{
    start_at_pause(dialogue::grade_average);
    if (HasFatalFailure())
        return;
    session->type("\x1a");
    auto state = session->next_state();
    ASSERT_TRUE(state.has_value() && WIFSTOPPED(*state) && WSTOPSIG(*state) == SIGTSTP) << state.value_or(-1);
    expect_settings_as_before();
    session->type("k");
    ASSERT_TRUE(one_key_pending_soon());
    session->send_signal(SIGCONT);
    expect_exit_with_status_0();
    expect_settings_as_before();
    EXPECT_EQ(session->pending_input(), 0);
}

// Under a shell without job control that leads its session (`setsid sh -c`, a
// container's entry point), the program is in the session leader's process
// group without leading it: that group is orphaned all the same, so the kernel
// drops its stops, and a storm of them at the pause, sent to the whole group,
// leaves the key unechoed every run, as at a program that leads its session.
TEST_F(TerminalRun, AStormOfStopsInTheGroupOfAShellThatLeadsItsSessionNeverEchoesTheKey)
{
    const Program &program = dialogue::grade_average;
    for (int run = 0; run < 10; ++run) {
        SCOPED_TRACE("run " + std::to_string(run));
        // The shell waits for the program, which it would run in its own place were it the last command.
        session = std::make_unique<TerminalSession>(
            std::vector<std::string>{"/bin/sh", "-c", "\"$0\"; exit $?", program.path},
            harness::environment({"ASAN_OPTIONS=detect_leaks=0"}), harness::OutputTo::terminal,
            harness::Input::leads_its_session);
        before = session->settings();
        bring_to_the_first_pause(program);
        if (HasFatalFailure())
            return;
        const std::size_t after_the_message =
            session->transcript().rfind(pause_message) + std::string(pause_message).size();
        std::atomic<bool> ended{false};
        std::thread storm([&] {
            while (!ended) {
                session->send_signal_to_the_job(SIGTSTP);
#ifdef PROGRAM_EMULATOR_NAME
                std::this_thread::sleep_for(100us); // unpaced, the stream starves the emulated program
#endif
            }
        });
        std::this_thread::sleep_for(20ms);
        session->type("k");
        const auto state = session->next_state();
        ended = true;
        storm.join();
        ASSERT_TRUE(state.has_value() && WIFEXITED(*state) && WEXITSTATUS(*state) == 0) << state.value_or(-1);
        ASSERT_TRUE(session->wait_for(echoed_enter)) << session->transcript();
        EXPECT_EQ(session->transcript().substr(after_the_message), echoed_enter) << "the key was echoed";
        expect_settings_as_before();
        if (HasFailure())
            break;
    }
}

// A handler that a signal runs between a failed call and the look at its
// errno leaves errno as it was: here the pause's first read fails as at an
// empty non-blocking terminal, and the continue, or the stop and the
// continue, land right after (support/terminal_signal_after_failed_read.cpp),
// at a terminal that is not the controlling one, where the handler's own
// look at the foreground fails. The pause waits on for its key.
struct SignalAfterTheRead {
    const char *name;
    int signal_number;
};

void PrintTo(const SignalAfterTheRead &signal, std::ostream *out)
{
    *out << signal.name;
}

class SignalAfterAFailedRead : public TerminalRun, public testing::WithParamInterface<SignalAfterTheRead> {};

TEST_P(SignalAfterAFailedRead, LeavesErrnoForThePauseToWaitOn)
{
    const int signal_number = GetParam().signal_number;
    const Program &program = dialogue::grade_average;
    session = std::make_unique<TerminalSession>(
        harness::on_target({SIGNALLED_AFTER_FAILED_READ_PATH}),
        harness::environment({"SIGNAL_AFTER_FAILED_READ=" + std::to_string(signal_number)}),
        harness::OutputTo::terminal, harness::Input::not_controlling);
    before = session->settings();
    ASSERT_TRUE(session->wait_for(program.prompts[0].text)) << session->transcript();
    session->type(program.one_line_input() + enter);
    ASSERT_TRUE(session->wait_for(pause_message)) << session->transcript();
    if (signal_number != SIGCONT) {
        auto state = session->next_state();
        ASSERT_TRUE(state.has_value() && WIFSTOPPED(*state) && WSTOPSIG(*state) == signal_number) << state.value_or(-1);
        expect_settings_as_before();
        session->send_signal(SIGCONT);
        state = session->next_state();
        ASSERT_TRUE(state.has_value() && WIFCONTINUED(*state)) << state.value_or(-1);
    }
    EXPECT_TRUE(session->stays_quiet_and_running(300ms)) << "the pause ended without a key: " << session->transcript();
    ASSERT_TRUE(in_one_key_mode_soon());
    session->type("k");
    expect_exit_with_status_0();
    expect_settings_as_before();
}

INSTANTIATE_TEST_SUITE_P(Cases, SignalAfterAFailedRead,
                         testing::Values(SignalAfterTheRead{"continue", SIGCONT},
                                         SignalAfterTheRead{"stop_then_continue", SIGTSTP}),
                         dialogue::CaseName{});

// A hang-up while a key's next byte is waited for (the window closed just after
// an Esc) ends the wait at once, as it does the wait for a first byte: a read
// of 0 is the end, whatever errno a signal left before it (here the continue of
// a stop, which holds the key's wait while the terminal hangs up). With the
// hang-up signal ignored (nohup), the read itself must end the pause. The stop
// must land within the key's deadline: on a machine too loaded for that, the
// test tries again, and says so if it never could.
TEST_F(TerminalRun, AHangUpWhileAKeysNextByteIsWaitedForEndsThePause)
{
    for (int attempt = 0; attempt < 3; ++attempt) {
        start_with_signals_ignored(dialogue::grade_average, "HUP");
        bring_to_the_first_pause(dialogue::grade_average);
        if (HasFatalFailure())
            return;
        session->send_signal(SIGSTOP);
        auto state = session->next_state();
        ASSERT_TRUE(state.has_value() && WIFSTOPPED(*state)) << state.value_or(-1);
        session->type("\x1b");
        const auto deadline = std::chrono::steady_clock::now() + 10s;
        while (session->pending_input() != 1 && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(1ms);
        ASSERT_EQ(session->pending_input(), 1);
        session->send_signal(SIGCONT);
        while (session->pending_input() != 0 && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(1ms);
        session->send_signal(SIGSTOP); // the Esc read: its next byte waited for
        do
            state = session->next_state();
        while (state.has_value() && WIFCONTINUED(*state));
        ASSERT_TRUE(state.has_value()) << "still running: " << session->transcript();
        // Ended, or stopped with the settings from before: the key's deadline
        // passed before the stop, and the pause with it.
        if (!WIFSTOPPED(*state) || (session->settings().c_lflag & one_key_mode_off) != 0)
            continue;
        session->hang_up();
        session->send_signal(SIGCONT);
        expect_exit_with_status_0(5s);
        return;
    }
    GTEST_SKIP() << "the pause could not be stopped within a key's deadline on this machine";
}

// What follows the key stays pending, as in a Windows console.
TEST_F(TerminalRun, KeysTypedAheadServeTheNextPauseAndPastedTextStaysPending)
{
    for (const std::string &two_keys : {std::string("ab"), std::string("\x1b[A\x1b[B"), std::string("\xC3\xA9x")}) {
        SCOPED_TRACE("the second key did not serve the second pause");
        start_at_pause(dialogue::add_two);
        session->type(two_keys);
        expect_exit_with_status_0();
        EXPECT_EQ(session->pending_input(), 0);
    }

    start_at_pause(dialogue::grade_average);
    session->type("pasted text");
    expect_exit_with_status_0();
    EXPECT_EQ(session->pending_input(), static_cast<int>(std::string("asted text").size()))
        << "the pause took more than its one key";

    // A byte that ends a key is the next key, and what follows it stays pending.
    start_at_pause(dialogue::add_two);
    session->type("\xC3"
                  "ab");
    expect_exit_with_status_0();
    EXPECT_EQ(session->pending_input(), 1) << "the pauses took more than a key each";
}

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

class PauseInTheBackground : public TerminalRun,
                             public testing::WithParamInterface<std::tuple<Program, BackgroundCase>> {};

TEST_P(PauseInTheBackground, LeavesTheForegroundsSettingsAlone)
{
    const auto &[program, job] = GetParam();
    start_at_pause(program);
    if (job.stopped_by == SIGTSTP)
        session->type("\x1a");
    else
        session->send_signal(job.stopped_by);
    auto state = session->next_state();
    ASSERT_TRUE(state.has_value() && WIFSTOPPED(*state) && WSTOPSIG(*state) == job.stopped_by) << state.value_or(-1);
    if (job.stopped_by == SIGTSTP)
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

    for (int signal_number : job.signals)
        session->send_signal(signal_number);
    state = next_stop_or_end();
    if (job.ends_by != 0) {
        ASSERT_TRUE(state.has_value() && WIFSIGNALED(*state) && WTERMSIG(*state) == job.ends_by) << state.value_or(-1);
        expect_foregrounds_settings();
        return;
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
    press_a_key_at_each_pause({program, 1, ""});
    EXPECT_EQ(harness::settings_difference(shells, session->settings()), "");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PauseInTheBackground,
    testing::Combine(testing::ValuesIn(dialogue::programs),
                     testing::Values(BackgroundCase{"ctrl_z_then_continued_again", SIGTSTP, {SIGCONT}, 0},
                                     BackgroundCase{"ctrl_z_then_terminated", SIGTSTP, {SIGTERM, SIGCONT}, SIGTERM},
                                     BackgroundCase{"ctrl_z_then_hung_up", SIGTSTP, {SIGHUP, SIGCONT}, SIGHUP},
                                     BackgroundCase{"ctrl_z_then_interrupted", SIGTSTP, {SIGINT, SIGCONT}, SIGINT},
                                     BackgroundCase{"sigstop_then_continued_again", SIGSTOP, {SIGCONT}, 0},
                                     BackgroundCase{"sigstop_then_terminated", SIGSTOP, {SIGTERM, SIGCONT}, SIGTERM})),
    dialogue::CaseName{});

// SIGSTOP cannot be caught: the terminal stays in one-key mode, and whoever
// takes it meanwhile may reset it. Continued, the pause is in one-key mode
// again, and the key gives back the settings from before the pause.
TEST_F(TerminalRun, AfterSigstopAndAResetTheContinuedPauseTakesTheTerminalAgain)
{
    start_at_pause(dialogue::add_two);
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
    start_at_pause(dialogue::add_two, {"ASAN_OPTIONS=detect_leaks=0"});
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

// Two signals at once: both pending when the stopped program is continued.
// Each handler keeps the others out until it is done, so the program dies of
// the signal delivered first (on Linux the lower-numbered), as it would with
// no handler, and not of one run inside its handler; the terminal as found.
TEST_F(TerminalRun, TwoSignalsAtOnceAtThePauseAreTakenOneAtATime)
{
    start_at_pause(dialogue::grade_average);
    session->send_signal(SIGSTOP);
    auto state = session->next_state();
    ASSERT_TRUE(state.has_value() && WIFSTOPPED(*state)) << state.value_or(-1);
    session->send_signal(SIGTERM);
    session->send_signal(SIGINT);
    session->send_signal(SIGCONT);
    state = session->next_state();
    while (state.has_value() && WIFCONTINUED(*state))
        state = session->next_state();
    ASSERT_TRUE(state.has_value()) << "still running: " << session->transcript();
#ifdef PROGRAM_EMULATOR_NAME
    // qemu-user queues the host's signals and hands them on in an order of its own.
    EXPECT_TRUE(WIFSIGNALED(*state) && (WTERMSIG(*state) == SIGINT || WTERMSIG(*state) == SIGTERM)) << *state;
#else
    EXPECT_TRUE(WIFSIGNALED(*state) && WTERMSIG(*state) == SIGINT) << *state;
#endif
    expect_settings_as_before();
}

// One continue while the rest of a key is waited for (a job stopped and
// continued then, a stray SIGCONT): the wait goes on to the same deadline.
TEST_F(TerminalRun, LoneEscapeEndsThePauseAfterASingleContinue)
{
    start_at_pause(dialogue::add_two);
    session->type("\x1b");
    std::this_thread::sleep_for(50ms);
    session->send_signal(SIGCONT);
    ASSERT_TRUE(session->wait_for(pause_message, 2s)) << "after the continue, the first pause waited on for the key";
    ASSERT_TRUE(in_one_key_mode_soon());
    session->type("k");
    expect_exit_with_status_0();
    expect_settings_as_before();
}

// A key whose bytes come slowly (a 300-baud line) while signals keep coming (a
// job-control tool sending continues, a window being resized): each signal
// interrupts the wait for the next byte, which goes on, and the key stays one.
struct SignalStream {
    const char *name;
    int signal_number;
};

void PrintTo(const SignalStream &stream, std::ostream *out)
{
    *out << stream.name;
}

class SignalsDuringTheRestOfAKey : public KeyInPartsAtTheFirstPause,
                                   public testing::WithParamInterface<std::tuple<Program, SignalStream>> {};

TEST_P(SignalsDuringTheRestOfAKey, DoNotSplitIt)
{
    const auto &[program, stream] = GetParam();
    // In a sanitized build, a stream of SIGCONT keeps the leak check's stop from completing.
    start_at_pause(program, {"ASAN_OPTIONS=detect_leaks=0"});
    if (HasFatalFailure())
        return;
    std::atomic<bool> typed{false};
    const int signal_number = stream.signal_number; // a structured binding is not captured before C++20
    std::thread signals([&] {
        while (!typed) {
            session->send_signal(signal_number);
            std::this_thread::sleep_for(5ms);
        }
    });
    for (char byte : std::string("\x1b[15;2~")) {
        session->type(std::string(1, byte));
        std::this_thread::sleep_for(33ms);
    }
    typed = true;
    signals.join();
    expect_the_key_taken_whole(program);
}

INSTANTIATE_TEST_SUITE_P(Cases, SignalsDuringTheRestOfAKey,
                         testing::Combine(testing::ValuesIn(dialogue::programs),
                                          testing::Values(SignalStream{"continues", SIGCONT},
                                                          SignalStream{"window_resizes", SIGWINCH})),
                         dialogue::CaseName{});

// What one key is depends on the terminal's codeset, which the locale names:
// under a single-byte one (Latin-1) every byte is a key, escape sequences
// still whole; elsewhere a UTF-8 character is one key, and a byte that cannot
// continue it is the next key, not lost. At add-two's two pauses: the keys
// typed either end both pauses, or the first only, the second still waiting.
struct KeyCase {
    const char *name;
    std::vector<std::string> env;
    std::vector<std::string> parts; // typed 80 ms apart
    int keys;                       // 0 (then a letter ends the first pause), 1 or 2
};

void PrintTo(const KeyCase &key, std::ostream *out)
{
    *out << key.name;
}

class KeysAtTwoPauses : public TerminalRun {
protected:
    void expect_keys(const KeyCase &key)
    {
        start_at_pause(dialogue::add_two, key.env);
        for (const std::string &part : key.parts) {
            if (&part != &key.parts.front())
                std::this_thread::sleep_for(80ms);
            session->type(part);
        }
        if (key.keys == 0) {
            EXPECT_TRUE(session->stays_quiet_and_running(300ms)) << "what is no key ended the first pause";
            session->type("x");
        }
        if (key.keys == 2) {
            expect_exit_with_status_0(2s);
        } else {
            // About the time a key's rest (or a click's) is waited for, not seconds.
            ASSERT_TRUE(session->wait_for(pause_message, 2s))
                << "the first pause did not end: " << session->transcript();
            EXPECT_TRUE(session->stays_quiet_and_running(300ms)) << "the key ended the second pause too";
            session->type("k");
            expect_exit_with_status_0();
        }
        EXPECT_EQ(session->pending_input(), 0) << "bytes of the keys left for the shell";
        expect_settings_as_before();
    }
};

class KeysByCodeset : public KeysAtTwoPauses, public testing::WithParamInterface<KeyCase> {};

TEST_P(KeysByCodeset, EachPauseTakesOneKey)
{
    expect_keys(GetParam());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, KeysByCodeset,
    testing::Values(
        KeyCase{"single_byte_letter_then_enter", {"LANG=pt_BR.ISO-8859-1", "LC_MESSAGES=C"}, {"\xE7", "\r"}, 2},
        KeyCase{"single_byte_letters_that_read_as_utf8", {"LC_CTYPE=pt_BR.ISO-8859-1"}, {"\xC9\xBA"}, 2},
        KeyCase{"single_byte_by_lc_ctype_over_lang", {"LANG=C.UTF-8", "LC_CTYPE=pt_PT.ISO-8859-15"}, {"\xC3\xA9"}, 2},
        KeyCase{"single_byte_alt_and_a_letter", {"LC_CTYPE=pt_BR.ISO-8859-1"}, {"\x1b\xE9"}, 1},
        KeyCase{"single_byte_alt_and_a_letter_then_a_letter", {"LC_CTYPE=pt_BR.ISO-8859-1"}, {"\x1b\xC3\xA9"}, 2},
        KeyCase{"single_byte_arrow", {"LC_CTYPE=pt_BR.ISO-8859-1"}, {"\x1b[A"}, 1},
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
        KeyCase{"utf8_e0_then_an_overlong_byte", {"LC_CTYPE=pt_BR.UTF-8"}, {"\xE0\x80"}, 2},
        KeyCase{"utf8_stray_continuation_byte",
                {"LC_CTYPE=pt_BR.UTF-8"},
                {"\xA9"
                 "x"},
                2},
        KeyCase{"utf8_alt_and_an_accented_letter", {"LC_CTYPE=pt_BR.UTF-8"}, {"\x1b\xC3\xA9"}, 1},
        KeyCase{"function_key_then_a_letter", {"LC_CTYPE=pt_BR.UTF-8"}, {"\x1b[15~x"}, 2},
        KeyCase{"linux_console_f2_then_a_letter", {"LC_CTYPE=pt_BR.UTF-8"}, {"\x1b[[Bx"}, 2},
        KeyCase{"alt_and_escape_then_a_letter", {"LC_CTYPE=pt_BR.UTF-8"}, {"\x1b\x1bx"}, 2},
        KeyCase{"x10_press_then_a_letter", {"LC_CTYPE=pt_BR.UTF-8"}, {"\x1b[M !!x"}, 2},
        KeyCase{"sgr_press_then_an_arrow", {"LC_CTYPE=pt_BR.UTF-8"}, {"\x1b[<0;1;1M\x1b[A"}, 2},
        KeyCase{"sgr_press_then_a_paste", {"LC_CTYPE=pt_BR.UTF-8"}, {"\x1b[<0;1;1M\x1b[200~x\r\x1b[201~"}, 2},
        KeyCase{"introducer_alone", {"LC_CTYPE=pt_BR.UTF-8"}, {"\x1b["}, 1},
        KeyCase{"introducer_then_an_arrow", {"LC_CTYPE=pt_BR.UTF-8"}, {"\x1b[", "\x1b[B"}, 2},
        KeyCase{"utf8_overlong_lead_c0", {"LC_CTYPE=pt_BR.UTF-8"}, {"\xC0\x80"}, 2},
        KeyCase{"utf8_last_two_bytes", {"LC_CTYPE=pt_BR.UTF-8"}, {"\xDF\xBF"}, 1},
        KeyCase{"final_at_sign", {"LC_CTYPE=pt_BR.UTF-8"}, {"\x1b[1@"}, 1},
        KeyCase{"introducer_then_delete", {"LC_CTYPE=pt_BR.UTF-8"}, {"\x1b[\x7f"}, 2},
        KeyCase{"utf8_surrogate_after_ed", {"LC_CTYPE=pt_BR.UTF-8"}, {"\xED\xA0"}, 2},
        KeyCase{"utf8_three_bytes_after_ef", {"LC_CTYPE=pt_BR.UTF-8"}, {"\xEF\xBC\xA1"}, 1},
        KeyCase{"utf8_f0_then_an_overlong_byte", {"LC_CTYPE=pt_BR.UTF-8"}, {"\xF0\x80"}, 2},
        KeyCase{"utf8_four_bytes_after_f3", {"LC_CTYPE=pt_BR.UTF-8"}, {"\xF3\xA0\x80\x81"}, 1},
        KeyCase{"utf8_last_character", {"LC_CTYPE=pt_BR.UTF-8"}, {"\xF4\x8F\xBF\xBF"}, 1},
        KeyCase{"utf8_beyond_the_last_character", {"LC_CTYPE=pt_BR.UTF-8"}, {"\xF4\x90"}, 2},
        KeyCase{"ss3_introducer_then_enter", {"LC_CTYPE=pt_BR.UTF-8"}, {"\x1bO\r"}, 2},
        KeyCase{"c_locale_takes_utf8", {"LANG=C"}, {"\xC3\xA9"}, 1},
        KeyCase{"c_locale_latin1_letter_then_enter", {"LANG=C"}, {"\xE7\r"}, 2},
        KeyCase{"no_locale_takes_utf8", {"LANG="}, {"\xE2\x82\xAC"}, 1},
        KeyCase{"locale_without_a_codeset_takes_utf8", {"LC_CTYPE=pt_BR"}, {"\xC3\xA9"}, 1}),
    dialogue::CaseName{});

// What a terminal reports that is no key press, left on by another program
// (an editor that crashed): the mouse moved (mode 1003), a wheel turned, the
// focus changed (mode 1004), a button let go. None ends a pause; a click ends
// one, however its numbers come, and a press whose release does not come soon
// ends it alone. Malformed reports are keys of their own.
class MouseAndFocusReports : public KeysAtTwoPauses, public testing::WithParamInterface<KeyCase> {};

TEST_P(MouseAndFocusReports, EndAtMostOnePause)
{
    expect_keys(GetParam());
}

const std::vector<std::string> utf8 = {"LC_CTYPE=pt_BR.UTF-8"};

INSTANTIATE_TEST_SUITE_P(
    Cases, MouseAndFocusReports,
    testing::Values(
        KeyCase{"x10_motions_without_a_button", utf8, {"\x1b[MC!!", "\x1b[MC\"!\x1b[MC#!"}, 0},
        KeyCase{"sgr_motions_without_a_button", utf8, {"\x1b[<35;1;1M", "\x1b[<35;2;1M\x1b[<35;3;1M"}, 0},
        KeyCase{"sgr_wheel_as_a_press_and_a_release", utf8, {"\x1b[<64;1;1M\x1b[<64;1;1m"}, 0},
        KeyCase{"sgr_wheel_as_two_reports", utf8, {"\x1b[<65;1;1M", "\x1b[<65;1;1M"}, 0},
        KeyCase{"x10_wheel", utf8, {"\x1b[M`!!"}, 0}, KeyCase{"focus_lost_and_gained", utf8, {"\x1b[O", "\x1b[I"}, 0},
        KeyCase{"utf8_motion_past_column_95", utf8, {"\x1b[MC\xC2\x84!"}, 0},
        KeyCase{"utf8_click_at_column_100", utf8, {"\x1b[M \xC2\x84!\x1b[M#\xC2\x84!"}, 1},
        KeyCase{"utf8_click_at_column_100_single_byte",
                {"LC_CTYPE=pt_BR.ISO-8859-1"},
                {"\x1b[M \xC2\x84!\x1b[M#\xC2\x84!"},
                1},
        KeyCase{"raw_x10_click_past_column_161", utf8, {"\x1b[M \xC3!\x1b[M#\xC3!"}, 1},
        KeyCase{"raw_x10_release_past_row_161_then_a_letter", utf8, {"\x1b[M#!\xC3x"}, 1},
        KeyCase{"sgr_second_button_pressed_while_the_first_is_held",
                utf8,
                {"\x1b[<0;1;1M", "\x1b[<2;1;1M", "\x1b[<0;1;1m", "\x1b[<2;1;1m"},
                1},
        KeyCase{"sgr_empty_button", utf8, {"\x1b[<;1;1M"}, 1}, KeyCase{"sgr_empty_row", utf8, {"\x1b[<0;1;M"}, 1},
        KeyCase{"sgr_button_of_twenty_digits", utf8, {"\x1b[<99999999999999999999;1;1M"}, 1},
        // The longest report there is ends the click and is held back whole,
        // for the second pause.
        KeyCase{"sgr_press_then_the_longest_report", utf8, {"\x1b[<0;1;1M\x1b\x1b[" + std::string(32, '1')}, 2}),
    dialogue::CaseName{});

// A press whose release does not come (a terminal that reports presses only,
// mode 9, or a button held down) ends the pause alone, soon; its release,
// however late, is no key.
TEST_F(TerminalRun, APressWithNoReleaseEndsOnePauseAndItsLateReleaseNoOther)
{
    start_at_pause(dialogue::add_two);
    session->type("\x1b[M !!");
    ASSERT_TRUE(session->wait_for(pause_message, 3s)) << "the press did not end the pause: " << session->transcript();
    EXPECT_TRUE(session->stays_quiet_and_running(300ms)) << "the press ended the second pause too";
    session->type("\x1b[M#!!");
    EXPECT_TRUE(session->stays_quiet_and_running(300ms)) << "the late release ended the second pause";
    session->type("k");
    expect_exit_with_status_0();
    EXPECT_EQ(session->pending_input(), 0) << "bytes of the keys left for the shell";
    expect_settings_as_before();
}

// A lone Esc is a key once no byte has followed it for a fifth of a second:
// a letter typed later is the next key, not Alt and the letter.
TEST_F(TerminalRun, LoneEscapeIsAKeyWellBeforeALetterAFifthOfASecondLater)
{
    start_at_pause(dialogue::add_two);
    wait_until_the_key_is_read_for();
    session->type("\x1b");
    std::this_thread::sleep_for(250ms);
    session->type("x");
    expect_exit_with_status_0(3s);
    expect_settings_as_before();
}

// The deadline of a key's next byte is on a clock that the time of day does
// not move: with the time of day stepped back an hour at every look
// (support/time_of_day_stepped_back.cpp), a lone Esc still ends the pause.
TEST_F(TerminalRun, LoneEscapeEndsThePauseWhenTheTimeOfDayStepsBack)
{
    session = std::make_unique<TerminalSession>(harness::on_target({TIME_OF_DAY_STEPPED_BACK_PATH}));
    before = session->settings();
    bring_to_the_first_pause(dialogue::grade_average);
    if (HasFatalFailure())
        return;
    session->type("\x1b");
    expect_exit_with_status_0(5s);
    expect_settings_as_before();
}

} // namespace
