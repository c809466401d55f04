#!/usr/bin/python3
"""Reachability table: kelvo-reach side by side with the peer checker.

Builds the release kelvo-reach (build/release of the source tree) unless
--reach names a program, and the peer checker's tck-reach with
/work/shared/peers/tchecker/build.sh unless --peer names the folder of its
programs (a second call of the build script reuses its build). Then, for
every model, runs both programs on the same file in the same run and prints
one row per model and configuration:

  - "inclusion": kelvo-reach -e LU+ -c inclusion -s bfs (LU+ extrapolation
    with local clock bounds, inclusion in one stored zone: its defaults)
    against tck-reach -a covreach -s bfs (ExtraLU+ with local bounds,
    inclusion);
  - "aLU": kelvo-reach -e LU+ -c alu -s bfs (aLU covering with the local LU
    bounds, on LU+-extrapolated zones) against tck-reach -a aLU-covreach
    -s bfs (the same);
  - "rw": kelvo-reach -e LU+ -c inclusion -s rw (ranking and waiting)
    against the peer's breadth-first covreach of the "inclusion" row: the
    point is how far visited comes down towards stored;
  - "local": kelvo-reach -a local (the local-time zone graph, sync-aLU
    covering with local bounds, breadth first) against tck-reach -a
    concur19 (the peer's local-time zone graph with synchronisation
    subsumption, ExtraLU+ local bounds); the peer refuses models with
    shared variables, kelvo-reach those where the local-time graph is not
    sound;
  - "local-rw": kelvo-reach -a local -s rw against the same;
  - "rw-paper": kelvo-reach -s rw with KELVO_RW=both, the order of
    Herbreteau and Tran alone (waiting, then ranking; checker/waiting.h),
    against the peer's breadth-first covreach: beside "rw" (rounds first),
    it shows where the rounds matter.

The diagonal family (examples/models/diagonal.py: Fischer's protocol with a
diagonal guard, job shops with diagonal precedences, and the drift model of
examples/models/small) is kelvo-reach's alone: the peer refuses models with
diagonal constraints (the table says so once, with its message). Its rows
run "inclusion" and "rw" (the zones split along the diagonal constraints
before the LU+ extrapolation), "M" (the same with -e M) and "exact" (-e
none, no extrapolation, unsplit); the column "agree" compares each verdict
with the exact search's where that ends (small/diagonal_drift.tck is the
model where it does not) and gives the ratios split/exact of visited states
and of time.

All search for the labels of the model's '#labels=' line (every state when
it has none). Per row: the verdict, visited and stored symbolic states of
each, visited/stored of kelvo-reach (1: no zone expanded and then covered),
the wall-clock time of each process, its peak
resident memory (the maximal resident set size that /usr/bin/time reports
for the process, or the program's own MEMORY_MAX_RSS without it), and the
ratios ours/peer (below 1: kelvo-reach is faster or smaller), and the bytes
of kelvo-reach's passed store per discrete state and per stored zone (its
STORE_DISCRETE_BYTES and STORE_ZONE_BYTES over DISCRETE_STATES and
STORED_STATES); the geometric means of the ratios close the table. The models: the generators of
examples/models/*.py and the peer's own generators (its examples/*.sh),
at sizes that take from a tenth of a second to tens of seconds.

When the verdicts differ, or the visited or stored counts where both run
the same algorithm in the same order ("inclusion", "aLU"), the row says so
and the end of the output lists each such row with both commands. Without
the peer (its build failed, or --no-peer), the table says why and gives
kelvo-reach's figures alone.

Not a test: nothing is asserted. Runs under a second are repeated (--repeat)
and the fastest counts.
"""

import argparse
import math
import os
import shutil
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
from common import build, fastest, read_stats  # noqa: E402

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
MODELS = os.path.join(ROOT, "examples", "models")
PEER_BUILD = "/work/shared/peers/tchecker/build.sh"
TIME = "/usr/bin/time"

