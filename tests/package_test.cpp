// The packages as a user gets them: what the Debian package, the tarball and
// the source release hold, what lintian says of the package, and that the
// programs inside answer the dialogue byte for byte. And as a distribution
// checks them: made a second time, from the source release in another folder
// under umask 077, or from the same build in another time zone or by a builder
// who is not root, they are the same bytes; everyone can read what they hold,
// owned by root, dated from the release and packed in the order of its names;
// a checksum beside each; the Debian changelog made from NEWS.md.
#include "cpu.h"
#include "piped_run.h"
#include "programs.h"
#include "file_checks.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <functional>
#include <map>
#include <regex>
#include <set>
#include <sstream>

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;
using file_checks::collapse_spaces;
using file_checks::contents;
using file_checks::run_with_diagnostics;

const std::string package_dir = PACKAGE_DIR;
const std::string rebuilt_package_dir = REBUILT_PACKAGE_DIR;
// Why the cases that compare the packages made twice are skipped.
const char *const made_once = "the packages are made once in this build (a cross build, a Debian package's): "
                              "the rebuild tests make them again";
const std::string package_stem = PACKAGE_NAME "-" PROJECT_VERSION;

std::vector<std::string> lines_of(const std::string &text)
{
    std::vector<std::string> lines;
    std::istringstream stream(text);
    for (std::string line; std::getline(stream, line);)
        lines.push_back(line);
    return lines;
}

// The names in a folder, sorted, without "." and "..".
std::vector<std::string> folder_entries(const std::string &folder)
{
    std::vector<std::string> names;
    if (DIR *dir = opendir(folder.c_str())) {
        while (const dirent *entry = readdir(dir))
            if (std::string(entry->d_name) != "." && std::string(entry->d_name) != "..")
                names.push_back(entry->d_name);
        closedir(dir);
    }
    std::sort(names.begin(), names.end());
    return names;
}

// The one file in a package folder whose name matches.
std::string package_matching(const std::string &pattern, const std::string &folder = package_dir)
{
    std::vector<std::string> found;
    for (const std::string &name : folder_entries(folder))
        if (std::regex_match(name, std::regex(pattern)))
            found.push_back(name);
    EXPECT_EQ(found.size(), 1u) << "packages named " << pattern << " in " << folder;
    return found.empty() ? "" : folder + "/" + found[0];
}

// Programs linked statically are packaged as a tarball alone, for any Linux
// of their processor, and named so; the Debian package is of the others.
#ifdef PROGRAMS_LINKED_STATICALLY
const std::string tarball_top = package_stem + "-Linux-" SYSTEM_PROCESSOR "-static";
const bool debian_package = false;
#else
const std::string tarball_top = package_stem + "-Linux-" SYSTEM_PROCESSOR;
const bool debian_package = true;
#endif

const std::string deb_pattern = PACKAGE_NAME "_" PROJECT_VERSION "_[a-z0-9]+\\.deb";
const std::string tarball_pattern = tarball_top + "\\.tar\\.gz";
// The source release, named as upstream sources are: NAME-VERSION.tar.gz,
// unpacking into NAME-VERSION/.
const std::string source_pattern = package_stem + "\\.tar\\.gz";
const std::string zip_pattern = package_stem + "-win64\\.zip";

std::string deb_path()
{
    // NAME_VERSION_ARCH.deb, as Debian names its packages.
    return package_matching(deb_pattern);
}

// A new empty folder for unpacking into, outside the package folders.
std::string scratch_dir()
{
    mkdir(SCRATCH_DIR, 0755);
    std::string name = SCRATCH_DIR "/XXXXXX";
    EXPECT_NE(mkdtemp(name.data()), nullptr);
    return name;
}

bool is_file(const std::string &path, bool executable = false)
{
    struct stat info {};
    return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && (!executable || (info.st_mode & S_IXOTH) != 0);
}

// What both packages hold under their prefix, besides their licence files:
// the programs stripped as Debian strips, without their symbols and without
// the compilers' notes (.comment).
void expect_programs_and_pages(const std::string &prefix)
{
    for (const dialogue::Program &each : dialogue::programs) {
        const std::string program = each.name;
        EXPECT_TRUE(is_file(prefix + "/bin/" + program, true)) << program;
        const auto sections = harness::run_piped({{OBJDUMP_PATH, "-h", prefix + "/bin/" + program}, ""});
        EXPECT_EQ(sections.describe(), "exit 0") << program;
        for (const char *section : {" .comment ", " .symtab "})
            EXPECT_EQ(sections.output.find(section), std::string::npos) << program << " has" << section;
        EXPECT_TRUE(is_file(prefix + "/share/man/man1/" + program + ".1.gz")) << program;
        EXPECT_TRUE(is_file(prefix + "/share/man/pt_BR/man1/" + program + ".1.gz")) << program;
    }
}

// The programs answer a few cases of the shared table byte for byte, each
// started by the command `launcher` and the program's path, if given.
void expect_dialogues(const std::string &bin, const std::vector<std::string> &launcher = {})
{
    for (const dialogue::Program &program : dialogue::programs) {
        for (std::size_t i = 0; i < program.cases->size(); i += 4) {
            const dialogue::Case &entry = (*program.cases)[i];
            SCOPED_TRACE(std::string(program.name) + " " + entry.name);
            std::vector<std::string> command = launcher;
            command.push_back(bin + "/" + program.name);
            const auto outcome = harness::run_piped({harness::on_target(command), entry.input});
            EXPECT_EQ(outcome.output, program.piped_output(entry.figures_and_verdict));
            EXPECT_EQ(outcome.describe(), "exit 0");
        }
    }
}

std::string control_field(const std::string &deb, const std::string &field)
{
    return harness::run_piped({{DPKG_DEB_PATH, "--field", deb, field}, ""}).output;
}

// One entry of a package, as its archive records it.
struct Entry {
    std::string name; // without "./" and without a directory's trailing "/"; "" for "./"
    bool directory = false;
    unsigned mode = 0; // the permission bits
    std::string owner; // a tar's user and group ("root:root"); a zip's extra fields, "" when none
    std::uint64_t size = 0;
    std::int64_t time = 0; // seconds since 1970, UTC
};

std::string entry_name(std::string name)
{
    if (name.compare(0, 2, "./") == 0)
        name.erase(0, 2);
    while (!name.empty() && name.back() == '/')
        name.pop_back();
    return name;
}

std::uint64_t octal_field(const std::string &block, std::size_t offset, std::size_t length)
{
    std::uint64_t value = 0;
    for (std::size_t i = offset; i < offset + length && block[i] >= '0' && block[i] <= '7'; ++i)
        value = value * 8 + static_cast<std::uint64_t>(block[i] - '0');
    return value;
}

std::string text_field(const std::string &block, std::size_t offset, std::size_t length)
{
    const std::string field = block.substr(offset, length);
    return field.substr(0, field.find('\0'));
}

