// What goes out together: each piece of the dialogue (the colours and the
// clear with the title, each prompt, the figures with the pause's message) in
// one write, at a terminal as on a pipe, and into a non-blocking pipe the
// title with the first prompt. A terminal shows a piece at once, and a reader of a
// pipe gets it in one read. The writes are the program's system calls on its
// standard output as strace sees them: a behaviour, not a timing.
#include "programs.h"
#include "terminal_session.h"

#include <cerrno>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace {

using dialogue::Program;
using harness::TerminalSession;
using namespace std::chrono_literals;

const std::string colour = "\x1b[0;93;40m";
const std::string clear = "\x1b[H\x1b[2J\x1b[3J";

enum class Where { terminal, pipe, nonblocking_pipe };

struct WritesCase {
    const char *name;
    const char *locale;
    Where where;
    bool utf8; // the letters re-encoded
};

void PrintTo(const WritesCase &writes, std::ostream *out)
{
    *out << writes.name;
}

// The bytes of each write(2) or writev(2) on descriptor 1 in a trace written
// with -xx (every byte as \xHH), as far as the call wrote them.
std::vector<std::string> writes_in_trace(const std::string &path)
{
    std::ifstream trace(path);
    std::vector<std::string> writes;
    for (std::string line; std::getline(trace, line);) {
        if (line.rfind("write(1, ", 0) != 0 && line.rfind("writev(1, ", 0) != 0)
            continue;
        const std::size_t result_at = line.rfind(" = ");
        if (result_at == std::string::npos)
            continue;
        const long written = std::stol(line.substr(result_at + 3));
        std::string bytes;
        bool quoted = false;
        for (std::size_t i = 0; i < result_at; ++i) {
            if (line[i] == '"')
                quoted = !quoted;
            else if (quoted && line.compare(i, 2, "\\x") == 0) {
                bytes += static_cast<char>(std::stoi(line.substr(i + 2, 2), nullptr, 16));
                i += 3;
            }
        }
        if (written > 0)
            writes.push_back(bytes.substr(0, static_cast<std::size_t>(written)));
    }
    return writes;
}

class Writes : public testing::TestWithParam<std::tuple<Program, WritesCase>> {
protected:
    void SetUp() override
    {
        char folder[] = "/tmp/writes-test-XXXXXX";
        ASSERT_NE(mkdtemp(folder), nullptr);
        scratch = folder;
        trace = scratch + "/trace";
    }
    void TearDown() override
    {
        unlink(trace.c_str());
        rmdir(scratch.c_str());
    }

    std::vector<std::string> traced(const Program &program) const
    {
        return {STRACE_PATH,          "-o", trace,         "-qq",       "-xx", "-s", "65536", "-e",
                "trace=write,writev", "-e", "signal=none", program.path};
    }
    std::vector<std::string> env(const WritesCase &writes) const
    {
        // LeakSanitizer, in a sanitized build, does not run under a tracer.
        return harness::environment({writes.locale, "ASAN_OPTIONS=detect_leaks=0"});
    }

    // At a terminal: each number typed once its prompt shows, a key at each pause.
    void run_at_a_terminal(const Program &program, const WritesCase &writes)
    {
        TerminalSession session(traced(program), env(writes));
        const auto shown = [&](const std::string &text) { return writes.utf8 ? dialogue::as_utf8(text) : text; };
        for (const auto &prompt : program.prompts) {
            ASSERT_TRUE(session.wait_for(shown(prompt.text))) << session.transcript();
            session.type(prompt.number + "\r");
        }
        for (int pause = 0; pause < program.pauses; ++pause) {
            ASSERT_TRUE(session.wait_for(dialogue::pause_message)) << session.transcript();
            session.type("k");
        }
        const auto state = session.next_state(20s);
        ASSERT_TRUE(state.has_value()) << session.transcript();
        EXPECT_TRUE(WIFEXITED(*state) && WEXITSTATUS(*state) == 0) << *state;
    }

