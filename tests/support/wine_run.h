#pragma once
// A Windows program run under Wine, in the suites' one Wine session, with piped streams.
#include "piped_run.h"

#include <sys/prctl.h>
#include <sys/wait.h>

inline harness::Outcome run_under_wine(const std::string &exe, const std::string &input)
{
    using namespace std::chrono_literals;
    // Wine detaches every process it starts, so each cmd.exe is orphaned. Adopt
    // them and reap them here: an init that reaps lazily would keep their
    // zombies counting against a cap on tasks.
    prctl(PR_SET_CHILD_SUBREAPER, 1);
    auto outcome = harness::run({{WINE64_PATH, exe},
                                 input,
                                 harness::environment({"WINEPREFIX=" WINEPREFIX_PATH, "WINEDEBUG=-all",
                                                       "WINEDLLOVERRIDES=" WINE_DLL_OVERRIDES}),
                                 harness::Stream::pipe,
                                 harness::Stream::pipe,
                                 60s});
    while (waitpid(-1, nullptr, WNOHANG) > 0) {
    }
    return outcome;
}
