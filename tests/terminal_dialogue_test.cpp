// The dialogue at a terminal: what a person sees and types, the prompts before
// their reads, the escape sequences and the accented letters by terminal and
// locale, output held and let go, non-blocking descriptors, hang-ups.
#include "terminal_run.h"

#include <atomic>
#include <csignal>
#include <functional>
#include <memory>
#include <thread>

#include <sys/wait.h>
#include <termios.h>

#include <gtest/gtest.h>

namespace {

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
        start_on_a_nonblocking_pipe(dialogue);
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
        start_on_a_nonblocking_pipe(dialogue);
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

} // namespace
