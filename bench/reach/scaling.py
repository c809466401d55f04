#!/usr/bin/python3
"""Scaling table of kelvo-reach -j N: the partitioned search on 1, 2, 4, 8
threads and every core, against one thread in the same run.

Builds the release kelvo-reach (build/release of the source tree) unless
--reach names a program. For every model (the generators of
examples/models, at sizes that take seconds on one thread) it runs
kelvo-reach -j N --all (the whole state space, so that every thread count
does the same work; --labels searches the model's '#labels=' instead) and
prints one row per thread count: the wall-clock time of the search
(RUNNING_TIME_SECONDS), the speed-up and the efficiency (speed-up / N)
against one thread, visited and stored symbolic states as ratios to one
thread's, the peak resident memory of the process (MEMORY_MAX_RSS), that
memory per stored state and its ratio to one thread's. Each run with N
threads is pinned to the first N cores the process may use (taskset; --no-pin
leaves the placement to the system), so that one thread runs on one core and
N threads do not share cores with each other (--cores picks the cores,
e.g. those that other programs on a shared machine leave alone). After each model a line gives
the run with 8 threads (or the most below 8) against the goals: speed-up at
least 6 (efficiency 0.75), the verdict of one thread, visited at most 1.2
times one thread's, memory per stored state no more than one thread's. The
head of the output gives the cores the process may use and the load average
before and after: the machine may be shared, and a loaded machine gives
lower speed-ups.

Not a test: nothing is asserted. --repeat runs each configuration several
times and keeps the fastest (3 by default).
"""

import argparse
import os
import subprocess
import sys
import tempfile

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
MODELS = os.path.join(ROOT, "examples", "models")

# Name, generator, its arguments: the sizes at which one thread stores at
# least 10^5 states or takes at least 2 s (fddi stores few states: its
# discrete states are few, its zones many).
DEFAULT_MODELS = [
    ("fischer 10", "fischer.py", ["10"]),
    ("fischer 11", "fischer.py", ["11"]),
    ("csmacd 12", "csmacd.py", ["12"]),
    ("csmacd 13", "csmacd.py", ["13"]),
    ("critical_region 6", "critical_region.py", ["6"]),
    ("dining_philosophers 8", "dining_philosophers.py", ["8"]),
    ("fddi 17", "fddi.py", ["17"]),
    ("train_gate 9", "train_gate.py", ["9"]),
]


def cores():
    return len(os.sched_getaffinity(0))


def pinned(threads, cores_list):
    """The taskset prefix that pins a run with threads threads to the first
    threads cores of cores_list."""
    return ["taskset", "-c", ",".join(str(c) for c in cores_list[:threads])]


def parse_cores(text):
    """The cores of a list such as 0-7 or 1,3,8-11."""
    out = []
    for part in text.split(","):
        lo, _, hi = part.partition("-")
        out.extend(range(int(lo), int(hi or lo) + 1))
    return out


def load():
    return " ".join("%.1f" % x for x in os.getloadavg())


def build_reach():
    build = os.path.join(ROOT, "build", "release")
    subprocess.run(["cmake", "-S", ROOT, "-B", build, "-G", "Ninja", "-DCMAKE_BUILD_TYPE=Release"],
                   check=True, stdout=subprocess.DEVNULL)
    subprocess.run(["cmake", "--build", build, "-j8", "--target", "kelvo-reach"], check=True,
                   stdout=subprocess.DEVNULL)
    return os.path.join(build, "checker", "kelvo-reach")


def labels_of(path):
    with open(path) as f:
        for line in f:
            if line.startswith("#labels="):
                return line.strip()[len("#labels="):]
    return ""


def run(reach, path, threads, labels, repeat, timeout, pin):
    best = None
    for _ in range(repeat):
        cmd = (pinned(threads, pin) if pin else []) + [reach, "--quiet", "-j", str(threads)]
        cmd += ["-l", labels] if labels else ["--all"]
        out = subprocess.run(cmd + [path], stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                             universal_newlines=True, timeout=timeout)
        if out.returncode not in (0, 1):
            raise RuntimeError("%s: exit status %d\n%s" % (" ".join(cmd + [path]), out.returncode, out.stderr))
        stats = dict(line.split(None, 1) for line in out.stdout.splitlines() if len(line.split(None, 1)) == 2)
        row = {"time": float(stats["RUNNING_TIME_SECONDS"]), "visited": int(stats["VISITED_STATES"]),
               "stored": int(stats["STORED_STATES"]), "rss": int(stats["MEMORY_MAX_RSS"]),
               "reachable": stats["REACHABLE"]}
        if best is None or row["time"] < best["time"]:
            best = row
    return best


