#!/usr/bin/env python3
"""Mutation testing: how many plausible faults the native suites catch.

Each mutant in mutants.toml is one fault a developer could make: a piece of
text in a source file, found by the text itself, and what replaces it. Each
is applied alone to a copy of the sources, built incrementally, and run against
`ctest -L native` (a mutant of the programs or the console layer without the
checks of the build's flags, label toolchain); then the copy is put back. A
mutant of code that only another build compiles, or that only another build's
suites see (the packages), names that build (BUILDS): it runs against that
build's suites, in the same copies configured for it, once the native ones are
done. A mutant is killed when the
suite fails, survives when it passes, and counts for neither when it does not
compile or its text is no longer in the file (the list needs mending then).
Mutants marked equivalent are not run: their reason says why no test can
tell them from the original. The test that killed a mutant last time
(killed_by.json, written by --write-killers) runs first, the rest only if
it passes: most mutants are killed in seconds.

    python3 mutation/run.py                 # every mutant, four workers of two tests each
    python3 mutation/run.py --workers 2 --file console/posix/key_wait.cpp
    python3 mutation/run.py --build windows # only those run against the Windows suites
    python3 mutation/run.py --sample 2      # every second mutant of each file
    python3 mutation/run.py --list          # the mutants, without running them
    python3 mutation/run.py --write-killers # every mutant, each killer's name then into killed_by.json

The copies are made from a commit: HEAD, or where tracked files have changes,
the commit `git stash create` makes of them (untracked files are left out, as
from HEAD). What is edited while the run goes on reaches neither the copies
nor the check of the mutants' texts.

The run fails when the unmutated suite fails, when a mutant's text is not
found, or when fewer than --target per cent of the mutants run are killed.
It ends with the line `mutants: K/N killed (P %)`.
"""

import argparse
import concurrent.futures
import json
import os
import pathlib
import queue
import re
import shutil
import subprocess
import sys
import threading
import time
import tomllib

ROOT = pathlib.Path(__file__).resolve().parent.parent
MUTANTS = ROOT / "mutation" / "mutants.toml"
# Which test killed each mutant when it was last written (--write-killers), by
# file and fault: the test a mutant runs first. Only an order: a name gone
# stale costs time, never a verdict.
KILLED_BY = ROOT / "mutation" / "killed_by.json"

# The builds a mutant may name: the configure options that make it ({src}: the
# copy's sources), the label of its suites (and the label of those left out),
# at most how many copies of it run side by side, and the tools without which
# its suites are listed as skipped (the suite whose name says so). The Windows
# suites run in one Wine session each, alone; the package suites make the
# packages from a release build of each copy's own, without the whole-tree
# rebuilds. The musl build's programs are linked statically, where the C
# library's own calls are wrapped too.
BUILDS = {
    "native": {"options": ["-DWINDOWS_SUITE=OFF"], "label": "native", "workers": None},
    "bsd-streams": {"options": ["-DWINDOWS_SUITE=OFF", "-DCONSOLE_STREAMS_BY_LIBBSD=ON"], "label": "native",
                    "workers": None},
    "windows": {"options": ["-DWINDOWS_SUITE=ON"], "label": "windows", "workers": 1, "tools": "mingw-w64 and Wine"},
    "musl": {"options": ["-DWINDOWS_SUITE=OFF", "-DPROGRAMS_TOOLCHAIN_FILE={src}/cmake/x86_64-linux-musl-static.cmake"],
             "label": "native", "workers": None},
    "package": {"options": ["-DWINDOWS_SUITE=OFF"], "label": "package", "exclude_label": "rebuild", "workers": None,
                "tools": "dpkg-dev", "suite": "package"},
}

# The options of the builds above as the native build has them.
DEFAULTS = ["-DWINDOWS_SUITE=OFF", "-DCONSOLE_STREAMS_BY_LIBBSD=OFF", "-DPROGRAMS_TOOLCHAIN_FILE="]

# The numbers of the tests that killed a mutant, by its file and its build,
# shared by the copies (one configuration numbers the tests alike).
KILLERS = {}
KILLERS_LOCK = threading.Lock()

# With ccache the copies share their compiles: a copy set up after the first
# compiles almost nothing, and a file put back after its mutant is not
# compiled again. Its cache is kept beside the copies.
CCACHE = shutil.which("ccache")

# The files of the programs and the console layer.
BEHAVIOUR_ONLY = ("console/", "grade-average/", "add-two/")


def mutant_key(mutant):
    return f"{mutant['file']}: {mutant['fault']}"


