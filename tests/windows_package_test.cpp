// The Windows zip as a user gets it: the two programs, stripped, beside the
// licence and how to run them, answering the dialogue under Wine.
#include "dialogue_cases.h"
#include "harness.h"
#include "wine_run.h"

#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;

// As in the Windows suite: CRLF after the title, and cmd.exe's own message.
const std::string line_break = "\r\n";
const std::string pause_message = "Press any key to continue... ";

class WindowsZip : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        folder_ = new std::string(std::string(ZIP_PATH) + ".unpacked");
        const auto unpacked = harness::run(
            {{"/bin/sh", "-c", "rm -rf \"$0\" && mkdir \"$0\" && cd \"$0\" && exec \"$1\" -E tar xf \"$2\"", *folder_,
              CMAKE_PATH, ZIP_PATH},
             ""});
        ASSERT_EQ(unpacked.describe(), "exit 0");
        *folder_ += "/" ZIP_TOP_DIR;
    }
    static void TearDownTestSuite() { delete folder_; }

    static std::string file(const char *name) { return *folder_ + "/" + name; }

    static std::string *folder_;
};

std::string *WindowsZip::folder_ = nullptr;

TEST_F(WindowsZip, HoldsTheStrippedProgramsTheLicenceAndHowToRunThem)
{
    for (const char *exe : {"grade-average.exe", "add-two.exe"}) {
        struct stat info {};
        ASSERT_EQ(stat(file(exe).c_str(), &info), 0) << exe;
        EXPECT_LT(info.st_size, 150 * 1024) << exe << " carries its debug sections";
    }
    std::ifstream readme(file("README.txt"), std::ios::binary);
    std::ostringstream text;
    text << readme.rdbuf();
    EXPECT_NE(text.str().find("grade-average"), std::string::npos);
    EXPECT_NE(text.str().find("\r\n"), std::string::npos) << "Windows line breaks, for Notepad";
    std::ifstream licence(file("LICENSE.txt"));
    std::string first_line;
    std::getline(licence, first_line);
    EXPECT_EQ(first_line, "MIT License");
}

TEST_F(WindowsZip, ProgramsAnswerTheDialogue)
{
    for (const auto &entry : {dialogue::grade_average_cases[0], dialogue::grade_average_cases[2]}) {
        SCOPED_TRACE(entry.name);
        const auto outcome = run_under_wine(file("grade-average.exe"), entry.input);
        EXPECT_EQ(outcome.output, dialogue::grade_average_output(entry.figures, line_break, pause_message));
        EXPECT_EQ(outcome.describe(), "exit 0");
    }
    const auto &entry = dialogue::add_two_cases[0];
    const auto outcome = run_under_wine(file("add-two.exe"), entry.input);
    EXPECT_EQ(outcome.output, dialogue::add_two_output(entry.figures, pause_message));
    EXPECT_EQ(outcome.describe(), "exit 0");
}

} // namespace
