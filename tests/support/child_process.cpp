/*
 * Holds the process-side steps around a fork, plus deadline arithmetic on the steady clock. The
 * child first resets its signals, then execs with arrays the caller has already built. Linking
 * this in also ignores SIGPIPE for the whole process, a setting that default_signals undoes in the
 * child.
 */
#include "child_process.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <stdexcept>

#include <sys/resource.h>
#include <unistd.h>

namespace harness::child {

void fail(const std::string &what)
{
    throw std::runtime_error(what + ": " + std::strerror(errno));
}

Clock::time_point deadline_after(std::chrono::duration<double> timeout)
{
    return Clock::now() + std::chrono::duration_cast<Clock::duration>(timeout);
}

int milliseconds_left(Clock::time_point deadline)
{
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    // Clamped at 0 because poll takes a negative timeout as no limit at all.
    return left < 0 ? 0 : static_cast<int>(left);
}

CStrings::CStrings(const std::vector<std::string> &strings)
{
    for (const std::string &s : strings)
        pointers.push_back(const_cast<char *>(s.c_str()));
    // execve finds the end of the list by this null pointer.
    pointers.push_back(nullptr);
}

void default_signals()
{
    const rlimit no_core{0, 0};
    setrlimit(RLIMIT_CORE, &no_core);
    for (int s : {SIGPIPE, SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGTSTP, SIGCONT, SIGTTOU, SIGTTIN})
        signal(s, SIG_DFL);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
}

void exec_or_die(const CStrings &argv, const CStrings &env)
{
    execve(argv.pointers[0], argv.pointers.data(), env.pointers.data());
    _exit(127);
}

namespace {
const struct IgnoreSigpipe {
    // A program that ends before reading all its input must not kill the test.
    IgnoreSigpipe() { signal(SIGPIPE, SIG_IGN); }
} ignore_sigpipe;
} // namespace

} // namespace harness::child