def load_mutants(path):
    with open(path, "rb") as f:
        mutants = tomllib.load(f)["mutant"]
    killed_by = json.loads(KILLED_BY.read_text()) if KILLED_BY.exists() else {}
    for number, mutant in enumerate(mutants, 1):
        mutant["number"] = number
        for key in ("file", "text", "replacement", "fault"):
            if key not in mutant:
                sys.exit(f"{path}: mutant {number} has no {key}")
        mutant.setdefault("build", "native")
        if mutant_key(mutant) in killed_by:
            mutant["killed_by"] = killed_by[mutant_key(mutant)]
        if mutant["build"] not in BUILDS:
            sys.exit(f"{path}: mutant {number} names no known build: {mutant['build']}")
    return mutants


def run_logged(command, cwd, log, timeout=None):
    """Runs a command, its output appended to `log`; True when it succeeds."""
    with open(log, "a") as out:
        out.write(f"\n$ {' '.join(command)}\n")
        out.flush()
        try:
            return subprocess.run(command, cwd=cwd, stdout=out, stderr=subprocess.STDOUT,
                                  stdin=subprocess.DEVNULL, timeout=timeout).returncode == 0
        except subprocess.TimeoutExpired:
            out.write("timed out\n")
            return False


class Worker:
    """A copy of the sources at one commit with a build tree of its own,
    configured for one build after the other."""

    def __init__(self, index, base, args):
        self.dir = base / f"worker-{index}"
        self.build_name = self.build_kind = None
        self.src = self.dir / "src"
        self.build = self.dir / "build"
        self.log = self.dir / "log.txt"
        self.args = args

    def set_up(self, commit, build, jobs=1):
        if self.build_kind is None:
            # From scratch: a build left by an earlier run may hold a mutant's objects.
            if self.dir.exists():
                shutil.rmtree(self.dir)
            self.src.mkdir(parents=True)
            archive = subprocess.Popen(["git", "archive", commit], cwd=ROOT, stdout=subprocess.PIPE)
            unpacked = subprocess.run(["tar", "-x", "-C", str(self.src)], stdin=archive.stdout).returncode == 0
            archive.stdout.close()
            if archive.wait() != 0 or not unpacked:
                return False
            self.log.write_text("")
        # Another build is the same copy configured again, every option a build
        # sets given (DEFAULTS), so that only what they change is built again.
        # Debug, warnings not as errors: a mutant that only warns is still a fault to catch.
        # No debug information, which no suite reads: the copies build sooner.
        self.build_name, self.build_kind = build, BUILDS[build]
        ok = run_logged(["cmake", "-S", str(self.src), "-B", str(self.build), "-DCMAKE_BUILD_TYPE=Debug",
                         "-DCMAKE_CXX_FLAGS_DEBUG=-O0", "-DWARNINGS_AS_ERRORS=OFF"]
                        + [option.format(src=self.src) for option in DEFAULTS + self.build_kind["options"]]
                        + ([f"-DCMAKE_{language}_COMPILER_LAUNCHER={CCACHE}" for language in ("C", "CXX")]
                           if CCACHE else []),
                        self.dir, self.log)
        return ok and self.compile(jobs)

    def compile(self, jobs=1):
        return run_logged(["cmake", "--build", str(self.build), "-j", str(jobs)], self.dir, self.log)

    def suite_passes(self, mutant=None, jobs=None, behaviour_only=False):
        # In the order the suites are declared, the quick ones that tell the
        # most first, rather than the longest first as ctest's cost data would
        # have it: stopping at the first failure, a mutant is killed sooner.
        (self.build / "Testing" / "Temporary" / "CTestCostData.txt").unlink(missing_ok=True)
        # The checks of the build's flags (label toolchain) build the tree
        # again and look at the build alone: a fault in the programs or the
        # console layer cannot show there; a fault in the build's own files is
        # looked for there first.
        label = self.build_kind["label"]
        excluded = ["-LE", self.build_kind["exclude_label"]] if "exclude_label" in self.build_kind else []
        selections = [["-L", label] + excluded]
        if behaviour_only or mutant and mutant["file"].startswith(BEHAVIOUR_ONLY):
            selections = [["-L", label, "-LE", "toolchain"]]
        elif mutant and label == "native":
            selections = [["-L", "toolchain"], ["-L", label, "-LE", "toolchain"]]
        # And before them the tests that killed this file's earlier mutants
        # in this build: a fault is most often seen where its neighbour was.
        seen_by = KILLERS.get((mutant["file"], self.build_name), set()) if mutant else set()
        if seen_by:
            selections.insert(0, ["-I", "0,0,0," + ",".join(sorted(seen_by))])
        if mutant and "killed_by" in mutant:
            selections.insert(0, ["-R", "^" + re.sub(r"([][\\^$.|?*+()])", r"\\\1", mutant["killed_by"]) + "$"])
        return all(run_logged(["ctest", "--test-dir", str(self.build)] + selection
                              + ["--timeout", str(self.args.timeout), "--stop-on-failure",
                                 "-j", str(jobs or self.args.jobs)],
                              self.dir, self.log)
                   for selection in selections)

    def suites_skipped(self):
        """True when the build lists the suites of its own tools as skipped: they are missing here."""
        if "tools" not in self.build_kind:
            return False
        listing = subprocess.run(["ctest", "--test-dir", str(self.build), "-N", "-L", self.build_kind["label"]],
                                 capture_output=True, text=True).stdout
        if "suite" in self.build_kind:
            return re.search(rf"#\d+: {re.escape(self.build_kind['suite'])} suite skipped", listing) is not None
        return "suite skipped" in listing

    def try_mutant(self, mutant):
        path = self.src / mutant["file"]
        original = path.read_text(encoding="latin-1")
        if original.count(mutant["text"]) != 1:
            return "not applicable", None
        path.write_text(original.replace(mutant["text"], mutant["replacement"]), encoding="latin-1")
        try:
            if not self.compile():
                return "not compiling", None
            if self.suite_passes(mutant):
                return "survived", None
            failed = self.build / "Testing" / "Temporary" / "LastTestsFailed.log"
            tests = [line.split(":", 1) for line in failed.read_text().splitlines() if ":" in line]
            with KILLERS_LOCK:
                KILLERS.setdefault((mutant["file"], self.build_name), set()).update(number for number, _ in tests)
            return "killed", tests[0][1] if tests else None
        finally:
            path.write_text(original, encoding="latin-1")


