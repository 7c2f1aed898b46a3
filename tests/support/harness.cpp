/*
 * Runs a program under test and records what it prints and how it ends. run feeds it through pipes
 * until it exits or the deadline passes, while TerminalSession puts it on a pseudo-terminal below
 * a forked leader that acts as its shell. The leader sends the program's pid and then raw wait
 * statuses down one pipe, and answers foreground requests on a socket pair. Waiting methods drain
 * the output into a transcript, in which wait_for moves a mark forward past each match.
 */
#include "harness.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

namespace harness {
namespace {

using Clock = std::chrono::steady_clock;

[[noreturn]] void fail(const std::string &what)
{
    throw std::runtime_error(what + ": " + std::strerror(errno));
}

int milliseconds_left(Clock::time_point deadline)
{
    // The cast drops fractions, so 0.9 ms left gives 0, which the callers take as a deadline that
    // has passed.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left < 0 ? 0 : static_cast<int>(left);
}

Clock::time_point deadline_after(Seconds timeout)
{
    return Clock::now() + std::chrono::duration_cast<Clock::duration>(timeout);
}

struct CStrings {
    // Stores borrowed pointers, so the vector must stay alive and unchanged until execve. The
    // callers build these before they fork, which spares the child any allocation.
    explicit CStrings(const std::vector<std::string> &strings)
    {
        for (const std::string &s : strings)
            pointers.push_back(const_cast<char *>(s.c_str()));
        pointers.push_back(nullptr);
    }
    std::vector<char *> pointers;
};

// In a forked child: replace the process, or end it with 127 as a shell would.
[[noreturn]] void exec_or_die(const CStrings &argv, const CStrings &env)
{
    // execve does not search PATH, so the first argument has to be a usable path to the program.
    execve(argv.pointers[0], argv.pointers.data(), env.pointers.data());
    // _exit skips the exit handlers and stdio flushing, which would otherwise repeat the test
    // runner's buffered output from the child.
    _exit(127);
}

// A test's child must not inherit the test runner's ignored or blocked signals,
// and a program killed by SIGQUIT leaves no core file behind.
void default_signals_in_child()
{
    const rlimit no_core{0, 0};
    setrlimit(RLIMIT_CORE, &no_core);
    // An ignored signal stays ignored across execve, so without this the program would inherit the
    // SIGPIPE setting made by IgnoreSigpipe.
    for (int s : {SIGPIPE, SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGTSTP, SIGCONT, SIGTTOU, SIGTTIN})
        signal(s, SIG_DFL);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
}

void place_stream(Stream stream, int pipe_end, int target)
{
    switch (stream) {
    case Stream::pipe:
        dup2(pipe_end, target);
        break;
    case Stream::closed:
        close(target);
        break;
    // Each write to /dev/full fails with ENOSPC, which lets a test see how the program copes with
    // a full disk.
    case Stream::dev_full: {
        const int fd = open("/dev/full", O_RDWR);
        dup2(fd, target);
        close(fd);
        break;
    }
    }
}

// The job-control parent passes a hang-up on to its job, as an interactive shell does.
pid_t job_of_the_session = 0;
// The negative pid addresses the job's whole process group, whose id equals the program's pid.
void forward_hang_up(int)
{
    kill(-job_of_the_session, SIGHUP);
}

// A change of the job's state wakes the job-control parent's loop through a pipe.
int job_changed_pipe[2] = {-1, -1};
// Runs as a signal handler, so it does no more than write a byte. The pipe is non-blocking: when
// it is full the write fails without stalling, and the bytes already there wake the loop anyway.
void note_job_change(int)
{
    const int saved_errno = errno;
    (void)!write(job_changed_pipe[1], "c", 1);
    errno = saved_errno;
}

// The job-control parent, standing in for an interactive shell: it reports
// every change of its job's state to the test, and hands the terminal's
// foreground to itself or to the job when the test asks.
[[noreturn]] void run_job_control_parent(pid_t job, int terminal, int reports, int control)
{
    for (;;) {
        pollfd ready[2] = {{job_changed_pipe[0], POLLIN, 0}, {control, POLLIN, 0}};
        if (poll(ready, 2, -1) < 0) {
            // poll is not restarted after a handler, even with SA_RESTART, so a SIGCHLD ends it
            // with EINTR. The byte from the handler is then seen on the next pass.
            if (errno == EINTR)
                continue;
            _exit(1);
        }
        if (ready[0].revents != 0) {
            // Drained before waitpid: a change that comes after the drain leaves a fresh byte and
            // wakes the loop again. In the other order that byte could be swallowed and the change
            // go unreported.
            char drained[64];
            (void)!read(job_changed_pipe[0], drained, sizeof drained);
            int status = 0;
            // Several changes can merge into one SIGCHLD, so this asks until waitpid has nothing
            // more to tell.
            while (waitpid(job, &status, WNOHANG | WUNTRACED | WCONTINUED) == job) {
                (void)!write(reports, &status, sizeof status);
                // A final status ends this parent too. That closes the write end of the reports,
                // and a later next_state finds the end of the pipe.
                if (WIFEXITED(status) || WIFSIGNALED(status))
                    _exit(0);
            }
        }
        if (ready[1].revents != 0) {
            char request = 0;
            if (read(control, &request, 1) != 1)
                _exit(0); // the test has gone
            // Moves the foreground first and echoes the request afterwards, so the answer tells
            // the test that the call has been made. The parent is in a background group while the
            // job has the terminal, and gets by here because it ignores SIGTTOU.
            tcsetpgrp(terminal, request == 'f' ? getpgrp() : job);
            (void)!write(control, &request, 1);
        }
    }
}

const struct IgnoreSigpipe {
    // A program that ends before reading all its input must not kill the test.
    IgnoreSigpipe() { signal(SIGPIPE, SIG_IGN); }
} ignore_sigpipe;

} // namespace

// Starts from a small fixed set and not from the runner's own environment, of which just HOME is
// kept. An override NAME=value replaces an entry, and a bare NAME removes it.
std::vector<std::string> environment(const std::vector<std::string> &overrides)
{
    std::vector<std::string> env = {"PATH=/usr/local/bin:/usr/bin:/bin", "TERM=xterm-256color", "LANG=C"};
    if (const char *home = std::getenv("HOME"))
        env.push_back(std::string("HOME=") + home);
    for (const std::string &entry : overrides) {
        const std::size_t equals = entry.find('=');
        // The equals sign belongs to the compared prefix: a bare TERM becomes "TERM=", which
        // erases TERM=xterm-256color but would leave an entry such as TERMINFO=x alone.
        const std::string name = (equals == std::string::npos ? entry : entry.substr(0, equals)) + "=";
        for (auto it = env.begin(); it != env.end();)
            it = it->compare(0, name.size(), name) == 0 ? env.erase(it) : it + 1;
        if (equals != std::string::npos)
            env.push_back(entry);
    }
    return env;
}

// With UNDER_EMULATOR_PATH defined, the emulator becomes the file that execve starts and the
// program's path its first argument.
std::vector<std::string> on_target(std::vector<std::string> argv)
{
#ifdef UNDER_EMULATOR_PATH
    argv.insert(argv.begin(), UNDER_EMULATOR_PATH);
#endif
    return argv;
}

std::string Outcome::describe() const
{
    // Tested first because a run that was killed at its deadline also carries a wait status, which
    // would read as an ordinary death by signal 9.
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

Outcome run(const PipedRun &request)
{
    int in[2], out[2];
    if (pipe(in) != 0 || pipe(out) != 0)
        fail("pipe");
    const CStrings argv(request.argv), env(request.env);
    const pid_t pid = fork();
    if (pid < 0)
        fail("fork");
    if (pid == 0) {
        default_signals_in_child();
        place_stream(request.stdin_stream, in[0], STDIN_FILENO);
        place_stream(request.stdout_stream, out[1], STDOUT_FILENO);
        // A copy of in[1] left open in the child would keep its standard input from ever ending.
        // The comparison spares descriptors 0 to 2, which have just been set up.
        for (int fd : {in[0], in[1], out[0], out[1]})
            if (fd > STDERR_FILENO)
                close(fd);
        exec_or_die(argv, env);
    }
    close(in[0]);
    // The read below reports the end of output only when no write end is left, so the parent's own
    // copy must go.
    close(out[1]);
    int to_child = in[1];
    // A large input is then written piece by piece as the pipe takes it, and a program that does
    // not read cannot hold the parent past the deadline.
    fcntl(to_child, F_SETFL, O_NONBLOCK);
    if (request.stdin_stream != Stream::pipe) {
        close(to_child);
        to_child = -1;
    }

    Outcome outcome;
    std::size_t written = 0;
    const auto deadline = deadline_after(request.timeout);
    bool output_open = true;
    // Writing and reading share one loop. Sending all the input first could deadlock, with the
    // program blocked on a full output pipe and the parent on a full input pipe.
    while (output_open) {
        // Closing the pipe is what gives the program its end of input. An empty input is closed on
        // the first pass, since 0 == 0.
        if (to_child >= 0 && written == request.input.size()) {
            close(to_child);
            to_child = -1;
        }
        pollfd fds[2] = {{out[0], POLLIN, 0}, {to_child, POLLOUT, 0}};
        const int ready = poll(fds, to_child >= 0 ? 2 : 1, milliseconds_left(deadline));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0) {
            outcome.timed_out = true;
            break;
        }
        // Any event leads to a read, not just POLLIN: a closed pipe may report only POLLHUP, and
        // the read returning 0 is what ends the loop.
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
        // waitpid has no timeout of its own, so it is asked without blocking every 2 ms until the
        // deadline.
        const pid_t done = waitpid(pid, &outcome.wait_status, WNOHANG);
        if (done == pid)
            break;
        if (outcome.timed_out || milliseconds_left(deadline) == 0) {
            outcome.timed_out = true;
            kill(pid, SIGKILL);
            // SIGKILL cannot be caught or ignored, so this blocking wait is for reaping the child
            // and filling in its status.
            waitpid(pid, &outcome.wait_status, 0);
            break;
        }
        usleep(2000);
    }
    return outcome;
}

TerminalSession::TerminalSession(const std::vector<std::string> &argv, const std::vector<std::string> &env,
                                 OutputTo output, Input input)
{
    // O_NOCTTY keeps the new terminal from becoming the controlling terminal of the test runner
    // itself.
    master_ = posix_openpt(O_RDWR | O_NOCTTY);
    if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0)
        fail("pseudo-terminal");
    const std::string slave_name = ptsname(master_);
    // The test keeps its own slave descriptor for the whole session, so the settings can still be
    // read after the program has ended.
    slave_ = open(slave_name.c_str(), O_RDWR | O_NOCTTY);
    if (slave_ < 0)
        fail("open " + slave_name);
    termios settings{};
    if (tcgetattr(slave_, &settings) != 0)
        fail("tcgetattr");
    // Without ECHOCTL, control bytes are echoed as they are and not in the ^X form, so the
    // transcript shows the raw bytes.
    settings.c_lflag &= static_cast<tcflag_t>(~ECHOCTL);
    settings.c_cc[VERASE] = 0x08;
    settings.c_cc[VKILL] = 0x0b;
    tcsetattr(slave_, TCSANOW, &settings);
    winsize size{};
    size.ws_row = 24;
    size.ws_col = 80;
    ioctl(master_, TIOCSWINSZ, &size);
    // The flag belongs to the open file description, which the child shares through the inherited
    // slave_. A separate open of the same terminal would not carry it.
    if (input == Input::nonblocking)
        fcntl(slave_, F_SETFL, fcntl(slave_, F_GETFL) | O_NONBLOCK);
    if (input == Input::nonblocking_pipe) {
        if (pipe(input_pipe_) != 0)
            fail("pipe");
        fcntl(input_pipe_[0], F_SETFL, O_NONBLOCK);
    }

