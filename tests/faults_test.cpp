// Faults and hostile input: every case ends by itself, promptly, with status 0.
// Write failures are not reported, by design; a read that fails leaves 0.
#include "piped_run.h"
#include "programs.h"

#include <map>
#include <random>
#include <tuple>

#include <gtest/gtest.h>

namespace {

using dialogue::Program;
using harness::Stream;
using namespace std::chrono_literals;

const std::string pause_message = dialogue::pause_message + "\n";

std::string random_bytes(std::size_t count)
{
    std::mt19937 generator(20261222);
    std::uniform_int_distribution<int> byte(0, 255);
    std::string bytes(count, '\0');
    for (char &c : bytes)
        c = static_cast<char>(byte(generator));
    return bytes;
}

struct Fault {
    const char *name;
    std::string input;
    Stream stdin_stream;
    Stream stdout_stream;
    // By program, the figures and verdict it prints; none: left open. On
    // a pipe the output ends with the result label and those, then
    // each pause's message.
    std::map<std::string, std::string> figures_and_verdict;
};

void PrintTo(const Fault &fault, std::ostream *out)
{
    *out << fault.name;
}

const std::vector<Fault> faults = {
    {"stdout_to_dev_full", "6 7 8\n", Stream::pipe, Stream::dev_full, {}},
    {"stdout_closed", "6 7 8\n", Stream::pipe, Stream::closed, {}},
    {"stdin_closed",
     "",
     Stream::closed,
     Stream::pipe,
     {{"grade-average", "0.00" + dialogue::fail_verdict}, {"add-two", "0.00"}}},
    {"both_closed", "", Stream::closed, Stream::closed, {}},
    // One number of four million digits: far beyond binary32, read as infinity.
    {"four_megabyte_line_of_digits",
     std::string(4 << 20, '7') + "\n",
     Stream::pipe,
     Stream::pipe,
     {{"grade-average", "inf" + dialogue::pass_verdict}, {"add-two", "inf"}}},
    {"random_bytes", random_bytes(100 << 10), Stream::pipe, Stream::pipe, {}},
};

class Faults : public testing::TestWithParam<std::tuple<Program, Fault>> {};

TEST_P(Faults, EndPromptlyWithStatusZero)
{
    const auto &[program, fault] = GetParam();
    const auto outcome = harness::run_piped(
        {{program.path}, fault.input, harness::environment(), fault.stdin_stream, fault.stdout_stream, 20s});
    EXPECT_EQ(outcome.describe(), "exit 0");
    if (fault.stdout_stream == Stream::pipe) {
        std::string ending =
            fault.figures_and_verdict.empty() ? "" : program.result_label + fault.figures_and_verdict.at(program.name);
        for (int pause = 0; pause < program.pauses; ++pause)
            ending += pause_message;
        ASSERT_GE(outcome.output.size(), ending.size()) << outcome.output;
        EXPECT_EQ(outcome.output.substr(outcome.output.size() - ending.size()), ending);
    } else {
        EXPECT_EQ(outcome.output, "");
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, Faults,
                         testing::Combine(testing::ValuesIn(dialogue::programs), testing::ValuesIn(faults)),
                         dialogue::CaseName{});

#ifdef VALGRIND_PATH
// With no number at all, or letters, no read gives an operand a value: the
// computation must still use defined values only.
class Memcheck : public testing::TestWithParam<Program> {};

TEST_P(Memcheck, FailedReadsUseNoUndefinedValue)
{
    for (const char *input : {"", "abc\n", "1\nx\n"}) {
        SCOPED_TRACE(std::string("input \"") + input + "\"");
        const auto outcome =
            harness::run_piped({{VALGRIND_PATH, "--quiet", "--error-exitcode=99", "--track-origins=yes",
                                 "--leak-check=full", "--errors-for-leak-kinds=definite", GetParam().path},
                                input,
                                harness::environment(),
                                Stream::pipe,
                                Stream::pipe,
                                120s});
        EXPECT_EQ(outcome.describe(), "exit 0") << "memcheck found an error";
        EXPECT_NE(outcome.output.find(pause_message), std::string::npos) << outcome.output;
    }
}

INSTANTIATE_TEST_SUITE_P(Programs, Memcheck, testing::ValuesIn(dialogue::programs), dialogue::CaseName{});
#endif

} // namespace
