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
import signal
import subprocess
import sys
import tempfile
import time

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


def counter(bound):
    """One process counting from 0 to bound: bound + 1 states in a row."""
    return ("system:counter\nevent:tick\nint:1:0:%d:0:n\nprocess:P\nlocation:P:l{initial:}\n"
            "edge:P:l:l:tick{provided: n < %d : do: n = n + 1}\n" % (bound, bound))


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
        kw.setdefault("stdout", subprocess.PIPE)
        kw.setdefault("stderr", subprocess.PIPE)
        return subprocess.run([self.reach] + args, text=True, preexec_fn=limit, timeout=600,
                              cwd=self.workdir, **kw)

    def check(self, name, ok, detail=""):
        print("%s %s%s" % ("ok  " if ok else "FAIL", name, "" if ok else ": " + detail))
        if not ok:
            self.failures += 1

    def expect(self, name, result, status, stats=None, stderr=None, stdout=None):
        """The exit status, statistics (KEY: VALUE), a text in stderr and one in stdout."""
        result.stdout = result.stdout or ""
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
    # A search that does outgrow the address space still ends cleanly, with
    # the counts so far, one thread or several.
    path = r.model("counter.tck", counter(10 ** 8))
    for threads in ("1", "2"):
        result = r.run(["-j", threads, path], address_space=64 * MIB)
        r.expect("out_of_memory_is_a_clean_error_with_the_counts_so_far_j" + threads, result, 2,
                 {"REACHABLE": "unknown", "COMPLETE": "false"}, stderr="(out of memory) after")
        visited = statistics(result.stdout).get("VISITED_STATES", "0")
        r.check("out_of_memory_j%s_counts_some_states" % threads, visited.isdigit() and int(visited) > 1000,
                result.stdout)


def interruption(r):
    """SIGINT or SIGTERM during a long search: it stops at its next poll and
    prints the counts so far, with exit status 3. In the middle of one
    state's expansion (the self-loops) and between states (the counter)."""
    cases = [("sigint_inside_one_expansion", self_loops(8, 10), signal.SIGINT),
             ("sigterm_between_states", counter(10 ** 8), signal.SIGTERM)]
    for name, text, sig in cases:
        path = r.model(name + ".tck", text)
        p = subprocess.Popen([r.reach, path], stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        time.sleep(0.5)
        p.send_signal(sig)
        out, err = p.communicate(timeout=60)
        result = subprocess.CompletedProcess(p.args, p.returncode, out, err)
        r.expect(name, result, 3, {"REACHABLE": "unknown", "COMPLETE": "false"}, stderr="interruption")
        visited = statistics(out).get("VISITED_STATES", "0")
        r.check(name + "_counts_some_states", visited.isdigit() and int(visited) > 0, out)


SMALL = ("system:small\nevent:a\nprocess:P\nlocation:P:l0{initial:}\nlocation:P:l1{labels:goal}\n"
         "edge:P:l0:l1:a\n")


def inputs(r):
    """A model is a regular file, a pipe or standard input, of text, at most
    256 MiB: a device read forever, a directory or a huge file is refused
    with a message before anything else."""
    huge = os.path.join(r.workdir, "huge.tck")
    with open(huge, "wb") as f:
        f.truncate(300 * MIB)  # sparse: no disk space taken
    with open("/dev/zero", "rb") as zero:
        r.expect("zero_on_standard_input_is_refused", r.run([], stdin=zero), 2, stderr="NUL byte")
    r.expect("character_device_is_refused", r.run(["/dev/zero"]), 2, stderr="not a regular file")
    r.expect("directory_is_refused", r.run([r.workdir]), 2, stderr="directory")
    r.expect("file_beyond_256_MiB_is_refused", r.run([huge]), 2, stderr="256 MiB")
    os.remove(huge)
    r.expect("model_on_standard_input_is_read", r.run(["-l", "goal"], input=SMALL), 1, {"REACHABLE": "true"})


def outputs(r):
    """Every write is checked: a full disk or a closed standard output is an
    error (exit 2) with a message, never a verdict; --dot never overwrites
    the model, and --dot - writes the graph to standard output."""
    path = r.model("small.tck", SMALL)
    with open("/dev/full", "w") as full:
        r.expect("report_on_a_full_disk_is_an_error", r.run(["-l", "goal", path], stdout=full), 2,
                 stderr="cannot write the standard output")
        r.expect("help_on_a_full_disk_is_an_error", r.run(["--help"], stdout=full), 2,
                 stderr="cannot write")
    closed = subprocess.run("exec %s -l goal %s >&-" % (r.reach, path), shell=True, capture_output=True, text=True)
    r.expect("closed_standard_output_is_an_error", closed, 2, stderr="standard output is closed")
    r.expect("dot_on_a_full_disk_is_an_error", r.run(["--dot", "/dev/full", path]), 2, stderr="/dev/full")
    link = os.path.join(r.workdir, "link.tck")
    os.symlink(path, link)
    for name, target in (("dot_to_the_model_is_refused", path), ("dot_to_a_link_to_the_model_is_refused", link)):
        r.expect(name, r.run(["--dot", target, path]), 2, stderr="is the model file")
        with open(path) as f:
            r.check(name + "_and_leaves_it_alone", f.read() == SMALL)
    dot = r.run(["--dot", "-", "-l", "goal", path])
    r.expect("dot_dash_writes_the_graph_to_standard_output", dot, 1, stdout="digraph")
    r.check("dot_dash_puts_the_report_on_standard_error", "REACHABLE true" in dot.stderr, dot.stderr)
    r.check("dot_dash_writes_no_file_named_dash", not os.path.exists(os.path.join(r.workdir, "-")))


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--reach", required=True)
    parser.add_argument("--sanitized", action="store_true")
    args = parser.parse_args()
    with tempfile.TemporaryDirectory() as workdir:
        r = Runner(os.path.abspath(args.reach), args.sanitized, workdir)
        for group in (sync_combinations, interruption, inputs, outputs):
            group(r)
    return 1 if r.failures else 0


if __name__ == "__main__":
    sys.exit(main())
