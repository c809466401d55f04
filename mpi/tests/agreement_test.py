#!/usr/bin/python3
"""The partitioned search over MPI ranks against the one-thread search.

Takes the models of the checker's model table (checker/tests/model_table.txt:
the small hand-made models and the generated families at small sizes) with
the labels their cases search, and writes the cases of mpi_agreement: each
model and labels under every covering and extrapolation (the verdict must
agree), and with --all under a few of them (the discrete states reached, and
with -c none -e none the stored zones, must agree). Then runs mpi_agreement
on the given number of ranks and threads per rank under mpirun.
"""

import argparse
import os
import shlex
import subprocess
import sys

# Every covering with every extrapolation it takes (-c alu: LU/LU+ give aLU,
# M/M+ give aM, so one of each). The cases that are too large (or infinite,
# without extrapolation) are skipped by mpi_agreement.
CONFIGS = ["-c %s -e %s" % (c, e) for c in ("none", "inclusion", "union")
           for e in ("none", "M", "M+", "LU", "LU+")] + ["-c alu -e LU", "-c alu -e M"]
ALL_CONFIGS = ["-c none -e none", "-c inclusion -e LU+", "-c alu -e LU"]


def table_models(table):
    """(model, labels) of the table's cases that search labels on the zone graph,
    """
    seen = []
    with open(table) as f:
        for text in f:
            text = text.strip()
            if not text or text.startswith("#"):
                continue
            fields = [x.strip() for x in text.split("|")]
            kind = fields[0].split()[0]
            if kind not in ("count", "equiv", "fault") or len(fields) < 3:
                continue
            expect = fields[3] if len(fields) > 3 else ""
            if "exit=2" in expect or "stderr=" in expect:
                continue
            words = shlex.split(fields[2])
            if "-a" in words or "--algorithm" in words:
                continue
            labels = None
            for k, w in enumerate(words):
                if w in ("-l", "--labels") and k + 1 < len(words):
                    labels = words[k + 1]
            if labels is None:
                continue
            if (fields[1], labels) not in seen:
                seen.append((fields[1], labels))
    return seen


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--table", required=True)
    ap.add_argument("--models", required=True)
    ap.add_argument("--agreement", required=True, help="the mpi_agreement program")
    ap.add_argument("--mpirun", required=True)
    ap.add_argument("--ranks", type=int, required=True)
    ap.add_argument("--threads", type=int, default=1)
    ap.add_argument("--workdir", required=True)
    ap.add_argument("--zones", default="auto", choices=["auto", "matrix", "copy", "graph"],
                    help="the form of the zones in the messages (auto: matrices between the ranks of one host)")
    ap.add_argument("--message-bytes", type=int,
                    help="the largest message between ranks (a small one splits every batch into several)")
    ap.add_argument("--every", type=int, default=1, help="keep every N-th case only (the sanitizer build)")
    ap.add_argument("--offset", type=int, default=0, help="with --every, start at this case (default 0)")
    ap.add_argument("--union-cap", type=int,
                    help="skip the -c union cases whose one-thread search visits more states (the sanitizer "
                         "build: the federations' invariant checks run on every union covering test there)")
    args = ap.parse_args()
    os.makedirs(args.workdir, exist_ok=True)

    files = {}
    lines = []
    for model, labels in table_models(args.table):
        if model.startswith("gen:"):
            if model not in files:
                words = shlex.split(model[4:])
                path = os.path.join(args.workdir, "_".join(w.strip("-") for w in words).replace(".py", "") + ".tck")
                out = subprocess.run([sys.executable, os.path.join(args.models, words[0])] + words[1:],
                                     stdout=subprocess.PIPE, check=True, universal_newlines=True)
                with open(path, "w") as f:
                    f.write(out.stdout)
                files[model] = path
            path = files[model]
        else:
            path = os.path.join(args.models, model)
        for c in CONFIGS:
            lines.append("%s | %s -l %s" % (path, c, labels))
        for c in ALL_CONFIGS:
            lines.append("%s | %s -l %s --all" % (path, c, labels))
    lines = lines[args.offset::args.every]
    cases = os.path.join(args.workdir, "cases-%d-%d-%s-%d.txt" % (args.ranks, args.threads, args.zones,
                                                                   args.message_bytes or 0))
    with open(cases, "w") as f:
        f.write("\n".join(lines) + "\n")

    env = dict(os.environ)
    env.update({"OMPI_ALLOW_RUN_AS_ROOT": "1", "OMPI_ALLOW_RUN_AS_ROOT_CONFIRM": "1",
                "OMPI_MCA_btl_vader_single_copy_mechanism": "none", "OMPI_MCA_rmaps_base_oversubscribe": "1"})
    command = [args.mpirun, "--oversubscribe", "-np", str(args.ranks), args.agreement, cases, str(args.threads),
               "--zones", args.zones]
    if args.union_cap:
        command += ["--union-cap", str(args.union_cap)]
    if args.message_bytes:
        command += ["--message-bytes", str(args.message_bytes)]
    print(" ".join(command), flush=True)
    return subprocess.run(command, env=env).returncode


if __name__ == "__main__":
    sys.exit(main())
