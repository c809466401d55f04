"""What a search costs from Python: Model.reach against kelvo-reach with the
same options on rows of the reachability table, and the rate at which
Model.successors steps through a zone graph from Python.

    PYTHONPATH=build/release/python /usr/bin/python3 python/bench/model_reach.py \
        [--build build/release] [--repeat 5] [--only fischer]

Every row searches for the labels of the model's '#labels=' line with the
options given, both ways: kelvo-reach --json (its RUNNING_TIME_SECONDS, the
search alone, and the wall time of the process: start, load, search, report)
and Model.load(path).reach(...) in this process (the search's
RUNNING_TIME_SECONDS, and the wall time of both calls). The two are run in
turn, repeat times each, so that a change of the machine's load touches both
alike, and the fastest of each counts. Per row: those times and the ratios
Python / command line; the geometric means of the ratios close the table.
The counts of the two must agree (a row where they do not says so).

Then a breadth-first search written in Python over initial() and
successors(): the states it meets and the successors it is given per second,
with the share of the time spent inside successors() itself; and the memory
that a Result keeps, with and without a trace.

Not a test: nothing is asserted, and the figures depend on the machine and
its load (run it with nothing else busy, or pinned: taskset -c 8-11 ...).
"""

import argparse
import json
import math
import os
import subprocess
import sys
import tempfile
import time

from kelvo import Model

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..")
MODELS = os.path.join(ROOT, "examples", "models")

# (generator of examples/models, N, [(name of the options, kelvo-reach's
# arguments, reach()'s keywords)]).
INCLUSION = ("inclusion", [], {})
ALU = ("-c alu", ["-c", "alu"], {"cover": "alu"})
DFS = ("-s dfs", ["-s", "dfs"], {"search": "dfs"})
TABLE = [
    ("fischer", 9, [INCLUSION, ALU, DFS]),
    ("fischer", 10, [INCLUSION, ALU, ("--trace", ["--trace"], {"trace": True}),
                     ("-j 4", ["-j", "4"], {"threads": 4})]),
    ("csmacd", 11, [INCLUSION, ALU]),
    ("csmacd", 12, [INCLUSION]),
    ("critical_region", 5, [INCLUSION, ALU, DFS]),
    ("dining_philosophers", 7, [INCLUSION, ALU, DFS]),
    ("fddi", 12, [INCLUSION, DFS]),
    ("fddi", 14, [INCLUSION, ALU]),
]
# The counts both ways must agree on (not those of -j, which vary).
COUNTS = ("REACHABLE", "VISITED_STATES", "STORED_STATES", "COVERED_STATES", "VISITED_TRANSITIONS",
          "DISCRETE_STATES")


def generated(script, n, folder):
    """The model that examples/models/script writes for n, in folder, and
    the labels of its '#labels=' line (as -l takes them)."""
    text = subprocess.run([sys.executable, os.path.join(MODELS, script + ".py"), str(n)], capture_output=True,
                          text=True, check=True).stdout
    path = os.path.join(folder, "%s_%d.tck" % (script, n))
    with open(path, "w") as f:
        f.write(text)
    labels = ""
    for line in text.splitlines():
        if line.startswith("#labels="):
            labels = line[len("#labels="):].replace(":", ",")
    return path, labels


def geomean(values):
    return math.exp(sum(math.log(v) for v in values) / len(values)) if values else float("nan")


def stepping_rate(path):
    """A breadth-first search over initial() and successors() from Python:
    (states, successors, seconds in all, seconds inside successors())."""
    m = Model.load(path)
    start = time.perf_counter()
    seen = set(m.initial())
    frontier = list(seen)
    steps = 0
    inside = 0.0
    while frontier:
        new = []
        for s in frontier:
            t0 = time.perf_counter()
            next_states = m.successors(s)
            inside += time.perf_counter() - t0
            for _, t in next_states:
                steps += 1
                if t not in seen:
                    seen.add(t)
                    new.append(t)
        frontier = new
    return len(seen), steps, time.perf_counter() - start, inside