# Family, generator, sizes. "ours" are the scripts of examples/models (their
# first argument is N); "peer" the peer's examples/*.sh, with the arguments
# given (N first).
FAMILIES = [
    ("fischer", "ours", "fischer.py", [[8], [9], [10]]),
    ("csmacd", "ours", "csmacd.py", [[9], [10]]),
    ("fddi", "ours", "fddi.py", [[8], [10], [12], [14]]),
    ("train_gate", "ours", "train_gate.py", [[7], [8]]),
    ("critical_region", "ours", "critical_region.py", [[4], [5]]),
    ("dining_philosophers", "ours", "dining_philosophers.py", [[6], [7]]),
    ("fischer", "peer", "fischer.sh", [[9]]),
    ("fischer-async", "peer", "fischer-async.sh", [[8], [9]]),
    ("csmacd", "peer", "csmacd.sh", [[8], [10]]),
    ("fddi", "peer", "fddi.sh", [[10], [12], [14]]),
    ("train_gate", "peer", "train_gate.sh", [[4], [5]]),
    ("critical-region", "peer", "critical-region.sh", [[4]]),
    ("critical-region-async", "peer", "critical-region-async.sh", [[4], [5]]),
    ("dining-philosophers", "peer", "dining-philosophers.sh", [[6], [7]]),
    ("corsso", "peer", "corsso.sh", [[3]]),
    ("leader-election", "peer", "leader-election.sh", [[6, 6], [7, 7]]),
    ("parallel-b", "peer", "parallel-b.sh", [[5], [6]]),
    ("parallel-c", "peer", "parallel-c.sh", [[6]]),
    ("fire-alarm", "peer", "fire-alarm.sh", [[12]]),
    # examples/models/diagonal.py with these arguments; None: the shipped
    # small/diagonal_drift.tck.
    ("diagonal", "diagonal", "diagonal.py", [["3"], ["4"], ["5"], ["4", "-k", "1", "-d", "2"],
                                             ["--family", "jobshop", "3"], ["--family", "jobshop", "3", "-H", "7"],
                                             ["--family", "jobshop", "3", "-G", "3"],
                                             ["--family", "jobshop", "3", "-T", "2", "-M", "3"],
                                             ["--family", "jobshop", "2", "-T", "4", "-M", "3"], None]),
]

# Name, kelvo-reach's options, the peer's, and whether both run the same
# algorithm in the same order (so that the counts must agree).
CONFIGS = [("inclusion", ["-e", "LU+", "-c", "inclusion", "-s", "bfs"], ["-a", "covreach", "-s", "bfs"], True),
           ("aLU", ["-e", "LU+", "-c", "alu", "-s", "bfs"], ["-a", "aLU-covreach", "-s", "bfs"], True),
           ("rw", ["-e", "LU+", "-c", "inclusion", "-s", "rw"], ["-a", "covreach", "-s", "bfs"], False),
           ("rw-paper", ["-e", "LU+", "-c", "inclusion", "-s", "rw"], ["-a", "covreach", "-s", "bfs"], False),
           ("local", ["-a", "local", "-s", "bfs"], ["-a", "concur19"], False),
           ("local-rw", ["-a", "local", "-s", "rw"], ["-a", "concur19"], False)]
# The environment of kelvo-reach's run, by configuration.
ENVIRONMENT = {"rw-paper": {"KELVO_RW": "both"}}
# The configurations of the diagonal family (kelvo-reach alone); "exact" is
# the reference of the others' verdicts.
DIAGONAL_CONFIGS = [("inclusion", ["-e", "LU+", "-c", "inclusion", "-s", "bfs"]),
                    ("M", ["-e", "M", "-c", "inclusion", "-s", "bfs"]),
                    ("rw", ["-e", "LU+", "-c", "inclusion", "-s", "rw"]),
                    ("exact", ["-e", "none", "-c", "inclusion", "-s", "bfs"])]


