// The manual pages, as a user reads them: each renders without a warning, names
// this version, and the figures it shows are what the programs print.
#include "programs.h"
#include "file_checks.h"

#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <tuple>

#include <gtest/gtest.h>

namespace {

using dialogue::Program;
using file_checks::contents;
using file_checks::run_with_diagnostics;

// Each program has a page in each language, in a folder of its own but English's.
struct Language {
    const char *name;
    std::string folder;
};

void PrintTo(const Language &language, std::ostream *out)
{
    *out << language.name;
}

const Language languages[] = {{"english", ""}, {"pt_br", "pt_BR/"}};

class ManualPage : public testing::TestWithParam<std::tuple<Program, Language>> {
protected:
    const Program &program() const { return std::get<0>(GetParam()); }
    std::string path() const
    {
        return std::string(MANUAL_DIR) + "/" + std::get<1>(GetParam()).folder + program().name + ".1";
    }
};

TEST_P(ManualPage, RendersWithoutAWarning)
{
    // -k reads the page's UTF-8; -ww turns on every warning; -z renders to nothing.
    const auto groff = run_with_diagnostics({GROFF_PATH, "-k", "-man", "-ww", "-z", path()});
    EXPECT_EQ(groff.describe(), "exit 0");
    EXPECT_EQ(groff.output, "");
#ifdef MANDOC_PATH
    const auto mandoc = run_with_diagnostics({MANDOC_PATH, "-Tlint", "-W", "warning", path()});
    EXPECT_EQ(mandoc.describe(), "exit 0");
    EXPECT_EQ(mandoc.output, "");
#endif
}

TEST_P(ManualPage, NamesThisVersion)
{
    const std::string page = contents(path());
    ASSERT_FALSE(page.empty()) << path();
    EXPECT_NE(page.find("\n.TH "), std::string::npos);
    EXPECT_NE(page.find("console\\-dialogues " PROJECT_VERSION "\""), std::string::npos);
}

// Whole as installed: each shared part is put in where the page names it, with
// no blank line around it, which roff would print as an empty line of its own,
// and no roff string, whose words a translator would have to cut as English is cut.
TEST_P(ManualPage, IsWholeWithNoBlankLineNorString)
{
    const std::string page = contents(path());
    ASSERT_FALSE(page.empty()) << path();
    std::istringstream lines(page);
    int number = 0;
    for (std::string line; std::getline(lines, line);) {
        ++number;
        EXPECT_FALSE(line.empty()) << "line " << number << " is blank";
        EXPECT_NE(line.compare(0, 4, ".so "), 0) << "line " << number << " still names a part: " << line;
        EXPECT_NE(line.compare(0, 3, ".ds"), 0) << "line " << number << " defines a string: " << line;
        EXPECT_EQ(line.find("\\*"), std::string::npos) << "line " << number << " takes in a string: " << line;
    }
}

// Each part the page's source names (.so) is its own language's: every line of
// that part, as written in the language's folder, is a line of the page.
TEST_P(ManualPage, HoldsThePartsOfItsOwnLanguage)
{
    const std::string folder = std::string(MANUAL_SOURCE_DIR) + "/" + std::get<1>(GetParam()).folder;
    const std::string source = contents(folder + program().name + ".1.in");
    ASSERT_FALSE(source.empty()) << folder;
    std::set<std::string> page_lines;
    std::istringstream page(contents(path()));
    for (std::string line; std::getline(page, line);)
        page_lines.insert(line);
    int parts = 0;
    std::istringstream source_lines(source);
    for (std::string include; std::getline(source_lines, include);) {
        if (include.compare(0, 4, ".so ") != 0)
            continue;
        ++parts;
        const std::string part = contents(folder + include.substr(4));
        ASSERT_FALSE(part.empty()) << include;
        std::istringstream part_lines(part);
        // A line with a value the build fills in (@NAME@) is left out.
        for (std::string line; std::getline(part_lines, line);) {
            if (line.find('@') != std::string::npos)
                continue;
            EXPECT_TRUE(page_lines.count(line)) << include << ": \"" << line << "\" is not on the page";
        }
    }
    EXPECT_GT(parts, 0) << "the page's source names no part";
}

// The figures the page shows, in its example blocks: the numbers typed, then
// after a wide gap what the program prints for them.
TEST_P(ManualPage, ShowsTheFiguresTheProgramPrints)
{
    const std::string page = contents(path());
    // As many numbers as the program has prompts; the figures, and any verdict after them.
    std::string numbers_pattern = R"(\S+)";
    for (std::size_t more = 1; more < program().prompts.size(); ++more)
        numbers_pattern += R"( \S+)";
    const std::regex figure_line("^(" + numbers_pattern + R"()  +(-?[0-9.]+[A-Za-z]*)$)");
    std::istringstream lines(page);
    bool in_example = false;
    int checked = 0;
    for (std::string line; std::getline(lines, line);) {
        if (line == ".EX" || line == ".EE") {
            in_example = line == ".EX";
            continue;
        }
        std::string plain = std::regex_replace(line, std::regex(R"(\\-)"), "-");
        std::smatch figure;
        if (!in_example || !std::regex_match(plain, figure, figure_line))
            continue;
        SCOPED_TRACE(plain);
        const std::string numbers = figure[1], printed = figure[2];
        const auto outcome = harness::run_piped({{program().path}, numbers + "\n"});
        EXPECT_EQ(outcome.output, program().piped_output(printed));
        ++checked;
    }
    EXPECT_GT(checked, 0) << "no figures found on the page";
}

INSTANTIATE_TEST_SUITE_P(Pages, ManualPage,
                         testing::Combine(testing::ValuesIn(dialogue::programs), testing::ValuesIn(languages)),
                         dialogue::CaseName{});

} // namespace