// The entries of an uncompressed tar archive (ustar or GNU), read from its headers.
std::vector<Entry> tar_entries(const std::string &tar)
{
    std::vector<Entry> entries;
    std::string long_name;
    for (std::size_t at = 0; at + 512 <= tar.size();) {
        const std::string block = tar.substr(at, 512);
        if (block == std::string(512, '\0'))
            break;
        const std::uint64_t size = octal_field(block, 124, 12);
        const char type = block[156];
        const std::size_t data_blocks = static_cast<std::size_t>((size + 511) / 512);
        if (type == 'L') { // GNU: the next entry's long name
            long_name = tar.substr(at + 512, static_cast<std::size_t>(size));
            long_name = long_name.substr(0, long_name.find('\0'));
        } else if (type != 'x' && type != 'g') { // pax attributes, which no check needs, are no entry
            Entry entry;
            std::string name = text_field(block, 0, 100);
            const std::string prefix = text_field(block, 345, 155);
            if (!long_name.empty())
                name = long_name;
            else if (block.compare(257, 6, std::string("ustar\0", 6)) == 0 && !prefix.empty())
                name = prefix + "/" + name;
            long_name.clear();
            entry.name = entry_name(name);
            entry.directory = type == '5';
            entry.mode = static_cast<unsigned>(octal_field(block, 100, 8) & 07777);
            const std::string user = text_field(block, 265, 32);
            const std::string group = text_field(block, 297, 32);
            entry.owner = user.empty() ? std::to_string(octal_field(block, 108, 8)) + ":" +
                                             std::to_string(octal_field(block, 116, 8))
                                       : user + ":" + group;
            entry.size = size;
            entry.time = static_cast<std::int64_t>(octal_field(block, 136, 12));
            entries.push_back(entry);
        }
        at += 512 * (1 + data_blocks);
    }
    return entries;
}

unsigned little_endian(const std::string &bytes, std::size_t offset, int length)
{
    unsigned value = 0;
    for (int i = length - 1; i >= 0; --i)
        value = value * 256 + static_cast<unsigned char>(bytes[offset + static_cast<std::size_t>(i)]);
    return value;
}

// The entries of a zip archive, read from its central directory. Extra fields
// would carry the builder's user and group: the owner says whether there are any.
std::vector<Entry> zip_entries(const std::string &zip)
{
    std::vector<Entry> entries;
    const std::size_t end = zip.rfind(std::string("PK\5\6", 4));
    if (end == std::string::npos)
        return entries;
    const unsigned count = little_endian(zip, end + 10, 2);
    std::size_t at = little_endian(zip, end + 16, 4);
    for (unsigned i = 0; i < count && zip.compare(at, 4, std::string("PK\1\2", 4)) == 0; ++i) {
        Entry entry;
        const unsigned dos_time = little_endian(zip, at + 12, 2);
        const unsigned dos_date = little_endian(zip, at + 14, 2);
        std::tm moment{};
        moment.tm_year = static_cast<int>((dos_date >> 9) + 80);
        moment.tm_mon = static_cast<int>(((dos_date >> 5) & 15) - 1);
        moment.tm_mday = static_cast<int>(dos_date & 31);
        moment.tm_hour = static_cast<int>(dos_time >> 11);
        moment.tm_min = static_cast<int>((dos_time >> 5) & 63);
        moment.tm_sec = static_cast<int>((dos_time & 31) * 2);
        entry.time = timegm(&moment);
        entry.size = little_endian(zip, at + 24, 4);
        const unsigned name_length = little_endian(zip, at + 28, 2);
        const unsigned extra_length = little_endian(zip, at + 30, 2);
        const unsigned comment_length = little_endian(zip, at + 32, 2);
        const unsigned unix_mode = little_endian(zip, at + 38, 4) >> 16;
        const std::string name = zip.substr(at + 46, name_length);
        entry.name = entry_name(name);
        entry.directory = name.back() == '/';
        entry.mode = unix_mode & 07777;
        entry.owner = extra_length == 0 ? "" : "extra fields";
        entries.push_back(entry);
        at += 46 + name_length + extra_length + comment_length;
    }
    return entries;
}

// The entries of a package: a .deb's data (or, with "--ctrl-tarfile", its
// control files), a .tar.gz's, a .zip's.
std::vector<Entry> package_entries(const std::string &package, const std::string &deb_part = "--fsys-tarfile")
{
    if (package.size() > 4 && package.compare(package.size() - 4, 4, ".zip") == 0)
        return zip_entries(contents(package));
    const std::string tar = scratch_dir() + "/package.tar";
    const bool deb = package.compare(package.size() - 4, 4, ".deb") == 0;
    const auto unpacked =
        deb ? harness::run_piped(
                  {{"/bin/sh", "-c", "exec \"$0\" \"$1\" \"$2\" > \"$3\"", DPKG_DEB_PATH, deb_part, package, tar}, ""})
            : harness::run_piped({{"/bin/sh", "-c", "exec gzip -dc \"$0\" > \"$1\"", package, tar}, ""});
    EXPECT_EQ(unpacked.describe(), "exit 0") << package;
    return tar_entries(contents(tar));
}

std::int64_t utc_midnight(int year, int month, int day)
{
    std::tm moment{};
    moment.tm_year = year - 1900;
    moment.tm_mon = month - 1;
    moment.tm_mday = day;
    return timegm(&moment);
}

// NEWS.md's versions, newest first, each with the midnight UTC of its release date.
std::vector<std::pair<std::string, std::int64_t>> news_versions(const std::string &news)
{
    std::vector<std::pair<std::string, std::int64_t>> versions;
    const std::regex heading(R"(## (\S+) \((\d{4})-(\d\d)-(\d\d)\))");
    for (const std::string &line : lines_of(news)) {
        std::smatch match;
        if (std::regex_match(line, match, heading))
            versions.emplace_back(match[1].str(), utc_midnight(std::stoi(match[2].str()), std::stoi(match[3].str()),
                                                               std::stoi(match[4].str())));
    }
    return versions;
}

std::int64_t release_epoch()
{
    const auto versions = news_versions(contents(SOURCE_DIR "/NEWS.md"));
    return versions.empty() ? -1 : versions.front().second;
}

// A Debian changelog's entries, newest first, as dpkg-parsechangelog reads
// them: each entry's fields (Version, Timestamp, Changes, ...).
std::vector<std::map<std::string, std::string>> changelog_entries(const std::string &changelog)
{
    const auto parsed =
        harness::run_piped({{DPKG_PARSECHANGELOG_PATH, "-l", changelog, "--all", "--format", "rfc822"}, ""});
    EXPECT_EQ(parsed.describe(), "exit 0") << changelog;
    std::vector<std::map<std::string, std::string>> entries(1);
    std::string field;
    for (const std::string &line : lines_of(parsed.output)) {
        if (line.empty()) {
            if (!entries.back().empty())
                entries.emplace_back();
        } else if (line[0] == ' ') {
            entries.back()[field] += "\n" + line;
        } else {
            field = line.substr(0, line.find(':'));
            entries.back()[field] = line.substr(std::min(line.size(), line.find(':') + 2));
        }
    }
    if (entries.back().empty())
        entries.pop_back();
    return entries;
}

