#!/usr/bin/env python3
"""What a run of each program costs, against the floor, on the same piped input,
and at a pseudo-terminal against a floor of its own.

For each dialogue it measures, in one run of this script:
  shipped  the project's program, with this platform's console layer;
  floor    the same main.cpp with console commands that do nothing;
  system   the same main.cpp with the commands handed to system(), as a straight
           port does on POSIX (a shell started for each command).
and reports the instructions of the whole process tree (callgrind, children traced:
the same count on a busy machine), the median wall time over repeated runs, the
peak resident memory of the tree, and each one's ratio to the floor.

At a pseudo-terminal, driven with the same answers and keys, it measures the
shipped program against terminal-floor (bench/terminal_floor.cpp, the least
console layer with the same guarantees there), in system calls (strace) and in
instructions (callgrind).

A benchmark, not a test: it asserts nothing; it exits non-zero only when it
cannot measure.
"""

import argparse
import glob
import os
import pty
import select
import shutil
import signal
import statistics
import subprocess
import tempfile

TOP = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
DIALOGUES = [
    ("grade-average", b"6\n7\n8\n"),
    ("add-two", b"1.5\n2.25\n"),
]
VARIANTS = ["shipped", "floor", "system"]
# At a terminal: what is typed once each prompt shows, and how many pauses take a key.
AT_A_TERMINAL = [
    ("grade-average", [(b"Primeiro Numero = ", b"6\r"), (b"mero = ", b"7\r"), (b"Terceiro Numero = ", b"8\r")], 1),
    ("add-two", [(b"Valor de A.", b"1.5\r"), (b"Valor de B", b"2.25\r")], 2),
]
TERMINAL_VARIANTS = ["shipped", "terminal-floor"]
PAUSE_MESSAGE = b"Press any key to continue . . . "
# Every run gets the same environment, a console login's, so that the figures
# do not depend on the caller's: the C library's start-up and the console
# layer's one pass over the environment cost a few instructions an entry, which
# a static build's short run shows (--inherit-environment measures the piped
# runs in the caller's). The C locale: the terminal-floor has no re-encoding.
ENVIRONMENT = {"HOME": "/home/user", "LANG": "C", "LOGNAME": "user", "PATH": "/usr/bin:/bin", "SHELL": "/bin/sh",
               "TERM": "xterm", "USER": "user"}
TARGET = 1.10
ROUNDS = 10
# Each toolchain is measured against a floor built with the same toolchain;
# musl-static is the static tarball's (musl, static PIE).
TOOLCHAINS = {
    "gcc": ["-DCMAKE_CXX_COMPILER=g++"],
    "clang": ["-DCMAKE_CXX_COMPILER=clang++"],
    "clang-libc++": ["-DCMAKE_CXX_COMPILER=clang++", "-DCMAKE_CXX_FLAGS=-stdlib=libc++"],
    "musl-static": [f"-DCMAKE_TOOLCHAIN_FILE={TOP}/cmake/x86_64-linux-musl-static.cmake"],
}


def build(build_dir, toolchain):
    subprocess.run(["cmake", "-S", TOP, "-B", build_dir, "-DCMAKE_BUILD_TYPE=Release",
                    "-DBUILD_TESTING=OFF", "-DBUILD_BENCHMARK=ON", *TOOLCHAINS[toolchain]],
                   check=True, stdout=subprocess.DEVNULL)
    # A bare --parallel lets make start a compiler per file at once, more
    # processes than a machine that caps them may allow; the tests run four.
    jobs = min(4, os.cpu_count() or 1)
    subprocess.run(["cmake", "--build", build_dir, "--parallel", str(jobs)],
                   check=True, stdout=subprocess.DEVNULL)


def program_path(build_dir, dialogue, variant):
    if variant == "shipped":
        return os.path.join(build_dir, dialogue)
    return os.path.join(build_dir, "bench", f"{dialogue}-{variant}")


def instructions(path, stdin_bytes, environment):
    """Instructions executed by the process and every process it starts, and how many there were."""
    if shutil.which("valgrind") is None:
        return None, None
    with tempfile.TemporaryDirectory() as scratch:
        subprocess.run(["valgrind", "--tool=callgrind", "--trace-children=yes",
                        f"--callgrind-out-file={scratch}/callgrind.%p", path],
                       input=stdin_bytes, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=True,
                       env=environment)
        total, processes = 0, 0
        for out_file in glob.glob(f"{scratch}/callgrind.*"):
            with open(out_file) as lines:
                for line in lines:
                    if line.startswith("summary:"):
                        total += int(line.split()[1])
                        processes += 1
        return total, processes


