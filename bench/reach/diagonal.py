#!/usr/bin/python3
"""The diagonal family: kelvo-reach on models with diagonal constraints.

The peer checker refuses every model with a diagonal constraint (the table
shows its message on the first model), so these rows are kelvo-reach's
alone. For each model of examples/models/diagonal.py, runs in the same run:

  - "split LU+": kelvo-reach's default (-e LU+ -c inclusion -s bfs), which
    splits the zones along the diagonal constraints before extrapolating;
  - "split M": the same with -e M;
  - "exact": -e none, the zone graph without extrapolation (and unsplit),
    the only search kelvo-reach offered for these models before; it may
    not end (--timeout).

Per row: the verdict, visited and stored symbolic states, the wall-clock
time of the process (the fastest of --repeat runs under a second), the
peak resident memory, and the ratios split / exact of visited states and
of time (below 1: the split search is smaller or faster). The verdicts must
agree where the exact search ends; the job shop's is also the one its
generator works out (reachable exactly at the shortest makespan), and
small/diagonal_drift.tck is the model where the exact search has no end.

Not a test: nothing is asserted.
"""

import argparse
import os
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from run import MODELS, ROOT, build_ours, find_peer, measure, number  # noqa: E402

# Name, generator arguments (None: a shipped file of examples/models).
CASES = [
    ("fischer", ["3"]),
    ("fischer", ["4"]),
    ("fischer", ["5"]),
    ("fischer broken", ["4", "-k", "1", "-d", "2"]),
    ("jobshop", ["--family", "jobshop", "3"]),
    ("jobshop", ["--family", "jobshop", "3", "-H", "7"]),
    ("jobshop", ["--family", "jobshop", "3", "-G", "3"]),
    ("jobshop", ["--family", "jobshop", "3", "-T", "2", "-M", "3"]),
    ("jobshop", ["--family", "jobshop", "2", "-T", "4", "-M", "3"]),
    ("drift", None),
]

CONFIGS = [("split LU+", ["-e", "LU+", "-c", "inclusion", "-s", "bfs"]),
           ("split M", ["-e", "M", "-c", "inclusion", "-s", "bfs"]),
           ("exact", ["-e", "none", "-c", "inclusion", "-s", "bfs"])]


def model_file(name, words, folder):
    if words is None:
        return os.path.join(MODELS, "small", "diagonal_drift.tck"), "bad"
    path = os.path.join(folder, "diagonal_%s.tck" % "_".join(w.lstrip("-") for w in words))
    with open(path, "w") as out:
        subprocess.run([sys.executable, os.path.join(MODELS, "diagonal.py")] + words, stdout=out, check=True)
    with open(path) as f:
        first = f.readline().strip()
    return path, first[len("#labels="):].replace(":", ",") if first.startswith("#labels=") else ""


def main():
    p = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    p.add_argument("--reach", help="the kelvo-reach program (default: build it)")
    p.add_argument("--peer", help="the folder of the peer's tck-reach (default: build it)")
    p.add_argument("--no-peer", action="store_true", help="do not show the peer's refusal")
    p.add_argument("--jobs", type=int, default=8, help="build jobs (default 8)")
    p.add_argument("--timeout", type=float, default=60, help="seconds per run (default 60)")
    p.add_argument("--repeat", type=int, default=3, help="runs under a second: the fastest of this many")
    args = p.parse_args()
    program = args.reach or build_ours(args.jobs)
    peer_folder, why = find_peer(args)
    print("machine: %d cores, load average %.1f at the start" % (os.cpu_count() or 0, os.getloadavg()[0]))
    head = ("| model | arguments | search | verdict | visited | stored | time (s) | MiB "
            "| visited split/exact | time split/exact |")
    with tempfile.TemporaryDirectory() as folder:
        if peer_folder:
            model, labels = model_file(*CASES[0], folder)
            out = subprocess.run([os.path.join(peer_folder, "tck-reach"), "-a", "covreach", "-l", labels, model],
                                 stdout=subprocess.PIPE, stderr=subprocess.STDOUT, universal_newlines=True)
            said = (out.stdout.strip().splitlines() or ["(nothing)"])[-1][:140]
            print("peer on %s %s: exit status %d, %s" % (CASES[0][0], " ".join(CASES[0][1]), out.returncode, said))
        else:
            print("peer: not run (%s)" % why)
        print()
        print(head)
        print("|" + "---|" * (head.count("|") - 1))
        for name, words in CASES:
            model, labels = model_file(name, words, folder)
            goal = ["-l", labels] if labels else []
            results = [(c, measure([program, "--quiet"] + o + goal + [model], args.timeout, args.repeat))
                       for c, o in CONFIGS]
            exact = results[-1][1]
            for config, r in results:
                shown = " ".join(words) if words else "small/diagonal_drift.tck"
                if r[0] is None:
                    print("| %s | %s | %s | %s | | | | | | |" % (name, shown, config, r[1]))
                    continue
                stats, seconds, peak = r
                verdict = "reachable" if stats.get("REACHABLE") == "true" else "not reachable"
                ratio_v = ratio_t = ""
                if config != "exact" and exact[0] is not None:
                    if exact[0].get("REACHABLE") != stats.get("REACHABLE"):
                        verdict += " (VERDICT DIFFERS from exact)"
                    ratio_v = "%.3f" % (int(stats["VISITED_STATES"]) / max(1, int(exact[0]["VISITED_STATES"])))
                    ratio_t = "%.3f" % (seconds / exact[1]) if exact[1] > 0 else ""
                print("| %s | %s | %s | %s | %s | %s | %.3f | %.1f | %s | %s |"
                      % (name, shown, config, verdict, number(stats, "VISITED_STATES"),
                         number(stats, "STORED_STATES"), seconds, peak / 1024.0, ratio_v, ratio_t))
                sys.stdout.flush()
    print("\ntime: wall clock of the whole process (reading the model included); memory: peak resident size.")


if __name__ == "__main__":
    main()