// The files a source release made from these sources holds: the files git
// tracks in a checkout, or those the SOURCE_FILES of an unpacked source release
// lists, and that list; empty when neither is known (git is not installed).
std::set<std::string> project_files()
{
    std::set<std::string> files;
    if (access(SOURCE_DIR "/.git", F_OK) == 0) {
#ifdef GIT_PATH
        const auto listed =
            harness::run_piped({{GIT_PATH, "-C", SOURCE_DIR, "-c", "core.quotePath=false", "ls-files"}, ""});
        EXPECT_EQ(listed.describe(), "exit 0");
        for (const std::string &line : lines_of(listed.output))
            files.insert(line);
#endif
    } else {
        for (const std::string &line : lines_of(contents(SOURCE_DIR "/SOURCE_FILES")))
            files.insert(line);
    }
    if (!files.empty())
        files.insert("SOURCE_FILES");
    return files;
}

// The names of the files a tar package holds, below its top folder.
std::set<std::string> files_below(const std::string &top, const std::vector<Entry> &entries)
{
    std::set<std::string> files;
    for (const Entry &entry : entries) {
        EXPECT_TRUE(entry.name == top || entry.name.compare(0, top.size() + 1, top + "/") == 0)
            << entry.name << " outside " << top;
        if (!entry.directory)
            files.insert(entry.name.substr(std::min(entry.name.size(), top.size() + 1)));
    }
    return files;
}

const std::string source_top = package_stem;

class DebianPackage : public testing::Test {
protected:
    void SetUp() override
    {
        if (!debian_package)
            GTEST_SKIP() << "programs linked statically are packaged as a tarball alone";
    }
};

TEST_F(DebianPackage, HoldsTheProgramsTheFourPagesAndTheCopyright)
{
    const std::string deb = deb_path();
    ASSERT_FALSE(deb.empty());
    const std::string root = scratch_dir();
    ASSERT_EQ(harness::run_piped({{DPKG_DEB_PATH, "-x", deb, root}, ""}).describe(), "exit 0");
    expect_programs_and_pages(root + "/usr");
    const std::string doc = root + "/usr/share/doc/" PACKAGE_NAME;
    EXPECT_TRUE(is_file(doc + "/copyright"));
    EXPECT_TRUE(is_file(doc + "/changelog.gz"));
    expect_dialogues(root + "/usr/bin");
}

TEST_F(DebianPackage, DescribesItselfAsDebianExpects)
{
    const std::string deb = deb_path();
    ASSERT_FALSE(deb.empty());
    EXPECT_EQ(control_field(deb, "Section"), "utils\n");
    EXPECT_EQ(control_field(deb, "Version"), PROJECT_VERSION "\n");
    EXPECT_EQ(control_field(deb, "Architecture"), cpu::this_cpu.debian_architecture + std::string("\n"));
    EXPECT_NE(control_field(deb, "Depends").find("libc6"), std::string::npos) << "dependencies from shlibdeps";
    const std::string description = control_field(deb, "Description");
    EXPECT_GT(std::count(description.begin(), description.end(), '\n'), 3) << "an extended description";
    // The synopsis as lintian wants it: a phrase, not a sentence, under 80
    // characters, not opening with an article or the package's name.
    const std::string synopsis = description.substr(0, description.find('\n'));
    EXPECT_FALSE(synopsis.empty());
    EXPECT_LT(synopsis.size(), 80u) << synopsis;
    EXPECT_NE(synopsis.back(), '.') << synopsis;
    EXPECT_FALSE(std::regex_search(synopsis, std::regex("^(an?|the|" PACKAGE_NAME ")\\b", std::regex::icase)))
        << synopsis;
    EXPECT_EQ(description.find("\n " + synopsis + "\n"), std::string::npos) << "the synopsis repeated";
    // The SSE2 the float arithmetic needs on 32-bit x86, said there alone.
    EXPECT_EQ(description.find("SSE2") != std::string::npos, std::string(cpu::this_cpu.debian_architecture) == "i386")
        << description;
    const std::string control = harness::run_piped({{DPKG_DEB_PATH, "--field", deb}, ""}).output;
    EXPECT_NE(control.find("\nVersion: "), std::string::npos) << control;
    EXPECT_EQ(control.find("Homepage:"), std::string::npos) << "the project has no home page";
    // As dpkg-gencontrol counts it, whatever file system the package was made on:
    // each file's size in KiB, rounded up, and 1 for each directory.
    std::uint64_t installed_size = 0;
    for (const Entry &entry : package_entries(deb))
        installed_size += entry.directory ? 1 : (entry.size + 1023) / 1024;
    EXPECT_EQ(control_field(deb, "Installed-Size"), std::to_string(installed_size) + "\n");
}

#ifdef LINTIAN_PATH
TEST_F(DebianPackage, LintianFindsNoErrorAndNoWarning)
{
    const std::string deb = deb_path();
    ASSERT_FALSE(deb.empty());
    const auto lintian =
        harness::run_piped({{"/bin/sh", "-c", "exec \"$0\" --fail-on error,warning \"$1\" 2>&1", LINTIAN_PATH, deb},
                            "",
                            harness::environment(),
                            harness::Stream::pipe,
                            harness::Stream::pipe,
                            240s});
    EXPECT_EQ(lintian.describe(), "exit 0") << lintian.output;
}
#endif

TEST_F(DebianPackage, ChangelogHasAnEntryForEachVersionOfNewsWithItsDate)
{
    const std::string deb = deb_path();
    ASSERT_FALSE(deb.empty());
    const std::string changelog = scratch_dir() + "/changelog";
    ASSERT_EQ(harness::run_piped(
                  {{"/bin/sh", "-c",
                    "\"$0\" --fsys-tarfile \"$1\" | tar -xO ./usr/share/doc/$2/changelog.gz | gzip -dc > \"$3\"",
                    DPKG_DEB_PATH, deb, PACKAGE_NAME, changelog},
                   ""})
                  .describe(),
              "exit 0");
    const auto versions = news_versions(contents(SOURCE_DIR "/NEWS.md"));
    ASSERT_FALSE(versions.empty());
    EXPECT_EQ(versions.front().first, PROJECT_VERSION);
    const auto entries = changelog_entries(changelog);
    ASSERT_EQ(entries.size(), versions.size());
    for (std::size_t i = 0; i < versions.size(); ++i) {
        EXPECT_EQ(entries[i].at("Version"), versions[i].first);
        EXPECT_EQ(entries[i].at("Timestamp"), std::to_string(versions[i].second)) << versions[i].first;
    }
}