    // On pipes: the numbers, then the end of input, which each pause takes as its key.
    void run_on_pipes(const Program &program, const WritesCase &writes)
    {
        int input[2], output[2];
        ASSERT_EQ(pipe(input), 0);
        ASSERT_EQ(pipe(output), 0);
        std::vector<std::string> argv = traced(program), environment = env(writes);
        std::vector<char *> args, vars;
        for (std::string &arg : argv)
            args.push_back(arg.data());
        args.push_back(nullptr);
        for (std::string &var : environment)
            vars.push_back(var.data());
        vars.push_back(nullptr);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            dup2(input[0], STDIN_FILENO);
            dup2(output[1], STDOUT_FILENO);
            for (int fd : {input[0], input[1], output[0], output[1]})
                close(fd);
            if (writes.where == Where::nonblocking_pipe)
                fcntl(STDOUT_FILENO, F_SETFL, fcntl(STDOUT_FILENO, F_GETFL) | O_NONBLOCK);
            execve(args[0], args.data(), vars.data());
            _exit(127);
        }
        close(input[0]);
        close(output[1]);
        const std::string numbers = program.one_line_input() + "\n";
        EXPECT_EQ(write(input[1], numbers.data(), numbers.size()), static_cast<ssize_t>(numbers.size()));
        close(input[1]);
        char buffer[4096];
        for (ssize_t got; (got = read(output[0], buffer, sizeof buffer)) != 0;) {
            if (got < 0 && errno != EINTR)
                break;
            if (got > 0)
                piped_output.append(buffer, static_cast<std::size_t>(got));
        }
        close(output[0]);
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    }

    std::string scratch, trace, piped_output;
};

TEST_P(Writes, SendEachPieceOfTheDialogueInOneWrite)
{
    const auto &[program, writes] = GetParam();
    if (writes.where == Where::terminal)
        run_at_a_terminal(program, writes);
    else
        run_on_pipes(program, writes);
    if (HasFatalFailure())
        return;
    const std::vector<std::string> made = writes_in_trace(trace);
    ASSERT_FALSE(made.empty()) << "no write traced";

    std::vector<std::string> pieces;
    const bool terminal = writes.where == Where::terminal;
    // At a terminal the colours and the clear go with the title. Into a
    // non-blocking pipe, the layer's own stream, the title goes with the first
    // prompt; into a blocking one stdio's own may write the title's line first
    // (musl's does, at its first write, before it finds no terminal).
    const bool title_with_the_first_prompt = writes.where == Where::nonblocking_pipe && !program.title.empty();
    if (title_with_the_first_prompt)
        pieces.push_back(program.title + "\n" + program.prompts[0].text);
    else if (!program.title.empty())
        pieces.push_back(terminal ? colour + clear + program.title : program.title + "\n");
    for (std::size_t i = title_with_the_first_prompt ? 1 : 0; i < program.prompts.size(); ++i)
        pieces.push_back(program.prompts[i].text);
    pieces.push_back(program.result() + dialogue::pause_message);
    for (int pause = 1; pause < program.pauses; ++pause)
        pieces.push_back((terminal ? clear : "") + dialogue::pause_message);

    std::string all;
    for (const std::string &made_write : made)
        all += made_write;
    std::ostringstream listing;
    for (const std::string &made_write : made)
        listing << "\n  [" << made_write << "]";
    for (std::string piece : pieces) {
        if (writes.utf8)
            piece = dialogue::as_utf8(piece);
        bool whole = false;
        for (const std::string &made_write : made)
            whole = whole || made_write.find(piece) != std::string::npos;
        EXPECT_TRUE(whole) << "not in one write: [" << piece << "]; the writes:" << listing.str();
    }
    if (!terminal) {
        EXPECT_EQ(all, piped_output) << "the trace holds every byte the pipe carried, once";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Writes,
    testing::Combine(testing::ValuesIn(dialogue::programs),
                     testing::Values(WritesCase{"utf8_terminal", "LANG=C.UTF-8", Where::terminal, true},
                                     WritesCase{"c_terminal", "LANG=C", Where::terminal, false},
                                     WritesCase{"pipe", "LANG=C.UTF-8", Where::pipe, false},
                                     WritesCase{"nonblocking_pipe", "LANG=C.UTF-8", Where::nonblocking_pipe, false})),
    dialogue::CaseName{});

} // namespace
