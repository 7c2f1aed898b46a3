// The Windows zip as a user gets it: the two programs, stripped, with their
// version resources, beside the licence and how to run them, texts with
// Windows line breaks; the programs answer the dialogue under Wine.
#include "piped_run.h"
#include "programs.h"
#include "file_checks.h"
#include "wine_run.h"

#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;
using file_checks::contents;

class WindowsZip : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        folder_ = new std::string(std::string(ZIP_PATH) + ".unpacked");
        const auto unpacked = harness::run_piped(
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
    EXPECT_NE(contents(file("README.txt")).find("grade-average"), std::string::npos);
    EXPECT_EQ(contents(file("LICENSE.txt")).compare(0, 13, "MIT License\r\n"), 0);
}

TEST_F(WindowsZip, EveryTextHasWindowsLineBreaks)
{
    // For Notepad before Windows 10 1809, which shows a text with bare line feeds on one line.
    for (const char *text : {"README.txt", "LICENSE.txt"}) {
        const std::string bytes = contents(file(text));
        ASSERT_FALSE(bytes.empty()) << text;
        std::size_t breaks = 0;
        for (std::size_t at = bytes.find('\n'); at != std::string::npos; at = bytes.find('\n', at + 1)) {
            ++breaks;
            EXPECT_TRUE(at > 0 && bytes[at - 1] == '\r') << text << ": a bare line feed at byte " << at;
        }
        EXPECT_GT(breaks, 5u) << text;
        EXPECT_EQ(bytes.substr(bytes.size() - 2), "\r\n") << text << " ends with a line break";
    }
}

TEST_F(WindowsZip, ReadMeSaysHowToSeeTheAccentsAndThatTheProgramsAreUnsigned)
{
    // In Windows-1252, as Notepad reads it on a Western or Brazilian Windows:
    // "Número" with the byte 0xFA, "é" 0xE9, and no UTF-8 left.
    const std::string readme = contents(file("README.txt"));
    EXPECT_NE(readme.find("chcp 1252"), std::string::npos);
    EXPECT_NE(readme.find("\"N\xFAmero\""), std::string::npos);
    EXPECT_NE(readme.find("\"\xE9\""), std::string::npos);
    EXPECT_NE(readme.find("code page 850"), std::string::npos);
    EXPECT_NE(readme.find("\"N\xB7mero\""), std::string::npos) << "what code page 850 shows instead";
    EXPECT_EQ(readme.find('\xC3'), std::string::npos) << "UTF-8";
    EXPECT_NE(readme.find("signature"), std::string::npos);
}

// The version resource, read back from the .exe as windres decompiles it.
TEST_F(WindowsZip, EachProgramCarriesItsVersionResource)
{
    const std::string version = PROJECT_VERSION;
    std::string fixed_version = version;
    for (std::size_t at = fixed_version.find('.'); at != std::string::npos; at = fixed_version.find('.', at))
        fixed_version.replace(at, 1, ", ");
    fixed_version += ", 0";
    for (const std::string program : {"grade-average", "add-two"}) {
        SCOPED_TRACE(program);
        const auto decompiled =
            harness::run_piped({{WINDRES_PATH, "-i", file((program + ".exe").c_str()), "-O", "rc"}, ""});
        ASSERT_EQ(decompiled.describe(), "exit 0");
        const std::string &rc = decompiled.output;
        EXPECT_NE(rc.find(" FILEVERSION " + fixed_version + "\n"), std::string::npos) << rc;
        EXPECT_NE(rc.find(" PRODUCTVERSION " + fixed_version + "\n"), std::string::npos) << rc;
        // The strings Explorer shows, in the block the translation names.
        EXPECT_NE(rc.find("VALUE \"Translation\", 0x409, 1200"), std::string::npos) << rc;
        EXPECT_NE(rc.find("BLOCK \"040904B0\""), std::string::npos) << rc;
        for (const std::string &value :
             {"\"FileVersion\", \"" + version + "\"", "\"ProductVersion\", \"" + version + "\"",
              std::string("\"ProductName\", \"" PACKAGE_NAME "\""), "\"OriginalFilename\", \"" + program + ".exe\"",
              "\"InternalName\", \"" + program + "\"", "\"FileDescription\", \"" + program + ": ",
              std::string("\"LegalCopyright\", \"Copyright (c) ")})
            EXPECT_NE(rc.find("VALUE " + value), std::string::npos) << value << " in\n" << rc;
    }
}

// The first and third cases of each program's table.
TEST_F(WindowsZip, ProgramsAnswerTheDialogue)
{
    for (const dialogue::Program &program : dialogue::programs) {
        for (const std::size_t i : {std::size_t{0}, std::size_t{2}}) {
            const auto &entry = program.cases->at(i);
            SCOPED_TRACE(std::string(program.name) + " " + entry.name);
            const auto outcome = run_under_wine(file((std::string(program.name) + ".exe").c_str()), entry.input);
            EXPECT_EQ(outcome.output,
                      program.piped_output(entry.figures_and_verdict, windows_pause_message, windows_line_break));
            EXPECT_EQ(outcome.describe(), "exit 0");
        }
    }
}

} // namespace