    int report[2], control[2], output_pipe[2] = {-1, -1};
    if (pipe(report) != 0 || socketpair(AF_UNIX, SOCK_STREAM, 0, control) != 0 ||
        (output == OutputTo::pipe && pipe(output_pipe) != 0))
        fail("pipe");
    const CStrings c_argv(argv), c_env(env);
    leader_ = fork();
    if (leader_ < 0)
        fail("fork");
    if (leader_ == 0) {
        // The session leader, standing in for the shell.
        default_signals_in_child();
        close(report[0]);
        // If the leader kept the test's end of the socket pair, its read on the other end would
        // never notice that the test had gone.
        close(control[0]);
        close(master_);
        // A new session starts without a controlling terminal, which the leader needs in order to
        // take this one below.
        setsid();
        // Before the job exists, so that no change of its state goes unseen.
        if (pipe(job_changed_pipe) != 0)
            _exit(124);
        fcntl(job_changed_pipe[0], F_SETFL, O_NONBLOCK);
        fcntl(job_changed_pipe[1], F_SETFL, O_NONBLOCK);
        struct sigaction on_child {};
        on_child.sa_handler = note_job_change;
        on_child.sa_flags = SA_RESTART;
        sigaction(SIGCHLD, &on_child, nullptr);
        // On Linux a session leader that opens a terminal without O_NOCTTY can acquire it as its
        // controlling terminal, so the flag is what keeps the two cases apart.
        const int terminal = open(slave_name.c_str(), O_RDWR | (input == Input::not_controlling ? O_NOCTTY : 0));
        if (terminal < 0)
            _exit(126);
        if (input != Input::not_controlling)
            ioctl(terminal, TIOCSCTTY, 0);
        const pid_t program = fork();
        if (program < 0)
            _exit(125); // without a report, the constructor throws
        if (program == 0) {
            setpgid(0, 0);
            // The job's new group is still in the background, where tcsetpgrp would raise SIGTTOU
            // and stop it. The default comes back at once because an ignored signal would stay
            // ignored after execve.
            signal(SIGTTOU, SIG_IGN);
            tcsetpgrp(terminal, getpid());
            signal(SIGTTOU, SIG_DFL);
            // A non-blocking terminal is the test's own descriptor, so that the
            // test can see its flag after the run.
            const int program_terminal = input == Input::nonblocking ? slave_ : terminal;
            for (int target : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO})
                dup2(program_terminal, target);
            if (output_pipe[1] >= 0)
                dup2(output_pipe[1], STDOUT_FILENO);
            if (input_pipe_[0] >= 0)
                dup2(input_pipe_[0], STDIN_FILENO);
            for (int fd : {terminal, slave_, report[1], control[1], job_changed_pipe[0], job_changed_pipe[1],
                           output_pipe[0], output_pipe[1], input_pipe_[0], input_pipe_[1]})
                if (fd > STDERR_FILENO)
                    close(fd);
            exec_or_die(c_argv, c_env);
        }
        // Set here as well as in the child, since either may run first after the fork and both
        // need the group to exist.
        setpgid(program, program);
        // A write end of the output pipe left open here would hide the end of the program's output
        // from the test.
        for (int fd : {output_pipe[0], output_pipe[1], input_pipe_[0], input_pipe_[1]})
            if (fd >= 0)
                close(fd);
        // A shell outlives what happens to its job; it only reports it.
        for (int s : {SIGINT, SIGTERM, SIGQUIT, SIGTSTP, SIGTTOU, SIGTTIN})
            signal(s, SIG_IGN);
        // Must be set before the handler is installed: with the initial 0, forward_hang_up would
        // signal the leader's own group.
        job_of_the_session = program;
        signal(SIGHUP, forward_hang_up);
        (void)!write(report[1], &program, sizeof program);
        note_job_change(SIGCHLD); // in case it changed before the handler could see it
        run_job_control_parent(program, terminal, report[1], control[1]);
    }
    close(report[1]);
    close(control[1]);
    reports_ = report[0];
    control_ = control[0];
    if (output == OutputTo::pipe) {
        close(output_pipe[1]);
        output_ = output_pipe[0];
    } else {
        // The same descriptor under two names. Code that closes or retires either one compares
        // them first, so that it is not closed twice.
        output_ = master_;
    }
    // Blocks until the pid arrives, so send_signal has its target once construction is done. If
    // the leader exits first, the last write end closes and the read falls short.
    if (read(reports_, &program_, sizeof program_) != static_cast<ssize_t>(sizeof program_))
        throw std::runtime_error("the session leader could not start the program");
}