def timed_runs(build_dir, path, stdin_bytes, runs, environment):
    """Wall times in milliseconds, and the peak resident set of the tree in KiB."""
    with tempfile.NamedTemporaryFile() as input_file:
        input_file.write(stdin_bytes)
        input_file.flush()
        result = subprocess.run([os.path.join(build_dir, "bench", "measure"), str(runs), input_file.name, path],
                                check=True, capture_output=True, text=True, env=environment)
    peak_kib, *times_ns = result.stdout.split()
    return [int(t) / 1e6 for t in times_ns], int(peak_kib)


def at_a_terminal(command, answers, pauses):
    """Runs the command at a new pseudo-terminal, as its session leader, typing each answer once its
    prompt shows and a key once each pause has shown its message."""
    pid, terminal = pty.fork()
    if pid == 0:
        # Python ignores these for itself; a shell's child gets them at their defaults.
        for number in (signal.SIGPIPE, signal.SIGXFSZ):
            signal.signal(number, signal.SIG_DFL)
        os.execve(command[0], command, ENVIRONMENT)
    shown = b""

    def wait_for(text):
        nonlocal shown
        while text not in shown:
            if not select.select([terminal], [], [], 60)[0]:
                raise SystemExit(f"{command[-1]}: {text!r} not shown at the terminal: {shown!r}")
            shown += os.read(terminal, 4096)
        shown = shown[shown.index(text) + len(text):]

    for prompt, answer in answers:
        wait_for(prompt)
        os.write(terminal, answer)
    for _ in range(pauses):
        wait_for(PAUSE_MESSAGE)
        os.write(terminal, b"k")
    try:
        while os.read(terminal, 4096):
            pass
    except OSError:  # the terminal hangs up once the program has ended
        pass
    os.waitpid(pid, 0)
    os.close(terminal)


def terminal_costs(path, answers, pauses):
    """System calls and instructions of a run at a pseudo-terminal (None where the tool is missing)."""
    calls = count = None
    with tempfile.TemporaryDirectory() as scratch:
        if shutil.which("strace"):
            at_a_terminal(["/usr/bin/env", "strace", "-f", "-c", "-o", f"{scratch}/strace", path], answers, pauses)
            with open(f"{scratch}/strace") as summary:
                calls = int(next(line for line in summary if line.split()[-1] == "total").split()[3])
        if shutil.which("valgrind"):
            at_a_terminal(["/usr/bin/env", "valgrind", "--tool=callgrind", f"--log-file={scratch}/log",
                           f"--callgrind-out-file={scratch}/callgrind", path], answers, pauses)
            with open(f"{scratch}/callgrind") as lines:
                count = next(int(line.split()[1]) for line in lines if line.startswith("summary:"))
    return calls, count


def measure_at_a_terminal(build_dir, toolchain, rows, verdicts):
    for dialogue, answers, pauses in AT_A_TERMINAL:
        costs = {variant: terminal_costs(program_path(build_dir, dialogue, variant), answers, pauses)
                 for variant in TERMINAL_VARIANTS}
        floor = costs["terminal-floor"]
        for variant in TERMINAL_VARIANTS:
            calls, count = costs[variant]
            rows.append((toolchain, dialogue, variant, str(calls or "n/a"), ratio(calls, floor[0]),
                         f"{count:,}" if count else "n/a", ratio(count, floor[1])))
        shipped = costs["shipped"]
        for what, index in (("system calls", 0), ("instructions", 1)):
            if shipped[index] and floor[index]:
                times = shipped[index] / floor[index]
                verdicts.append(f"{toolchain} {dialogue} at a terminal: {times:.3f} x floor in {what} "
                                f"({'within' if times <= TARGET else 'ABOVE'} the {TARGET:.2f} target)")


def print_table(header, rows, first_number):
    widths = [max(len(row[i]) for row in rows + [header]) for i in range(len(header))]
    for row in [header] + rows:
        print("  ".join(cell.rjust(width) if i >= first_number else cell.ljust(width)
                        for i, (cell, width) in enumerate(zip(row, widths))))
    print()


def ratio(value, floor):
    return f"{value / floor:.3f}" if value is not None and floor else "n/a"


