// The dialogue at a terminal: what a person sees and types, the prompts before
// their reads, the escape sequences and the accented letters by terminal and
// locale, output held and let go, non-blocking descriptors, hang-ups.
#include "terminal_run.h"

#include <atomic>
#include <csignal>
#include <functional>
#include <memory>
#include <optional>
#include <thread>

#include <sys/wait.h>
#include <termios.h>

#include <gtest/gtest.h>

namespace {

TEST_F(TerminalRun, GradeAverageDialogueAsThePersonSeesIt)
{
    const Program &program = dialogue::grade_average;
    start(program);

    const std::string title = program.title + "\r\n";
    ASSERT_TRUE(session->wait_for(title)) << session->transcript();
    EXPECT_EQ(session->transcript().substr(0, colour.size() + clear.size() + title.size()), colour + clear + title)
        << "the colours and the clear come first, then the title";

    for (const auto &[prompt, number] :
         {std::pair{program.prompts[0].text, "6.99"}, std::pair{program.prompts[1].text, "7"},
          std::pair{program.prompts[2].text, "7"}}) {
        ASSERT_TRUE(session->wait_for(prompt)) << "prompt not shown before its number: " << session->transcript();
        ASSERT_TRUE(session->stays_quiet_and_running(150ms)) << "did not wait at: " << prompt;
        session->type(number + enter);
        ASSERT_TRUE(session->wait_for(number + echoed_enter)) << session->transcript();
    }
    ASSERT_TRUE(session->wait_for(program.result_label + "7.00" + dialogue::fail_verdict + pause_message))
        << session->transcript();

    // The Enter after the last number is not the key: the pause waits.
    EXPECT_TRUE(session->stays_quiet_and_running(400ms));
    EXPECT_EQ(session->settings().c_lflag & one_key_mode_off, 0u) << "the pause reads one key, unechoed";

    session->type("x");
    expect_exit_with_status_0();
    session->collect(100ms);
    const std::string &screen = session->transcript();
    EXPECT_EQ(screen.substr(screen.size() - pause_message.size() - 2), pause_message + "\r\n")
        << "the key is not echoed; a line break follows it";
    expect_settings_as_before();
    EXPECT_EQ(session->pending_input(), 0);
}

TEST_F(TerminalRun, AddTwoDialogueClearsBetweenItsTwoPauses)
{
    const Program &program = dialogue::add_two;
    start(program);

    ASSERT_TRUE(session->wait_for(program.prompts[0].text)) << session->transcript();
    EXPECT_EQ(session->transcript().find('\x1b'), std::string::npos) << "no colour and no clear at the start";
    ASSERT_TRUE(session->stays_quiet_and_running(150ms));
    session->type("1.5" + enter);
    ASSERT_TRUE(session->wait_for("1.5" + echoed_enter + program.prompts[1].text)) << session->transcript();
    ASSERT_TRUE(session->stays_quiet_and_running(150ms));
    session->type("2.25" + enter);
    ASSERT_TRUE(session->wait_for("2.25" + echoed_enter + program.result_label + "3.75" + pause_message))
        << session->transcript();

    EXPECT_TRUE(session->stays_quiet_and_running(300ms)) << "the first pause waits";
    session->type("a");
    ASSERT_TRUE(session->wait_for("\r\n" + clear + pause_message)) << "the second message alone on a cleared screen";
    EXPECT_TRUE(session->stays_quiet_and_running(300ms)) << "the second pause waits";
    session->type("b");
    expect_exit_with_status_0();
    expect_settings_as_before();
    EXPECT_EQ(session->pending_input(), 0);
}

// A locale the programs are run under, by name.
struct Locale {
    const char *name;
    const char *setting;
};

void PrintTo(const Locale &locale, std::ostream *out)
{
    *out << locale.name;
}

// A UTF-8 locale changes nothing on a pipe, and a hang-up ends a wait alike.
const Locale c_and_utf8_locales[] = {{"c", "LANG=C"}, {"utf8", "LANG=C.UTF-8"}};

class ProgramUnderLocale : public TerminalRun, public testing::WithParamInterface<std::tuple<Program, Locale>> {
protected:
    const Program &program() const { return std::get<0>(GetParam()); }
    const char *locale() const { return std::get<1>(GetParam()).setting; }
    // Of the hang-up signal, or by itself once its read has ended.
    void expect_end_of_a_hang_up()
    {
        const auto state = session->next_state(5s);
        ASSERT_TRUE(state.has_value()) << "still running after the hang-up";
        EXPECT_TRUE((WIFSIGNALED(*state) && WTERMSIG(*state) == SIGHUP) ||
                    (WIFEXITED(*state) && WEXITSTATUS(*state) == 0))
            << *state;
    }
};

// Typed at a terminal, read from a pipe (`program | tee log`): a pipe is fully
// buffered, so only explicit flushes bring each prompt out before its read.
TEST_P(ProgramUnderLocale, OutputToAPipeShowsEachPromptBeforeItsNumberIsRead)
{
    start(program(), {locale()}, harness::OutputTo::pipe);
    answer_prompts(program(), 150ms);
    answer_pauses(program(), 200ms);
    session->collect(50ms);
    EXPECT_EQ(session->transcript(), program().piped_output(program().plain_figures_and_verdict))
        << "the bytes are the programs' own: no escape sequence, no echo, no re-encoding on the pipe";
    expect_settings_as_before();
}

// The terminal goes away (the window is closed, the connection drops): the
// program ends by itself, whether it waits for a number or for the key.
TEST_P(ProgramUnderLocale, HangUpAtTheFirstPromptEndsTheProgram)
{
    start(program(), {locale()});
    ASSERT_TRUE(session->wait_for(program().prompts[0].text)) << session->transcript();
    session->hang_up();
    expect_end_of_a_hang_up();
}

TEST_P(ProgramUnderLocale, HangUpAtThePauseEndsTheProgram)
{
    start_at_pause(program(), {locale()});
    session->hang_up();
    expect_end_of_a_hang_up();
}

INSTANTIATE_TEST_SUITE_P(Cases, ProgramUnderLocale,
                         testing::Combine(testing::ValuesIn(dialogue::programs), testing::ValuesIn(c_and_utf8_locales)),
                         dialogue::CaseName{});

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

class AccentedLetters : public TerminalRun, public testing::WithParamInterface<std::tuple<Program, LocaleCase>> {};

TEST_P(AccentedLetters, ArriveAsTheTerminalsLocaleReadsThem)
{
    const auto &[program, locale] = GetParam();
    start(program, locale.env);
    ASSERT_TRUE(session->wait_for(program.prompts[0].text)) << session->transcript();
    session->type(program.one_line_input() + enter);
    const std::string written = after_the_first_prompt(program, program.plain_figures_and_verdict);
    ASSERT_TRUE(session->wait_for(echoed_enter + (locale.utf8 ? as_utf8(written) : written))) << session->transcript();
    // Some of these locales are Portuguese, and so is the pause's message: its end is the same.
    ASSERT_TRUE(session->wait_for(". . . ")) << session->transcript();
    press_a_key_at_each_pause({program, 1, ""}, ". . . ");
    session->collect(50ms);
    // Neither the letters as written at a UTF-8 terminal, nor a UTF-8 lead byte at another.
    for (const char *not_sent : locale.utf8 ? std::vector{"\xFA", "\xE9"} : std::vector{"\xC3"})
        EXPECT_EQ(session->transcript().find(not_sent), std::string::npos) << session->transcript();
    expect_settings_as_before();
}

INSTANTIATE_TEST_SUITE_P(
    Cases, AccentedLetters,
    testing::Combine(testing::ValuesIn(dialogue::programs),
                     testing::Values(LocaleCase{"lang_c_utf8", {"LANG=C.UTF-8"}, true},
                                     LocaleCase{"lc_all_brazilian_utf8", {"LC_ALL=pt_BR.UTF-8"}, true},
                                     LocaleCase{"lc_ctype_lower_case_utf8", {"LC_CTYPE=en_US.utf8"}, true},
                                     LocaleCase{"lower_case_utf_dash_8", {"LANG=en_US.utf-8"}, true},
                                     LocaleCase{"utf8_with_a_modifier", {"LANG=sr_RS.UTF-8@latin"}, true},
                                     LocaleCase{"lower_case_utf8_with_a_modifier", {"LANG=sr_RS.utf8@latin"}, true},
                                     LocaleCase{"upper_case_utf8", {"LANG=pt_BR.UTF8"}, true},
                                     LocaleCase{"mixed_case_utf8", {"LC_ALL=pt_BR.uTf8"}, true},
                                     LocaleCase{"mixed_case_utf_dash_8", {"LC_CTYPE=pt_BR.Utf-8"}, true},
                                     LocaleCase{"lc_all_c_over_a_utf8_lang", {"LC_ALL=C", "LANG=C.UTF-8"}, false},
                                     LocaleCase{"lang_c", {"LANG=C"}, false},
                                     LocaleCase{"latin1", {"LANG=pt_BR.ISO-8859-1"}, false},
                                     LocaleCase{"utf8_only_in_the_modifier", {"LANG=en_US@UTF-8"}, false},
                                     LocaleCase{"a_codeset_that_starts_like_utf8", {"LANG=en_US.UTF-16"}, false})),
    dialogue::CaseName{});

// A parent left the terminal's descriptor non-blocking: every number read and
// every pause still waits, and the flag it shares with that parent is left set.
TEST_P(EachProgramAtATerminal, NonBlockingTerminalStillWaitsForEachNumberAndEachKey)
{
    start(GetParam(), {}, harness::OutputTo::terminal, harness::Input::nonblocking);
    answer_prompts(GetParam(), 200ms);
    ASSERT_TRUE(session->wait_for(GetParam().result())) << session->transcript();
    answer_pauses(GetParam(), 200ms);
    EXPECT_TRUE(session->input_is_nonblocking()) << "the flag shared with the parent was cleared";
    expect_settings_as_before();
}

// Waiting on a non-blocking descriptor is waiting, not retrying: at a prompt
// and at the pause the program uses (nearly) no processor time.
TEST_F(TerminalRun, WaitingOnNonBlockingInputSpinsNoProcessor)
{
    for (const auto input : {harness::Input::nonblocking, harness::Input::nonblocking_pipe}) {
        SCOPED_TRACE(input == harness::Input::nonblocking ? "terminal" : "pipe");
        const auto output =
            input == harness::Input::nonblocking ? harness::OutputTo::terminal : harness::OutputTo::pipe;
        start(dialogue::grade_average, {}, output, input);
        ASSERT_TRUE(session->wait_for(dialogue::grade_average.prompts[0].text)) << session->transcript();
        // Half a second of waiting; a loop that retries at once would use all
        // of it. A program that has ended instead waits for nothing.
        const auto idle_while_waiting = [&](const char *where) {
            const std::optional<double> start = session->cpu_seconds();
            std::this_thread::sleep_for(500ms);
            const std::optional<double> end = session->cpu_seconds();
            if (!start || !end) {
                ADD_FAILURE() << "ended instead of waiting " << where << ": " << session->transcript();
                return false;
            }
            EXPECT_LT(*end - *start, 0.1) << "spins while waiting " << where;
            return true;
        };
        if (!idle_while_waiting("at the first prompt"))
            return;
        session->type(dialogue::grade_average.one_line_input() + "\n");
        ASSERT_TRUE(session->wait_for(pause_message)) << session->transcript();
        if (!idle_while_waiting("at the pause"))
            return;
        session->type("k");
        expect_exit_with_status_0();
    }
}

// The end of input typed at a prompt (Ctrl+D) ends every read at once, on a
// terminal left non-blocking as on one that is not: the dialogue runs to its
// pauses with the numbers at 0.
struct InputKind {
    const char *name;
    harness::Input input;
};

void PrintTo(const InputKind &kind, std::ostream *out)
{
    *out << kind.name;
}

class EndOfInput : public TerminalRun, public testing::WithParamInterface<std::tuple<Program, InputKind>> {};

TEST_P(EndOfInput, AtTheFirstPromptEndsEveryRead)
{
    const auto &[program, kind] = GetParam();
    start(program, {}, harness::OutputTo::terminal, kind.input);
    ASSERT_TRUE(session->wait_for(program.prompts[0].text)) << session->transcript();
    session->type("\x04");
    const std::string zero_answer = dialogue::case_named(program, "end_of_input_at_once").figures_and_verdict;
    ASSERT_TRUE(session->wait_for(after_the_first_prompt(program, zero_answer) + pause_message))
        << session->transcript();
    press_a_key_at_each_pause({program, 1, ""});
}

INSTANTIATE_TEST_SUITE_P(Cases, EndOfInput,
                         testing::Combine(testing::ValuesIn(dialogue::programs),
                                          testing::Values(InputKind{"blocking", harness::Input::blocking},
                                                          InputKind{"nonblocking", harness::Input::nonblocking})),
                         dialogue::CaseName{});

// The same with standard input a non-blocking pipe (`producer | program`): the
// numbers are read, and each pause waits for a byte of its own.
TEST_P(EachProgramAtATerminal, NonBlockingPipeInputStillWaitsForEachPauseByte)
{
    start_on_a_nonblocking_pipe(GetParam());
    answer_pauses(GetParam(), 300ms);
    session->collect(50ms);
    EXPECT_EQ(session->transcript(), GetParam().piped_output(GetParam().plain_figures_and_verdict));
    EXPECT_TRUE(session->input_is_nonblocking()) << "the flag shared with the parent was cleared";
}

// The producer of a non-blocking input pipe ends while a pause waits: the end
// of input is the key of every pause left, and the program ends by itself.
TEST_P(EachProgramAtATerminal, NonBlockingPipeInputThatEndsAtThePauseEndsTheProgram)
{
    start_on_a_nonblocking_pipe(GetParam());
    ASSERT_TRUE(session->wait_for(pause_message)) << session->transcript();
    ASSERT_TRUE(session->stays_quiet_and_running(200ms)) << "the pause did not wait";
    session->end_input();
    expect_exit_with_status_0(5s);
    session->collect(50ms);
    EXPECT_EQ(session->transcript(), GetParam().piped_output(GetParam().plain_figures_and_verdict));
}

// Started with the hang-up signal ignored (as nohup does): the read itself must end the wait.
TEST_P(EachProgramAtATerminal, HangUpWithTheSignalIgnoredStillEndsThePause)
{
    start_with_signals_ignored(GetParam(), "HUP");
    bring_to_the_first_pause(GetParam());
    session->hang_up();
    expect_exit_with_status_0(5s);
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
    start(dialogue::grade_average, GetParam().env);
    const std::string title = dialogue::grade_average.title + "\r\n";
    ASSERT_TRUE(session->wait_for(title)) << session->transcript();
    EXPECT_EQ(session->transcript().substr(0, session->transcript().find(title)), GetParam().before_title);
    session->type(dialogue::grade_average.one_line_input() + enter);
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
                                         EscapeCase{"empty_term_as_no_term", {"TERM="}, colour + clear},
                                         // ncurses' terminal named after dumb, which takes them.
                                         EscapeCase{
                                             "term_that_begins_with_dumb", {"TERM=dumb-emacs-ansi"}, colour + clear},
                                         EscapeCase{"term_that_ends_with_dumb", {"TERM=xdumb"}, colour + clear},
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

class HeldOutput : public TerminalRun, public testing::WithParamInterface<std::tuple<Program, HeldOutputCase>> {};

TEST_P(HeldOutput, OnANonBlockingTerminalArrivesWholeOnceLetGo)
{
    const auto &[program, held] = GetParam();
    const std::string hold = "\x13", let_go = "\x11";
    start(program, {held.lang}, harness::OutputTo::terminal, harness::Input::nonblocking);
    ASSERT_TRUE(session->wait_for(program.prompts[0].text)) << session->transcript();

    // All the numbers on one line, typed while the output is held: the
    // program writes the other prompts, the result and the pause message.
    const std::string numbers = program.one_line_input();
    std::string written_after_them = after_the_first_prompt(program, program.plain_figures_and_verdict) + pause_message;
    if (held.utf8)
        written_after_them = as_utf8(written_after_them);
    session->type(hold + numbers + enter);
    EXPECT_TRUE(session->stays_quiet_and_running(200ms)) << "the output was not held";
    session->type(let_go);
    ASSERT_TRUE(session->wait_for(numbers + echoed_enter + written_after_them)) << session->transcript();

    // At each pause: the key, then the line break (for add-two, the clear and
    // the second message too) written while the output is held.
    for (int pause = 0; pause < program.pauses; ++pause) {
        ASSERT_TRUE(in_one_key_mode_soon());
        session->type(hold + "k");
        EXPECT_TRUE(session->stays_quiet_and_running(200ms)) << "the output was not held";
        session->type(let_go);
        ASSERT_TRUE(session->wait_for(pause + 1 < program.pauses ? "\r\n" + clear + pause_message : "\r\n"))
            << session->transcript();
    }
    expect_exit_with_status_0();
    EXPECT_TRUE(session->input_is_nonblocking()) << "the flag shared with the parent was cleared";
    expect_settings_as_before();
}

// The same terminal full to the limit of its buffer (other output, a slow
// client reading a little at a time): it takes part of a write at a time, and
// the program writes the rest, neither dropping a byte nor writing one twice.
class FullTerminal : public HeldOutput {};

TEST_P(FullTerminal, AtTheLimitOfItsBufferTheOutputArrivesWholeAndOnce)
{
    const auto &[program, held] = GetParam();
    start(program, {held.lang}, harness::OutputTo::terminal, harness::Input::nonblocking);
    ASSERT_TRUE(session->wait_for(program.prompts[0].text)) << session->transcript();
    // Unechoed, the numbers add nothing of the terminal's own to the output.
    before.c_lflag &= static_cast<tcflag_t>(~ECHO);
    before.c_oflag &= static_cast<tcflag_t>(~OPOST);
    session->set_settings(before);
    const std::size_t shown = session->transcript().size();

    // Room for less than the next prompt.
    const std::size_t filler = session->fill_output_leaving(5);
    session->type(program.one_line_input() + enter);
    // Nothing read meanwhile, so that the program meets the terminal as full as that.
    std::this_thread::sleep_for(100ms);
    std::string written_after_them = after_the_first_prompt(program, program.plain_figures_and_verdict) + pause_message;
    if (held.utf8)
        written_after_them = as_utf8(written_after_them);
    ASSERT_TRUE(session->wait_for(written_after_them)) << session->transcript().substr(shown + filler);
    EXPECT_EQ(session->transcript().substr(shown), std::string(filler, '.') + written_after_them);
    press_a_key_at_each_pause({program, 1, ""});
    expect_settings_as_before();
}

INSTANTIATE_TEST_SUITE_P(Cases, HeldOutput,
                         testing::Combine(testing::ValuesIn(dialogue::programs),
                                          testing::Values(HeldOutputCase{"c_locale", "LANG=C", false},
                                                          HeldOutputCase{"latin1", "LC_CTYPE=pt_BR.ISO-8859-1", false},
                                                          HeldOutputCase{"no_locale", "LANG=", false},
                                                          HeldOutputCase{"utf8", "LC_CTYPE=pt_BR.UTF-8", true})),
                         dialogue::CaseName{});

// Both output streams: the bytes as written, and re-encoded as UTF-8.
INSTANTIATE_TEST_SUITE_P(Cases, FullTerminal,
                         testing::Combine(testing::ValuesIn(dialogue::programs),
                                          testing::Values(HeldOutputCase{"c_locale", "LANG=C", false},
                                                          HeldOutputCase{"utf8", "LC_CTYPE=pt_BR.UTF-8", true})),
                         dialogue::CaseName{});

INSTANTIATE_TEST_SUITE_P(Programs, EachProgramAtATerminal, testing::ValuesIn(dialogue::programs), dialogue::CaseName{});

} // namespace
