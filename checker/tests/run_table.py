#!/usr/bin/python3
"""Runs the cases of a model table against kelvo-reach.

Each line of the table is one case, its fields separated by '|':

  count NAME | MODEL | OPTIONS | EXPECT
      runs kelvo-reach OPTIONS MODEL; EXPECT is a list of exit=N, KEY=VALUE
      (a statistic of the output) and stderr=REGEX (searched in stderr).
      Exit status 3 (stopped at a limit) needs REACHABLE unknown.
  fault NAME | MODEL | OPTIONS | EXPECT
      a count case the checker is known to get wrong: while it still does,
      the case reports the difference and counts as skipped (exit status 77
      when it is the only case run), so that it shows without failing.
  equiv NAME | MODEL | OPTIONS [| diagonal]
      the verdict with each extrapolation (M, M+, LU, LU+, with local and
      with global bounds), with union and aLU covering, with depth-first
      and ranking-and-waiting search (-s rw), and with the local-time zone
      graph (-a local, unless it refuses the model as one it is unsound
      for) equals the verdict with -e none. With 'diagonal' (a model with
      diagonal constraints, whose zones are split along them) the checker
      may instead refuse aLU covering and the local-time zone graph (exit
      status 2), not an extrapolation; aLU covering may be missing from the
      build.
  fischer NAME | N | FISCHER OPTIONS | REACH OPTIONS
      examples/fischer N and kelvo-reach on the generated Fischer model
      report the same visited and stored counts.
  shipped FILE | GENERATOR ARGS
      the shipped FILE is what the generator prints.

MODEL is a file relative to the models folder (--models, by default
examples/models of the source tree), or gen:SCRIPT ARGS for the output of a
generator of that folder; a shipped FILE is in that folder too. '#' starts a
comment line.
"""

import argparse
import os
import re
import shlex
import subprocess
import sys

EXTRAPOLATIONS = ["M", "M+", "LU", "LU+"]
MODELS = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)),
                                       "..", "..", "examples", "models"))


class Case:
    def __init__(self, kind, name, fields, line):
        self.kind, self.name, self.fields, self.line = kind, name, fields, line


def read_table(path):
    cases = []
    with open(path) as f:
        for number, text in enumerate(f, 1):
            text = text.strip()
            if not text or text.startswith("#"):
                continue
            fields = [x.strip() for x in text.split("|")]
            head = fields[0].split(None, 1)
            if len(head) != 2:
                sys.exit("%s:%d: expected KIND NAME first" % (path, number))
            cases.append(Case(head[0], head[1], fields[1:], number))
    return cases


