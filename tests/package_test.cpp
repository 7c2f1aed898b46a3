// The packages as a user gets them: what the Debian package and the tarball
// hold, what lintian says of the package, and that the programs inside answer
// the dialogue byte for byte.
#include "dialogue_cases.h"
#include "harness.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <regex>

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;

const std::string package_dir = PACKAGE_DIR;
const std::string pause_message = "Press any key to continue . . . \n";

// The one file in the package folder whose name matches.
std::string package_matching(const std::string &pattern)
{
    std::vector<std::string> found;
    if (DIR *dir = opendir(package_dir.c_str())) {
        while (const dirent *entry = readdir(dir))
            if (std::regex_match(entry->d_name, std::regex(pattern)))
                found.push_back(entry->d_name);
        closedir(dir);
    }
    EXPECT_EQ(found.size(), 1u) << "packages named " << pattern << " in " << package_dir;
    return found.empty() ? "" : package_dir + "/" + found[0];
}

std::string deb_path()
{
    // NAME_VERSION_ARCH.deb, as Debian names its packages.
    return package_matching(PACKAGE_NAME "_" PROJECT_VERSION "_[a-z0-9]+\\.deb");
}

// A new empty folder for unpacking into.
std::string scratch_dir()
{
    std::string name = package_dir + "/unpacked-XXXXXX";
    EXPECT_NE(mkdtemp(name.data()), nullptr);
    return name;
}

bool is_file(const std::string &path, bool executable = false)
{
    struct stat info {};
    return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && (!executable || (info.st_mode & S_IXOTH) != 0);
}

// What both packages hold under their prefix, besides their licence files.
void expect_programs_and_pages(const std::string &prefix)
{
    for (const char *program : {"grade-average", "add-two"}) {
        EXPECT_TRUE(is_file(prefix + "/bin/" + program, true)) << program;
        EXPECT_TRUE(is_file(prefix + "/share/man/man1/" + program + ".1.gz")) << program;
        EXPECT_TRUE(is_file(prefix + "/share/man/pt_BR/man1/" + program + ".1.gz")) << program;
    }
}

// The programs answer a few cases of the shared table byte for byte.
void expect_dialogues(const std::string &bin)
{
    for (std::size_t i = 0; i < dialogue::grade_average_cases.size(); i += 4) {
        const dialogue::Case &entry = dialogue::grade_average_cases[i];
        SCOPED_TRACE(entry.name);
        const auto outcome = harness::run({harness::on_target({bin + "/grade-average"}), entry.input});
        EXPECT_EQ(outcome.output, dialogue::grade_average_output(entry.figures, "\n", pause_message));
        EXPECT_EQ(outcome.describe(), "exit 0");
    }
    for (std::size_t i = 0; i < dialogue::add_two_cases.size(); i += 4) {
        const dialogue::Case &entry = dialogue::add_two_cases[i];
        SCOPED_TRACE(entry.name);
        const auto outcome = harness::run({harness::on_target({bin + "/add-two"}), entry.input});
        EXPECT_EQ(outcome.output, dialogue::add_two_output(entry.figures, pause_message));
        EXPECT_EQ(outcome.describe(), "exit 0");
    }
}

// Debian's name for the CPU the programs, like these tests, are built for.
const char *const debian_architecture =
#if defined(__x86_64__)
    "amd64";
#elif defined(__aarch64__)
    "arm64";
#elif defined(__arm__) && defined(__ARM_PCS_VFP)
    "armhf";
#elif defined(__riscv) && __riscv_xlen == 64
    "riscv64";
#else
    nullptr; // not known here: not checked
#endif

std::string control_field(const std::string &deb, const std::string &field)
{
    return harness::run({{DPKG_DEB_PATH, "--field", deb, field}, ""}).output;
}

TEST(DebianPackage, HoldsTheProgramsTheFourPagesAndTheCopyright)
{
    const std::string deb = deb_path();
    ASSERT_FALSE(deb.empty());
    const std::string root = scratch_dir();
    ASSERT_EQ(harness::run({{DPKG_DEB_PATH, "-x", deb, root}, ""}).describe(), "exit 0");
    expect_programs_and_pages(root + "/usr");
    const std::string doc = root + "/usr/share/doc/" PACKAGE_NAME;
    EXPECT_TRUE(is_file(doc + "/copyright"));
    EXPECT_TRUE(is_file(doc + "/changelog.gz"));
    expect_dialogues(root + "/usr/bin");
}

TEST(DebianPackage, DescribesItselfAsDebianExpects)
{
    const std::string deb = deb_path();
    ASSERT_FALSE(deb.empty());
    EXPECT_EQ(control_field(deb, "Section"), "utils\n");
    EXPECT_EQ(control_field(deb, "Version"), PROJECT_VERSION "\n");
    if (debian_architecture != nullptr) {
        EXPECT_EQ(control_field(deb, "Architecture"), debian_architecture + std::string("\n"));
    }
    EXPECT_NE(control_field(deb, "Depends").find("libc6"), std::string::npos) << "dependencies from shlibdeps";
    const std::string description = control_field(deb, "Description");
    EXPECT_GT(std::count(description.begin(), description.end(), '\n'), 3) << "an extended description";
}

#ifdef LINTIAN_PATH
TEST(DebianPackage, LintianFindsNoErrorAndNoWarning)
{
    const std::string deb = deb_path();
    ASSERT_FALSE(deb.empty());
    const auto lintian =
        harness::run({{"/bin/sh", "-c", "exec \"$0\" --fail-on error,warning \"$1\" 2>&1", LINTIAN_PATH, deb},
                      "",
                      harness::environment(),
                      harness::Stream::pipe,
                      harness::Stream::pipe,
                      240s});
    EXPECT_EQ(lintian.describe(), "exit 0") << lintian.output;
}
#endif

TEST(Tarball, HoldsTheProgramsThePagesAndTheLicence)
{
    const std::string tarball = package_matching(PACKAGE_NAME "-" PROJECT_VERSION "-[A-Za-z0-9_-]+\\.tar\\.gz");
    ASSERT_FALSE(tarball.empty());
    const std::string root = scratch_dir();
    ASSERT_EQ(
        harness::run({{"/bin/sh", "-c", "cd \"$0\" && exec \"$1\" -E tar xzf \"$2\"", root, CMAKE_PATH, tarball}, ""})
            .describe(),
        "exit 0");
    const std::string top = tarball.substr(package_dir.size() + 1, tarball.size() - package_dir.size() - 8);
    const std::string prefix = root + "/" + top;
    expect_programs_and_pages(prefix);
    EXPECT_TRUE(is_file(prefix + "/share/doc/" PACKAGE_NAME "/LICENSE"));
    expect_dialogues(prefix + "/bin");
}

} // namespace