def find_peer(args):
    """The folder of tck-reach and the peer's examples folder, or (None,
    why) when the peer cannot be used."""
    if args.no_peer:
        return None, "--no-peer"
    folder = args.peer
    if not folder:
        if not os.access(PEER_BUILD, os.X_OK):
            return None, "%s is missing" % PEER_BUILD
        out = subprocess.run([PEER_BUILD], stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                             universal_newlines=True)
        if out.returncode != 0:
            last = (out.stderr.strip().splitlines() or ["exit status %d" % out.returncode])[-1]
            return None, "%s failed: %s" % (PEER_BUILD, last)
        folder = out.stdout.strip().splitlines()[-1]
    program = os.path.join(folder, "tck-reach")
    if not os.access(program, os.X_OK):
        return None, "no tck-reach program in %s" % folder
    return folder, None


def peer_examples(folder):
    """The peer's generators: beside its build (OUT/build/src -> OUT/src/examples)."""
    if not folder:
        return None
    path = os.path.normpath(os.path.join(folder, "..", "..", "src", "examples"))
    return path if os.path.isdir(path) else None


def generate(kind, script, words, examples, folder):
    if words is None:
        return os.path.join(MODELS, "small", "diagonal_drift.tck"), "bad"
    name = "%s_%s_%s.tck" % (kind, os.path.splitext(script)[0], "_".join(str(w).lstrip("-") for w in words))
    path = os.path.join(folder, name)
    if kind in ("ours", "diagonal"):
        cmd = [sys.executable, os.path.join(MODELS, script)]
    else:
        cmd = ["bash", os.path.join(examples, script)]
    with open(path, "w") as out:
        subprocess.run(cmd + [str(w) for w in words], stdout=out, check=True)
    labels = ""
    with open(path) as f:
        for line in f:
            text = line.replace(" ", "").strip()
            if text.startswith("#labels="):
                labels = text[len("#labels="):].replace(":", ",")
                break
    return path, labels


def run_once(cmd, timeout, env=None):
    """Runs cmd (with env added to the environment); returns (statistics,
    seconds, peak KiB) or (None, problem). Under /usr/bin/time the peak is
    the process's own: time forks it afresh, whereas a child of this
    interpreter would count the interpreter's resident size from before its
    exec as its own floor."""
    with tempfile.NamedTemporaryFile("r") as usage:
        full = ([TIME, "-f", "%M", "-o", usage.name] if os.access(TIME, os.X_OK) else []) + cmd
        start = time.perf_counter()
        try:
            out = subprocess.run(full, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                 universal_newlines=True, timeout=timeout,
                                 env=dict(os.environ, **env) if env else None)
        except subprocess.TimeoutExpired:
            return None, "timeout (%g s)" % timeout
        seconds = time.perf_counter() - start
        peak = None
        if full[0] == TIME:
            words = usage.read().split()
            peak = int(words[-1]) if words and words[-1].isdigit() else None
    stats = read_stats(out.stdout)
    if "VISITED_STATES" not in stats:
        lines = [l for l in out.stderr.strip().splitlines() if not l.startswith("Command exited")]
        return None, (lines or ["exit status %d" % out.returncode])[0][:120]
    if peak is None:
        peak = int(stats.get("MEMORY_MAX_RSS", 0))
    return stats, seconds, peak


def measure(cmd, timeout, repeat, env=None):
    """The fastest of up to repeat runs by wall clock (common.fastest)."""
    return fastest(lambda: run_once(cmd, timeout, env), repeat, lambda result: result[1])


def number(stats, key):
    value = stats.get(key)
    return "{:,}".format(int(value)) if value is not None else "-"


def geomean(values):
    return math.exp(sum(math.log(v) for v in values) / len(values)) if values else None