// The newest glibc version a program asks for, as its dynamic symbols name
// it; {0, 0} when it names none (linked statically, or with another C library).
std::pair<int, int> newest_glibc_needed(const std::string &program)
{
    const auto symbols = harness::run_piped({{OBJDUMP_PATH, "-T", program}, ""});
    const std::regex glibc_version(R"(GLIBC_(\d+)\.(\d+))");
    std::pair<int, int> newest = {0, 0};
    for (std::sregex_iterator it(symbols.output.begin(), symbols.output.end(), glibc_version), end; it != end; ++it)
        newest = std::max(newest, std::make_pair(std::stoi((*it)[1].str()), std::stoi((*it)[2].str())));
    return newest;
}

// The shared libraries a program loads (its NEEDED entries).
std::vector<std::string> libraries_needed(const std::string &program)
{
    const auto headers = harness::run_piped({{OBJDUMP_PATH, "-p", program}, ""});
    EXPECT_EQ(headers.describe(), "exit 0") << program;
    std::vector<std::string> libraries;
    const std::regex needed(R"(NEEDED\s+(\S+))");
    for (std::sregex_iterator it(headers.output.begin(), headers.output.end(), needed), end; it != end; ++it)
        libraries.push_back((*it)[1].str());
    return libraries;
}

// The tarball unpacked into a new folder: the path of its top folder.
std::string unpacked_tarball()
{
    const std::string tarball = package_matching(tarball_pattern);
    EXPECT_FALSE(tarball.empty());
    const std::string root = scratch_dir();
    EXPECT_EQ(harness::run_piped(
                  {{"/bin/sh", "-c", "cd \"$0\" && exec \"$1\" -E tar xzf \"$2\"", root, CMAKE_PATH, tarball}, ""})
                  .describe(),
              "exit 0");
    return root + "/" + tarball_top;
}

TEST(Tarball, HoldsTheProgramsThePagesAndTheLicence)
{
    // Named with the processor its programs run on.
    const std::string tarball = package_matching(tarball_pattern);
    ASSERT_FALSE(tarball.empty());
    const std::string root = scratch_dir();
    ASSERT_EQ(harness::run_piped(
                  {{"/bin/sh", "-c", "cd \"$0\" && exec \"$1\" -E tar xzf \"$2\"", root, CMAKE_PATH, tarball}, ""})
                  .describe(),
              "exit 0");
    const std::string prefix = root + "/" + tarball_top;
    expect_programs_and_pages(prefix);
    EXPECT_TRUE(is_file(prefix + "/share/doc/" PACKAGE_NAME "/LICENSE"));
    expect_dialogues(prefix + "/bin");
#ifdef PROGRAMS_LINKED_STATICALLY
    // The README offers them for any Linux: they answer with no library at
    // all, in a root that holds nothing but the tarball's files.
#if defined(UNSHARE_PATH) && defined(CHROOT_PATH)
    const std::vector<std::string> in_unpacked_root = {UNSHARE_PATH, "--map-root-user", CHROOT_PATH, prefix};
    const auto probe = harness::run_piped({{UNSHARE_PATH, "--map-root-user", "true"}, ""});
    if (probe.describe() != "exit 0")
        GTEST_SKIP() << "no user namespace for a root of the tarball's own: " << probe.output;
    expect_dialogues("/bin", in_unpacked_root);
#else
    GTEST_SKIP() << "needs unshare and chroot (util-linux, coreutils) for a root of the tarball's own, not found";
#endif
#else
    // The README promises they run with glibc 2.34 or later.
    for (const dialogue::Program &each : dialogue::programs) {
        const std::string program = each.name;
        const auto newest = newest_glibc_needed(prefix + "/bin/" + program);
        EXPECT_GT(newest, std::make_pair(0, 0)) << program << " names no glibc version";
        EXPECT_LE(newest, std::make_pair(2, 34)) << program << " needs glibc " << newest.first << "." << newest.second;
    }
#endif
}

TEST(Tarball, ListsItsFilesForRemovingThem)
{
    const std::string tarball = package_matching(tarball_pattern);
    ASSERT_FALSE(tarball.empty());
    const std::string top = tarball_top;
    // All but the README at its top, which is not unpacked into the prefix.
    std::vector<std::string> files;
    for (const Entry &entry : package_entries(tarball))
        if (!entry.directory && entry.name != top + "/README")
            files.push_back(entry.name.substr(top.size() + 1));
    std::sort(files.begin(), files.end());
    const std::string root = scratch_dir();
    ASSERT_EQ(harness::run_piped(
                  {{"/bin/sh", "-c", "cd \"$0\" && exec \"$1\" -E tar xzf \"$2\"", root, CMAKE_PATH, tarball}, ""})
                  .describe(),
              "exit 0");
    // Relative to the prefix it is unpacked into, itself among them, each on a line of its own.
    const std::string manifest = contents(root + "/" + top + "/share/doc/" PACKAGE_NAME "/MANIFEST");
    EXPECT_EQ(lines_of(manifest), files);
    EXPECT_EQ(manifest.back(), '\n') << "the last line without its line break";
}

// The tarball's README: its blocks of command lines (indented by four
// spaces), each block one command line.
std::vector<std::string> readme_command_lines(const std::string &readme)
{
    std::vector<std::string> blocks;
    bool in_block = false;
    for (const std::string &line : lines_of(readme)) {
        const bool command = line.compare(0, 4, "    ") == 0;
        if (command && !in_block)
            blocks.emplace_back();
        if (command)
            blocks.back() += line.substr(4) + "\n";
        in_block = command;
    }
    return blocks;
}

TEST(Tarball, ReadmeSaysWhatTheProgramsNeedAsTheyThemselvesSay)
{
    const std::string top = unpacked_tarball();
    const std::string readme = contents(top + "/README");
    ASSERT_FALSE(readme.empty()) << "no README at the top of the tarball";
    const std::string text = collapse_spaces(readme);
    EXPECT_NE(text.find(tarball_top + ".tar.gz"), std::string::npos) << readme;
    EXPECT_NE(text.find(PROJECT_VERSION), std::string::npos) << readme;
    EXPECT_NE(text.find(SYSTEM_PROCESSOR), std::string::npos) << readme;
    const std::string program = top + "/bin/grade-average";
    for (const std::string &library : libraries_needed(program))
        EXPECT_NE(text.find(library), std::string::npos) << "the README does not name " << library << ":\n" << readme;
    const auto glibc = newest_glibc_needed(program);
    if (glibc == std::make_pair(0, 0)) {
        EXPECT_EQ(text.find("glibc"), std::string::npos) << readme;
        if (libraries_needed(program).empty()) {
            EXPECT_NE(text.find("linked statically"), std::string::npos) << readme;
        }
        return;
    }
    const std::string version = std::to_string(glibc.first) + "." + std::to_string(glibc.second);
    EXPECT_NE(text.find("glibc " + version + " or later"), std::string::npos) << readme;
    // Where the static tarball is made (the package-static preset: 64-bit x86), it is named as the way out.
    const std::string static_tarball = tarball_top + "-static.tar.gz";
    EXPECT_EQ(text.find("older than " + version) != std::string::npos && text.find(static_tarball) != std::string::npos,
              std::string(SYSTEM_PROCESSOR) == "x86_64")
        << readme;
}

