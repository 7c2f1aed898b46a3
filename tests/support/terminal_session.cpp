#include "terminal_session.h"

#include "child_process.h"

#include <cerrno>
#include <csignal>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

namespace harness {
namespace {

// The job-control parent passes a hang-up on to its job, as an interactive shell does.
pid_t job_of_the_session = 0;
void forward_hang_up(int)
{
    kill(-job_of_the_session, SIGHUP);
}

// A change of the job's state wakes the job-control parent's loop through a pipe.
int job_changed_pipe[2] = {-1, -1};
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
            if (errno == EINTR)
                continue;
            _exit(1);
        }
        if (ready[0].revents != 0) {
            char drained[64];
            (void)!read(job_changed_pipe[0], drained, sizeof drained);
            int status = 0;
            while (waitpid(job, &status, WNOHANG | WUNTRACED | WCONTINUED) == job) {
                (void)!write(reports, &status, sizeof status);
                if (WIFEXITED(status) || WIFSIGNALED(status))
                    _exit(0);
            }
        }
        if (ready[1].revents != 0) {
            char request = 0;
            if (read(control, &request, 1) != 1)
                _exit(0); // the test has gone
            tcsetpgrp(terminal, request == 'f' ? getpgrp() : job);
            (void)!write(control, &request, 1);
        }
    }
}

// What the session leader is given: the terminal's name, the program, and the
// descriptors it hands on or keeps. Every descriptor not in use is -1.
struct SessionPlan {
    std::string terminal_name;
    Input input;
    int test_terminal;  // the test's own descriptor of the terminal
    int output_pipe[2]; // the program's standard output, with OutputTo::pipe
    int input_pipe[2];  // the program's standard input, with Input::nonblocking_pipe
    int reports;        // the leader's end: wait statuses to the test
    int control;        // the leader's end: the test's requests
    const child::CStrings *argv;
    const child::CStrings *env;
};

// In the forked session leader, standing in for the shell: starts the program
// as the foreground job of a new session, then reports on it.
[[noreturn]] void lead_the_session(const SessionPlan &plan)
{
    child::default_signals();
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
    const bool leader_controls = plan.input != Input::not_controlling && plan.input != Input::leads_its_session;
    const int terminal = open(plan.terminal_name.c_str(), O_RDWR | (leader_controls ? 0 : O_NOCTTY));
    if (terminal < 0)
        _exit(126);
    if (leader_controls)
        ioctl(terminal, TIOCSCTTY, 0);
    const pid_t program = fork();
    if (program < 0)
        _exit(125); // without a report, the constructor throws
    if (program == 0) {
        int program_terminal = terminal;
        if (plan.input == Input::leads_its_session) {
            // A session of its own, in which its process group has no parent outside it.
            setsid();
            program_terminal = open(plan.terminal_name.c_str(), O_RDWR);
            if (program_terminal < 0 || ioctl(program_terminal, TIOCSCTTY, 0) != 0)
                _exit(126);
        } else {
            setpgid(0, 0);
            signal(SIGTTOU, SIG_IGN);
            tcsetpgrp(terminal, getpid());
            signal(SIGTTOU, SIG_DFL);
        }
        // A non-blocking terminal is the test's own descriptor, so that the
        // test can see its flag after the run.
        if (plan.input == Input::nonblocking)
            program_terminal = plan.test_terminal;
        for (int target : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO})
            dup2(program_terminal, target);
        if (plan.output_pipe[1] >= 0)
            dup2(plan.output_pipe[1], STDOUT_FILENO);
        if (plan.input_pipe[0] >= 0)
            dup2(plan.input_pipe[0], STDIN_FILENO);
        if (program_terminal != terminal && program_terminal != plan.test_terminal && program_terminal > STDERR_FILENO)
            close(program_terminal);
        for (int fd :
             {terminal, plan.test_terminal, plan.reports, plan.control, job_changed_pipe[0], job_changed_pipe[1],
              plan.output_pipe[0], plan.output_pipe[1], plan.input_pipe[0], plan.input_pipe[1]})
            if (fd > STDERR_FILENO)
                close(fd);
        child::exec_or_die(*plan.argv, *plan.env);
    }
    if (plan.input != Input::leads_its_session)
        setpgid(program, program);
    for (int fd : {plan.output_pipe[0], plan.output_pipe[1], plan.input_pipe[0], plan.input_pipe[1]})
        if (fd >= 0)
            close(fd);
    // A shell outlives what happens to its job; it only reports it.
    for (int s : {SIGINT, SIGTERM, SIGQUIT, SIGTSTP, SIGTTOU, SIGTTIN})
        signal(s, SIG_IGN);
    job_of_the_session = program;
    signal(SIGHUP, forward_hang_up);
    (void)!write(plan.reports, &program, sizeof program);
    note_job_change(SIGCHLD); // in case it changed before the handler could see it
    run_job_control_parent(program, terminal, plan.reports, plan.control);
}

} // namespace

