// Each fact a user sees has one home, and every copy of it agrees with that
// home: the programs' texts in their main.cpp, the pause's messages and their
// languages in the console layer's table, the pass mark in grade-average's
// main.cpp. A change made in the home alone fails here, in a test named for
// the copy left behind, whose message begins "stale copy: FILE". The copies
// are read as they stand, each where its fact is said, whatever else the file
// says around it.
#include "file_checks.h"
#include "programs.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <regex>
#include <set>
#include <sstream>

#include <dirent.h>

#include <gtest/gtest.h>

namespace {

using file_checks::contents;

std::string source(const std::string &path)
{
    return contents(std::string(SOURCE_DIR) + "/" + path);
}

std::vector<std::string> lines_of(const std::string &text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

std::string without_trailing_blanks(std::string text)
{
    while (!text.empty() && (text.back() == ' ' || text.back() == '\r'))
        text.pop_back();
    return text;
}

// The programs' Windows-1252 bytes as the UTF-8 of the pages and the README
// (the letters they use lie where Windows-1252 is Latin-1).
std::string utf8_of(const std::string &windows1252)
{
    std::string utf8;
    for (const char byte : windows1252) {
        const auto code = static_cast<unsigned char>(byte);
        if (code < 0x80) {
            utf8 += byte;
        } else {
            utf8 += static_cast<char>(0xC0 | (code >> 6));
            utf8 += static_cast<char>(0x80 | (code & 0x3F));
        }
    }
    return utf8;
}

// A C++ string literal's contents (between its quotes) as the bytes it stands for.
std::string decoded_literal(const std::string &literal)
{
    std::string bytes;
    for (std::size_t at = 0; at < literal.size(); ++at) {
        if (literal[at] != '\\' || at + 1 == literal.size()) {
            bytes += literal[at];
            continue;
        }
        const char escaped = literal[++at];
        if (escaped == 'x') {
            std::size_t end = at + 1;
            while (end < literal.size() && std::isxdigit(static_cast<unsigned char>(literal[end])))
                ++end;
            bytes += static_cast<char>(std::strtol(literal.substr(at + 1, end - at - 1).c_str(), nullptr, 16));
            at = end - 1;
        } else {
            const std::string from = "nt0", to = std::string("\n\t") + '\0';
            const std::size_t known = from.find(escaped);
            bytes += known == std::string::npos ? escaped : to[known];
        }
    }
    return bytes;
}

// The string literals (adjacent ones joined) of each call of `calls` in C++
// source, in order: {call, bytes}.
std::vector<std::pair<std::string, std::string>> literal_calls(const std::string &code, const std::string &calls)
{
    const std::regex call("(" + calls + R"re()\s*\(\s*((?:"(?:[^"\\]|\\.)*"\s*)+))re");
    const std::regex piece(R"re("((?:[^"\\]|\\.)*)")re");
    std::vector<std::pair<std::string, std::string>> found;
    for (auto each = std::sregex_iterator(code.begin(), code.end(), call); each != std::sregex_iterator(); ++each) {
        const std::string literals = (*each)[2];
        std::string bytes;
        for (auto part = std::sregex_iterator(literals.begin(), literals.end(), piece); part != std::sregex_iterator();
             ++part)
            bytes += decoded_literal((*part)[1]);
        found.emplace_back((*each)[1], bytes);
    }
    return found;
}

// A program's texts as its main.cpp has them: the line written first (puts),
// the text written before each read, the text before the figures ("%.2f"),
// the verdicts written after them, and the pauses.
struct Home {
    std::string path;
    std::string title;
    std::vector<std::string> prompts;
    std::string result_label;
    std::vector<std::string> verdicts;
    int pauses = 0;
};

Home home_of(const std::string &program)
{
    Home home;
    home.path = program + "/main.cpp";
    std::string written;
    bool figures_written = false;
    for (const auto &[call, text] :
         literal_calls(source(home.path), R"(std::puts|std::printf|std::scanf|run_console_command)")) {
        if (call == "std::puts" && home.prompts.empty()) {
            home.title = text;
        } else if (call == "std::scanf") {
            home.prompts.push_back(written);
        } else if (call == "std::printf" && text.find("%.2f") != std::string::npos) {
            home.result_label = text.substr(0, text.find('%'));
            figures_written = true;
        } else if (call == "std::printf") {
            written = text;
            if (figures_written)
                home.verdicts.push_back(text);
        } else if (call == "run_console_command" && text == "pause") {
            ++home.pauses;
        }
    }
    return home;
}

const Home grade_average_home = home_of("grade-average");
const Home add_two_home = home_of("add-two");

const Home &home_of(const dialogue::Program &program)
{
    return std::string(program.name) == "grade-average" ? grade_average_home : add_two_home;
}

// The console layer's table of pause messages: {tag, message}, its first row
// the programs' own language.
const std::string pause_home = "console/posix/commands.cpp";
std::vector<std::pair<std::string, std::string>> pause_rows()
{
    const std::string code = source(pause_home);
    const std::size_t table = code.find("pause_messages[] = {");
    const std::size_t end = code.find("};", table);
    std::vector<std::pair<std::string, std::string>> rows;
    if (table == std::string::npos || end == std::string::npos)
        return rows;
    const std::string body = code.substr(table, end - table);
    const std::regex row(R"re(\{\s*"([^"]*)"\s*,\s*"((?:[^"\\]|\\.)*)"\s*\})re");
    for (auto each = std::sregex_iterator(body.begin(), body.end(), row); each != std::sregex_iterator(); ++each)
        rows.emplace_back((*each)[1], decoded_literal((*each)[2]));
    return rows;
}

// The pass mark: the number grade-average's mean is compared with, as written ("7.0f").
const std::string mark_home = "grade-average/main.cpp";
std::string pass_mark_literal()
{
    std::smatch mark;
    const std::string code = source(mark_home);
    return std::regex_search(code, mark, std::regex(R"(mean\s*>=\s*([0-9]+(?:\.[0-9]*)?)f)")) ? mark[1].str() : "";
}

// The mark as prose writes it: 7, 6.5.
std::string pass_mark_in_prose()
{
    char text[32];
    std::snprintf(text, sizeof text, "%g", std::strtod(pass_mark_literal().c_str(), nullptr));
    return text;
}

TEST(Homes, AreReadAsTheirCopiesAreChecked)
{
    // If these fail, the homes were rewritten past what this file reads: mend the reading, not the copies.
    for (const Home *home : {&grade_average_home, &add_two_home}) {
        EXPECT_FALSE(home->prompts.empty()) << home->path << ": the reads (scanf) and the texts before them";
        EXPECT_FALSE(home->result_label.empty()) << home->path << ": the text before the figures (\"%.2f\")";
    }
    EXPECT_FALSE(pause_rows().empty()) << pause_home << ": the table pause_messages";
    EXPECT_NE(pass_mark_literal(), "") << mark_home << ": the comparison `mean >= N.Nf`";
}

// ---- tests/support/programs.h ----------------------------------------------

TEST(TestsTable, HasTheProgramsTexts)
{
    for (const dialogue::Program &program : dialogue::programs) {
        const Home &home = home_of(program);
        SCOPED_TRACE("stale copy: tests/support/programs.h, " + std::string(program.name) + ", against " + home.path);
        EXPECT_EQ(program.title, home.title) << "the title";
        ASSERT_EQ(program.prompts.size(), home.prompts.size()) << "the prompts";
        for (std::size_t i = 0; i < home.prompts.size(); ++i)
            EXPECT_EQ(program.prompts[i].text, home.prompts[i]) << "prompt " << i + 1;
        EXPECT_EQ(program.result_label, home.result_label) << "the text before the figures";
        EXPECT_EQ(program.pauses, home.pauses) << "the pauses";
    }
    SCOPED_TRACE("stale copy: tests/support/programs.h, the verdicts, against grade-average/main.cpp");
    EXPECT_EQ(std::vector<std::string>({dialogue::pass_verdict, dialogue::fail_verdict}), grade_average_home.verdicts);
}

TEST(TestsTable, HasEachPauseMessage)
{
    std::vector<std::pair<std::string, std::string>> copied;
    for (const dialogue::PauseLanguage &language : dialogue::pause_languages)
        copied.emplace_back(language.tag, language.message);
    EXPECT_EQ(copied, pause_rows()) << "stale copy: tests/support/programs.h, pause_languages, against the table "
                                       "pause_messages of "
                                    << pause_home;
}

TEST(TestsTable, HasThePassMark)
{
    EXPECT_EQ(dialogue::pass_mark, std::strtof(pass_mark_literal().c_str(), nullptr))
        << "stale copy: tests/support/programs.h, pass_mark (and the cases around it), against " << mark_home;
}

// ---- the manual pages --------------------------------------------------------

// A page as its source stands, each part it names (.so) put in, and what roff
// would print for its escapes of a minus and of nothing.
struct Page {
    const char *program;
    const char *folder; // "" for English's
    std::string tag;    // the language it is written in
    std::string path() const { return std::string("man/") + folder + program + ".1.in"; }
    std::string text() const
    {
        std::string whole;
        for (const std::string &line : lines_of(source(path()))) {
            if (line.compare(0, 4, ".so ") == 0)
                whole += source(std::string("man/") + folder + line.substr(4));
            else
                whole += line + "\n";
        }
        return normalised(whole);
    }
    static std::string normalised(const std::string &roff)
    {
        return std::regex_replace(std::regex_replace(roff, std::regex(R"(\\-)"), "-"), std::regex(R"(\\&)"), "");
    }
    const Home &home() const { return std::string(program) == "grade-average" ? grade_average_home : add_two_home; }
    // The file of the page that holds `text`, the page's source or a part it
    // names (with the page it is in); the page's source if none does.
    std::string file_holding(const std::string &text) const
    {
        for (const std::string &line : lines_of(source(path()))) {
            if (line.compare(0, 4, ".so ") != 0)
                continue;
            const std::string part = std::string("man/") + folder + line.substr(4);
            if (normalised(source(part)).find(text) != std::string::npos)
                return part + ", in " + path();
        }
        return path();
    }
};

void PrintTo(const Page &page, std::ostream *out)
{
    *out << page.path();
}

const Page pages[] = {
    {"grade-average", "", "en"}, {"add-two", "", "en"}, {"grade-average", "pt_BR/", "pt"}, {"add-two", "pt_BR/", "pt"}};

struct PageName {
    std::string operator()(const testing::TestParamInfo<Page> &info) const
    {
        std::string name = info.param.path();
        for (char &c : name)
            if (!std::isalnum(static_cast<unsigned char>(c)))
                c = '_';
        return name;
    }
};

std::string message_in(const std::string &tag)
{
    for (const auto &[row_tag, message] : pause_rows())
        if (row_tag == tag)
            return message;
    return "";
}

class ManualPageSource : public testing::TestWithParam<Page> {};

TEST_P(ManualPageSource, QuotesTheProgramsTexts)
{
    const Page &page = GetParam();
    const std::string text = page.text();
    const Home &home = page.home();
    SCOPED_TRACE("stale copy: " + page.path() + " (or a part it names), against " + home.path);
    for (const std::string &prompt : home.prompts)
        EXPECT_NE(text.find("\"" + utf8_of(prompt) + "\""), std::string::npos)
            << "no quote of the prompt \"" << utf8_of(prompt) << "\"";
    EXPECT_NE(text.find("\"" + utf8_of(home.result_label) + "\""), std::string::npos)
        << "no quote of \"" << utf8_of(home.result_label) << "\"";
    if (!home.title.empty()) {
        EXPECT_NE(text.find("\n.B " + utf8_of(home.title) + "\n"), std::string::npos) << "no title " << home.title;
    }
    for (const std::string &verdict : home.verdicts)
        EXPECT_TRUE(std::regex_search(text, std::regex("\n\\.BR? " + verdict + "( |\n)"))) << "no verdict " << verdict;
}

// A transcript at a terminal: the title, each prompt with the number typed
// after it, then the text before the figures, the figures, the verdict, and
// the pause's message in the language of the page (its closing blank is
// nothing a reader sees). Checks each block that begins with the program's
// first line; there must be one.
void expect_transcripts(const std::vector<std::vector<std::string>> &blocks, const Home &home,
                        const std::string &message, const std::string &copy)
{
    SCOPED_TRACE("stale copy: " + copy + ", a transcript of " + home.path);
    const std::string first_line = utf8_of(home.title.empty() ? home.prompts.front() : home.title);
    int transcripts = 0;
    for (const std::vector<std::string> &block : blocks) {
        if (block.empty() || block.front().compare(0, first_line.size(), first_line) != 0)
            continue;
        ++transcripts;
        std::vector<std::string> patterns;
        const auto literal = [](const std::string &text) {
            return std::regex_replace(utf8_of(text), std::regex(R"([.^$|()\[\]{}*+?\\])"), R"(\$&)");
        };
        if (!home.title.empty())
            patterns.push_back(literal(home.title));
        for (const std::string &prompt : home.prompts)
            patterns.push_back(literal(prompt) + "[-+0-9.eE]+");
        std::string verdicts;
        for (const std::string &verdict : home.verdicts)
            verdicts += (verdicts.empty() ? "" : "|") + literal(verdict);
        patterns.push_back(literal(home.result_label) + "-?[0-9]+\\.[0-9][0-9]" +
                           (verdicts.empty() ? "" : "(" + verdicts + ")") + literal(without_trailing_blanks(message)));
        EXPECT_EQ(block.size(), patterns.size()) << "the transcript's lines";
        for (std::size_t i = 0; i < block.size() && i < patterns.size(); ++i)
            EXPECT_TRUE(std::regex_match(without_trailing_blanks(block[i]), std::regex(patterns[i])))
                << "line " << i + 1 << ": \"" << block[i] << "\", not /" << patterns[i] << "/";
    }
    EXPECT_GT(transcripts, 0) << "no transcript that begins \"" << first_line << "\"";
}

TEST_P(ManualPageSource, ShowsATranscriptOfTheDialogue)
{
    std::vector<std::vector<std::string>> blocks;
    bool in_example = false;
    for (const std::string &line : lines_of(GetParam().text())) {
        if (line == ".EX" || line == ".EE") {
            in_example = line == ".EX";
            if (in_example)
                blocks.emplace_back();
        } else if (in_example) {
            blocks.back().push_back(line);
        }
    }
    expect_transcripts(blocks, GetParam().home(), message_in(GetParam().tag), GetParam().path());
}

TEST_P(ManualPageSource, QuotesEachPauseMessage)
{
    const std::string text = GetParam().text();
    for (const auto &[tag, message] : pause_rows())
        EXPECT_NE(text.find("\"" + utf8_of(message) + "\""), std::string::npos)
            << "stale copy: " << GetParam().file_holding("\"" + utf8_of(message_in("en")) + "\"")
            << ": no quote of the message of " << tag << " in " << pause_home << ": \"" << utf8_of(message) << "\"";
}

// The language rule names each language by its tag, in bold, in the entry of
// the variables that choose it (the one that names LANGUAGE).
TEST_P(ManualPageSource, ListsEachLanguageOfThePause)
{
    std::set<std::string> tags, listed;
    for (const auto &row : pause_rows())
        tags.insert(row.first);
    bool in_entry = false;
    for (const std::string &line : lines_of(GetParam().text())) {
        if (line == ".TP" || line.compare(0, 3, ".PP") == 0 || line.compare(0, 3, ".SH") == 0)
            in_entry = false;
        else if (line.compare(0, 3, ".BR") == 0 && line.find("LANGUAGE") != std::string::npos)
            in_entry = true;
        std::smatch tag;
        if (in_entry && std::regex_match(line, tag, std::regex(R"(\.BR? ([a-z][a-z])( .*)?)")))
            listed.insert(tag[1]);
    }
    EXPECT_EQ(listed, tags) << "stale copy: " << GetParam().file_holding("\" LANGUAGE\n")
                            << ": the tags in bold where LANGUAGE is described, against the table pause_messages of "
                            << pause_home;
}

INSTANTIATE_TEST_SUITE_P(Copies, ManualPageSource, testing::ValuesIn(pages), PageName{});

// ---- README.md, the benchmark ------------------------------------------------

TEST(Readme, ShowsATranscriptOfGradeAverage)
{
    std::vector<std::vector<std::string>> blocks;
    bool in_block = false;
    for (const std::string &line : lines_of(source("README.md"))) {
        if (line.compare(0, 3, "```") == 0) {
            in_block = !in_block;
            if (in_block)
                blocks.emplace_back();
        } else if (in_block) {
            blocks.back().push_back(line);
        }
    }
    expect_transcripts(blocks, grade_average_home, message_in("en"), "README.md");
}

// The benchmark waits at a terminal for the end of each prompt, and for the
// English message (it runs in the C locale).
TEST(Benchmark, WaitsForEachPromptAndPause)
{
    const std::string run = source("bench/run.py");
    for (const Home *home : {&grade_average_home, &add_two_home}) {
        const std::string program = home->path.substr(0, home->path.find('/'));
        SCOPED_TRACE("stale copy: bench/run.py, AT_A_TERMINAL, against " + home->path);
        std::smatch row;
        ASSERT_TRUE(std::regex_search(run, row, std::regex("\\(\"" + program + R"(", \[(.*)\], ([0-9]+)\),)")))
            << "no row for " << program;
        const std::string waits = row[1];
        const std::regex wait(R"re(\(b"((?:[^"\\]|\\.)*)", b"[^"]*"\))re");
        std::size_t index = 0;
        for (auto each = std::sregex_iterator(waits.begin(), waits.end(), wait); each != std::sregex_iterator();
             ++each, ++index) {
            const std::string end = decoded_literal((*each)[1]);
            ASSERT_LT(index, home->prompts.size()) << "more prompts than the program's";
            const std::string &prompt = home->prompts[index];
            EXPECT_TRUE(prompt.size() >= end.size() && prompt.compare(prompt.size() - end.size(), end.size(), end) == 0)
                << "\"" << end << "\" does not end prompt " << index + 1 << ", \"" << prompt << "\"";
        }
        EXPECT_EQ(index, home->prompts.size()) << "the prompts";
        EXPECT_EQ(std::stoi(row[2]), home->pauses) << "the pauses";
    }
    EXPECT_NE(run.find("PAUSE_MESSAGE = b\"" + message_in("en") + "\""), std::string::npos)
        << "stale copy: bench/run.py, PAUSE_MESSAGE, against the first row of " << pause_home;
    EXPECT_NE(source("bench/terminal_floor.cpp").find("\"" + message_in("en") + "\""), std::string::npos)
        << "stale copy: bench/terminal_floor.cpp, its pause message, against the first row of " << pause_home;
}

// ---- the pass mark in prose, and in the build's float probe -------------------

struct MarkCopy {
    const char *path;
    const char *what;
};

void PrintTo(const MarkCopy &copy, std::ostream *out)
{
    *out << copy.path;
}

const MarkCopy mark_copies[] = {
    {"README.md", "the README"},
    {"man/grade-average.1.in", "the English manual page"},
    {"man/pt_BR/grade-average.1.in", "the Portuguese manual page"},
    {"packaging/CMakeLists.txt", "the .deb's description (CPACK_PACKAGE_DESCRIPTION)"},
    {"packaging/windows-readme.txt.in", "the Windows zip's README.txt"},
};

class PassMarkInProse : public testing::TestWithParam<MarkCopy> {};

// "7 or more", "7 ou mais", said of the passing verdict (within a line or
// two after it): every such mark the copy names is the program's, and it names one.
TEST_P(PassMarkInProse, IsTheProgramsMark)
{
    const std::string text = source(GetParam().path);
    const std::string &passes = grade_average_home.verdicts.at(0);
    const std::regex said(R"(([0-9]+(?:[.,][0-9]+)?) (or more|ou mais))");
    int marks = 0;
    for (auto each = std::sregex_iterator(text.begin(), text.end(), said); each != std::sregex_iterator(); ++each) {
        const auto at = static_cast<std::size_t>(each->position());
        const std::size_t from = at > 100 ? at - 100 : 0;
        if (text.substr(from, at - from).find(passes) == std::string::npos)
            continue;
        ++marks;
        std::string mark = (*each)[1];
        std::replace(mark.begin(), mark.end(), ',', '.');
        EXPECT_EQ(mark, pass_mark_in_prose()) << "stale copy: " << GetParam().path << ", " << GetParam().what << ": \""
                                              << (*each)[0] << "\", against " << mark_home;
    }
    EXPECT_GT(marks, 0) << "stale copy: " << GetParam().path << ", " << GetParam().what << ": no \""
                        << pass_mark_in_prose() << " or more\" (\"ou mais\") said of " << passes;
}

INSTANTIATE_TEST_SUITE_P(Copies, PassMarkInProse, testing::ValuesIn(mark_copies),
                         [](const testing::TestParamInfo<MarkCopy> &copy) {
                             std::string name = copy.param.path;
                             for (char &c : name)
                                 if (!std::isalnum(static_cast<unsigned char>(c)))
                                     c = '_';
                             return name;
                         });

TEST(FloatProbe, ComparesWithThePassMark)
{
    const std::string probe = source("cmake/float_semantics_probe.cpp");
    const std::regex compared(R"(>=\s*([0-9]+(?:\.[0-9]*)?)f)");
    int comparisons = 0;
    for (auto each = std::sregex_iterator(probe.begin(), probe.end(), compared); each != std::sregex_iterator();
         ++each, ++comparisons)
        EXPECT_EQ((*each)[1].str(), pass_mark_literal())
            << "stale copy: cmake/float_semantics_probe.cpp, the mean's comparison, against " << mark_home;
    EXPECT_GT(comparisons, 0) << "stale copy: cmake/float_semantics_probe.cpp: no comparison with the mark";
}

// ---- the CPUs: README.md against the presets -----------------------------------

// Each CPU cross-built is a configure preset that inherits "cross", its
// Debian name the first word in brackets of its displayName: {preset, name}.
std::vector<std::pair<std::string, std::string>> cross_presets()
{
    const std::string presets = source("CMakePresets.json");
    const std::regex preset(
        R"re(\{\s*"name": "([^"]+)",\s*"displayName": "[^"(]*\(([a-z0-9]+)[^"]*",\s*"inherits": "cross",)re");
    std::vector<std::pair<std::string, std::string>> found;
    for (auto each = std::sregex_iterator(presets.begin(), presets.end(), preset); each != std::sregex_iterator();
         ++each)
        found.emplace_back((*each)[1], (*each)[2]);
    return found;
}

// The README's table of platforms has a row for Debian's other CPUs that names
// each, after a colon.
TEST(Readme, ListsEachCpuOfTheCrossPresets)
{
    std::set<std::string> cpus, listed;
    for (const auto &preset : cross_presets())
        cpus.insert(preset.second);
    ASSERT_GE(cpus.size(), 2u) << "CMakePresets.json: no configure preset that inherits \"cross\" was read";
    for (const std::string &line : lines_of(source("README.md"))) {
        const std::size_t colon = line.find(':');
        if (line.compare(0, 1, "|") != 0 || colon == std::string::npos || line.find(*cpus.begin()) == std::string::npos)
            continue;
        const std::string list = line.substr(colon + 1, line.find('|', colon) - colon - 1);
        const std::regex word("[a-z0-9]+");
        for (auto each = std::sregex_iterator(list.begin(), list.end(), word); each != std::sregex_iterator(); ++each)
            listed.insert(each->str());
    }
    EXPECT_EQ(listed, cpus) << "stale copy: README.md, the platforms' row of Debian's other CPUs, against the "
                               "configure presets that inherit \"cross\" in CMakePresets.json";
}

// Each toolchain file of a Debian cross compiler (it sets CROSS_TRIPLET) is a
// CPU: CI installs its compiler from it, and runs the workflow of the cross
// configure preset that names it.
TEST(Presets, HaveAWorkflowForEachCrossToolchainFile)
{
    const std::string presets = source("CMakePresets.json");
    std::vector<std::string> files;
    if (DIR *folder = opendir((std::string(SOURCE_DIR) + "/cmake").c_str())) {
        errno = 0;
        while (const dirent *entry = readdir(folder))
            files.push_back(entry->d_name);
        EXPECT_EQ(errno, 0) << "cmake/ not read to its end: " << std::strerror(errno);
        closedir(folder);
    }
    std::set<std::string> toolchains;
    for (const std::string &name : files)
        if (name.size() > 6 && name.compare(name.size() - 6, 6, ".cmake") == 0 &&
            source("cmake/" + name).find("\nset(CROSS_TRIPLET ") != std::string::npos)
            toolchains.insert(name);
    ASSERT_FALSE(toolchains.empty()) << "no toolchain file in cmake/ sets CROSS_TRIPLET";
    std::set<std::string> named;
    for (const auto &[name, debian_name] : cross_presets()) {
        std::smatch file;
        const std::regex preset(
            R"re("name": ")re" + name +
            R"re(",\s*"displayName": "[^"]*",\s*"inherits": "cross",\s*"toolchainFile": "\$\{sourceDir\}/cmake/([^"]+)")re");
        if (std::regex_search(presets, file, preset))
            named.insert(file[1]);
        EXPECT_TRUE(std::regex_search(presets, std::regex(R"re(\{\s*"name": ")re" + name + R"re(",\s*"steps": \[)re")))
            << "stale copy: CMakePresets.json: the cross preset " << name << " (" << debian_name << ") has no workflow";
    }
    EXPECT_EQ(named, toolchains)
        << "stale copy: CMakePresets.json: the toolchain files of the configure presets that inherit "
           "\"cross\", against those in cmake/ that set CROSS_TRIPLET";
}

// ---- mutation/mutants.toml ---------------------------------------------------

// A TOML string at the start of `text`: literal ('...', '''...''') or basic
// ("...", with its escapes), as Latin-1 bytes, which is how the runner reads
// the files.
std::string toml_string(const std::string &text)
{
    std::string value;
    if (text.compare(0, 3, "'''") == 0) {
        const std::size_t begin = text.compare(3, 1, "\n") == 0 ? 4 : 3;
        value = text.substr(begin, text.find("'''", begin) - begin);
    } else if (text.compare(0, 1, "'") == 0) {
        value = text.substr(1, text.find('\'', 1) - 1);
    } else {
        for (std::size_t at = 1; at < text.size() && text[at] != '"'; ++at) {
            if (text[at] == '\\' && at + 1 < text.size()) {
                const char escaped = text[++at];
                value += escaped == 'n' ? '\n' : escaped == 't' ? '\t' : escaped;
            } else {
                value += text[at];
            }
        }
    }
    std::string latin1;
    for (std::size_t at = 0; at < value.size(); ++at) {
        const auto byte = static_cast<unsigned char>(value[at]);
        if ((byte & 0xE0) == 0xC0 && at + 1 < value.size())
            latin1 += static_cast<char>(((byte & 0x1F) << 6) | (static_cast<unsigned char>(value[++at]) & 0x3F));
        else
            latin1 += value[at];
    }
    return latin1;
}

// A mutant's text is a copy of the code it changes: one no longer in its file
// once is a fault the mutation run cannot try, to mend with the code.
TEST(Mutants, EachTextStandsOnceInItsFile)
{
    const std::string list = source("mutation/mutants.toml");
    int number = 0;
    for (std::size_t at = list.find("[[mutant]]"); at != std::string::npos; at = list.find("[[mutant]]", at + 1)) {
        ++number;
        const std::size_t end = list.find("[[mutant]]", at + 1);
        const std::string entry = list.substr(at, end == std::string::npos ? std::string::npos : end - at);
        const std::size_t file = entry.find("\nfile = "), text = entry.find("\ntext = ");
        ASSERT_NE(file, std::string::npos) << "mutant " << number << " has no file";
        ASSERT_NE(text, std::string::npos) << "mutant " << number << " has no text";
        const std::string path = toml_string(entry.substr(file + 8)), code = toml_string(entry.substr(text + 8));
        const std::string target = source(path);
        std::size_t count = 0;
        for (std::size_t found = target.find(code); found != std::string::npos; found = target.find(code, found + 1))
            ++count;
        EXPECT_EQ(count, 1u) << "stale copy: mutation/mutants.toml, mutant " << number << ": its text is not in "
                             << path << " once:\n"
                             << code;
    }
    EXPECT_GT(number, 0) << "mutation/mutants.toml: no mutant read";
}

} // namespace
