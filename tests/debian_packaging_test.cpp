// A distribution's own packaging of the source release, as a packager writes
// one (support/debian_packaging_build.cmake): the source release is its
// upstream tarball as it stands; debhelper builds it with the distribution's
// flags and the build dependencies the sources list, runs every suite under
// `make test`, the nested builds among them, and packs programs that answer
// the dialogue, hardened as the packaging asked, with the licence in the
// copyright file alone.
#include "piped_run.h"
#include "programs.h"
#include "file_checks.h"

#include <dirent.h>
#include <sys/stat.h>

#include <filesystem>
#include <regex>
#include <vector>

#include <gtest/gtest.h>

namespace {

using file_checks::contents;

const std::string work_dir = WORK_DIR;

std::string build_log()
{
    return contents(work_dir + "/build.log");
}

TEST(DebianPackaging, BuildsAndPassesEveryTestUnderMakeTest)
{
    const std::string log = build_log();
    ASSERT_FALSE(log.empty()) << "no build log in " << work_dir;
    EXPECT_NE(log.find("dh_auto_test"), std::string::npos) << "the tests were not run";
    // The last summary is the build's own: with make test verbose, the nested
    // builds' suites print theirs before it, each line behind its test's number.
    std::vector<std::string> summary;
    const std::regex summary_line(R"((\d+)% tests passed, (\d+) tests failed out of (\d+))");
    for (std::sregex_iterator found(log.begin(), log.end(), summary_line), end; found != end; ++found)
        summary = {(*found)[0], (*found)[1], (*found)[2], (*found)[3]};
    ASSERT_FALSE(summary.empty()) << "no test summary";
    EXPECT_EQ(summary[1], "100");
    EXPECT_EQ(summary[2], "0");
    EXPECT_GT(std::stoi(summary[3]), 100) << "the suites";
    EXPECT_EQ(log.find("read jobs pipe"), std::string::npos) << "a nested build read make's jobserver";
    // With the build dependencies the sources list, the build's own configure
    // step (dh_auto_configure, before any test's nested builds) skips no suite
    // but the rebuilds, this one among them, which a package's build does not
    // run again.
    const auto configure_at = log.find("dh_auto_configure");
    const auto build_at = log.find("dh_auto_build", configure_at);
    ASSERT_NE(build_at, std::string::npos) << "no configure step in the log";
    const std::string configure_output = log.substr(configure_at, build_at - configure_at);
    const std::regex skipped_suite(R"(-- ([\w-]+) suite skipped: [^\n]*)");
    for (std::sregex_iterator found(configure_output.begin(), configure_output.end(), skipped_suite), end; found != end;
         ++found)
        EXPECT_EQ((*found)[1].str(), "rebuild") << (*found)[0];
    if (WINDOWS_SUITE) {
        // The nested Windows build, which must not take the distribution's flags:
        // its suite is among the build's own results (a line "N/M Test #N: ..."),
        // run and passed, not listed as skipped.
        const auto result_of = [](const std::string &test) {
            return std::regex(R"(\n\s*\d+/\d+ Test +#\d+: )" + test + R"([^\n]*? \.+ +(?:\*\*\*)?(\w+))");
        };
        std::smatch result;
        EXPECT_FALSE(std::regex_search(log, result, result_of("windows suite skipped")))
            << "the Windows suites were skipped";
        ASSERT_TRUE(std::regex_search(log, result, result_of(R"(Cases/UnderWine\.)")))
            << "the Windows suites did not run";
        EXPECT_EQ(result[1].str(), "Passed");
    }
}

// The one .deb the build left beside the sources.
std::string deb_path()
{
    std::vector<std::string> debs;
    if (DIR *dir = opendir(work_dir.c_str())) {
        while (const dirent *entry = readdir(dir))
            if (std::regex_match(entry->d_name, std::regex(PACKAGE_NAME "_" PROJECT_VERSION "-1_[a-z0-9]+\\.deb")))
                debs.push_back(work_dir + "/" + entry->d_name);
        closedir(dir);
    }
    EXPECT_EQ(debs.size(), 1u) << "packages in " << work_dir;
    return debs.empty() ? "" : debs[0];
}

TEST(DebianPackaging, PackageHoldsProgramsThatAnswerTheDialogueHardenedAsAsked)
{
    const std::string deb = deb_path();
    ASSERT_FALSE(deb.empty());
    const std::string root = work_dir + "/installed";
    ASSERT_EQ(harness::run_piped({{DPKG_DEB_PATH, "-x", deb, root}, ""}).describe(), "exit 0");
    for (const dialogue::Program &program : dialogue::programs) {
        SCOPED_TRACE(program.name);
        const std::string path = root + "/usr/bin/" + program.name;
        const dialogue::Case &first = program.cases->front();
        const auto outcome = harness::run_piped({harness::on_target({path}), first.input});
        EXPECT_EQ(outcome.output, program.piped_output(first.figures_and_verdict));
        EXPECT_EQ(outcome.describe(), "exit 0");
        struct stat info {};
        EXPECT_EQ(stat((root + "/usr/share/man/man1/" + program.name + ".1.gz").c_str(), &info), 0);
        // hardening=+all links with -z now, which the project's own flags leave
        // out: the dynamic section's FLAGS has DF_BIND_NOW (8).
        const auto headers = harness::run_piped({{OBJDUMP_PATH, "-p", path}, ""});
        EXPECT_TRUE(std::regex_search(headers.output, std::regex(R"(\n\s*FLAGS\s+0x[0-9a-f]*[89a-f]\n)")))
            << headers.output;
    }
}

TEST(DebianPackaging, SourceReleaseIsTheUpstreamTarballAsItStands)
{
    // The source release, renamed only, as a packager's tools take it: its
    // one folder, NAME-VERSION/, was checked as it was unpacked for the build.
    const std::string orig = PACKAGE_NAME "_" PROJECT_VERSION ".orig.tar.gz";
    const std::string upstream = contents(work_dir + "/" + orig);
    ASSERT_FALSE(upstream.empty()) << "no " << orig;
    EXPECT_TRUE(upstream == contents(SOURCE_RELEASE)) << orig << " is not the source release";
    // dpkg-source built the source package from it and the unpacked tree.
    const std::string dsc = contents(work_dir + "/" PACKAGE_NAME "_" PROJECT_VERSION "-1.dsc");
    EXPECT_NE(dsc.find(" " + orig + "\n"), std::string::npos) << dsc;
}

TEST(DebianPackaging, PackageCarriesTheLicenceInItsCopyrightAlone)
{
    const std::string deb = deb_path();
    ASSERT_FALSE(deb.empty());
    const std::string root = work_dir + "/installed-documents";
    std::filesystem::remove_all(root);
    ASSERT_EQ(harness::run_piped({{DPKG_DEB_PATH, "-x", deb, root}, ""}).describe(), "exit 0");
    const std::string documents = root + "/usr/share/doc/" PACKAGE_NAME;
    struct stat info {};
    EXPECT_EQ(stat((documents + "/copyright").c_str(), &info), 0) << "no copyright file";
    // lintian's extra-license-file: the packaging configured with INSTALL_LICENSE=OFF.
    EXPECT_NE(stat((documents + "/LICENSE").c_str(), &info), 0) << "a second copy of the licence";
}

} // namespace