// The README's lines install the tarball into ~/.local and remove it again, in
// each shell: into a home without ~/.local, and into one whose ~/.local holds
// files of the user's own, which stay.
struct ShellAndHome {
    const char *name;
    const char *shell;
    bool own_files;
};

void PrintTo(const ShellAndHome &run, std::ostream *out)
{
    *out << run.name;
}

class TarballReadmeLines : public testing::TestWithParam<ShellAndHome> {};

TEST_P(TarballReadmeLines, InstallAndRemoveTheProgramsAlone)
{
    const std::string shell = GetParam().shell;
    if (shell.empty() || access(shell.c_str(), X_OK) != 0)
        GTEST_SKIP() << "the shell " << GetParam().name << " is not installed (" << shell << ")";
    const std::string readme = contents(unpacked_tarball() + "/README");
    const auto blocks = readme_command_lines(readme);
    ASSERT_EQ(blocks.size(), 2u) << "the install and the removal lines:\n" << readme;
    const std::string home = scratch_dir();
    const std::vector<std::string> own = {".local/bin/own-program", ".local/share/own.txt"};
    if (GetParam().own_files) {
        mkdir((home + "/.local").c_str(), 0700);
        mkdir((home + "/.local/bin").c_str(), 0700);
        mkdir((home + "/.local/share").c_str(), 0700);
        for (const std::string &file : own)
            std::ofstream(home + "/" + file) << "the user's own\n";
    }
    // From the folder that holds the tarball, as the README says.
    const auto run = [&](const std::string &lines) {
        return harness::run_piped(
            {{"/bin/sh", "-c", "cd \"$0\" && exec \"$1\" -c \"$2\" 2>&1", package_dir, shell, lines},
             "",
             harness::environment({"HOME=" + home})});
    };
    const auto installed = run(blocks[0]);
    ASSERT_EQ(installed.describe(), "exit 0") << installed.output;
    EXPECT_EQ(installed.output, "");
    const dialogue::Program &program = dialogue::programs.front();
    const dialogue::Case &first = program.cases->front();
    const auto answered = harness::run_piped({harness::on_target({home + "/.local/bin/" + program.name}), first.input});
    EXPECT_EQ(answered.output, program.piped_output(first.figures_and_verdict));
    EXPECT_FALSE(is_file(home + "/.local/README")) << "the README unpacked into the prefix";
    EXPECT_TRUE(is_file(home + "/.local/share/doc/" PACKAGE_NAME "/MANIFEST"));

    const auto removed = run(blocks[1]);
    EXPECT_EQ(removed.describe(), "exit 0") << removed.output;
    EXPECT_EQ(removed.output, "");
    std::vector<std::string> left;
    const std::function<void(const std::string &)> walk = [&](const std::string &relative) {
        for (const std::string &name : folder_entries(home + relative)) {
            left.push_back((relative + "/" + name).substr(1));
            walk(relative + "/" + name);
        }
    };
    walk("");
    const std::vector<std::string> expected =
        GetParam().own_files ? std::vector<std::string>{".local", ".local/bin", ".local/bin/own-program",
                                                        ".local/share", ".local/share/own.txt"}
                             : std::vector<std::string>{};
    EXPECT_EQ(left, expected);
}

INSTANTIATE_TEST_SUITE_P(
    Tarball, TarballReadmeLines,
    testing::Values(ShellAndHome{"bash", BASH_PATH, false}, ShellAndHome{"bash_beside_own_files", BASH_PATH, true},
                    ShellAndHome{"dash", DASH_PATH, false}, ShellAndHome{"dash_beside_own_files", DASH_PATH, true},
                    ShellAndHome{"zsh", ZSH_PATH, false}, ShellAndHome{"zsh_beside_own_files", ZSH_PATH, true}),
    [](const testing::TestParamInfo<ShellAndHome> &run) { return run.param.name; });

TEST(SourceRelease, HoldsTheTrackedFilesTheirListAndNoBuildTree)
{
    const std::string source_release = package_matching(source_pattern);
    ASSERT_FALSE(source_release.empty());
    const std::set<std::string> files = files_below(source_top, package_entries(source_release));
    for (const char *part : {"CMakeLists.txt", "CMakePresets.json", "NEWS.md", "LICENSE", "README.md"})
        EXPECT_EQ(files.count(part), 1u) << part;
    for (const std::string &file : files) {
        EXPECT_NE(file.compare(0, 6, "build/"), 0) << file;
        EXPECT_NE(file.compare(0, 5, ".git/"), 0) << file;
    }
    // By its SOURCE_FILES a source release made again from it knows which files are the project's.
    const std::string root = scratch_dir();
    ASSERT_EQ(
        harness::run_piped(
            {{"/bin/sh", "-c", "cd \"$0\" && exec \"$1\" -E tar xzf \"$2\"", root, CMAKE_PATH, source_release}, ""})
            .describe(),
        "exit 0");
    const std::string file_list = contents(root + "/" + source_top + "/SOURCE_FILES");
    ASSERT_FALSE(file_list.empty());
    EXPECT_EQ(file_list.back(), '\n') << "the last line without its line break";
    const auto listed = lines_of(file_list);
    EXPECT_EQ(std::set<std::string>(listed.begin(), listed.end()), files);
    EXPECT_TRUE(std::is_sorted(listed.begin(), listed.end()));
    const auto expected = project_files();
    if (expected.empty())
        GTEST_SKIP() << "the sources are a checkout, but git is not installed: which files are tracked is not known";
    EXPECT_EQ(files, expected);
}

// Made again from the unpacked source release (by its SOURCE_FILES), and from a
// copy of it with no SOURCE_FILES and no git: each time from a tree that holds
// folders that are not the project's, a build folder of another name than
// build/ among them.
struct RemadeRelease {
    const char *name;
    const char *folder;
    std::vector<std::string> strays;
};

void PrintTo(const RemadeRelease &remade, std::ostream *out)
{
    *out << remade.name;
}

class SourceReleaseMadeAgain : public testing::TestWithParam<RemadeRelease> {};

TEST_P(SourceReleaseMadeAgain, HoldsTheSameFilesAndNoneOfTheBuildersOwn)
{
    if (!PACKAGES_REBUILT)
        GTEST_SKIP() << made_once;
    const std::string first = package_matching(source_pattern);
    const std::string again = package_matching(source_pattern, GetParam().folder);
    ASSERT_FALSE(first.empty());
    ASSERT_FALSE(again.empty());
    const std::set<std::string> files = files_below(source_top, package_entries(again));
    for (const std::string &file : files)
        for (const std::string &stray : GetParam().strays)
            EXPECT_NE(file.compare(0, stray.size() + 1, stray + "/"), 0) << file;
    EXPECT_EQ(files, files_below(source_top, package_entries(first)));
    EXPECT_TRUE(contents(first) == contents(again)) << "the two source releases differ";
}

