// The Windows build of both programs, run under Wine with piped streams: the same
// table of inputs as the native piped runs, and the same figures. Wine's cmd.exe
// carries out "color e", "cls" and "pause".
#include "piped_run.h"
#include "programs.h"
#include "wine_run.h"

#include <set>
#include <sstream>
#include <tuple>

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;

using dialogue::Case;
using dialogue::Program;

class UnderWine : public testing::TestWithParam<std::tuple<Program, Case>> {};

TEST_P(UnderWine, PrintsTheSameFiguresAsTheNativeBuild)
{
    const auto &[program, entry] = GetParam();
    const auto outcome = run_under_wine(windows_exe(program), entry.input);
    EXPECT_EQ(outcome.output,
              program.piped_output(entry.figures_and_verdict, windows_pause_message, windows_line_break));
    EXPECT_EQ(outcome.describe(), "exit 0");
}

INSTANTIATE_TEST_SUITE_P(Cases, UnderWine, testing::ValuesIn(dialogue::every_case()), dialogue::CaseName{});

// Linked statically: nothing is needed beside the .exe but what every Windows has.
class WindowsBuild : public testing::TestWithParam<Program> {};

TEST_P(WindowsBuild, ImportsOnlySystemLibraries)
{
    const std::string exe = windows_exe(GetParam());
    const std::set<std::string> system_libraries = {"KERNEL32.dll", "msvcrt.dll", "api-ms-win-crt-runtime-l1-1-0.dll",
                                                    "USER32.dll", "ADVAPI32.dll"};
    const auto listing = harness::run_piped({{OBJDUMP_PATH, "-p", exe}, ""});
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

INSTANTIATE_TEST_SUITE_P(Programs, WindowsBuild, testing::ValuesIn(dialogue::programs), dialogue::CaseName{});

} // namespace