def goals(name, one, rows):
    """Prints the run with 8 threads (or the most below 8) against the goals."""
    below = [t for t in rows if 1 < t <= 8]
    if one is None or not below:
        return
    t = max(below)
    r = rows[t]
    speed = one["time"] / r["time"] if r["time"] > 0 else float("nan")
    memory = (r["rss"] / max(r["stored"], 1)) / (one["rss"] / max(one["stored"], 1))
    checks = [("speed-up %.2f >= %.1f" % (speed, 0.75 * t), speed >= 0.75 * t),
              ("verdict %s" % r["reachable"], r["reachable"] == one["reachable"]),
              ("visited %.3f <= 1.2" % (r["visited"] / one["visited"]), r["visited"] <= 1.2 * one["visited"]),
              ("memory per stored %.2f <= 1" % memory, memory <= 1.0)]
    print("|   %s, %d threads: %s |" % (name, t, "; ".join(
        "%s %s" % (text, "holds" if ok else "MISSED") for text, ok in checks)))


def main():
    p = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    p.add_argument("--reach", help="the kelvo-reach program (default: build the release one)")
    p.add_argument("--threads", help="thread counts, comma-separated (default 1,2,4,8 and every core)")
    p.add_argument("--model", action="append", metavar="GENERATOR:N",
                   help="a model instead of the defaults, e.g. fischer:9 (repeatable)")
    p.add_argument("--labels", action="store_true", help="search the model's labels instead of --all")
    p.add_argument("--repeat", type=int, default=3, help="runs per configuration, fastest kept (default 3)")
    p.add_argument("--no-pin", dest="pin", action="store_false", help="do not pin the runs to cores")
    p.add_argument("--cores", help="the cores to pin to, e.g. 7-14 (default: those the process may use)")
    p.add_argument("--timeout", type=float, default=600, help="seconds per run (default 600)")
    args = p.parse_args()

    reach = args.reach or build_reach()
    usable = parse_cores(args.cores) if args.cores else sorted(os.sched_getaffinity(0))
    args.pin = usable if args.pin else None
    n = len(usable)
    threads = [int(t) for t in args.threads.split(",")] if args.threads else sorted({1, 2, 4, 8, n})
    if 1 not in threads:
        threads = [1] + threads
    models = DEFAULT_MODELS
    if args.model:
        models = []
        for m in args.model:
            gen, _, size = m.partition(":")
            models.append(("%s %s" % (gen, size), gen + ".py", [size]))

    print("kelvo-reach -j N %s: %d cores usable; load average before %s"
          % ("-l LABELS" if args.labels else "--all", n, load()))
    print()
    print("| model | threads | verdict | time s | speed-up | efficiency | visited | visited / 1 | stored | "
          "stored / 1 | peak MiB | bytes / stored | memory / 1 |")
    print("|---|---|---|---|---|---|---|---|---|---|---|---|---|")
    with tempfile.TemporaryDirectory() as work:
        for name, gen, gen_args in models:
            path = os.path.join(work, gen + "_" + "_".join(gen_args) + ".tck")
            with open(path, "w") as f:
                subprocess.run([sys.executable, os.path.join(MODELS, gen)] + gen_args, stdout=f, check=True)
            labels = labels_of(path) if args.labels else ""
            one = None
            rows = {}
            for t in threads:
                try:
                    r = run(reach, path, t, labels, args.repeat, args.timeout, args.pin)
                except (RuntimeError, subprocess.TimeoutExpired) as e:
                    print("| %s | %d | %s |" % (name, t, str(e).splitlines()[0]))
                    continue
                if t == 1:
                    one = r
                rows[t] = r
                speed = one["time"] / r["time"] if one and r["time"] > 0 else float("nan")
                per = r["rss"] * 1024.0 / max(r["stored"], 1)
                one_per = one["rss"] * 1024.0 / max(one["stored"], 1) if one else float("nan")
                print("| %s | %d | %s | %.2f | %.2f | %.2f | %d | %.3f | %d | %.3f | %.0f | %.0f | %.2f |" % (
                    name, t, r["reachable"], r["time"], speed, speed / t, r["visited"],
                    r["visited"] / one["visited"] if one else float("nan"), r["stored"],
                    r["stored"] / one["stored"] if one else float("nan"), r["rss"] / 1024.0,
                    per, per / one_per))
                sys.stdout.flush()
            goals(name, one, rows)
    print()
    print("load average after: %s" % load())
    return 0


if __name__ == "__main__":
    sys.exit(main())