def main():
    p = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    p.add_argument("--reach", help="the kelvo-reach program (default: build it)")
    p.add_argument("--peer", help="the folder of the peer's tck-reach (default: build it with %s)" % PEER_BUILD)
    p.add_argument("--no-peer", action="store_true", help="run kelvo-reach alone")
    p.add_argument("--jobs", type=int, default=8, help="build jobs (default 8)")
    p.add_argument("--family", action="append", help="only this family (repeatable)")
    p.add_argument("--only", choices=["ours", "peer"],
                   help="only the models of our generators (the diagonal family too) or of the peer's")
    p.add_argument("--config", choices=[c[0] for c in CONFIGS], action="append",
                   help="only this configuration (repeatable)")
    p.add_argument("--max-n", type=int, default=None, help="skip sizes above this")
    p.add_argument("--timeout", type=float, default=120, help="seconds per run (default 120)")
    p.add_argument("--repeat", type=int, default=3,
                   help="runs under a second are repeated this often, the fastest counts (default 3)")
    args = p.parse_args()

    program = args.reach or build("kelvo-reach", "checker", args.jobs)
    peer_folder, why = find_peer(args)
    peer = os.path.join(peer_folder, "tck-reach") if peer_folder else None
    examples = peer_examples(peer_folder)
    if peer:
        print("peer: %s" % peer)
    else:
        print("peer: NOT MEASURED (%s); kelvo-reach alone" % why)
    if not os.access(TIME, os.X_OK):
        print("(%s is missing: peak memory is each program's own MEMORY_MAX_RSS)" % TIME)
    print("machine: %d cores, load average %.1f at the start\n" % (os.cpu_count() or 0, os.getloadavg()[0]))

    configs = [c for c in CONFIGS if not args.config or c[0] in args.config]
    head = ("| generator | model | N | config | verdict | visited ours / peer | stored ours / peer "
            "| visited/stored ours | time ours (s) | time peer (s) | time ratio | MiB ours | MiB peer "
            "| memory ratio | agree | store B/discrete, B/zone ours |")
    print(head)
    print("|" + "---|" * (head.count("|") - 1))
    ratios = {c[0]: ([], []) for c in configs}
    disagreements = []
    skipped = []
    with tempfile.TemporaryDirectory() as folder:
        for family, kind, script, sizes in FAMILIES:
            if args.family and family not in args.family:
                continue
            if args.only and kind != args.only and not (args.only == "ours" and kind == "diagonal"):
                continue
            if kind == "peer" and not examples:
                skipped.append("%s %s" % (script, " ".join(" ".join(map(str, w)) for w in sizes)))
                continue
            if kind == "diagonal":
                diagonal_rows(program, peer, script, family, sizes, folder, args, ratios)
                continue
            for words in sizes:
                if args.max_n is not None and words[0] > args.max_n:
                    continue
                model, labels = generate(kind, script, words, examples, folder)
                goal = ["-l", labels] if labels else []
                size = " ".join(map(str, words))
                for name, ours_options, peer_options, same in configs:
                    ours_cmd = [program, "--quiet"] + ours_options + goal + [model]
                    peer_cmd = ([peer] + peer_options + goal + [model]) if peer else None
                    ours = measure(ours_cmd, args.timeout, args.repeat, ENVIRONMENT.get(name))
                    theirs = measure(peer_cmd, args.timeout, args.repeat) if peer else (None, "not measured")
                    row = row_text(script, family, size, name, ours, theirs, same)
                    print(row[0])
                    sys.stdout.flush()
                    if row[1]:
                        made = ("python3 %s" % os.path.relpath(os.path.join(MODELS, script), ROOT)
                                if kind == "ours" else "bash %s" % os.path.join(examples, script))
                        disagreements.append("%s %s (%s): %s\n    %s %s > MODEL\n    %s\n    %s"
                                             % (family, size, name, row[1], made, size,
                                                " ".join(ours_cmd[:-1] + ["MODEL"]),
                                                " ".join(peer_cmd[:-1] + ["MODEL"])))
                    if row[2]:
                        ratios[name][0].append(row[2][0])
                        ratios[name][1].append(row[2][1])

    print()
    every_time, every_memory = [], []
    for name, (times, memories) in ratios.items():
        if name.startswith("diagonal"):
            continue
        every_time += times
        every_memory += memories
        if times:
            print("geometric mean, %s (%d rows): time ours/peer %.3f, memory ours/peer %.3f"
                  % (name, len(times), geomean(times), geomean(memories)))
    if every_time:
        print("geometric mean, every row (%d): time ours/peer %.3f, memory ours/peer %.3f"
              % (len(every_time), geomean(every_time), geomean(every_memory)))
    split = ratios.get("diagonal", ([], []))
    if split[0]:
        print("geometric mean, diagonal family, split LU+ over exact (%d rows): visited %.3f, time %.3f"
              % (len(split[0]), geomean(split[0]), geomean(split[1])))
    print("ratio: kelvo-reach's figure over the peer's (below 1: kelvo-reach is faster or smaller);")
    print("time: wall clock of the whole process (reading the model included); memory: peak resident size.")
    if skipped:
        print("not run, the peer's generators being unavailable: %s" % ", ".join(skipped))
    if disagreements:
        print("\nDISAGREEMENTS (verdict; visited or stored where both run the same search). The order in")
        print("which the successors of a state are taken changes which zones a covering search meets")
        print("first, hence the visited counts, and where the goal is reached the point where the search")
        print("stops: kelvo-reach takes the asynchronous edges first, then the sync vectors; the peer the")
        print("sync vectors first.")
        for d in disagreements:
            print("  " + d)
    elif peer:
        print("\nEvery row: the same verdict, and the same visited and stored counts where both run the same search.")


