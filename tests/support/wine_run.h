#pragma once
// A Windows program run under Wine, in the suites' one Wine session, with piped streams.
#include "piped_run.h"
#include "programs.h"

#include <string>
#include <vector>

#include <sys/prctl.h>
#include <sys/wait.h>

using dialogue::windows_line_break;
using dialogue::windows_pause_message;

// What every Wine run of the suites is started with: the one session's prefix,
// Wine quiet, the services a console program does not use off
// (wine-session.sh), and a home of its own in the build tree (the session's
// too) for Wine's settings and fontconfig's cache, so that nothing looks at
// the builder's home, which a distribution's build room may leave unset or
// unwritable.
inline const std::vector<std::string> wine_settings = {"WINEPREFIX=" WINEPREFIX_PATH,
                                                       "WINEDEBUG=-all",
                                                       "WINEDLLOVERRIDES=" WINE_DLL_OVERRIDES,
                                                       "HOME=" WINE_HOME_PATH,
                                                       "XDG_CACHE_HOME=" WINE_HOME_PATH "/.cache",
                                                       "XDG_CONFIG_HOME=" WINE_HOME_PATH "/.config",
                                                       "XDG_DATA_HOME=" WINE_HOME_PATH "/.local/share"};

// The Windows build's copy of a program.
inline std::string windows_exe(const dialogue::Program &program)
{
    return std::string(WINDOWS_BUILD_DIR "/") + program.name + ".exe";
}

inline harness::Outcome run_under_wine(const std::string &exe, const std::string &input)
{
    using namespace std::chrono_literals;
    // Wine detaches every process it starts, so each cmd.exe is orphaned. Adopt
    // them and reap them here: an init that reaps lazily would keep their
    // zombies counting against a cap on tasks.
    prctl(PR_SET_CHILD_SUBREAPER, 1);
    auto outcome = harness::run_piped({{WINE64_PATH, exe},
                                       input,
                                       harness::environment(wine_settings),
                                       harness::Stream::pipe,
                                       harness::Stream::pipe,
                                       60s});
    while (waitpid(-1, nullptr, WNOHANG) > 0) {
    }
    return outcome;
}
