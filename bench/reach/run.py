#!/usr/bin/python3
"""Reachability table: kelvo-reach on the generated benchmark families.

Builds the release kelvo-reach and examples/fischer (build/release of the
source tree) unless --reach and --fischer name programs to use, generates
each model with the scripts of examples/models, and prints one row per
model and configuration: the verdict, visited and stored symbolic states,
the running time, states visited per second and the peak resident memory,
all from kelvo-reach's own KEY value output. The configurations are LU+
extrapolation with local clock bounds, covering by inclusion in one stored
zone (the defaults), and covering by aLU subsumption with the same local
LU bounds (-c alu, which leaves the zones unextrapolated) when the build
offers it. For Fischer the table also gives examples/fischer --lu
--dbm-inclusion, which explores the same states, timed in the same run.

Not a test: nothing is asserted. Times are kelvo-reach's own running time
(the fastest of --repeat runs for the runs under a second).
"""

import argparse
import os
import re
import subprocess
import sys
import tempfile

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
MODELS = os.path.join(ROOT, "examples", "models")

# Family, generator, sizes: the ones asked for Fischer, CSMA/CD and FDDI,
# and for the others the sizes that take from a tenth of a second to tens of
# seconds here.
FAMILIES = [
    ("fischer", "fischer.py", [6, 7, 8, 9, 10]),
    ("csmacd", "csmacd.py", [4, 5, 6, 7, 8, 10, 12]),
    ("fddi", "fddi.py", [4, 5, 6, 7, 8, 10, 12, 14]),
    ("train_gate", "train_gate.py", [5, 6, 7, 8]),
    ("critical_region", "critical_region.py", [3, 4, 5]),
    ("dining_philosophers", "dining_philosophers.py", [5, 6, 7]),
]

CONFIGS = [("LU+ local, inclusion", ["-e", "LU+", "-c", "inclusion"]),
           ("aLU covering, local LU bounds", ["-e", "LU+", "-c", "alu"])]

PEER_NOTE = """\
Reference, NOT measured in this run: the peer checker's figures on this
machine, Fischer N = 7 (k = 2, d = 1), covering reachability, breadth first:
  ExtraLU+ with local clock bounds: 11,951 visited, 7,737 stored, 0.30-0.42 s
  ExtraM+ with local clock bounds: 444,865 visited, 223,903 stored, 91 s
(the peer is not installable here; these come from the task's description)."""


def build(jobs):
    build_dir = os.path.join(ROOT, "build", "release")
    subprocess.run(["cmake", "-S", ROOT, "-B", build_dir, "-G", "Ninja", "-DCMAKE_BUILD_TYPE=Release"],
                   check=True, stdout=subprocess.DEVNULL)
    subprocess.run(["cmake", "--build", build_dir, "-j", str(jobs), "--target", "kelvo-reach", "fischer"],
                   check=True, stdout=subprocess.DEVNULL)
    return os.path.join(build_dir, "checker", "kelvo-reach"), os.path.join(build_dir, "examples", "fischer")


def generate(script, n, folder):
    path = os.path.join(folder, "%s_%d.tck" % (script[:-3], n))
    with open(path, "w") as out:
        subprocess.run([sys.executable, os.path.join(MODELS, script), str(n)], stdout=out, check=True)
    with open(path) as f:
        first = f.readline().strip()
    labels = first[len("#labels="):].replace(":", ",") if first.startswith("#labels=") else ""
    return path, labels


def reach(program, options, model, labels, timeout):
    # Linux keeps a process's peak resident size across exec, so a program
    # started straight from here would report this interpreter's as its own
    # floor: a small shell in between starts it afresh.
    cmd = ["/bin/sh", "-c", '"$0" "$@"; exit $?', program, "--quiet"] + options
    cmd += (["-l", labels] if labels else []) + [model]
    try:
        out = subprocess.run(cmd, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                             universal_newlines=True, timeout=timeout)
    except subprocess.TimeoutExpired:
        return None, "timeout"
    stats = {}
    for line in out.stdout.splitlines():
        words = line.split()
        if len(words) == 2:
            stats[words[0]] = words[1]
    if out.returncode not in (0, 1) or "VISITED_STATES" not in stats:
        return None, (out.stderr.strip().splitlines() or ["exit status %d" % out.returncode])[0]
    return stats, None


