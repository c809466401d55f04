#!/usr/bin/python3
"""Scaling over MPI ranks on one machine: kelvo-reach-mpi with 1, 2 and 4
ranks (--ranks) on models that take at least a few seconds on one thread.

Builds the release programs (build/release of the source tree) unless
--reach-mpi names the program. One rank runs kelvo-reach's own one-thread
search, the baseline; more ranks run the partitioned search, each rank one
thread (-j 1) unless --threads says otherwise. Per row: the ranks, the
search time (RUNNING_TIME_SECONDS of rank 0, the longest rank's) and the
wall-clock time of mpirun (start-up included), the speed-up and efficiency
of the search time against one rank, the visited and stored states and
their ratios to one rank's, the zones sent between ranks with the bytes of
their encoding against those of the matrix, and the peak memory of all
ranks together. The load average of the machine before each model is
printed, since other work on it slows the ranks down.

Not a test: nothing is asserted. Every run is repeated (--repeat) and the
fastest counts.
"""

import argparse
import os
import re
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
MODELS = os.path.join(ROOT, "examples", "models")
ENV = dict(os.environ, OMPI_ALLOW_RUN_AS_ROOT="1", OMPI_ALLOW_RUN_AS_ROOT_CONFIRM="1",
           OMPI_MCA_btl_vader_single_copy_mechanism="none")

# (name, generator and arguments, labels): the one-zone-per-state families
# and others at sizes of a few seconds on one thread.
CASES = [
    ("fischer 10", ["fischer.py", "10"], "cs1,cs2"),
    ("fischer 11", ["fischer.py", "11"], "cs1,cs2"),
    ("csmacd 12", ["csmacd.py", "12"], None),
    ("critical_region 5", ["critical_region.py", "5"], None),
    ("dining_philosophers 7", ["dining_philosophers.py", "7"], None),
    ("fddi 14", ["fddi.py", "14"], None),
]


def build():
    subprocess.run(["cmake", "-S", ROOT, "-B", os.path.join(ROOT, "build", "release"), "-G", "Ninja",
                    "-DCMAKE_BUILD_TYPE=Release"], check=True, stdout=subprocess.DEVNULL)
    subprocess.run(["cmake", "--build", os.path.join(ROOT, "build", "release"), "-j8", "--target",
                    "kelvo-reach-mpi"], check=True, stdout=subprocess.DEVNULL)
    return os.path.join(ROOT, "build", "release", "mpi", "kelvo-reach-mpi")


def run(args, ranks, model, labels):
    command = [args.mpirun, "--oversubscribe", "--bind-to", "none", "-np", str(ranks), args.reach_mpi, "--quiet",
               "-j", str(args.threads if ranks > 1 else 1)]
    if labels:
        command += ["-l", labels]
    command.append(model)
    best = None
    for _ in range(args.repeat):
        t0 = time.time()
        out = subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.PIPE, universal_newlines=True,
                             env=ENV)
        wall = time.time() - t0
        if out.returncode not in (0, 1):
            sys.exit("failed: %s\n%s" % (" ".join(command), out.stderr))
        stats = dict(m.groups() for m in re.finditer(r"^([A-Z_]+) (\S+)$", out.stdout, re.M))
        stats["WALL"] = wall
        if best is None or float(stats["RUNNING_TIME_SECONDS"]) < float(best["RUNNING_TIME_SECONDS"]):
            best = stats
    return best


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--reach-mpi", help="the kelvo-reach-mpi program (default: build the release one)")
    ap.add_argument("--mpirun", default="mpirun")
    ap.add_argument("--ranks", default="1,2,4", help="rank counts (default 1,2,4)")
    ap.add_argument("--threads", type=int, default=1, help="threads per rank above one rank (default 1)")
    ap.add_argument("--repeat", type=int, default=1)
    ap.add_argument("--only", help="run only the cases whose name contains this text")
    args = ap.parse_args()
    if not args.reach_mpi:
        args.reach_mpi = build()
    ranks = [int(r) for r in args.ranks.split(",")]
    print("machine: %d cores; threads per rank: %d" % (os.cpu_count(), args.threads))
    header = ("%-22s %5s %9s %8s %8s %6s %10s %6s %10s %6s %10s %6s %7s %9s"
              % ("model", "ranks", "search_s", "wall_s", "speedup", "eff", "visited", "x1", "stored", "x1",
                 "zones_sent", "B/zone", "B/matrix", "rss_MiB"))
    with tempfile.TemporaryDirectory() as tmp:
        for name, generator, labels in CASES:
            if args.only and args.only not in name:
                continue
            model = os.path.join(tmp, name.replace(" ", "_") + ".tck")
            with open(model, "w") as f:
                f.write(subprocess.run([sys.executable, os.path.join(MODELS, generator[0])] + generator[1:],
                                       stdout=subprocess.PIPE, check=True, universal_newlines=True).stdout)
            print("\nload average before %s: %s" % (name, " ".join("%.1f" % x for x in os.getloadavg())))
            print(header)
            base = None
            for r in ranks:
                s = run(args, r, model, labels)
                t = float(s["RUNNING_TIME_SECONDS"])
                if base is None:
                    base = s
                t1 = float(base["RUNNING_TIME_SECONDS"])
                speed = t1 / t if t > 0 else float("inf")
                print("%-22s %5d %9.2f %8.2f %8.2f %6.2f %10s %6.3f %10s %6.3f %10s %6s %7s %9.1f"
                      % (name, r, t, s["WALL"], speed, speed / r, s["VISITED_STATES"],
                         int(s["VISITED_STATES"]) / int(base["VISITED_STATES"]), s["STORED_STATES"],
                         int(s["STORED_STATES"]) / int(base["STORED_STATES"]), s.get("ZONES_SENT", "-"),
                         s.get("ZONE_BYTES_SENT", "-"), s.get("ZONE_BYTES_MATRIX", "-"),
                         int(s["MEMORY_MAX_RSS"]) / 1024.0), flush=True)


if __name__ == "__main__":
    main()
