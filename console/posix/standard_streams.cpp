// The standard streams, replaced before main where stdio's own would let the
// dialogue down:
//
// - The programs' text is single-byte Windows-1252. A POSIX terminal that
//   speaks UTF-8 would show its two accented letters as invalid bytes, so
//   there, and only there, standard output becomes a stream that re-encodes
//   each byte as the UTF-8 of its character. Everywhere else the bytes go out
//   exactly as written.
// - A parent may leave a descriptor non-blocking, and a terminal's input and
//   output are usually one open file: then a write fails with EAGAIN whenever
//   the output is held (Ctrl+S, a slow client), and a read whenever nothing is
//   typed yet, and stdio drops the one and gives up on the other. Standard
//   output that starts non-blocking becomes a stream that waits until every
//   byte is written; standard input one whose reads wait for input. The flag
//   itself belongs to whoever shares the descriptor and is left as it was.
#include "internal.h"

#include <cerrno>
#include <cstdio>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

// Where stdio lets a program give it streams of its own and assign them to
// stdin and stdout: fopencookie on glibc, funopen on macOS, FreeBSD and
// DragonFly. On NetBSD and OpenBSD stdout is an element of an array, and on
// musl a constant: there the bytes go out as written, and a non-blocking
// descriptor is left to stdio.
#if defined(CONSOLE_STREAMS_BY_LIBBSD)
// On Linux, libbsd's funopen, so that the code of macOS and the BSDs is built and tested there.
#include <bsd/stdio.h>
#define STREAMS_BY_FUNOPEN 1
#elif defined(__GLIBC__)
#define STREAMS_BY_FOPENCOOKIE 1
#elif defined(__APPLE__) || defined(__FreeBSD__) || defined(__DragonFly__)
#define STREAMS_BY_FUNOPEN 1
#endif

namespace console {
namespace {

#if defined(STREAMS_BY_FOPENCOOKIE) || defined(STREAMS_BY_FUNOPEN)

bool is_nonblocking(int fd)
{
    const int flags = fcntl(fd, F_GETFL);
    return flags != -1 && (flags & O_NONBLOCK) != 0;
}

// Waits until the descriptor is ready; false when waiting is no use (it failed).
bool wait_until_ready(int fd, short events)
{
    pollfd ready{fd, events, 0};
    for (;;) {
        if (poll(&ready, 1, -1) >= 0)
            return true;
        if (errno != EINTR)
            return false;
    }
}

// All of `size` bytes, or false on the first failure (a hung-up or broken
// terminal, a closed pipe), which the stream then reports as its error: no
// retry loop. A full non-blocking descriptor is waited on, not given up on.
bool write_all(const char *data, std::size_t size)
{
    while (size > 0) {
        const ssize_t written = write(STDOUT_FILENO, data, size);
        if (written > 0) {
            data += written;
            size -= static_cast<std::size_t>(written);
        } else if (written < 0 && errno == EINTR) {
            continue;
        } else if (written < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            if (!wait_until_ready(STDOUT_FILENO, POLLOUT))
                return false;
        } else {
            return false;
        }
    }
    return true;
}

// The whole text re-encoded, or false when the terminal fails.
bool write_as_utf8(const char *text, std::size_t size)
{
    char encoded[3 * 512];
    std::size_t done = 0;
    while (done < size) {
        std::size_t length = 0;
        const std::size_t chunk_end = done + 512 < size ? done + 512 : size;
        for (std::size_t i = done; i < chunk_end; ++i)
            length += windows1252_to_utf8(static_cast<unsigned char>(text[i]), encoded + length);
        if (!write_all(encoded, length))
            return false;
        done = chunk_end;
    }
    return true;
}

ssize_t read_waiting(char *buffer, std::size_t size)
{
    for (;;) {
        const ssize_t got = read(STDIN_FILENO, buffer, size);
        if (got >= 0)
            return got;
        if (errno == EINTR)
            continue;
        if ((errno != EAGAIN && errno != EWOULDBLOCK) || !wait_until_ready(STDIN_FILENO, POLLIN))
            return -1;
    }
}

#if defined(STREAMS_BY_FOPENCOOKIE)
// fopencookie's writer answers 0 for a failure, never less.
ssize_t cookie_write_utf8(void *, const char *text, std::size_t size)
{
    return write_as_utf8(text, size) ? static_cast<ssize_t>(size) : 0;
}
ssize_t cookie_write_as_written(void *, const char *text, std::size_t size)
{
    return write_all(text, size) ? static_cast<ssize_t>(size) : 0;
}
ssize_t cookie_read(void *, char *buffer, std::size_t size)
{
    return read_waiting(buffer, size);
}
FILE *open_output(bool utf8)
{
    cookie_io_functions_t functions{};
    functions.write = utf8 ? cookie_write_utf8 : cookie_write_as_written;
    return fopencookie(nullptr, "w", functions);
}
FILE *open_waiting_input()
{
    cookie_io_functions_t functions{};
    functions.read = cookie_read;
    return fopencookie(nullptr, "r", functions);
}
#else
int funopen_write_utf8(void *, const char *text, int size)
{
    return write_as_utf8(text, static_cast<std::size_t>(size)) ? size : -1;
}
int funopen_write_as_written(void *, const char *text, int size)
{
    return write_all(text, static_cast<std::size_t>(size)) ? size : -1;
}
int funopen_read(void *, char *buffer, int size)
{
    return static_cast<int>(read_waiting(buffer, static_cast<std::size_t>(size)));
}
FILE *open_output(bool utf8)
{
    return funopen(nullptr, nullptr, utf8 ? funopen_write_utf8 : funopen_write_as_written, nullptr, nullptr);
}
FILE *open_waiting_input()
{
    return funopen(nullptr, funopen_read, nullptr, nullptr, nullptr);
}
#endif

// Before main, so that no byte is written or read through the streams replaced.
// Off a terminal and with blocking descriptors this costs three system calls.
__attribute__((constructor)) void set_up_standard_streams()
{
    const bool terminal = output_is_a_terminal();
    const bool utf8 = terminal && locale_codeset() == Codeset::utf8;
    if (utf8 || is_nonblocking(STDOUT_FILENO)) {
        if (FILE *output = open_output(utf8)) {
            // As stdio buffers its own: by line at a terminal, fully elsewhere.
            // The programs flush before each read anyway.
            setvbuf(output, nullptr, terminal ? _IOLBF : _IOFBF, BUFSIZ);
            stdout = output;
        }
    }
    if (is_nonblocking(STDIN_FILENO)) {
        if (FILE *waiting_input = open_waiting_input())
            stdin = waiting_input;
    }
}

#endif

} // namespace
} // namespace console