def diagonal_rows(program, peer, script, family, sizes, folder, args, ratios):
    """The rows of the diagonal family: kelvo-reach alone, each verdict
    against the exact search's (-e none) where that ends. ratios gets, under
    "diagonal", the ratios split/exact of the "inclusion" rows."""
    configs = [c for c in DIAGONAL_CONFIGS if not args.config or c[0] in args.config or c[0] == "exact"]
    if len(configs) == 1:
        return
    if peer:
        model, labels = generate("diagonal", script, sizes[0], None, folder)
        out = subprocess.run([peer, "-a", "covreach", "-l", labels, model], stdout=subprocess.PIPE,
                             stderr=subprocess.STDOUT, universal_newlines=True)
        said = (out.stdout.strip().splitlines() or ["(nothing)"])[-1][:100].replace("|", "/")
        refusal = "peer refuses (exit status %d: %s)" % (out.returncode, said)
    else:
        refusal = "peer not run"
    print("| %s | %s | | | the peer on %s %s: %s | | | | | | | | | | |"
          % (script, family, script, " ".join(sizes[0]), refusal))
    ratios.setdefault("diagonal", ([], []))
    for words in sizes:
        model, labels = generate("diagonal", script, words, None, folder)
        goal = ["-l", labels] if labels else []
        size = " ".join(words) if words else "small/diagonal_drift.tck"
        results = [(name, measure([program, "--quiet"] + options + goal + [model], args.timeout, args.repeat))
                   for name, options in configs]
        exact = results[-1][1]
        for name, r in results:
            if r[0] is None:
                print("| %s | %s | %s | %s | kelvo-reach: %s | | | | | | | | | | |" % (script, family, size, name, r[1]))
                continue
            stats, seconds, peak = r
            verdict = "reachable" if stats.get("REACHABLE") == "true" else "not reachable"
            if name == "exact":
                agree = "the reference"
            elif exact[0] is None:
                agree = "ours alone; exact: %s" % exact[1]
            elif exact[0].get("REACHABLE") != stats.get("REACHABLE"):
                agree = "VERDICT DIFFERS from exact"
            else:
                visited = int(stats["VISITED_STATES"]) / max(1, int(exact[0]["VISITED_STATES"]))
                faster = seconds / exact[1] if exact[1] > 0 else float("nan")
                agree = "= exact; visited x%.3f, time x%.3f" % (visited, faster)
                if name == "inclusion" and exact[1] > 0:
                    ratios["diagonal"][0].append(visited)
                    ratios["diagonal"][1].append(faster)
            print("| %s | %s | %s | %s | %s | %s / - | %s / - | %s | %.3f | | | %.1f | | | %s |"
                  % (script, family, size, name, verdict, number(stats, "VISITED_STATES"),
                     number(stats, "STORED_STATES"), spread(stats), seconds, peak / 1024.0, agree))
            sys.stdout.flush()


