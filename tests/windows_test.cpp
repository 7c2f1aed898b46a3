// The Windows build of both programs, run under Wine with piped streams: the same
// table of inputs as the native piped runs, and the same figures. Wine's cmd.exe
// carries out "color e", "cls" and "pause".
#include "dialogue_cases.h"
#include "piped_run.h"
#include "wine_run.h"

#include <set>
#include <sstream>

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;

using dialogue::Case;

// Where Windows differs from the native build, once: the C runtime writes the
// title's line break as CRLF (text mode), and the pause message is cmd.exe's own,
// with no line break after it when input is not a console.
const std::string line_break = "\r\n";
const std::string pause_message = "Press any key to continue... ";

std::string grade_average_output(const std::string &figures)
{
    return dialogue::grade_average_output(figures, line_break, pause_message);
}

std::string add_two_output(const std::string &figures)
{
    return dialogue::add_two_output(figures, pause_message);
}

class GradeAverageUnderWine : public testing::TestWithParam<Case> {};

TEST_P(GradeAverageUnderWine, PrintsTheSameFiguresAsTheNativeBuild)
{
    const auto outcome = run_under_wine(GRADE_AVERAGE_EXE, GetParam().input);
    EXPECT_EQ(outcome.output, grade_average_output(GetParam().figures));
    EXPECT_EQ(outcome.describe(), "exit 0");
}

INSTANTIATE_TEST_SUITE_P(Cases, GradeAverageUnderWine, testing::ValuesIn(dialogue::grade_average_cases),
                         dialogue::CaseName{});

class AddTwoUnderWine : public testing::TestWithParam<Case> {};

TEST_P(AddTwoUnderWine, PrintsTheSameFiguresAsTheNativeBuild)
{
    const auto outcome = run_under_wine(ADD_TWO_EXE, GetParam().input);
    EXPECT_EQ(outcome.output, add_two_output(GetParam().figures));
    EXPECT_EQ(outcome.describe(), "exit 0");
}

INSTANTIATE_TEST_SUITE_P(Cases, AddTwoUnderWine, testing::ValuesIn(dialogue::add_two_cases), dialogue::CaseName{});

// Linked statically: nothing is needed beside the .exe but what every Windows has.
TEST(WindowsBuild, ImportsOnlySystemLibraries)
{
    const std::set<std::string> system_libraries = {"KERNEL32.dll", "msvcrt.dll", "api-ms-win-crt-runtime-l1-1-0.dll",
                                                    "USER32.dll", "ADVAPI32.dll"};
    for (const char *exe : {GRADE_AVERAGE_EXE, ADD_TWO_EXE}) {
        const auto listing = harness::run({{OBJDUMP_PATH, "-p", exe}, ""});
        ASSERT_EQ(listing.describe(), "exit 0") << listing.output;
        std::set<std::string> imported;
        std::istringstream lines(listing.output);
        const std::string label = "DLL Name: ";
        for (std::string line; std::getline(lines, line);) {
            const auto at = line.find(label);
            std::string dll;
            if (at != std::string::npos && std::istringstream(line.substr(at + label.size())) >> dll)
                imported.insert(dll);
        }
        ASSERT_TRUE(imported.count("KERNEL32.dll")) << "objdump listed no imports of " << exe;
        for (const std::string &dll : imported)
            EXPECT_TRUE(system_libraries.count(dll)) << exe << " needs " << dll;
    }
}

} // namespace
