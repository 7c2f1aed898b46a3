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
#include <cstdarg>
#include <cstdio>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

// Where stdio lets a program give it streams of its own and assign them to
// stdin and stdout: fopencookie on glibc, funopen on macOS, FreeBSD and
// DragonFly. Where stdout is a constant (musl) but the C library has
// fopencookie and the linker wraps calls, the configure step
// (cmake/standard_streams.cmake) defines CONSOLE_STREAMS_BY_WRAPPING: the
// stdio calls the programs and this layer make are sent to the streams made
// here instead. On NetBSD and OpenBSD stdout is an element of an array: there
// the bytes go out as written, and a non-blocking descriptor is left to stdio.
#if defined(CONSOLE_STREAMS_BY_LIBBSD)
// On Linux, libbsd's funopen, so that the code of macOS and the BSDs is built and tested there.
#include <bsd/stdio.h>
#define STREAMS_BY_FUNOPEN 1
#elif defined(__GLIBC__) || defined(CONSOLE_STREAMS_BY_WRAPPING)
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

#if defined(CONSOLE_STREAMS_BY_WRAPPING)
// The streams that stand for stdout and stdin, or nullptr where stdio's own serve.
FILE *output_in_use = nullptr;
FILE *input_in_use = nullptr;

void use_as_stdout(FILE *output)
{
    output_in_use = output;
}
void use_as_stdin(FILE *input)
{
    input_in_use = input;
}
#else
void use_as_stdout(FILE *output)
{
    stdout = output;
}
void use_as_stdin(FILE *input)
{
    stdin = input;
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
            use_as_stdout(output);
        }
    }
    if (is_nonblocking(STDIN_FILENO)) {
        if (FILE *waiting_input = open_waiting_input())
            use_as_stdin(waiting_input);
    }
}

#endif

} // namespace
} // namespace console

#if defined(CONSOLE_STREAMS_BY_WRAPPING)
// The linker sends every call of these functions (-Wl,--wrap=NAME, set by
// cmake/standard_streams.cmake) to __wrap_NAME below, and __real_NAME to the C
// library's. They are the calls the programs and this layer make, and those a
// compiler makes of them (printf("...\n") becomes puts, fputs of a constant
// fwrite, and so on), so that no byte reaches stdout or comes from stdin but
// through the streams in use. A stream other than stdout passes as it is.
extern "C" {
int __real_fputs(const char *text, FILE *stream);
int __real_fputc(int byte, FILE *stream);
int __real_putc(int byte, FILE *stream);
std::size_t __real_fwrite(const void *data, std::size_t size, std::size_t count, FILE *stream);
int __real_fflush(FILE *stream);
}

namespace {

FILE *output_stream()
{
    return console::output_in_use != nullptr ? console::output_in_use : stdout;
}

FILE *input_stream()
{
    return console::input_in_use != nullptr ? console::input_in_use : stdin;
}

FILE *in_use(FILE *stream)
{
    return stream == stdout ? output_stream() : stream;
}

} // namespace

extern "C" {

__attribute__((format(printf, 1, 0))) int __wrap_vprintf(const char *format, std::va_list arguments)
{
    return std::vfprintf(output_stream(), format, arguments);
}

__attribute__((format(printf, 1, 2))) int __wrap_printf(const char *format, ...)
{
    std::va_list arguments;
    va_start(arguments, format);
    const int written = std::vfprintf(output_stream(), format, arguments);
    va_end(arguments);
    return written;
}

int __wrap_puts(const char *text)
{
    FILE *output = output_stream();
    return __real_fputs(text, output) < 0 || __real_fputc('\n', output) == EOF ? EOF : 0;
}

int __wrap_putchar(int byte)
{
    return __real_fputc(byte, output_stream());
}

int __wrap_fputs(const char *text, FILE *stream)
{
    return __real_fputs(text, in_use(stream));
}

int __wrap_fputc(int byte, FILE *stream)
{
    return __real_fputc(byte, in_use(stream));
}

int __wrap_putc(int byte, FILE *stream)
{
    return __real_putc(byte, in_use(stream));
}

std::size_t __wrap_fwrite(const void *data, std::size_t size, std::size_t count, FILE *stream)
{
    return __real_fwrite(data, size, count, in_use(stream));
}

// fflush(nullptr) still flushes every stream, the one in use among them.
int __wrap_fflush(FILE *stream)
{
    return __real_fflush(in_use(stream));
}

__attribute__((format(scanf, 1, 0))) int __wrap_vscanf(const char *format, std::va_list arguments)
{
    return std::vfscanf(input_stream(), format, arguments);
}

__attribute__((format(scanf, 1, 2))) int __wrap_scanf(const char *format, ...)
{
    std::va_list arguments;
    va_start(arguments, format);
    const int assigned = std::vfscanf(input_stream(), format, arguments);
    va_end(arguments);
    return assigned;
}

} // extern "C"
#endif
