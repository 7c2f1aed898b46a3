#pragma once
// What both ways of running a program share: the environment it gets, and the
// command line that starts it on the tests' CPU. The runners themselves are
// piped_run.h (standard streams on pipes) and terminal_session.h (a program in
// a pseudo-terminal whose master side the test holds).

#include <chrono>
#include <string>
#include <vector>

namespace harness {

using namespace std::chrono_literals;
using Seconds = std::chrono::duration<double>;

// A fixed environment, so that no setting of the machine running the tests
// (its language, its NO_COLOR) changes what the programs print. Each override
// NAME=VALUE sets a variable; a bare NAME removes it.
std::vector<std::string> environment(const std::vector<std::string> &overrides = {});

// The command line that starts a program built for the CPU of the tests: the
// same, or under the emulator when the tests were cross-built (the launchers in
// GRADE_AVERAGE_PATH and ADD_TWO_PATH do this for the build's own programs).
std::vector<std::string> on_target(std::vector<std::string> argv);

} // namespace harness