TerminalSession::~TerminalSession()
{
    // Once next_state has read a final status, the leader has reaped the program and its pid may
    // belong to another process.
    if (!ended_ && program_ > 0)
        kill(program_, SIGKILL);
    if (output_ >= 0 && output_ != master_)
        close(output_);
    if (master_ >= 0)
        close(master_);
    for (int fd : input_pipe_)
        if (fd >= 0)
            close(fd);
    close(slave_);
    close(reports_);
    close(control_);
    // The leader may still be in its loop, so it is killed and then reaped to leave no zombie.
    kill(leader_, SIGKILL);
    waitpid(leader_, nullptr, 0);
}

// Waits for one batch of output at most. False means that the output had already ended; true does
// not promise that anything was read.
bool TerminalSession::drain(Seconds timeout)
{
    if (output_ < 0) {
        // Sleeping for the full time keeps callers that loop until a deadline from spinning.
        std::this_thread::sleep_for(timeout);
        return false;
    }
    pollfd fd{output_, POLLIN, 0};
    if (poll(&fd, 1, milliseconds_left(deadline_after(timeout))) > 0) {
        char buffer[4096];
        const ssize_t n = read(output_, buffer, sizeof buffer);
        if (n > 0) {
            transcript_.append(buffer, static_cast<std::size_t>(n));
        } else if (output_ != master_) { // the pipe has ended; the master does not, while the test holds the slave
            close(output_);
            output_ = -1;
        }
    }
    return true;
}

