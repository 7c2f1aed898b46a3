#pragma once
// What the suites that look at files share: a file's bytes, and a tool run
// (a renderer, a checker, cmake -P) whose diagnostics are what is checked.
#include "piped_run.h"

#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace file_checks {

// The whole file, byte for byte; empty when it cannot be read.
inline std::string contents(const std::string &path)
{
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

// A text with every run of spaces and line breaks made one space, as the
// suites compare a message: CMake wraps a long one at a word and indents what
// follows, and a longer flag or path moves the break (script_steps.cmake's
// output_says does the same for the scripts).
inline std::string collapse_spaces(const std::string &text)
{
    return std::regex_replace(text, std::regex(R"(\s+)"), " ");
}

// Runs a command in a folder, its standard error on the output with what it prints.
inline harness::Outcome run_with_diagnostics(const std::vector<std::string> &command,
                                             const std::string &directory = "/")
{
    using namespace std::chrono_literals;
    std::vector<std::string> argv = {"/bin/sh", "-c", "cd \"$0\" && exec \"$@\" 2>&1", directory};
    argv.insert(argv.end(), command.begin(), command.end());
    return harness::run_piped({argv, "", harness::environment(), harness::Stream::pipe, harness::Stream::pipe, 60s});
}

} // namespace file_checks