def measure(build_dir, toolchain, runs, environment, rows, verdicts):
    for dialogue, stdin_bytes in DIALOGUES:
        counts = {variant: instructions(program_path(build_dir, dialogue, variant), stdin_bytes, environment)
                  for variant in VARIANTS}
        # The timed runs go in rounds, the variants taking turns, so that a slow
        # spell of the machine falls on all of them alike.
        times = {variant: [] for variant in VARIANTS}
        peaks = {variant: 0 for variant in VARIANTS}
        rounds = min(ROUNDS, runs)
        for round_number in range(rounds):
            for variant in VARIANTS:
                share = runs // rounds + (1 if round_number < runs % rounds else 0)
                run_times, peak = timed_runs(build_dir, program_path(build_dir, dialogue, variant),
                                             stdin_bytes, share, environment)
                times[variant] += run_times
                peaks[variant] = max(peaks[variant], peak)
        measured = {variant: (*counts[variant], statistics.median(times[variant]), peaks[variant])
                    for variant in VARIANTS}
        floor = measured["floor"]
        for variant in VARIANTS:
            count, processes, median, peak = measured[variant]
            rows.append((toolchain, dialogue, variant, f"{count:,}" if count else "n/a", ratio(count, floor[0]),
                         str(processes or "n/a"), f"{median:.3f}", ratio(median, floor[2]), str(peak),
                         ratio(peak, floor[3])))
        if measured["shipped"][0] and floor[0]:
            shipped = measured["shipped"][0] / floor[0]
            verdicts.append(f"{toolchain} {dialogue}: {shipped:.3f} x floor in instructions "
                            f"({'within' if shipped <= TARGET else 'ABOVE'} the {TARGET:.2f} target)")


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--runs", type=int, default=200, help="timed runs per program (default 200)")
    parser.add_argument("--quick", action="store_true", help="a few timed runs only, to check the script works")
    parser.add_argument("--toolchain", action="append", choices=[*TOOLCHAINS, "all"],
                        help="compiler and C++ library to build with, repeatable (default gcc)")
    parser.add_argument("--build-dir", default=os.path.join(TOP, "build", "bench"),
                        help="where to build, one folder a toolchain inside it")
    parser.add_argument("--inherit-environment", action="store_true",
                        help="run the piped variants in this environment, not a console login's")
    options = parser.parse_args()
    runs = 5 if options.quick else options.runs
    toolchains = options.toolchain or ["gcc"]
    if "all" in toolchains:
        toolchains = list(TOOLCHAINS)

    print(f"{runs} timed runs each; instructions of the whole process tree by callgrind")
    print()
    header = ("toolchain", "program", "variant", "instructions", "x floor", "processes", "median ms", "x floor",
              "peak KiB", "x floor")
    rows, terminal_rows, verdicts = [], [], []
    for toolchain in toolchains:
        build_dir = os.path.join(options.build_dir, toolchain)
        build(build_dir, toolchain)
        measure(build_dir, toolchain, runs, os.environ if options.inherit_environment else ENVIRONMENT, rows,
                verdicts)
        try:
            measure_at_a_terminal(build_dir, toolchain, terminal_rows, verdicts)
        except OSError as error:  # no pseudo-terminal here (a container without /dev/pts, say)
            verdicts.append(f"{toolchain}: not measured at a terminal: {error}")

    print_table(header, rows, 3)
    if terminal_rows:
        print("At a pseudo-terminal, the same answers and keys; system calls by strace -f -c")
        print()
        print_table(("toolchain", "program", "variant", "system calls", "x floor", "instructions", "x floor"),
                    terminal_rows, 3)
    for verdict in verdicts or ["instructions not measured: valgrind not found"]:
        print(verdict)
    # Then a line a toolchain: whether every measure of it is within the target.
    print()
    for toolchain in toolchains:
        own = [verdict for verdict in verdicts if verdict.startswith(toolchain + " ")]
        above = [verdict.split(":")[0][len(toolchain) + 1:] for verdict in own if "ABOVE" in verdict]
        if not own or any(verdict.startswith(toolchain + ": not measured") for verdict in verdicts):
            print(f"{toolchain}: not measured on every path")
        elif above:
            print(f"{toolchain}: ABOVE the {TARGET:.2f} target: {', '.join(above)}")
        else:
            print(f"{toolchain}: within the {TARGET:.2f} target in every measure above")


if __name__ == "__main__":
    main()