bool TerminalSession::wait_for(const std::string &text, Seconds timeout)
{
    const auto deadline = deadline_after(timeout);
    for (;;) {
        // Searches before looking at the clock, so text already received is found even with a zero
        // timeout. On "ab ab", waiting for "ab" moves consumed_ to 2, and a second wait finds the
        // match at 3 and moves it to 5.
        const std::size_t found = transcript_.find(text, consumed_);
        if (found != std::string::npos) {
            consumed_ = found + text.size();
            return true;
        }
        if (milliseconds_left(deadline) == 0 || !drain(std::chrono::milliseconds(milliseconds_left(deadline))))
            return false;
    }
}

void TerminalSession::collect(Seconds how_long)
{
    const auto deadline = deadline_after(how_long);
    // drain returns as soon as something arrives, so it is repeated with whatever time remains.
    while (milliseconds_left(deadline) > 0)
        drain(std::chrono::milliseconds(milliseconds_left(deadline)));
}

bool TerminalSession::stays_quiet_and_running(Seconds how_long)
{
    const std::size_t before = transcript_.size();
    collect(how_long);
    // The report is only polled and not read, so next_state can still deliver it afterwards.
    pollfd fd{reports_, POLLIN, 0};
    const bool state_changed = poll(&fd, 1, 0) > 0;
    return transcript_.size() == before && !state_changed;
}

