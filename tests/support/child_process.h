#pragma once
// What both runners need to start a program and to wait for it: a forked child
// set up the same way, and the time left before a deadline.

#include <chrono>
#include <string>
#include <vector>

namespace harness::child {

using Clock = std::chrono::steady_clock;

// Throws, naming what failed and errno's reason.
[[noreturn]] void fail(const std::string &what);

Clock::time_point deadline_after(std::chrono::duration<double> timeout);
int milliseconds_left(Clock::time_point deadline);

// argv or envp for execve, pointing into strings that outlive it.
struct CStrings {
    explicit CStrings(const std::vector<std::string> &strings);
    std::vector<char *> pointers;
};

// In a forked child: a test's child must not inherit the test runner's ignored
// or blocked signals, and a program killed by SIGQUIT leaves no core file behind.
void default_signals();

// In a forked child: replace the process, or end it with 127 as a shell would.
[[noreturn]] void exec_or_die(const CStrings &argv, const CStrings &env);

} // namespace harness::child