INSTANTIATE_TEST_SUITE_P(
    SourceRelease, SourceReleaseMadeAgain,
    testing::Values(RemadeRelease{"by_its_list_of_files", REBUILT_PACKAGE_DIR, {"obj-x86_64-linux-gnu", "debian"}},
                    RemadeRelease{"without_git_or_list_of_files", WITHOUT_GIT_PACKAGE_DIR, {"mybuild"}}),
    [](const testing::TestParamInfo<RemadeRelease> &remade) { return remade.param.name; });

TEST(Releases, TwoCopiesOfTheSourcesGiveTheSameBytes)
{
    if (!PACKAGES_REBUILT)
        GTEST_SKIP() << made_once;
    // The second copy is the source release, in another folder, made later,
    // under umask 077: every package and every checksum is the same file.
    const auto names = folder_entries(package_dir);
    ASSERT_FALSE(names.empty());
    EXPECT_EQ(names, folder_entries(rebuilt_package_dir));
    for (const std::string &name : names) {
        if (!is_file(package_dir + "/" + name))
            continue;
        const std::string first = contents(package_dir + "/" + name);
        EXPECT_FALSE(first.empty()) << name;
        EXPECT_TRUE(first == contents(rebuilt_package_dir + "/" + name)) << name << " differs";
    }
}

TEST(Releases, DebugBuildsFromTwoPathsGiveTheSameBytes)
{
    if (!PACKAGES_REBUILT)
        GTEST_SKIP() << made_once;
    // Built with -g from the checkout into a folder outside it, and from the
    // source release into its build/: the debug information names neither
    // path, and so the build-id is the same too.
    for (const dialogue::Program &program : dialogue::programs) {
        const std::string first = contents(DEBUG_BUILD_DIR "/" + std::string(program.name));
        EXPECT_NE(first.find(".debug_info"), std::string::npos) << program.name << " has no debug information";
        EXPECT_TRUE(first == contents(REBUILT_DEBUG_BUILD_DIR "/" + std::string(program.name)))
            << program.name << " differs";
    }
}

TEST(Releases, FolderHoldsOnlyThePackagesEachWithItsChecksum)
{
    // The folder the README's workflows fill: what a user downloads, no
    // staging folder of CPack's.
    std::vector<std::string> packages = {tarball_pattern, source_pattern};
    if (debian_package)
        packages.push_back(deb_pattern);
    if (WINDOWS_ZIP)
        packages.push_back(zip_pattern);
    const auto names = folder_entries(rebuilt_package_dir);
    EXPECT_EQ(names.size(), 2 * packages.size()) << testing::PrintToString(names);
    for (const std::string &pattern : packages) {
        const std::string package = package_matching(pattern, rebuilt_package_dir);
        ASSERT_FALSE(package.empty()) << pattern;
        const std::string name = package.substr(rebuilt_package_dir.size() + 1);
        const auto checked = run_with_diagnostics({SHA256SUM_PATH, "-c", name + ".sha256"}, rebuilt_package_dir);
        EXPECT_EQ(checked.describe(), "exit 0") << checked.output;
        EXPECT_EQ(checked.output, name + ": OK\n");
    }
}

// The .deb and the tarball (and the zip, where there is one) made again from
// the same build by other builders: the same bytes, owned by root.
struct OtherBuilder {
    const char *name;
    const char *folder;
};

void PrintTo(const OtherBuilder &builder, std::ostream *out)
{
    *out << builder.name;
}

class PackagesByAnotherBuilder : public testing::TestWithParam<OtherBuilder> {};

TEST_P(PackagesByAnotherBuilder, AreTheSameBytes)
{
    const std::string folder = GetParam().folder;
    if (is_file(folder + "/skipped"))
        GTEST_SKIP() << contents(folder + "/skipped");
    std::vector<std::string> patterns = {tarball_pattern};
    if (debian_package)
        patterns.push_back(deb_pattern);
    if (WINDOWS_ZIP && folder == TIME_ZONE_AHEAD_PACKAGE_DIR)
        patterns.push_back(zip_pattern);
    for (const std::string &pattern : patterns) {
        const std::string again = package_matching(pattern, folder);
        ASSERT_FALSE(again.empty()) << pattern;
        const std::string name = again.substr(folder.size() + 1);
        EXPECT_TRUE(contents(again) == contents(package_dir + "/" + name)) << name << " differs";
        EXPECT_TRUE(contents(again + ".sha256") == contents(package_dir + "/" + name + ".sha256")) << name;
        if (pattern == zip_pattern)
            continue;
        for (const Entry &entry : package_entries(again))
            EXPECT_EQ(entry.owner, "root:root") << name << ": " << entry.name;
    }
}

INSTANTIATE_TEST_SUITE_P(Releases, PackagesByAnotherBuilder,
                         testing::Values(OtherBuilder{"in_a_time_zone_ahead_of_utc", TIME_ZONE_AHEAD_PACKAGE_DIR},
                                         OtherBuilder{"in_a_time_zone_behind_utc", TIME_ZONE_BEHIND_PACKAGE_DIR},
                                         OtherBuilder{"not_root", NOT_ROOT_PACKAGE_DIR}),
                         [](const testing::TestParamInfo<OtherBuilder> &builder) { return builder.param.name; });

// Each kind of package, and which of its files are programs or scripts.
struct PackageKind {
    const char *name;
    std::string pattern;
    std::function<bool(const std::string &)> executable;
};

void PrintTo(const PackageKind &kind, std::ostream *out)
{
    *out << kind.name;
}

std::vector<PackageKind> package_kinds()
{
    std::vector<PackageKind> kinds = {
        {"tarball", tarball_pattern,
         [](const std::string &name) { return std::regex_match(name, std::regex("[^/]+/bin/[^/]+")); }},
        // The scripts, as the sources hold them.
        {"source", source_pattern,
         [](const std::string &name) {
             struct stat info {};
             const std::string file = SOURCE_DIR "/" + name.substr(std::min(name.size(), name.find('/') + 1));
             return stat(file.c_str(), &info) == 0 && (info.st_mode & S_IXUSR) != 0;
         }},
    };
    if (debian_package)
        kinds.push_back(
            {"deb", deb_pattern, [](const std::string &name) { return name.compare(0, 8, "usr/bin/") == 0; }});
    if (WINDOWS_ZIP)
        kinds.push_back({"zip", zip_pattern, [](const std::string &name) {
                             return name.size() > 4 && name.compare(name.size() - 4, 4, ".exe") == 0;
                         }});
    return kinds;
}

class EveryPackage : public testing::TestWithParam<PackageKind> {};

