/*
 * Forks a child, puts its standard streams in place and execs the program, while the parent drops
 * the child's pipe ends and enters one poll loop. That loop feeds the input and drains the output
 * together, so neither process waits forever on a full pipe. It ends at end of output or at the
 * deadline, and the child is then reaped against the same deadline.
 */
#include "piped_run.h"

#include "child_process.h"

#include <cerrno>
#include <csignal>
#include <sstream>

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

namespace harness {
namespace {

void place_stream(Stream stream, int pipe_end, int target)
{
    switch (stream) {
    case Stream::pipe:
        dup2(pipe_end, target);
        break;
    case Stream::closed:
        close(target);
        break;
    case Stream::dev_full: {
        const int fd = open("/dev/full", O_RDWR);
        dup2(fd, target);
        close(fd);
        break;
    }
    }
}

} // namespace

std::string Outcome::describe() const
{
    // Tested first because a run killed at the deadline normally also carries a wait status, that
    // of SIGKILL.
    if (timed_out)
        return "timed out";
    std::ostringstream text;
    if (WIFEXITED(wait_status))
        text << "exit " << WEXITSTATUS(wait_status);
    else if (WIFSIGNALED(wait_status))
        text << "killed by signal " << WTERMSIG(wait_status);
    else
        text << "wait status " << wait_status;
    return text.str();
}

Outcome run_piped(const PipedRun &request)
{
    int in[2], out[2];
    if (pipe(in) != 0 || pipe(out) != 0)
        child::fail("pipe");
    const child::CStrings argv(request.argv), env(request.env);
    const pid_t pid = fork();
    if (pid < 0)
        child::fail("fork");
    if (pid == 0) {
        child::default_signals();
        place_stream(request.stdin_stream, in[0], STDIN_FILENO);
        place_stream(request.stdout_stream, out[1], STDOUT_FILENO);
        // A leftover copy of in[1] in the program would keep its own input from ever ending.
        // Descriptors 0 to 2 are spared, as they may now be its streams.
        for (int fd : {in[0], in[1], out[0], out[1]})
            if (fd > STDERR_FILENO)
                close(fd);
        child::exec_or_die(argv, env);
    }
    close(in[0]);
    // While the parent held this end, read would never report end of output.
    close(out[1]);
    int to_child = in[1];
    // POLLOUT promises only some room, so a blocking write of a long input could stall here with
    // the output undrained.
    fcntl(to_child, F_SETFL, O_NONBLOCK);
    if (request.stdin_stream != Stream::pipe) {
        close(to_child);
        to_child = -1;
    }

    Outcome outcome;
    std::size_t written = 0;
    const auto deadline = child::deadline_after(request.timeout);
    bool output_open = true;
    while (output_open) {
        // Empty input gives 0 == 0 on the first pass, so the program meets end of input at once.
        if (to_child >= 0 && written == request.input.size()) {
            close(to_child);
            to_child = -1;
        }
        pollfd fds[2] = {{out[0], POLLIN, 0}, {to_child, POLLOUT, 0}};
        const int ready = poll(fds, to_child >= 0 ? 2 : 1, child::milliseconds_left(deadline));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0) {
            outcome.timed_out = true;
            break;
        }
        // A hangup can arrive as POLLHUP without POLLIN; the read then returns 0 and ends the
        // loop.
        if (fds[0].revents != 0) {
            char buffer[65536];
            const ssize_t n = read(out[0], buffer, sizeof buffer);
            if (n > 0)
                outcome.output.append(buffer, static_cast<std::size_t>(n));
            else
                output_open = false;
        }
        if (to_child >= 0 && fds[1].revents != 0) {
            const ssize_t n = write(to_child, request.input.data() + written, request.input.size() - written);
            if (n > 0)
                written += static_cast<std::size_t>(n);
            else if (errno != EAGAIN) { // the program has stopped reading
                close(to_child);
                to_child = -1;
            }
        }
    }
    if (to_child >= 0)
        close(to_child);
    close(out[0]);
    // The output may close early (stdout closed or /dev/full): the end of the
    // process still has to come before the deadline.
    for (;;) {
        const pid_t done = waitpid(pid, &outcome.wait_status, WNOHANG);
        if (done == pid)
            break;
        if (outcome.timed_out || child::milliseconds_left(deadline) == 0) {
            outcome.timed_out = true;
            kill(pid, SIGKILL);
            // This wait may block, since SIGKILL cannot be caught or ignored.
            waitpid(pid, &outcome.wait_status, 0);
            break;
        }
        usleep(2000);
    }
    return outcome;
}

} // namespace harness
