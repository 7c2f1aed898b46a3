#pragma once
// Runs a program inside a pseudo-terminal whose master side plays a person's
// screen and keyboard, under a job-control parent that plays the shell.

#include "program_launch.h"

#include <optional>
#include <string>
#include <vector>

#include <sys/types.h>
#include <termios.h>

namespace harness {

// The shell's part in a terminal session: the program runs in a process group
// of its own in the foreground of a new session on a pseudo-terminal, with a
// small job-control parent as session leader, the way an interactive shell starts it.
// The terminal starts with settings a user might have chosen (no ECHOCTL, ^H to
// erase, ^K to kill a line), so that "as before" cannot pass for "the defaults".
// With OutputTo::pipe, standard output goes to a pipe the test reads instead of
// the terminal (as in `program | tee log`); input still comes from the terminal.
// With Input::nonblocking the program's terminal descriptor is O_NONBLOCK, as
// some programs leave it for the next one; the test shares that descriptor.
// With Input::nonblocking_pipe standard input is instead a non-blocking pipe
// that type() writes to (as in `producer | program`). With
// Input::not_controlling the pseudo-terminal is not the session's controlling
// terminal (a program started on another terminal than its own), so it has no
// foreground and no job control. With Input::leads_its_session the program
// itself leads the session whose controlling terminal it is (as under
// `script -c`, `ssh -t host prog` or `tmux new prog`): its process group is
// orphaned, so the kernel drops the stops of Ctrl+Z, SIGTTIN and SIGTTOU.
enum class OutputTo { terminal, pipe };
enum class Input { blocking, nonblocking, nonblocking_pipe, not_controlling, leads_its_session };

class TerminalSession {
public:
    TerminalSession(const std::vector<std::string> &argv, const std::vector<std::string> &env = environment(),
                    OutputTo output = OutputTo::terminal, Input input = Input::blocking);
    ~TerminalSession();
    TerminalSession(const TerminalSession &) = delete;
    TerminalSession &operator=(const TerminalSession &) = delete;

    // Reads the program's output until it holds `text` after what earlier
    // calls consumed; false at the timeout. All bytes read stay in transcript().
    bool wait_for(const std::string &text, Seconds timeout = 10s);
    // Reads whatever the program writes in that time.
    void collect(Seconds how_long);
    // True when the program writes nothing and is still running for that long.
    bool stays_quiet_and_running(Seconds how_long);
    void type(const std::string &bytes);
    // Types the bytes again and again for that long, as a key held down sends
    // them; what the terminal has no room for is dropped.
    void hold_down(const std::string &bytes, Seconds how_long);
    // Closes the input pipe of Input::nonblocking_pipe: the end of input.
    void end_input();
    void send_signal(int signal_number);
    // To every process of the job, as `kill %1` and the keyboard send them.
    void send_signal_to_the_job(int signal_number);
    // The job-control parent takes the terminal's foreground for itself, as a
    // shell does when its job stops, or gives it back to the job (`fg`).
    void take_foreground();
    void give_foreground();
    // The terminal's settings, changed as the program in the foreground changes them.
    void set_settings(const termios &settings);
    // Closes the master side: the terminal hangs up.
    void hang_up();
    // With Input::nonblocking, and OPOST off (output processing takes room a
    // byte at a time otherwise): writes '.' to the terminal, as another program
    // sharing it would, until it has room for only `room` bytes more, so that
    // a longer write is taken in part. Returns how many it wrote.
    std::size_t fill_output_leaving(std::size_t room);

    // The next change of the program's state (stopped, continued or ended), as a
    // wait status; nullopt at the timeout.
    std::optional<int> next_state(Seconds timeout = 10s);
    bool has_ended() const { return ended_; }
    pid_t program_id() const { return program_; }

    termios settings() const; // the terminal's settings now
    // Bytes typed and not read by anybody, whole lines or not (canonical mode
    // would count only whole lines).
    int pending_input() const;
    // Whether the program's input descriptor is non-blocking now.
    bool input_is_nonblocking() const;
    // The processor time the program has used so far, in seconds; none once it has ended.
    std::optional<double> cpu_seconds() const;
    // Whether the program is blocked in a read of one byte of standard input,
    // as /proc shows it: the call's arguments, which an emulator passes on as
    // they are (its number is the host's). Nothing shown: an unknown answer.
    std::optional<bool> blocked_in_a_one_byte_read() const;
    const std::string &transcript() const { return transcript_; }

private:
    // Reads what arrives within the timeout; false once the output has ended.
    bool drain(Seconds timeout);
    int master_ = -1;
    int slave_ = -1;
    int output_ = -1; // where the program's output is read: the master, or the pipe
    int input_pipe_[2] = {-1, -1};
    int reports_ = -1; // wait statuses from the job-control parent
    int control_ = -1; // requests to the job-control parent, each answered by a byte
    pid_t leader_ = -1;
    pid_t program_ = -1;
    bool ended_ = false;
    std::string transcript_;
    std::size_t consumed_ = 0;
};

// Compares every field a program could change; empty when equal, else what differs.
std::string settings_difference(const termios &before, const termios &after);

} // namespace harness
