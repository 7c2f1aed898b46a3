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
using file_checks::collapse_spaces;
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

// Whether every byte of a text belongs to a whole UTF-8 character.
bool is_utf8(const std::string &text)
{
    for (std::size_t at = 0; at < text.size();) {
        const auto lead = static_cast<unsigned char>(text[at]);
        const std::size_t length = lead < 0x80                   ? 1
                                   : lead >= 0xC2 && lead < 0xE0 ? 2
                                   : lead >= 0xE0 && lead < 0xF0 ? 3
                                   : lead >= 0xF0 && lead < 0xF5 ? 4
                                                                 : 0;
        if (length == 0 || at + length > text.size())
            return false;
        for (std::size_t next = at + 1; next < at + length; ++next)
            if ((static_cast<unsigned char>(text[next]) & 0xC0) != 0x80)
                return false;
        at += length;
    }
    return true;
}

TEST_F(WindowsZip, ReadMeInPortugueseAndEnglishInUtf8ThatNotepadAndATerminalRead)
{
    // UTF-8 behind a byte order mark, which Notepad takes as UTF-8 whatever
    // the code page, and a terminal shows as nothing.
    const std::string readme = contents(file("README.txt"));
    ASSERT_FALSE(readme.empty());
    EXPECT_EQ(readme.compare(0, 3, "\xEF\xBB\xBF"), 0) << "no byte order mark";
    EXPECT_TRUE(is_utf8(readme)) << "not UTF-8 throughout";
    // How to see the accents, in both languages: "Número" and "é", and what
    // code page 850 shows instead, "N·mero"; the decimal point, and what a
    // comma does. As read, whatever the line breaks.
    const std::string words = collapse_spaces(readme);
    for (const char *text : {"chcp 1252", "\"N\xC3\xBAmero\"", "\"\xC3\xA9\"", "\"N\xC2\xB7mero\"", "code page 850",
                             "p\xC3\xA1gina de c\xC3\xB3"
                             "digo 850",
                             "use a point as the decimal separator (6.5)", "6,5 is read as 6",
                             "Use ponto como separador decimal (6.5)", "6,5 \xC3\xA9 lido como 6"})
        EXPECT_NE(words.find(text), std::string::npos) << text;
    // The programs are unsigned.
    EXPECT_NE(readme.find("signature"), std::string::npos);
    EXPECT_NE(readme.find("assinatura"), std::string::npos);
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