class Runner:
    timeout = 120  # seconds one run of kelvo-reach may take

    def __init__(self, args):
        self.reach = args.reach
        self.fischer = args.fischer
        self.folder = os.path.abspath(args.models)
        self.work = args.workdir
        os.makedirs(self.work, exist_ok=True)
        self.generated = {}

    def generate(self, command):
        """The text a generator prints for 'SCRIPT ARGS'."""
        words = shlex.split(command)
        script = os.path.join(self.folder, words[0])
        out = subprocess.run([sys.executable, script] + words[1:], stdout=subprocess.PIPE,
                             stderr=subprocess.PIPE, universal_newlines=True)
        if out.returncode != 0:
            raise RuntimeError("generator %s failed: %s" % (command, out.stderr.strip()))
        return out.stdout

    def model(self, source):
        """The path of a model: a file of the folder, or a generator's output
        ('gen: SCRIPT ARGS')."""
        if not source.startswith("gen:"):
            return os.path.join(self.folder, source)
        command = source[4:].strip()
        if command not in self.generated:
            name = re.sub(r"[^A-Za-z0-9_.]+", "_", command) + ".tck"
            path = os.path.join(self.work, name)
            with open(path, "w") as f:
                f.write(self.generate(command))
            self.generated[command] = path
        return self.generated[command]

    def run(self, options, model):
        cmd = [self.reach] + shlex.split(options) + [model]
        out = subprocess.run(cmd, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                             universal_newlines=True, timeout=self.timeout)
        stats = {}
        for line in out.stdout.splitlines():
            words = line.split()
            if len(words) == 2:
                stats[words[0]] = words[1]
        return out.returncode, stats, out.stderr, " ".join(cmd)

    # Each check returns a list of problems (empty when the case holds).

    def check_count(self, case):
        model, options, expect = case.fields[0], case.fields[1], case.fields[2]
        status, stats, err, cmd = self.run(options, self.model(model))
        problems = []
        if status < 0 or status > 3:
            return ["%s: exit status %d (a crash?)\n%s" % (cmd, status, err)]
        for item in expect.split():
            key, _, want = item.partition("=")
            if key == "exit":
                if status != int(want):
                    problems.append("exit status %d, expected %s" % (status, want))
            elif key == "stderr":
                if not re.search(want, err):
                    problems.append("stderr does not match /%s/: %r" % (want, err.strip()))
            elif stats.get(key) != want:
                problems.append("%s %s, expected %s" % (key, stats.get(key, "(missing)"), want))
        if status in (0, 1) and stats.get("REACHABLE") != ("true" if status == 1 else "false"):
            problems.append("REACHABLE %s does not match exit status %d" % (stats.get("REACHABLE"), status))
        if status == 3 and "--json" not in options and stats.get("REACHABLE") != "unknown":
            problems.append("REACHABLE %s after a stop (exit status 3)" % stats.get("REACHABLE"))
        return ["%s: %s" % (cmd, p) for p in problems]

    def check_equiv(self, case):
        model = self.model(case.fields[0])
        options = case.fields[1]
        diagonal = len(case.fields) > 2 and case.fields[2] == "diagonal"
        status, _, err, cmd = self.run(options + " -e none", model)
        if status not in (0, 1):
            return ["%s: exit status %d without extrapolation\n%s" % (cmd, status, err)]
        variants = ["-e %s%s" % (e, bounds) for e in EXTRAPOLATIONS for bounds in ("", " --global-bounds")]
        # The other covering relations and the other search order, with the
        # default extrapolation.
        variants += ["-c union", "-c alu", "-c alu --global-bounds", "-s dfs", "-s rw", "-c alu -s rw"]
        # The local-time zone graph, which may refuse a model it is unsound
        # for (a clock of two processes, a diagonal constraint).
        variants += ["-a local", "-a local -s dfs", "-a local -s rw"]
        problems = []
        for variant in variants:
            s, _, err, cmd = self.run("%s %s" % (options, variant), model)
            if s == 2 and ((diagonal and "diagonal" in err and ("alu" in variant or "local" in variant)) or
                           ("alu" in variant and "not available" in err) or
                           ("local" in variant and "is not sound for this model" in err)):
                continue
            if s != status:
                problems.append("%s: exit status %d, but %d without extrapolation%s"
                                % (cmd, s, status, ("\n" + err.strip()) if s == 2 else ""))
        return problems

    def check_fischer(self, case):
        if not self.fischer:
            return ["no --fischer program given"]
        n, fischer_options, reach_options = case.fields[0], case.fields[1], case.fields[2]
        out = subprocess.run([self.fischer, n, "--quiet"] + shlex.split(fischer_options),
                             stdout=subprocess.PIPE, universal_newlines=True, timeout=120)
        explored = re.search(r"symbolic states explored:\s*(\d+)", out.stdout)
        stored = re.search(r"symbolic states stored:\s*(\d+)", out.stdout)
        if out.returncode != 0 or not explored or not stored:
            return ["fischer %s %s: no counts in its output" % (n, fischer_options)]
        model = self.model("gen:fischer.py %s" % n)
        status, stats, err, cmd = self.run("-l cs1,cs2 " + reach_options, model)
        want = (explored.group(1), stored.group(1))
        got = (stats.get("VISITED_STATES"), stats.get("STORED_STATES"))
        if status != 0 or got != want:
            return ["%s: visited/stored %s/%s (exit status %d), examples/fischer %s %s gives %s/%s"
                    % (cmd, got[0], got[1], status, n, fischer_options, want[0], want[1])]
        return []

    def check_shipped(self, case):
        path = os.path.join(self.folder, case.name)
        with open(path) as f:
            shipped = f.read()
        if shipped != self.generate(case.fields[0]):
            return ["%s differs from the output of %s" % (case.name, case.fields[0])]
        return []


CHECKS = {
    "count": Runner.check_count,
    "fault": Runner.check_count,
    "equiv": Runner.check_equiv,
    "fischer": Runner.check_fischer,
    "shipped": Runner.check_shipped,
}


def main():
    p = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    p.add_argument("table", help="the table file")
    p.add_argument("--reach", required=True, help="the kelvo-reach program")
    p.add_argument("--models", default=MODELS,
                   help="the folder of the models and their generators (default %(default)s)")
    p.add_argument("--fischer", help="the examples/fischer program (for the fischer cases)")
    p.add_argument("--kind", action="append", help="run only the cases of this kind (repeatable)")
    p.add_argument("--case", help="run only the case of this name")
    p.add_argument("--workdir", default="model-table", help="where generated models go")
    args = p.parse_args()

    cases = read_table(args.table)
    for c in cases:
        if c.kind not in CHECKS:
            sys.exit("%s:%d: unknown kind '%s'" % (args.table, c.line, c.kind))
    if args.kind:
        cases = [c for c in cases if c.kind in args.kind]
    if args.case:
        cases = [c for c in cases if c.name == args.case]
    if not cases:
        sys.exit("no case selected")

    runner = Runner(args)
    failed = skipped = 0
    for c in cases:
        try:
            problems = CHECKS[c.kind](runner, c)
        except (RuntimeError, subprocess.TimeoutExpired, OSError) as e:
            problems = [str(e)]
        if not problems:
            print("ok      %s %s" % (c.kind, c.name))
            continue
        if c.kind == "fault":
            skipped += 1
            print("KNOWN CHECKER FAULT %s (table line %d), still present:" % (c.name, c.line))
        else:
            failed += 1
            print("FAILED  %s %s (table line %d):" % (c.kind, c.name, c.line))
        for problem in problems:
            print("    " + problem.replace("\n", "\n    "))
    print("%d cases, %d failed, %d known checker faults still present" % (len(cases), failed, skipped))
    if failed:
        return 1
    return 77 if skipped and skipped == len(cases) else 0


if __name__ == "__main__":
    sys.exit(main())