TEST_P(EveryPackage, MadeUnderUmask077EveryoneCanReadWhatItHolds)
{
    const std::string package = package_matching(GetParam().pattern, rebuilt_package_dir);
    ASSERT_FALSE(package.empty());
    const auto entries = package_entries(package);
    ASSERT_FALSE(entries.empty());
    const bool zip = std::string(GetParam().name) == "zip";
    int programs = 0;
    for (const Entry &entry : entries) {
        SCOPED_TRACE(entry.name);
        const bool executable = !entry.directory && GetParam().executable(entry.name);
        programs += executable;
        EXPECT_EQ(entry.mode, entry.directory || executable ? 0755u : 0644u);
        // A zip has no owner: no extra field gives away the builder's.
        EXPECT_EQ(entry.owner, zip ? "" : "root:root");
        EXPECT_EQ(entry.time, release_epoch()) << "the release date's midnight, UTC";
    }
    EXPECT_GE(programs, 2) << "programs or scripts, 0755";
}

TEST_P(EveryPackage, PacksItsEntriesInTheOrderOfTheirNames)
{
    const std::string package = package_matching(GetParam().pattern);
    ASSERT_FALSE(package.empty());
    // A directory's entries, each followed by what it holds: the order of the
    // names compared folder by folder, whatever order the file system lists them in.
    const auto folders = [](const std::string &name) {
        std::vector<std::string> parts;
        std::istringstream stream(name);
        for (std::string part; std::getline(stream, part, '/');)
            parts.push_back(part);
        return parts;
    };
    std::vector<std::string> names;
    for (const Entry &entry : package_entries(package))
        names.push_back(entry.name);
    ASSERT_FALSE(names.empty());
    std::vector<std::string> sorted = names;
    std::sort(sorted.begin(), sorted.end(),
              [&](const std::string &a, const std::string &b) { return folders(a) < folders(b); });
    EXPECT_EQ(names, sorted);
}

INSTANTIATE_TEST_SUITE_P(Releases, EveryPackage, testing::ValuesIn(package_kinds()),
                         [](const testing::TestParamInfo<PackageKind> &kind) { return kind.param.name; });

// What keeps a gzip stream the same bytes wherever it is made, as gzip -9 -n
// and dpkg-deb -Zgzip write it: no file name or comment, no time (both would
// be the builder's), and the flag of the best compression, level 9.
void expect_gzip_the_same_everywhere(const std::string &stream, const std::string &what)
{
    ASSERT_GE(stream.size(), 10u) << what;
    EXPECT_EQ(stream.compare(0, 3, "\x1f\x8b\x08"), 0) << what << " is not gzip";
    EXPECT_EQ(stream[3], '\0') << what << ": a name, a comment or extra fields in its header";
    EXPECT_EQ(stream.compare(4, 4, std::string(4, '\0')), 0) << what << ": a time in its header";
    EXPECT_EQ(stream[8], '\2') << what << ": not compressed at the best level";
}

// The members of a Debian package (an ar archive), by name.
std::vector<std::pair<std::string, std::string>> ar_members(const std::string &archive)
{
    std::vector<std::pair<std::string, std::string>> members;
    if (archive.compare(0, 8, "!<arch>\n") != 0)
        return members;
    for (std::size_t at = 8; at + 60 <= archive.size();) {
        std::string name = archive.substr(at, 16);
        name.erase(name.find_last_not_of(' ') + 1);
        if (!name.empty() && name.back() == '/')
            name.pop_back();
        const std::size_t size = std::stoul(archive.substr(at + 48, 10));
        members.emplace_back(name, archive.substr(at + 60, size));
        at += 60 + size + size % 2;
    }
    return members;
}

TEST(Releases, CompressWithNeitherNameNorTimeAtTheBestLevel)
{
    for (const std::string &pattern : {tarball_pattern, source_pattern}) {
        const std::string package = package_matching(pattern);
        ASSERT_FALSE(package.empty()) << pattern;
        expect_gzip_the_same_everywhere(contents(package), package);
    }
    if (!debian_package)
        return;
    const std::string deb = deb_path();
    ASSERT_FALSE(deb.empty());
    const auto members = ar_members(contents(deb));
    std::vector<std::string> names;
    for (const auto &[name, bytes] : members) {
        names.push_back(name);
        if (name != "debian-binary")
            expect_gzip_the_same_everywhere(bytes, deb + ": " + name);
    }
    EXPECT_EQ(names, (std::vector<std::string>{"debian-binary", "control.tar.gz", "data.tar.gz"}));
}

// Every entry, the .deb's control files among them, dated from a builder's
// SOURCE_DATE_EPOCH, also one after the build's clock.
TEST(Releases, TakeTheBuildersSourceDateEpochWhenSet)
{
    const std::string tarball = package_matching(tarball_pattern, DATED_PACKAGE_DIR);
    ASSERT_FALSE(tarball.empty());
    EXPECT_GT(DATED_EPOCH, std::time(nullptr)) << "a date after the build's clock";
    std::vector<std::pair<const char *, std::vector<Entry>>> parts = {{"tarball", package_entries(tarball)}};
    if (debian_package) {
        const std::string deb = package_matching(deb_pattern, DATED_PACKAGE_DIR);
        ASSERT_FALSE(deb.empty());
        parts.emplace_back("deb data", package_entries(deb));
        parts.emplace_back("deb control", package_entries(deb, "--ctrl-tarfile"));
    }
    for (const auto &[part, entries] : parts) {
        EXPECT_FALSE(entries.empty()) << part;
        for (const Entry &entry : entries)
            EXPECT_EQ(entry.time, DATED_EPOCH) << part << ": " << entry.name;
    }
}

// The release build installed under umask 077 into a prefix whose share/ was
// there before with the mode 0750.
TEST(InstallTree, MadeUnderUmask077IsOpenToEveryoneAndLeavesFoldersThatWereThereAlone)
{
    if (!PACKAGES_REBUILT)
        GTEST_SKIP() << made_once;
    const std::string prefix = INSTALL_DIR;
    int files = 0;
    const std::function<void(const std::string &)> walk = [&](const std::string &relative) {
        struct stat info {};
        ASSERT_EQ(lstat((prefix + relative).c_str(), &info), 0) << relative;
        const unsigned mode = info.st_mode & 07777;
        if (S_ISDIR(info.st_mode)) {
            EXPECT_EQ(mode, relative == "/share" ? 0750u : 0755u) << relative;
            for (const std::string &name : folder_entries(prefix + relative))
                walk(relative + "/" + name);
        } else {
            ++files;
            EXPECT_EQ(mode, relative.compare(0, 5, "/bin/") == 0 ? 0755u : 0644u) << relative;
        }
    };
    walk("");
    EXPECT_GE(files, 7) << "the programs, the four pages and the licence";
}

// NEWS.md turned into a Debian changelog, as the build does, by cmake/news.cmake.
harness::Outcome debian_changelog(const std::string &news, const std::string &changelog)
{
    const std::string news_file = scratch_dir() + "/NEWS.md";
    std::ofstream(news_file, std::ios::binary) << news;
    return run_with_diagnostics({CMAKE_PATH, "-DNEWS=" + news_file, "-DPACKAGE=demo",
                                 "-DMAINTAINER=Someone <someone@example.org>", "-DOUTPUT=" + changelog, "-P",
                                 SOURCE_DIR "/cmake/news.cmake"});
}