TerminalSession::TerminalSession(const std::vector<std::string> &argv, const std::vector<std::string> &env,
                                 OutputTo output, Input input)
{
    // Non-blocking: a terminal flooded with signal characters (Ctrl+Z held
    // down) can leave a writer that waits for room asleep for good.
    master_ = posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0)
        child::fail("pseudo-terminal");
    const std::string slave_name = ptsname(master_);
    slave_ = open(slave_name.c_str(), O_RDWR | O_NOCTTY);
    if (slave_ < 0)
        child::fail("open " + slave_name);
    termios settings{};
    if (tcgetattr(slave_, &settings) != 0)
        child::fail("tcgetattr");
    settings.c_lflag &= static_cast<tcflag_t>(~ECHOCTL);
    settings.c_cc[VERASE] = 0x08;
    settings.c_cc[VKILL] = 0x0b;
    tcsetattr(slave_, TCSANOW, &settings);
    winsize size{};
    size.ws_row = 24;
    size.ws_col = 80;
    ioctl(master_, TIOCSWINSZ, &size);
    if (input == Input::nonblocking)
        fcntl(slave_, F_SETFL, fcntl(slave_, F_GETFL) | O_NONBLOCK);
    if (input == Input::nonblocking_pipe) {
        if (pipe(input_pipe_) != 0)
            child::fail("pipe");
        fcntl(input_pipe_[0], F_SETFL, O_NONBLOCK);
    }

    int report[2], control[2], output_pipe[2] = {-1, -1};
    if (pipe(report) != 0 || socketpair(AF_UNIX, SOCK_STREAM, 0, control) != 0 ||
        (output == OutputTo::pipe && pipe(output_pipe) != 0))
        child::fail("pipe");
    const child::CStrings c_argv(argv), c_env(env);
    leader_ = fork();
    if (leader_ < 0)
        child::fail("fork");
    if (leader_ == 0) {
        close(report[0]);
        close(control[0]);
        close(master_);
        lead_the_session({slave_name,
                          input,
                          slave_,
                          {output_pipe[0], output_pipe[1]},
                          {input_pipe_[0], input_pipe_[1]},
                          report[1],
                          control[1],
                          &c_argv,
                          &c_env});
    }
    close(report[1]);
    close(control[1]);
    reports_ = report[0];
    control_ = control[0];
    if (output == OutputTo::pipe) {
        close(output_pipe[1]);
        output_ = output_pipe[0];
    } else {
        output_ = master_;
    }
    if (read(reports_, &program_, sizeof program_) != static_cast<ssize_t>(sizeof program_))
        throw std::runtime_error("the session leader could not start the program");
}

TerminalSession::~TerminalSession()
{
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
    kill(leader_, SIGKILL);
    waitpid(leader_, nullptr, 0);
}

