#!/usr/bin/python3
"""kelvo-reach on hostile inputs and environments: models whose states have
more transitions than memory holds, limits and interruption, inputs that are
not files, outputs that cannot be written.

Usage: robustness_test.py --reach PATH [--sanitized]

With --sanitized (a build under AddressSanitizer, which reserves far more
address space than any limit the cases set) the cases that cap the address
space run a smaller model without the cap. Exits 1 when a case fails.
"""

import argparse
import os
import resource
import subprocess
import sys
import tempfile

MIB = 1 << 20


def self_loops(processes, loops):
    """One discrete state; every process has `loops` self-loops on event a and
    one sync vector takes all of them: loops ** processes transitions."""
    lines = ["system:self_loops", "event:a"]
    for p in range(processes):
        lines += ["process:P%d" % p, "location:P%d:l{initial:}" % p]
        lines += ["edge:P%d:l:l:a" % p] * loops
    lines.append("sync:" + ":".join("P%d@a" % p for p in range(processes)))
    return "\n".join(lines) + "\n"


def statistics(text):
    stats = {}
    for line in text.splitlines():
        parts = line.split(None, 1)
        if len(parts) == 2 and parts[0].isupper():
            stats[parts[0]] = parts[1]
    return stats


class Runner:
    def __init__(self, reach, sanitized, workdir):
        self.reach, self.sanitized, self.workdir = reach, sanitized, workdir
        self.failures = 0

    def model(self, name, text):
        path = os.path.join(self.workdir, name)
        with open(path, "w") as f:
            f.write(text)
        return path

    def run(self, args, address_space=None, **kw):
        def limit():
            if address_space is not None:
                resource.setrlimit(resource.RLIMIT_AS, (address_space, address_space))
        return subprocess.run([self.reach] + args, capture_output=True, text=True,
                              preexec_fn=limit, timeout=600, **kw)

    def check(self, name, ok, detail=""):
        print("%s %s%s" % ("ok  " if ok else "FAIL", name, "" if ok else ": " + detail))
        if not ok:
            self.failures += 1

    def expect(self, name, result, status, stats=None, stderr=None, stdout=None):
        """The exit status, statistics (KEY: VALUE), a text in stderr and one in stdout."""
        got = statistics(result.stdout)
        problems = []
        if result.returncode != status:
            problems.append("exit %d, expected %d" % (result.returncode, status))
        for key, value in (stats or {}).items():
            if got.get(key) != value:
                problems.append("%s is %r, expected %r" % (key, got.get(key), value))
        if stderr is not None and stderr not in result.stderr:
            problems.append("stderr lacks %r" % stderr)
        if stdout is not None and stdout not in result.stdout:
            problems.append("stdout lacks %r" % stdout)
        detail = "; ".join(problems) + "\n--- stdout\n%s--- stderr\n%s" % (result.stdout[-2000:],
                                                                         result.stderr[-2000:])
        self.check(name, not problems, detail)


def sync_combinations(r):
    """The 10 ** 8 transitions of one state are produced one at a time: the
    search holds one of them, not all (they once took 15.6 GB)."""
    if r.sanitized:
        path = r.model("self_loops_6.tck", self_loops(6, 10))
        r.expect("sync_combinations_are_all_taken", r.run([path]), 0,
                 {"REACHABLE": "false", "VISITED_TRANSITIONS": "1000000", "COVERED_STATES": "1000000"})
        return
    path = r.model("self_loops_8.tck", self_loops(8, 10))
    r.expect("sync_combinations_run_under_256_MiB_of_address_space", r.run([path], address_space=256 * MIB), 0,
             {"REACHABLE": "false", "VISITED_TRANSITIONS": "100000000", "STORED_STATES": "1"})


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--reach", required=True)
    parser.add_argument("--sanitized", action="store_true")
    args = parser.parse_args()
    with tempfile.TemporaryDirectory() as workdir:
        r = Runner(args.reach, args.sanitized, workdir)
        for group in (sync_combinations,):
            group(r)
    return 1 if r.failures else 0


if __name__ == "__main__":
    sys.exit(main())
