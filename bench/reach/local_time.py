#!/usr/bin/python3
"""The local-time zone graph side by side with the peer's, in one run.

For each model, runs the peer's tck-reach -a concur19 (its local-time zone
graph with synchronisation subsumption) and kelvo-reach -a local on the same
file, then kelvo-reach -a zones (the default) for reference, and prints the
verdict, visited and stored states, the wall-clock time of the whole process
(reading the model included; the fastest of --repeat runs), the checker's
own running time and the peak memory, with the ratios peer / kelvo-reach.

The models: FDDI from examples/models/fddi.py, the peer's asynchronous
critical region and asynchronous Fischer (its src/examples generators; no
shared variables, which its concur19 refuses), and Fischer of
examples/models/fischer.py, whose shared variable the peer refuses and
kelvo-reach synchronises on.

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
PEER = "/tmp/kelvo-peers/tchecker"

# name, generator (ours: a script of examples/models; peer: one of its
# src/examples), arguments.
CASES = [
    ("fddi 14", "ours", "fddi.py", ["14"]),
    ("fddi 20", "ours", "fddi.py", ["20"]),
    ("critical-region-async 4", "peer", "critical-region-async.sh", ["4"]),
    ("critical-region-async 5", "peer", "critical-region-async.sh", ["5"]),
    ("fischer-async 6", "peer", "fischer-async.sh", ["6"]),
    ("fischer-async 8", "peer", "fischer-async.sh", ["8"]),
    ("fischer 5 (shared id)", "ours", "fischer.py", ["5"]),
]


def generate(kind, script, args, peer):
    if kind == "ours":
        cmd = [sys.executable, os.path.join(MODELS, script)] + args
    else:
        cmd = ["bash", os.path.join(peer, "src", "examples", script)] + args
    return subprocess.run(cmd, check=True, capture_output=True, text=True).stdout


def labels_of(text):
    m = re.search(r"^#\s*labels=(\S+)", text, re.M)
    return m.group(1).replace(":", ",") if m else ""


def run(cmd, timeout, repeat):
    best, out = None, None
    for _ in range(repeat):
        start = time.perf_counter()
        try:
            p = subprocess.run(cmd, capture_output=True, text=True, timeout=timeout)
        except subprocess.TimeoutExpired:
            return {"error": "timeout"}
        wall = time.perf_counter() - start
        if best is None or wall < best:
            best, out = wall, p
        if wall > 1.0:
            break
    stats = dict(re.findall(r"^([A-Z_]+) (\S+)$", out.stdout, re.M))
    if "REACHABLE" not in stats:
        return {"error": (out.stderr.strip().splitlines() or ["exit %d" % out.returncode])[-1][:60]}
    stats["wall"] = best
    return stats


def show(name, tool, s, ref=None):
    if "error" in s:
        print("%-26s %-22s %s" % (name, tool, s["error"]))
        return
    line = "%-26s %-22s %-6s %10s %9s %9.3f %9.3f %8.1f" % (
        name, tool, s["REACHABLE"], s["VISITED_STATES"], s["STORED_STATES"], s["wall"],
        float(s["RUNNING_TIME_SECONDS"]), int(s["MEMORY_MAX_RSS"]) / 1024.0)
    if ref is not None and "error" not in ref:
        line += "   visited %.2fx, time %.1fx" % (int(ref["VISITED_STATES"]) / max(1, int(s["VISITED_STATES"])),
                                                 ref["wall"] / s["wall"])
    print(line)


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--reach", default=os.path.join(ROOT, "build", "release", "checker", "kelvo-reach"))
    ap.add_argument("--peer", default=PEER, help="the peer's tree (build/src/tck-reach, src/examples)")
    ap.add_argument("--timeout", type=float, default=300)
    ap.add_argument("--repeat", type=int, default=5, help="runs of each short command; the fastest counts")
    a = ap.parse_args()
    tck = os.path.join(a.peer, "build", "src", "tck-reach")
    print("%-26s %-22s %-6s %10s %9s %9s %9s %8s" % ("model", "checker", "reach", "visited", "stored", "wall s",
                                                    "search s", "RSS MB"))
    with tempfile.TemporaryDirectory() as tmp:
        for name, kind, script, args in CASES:
            text = generate(kind, script, args, a.peer)
            path = os.path.join(tmp, "model.tck")
            with open(path, "w") as f:
                f.write(text)
            labels = labels_of(text)
            lab = ["-l", labels] if labels else []
            peer = run([tck, "-a", "concur19"] + lab + [path], a.timeout, a.repeat)
            local = run([a.reach, "--quiet", "-a", "local"] + lab + [path], a.timeout, a.repeat)
            zones = run([a.reach, "--quiet", "-a", "zones"] + lab + [path], a.timeout, a.repeat)
            show(name, "peer -a concur19", peer)
            show("", "kelvo-reach -a local", local, peer)
            show("", "kelvo-reach -a zones", zones)


if __name__ == "__main__":
    main()
