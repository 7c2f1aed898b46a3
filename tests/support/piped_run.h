#pragma once
// Runs a program with its standard streams on pipes, as a script or a file meets it.

#include "program_launch.h"

#include <string>
#include <vector>

namespace harness {

enum class Stream { pipe, closed, dev_full };

struct PipedRun {
    std::vector<std::string> argv;
    std::string input;
    std::vector<std::string> env = environment();
    Stream stdin_stream = Stream::pipe;
    Stream stdout_stream = Stream::pipe;
    Seconds timeout = 20s;
};

struct Outcome {
    std::string output; // standard output, byte for byte
    int wait_status = 0;
    bool timed_out = false;
    std::string describe() const; // "exit 0", "killed by signal 2", "timed out"
};

// Feeds the input, then closes it (end of input); the run is killed at the timeout.
Outcome run_piped(const PipedRun &request);

} // namespace harness