void TerminalSession::type(const std::string &bytes)
{
    // Bytes written to the master pass through the terminal's line editing and echo, while those
    // written to the pipe reach the program untouched.
    const int keyboard = input_pipe_[1] >= 0 ? input_pipe_[1] : master_;
    if (write(keyboard, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()))
        fail("typing");
}

void TerminalSession::end_input()
{
    // For a session with piped input. The leader and the program have closed their copies, so this
    // is the last write end and the program sees end of input.
    close(input_pipe_[1]);
    input_pipe_[1] = -1;
}

void TerminalSession::send_signal(int signal_number)
{
    // Reaches the program alone, unlike a forwarded hang-up, which goes to its whole group.
    kill(program_, signal_number);
}

namespace {
// Blocks until the parent echoes the request, so on return the tcsetpgrp call has already been
// made.
void ask_job_control_parent(int control, char request)
{
    char answer = 0;
    if (write(control, &request, 1) != 1 || read(control, &answer, 1) != 1 || answer != request)
        fail("the job-control parent did not answer");
}
} // namespace

void TerminalSession::take_foreground()
{
    ask_job_control_parent(control_, 'f');
}

void TerminalSession::give_foreground()
{
    ask_job_control_parent(control_, 'j');
}

void TerminalSession::set_settings(const termios &settings)
{
    // The test is outside the terminal's session, so changing the settings from here raises no
    // SIGTTOU.
    if (tcsetattr(slave_, TCSANOW, &settings) != 0)
        fail("tcsetattr");
}

