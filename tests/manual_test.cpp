// The manual pages, as a user reads them: each renders without a warning, names
// this version, and the figures it shows are what the programs print.
#include "dialogue_cases.h"
#include "piped_run.h"

#include <fstream>
#include <regex>
#include <sstream>

#include <gtest/gtest.h>

namespace {

struct Page {
    const char *name;
    std::string path;
    bool grade_average;
};

void PrintTo(const Page &page, std::ostream *out)
{
    *out << page.name;
}

const std::string manual_dir = MANUAL_DIR;
const std::vector<Page> pages = {
    {"grade_average", manual_dir + "/grade-average.1", true},
    {"add_two", manual_dir + "/add-two.1", false},
    {"grade_average_pt_br", manual_dir + "/pt_BR/grade-average.1", true},
    {"add_two_pt_br", manual_dir + "/pt_BR/add-two.1", false},
};

std::string contents(const std::string &path)
{
    std::ifstream file(path);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

// Runs a command with its diagnostics on the output, which is what is checked.
harness::Outcome run_with_diagnostics(const std::vector<std::string> &command)
{
    std::string line = "exec";
    for (const std::string &word : command)
        line += " '" + word + "'";
    return harness::run({{"/bin/sh", "-c", line + " 2>&1"}, ""});
}

class ManualPage : public testing::TestWithParam<Page> {};

TEST_P(ManualPage, RendersWithoutAWarning)
{
    // -k reads the page's UTF-8; -ww turns on every warning; -z renders to nothing.
    const auto groff = run_with_diagnostics({GROFF_PATH, "-k", "-man", "-ww", "-z", GetParam().path});
    EXPECT_EQ(groff.describe(), "exit 0");
    EXPECT_EQ(groff.output, "");
#ifdef MANDOC_PATH
    const auto mandoc = run_with_diagnostics({MANDOC_PATH, "-Tlint", "-W", "warning", GetParam().path});
    EXPECT_EQ(mandoc.describe(), "exit 0");
    EXPECT_EQ(mandoc.output, "");
#endif
}

TEST_P(ManualPage, NamesThisVersion)
{
    const std::string page = contents(GetParam().path);
    ASSERT_FALSE(page.empty()) << GetParam().path;
    EXPECT_NE(page.find("\n.TH "), std::string::npos);
    EXPECT_NE(page.find("console\\-dialogues " PROJECT_VERSION "\""), std::string::npos);
}

// The figures the page shows, in its example blocks: the numbers typed, then
// after a wide gap what the program prints for them.
TEST_P(ManualPage, ShowsTheFiguresTheProgramPrints)
{
    const std::string page = contents(GetParam().path);
    const std::regex figure_line(GetParam().grade_average ? R"(^(\S+ \S+ \S+)  +(-?[0-9.]+(?:Aprovado|Reprovado))$)"
                                                          : R"(^(\S+ \S+)  +(-?[0-9.]+)$)");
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
        const std::string pause = "Press any key to continue . . . \n";
        const auto outcome =
            harness::run({{GetParam().grade_average ? GRADE_AVERAGE_PATH : ADD_TWO_PATH}, numbers + "\n"});
        EXPECT_EQ(outcome.output, GetParam().grade_average ? dialogue::grade_average_output(printed, "\n", pause)
                                                           : dialogue::add_two_output(printed, pause));
        ++checked;
    }
    EXPECT_GT(checked, 0) << "no figures found on the page";
}

INSTANTIATE_TEST_SUITE_P(Pages, ManualPage, testing::ValuesIn(pages), dialogue::CaseName{});

} // namespace
