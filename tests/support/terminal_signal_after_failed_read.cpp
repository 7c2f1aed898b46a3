// Linked into a copy of grade-average for tests/key_wait_test.cpp, with
// -Wl,--wrap=read: the pause's first read of a byte fails as a read of an
// empty non-blocking terminal does (EAGAIN), and a signal lands the instant
// after, before the caller looks at errno, every run: the one whose number
// SIGNAL_AFTER_FAILED_READ holds in the environment. A handler that left errno
// changed would have the pause take the failure for another one.
#include <cerrno>
#include <csignal>
#include <cstdlib>

#include <unistd.h>

extern "C" ssize_t __real_read(int fd, void *buffer, size_t count);

extern "C" ssize_t __wrap_read(int fd, void *buffer, size_t count)
{
    static bool signal_sent = false;
    const char *signal_number = std::getenv("SIGNAL_AFTER_FAILED_READ");
    if (signal_sent || signal_number == nullptr || fd != STDIN_FILENO || count != 1)
        return __real_read(fd, buffer, count);
    signal_sent = true;
    errno = EAGAIN;
    kill(getpid(), std::atoi(signal_number));
    return -1;
}