def spread(stats):
    """visited/stored, as text."""
    stored = int(stats.get("STORED_STATES", 0))
    return "%.2f" % (int(stats.get("VISITED_STATES", 0)) / stored) if stored else "-"


def store_bytes(stats):
    """The passed store's bytes per discrete state and per stored zone, as
    text (STORE_DISCRETE_BYTES over DISCRETE_STATES, STORE_ZONE_BYTES over
    STORED_STATES; '-' without them, as from several threads)."""
    discrete, zones = int(stats.get("DISCRETE_STATES", 0)), int(stats.get("STORED_STATES", 0))
    a, b = int(stats.get("STORE_DISCRETE_BYTES", 0)), int(stats.get("STORE_ZONE_BYTES", 0))
    return "%.0f, %.0f" % (a / discrete, b / zones) if a and discrete and zones else "-"


def row_text(script, family, size, name, ours, theirs, same):
    """The table row, the disagreement (or None) and the ratios (or None).
    same: the counts must agree, not only the verdicts."""
    if ours[0] is None:
        if theirs[0] is None:
            return ("| %s | %s | %s | %s | kelvo-reach: %s; peer: %s | | | | | | | | | | |"
                    % (script, family, size, name, ours[1], theirs[1]), None, None)
        b, b_time, b_peak = theirs
        return ("| %s | %s | %s | %s | kelvo-reach: %s | - / %s | - / %s | | | %.3f | | | %.1f | | |"
                % (script, family, size, name, ours[1], number(b, "VISITED_STATES"), number(b, "STORED_STATES"),
                   b_time, b_peak / 1024.0), None, None)
    a, a_time, a_peak = ours
    verdict = "reachable" if a.get("REACHABLE") == "true" else "not reachable"
    if theirs[0] is None:
        return ("| %s | %s | %s | %s | %s | %s / - | %s / - | %s | %.3f | | | %.1f | | | peer: %s | %s |"
                % (script, family, size, name, verdict, number(a, "VISITED_STATES"),
                   number(a, "STORED_STATES"), spread(a), a_time, a_peak / 1024.0, theirs[1], store_bytes(a)),
                None, None)
    b, b_time, b_peak = theirs
    keys = ("REACHABLE", "VISITED_STATES", "STORED_STATES") if same else ("REACHABLE",)
    differ = [key for key in keys if a.get(key) != b.get(key)]
    if "REACHABLE" in differ:
        agree = "VERDICT DIFFERS"
    elif "STORED_STATES" in differ:
        agree = "counts differ"
    elif differ:
        agree = "visited differ"
    else:
        agree = "yes"
    problem = ", ".join("%s %s / %s" % (k, a.get(k), b.get(k)) for k in differ) or None
    time_ratio = a_time / b_time if b_time > 0 else float("nan")
    memory_ratio = a_peak / b_peak if b_peak > 0 else float("nan")
    text = ("| %s | %s | %s | %s | %s | %s / %s | %s / %s | %s | %.3f | %.3f | %.3f | %.1f | %.1f | %.3f | %s | %s |"
            % (script, family, size, name, verdict, number(a, "VISITED_STATES"), number(b, "VISITED_STATES"),
               number(a, "STORED_STATES"), number(b, "STORED_STATES"), spread(a), a_time, b_time, time_ratio,
               a_peak / 1024.0, b_peak / 1024.0, memory_ratio, agree, store_bytes(a)))
    return text, problem, (time_ratio, memory_ratio) if b_time > 0 and b_peak > 0 else None


if __name__ == "__main__":
    main()