def fastest(run, repeat):
    """The fastest of up to repeat runs of a short job (one run when it takes
    a second or more: the machine's noise matters less there)."""
    best = None
    for _ in range(repeat):
        result = run()
        if result[0] is None:
            return result
        if best is None or result[1] < best[1]:
            best = result
        if result[1] >= 1.0:
            break
    return best


def reach_timed(program, options, model, labels, timeout, repeat):
    def once():
        stats, problem = reach(program, options, model, labels, timeout)
        if stats is None:
            return None, problem
        return stats, float(stats["RUNNING_TIME_SECONDS"])
    return fastest(once, repeat)


def fischer_time(program, n, timeout, repeat):
    def once():
        try:
            out = subprocess.run([program, str(n), "--lu", "--dbm-inclusion", "--quiet"],
                                 stdout=subprocess.PIPE, universal_newlines=True, timeout=timeout)
        except subprocess.TimeoutExpired:
            return None, None
        m = re.search(r"time:\s*([0-9.]+) s", out.stdout)
        return (True, float(m.group(1))) if m else (None, None)
    return fastest(once, repeat)[1]


def main():
    p = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    p.add_argument("--reach", help="the kelvo-reach program (default: build it)")
    p.add_argument("--fischer", help="the examples/fischer program (default: build it)")
    p.add_argument("--jobs", type=int, default=os.cpu_count() or 2, help="build jobs")
    p.add_argument("--family", action="append", help="only this family (repeatable)")
    p.add_argument("--max-n", type=int, default=None, help="skip sizes above this")
    p.add_argument("--timeout", type=float, default=120, help="seconds per run (default 120)")
    p.add_argument("--repeat", type=int, default=3,
                   help="runs under a second are repeated this often, the fastest counts (default 3)")
    args = p.parse_args()

    program, fischer = args.reach, args.fischer
    if not program or not fischer:
        built_reach, built_fischer = build(args.jobs)
        program = program or built_reach
        fischer = fischer or built_fischer

    configs = list(CONFIGS)
    with tempfile.TemporaryDirectory() as folder:
        probe, labels = generate("fischer.py", 2, folder)
        if reach(program, ["-c", "alu"], probe, labels, args.timeout)[0] is None:
            configs = configs[:1]
            print("(-c alu is not available in this build: aLU rows left out)\n")

        head = "| model | N | configuration | verdict | visited | stored | time (s) | states/s | peak memory (MiB) | examples/fischer --lu (s) | ratio |"
        print(head)
        print("|" + "---|" * (head.count("|") - 1))
        for family, script, sizes in FAMILIES:
            if args.family and family not in args.family:
                continue
            for n in sizes:
                if args.max_n is not None and n > args.max_n:
                    continue
                model, labels = generate(script, n, folder)
                reference = fischer_time(fischer, n, args.timeout, args.repeat) if family == "fischer" else None
                for name, options in configs:
                    stats, seconds = reach_timed(program, options, model, labels, args.timeout, args.repeat)
                    if stats is None:
                        print("| %s | %d | %s | %s | | | | | | | |" % (family, n, name, seconds))
                        continue
                    visited = int(stats["VISITED_STATES"])
                    rate = "%.0f" % (visited / seconds) if seconds > 0 else "-"
                    ref = ratio = ""
                    if reference is not None and name == CONFIGS[0][0]:
                        ref = "%.3f" % reference
                        ratio = "%.2f" % (reference / seconds) if seconds > 0 else "-"
                    verdict = "reachable" if stats.get("REACHABLE") == "true" else "not reachable"
                    print("| %s | %d | %s | %s | %s | %s | %.3f | %s | %.1f | %s | %s |"
                          % (family, n, name, verdict, "{:,}".format(visited),
                             "{:,}".format(int(stats["STORED_STATES"])), seconds, rate,
                             int(stats.get("MEMORY_MAX_RSS", 0)) / 1024.0, ref, ratio))
                sys.stdout.flush()
    print("\nratio: examples/fischer's time over kelvo-reach's (above 1: kelvo-reach is faster).")
    print("Labels: the #labels line of each generated model (see examples/models/README.md).\n")
    print(PEER_NOTE)


if __name__ == "__main__":
    main()