def kept_kib(path, trace, count=50):
    """The resident memory that each of count Results of path keeps, in KiB."""
    def resident():
        with open("/proc/self/statm") as f:
            return int(f.read().split()[1]) * os.sysconf("SC_PAGE_SIZE") / 1024
    m = Model.load(path)
    m.reach(trace=trace)  # the first search's growth of the heap is not the Result's
    before = resident()
    kept = [m.reach(trace=trace) for _ in range(count)]
    after = resident()
    del kept
    return (after - before) / count


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--build", default=os.path.join(ROOT, "build", "release"))
    parser.add_argument("--repeat", type=int, default=5)
    parser.add_argument("--only", default="", help="rows whose model name contains this")
    args = parser.parse_args()
    reach = os.path.join(args.build, "checker", "kelvo-reach")
    print("load average %.2f %.2f %.2f, cores %s, best of %d" % (
        *os.getloadavg(), ",".join(map(str, sorted(os.sched_getaffinity(0)))), args.repeat))
    print("%-26s %9s %9s %7s %9s %9s %7s" % ("row", "cli s", "py s", "ratio", "cli wall", "py wall", "ratio"))
    search_ratios, wall_ratios, disagree = [], [], []
    with tempfile.TemporaryDirectory() as folder:
        for script, n, configurations in TABLE:
            if args.only not in script:
                continue
            path, labels = generated(script, n, folder)
            for name, cli_args, kwargs in configurations:
                cli_cmd = [reach, "--quiet", "--json", *(["-l", labels] if labels else []), *cli_args, path]
                kwargs = dict({"trace": False}, **kwargs)
                cli_runs, py_runs = [], []
                for _ in range(args.repeat):
                    t0 = time.perf_counter()
                    out = subprocess.run(cli_cmd, capture_output=True, text=True)
                    wall = time.perf_counter() - t0
                    cli = json.loads(out.stdout)
                    cli_runs.append((cli["RUNNING_TIME_SECONDS"], wall, cli))

                    t0 = time.perf_counter()
                    r = Model.load(path).reach(labels or None, **kwargs)
                    wall = time.perf_counter() - t0
                    stats = r.stats
                    del r
                    py_runs.append((stats["RUNNING_TIME_SECONDS"], wall, stats))
                c_search, c_wall = min(x[0] for x in cli_runs), min(x[1] for x in cli_runs)
                p_search, p_wall = min(x[0] for x in py_runs), min(x[1] for x in py_runs)
                row = "%s %d %s" % (script, n, name)
                search_ratios.append(p_search / c_search)
                wall_ratios.append(p_wall / c_wall)
                note = ""
                if "-j" not in cli_args and any(cli_runs[0][2][k] != py_runs[0][2][k] for k in COUNTS):
                    note = "  counts differ"
                    disagree.append(row)
                print("%-26s %9.3f %9.3f %7.3f %9.3f %9.3f %7.3f%s" % (
                    row, c_search, p_search, p_search / c_search, c_wall, p_wall, p_wall / c_wall, note))
                sys.stdout.flush()
        print("%-26s %9s %9s %7.3f %9s %9s %7.3f" % ("geometric mean", "", "", geomean(search_ratios), "", "",
                                                     geomean(wall_ratios)))
        if disagree:
            print("counts differ: " + ", ".join(disagree))

        path, _ = generated("fischer", 7, folder)
        states, steps, elapsed, inside = stepping_rate(path)
        print("successors from Python (fischer 7): %d states, %d successors in %.3f s: %.0f states/s, "
              "%.0f successors/s; inside successors(): %.3f s, %.0f successors/s" % (
                  states, steps, elapsed, states / elapsed, steps / elapsed, inside, steps / inside))
        print("memory a Result keeps (fischer 7, resident memory over 50 results kept): %.0f KiB without a "
              "trace, %.0f KiB with one" % (kept_kib(path, False), kept_kib(path, True)))
    print("load average after: %.2f %.2f %.2f" % os.getloadavg())


if __name__ == "__main__":
    main()