void TerminalSession::hang_up()
{
    // Retired before the close, so that drain and the destructor do not use a dead descriptor.
    if (output_ == master_)
        output_ = -1;
    // Closing the master hangs up the terminal. If it is the session's controlling one, the kernel
    // sends SIGHUP to the leader, which passes it on to the job.
    close(master_);
    master_ = -1;
}

std::optional<int> TerminalSession::next_state(Seconds timeout)
{
    const auto deadline = deadline_after(timeout);
    for (;;) {
        // Keep the screen flowing, so that the program never blocks on a full terminal.
        drain(1ms);
        pollfd fd{reports_, POLLIN, 0};
        if (poll(&fd, 1, 10) > 0) {
            int status = 0;
            if (read(reports_, &status, sizeof status) != static_cast<ssize_t>(sizeof status))
                return std::nullopt;
            if (WIFEXITED(status) || WIFSIGNALED(status))
                ended_ = true;
            return status;
        }
        // Checked at the end of a pass, so a zero timeout still picks up a status that is already
        // waiting.
        if (milliseconds_left(deadline) == 0)
            return std::nullopt;
    }
}

termios TerminalSession::settings() const
{
    termios now{};
    if (tcgetattr(slave_, &now) != 0)
        fail("tcgetattr");
    return now;
}

int TerminalSession::pending_input() const
{
    const termios now = settings();
    termios raw = now;
    // In canonical mode FIONREAD counts finished lines only. Turning ICANON off for a moment lets
    // it count a partly typed line too.
    raw.c_lflag &= static_cast<tcflag_t>(~ICANON);
    tcsetattr(slave_, TCSANOW, &raw);
    int count = 0;
    ioctl(slave_, FIONREAD, &count);
    tcsetattr(slave_, TCSANOW, &now);
    return count;
}

bool TerminalSession::input_is_nonblocking() const
{
    return (fcntl(input_pipe_[0] >= 0 ? input_pipe_[0] : slave_, F_GETFL) & O_NONBLOCK) != 0;
}

double TerminalSession::cpu_seconds() const
{
    std::ifstream stat("/proc/" + std::to_string(program_) + "/stat");
    std::string line;
    // The command's name may itself contain spaces or parentheses, which is why the fields are
    // counted from the last closing one.
    std::getline(stat, line);
    // After the command's name in parentheses: the state, then 10 fields, then user and system time.
    std::istringstream fields(line.substr(line.rfind(')') + 2));
    std::string field;
    for (int i = 0; i < 11; ++i)
        fields >> field;
    long long user_ticks = 0, system_ticks = 0;
    if (!(fields >> user_ticks >> system_ticks))
        throw std::runtime_error("cannot read the program's processor time: " + line);
    // With 100 ticks a second, 25 user and 5 system ticks give 0.30 seconds.
    return static_cast<double>(user_ticks + system_ticks) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// Empty when nothing differs. Clearing ICANON (0x2) in a c_lflag of 0x8a3b gives "c_lflag 8a3b ->
// 8a39; ", with flags in hexadecimal and control characters in decimal.
std::string settings_difference(const termios &before, const termios &after)
{
    std::ostringstream text;
    auto flags = [&](const char *name, tcflag_t a, tcflag_t b) {
        if (a != b)
            text << name << " " << std::hex << a << " -> " << b << std::dec << "; ";
    };
    flags("c_iflag", before.c_iflag, after.c_iflag);
    flags("c_oflag", before.c_oflag, after.c_oflag);
    flags("c_cflag", before.c_cflag, after.c_cflag);
    flags("c_lflag", before.c_lflag, after.c_lflag);
    for (std::size_t i = 0; i < NCCS; ++i)
        if (before.c_cc[i] != after.c_cc[i])
            text << "c_cc[" << i << "] " << int(before.c_cc[i]) << " -> " << int(after.c_cc[i]) << "; ";
    if (cfgetispeed(&before) != cfgetispeed(&after) || cfgetospeed(&before) != cfgetospeed(&after))
        text << "speed changed; ";
    return text.str();
}

} // namespace harness
