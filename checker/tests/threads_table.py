#!/usr/bin/python3
"""Runs the models of the model table (model_table.txt) with several threads
and compares with one thread.

For every count and equiv case of the table (its model and labels):
  - the exit status (the verdict) with -j 2, 3 and 8 equals the one with
    -j 1, under every covering (inclusion, union, alu, none) and every
    extrapolation (none, M, M+, LU, LU+);
  - with --all, DISCRETE_STATES is the same (no discrete state lost or made
    up by the exchange between the workers) and VISITED_STATES at most 1.2
    times one thread's plus 25 per thread (on the smallest models a level is
    a handful of nodes: a worker may run one level ahead of the slowest, and
    the few nodes it expands there before a covering zone reaches it are a
    large share, more so on a loaded machine);
  - for the models of count cases without extrapolation: with -c none
    -e none --all, STORED_STATES is the same too (skipped when the one-thread
    search does not end within the time limit: the zone graph may be
    infinite without covering).
Runs whose one-thread search refuses the options (exit status 2: diagonal
constraints) must be refused alike. A model whose one-thread search with
--all stores more than 2000 states (other options may make it far larger)
is only checked with the default options, and one that visits more than
20000 states is left out (the table's cases of the limits). Prints one line per model and exits
non-zero on any difference.
"""

import argparse
import concurrent.futures
import os
import shlex
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import run_table  # noqa: E402

THREADS = [2, 3, 8]
COVERS = ["inclusion", "union", "alu", "none"]
EXTRAPOLATIONS = ["none", "M", "M+", "LU", "LU+"]


class Runner(run_table.Runner):
    """The table's runner with a shorter time limit per run."""
    timeout = 20


def labels_of(options):
    """The -l option of a case's options, as a list of words."""
    words = shlex.split(options)
    for k, w in enumerate(words):
        if w in ("-l", "--labels") and k + 1 < len(words):
            return ["-l", words[k + 1]]
    return []


def check_model(runner, model, labels, exact, bounded):
    problems = []

    def compare(options, keys, ratio_key=None, may_not_end=False):
        try:
            status, stats, err, cmd = runner.run(options + " -j 1 --quiet", model)
        except subprocess.TimeoutExpired:
            if may_not_end:
                return
            raise
        for threads in THREADS:
            s, st, e, c = runner.run("%s -j %d --quiet" % (options, threads), model)
            if s != status:
                problems.append("%s: exit status %d, %d with one thread%s" % (c, s, status, ("\n" + e.strip()) if s == 2 else ""))
                continue
            for key in keys:
                if st.get(key) != stats.get(key):
                    problems.append("%s: %s %s, %s with one thread" % (c, key, st.get(key), stats.get(key)))
            if ratio_key and status in (0, 1):
                if int(st[ratio_key]) > 1.2 * int(stats[ratio_key]) + 25 * threads:
                    problems.append("%s: %s %s, more than 1.2 times one thread's %s (+ 25 per thread)" % (c, ratio_key, st[ratio_key], stats[ratio_key]))

    lab = " ".join(shlex.quote(w) for w in labels)
    # A larger member of a family is checked with the default options only;
    # one too large for that (the table's limit cases) not at all.
    _, stats, _, _ = runner.run(lab + " --all --quiet --max-states 20000", model)
    if stats.get("COMPLETE") == "false":
        return []
    heavy = int(stats.get("STORED_STATES", "0")) > 2000
    for cover in COVERS if not heavy else ["inclusion"]:
        for e in EXTRAPOLATIONS if not heavy else ["LU+"]:
            # aLU takes its bounds from -e; no covering and no extrapolation
            # may not end on an unbounded model.
            if e == "none" and (cover in ("alu", "none") or not exact):
                continue
            base = "%s -c %s -e %s" % (lab, cover, shlex.quote(e))
            compare(base, [])
            if e != "none":
                compare(base + " --all", ["DISCRETE_STATES"], "VISITED_STATES")
    if bounded:
        compare("-c none -e none --all", ["DISCRETE_STATES", "STORED_STATES", "VISITED_STATES"], may_not_end=True)
    return problems


def main():
    p = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    p.add_argument("table", help="the table file")
    p.add_argument("--reach", required=True, help="the kelvo-reach program")
    p.add_argument("--models", default=run_table.MODELS, help="the folder of the models (default %(default)s)")
    p.add_argument("--workdir", default="threads-table", help="where generated models go")
    p.add_argument("--jobs", type=int, default=2, help="models checked at once (default %(default)s)")
    p.add_argument("--threads", default=",".join(map(str, THREADS)),
                   help="the thread counts compared with one thread (default %(default)s)")
    args = p.parse_args()
    THREADS[:] = [int(t) for t in args.threads.split(",")]
    args.fischer = None
    runner = Runner(args)

    # One entry per model and labels. exact: the table searches it without
    # extrapolation (an equiv case does, with its labels), so that search
    # ends; bounded: a count case explores all of it without extrapolation.
    models = {}
    for c in run_table.read_table(args.table):
        if c.kind not in ("count", "equiv"):
            continue
        key = (c.fields[0], " ".join(labels_of(c.fields[1])))
        exact = c.kind == "equiv" or "-e none" in c.fields[1]
        bounded = (c.kind == "count" and "-e none" in c.fields[1] and
                   ("--all" in c.fields[1] or "exit=0" in c.fields[2]))
        was = models.get(key, (False, False))
        models[key] = (was[0] or exact, was[1] or bounded)
    # Generated models are written once, before the checks run side by side.
    paths = {source: runner.model(source) for source, _ in models}

    failed = 0
    with concurrent.futures.ThreadPoolExecutor(max_workers=max(1, args.jobs)) as pool:
        futures = [(source, labels, pool.submit(check_model, runner, paths[source], shlex.split(labels), exact, bounded))
                   for (source, labels), (exact, bounded) in sorted(models.items())]
        for source, labels, f in futures:
            problems = f.result()
            print("%s %s %s" % ("ok     " if not problems else "FAILED ", source, labels))
            for problem in problems:
                print("    " + problem.replace("\n", "\n    "))
            failed += bool(problems)
    print("%d passed, %d failed" % (len(models) - failed, failed))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
