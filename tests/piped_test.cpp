// The programs with standard input and output on pipes, as a script or a file meets them.
#include "cpu.h"
#include "piped_run.h"
#include "programs.h"

#include <set>
#include <sstream>
#include <tuple>

#include <gtest/gtest.h>

namespace {

using dialogue::Case;
using dialogue::Program;
using harness::environment;

const std::string english_pause = dialogue::pause_message + "\n";
const std::string portuguese_pause = dialogue::portuguese_pause_message + "\n";

harness::Outcome run_program(const Program &program, const std::string &input,
                             std::vector<std::string> env = environment())
{
    return harness::run_piped({{program.path}, input, std::move(env)});
}

// The whole output once, put together piece by piece from the programs' texts,
// not by the table's helpers: every other case builds on those.
TEST(PipedRun, GradeAverageWritesTheWholeDialogueByteForByte)
{
    const Program &program = dialogue::grade_average;
    const auto outcome = run_program(program, "6\n7\n8\n");
    EXPECT_EQ(outcome.output, program.title + "\n" + program.prompts[0].text + program.prompts[1].text +
                                  program.prompts[2].text + program.result_label + "7.00" + dialogue::pass_verdict +
                                  english_pause);
    EXPECT_EQ(outcome.describe(), "exit 0");
}

TEST(PipedRun, AddTwoWritesTheWholeDialogueByteForByte)
{
    const Program &program = dialogue::add_two;
    const auto outcome = run_program(program, "1.5\n2.25\n");
    EXPECT_EQ(outcome.output, program.prompts[0].text + program.prompts[1].text + program.result_label + "3.75" +
                                  english_pause + english_pause);
    EXPECT_EQ(outcome.describe(), "exit 0");
}

class Piped : public testing::TestWithParam<std::tuple<Program, Case>> {};

TEST_P(Piped, PrintsTheBinary32Figures)
{
    const auto &[program, entry] = GetParam();
    const auto outcome = run_program(program, entry.input);
    EXPECT_EQ(outcome.output, program.piped_output(entry.figures_and_verdict));
    EXPECT_EQ(outcome.describe(), "exit 0");
}

INSTANTIATE_TEST_SUITE_P(Cases, Piped, testing::ValuesIn(dialogue::every_case()), dialogue::CaseName{});

// What glibc's reads and prints make of values beyond plain decimals and beyond range: the
// Windows C runtime may answer otherwise, so these stay out of the shared table.
const std::vector<Case> glibc_only_grade_average_cases = {
    {"overflow_to_infinity_passes", "3e38\n3e38\n0\n", "inf" + dialogue::pass_verdict},
    {"negative_infinity_fails", "-3e38\n-3e38\n0\n", "-inf" + dialogue::fail_verdict},
    {"not_a_number_fails", "nan\n1\n1\n", "nan" + dialogue::fail_verdict},
    {"halfway_print_rounds_to_even", "0.375\n0\n0\n", "0.12" + dialogue::fail_verdict},
    {"hexadecimal_input", "0x15\n0\n0\n", "7.00" + dialogue::pass_verdict},
    {"infinity_minus_infinity_fails", "inf\n-inf\n0\n", cpu::this_cpu.default_nan + dialogue::fail_verdict},
};

const std::vector<Case> glibc_only_add_two_cases = {
    {"overflow_to_infinity", "3e38\n3e38\n", "inf"},
    {"beyond_binary32_range_reads_as_infinity", "1e39\n0\n", "inf"},
    {"negative_zero_keeps_its_sign", "-0\n-0\n", "-0.00"},
    // Below the normal range: flushed to zero (as start-up code of fast-math builds does), the sum would be 0.00.
    {"negative_subnormal_keeps_its_sign", "-1e-40\n0\n", "-0.00"},
    // Longer than any buffer a read might hold a number in: 37 zeros, then 1.5.
    {"first_number_of_forty_characters", std::string(37, '0') + "1.5\n2\n", "3.50"},
};

// Numbers cut short, which each C library's scanf reads its own way; the reads
// are the C library's and stay so (the manual pages say where they differ). glibc
// reads the longest number the characters begin and leaves the rest, and after
// a partial "in" or "na" it consumes one character more; musl, as C11 says,
// fails a read whose characters begin a number and end none, consuming them,
// and reads -nan as nan.
struct ReadByCLibrary {
    const char *name;
    const char *input;
    const char *glibc_sum;
    const char *musl_sum;
};

const ReadByCLibrary add_two_reads_by_c_library[] = {
    {"exponent_sign_then_a_space", "1e+ 5\n", "6.00", "5.00"},
    {"exponent_without_digits", "1e\n2\n", "3.00", "2.00"},
    {"exponent_sign_without_digits", "1e-\n2\n", "3.00", "2.00"},
    {"fraction_with_an_exponent_without_digits", "1.5e\n2\n", "3.50", "2.00"},
    {"binary_exponent_without_digits", "0x1p\n2\n", "3.00", "2.00"},
    {"nan_with_an_open_parenthesis", "nan(\n2\n", "nan", "2.00"},
    {"partial_infinity_then_a_letter", "inx2\n", "2.00", "0.00"},
    {"partial_nan_then_a_letter", "nax2\n", "2.00", "0.00"},
#if defined(__x86_64__) || defined(__i386__)
    // x86 keeps a NaN's sign through the sum; other CPUs may not.
    {"negative_nan", "-nan\n0\n", "-nan", "nan"},
#endif
};

// The sums of the C library the programs are built with.
std::vector<std::tuple<Program, Case>> reads_of_this_c_library()
{
    std::vector<Case> cases;
    for (const ReadByCLibrary &read : add_two_reads_by_c_library) {
#ifdef PROGRAMS_ON_MUSL
        cases.push_back({read.name, read.input, read.musl_sum});
#else
        cases.push_back({read.name, read.input, read.glibc_sum});
#endif
    }
    return dialogue::cases_of(dialogue::add_two, cases);
}

INSTANTIATE_TEST_SUITE_P(ByCLibrary, Piped, testing::ValuesIn(reads_of_this_c_library()), dialogue::CaseName{});

INSTANTIATE_TEST_SUITE_P(GlibcOnly, Piped, testing::ValuesIn([] {
                             auto cases = dialogue::cases_of(dialogue::grade_average, glibc_only_grade_average_cases);
                             for (const auto &pair : dialogue::cases_of(dialogue::add_two, glibc_only_add_two_cases))
                                 cases.push_back(pair);
                             return cases;
                         }()),
                         dialogue::CaseName{});

struct LanguageCase {
    std::string name;
    std::vector<std::string> env;
    std::string pause;
};

void PrintTo(const LanguageCase &language, std::ostream *out)
{
    *out << language.name;
}

class PauseMessageLanguage : public testing::TestWithParam<std::tuple<Program, LanguageCase>> {};

TEST_P(PauseMessageLanguage, FollowsTheFirstLocaleVariableThatIsSet)
{
    const auto &[program, language] = GetParam();
    EXPECT_EQ(run_program(program, program.one_line_input(), environment(language.env)).output,
              program.piped_output(program.plain_figures_and_verdict, language.pause));
}

// A language the pause will never speak, so that no row added for a language
// turns the cases below: Avestan, known only from old scriptures, in which
// nobody reads a console.
const std::string never_translated = "ae";

// The rules of the choice, on fixed languages; then each language of the
// table, chosen by its tag alone and as an entry of LANGUAGE.
std::vector<LanguageCase> language_cases()
{
    std::vector<LanguageCase> cases = {
        LanguageCase{"c_locale", {"LANG=C"}, english_pause},
        LanguageCase{"no_locale_at_all", {"LANG="}, english_pause},
        LanguageCase{"brazilian_lang", {"LANG=pt_BR.UTF-8"}, portuguese_pause},
        LanguageCase{"portuguese_lang", {"LANG=pt_PT"}, portuguese_pause},
        LanguageCase{"lc_all_wins_over_lang", {"LANG=pt_BR.UTF-8", "LC_ALL=en_US.UTF-8"}, english_pause},
        LanguageCase{"lc_messages_wins_over_lang", {"LANG=en_US", "LC_MESSAGES=pt_BR"}, portuguese_pause},
        LanguageCase{"empty_lc_all_is_skipped", {"LC_ALL=", "LANG=pt_BR"}, portuguese_pause},
        LanguageCase{"other_languages_get_english", {"LANG=" + never_translated}, english_pause},
        LanguageCase{"utf8_locale_keeps_the_bytes_on_a_pipe", {"LANG=C.UTF-8"}, english_pause},
        LanguageCase{"pt_alone", {"LANG=pt"}, portuguese_pause},
        LanguageCase{"pt_with_a_modifier", {"LANG=pt@euro"}, portuguese_pause},
        LanguageCase{"pt_is_a_whole_tag_not_a_prefix", {"LANG=ptx"}, english_pause},
        LanguageCase{"language_first_entry_decides", {"LANG=en_US.UTF-8", "LANGUAGE=pt_BR:en"}, portuguese_pause},
        LanguageCase{"language_first_entry_english", {"LANG=pt_BR.UTF-8", "LANGUAGE=en:pt"}, english_pause},
        LanguageCase{"language_ignored_in_the_c_locale", {"LANG=C", "LANGUAGE=pt_BR"}, english_pause},
        LanguageCase{"language_ignored_in_the_posix_locale", {"LC_ALL=POSIX", "LANGUAGE=pt"}, english_pause},
        LanguageCase{"language_ignored_without_a_locale", {"LANG=", "LANGUAGE=pt"}, english_pause},
        LanguageCase{"empty_language_is_skipped", {"LANG=pt_BR", "LANGUAGE="}, portuguese_pause},
        // LANGUAGE is a list: a language with no text here is passed over, English is the programs' own.
        LanguageCase{"language_passes_over_a_language_without_a_text",
                     {"LANG=" + never_translated + ".UTF-8", "LANGUAGE=" + never_translated + ":pt_BR"},
                     portuguese_pause},
        LanguageCase{"language_english_before_portuguese",
                     {"LANG=" + never_translated + ".UTF-8", "LANGUAGE=en:pt_BR"},
                     english_pause},
        LanguageCase{"language_english_by_territory",
                     {"LANG=pt_BR.UTF-8", "LANGUAGE=" + never_translated + ":en_GB:pt"},
                     english_pause},
        LanguageCase{"language_without_any_text_gets_english",
                     {"LANG=pt_BR.UTF-8", "LANGUAGE=" + never_translated + ":" + never_translated + "_IR"},
                     english_pause},
        LanguageCase{"language_empty_entries_are_skipped", {"LANG=en_US.UTF-8", "LANGUAGE=::pt"}, portuguese_pause},
        LanguageCase{"language_of_separators_only_gets_english", {"LANG=pt_BR.UTF-8", "LANGUAGE=:"}, english_pause},
        LanguageCase{"language_c_entry_is_untranslated", {"LANG=pt_BR.UTF-8", "LANGUAGE=C:pt"}, english_pause},
        LanguageCase{"language_posix_entry_is_untranslated", {"LANG=pt_BR.UTF-8", "LANGUAGE=POSIX:pt"}, english_pause},
        // Only C and POSIX themselves are untranslated; C.UTF-8 is a language with no text here.
        LanguageCase{"language_passes_over_c_utf8", {"LANG=en_US.UTF-8", "LANGUAGE=C.UTF-8:pt_BR"}, portuguese_pause},
        LanguageCase{
            "language_passes_over_posix_utf8", {"LANG=en_US.UTF-8", "LANGUAGE=POSIX.UTF-8:pt"}, portuguese_pause},
        // The list ends with its last entry: the variable after it in the environment is no entry.
        LanguageCase{"language_ends_at_its_last_entry",
                     {"LANG=" + never_translated, "LANGUAGE=" + never_translated, "pt_BR=1"},
                     english_pause},
        LanguageCase{"language_a_prefix_is_no_tag", {"LANG=pt_BR.UTF-8", "LANGUAGE=ptx:en"}, english_pause},
        LanguageCase{
            "lc_all_wins_over_lc_messages", {"LC_ALL=pt_BR.UTF-8", "LC_MESSAGES=en_US.UTF-8"}, portuguese_pause},
        LanguageCase{"polish_is_not_portuguese", {"LANG=pl_PL.UTF-8"}, english_pause},
        // gettext splits an entry into language_territory.codeset@modifier: pt-BR is a
        // language of that name, which has no text, not Portuguese. So is it as a locale.
        LanguageCase{"language_pt_dash_br_is_no_portuguese", {"LANG=pt_BR.UTF-8", "LANGUAGE=pt-BR"}, english_pause},
        LanguageCase{"language_passes_over_pt_dash_br", {"LANG=en_US.UTF-8", "LANGUAGE=pt-BR:pt"}, portuguese_pause},
        LanguageCase{"lang_pt_dash_br_is_no_portuguese", {"LANG=pt-BR"}, english_pause},
        // Only the variables' own names count, not a name that begins with one.
        LanguageCase{"longer_names_are_other_variables",
                     {"LANG=en_US.UTF-8", "LANGUAGES=pt", "LC_ALLX=pt_BR", "LC_MESSAGES_=pt", "LANGX=pt"},
                     english_pause},
        LanguageCase{"names_differing_after_two_letters_are_other_variables",
                     {"LANG=en_US.UTF-8", "LC-ALL=pt_BR", "LAxG=pt", "LC_MEXXAGES=pt"},
                     english_pause},
        LanguageCase{"shorter_names_are_other_variables",
                     {"LANG=en_US.UTF-8", "LANGUAG=pt", "LC_AL=pt_BR", "LC_MESSAGE=pt", "LAN=pt"},
                     english_pause},
    };
    for (const dialogue::PauseLanguage &language : dialogue::pause_languages) {
        const std::string tag = language.tag;
        cases.push_back({"table_" + tag + "_by_its_tag", {"LANG=" + tag}, language.message + "\n"});
        cases.push_back({"table_" + tag + "_in_language",
                         {"LANG=" + never_translated, "LANGUAGE=" + never_translated + ":" + tag},
                         language.message + "\n"});
    }
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Cases, PauseMessageLanguage,
                         testing::Combine(testing::ValuesIn(dialogue::programs), testing::ValuesIn(language_cases())),
                         dialogue::CaseName{});

class EachProgram : public testing::TestWithParam<Program> {};

// A variable given twice: the first entry counts, as getenv reads it, whichever of the
// two languages it names.
TEST_P(EachProgram, TakesTheFirstEntryOfAVariableGivenTwice)
{
#ifdef PROGRAM_EMULATOR_NAME
    GTEST_SKIP() << PROGRAM_EMULATOR_NAME " builds the program's environment anew, one entry for each name";
#endif
    const Program &program = GetParam();
    for (const auto &[first, second, pause] : {std::tuple{"LANG=pt_BR.UTF-8", "LANG=en_US.UTF-8", portuguese_pause},
                                               std::tuple{"LANG=en_US.UTF-8", "LANG=pt_BR.UTF-8", english_pause}}) {
        std::vector<std::string> env = environment({"LANG"});
        env.push_back(first);
        env.push_back(second);
        EXPECT_EQ(run_program(program, program.one_line_input(), env).output,
                  program.piped_output(program.plain_figures_and_verdict, pause))
            << first << " before " << second;
    }
}

TEST_P(EachProgram, IgnoresCommandLineArguments)
{
    const auto outcome = harness::run_piped({{GetParam().path, "--help", "-x", "9"}, GetParam().one_line_input()});
    EXPECT_EQ(outcome.output, GetParam().piped_output(GetParam().plain_figures_and_verdict));
    EXPECT_EQ(outcome.describe(), "exit 0");
}

INSTANTIATE_TEST_SUITE_P(Programs, EachProgram, testing::ValuesIn(dialogue::programs), dialogue::CaseName{});

// What the programs link, read from binaries built as shipped: in a sanitized
// build, copies built from the same sources without the sanitizers' runtime,
// which would hide what the programs import.
struct LinkedProgram {
    const char *name;
    const char *path;
};

void PrintTo(const LinkedProgram &program, std::ostream *out)
{
    *out << program.name;
}

class ConsoleLayer : public testing::TestWithParam<LinkedProgram> {};

// The console commands are carried out inside the process: no shell, no other
// program. A program that links no way to start one cannot have started one:
// it imports none, or linked statically, holds none of the C library's.
TEST_P(ConsoleLayer, LinksNoWayToStartAProcess)
{
    const char *program = GetParam().path;
    const std::set<std::string> starters = {"system",       "fork",  "vfork",  "execl",  "execlp",
                                            "execle",       "execv", "execvp", "execve", "posix_spawn",
                                            "posix_spawnp", "popen", "clone"};
#ifdef PROGRAMS_LINKED_STATICALLY
    const auto listing = harness::run_piped({{NM_PATH, "--defined-only", program}, ""});
#else
    const auto listing = harness::run_piped({{NM_PATH, "-D", "--undefined-only", program}, ""});
#endif
    ASSERT_EQ(listing.describe(), "exit 0") << listing.output;
    std::set<std::string> imported;
    std::istringstream lines(listing.output);
    for (std::string line; std::getline(lines, line);) {
        std::istringstream fields(line);
        std::string symbol;
        while (fields >> symbol) {
        }
        imported.insert(symbol.substr(0, symbol.find('@')));
    }
    ASSERT_TRUE(imported.count("fflush")) << "nm listed no imports of " << program;
    for (const std::string &starter : starters)
        EXPECT_FALSE(imported.count(starter)) << program << " imports " << starter;
}

#ifdef __linux__
// The programs use the C library and nothing else: no C++ runtime, no libm, no
// libgcc_s loaded for nothing, whichever compiler and C++ library built them;
// some CPUs' code needs a little more (tests/support/cpu.h).
TEST_P(ConsoleLayer, NeedsOnlyTheCLibrary)
{
    const char *program = GetParam().path;
    const std::set<std::string> &also_allowed = cpu::this_cpu.beside_the_c_library;
    const auto listing = harness::run_piped({{OBJDUMP_PATH, "-p", program}, ""});
    ASSERT_EQ(listing.describe(), "exit 0") << listing.output;
    std::set<std::string> needed;
    std::istringstream lines(listing.output);
    for (std::string line; std::getline(lines, line);) {
        std::istringstream fields(line);
        std::string tag, library;
        if (fields >> tag >> library && tag == "NEEDED")
            needed.insert(library);
    }
#if defined(PROGRAMS_LINKED_STATICALLY)
    // Nothing at all, not even a loader: the program runs on any Linux of its CPU.
    EXPECT_EQ(listing.output.find("INTERP"), std::string::npos) << program << " names a loader";
    const std::set<std::string> required = {};
#elif defined(PROGRAMS_ON_MUSL)
    const std::set<std::string> required = {"libc.so"};
#elif defined(CONSOLE_STREAMS_BY_LIBBSD)
    // Built with the streams of macOS and the BSDs, from libbsd: it must be the one in use.
    const std::set<std::string> required = {"libc.so.6", "libbsd.so.0"};
#else
    const std::set<std::string> required = {"libc.so.6"};
#endif
    for (const std::string &library : required)
        EXPECT_EQ(needed.count(library), 1u) << program << " does not need " << library;
    for (const std::string &library : needed)
        EXPECT_TRUE(required.count(library) || also_allowed.count(library)) << program << " needs " << library;
}
#endif

INSTANTIATE_TEST_SUITE_P(Programs, ConsoleLayer,
                         testing::Values(LinkedProgram{"grade-average", LINKED_GRADE_AVERAGE_PATH},
                                         LinkedProgram{"add-two", LINKED_ADD_TWO_PATH}),
                         dialogue::CaseName{});

} // namespace
