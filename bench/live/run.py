#!/usr/bin/python3
"""Liveness table: kelvo-live against the peer's tck-liveness, in one run.

Builds the release kelvo-live (build/release of the source tree) unless
--live names a program to use, generates each model with the scripts of
examples/models, and runs both checkers on it for a Buchi property that
holds and one that fails (see examples/models/README.md, "Liveness
properties"), with the nested search (kelvo-live -a ndfs, tck-liveness -a
ndfs) and the SCC search (kelvo-live -a scc, tck-liveness -a couvscc), both
with their default abstraction, LU+ with local clock bounds. Each row gives
the verdicts (which must agree), visited states, the search's running time
and peak resident memory of both, and the ratio of the peer's time over
kelvo-live's; the end gives the geometric mean and the least of the ratios.

The failing SCC property asks for two labels of an observer added to the
model, a process that moves once from `before` to `after`: no cycle visits
both, so both checkers explore the whole graph.

Not a test: nothing is asserted. Times are each checker's own running time
of the search (RUNNING_TIME_SECONDS; the fastest of --repeat runs for runs
under a second). The peer is found at --peer, else $TCK_LIVENESS, else where
/work/shared/peers/tchecker/build.sh puts it; without it only kelvo-live's
columns are filled.
"""

import argparse
import math
import os
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
from common import build, fastest, read_stats  # noqa: E402

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
MODELS = os.path.join(ROOT, "examples", "models")
DEFAULT_PEER = "/tmp/kelvo-peers/tchecker/build/src/tck-liveness"

# Family, generator, sizes (those where the failing properties take the peer
# from a tenth of a second to tens of seconds here), the property that holds
# (one label, %d the size: "the last process enters its critical section
# infinitely often" and the like; the search order reaches it after the
# other processes' moves), the nested search's property that fails (two
# labels in one state, which the model never has).
FAMILIES = [
    ("fischer", "fischer.py", [7, 8, 9], "cs%d", "cs1,cs2"),
    ("csmacd", "csmacd.py", [5, 6, 7], "transm%d", "bus_idle,transm1"),
    ("train_gate", "train_gate.py", [7, 8], "cross%d", "cross1,cross2"),
    ("fddi", "fddi.py", [8, 10], "tx%d", "tx1,tx2"),
    ("critical_region", "critical_region.py", [3, 4], "cs%d", "cs1,cs2"),
    ("dining_philosophers", "dining_philosophers.py", [5, 6], "eat%d", "eat1,eat2"),
]

OBSERVER = """event:observer_switch
process:Observer
location:Observer:before{initial: : labels:before}
location:Observer:after{labels:after}
edge:Observer:before:after:observer_switch
"""
SCC_FAILS = "before,after"


def generate(script, n, folder):
    path = os.path.join(folder, "%s_%d.tck" % (script[:-3], n))
    with open(path, "w") as out:
        subprocess.run([sys.executable, os.path.join(MODELS, script), str(n)], stdout=out, check=True)
    observed = path[:-4] + "_observer.tck"
    with open(path) as f, open(observed, "w") as out:
        out.write(f.read() + OBSERVER)
    return path, observed


def run(cmd, timeout):
    """Runs cmd; returns its KEY value pairs, or None and the reason."""
    # Linux keeps a process's peak resident size across exec, so a program
    # started straight from here would report this interpreter's as its own
    # floor: a small shell in between starts it afresh.
    try:
        out = subprocess.run(["/bin/sh", "-c", '"$0" "$@"; exit $?'] + cmd, stdout=subprocess.PIPE,
                             stderr=subprocess.PIPE, universal_newlines=True, timeout=timeout)
    except subprocess.TimeoutExpired:
        return None, "timeout"
    stats = read_stats(out.stdout)
    if "CYCLE" not in stats or "RUNNING_TIME_SECONDS" not in stats:
        return None, (out.stderr.strip().splitlines() or ["exit status %d" % out.returncode])[0]
    return stats, None


def fastest_run(cmd, timeout, repeat):
    """The fastest of up to repeat runs by the search's own running time."""
    return fastest(lambda: run(cmd, timeout), repeat, lambda result: float(result[0]["RUNNING_TIME_SECONDS"]))


