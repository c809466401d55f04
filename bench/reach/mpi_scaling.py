#!/usr/bin/python3
"""Scaling over MPI ranks on one machine: kelvo-reach-mpi with 1, 2 and 4
ranks (--ranks) on the models of at least 10^5 stored states that take a
few seconds on one thread.

Builds the release programs (build/release of the source tree) unless
--reach-mpi names the program. One rank runs kelvo-reach's own one-thread
search (the same program, no transport at all), the baseline; more ranks run
the partitioned search, each rank one thread (-j 1) unless --threads says
otherwise. With --cores FIRST-LAST the ranks are bound to distinct cores of
that range (mpirun --bind-to core --cpu-set, the one rank to the first
core), so that they do not move onto each other's cores. The runs of a model
are interleaved (1, 2, 4 ranks, then again, --repeat times) so that a change
of the machine's load falls on all of them, and the fastest of each counts.

Per row: the ranks, the search time (RUNNING_TIME_SECONDS: rank 0's, from
the start of the search to its end, the longest rank's) and the wall-clock
time of mpirun (start-up, reading the model and the final gathering
included), the speed-up of both against one rank, the visited and stored
states and their ratios to one rank's, the zones sent between ranks with the
bytes of their encoding against those of the matrix, and the peak memory of
all ranks together. The load average of the machine before and after each
model is printed, since other work on it slows the ranks down, and a rank
slowed down holds up the others at the end of every breadth-first level.
With --profile every rank's transport says where its time went
(KELVO_MPI_PROFILE) for the fastest run of each row.

Not a test: nothing is asserted.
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

# (name, generator and arguments): the families of examples/models at the
# sizes where one thread stores at least 10^5 states and takes a few seconds
# (the labels are those the generator writes on its first line). FDDI is
# left out: its searches store a few thousand states at any size that ends.
CASES = [
    ("fischer 10", ["fischer.py", "10"]),
    ("fischer 11", ["fischer.py", "11"]),
    ("csmacd 12", ["csmacd.py", "12"]),
    ("csmacd 13", ["csmacd.py", "13"]),
    ("critical_region 6", ["critical_region.py", "6"]),
    ("dining_philosophers 8", ["dining_philosophers.py", "8"]),
    ("train_gate 9", ["train_gate.py", "9"]),
]


def build():
    subprocess.run(["cmake", "-S", ROOT, "-B", os.path.join(ROOT, "build", "release"), "-G", "Ninja",
                    "-DCMAKE_BUILD_TYPE=Release"], check=True, stdout=subprocess.DEVNULL)
    subprocess.run(["cmake", "--build", os.path.join(ROOT, "build", "release"), "-j8", "--target",
                    "kelvo-reach-mpi"], check=True, stdout=subprocess.DEVNULL)
    return os.path.join(ROOT, "build", "release", "mpi", "kelvo-reach-mpi")


def labels_of(model):
    with open(model) as f:
        first = f.readline()
    m = re.match(r"#labels=(\S+)", first)
    return m.group(1).replace(":", ",") if m else None


def command(args, ranks, model):
    c = [args.mpirun]
    if args.cores:
        first, last = (int(x) for x in args.cores.split("-"))
        if last - first + 1 < ranks:
            sys.exit("--cores %s has fewer than %d cores" % (args.cores, ranks))
        cores = "%d-%d" % (first, first + ranks - 1)
        c = ["taskset", "-c", cores] + c + ["--bind-to", "core", "--cpu-set", cores]
    else:
        c += ["--oversubscribe", "--bind-to", "none"]
    c += ["-np", str(ranks), args.reach_mpi, "--quiet", "-j", str(args.threads if ranks > 1 else 1)]
    labels = labels_of(model)
    if labels:
        c += ["-l", labels]
    return c + [model]


def run_once(args, ranks, model):
    env = dict(ENV)
    if args.profile:
        env["KELVO_MPI_PROFILE"] = "1"
    c = command(args, ranks, model)
    t0 = time.time()
    out = subprocess.run(c, stdout=subprocess.PIPE, stderr=subprocess.PIPE, universal_newlines=True, env=env)
    wall = time.time() - t0
    if out.returncode not in (0, 1):
        sys.exit("failed: %s\n%s" % (" ".join(c), out.stderr))
    stats = dict(m.groups() for m in re.finditer(r"^([A-Z_]+) (\S+)$", out.stdout, re.M))
    stats["WALL"] = wall
    stats["PROFILE"] = sorted(l for l in out.stderr.splitlines() if ": rank " in l)
    return stats


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--reach-mpi", help="the kelvo-reach-mpi program (default: build the release one)")
    ap.add_argument("--mpirun", default="mpirun")
    ap.add_argument("--ranks", default="1,2,4", help="rank counts, the first the baseline (default 1,2,4)")
    ap.add_argument("--threads", type=int, default=1, help="threads per rank above one rank (default 1)")
    ap.add_argument("--cores", help="bind the ranks to distinct cores of FIRST-LAST (e.g. 8-11)")
    ap.add_argument("--repeat", type=int, default=3, help="runs of each row; the fastest counts (default 3)")
    ap.add_argument("--only", help="run only the cases whose name contains this text")
    ap.add_argument("--profile", action="store_true", help="print each rank's transport profile")
    args = ap.parse_args()
    if not args.reach_mpi:
        args.reach_mpi = build()
    ranks = [int(r) for r in args.ranks.split(",")]
    print("machine: %d cores; threads per rank: %d; ranks bound to cores %s; fastest of %d interleaved runs"
          % (os.cpu_count(), args.threads, args.cores or "(not bound)", args.repeat))
    print("one rank runs kelvo-reach's one-thread search; search_s is RUNNING_TIME_SECONDS, wall_s is mpirun's")
    header = ("%-22s %5s %9s %8s %8s %8s %6s %10s %6s %10s %6s %10s %6s %7s %9s"
              % ("model", "ranks", "search_s", "wall_s", "speedup", "wall_x", "eff", "visited", "x1", "stored",
                 "x1", "zones_sent", "B/zone", "B/matrix", "rss_MiB"))
    with tempfile.TemporaryDirectory() as tmp:
        for name, generator in CASES:
            if args.only and args.only not in name:
                continue
            model = os.path.join(tmp, name.replace(" ", "_") + ".tck")
            with open(model, "w") as f:
                f.write(subprocess.run([sys.executable, os.path.join(MODELS, generator[0])] + generator[1:],
                                       stdout=subprocess.PIPE, check=True, universal_newlines=True).stdout)
            print("\nload average before %s: %s" % (name, " ".join("%.1f" % x for x in os.getloadavg())))
            best = {}
            for _ in range(args.repeat):
                for r in ranks:
                    s = run_once(args, r, model)
                    if r not in best or float(s["RUNNING_TIME_SECONDS"]) < float(best[r]["RUNNING_TIME_SECONDS"]):
                        best[r] = s
            print(header)
            base = best[ranks[0]]
            t1 = float(base["RUNNING_TIME_SECONDS"])
            for r in ranks:
                s = best[r]
                t = float(s["RUNNING_TIME_SECONDS"])
                speed = t1 / t if t > 0 else float("inf")
                print("%-22s %5d %9.2f %8.2f %8.2f %8.2f %6.2f %10s %6.3f %10s %6.3f %10s %6s %7s %9.1f"
                      % (name, r, t, s["WALL"], speed, base["WALL"] / s["WALL"], speed / r, s["VISITED_STATES"],
                         int(s["VISITED_STATES"]) / int(base["VISITED_STATES"]), s["STORED_STATES"],
                         int(s["STORED_STATES"]) / int(base["STORED_STATES"]), s.get("ZONES_SENT", "-"),
                         s.get("ZONE_BYTES_SENT", "-"), s.get("ZONE_BYTES_MATRIX", "-"),
                         int(s["MEMORY_MAX_RSS"]) / 1024.0))
                for line in s["PROFILE"]:
                    print("    " + line)
            print("load average after %s: %s" % (name, " ".join("%.1f" % x for x in os.getloadavg())), flush=True)


if __name__ == "__main__":
    main()