def write_killers(mutants, killers):
    """Writes each killed mutant's first failing test into KILLED_BY, keeping the others' entries."""
    known = json.loads(KILLED_BY.read_text()) if KILLED_BY.exists() else {}
    known.update({mutant_key(m): killers[m["number"]] for m in mutants if m["number"] in killers})
    KILLED_BY.write_text(json.dumps(dict(sorted(known.items())), indent=0, ensure_ascii=False) + "\n")


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--workers", type=int, default=4, help="copies built and tested side by side (4)")
    parser.add_argument("--jobs", type=int, default=2,
                        help="tests each worker runs at once (2); most of a test is waiting, not computing")
    parser.add_argument("--timeout", type=int, default=60, help="seconds each test may take (60)")
    parser.add_argument("--target", type=float, default=95.0, help="per cent of the mutants run to kill (95)")
    parser.add_argument("--file", action="append", help="only the mutants of this file (may be repeated)")
    parser.add_argument("--build", action="append", choices=sorted(BUILDS),
                        help="only the mutants run against this build's suites (may be repeated)")
    parser.add_argument("--sample", type=int, default=1, metavar="N",
                        help="only every Nth mutant of each file, the first included: a fixed part that covers every file")
    parser.add_argument("--list", action="store_true", help="list the mutants and stop")
    parser.add_argument("--write-killers", action="store_true",
                        help="write each killed mutant's first failing test into killed_by.json")
    parser.add_argument("--dir", default=str(ROOT / "build" / "mutation"), help="where the copies go")
    args = parser.parse_args()

    mutants = load_mutants(MUTANTS)
    if args.file:
        mutants = [m for m in mutants if m["file"] in args.file]
    if args.build:
        mutants = [m for m in mutants if m["build"] in args.build]
    if args.sample > 1:
        position = {}
        sampled = []
        for m in mutants:
            key = (m["file"], m["build"])
            index = position[key] = position.get(key, -1) + 1
            if index % args.sample == 0:
                sampled.append(m)
        mutants = sampled
    if args.list:
        for m in mutants:
            mark = " (equivalent)" if "equivalent" in m else ""
            build = "" if m["build"] == "native" else f" [{m['build']}]"
            print(f"{m['number']:3}  {m['file']}{build}: {m['fault']}{mark}")
        return 0

    # The sources the copies are made of, fixed now: the working tree's tracked
    # files as they stand, in a commit of their own when they differ from HEAD.
    commit = subprocess.run(["git", "stash", "create"], cwd=ROOT, capture_output=True, text=True,
                            check=True).stdout.strip() or "HEAD"
    commit = subprocess.run(["git", "rev-parse", "--verify", commit + "^{commit}"], cwd=ROOT, capture_output=True,
                            text=True, check=True).stdout.strip()
    print(f"copies made from {commit}", flush=True)

    # The mutants' texts, checked against those sources before anything is built.
    def text_at_commit(name):
        shown = subprocess.run(["git", "show", f"{commit}:{name}"], cwd=ROOT, capture_output=True)
        return shown.stdout.decode("latin-1") if shown.returncode == 0 else ""

    texts = {name: text_at_commit(name) for name in {m["file"] for m in mutants}}
    missing = [m for m in mutants if texts[m["file"]].count(m["text"]) != 1]
    for m in missing:
        print(f"not applicable: mutant {m['number']} ({m['file']}: {m['fault']}): its text is not in the file once")

    base = pathlib.Path(args.dir)
    if CCACHE:
        # Paths below the copies' folder are hashed relative to it, so that the copies share entries.
        os.environ.update(CCACHE_DIR=str(base / "compile-cache"), CCACHE_BASEDIR=str(base))
    started = time.monotonic()
    results = {}
    killers = {}
    lock = threading.Lock()
    to_run_count = sum(1 for m in mutants if "equivalent" not in m and m not in missing)

    def work(worker, to_run):
        while True:
            try:
                m = to_run.get_nowait()
            except queue.Empty:
                return
            began = time.monotonic()
            outcome, killer = worker.try_mutant(m)
            with lock:
                results[m["number"]] = outcome
                if killer:
                    killers[m["number"]] = killer
                stale = (" (not by the test killed_by.json names)"
                         if killer and m.get("killed_by", killer) != killer else "")
                print(f"{len(results):3}/{to_run_count}  {outcome:14} {m['number']:3} {time.monotonic() - began:4.0f} s"
                      f"  {m['file']}: {m['fault']}{stale}", flush=True)

    # One build after the other, in the same copies.
    copies = [Worker(i, base, args) for i in range(max(1, args.workers))]
    for build, kind in BUILDS.items():
        own = [m for m in mutants if m["build"] == build and "equivalent" not in m and m not in missing]
        if not own:
            continue
        # Setting a copy up costs more than running a few mutants in it: a copy for every three.
        count = max(1, min(args.workers, kind["workers"] or args.workers, -(-len(own) // 3)))
        workers = copies[:count]
        began = time.monotonic()
        # The first copy alone, with every worker's jobs, and then the others (with ccache, from its compiles).
        with concurrent.futures.ThreadPoolExecutor(len(workers)) as pool:
            if not (workers[0].set_up(commit, build, args.workers)
                    and all(pool.map(lambda w: w.set_up(commit, build), workers[1:]))):
                print(f"the unmutated tree does not build ({build}); see {base}/worker-*/log.txt")
                return 1
        if workers[0].suites_skipped():
            print(f"the {build} suites are skipped here, without {kind['tools']}; "
                  f"leave their mutants out by naming the other builds with --build")
            return 1
        # The unmutated suite, as far as these mutants use it, with every worker's jobs: the others wait.
        if not workers[0].suite_passes(jobs=args.jobs * args.workers,
                                       behaviour_only=all(m["file"].startswith(BEHAVIOUR_ONLY) for m in own)):
            print(f"the unmutated suite fails ({build}); see {workers[0].log}")
            return 1
        print(f"{build}: {len(workers)} copies built and the unmutated suite passed"
              f" in {time.monotonic() - began:.0f} s", flush=True)
        # The build's own files' mutants first: one that changes every file's
        # flags builds the whole tree again, and the code's quick ones fill in behind it.
        to_run = queue.Queue()
        for m in sorted(own, key=lambda m: m["file"].startswith(BEHAVIOUR_ONLY)):
            to_run.put(m)
        threads = [threading.Thread(target=work, args=(w, to_run)) for w in workers]
        for t in threads:
            t.start()
        for t in threads:
            t.join()

    print()
    by_file = {}
    for m in mutants:
        outcome = "equivalent" if "equivalent" in m else results.get(m["number"], "not applicable")
        by_file.setdefault(m["file"], {}).setdefault(outcome, 0)
        by_file[m["file"]][outcome] += 1
    kinds = ["killed", "survived", "not compiling", "not applicable", "equivalent"]
    print(f"{'file':40}" + "".join(f"{k:>16}" for k in kinds))
    for name, counts in by_file.items():
        print(f"{name:40}" + "".join(f"{counts.get(k, 0):>16}" for k in kinds))
    survivors = [m for m in mutants if results.get(m["number"]) == "survived"]
    if survivors:
        print("\nsurvived:")
        for m in survivors:
            print(f"  {m['number']:3} {m['file']}: {m['fault']}")
    killed = sum(1 for r in results.values() if r == "killed")
    counted = killed + len(survivors)
    share = 100.0 * killed / counted if counted else 0.0
    if args.write_killers:
        write_killers(mutants, killers)
    print(f"\n{time.monotonic() - started:.0f} s with {args.workers} workers")
    print(f"mutants: {killed}/{counted} killed ({share:.1f} %)")
    return 0 if share >= args.target and not missing else 1


if __name__ == "__main__":
    sys.exit(main())