def mib(kib):
    return "%.1f" % (int(kib) / 1024.0)


def main():
    p = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    p.add_argument("--live", help="the kelvo-live program (default: build it)")
    p.add_argument("--peer", help="the peer's tck-liveness (default: $TCK_LIVENESS or %s)" % DEFAULT_PEER)
    p.add_argument("--jobs", type=int, default=min(8, os.cpu_count() or 2), help="build jobs")
    p.add_argument("--family", action="append", help="only this family (repeatable)")
    p.add_argument("--max-n", type=int, default=None, help="skip sizes above this")
    p.add_argument("--timeout", type=float, default=120, help="seconds per run (default 120)")
    p.add_argument("--repeat", type=int, default=3,
                   help="runs under a second are repeated this often, the fastest counts (default 3)")
    args = p.parse_args()

    live = args.live or build("kelvo-live", "liveness", args.jobs)
    peer = args.peer or os.environ.get("TCK_LIVENESS") or DEFAULT_PEER
    if not os.access(peer, os.X_OK):
        print("(tck-liveness not found at %s: the peer's columns are left empty)\n" % peer)
        peer = None

    head = ("| model | N | algorithm | property | verdict | visited | time (s) | memory (MiB) "
            "| peer verdict | peer visited | peer time (s) | peer memory (MiB) | time ratio |")
    print(head)
    print("|" + "---|" * (head.count("|") - 1))
    ratios, disagreements = [], 0
    with tempfile.TemporaryDirectory() as folder:
        for family, script, sizes, holds, fails in FAMILIES:
            if args.family and family not in args.family:
                continue
            for n in sizes:
                if args.max_n is not None and n > args.max_n:
                    continue
                model, observed = generate(script, n, folder)
                holds_n = holds % n
                rows = [("ndfs", "ndfs", holds_n, model), ("ndfs", "ndfs", fails, model),
                        ("scc", "couvscc", holds_n, model), ("scc", "couvscc", SCC_FAILS, observed)]
                for ours, theirs, labels, path in rows:
                    mine, problem = fastest_run([live, "--quiet", "-a", ours, "-l", labels, path], args.timeout,
                                            args.repeat)
                    cells = ["%s" % family, "%d" % n, ours, labels]
                    if mine is None:
                        cells += [problem, "", "", ""]
                    else:
                        cells += [mine["CYCLE"], "{:,}".format(int(mine["VISITED_STATES"])),
                                  "%.4f" % float(mine["RUNNING_TIME_SECONDS"]), mib(mine["MEMORY_MAX_RSS"])]
                    ratio = ""
                    if peer:
                        other, problem = fastest_run([peer, "-a", theirs, "-l", labels, path], args.timeout,
                                                 args.repeat)
                        if other is None:
                            cells += [problem, "", "", ""]
                        else:
                            visited = other.get("VISITED_STATES_TOTAL", other.get("VISITED_STATES", "0"))
                            cells += [other["CYCLE"], "{:,}".format(int(visited)),
                                      "%.4f" % float(other["RUNNING_TIME_SECONDS"]),
                                      mib(other.get("MEMORY_MAX_RSS", 0))]
                            if mine is not None:
                                if mine["CYCLE"] != other["CYCLE"]:
                                    disagreements += 1
                                    cells[4] += " (DIFFERS)"
                                a, b = float(mine["RUNNING_TIME_SECONDS"]), float(other["RUNNING_TIME_SECONDS"])
                                if a > 0 and b > 0:
                                    ratios.append(b / a)
                                    ratio = "%.1f" % (b / a)
                    else:
                        cells += ["", "", "", ""]
                    print("| " + " | ".join(cells + [ratio]) + " |")
                    sys.stdout.flush()
    print("\ntime ratio: the peer's running time over kelvo-live's (above 1: kelvo-live is faster).")
    if ratios:
        geomean = math.exp(sum(math.log(r) for r in ratios) / len(ratios))
        print("geometric mean of the time ratios: %.1f over %d rows; least %.1f; verdicts that differ: %d"
              % (geomean, len(ratios), min(ratios), disagreements))


if __name__ == "__main__":
    main()
