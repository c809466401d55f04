"""What a search costs from Python: Model.reach against kelvo-reach with the
same options on a few models, and the rate at which Model.successors steps
through a zone graph from Python.

    PYTHONPATH=build/release/python python3 python/bench/model_reach.py [build/release]

For each row: the best of five runs, taken in turn, of kelvo-reach (its RUNNING_TIME_SECONDS,
the search alone, and the wall time of the process, load included) and of
Model.load + reach (the search's RUNNING_TIME_SECONDS, and the wall time of
both calls), with the ratios Python / command line. Then a breadth-first
search written in Python over initial() and successors(), in states per
second. Not a test: the figures depend on the machine and its load.
"""

import json
import os
import subprocess
import sys
import tempfile
import time

from kelvo import Model

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..")
MODELS = os.path.join(ROOT, "examples", "models")


def generated(script, n):
    text = subprocess.run([sys.executable, os.path.join(MODELS, script), str(n)], capture_output=True, text=True,
                          check=True).stdout
    f = tempfile.NamedTemporaryFile("w", suffix=".tck", delete=False)
    f.write(text)
    f.close()
    return f.name


def rows():
    return [
        ("fischer 10", generated("fischer.py", 10), [], {}),
        ("fischer 9 -c alu", generated("fischer.py", 9), ["-c", "alu"], {"cover": "alu"}),
        ("csmacd 12", generated("csmacd.py", 12), [], {}),
        ("critical_region 5", generated("critical_region.py", 5), ["-s", "dfs"], {"search": "dfs"}),
    ]


def best_of(f, g, times=5):
    """The best of times runs of f and of g, taken in turn (so that a change
    of the machine's load touches both alike)."""
    fs, gs = [], []
    for _ in range(times):
        fs.append(f())
        gs.append(g())
    return min(fs, key=lambda r: r[1]), min(gs, key=lambda r: r[1])


def main():
    build = sys.argv[1] if len(sys.argv) > 1 else os.path.join(ROOT, "build", "release")
    reach = os.path.join(build, "checker", "kelvo-reach")
    print("%-18s %10s %10s %7s %10s %10s %7s" % ("row", "cli s", "py s", "ratio", "cli wall", "py wall", "ratio"))
    paths = []
    for name, path, args, kwargs in rows():
        paths.append(path)

        def cli():
            t0 = time.perf_counter()
            out = subprocess.run([reach, "--quiet", "--json", *args, path], capture_output=True, text=True).stdout
            wall = time.perf_counter() - t0
            return json.loads(out)["RUNNING_TIME_SECONDS"], wall

        def py():
            t0 = time.perf_counter()
            r = Model.load(path).reach(trace=False, **kwargs)
            wall = time.perf_counter() - t0
            return r.stats["RUNNING_TIME_SECONDS"], wall

        c, p = best_of(cli, py)
        print("%-18s %10.3f %10.3f %7.3f %10.3f %10.3f %7.3f" % (name, c[0], p[0], p[0] / c[0], c[1], p[1],
                                                                 p[1] / c[1]))

    # Stepping from Python: a breadth-first search over the symbolic states.
    m = Model.load(os.path.join(MODELS, "fischer_6.tck"))
    t0 = time.perf_counter()
    seen = set(m.initial())
    frontier = list(seen)
    steps = 0
    while frontier:
        new = []
        for s in frontier:
            for _, t in m.successors(s):
                steps += 1
                if t not in seen:
                    seen.add(t)
                    new.append(t)
        frontier = new
    elapsed = time.perf_counter() - t0
    print("successors from Python: %d states, %d successors in %.3f s: %.0f states/s, %.0f successors/s" % (
        len(seen), steps, elapsed, len(seen) / elapsed, steps / elapsed))
    for p in paths:
        os.unlink(p)


if __name__ == "__main__":
    main()