TEST(News, EachVersionBecomesADebianChangelogEntryWithItsOwnDate)
{
    const std::string changelog = scratch_dir() + "/changelog";
    const auto made = debian_changelog("# Changes\n"
                                       "\n"
                                       "What comes before the first version is the file's own.\n"
                                       "\n"
                                       "## Unreleased\n"
                                       "\n"
                                       "- Waits for the next version.\n"
                                       "\n"
                                       "## 2.0.0 (2028-02-29)\n"
                                       "\n"
                                       "- On a leap day; with a semicolon.\n"
                                       "- An item long enough to go past the eighty columns of a Debian changelog,\n"
                                       "  continued on a second line, which the entry folds anew.\n"
                                       "\n"
                                       "## 1.10.0 (2027-01-01)\n"
                                       "\n"
                                       "- Ten comes after nine.\n"
                                       "\n"
                                       "## 1.9.0 (2026-12-31)\n"
                                       "- The last day of a year.\n",
                                       changelog);
    ASSERT_EQ(made.describe(), "exit 0") << made.output;
    const auto entries = changelog_entries(changelog);
    ASSERT_EQ(entries.size(), 3u);
    const std::vector<std::pair<std::string, std::int64_t>> expected = {{"2.0.0", utc_midnight(2028, 2, 29)},
                                                                        {"1.10.0", utc_midnight(2027, 1, 1)},
                                                                        {"1.9.0", utc_midnight(2026, 12, 31)}};
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(entries[i].at("Version"), expected[i].first);
        EXPECT_EQ(entries[i].at("Timestamp"), std::to_string(expected[i].second)) << expected[i].first;
        EXPECT_EQ(entries[i].at("Maintainer"), "Someone <someone@example.org>");
    }
    const std::string changes = collapse_spaces(entries[0].at("Changes"));
    EXPECT_NE(changes.find("* On a leap day; with a semicolon."), std::string::npos) << changes;
    EXPECT_NE(changes.find("* An item long enough to go past the eighty columns of a Debian changelog, continued "
                           "on a second line, which the entry folds anew."),
              std::string::npos)
        << changes;
    EXPECT_EQ(changes.find("before the first version"), std::string::npos) << changes;
    EXPECT_EQ(contents(changelog).find("Waits for the next version"), std::string::npos) << "an unreleased change";
    for (const std::string &line : lines_of(contents(changelog)))
        EXPECT_LE(line.size(), 80u) << line;
}

TEST(News, EveryMonthsDateAndTheDistributionReadAsDpkgReadsThem)
{
    // A version in each month, newest first, each on another weekday.
    std::string news = "# Changes\n";
    for (int month = 12; month >= 1; --month)
        news += "\n## " + std::to_string(month) + ".0.0 (2027-" + (month < 10 ? "0" : "") + std::to_string(month) +
                "-" + std::to_string(month + 10) + ")\n\n- Made in month " + std::to_string(month) + ".\n";
    const std::string changelog = scratch_dir() + "/changelog";
    const auto made = debian_changelog(news, changelog);
    ASSERT_EQ(made.describe(), "exit 0") << made.output;
    // dpkg-parsechangelog warns of a trailer it cannot read, a month's name or a weekday among them.
    const auto parsed = run_with_diagnostics({DPKG_PARSECHANGELOG_PATH, "-l", changelog, "--all"});
    EXPECT_EQ(parsed.describe(), "exit 0");
    EXPECT_EQ(parsed.output.find("warning"), std::string::npos) << parsed.output;
    const auto entries = changelog_entries(changelog);
    ASSERT_EQ(entries.size(), 12u);
    for (int month = 12; month >= 1; --month) {
        const auto &entry = entries[static_cast<std::size_t>(12 - month)];
        EXPECT_EQ(entry.at("Version"), std::to_string(month) + ".0.0");
        const auto midnight = static_cast<std::time_t>(utc_midnight(2027, month, month + 10));
        EXPECT_EQ(entry.at("Timestamp"), std::to_string(midnight)) << "month " << month;
        // The date as written, its weekday too, which dpkg does not check.
        char date[64];
        std::strftime(date, sizeof date, "%a, %d %b %Y %H:%M:%S +0000", std::gmtime(&midnight));
        EXPECT_EQ(entry.at("Date"), date);
        EXPECT_EQ(entry.at("Distribution"), "unstable");
        EXPECT_EQ(entry.at("Urgency"), "medium");
    }
}

struct MalformedNews {
    const char *name;
    const char *news;
    const char *message;
};

void PrintTo(const MalformedNews &news, std::ostream *out)
{
    *out << news.name;
}

class MalformedNewsStops : public testing::TestWithParam<MalformedNews> {};

TEST_P(MalformedNewsStops, TheBuildSayingWhere)
{
    const std::string changelog = scratch_dir() + "/changelog";
    const auto made = debian_changelog(GetParam().news, changelog);
    EXPECT_NE(made.describe(), "exit 0");
    EXPECT_NE(collapse_spaces(made.output).find(GetParam().message), std::string::npos) << made.output;
    EXPECT_FALSE(is_file(changelog));
}

INSTANTIATE_TEST_SUITE_P(
    News, MalformedNewsStops,
    testing::Values(
        MalformedNews{"older_version_first", "## 1.0.0 (2026-12-22)\n\n- a\n\n## 1.1.0 (2027-01-01)\n\n- b\n",
                      "NEWS.md:5: 1.1.0 (2027-01-01) comes after 1.0.0 (2026-12-22)"},
        MalformedNews{"later_date_below", "## 1.1.0 (2026-12-22)\n\n- a\n\n## 1.0.0 (2027-01-01)\n\n- b\n",
                      "NEWS.md:5: 1.0.0 (2027-01-01) comes after 1.1.0 (2026-12-22)"},
        MalformedNews{"month_thirteen", "## 1.0.0 (2026-13-01)\n\n- a\n", "NEWS.md:1: 2026-13-01 is not a date"},
        MalformedNews{"heading_without_date", "## 1.0.0\n\n- a\n", "NEWS.md:1: a section is headed"},
        MalformedNews{"prose_in_a_version", "## 1.0.0 (2026-12-22)\n\nSome prose.\n",
                      "NEWS.md:3: within a version only list items"},
        MalformedNews{"version_without_change", "## 1.0.0 (2026-12-22)\n", "1.0.0 lists no change"},
        MalformedNews{"no_version", "# Changes\n\nNothing yet.\n", "no version's section"},
        MalformedNews{"only_unreleased_changes", "## Unreleased\n\n- a\n", "no version's section"},
        MalformedNews{"unreleased_below_a_version", "## 1.0.0 (2026-12-22)\n\n- a\n\n## Unreleased\n\n- b\n",
                      "NEWS.md:5: the unreleased changes (\"## Unreleased\") go first"}),
    [](const testing::TestParamInfo<MalformedNews> &news) { return news.param.name; });

} // namespace