bool TerminalSession::drain(Seconds timeout)
{
    if (output_ < 0) {
        std::this_thread::sleep_for(timeout);
        return false;
    }
    pollfd fd{output_, POLLIN, 0};
    if (poll(&fd, 1, child::milliseconds_left(child::deadline_after(timeout))) > 0) {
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
    const auto deadline = child::deadline_after(timeout);
    for (;;) {
        const std::size_t found = transcript_.find(text, consumed_);
        if (found != std::string::npos) {
            consumed_ = found + text.size();
            return true;
        }
        if (child::milliseconds_left(deadline) == 0 ||
            !drain(std::chrono::milliseconds(child::milliseconds_left(deadline))))
            return false;
    }
}

void TerminalSession::collect(Seconds how_long)
{
    const auto deadline = child::deadline_after(how_long);
    while (child::milliseconds_left(deadline) > 0)
        drain(std::chrono::milliseconds(child::milliseconds_left(deadline)));
}

bool TerminalSession::stays_quiet_and_running(Seconds how_long)
{
    const std::size_t before = transcript_.size();
    collect(how_long);
    pollfd fd{reports_, POLLIN, 0};
    const bool state_changed = poll(&fd, 1, 0) > 0;
    return transcript_.size() == before && !state_changed;
}

void TerminalSession::type(const std::string &bytes)
{
    if (input_pipe_[1] >= 0) {
        if (write(input_pipe_[1], bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()))
            child::fail("typing");
        return;
    }
    // The master is non-blocking (see the constructor): a full terminal is
    // looked at again every millisecond instead of waited on.
    const auto deadline = child::deadline_after(10s);
    for (std::size_t done = 0; done < bytes.size();) {
        const ssize_t written = write(master_, bytes.data() + done, bytes.size() - done);
        if (written > 0)
            done += static_cast<std::size_t>(written);
        else if (written < 0 && errno == EAGAIN && child::milliseconds_left(deadline) > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        else
            child::fail("typing");
    }
}

void TerminalSession::hold_down(const std::string &bytes, Seconds how_long)
{
    const auto deadline = child::deadline_after(how_long);
    while (child::milliseconds_left(deadline) > 0) {
        if (write(master_, bytes.data(), bytes.size()) < 0 && errno != EAGAIN)
            child::fail("typing");
#ifdef PROGRAM_EMULATOR_NAME
        // As fast as an emulated program can take what each key starts, not faster: unpaced, it starves.
        std::this_thread::sleep_for(std::chrono::microseconds(100));
#endif
    }
}

void TerminalSession::end_input()
{
    close(input_pipe_[1]);
    input_pipe_[1] = -1;
}

void TerminalSession::send_signal(int signal_number)
{
    kill(program_, signal_number);
}

void TerminalSession::send_signal_to_the_job(int signal_number)
{
    kill(-program_, signal_number);
}

namespace {
void ask_job_control_parent(int control, char request)
{
    char answer = 0;
    if (write(control, &request, 1) != 1 || read(control, &answer, 1) != 1 || answer != request)
        child::fail("the job-control parent did not answer");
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
    if (tcsetattr(slave_, TCSANOW, &settings) != 0)
        child::fail("tcsetattr");
}

void TerminalSession::hang_up()
{
    if (output_ == master_)
        output_ = -1;
    close(master_);
    master_ = -1;
}

std::optional<int> TerminalSession::next_state(Seconds timeout)
{
    const auto deadline = child::deadline_after(timeout);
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
        if (child::milliseconds_left(deadline) == 0)
            return std::nullopt;
    }
}

termios TerminalSession::settings() const
{
    termios now{};
    if (tcgetattr(slave_, &now) != 0)
        child::fail("tcgetattr");
    return now;
}

int TerminalSession::pending_input() const
{
    const termios now = settings();
    termios raw = now;
    raw.c_lflag &= static_cast<tcflag_t>(~ICANON);
    tcsetattr(slave_, TCSANOW, &raw);
    int count = 0;
    ioctl(slave_, FIONREAD, &count);
    tcsetattr(slave_, TCSANOW, &now);
    return count;
}

namespace {
bool writable(int fd, int timeout_ms)
{
    pollfd ready{fd, POLLOUT, 0};
    return poll(&ready, 1, timeout_ms) > 0;
}
} // namespace

std::size_t TerminalSession::fill_output_leaving(std::size_t room)
{
    const char filler = '.';
    // To the limit, once the terminal has moved what it can to the screen's side.
    const auto fill = [&] {
        std::size_t count = 0;
        do {
            while (write(slave_, &filler, 1) == 1)
                ++count;
        } while (writable(slave_, 20));
        return count;
    };
    // Read a byte at a time until room opens: the terminal frees its buffer
    // in blocks, the same size each time it was filled the same way.
    const auto open_room = [&] {
        while (!writable(slave_, 1)) {
            char byte;
            if (read(master_, &byte, 1) == 1)
                transcript_ += byte;
        }
    };
    std::size_t written = fill();
    open_room();
    const std::size_t block = fill();
    written += block;
    open_room();
    // A terminal that frees less this time is left full: no write is taken in part then.
    for (std::size_t i = room; i < block && write(slave_, &filler, 1) == 1; ++i)
        ++written;
    return written;
}

bool TerminalSession::input_is_nonblocking() const
{
    return (fcntl(input_pipe_[0] >= 0 ? input_pipe_[0] : slave_, F_GETFL) & O_NONBLOCK) != 0;
}

std::optional<bool> TerminalSession::blocked_in_a_one_byte_read() const
{
    // "NUMBER ARG1 ARG2 ARG3 ...", or "running" when the program is not in a call.
    std::ifstream call("/proc/" + std::to_string(program_) + "/syscall");
    std::string number, descriptor, buffer, count;
    if (!(call >> number))
        return std::nullopt;
    return (call >> descriptor >> buffer >> count) && descriptor == "0x0" && count == "0x1";
}

std::optional<double> TerminalSession::cpu_seconds() const
{
    std::ifstream stat("/proc/" + std::to_string(program_) + "/stat");
    std::string line;
    std::getline(stat, line);
    // After the command's name in parentheses: the state, then 10 fields, then
    // user and system time. A program that has ended has no such line, or is
    // a zombie (Z) or being reaped (X).
    const std::size_t name_end = line.rfind(')');
    if (name_end == std::string::npos || name_end + 2 >= line.size() || line[name_end + 2] == 'Z' ||
        line[name_end + 2] == 'X')
        return std::nullopt;
    std::istringstream fields(line.substr(name_end + 2));
    std::string field;
    for (int i = 0; i < 11; ++i)
        fields >> field;
    long long user_ticks = 0, system_ticks = 0;
    if (!(fields >> user_ticks >> system_ticks))
        throw std::runtime_error("cannot read the program's processor time: " + line);
    return static_cast<double>(user_ticks + system_ticks) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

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
