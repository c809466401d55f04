#!/usr/bin/python3
"""kelvo-reach-mpi as a program under mpirun: its verdicts and exit statuses,
the report of rank 0 (the sums, the ranks, the trace gathered across ranks),
its errors printed once, and its end when the labels are met at once or a
rank meets a fault of the model."""

import argparse
import json
import os
import re
import subprocess
import sys
import tempfile
import unittest

ARGS = None
ENV = dict(os.environ, OMPI_ALLOW_RUN_AS_ROOT="1", OMPI_ALLOW_RUN_AS_ROOT_CONFIRM="1",
           OMPI_MCA_btl_vader_single_copy_mechanism="none")

# Labels met in the initial state, on a model whose every state is the
# labelled one's successor: the search stops in its first round.
AT_ONCE = """system:at_once
event:tau
clock:1:x
process:P
location:P:a{initial: : labels: start}
location:P:b
edge:P:a:b:tau
edge:P:b:a:tau{do: x=0}
"""


def generate(*words):
    return subprocess.run([sys.executable, os.path.join(ARGS.models, words[0])] + list(words[1:]),
                          stdout=subprocess.PIPE, check=True, universal_newlines=True).stdout


def mpi(ranks, *options, stdin=None, zones=None):
    command = [ARGS.mpirun, "--oversubscribe", "-np", str(ranks), ARGS.reach_mpi] + list(options)
    env = dict(ENV)
    if zones is not None:
        env["KELVO_MPI_ZONES"] = zones
    return subprocess.run(command, input=stdin, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                          universal_newlines=True, env=env, timeout=120)


def one(*options):
    return subprocess.run([ARGS.reach] + list(options), stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                          universal_newlines=True, timeout=120)


def stats(text):
    return dict(m.groups() for m in re.finditer(r"^([A-Z_]+) (\S+)$", text, re.M))


class Program(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.TemporaryDirectory()
        cls.files = {}
        for name, text in {"fischer_4": generate("fischer.py", "4"),
                           "fischer_broken": generate("fischer.py", "4", "-k", "1", "-d", "2"),
                           "at_once": AT_ONCE}.items():
            path = os.path.join(cls.tmp.name, name + ".tck")
            with open(path, "w") as f:
                f.write(text)
            cls.files[name] = path

    def test_sums_and_verdicts_agree_with_one_thread(self):
        base = stats(one("--all", "-c", "none", "-l", "cs1,cs2", self.files["fischer_4"]).stdout)
        for ranks, threads, zones in ((1, 1, None), (2, 1, None), (3, 1, "graph"), (2, 2, "copy")):
            with self.subTest(ranks=ranks, threads=threads, zones=zones):
                out = mpi(ranks, "--all", "-c", "none", "-j", str(threads), "-l", "cs1,cs2", self.files["fischer_4"],
                          zones=zones)
                self.assertEqual(out.returncode, 0, out.stderr)
                got = stats(out.stdout)
                self.assertEqual(got["REACHABLE"], "false")
                # One rank runs kelvo-reach's own search and report.
                self.assertEqual(got.get("RANKS"), str(ranks) if ranks > 1 else None)
                self.assertEqual(got["DISCRETE_STATES"], base["DISCRETE_STATES"])
                self.assertEqual(got["STORED_STATES"], base["STORED_STATES"])
                # On one host the zones travel as matrices unless a smaller
                # form is asked for.
                if zones:
                    self.assertLess(float(got["ZONE_BYTES_SENT"]), float(got["ZONE_BYTES_MATRIX"]))
                elif ranks > 1:
                    self.assertEqual(float(got["ZONE_BYTES_SENT"]), float(got["ZONE_BYTES_MATRIX"]))

    def test_trace_is_gathered_across_ranks(self):
        base = one("--trace", "-l", "cs1,cs2", self.files["fischer_broken"])
        length = re.search(r"trace to a state with the labels \((\d+) states\)", base.stdout).group(1)
        out = mpi(3, "--trace", "-l", "cs1,cs2", self.files["fischer_broken"])
        self.assertEqual(out.returncode, 1, out.stderr)
        # Breadth first in rounds: a shortest run, as long as one thread's.
        self.assertIn("trace to a state with the labels (%s states)" % length, out.stdout)
        last = [l for l in out.stdout.splitlines() if re.match(r"\s+\[\d+\]", l)][-1]
        self.assertRegex(last, r"P\d:cs .*P\d:cs")

    def test_json_has_every_worker(self):
        out = mpi(2, "--json", "-j", "2", "-l", "cs1,cs2", self.files["fischer_4"])
        self.assertEqual(out.returncode, 0, out.stderr)
        report = json.loads(out.stdout)
        self.assertEqual(len(report["WORKERS"]), 4)
        self.assertEqual(sum(w["VISITED_STATES"] for w in report["WORKERS"]), report["VISITED_STATES"])
        self.assertEqual(sum(w["SENT"] for w in report["WORKERS"]), sum(w["RECEIVED"] for w in report["WORKERS"]))

    def test_labels_met_at_once_end_every_rank(self):
        for ranks in (2, 3):
            out = mpi(ranks, "-l", "start", self.files["at_once"])
            self.assertEqual(out.returncode, 1, out.stderr)
            self.assertEqual(stats(out.stdout)["VISITED_STATES"], "1")

    def test_model_on_standard_input(self):
        with open(self.files["fischer_broken"]) as f:
            out = mpi(2, "-l", "cs1,cs2", stdin=f.read())
        self.assertEqual(out.returncode, 1, out.stderr)

    def test_errors_are_printed_once_with_status_2(self):
        division = os.path.join(ARGS.models, "small", "error_division.tck")
        fischer = self.files["fischer_4"]
        cases = [
            (["-l", "nope", fischer], None, r"no location carries the label 'nope'"),
            (["--bogus", fischer], None, r"unknown option '--bogus'"),
            (["-s", "dfs", fischer], None, r"-s dfs searches with one worker only"),
            (["--dot", "/dev/null", fischer], None, r"--dot writes the graph"),
            ([os.path.join(self.tmp.name, "missing.tck")], None, r"cannot read .*missing\.tck"),
            (["--all", division], None, r"division by zero"),
            (["-l", "cs1,cs2", fischer], "bogus", r"KELVO_MPI_ZONES is 'bogus'; use auto, matrix, copy or graph"),
        ]
        for options, zones, message in cases:
            with self.subTest(options=options, zones=zones):
                out = mpi(3, *options, zones=zones)
                self.assertEqual(out.returncode, 2, out.stdout + out.stderr)
                self.assertEqual(len(re.findall(message, out.stderr)), 1, out.stderr)
                self.assertNotIn("REACHABLE", out.stdout)

    def test_help(self):
        out = mpi(2, "--help")
        self.assertEqual(out.returncode, 0)
        self.assertEqual(out.stdout.count("usage: mpirun -np P kelvo-reach-mpi"), 1)


if __name__ == "__main__":
    ap = argparse.ArgumentParser()
    ap.add_argument("--reach", required=True)
    ap.add_argument("--reach-mpi", required=True)
    ap.add_argument("--mpirun", required=True)
    ap.add_argument("--models", required=True)
    ARGS, rest = ap.parse_known_args()
    unittest.main(argv=[sys.argv[0]] + rest)
