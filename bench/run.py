#!/usr/bin/env python3
"""What a run of each program costs, against the floor, on the same piped input.

For each dialogue it measures, in one run of this script:
  shipped  the project's program, with this platform's console layer;
  floor    the same main.cpp with console commands that do nothing;
  system   the same main.cpp with the commands handed to system(), as a straight
           port does on POSIX (a shell started for each command).
and reports the instructions of the whole process tree (callgrind, children traced:
the same count on a busy machine), the median wall time over repeated runs, the
peak resident memory of the tree, and each one's ratio to the floor.

A benchmark, not a test: it asserts nothing; it exits non-zero only when it
cannot measure.
"""

import argparse
import glob
import os
import shutil
import statistics
import subprocess
import tempfile

TOP = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
DIALOGUES = [
    ("grade-average", b"6\n7\n8\n"),
    ("add-two", b"1.5\n2.25\n"),
]
VARIANTS = ["shipped", "floor", "system"]
TARGET = 1.10
ROUNDS = 10
# Each toolchain is measured against a floor built with the same toolchain.
TOOLCHAINS = {
    "gcc": ["-DCMAKE_CXX_COMPILER=g++"],
    "clang": ["-DCMAKE_CXX_COMPILER=clang++"],
    "clang-libc++": ["-DCMAKE_CXX_COMPILER=clang++", "-DCMAKE_CXX_FLAGS=-stdlib=libc++"],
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


def instructions(path, stdin_bytes):
    """Instructions executed by the process and every process it starts, and how many there were."""
    if shutil.which("valgrind") is None:
        return None, None
    with tempfile.TemporaryDirectory() as scratch:
        subprocess.run(["valgrind", "--tool=callgrind", "--trace-children=yes",
                        f"--callgrind-out-file={scratch}/callgrind.%p", path],
                       input=stdin_bytes, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=True)
        total, processes = 0, 0
        for out_file in glob.glob(f"{scratch}/callgrind.*"):
            with open(out_file) as lines:
                for line in lines:
                    if line.startswith("summary:"):
                        total += int(line.split()[1])
                        processes += 1
        return total, processes


def timed_runs(build_dir, path, stdin_bytes, runs):
    """Wall times in milliseconds, and the peak resident set of the tree in KiB."""
    with tempfile.NamedTemporaryFile() as input_file:
        input_file.write(stdin_bytes)
        input_file.flush()
        result = subprocess.run([os.path.join(build_dir, "bench", "measure"), str(runs), input_file.name, path],
                                check=True, capture_output=True, text=True)
    peak_kib, *times_ns = result.stdout.split()
    return [int(t) / 1e6 for t in times_ns], int(peak_kib)


def ratio(value, floor):
    return f"{value / floor:.3f}" if value is not None and floor else "n/a"


def measure(build_dir, toolchain, runs, rows, verdicts):
    for dialogue, stdin_bytes in DIALOGUES:
        counts = {variant: instructions(program_path(build_dir, dialogue, variant), stdin_bytes)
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
                                             stdin_bytes, share)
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
    options = parser.parse_args()
    runs = 5 if options.quick else options.runs
    toolchains = options.toolchain or ["gcc"]
    if "all" in toolchains:
        toolchains = list(TOOLCHAINS)

    print(f"{runs} timed runs each; instructions of the whole process tree by callgrind")
    print()
    header = ("toolchain", "program", "variant", "instructions", "x floor", "processes", "median ms", "x floor",
              "peak KiB", "x floor")
    rows, verdicts = [], []
    for toolchain in toolchains:
        build_dir = os.path.join(options.build_dir, toolchain)
        build(build_dir, toolchain)
        measure(build_dir, toolchain, runs, rows, verdicts)

    widths = [max(len(row[i]) for row in rows + [header]) for i in range(len(header))]
    for row in [header] + rows:
        print("  ".join(cell.rjust(width) if i >= 3 else cell.ljust(width)
                        for i, (cell, width) in enumerate(zip(row, widths))))
    print()
    for verdict in verdicts or ["instructions not measured: valgrind not found"]:
        print(verdict)


if __name__ == "__main__":
    main()
