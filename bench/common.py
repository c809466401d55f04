"""What the benchmark scripts (bench/reach/run.py, bench/live/run.py) share:
building a program of the source tree, reading a checker's statistics and
keeping the fastest of repeated runs."""

import os
import subprocess

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


def build(target, folder, jobs):
    """Builds target in the release build of the source tree (build/release);
    returns the path of the program, folder/target there."""
    build_dir = os.path.join(ROOT, "build", "release")
    subprocess.run(["cmake", "-S", ROOT, "-B", build_dir, "-G", "Ninja", "-DCMAKE_BUILD_TYPE=Release"],
                   check=True, stdout=subprocess.DEVNULL)
    subprocess.run(["cmake", "--build", build_dir, "-j", str(jobs), "--target", target],
                   check=True, stdout=subprocess.DEVNULL)
    return os.path.join(build_dir, folder, target)


def read_stats(text):
    """The KEY value pairs of a checker's output, one a line; other lines are
    passed over."""
    stats = {}
    for line in text.splitlines():
        words = line.split()
        if len(words) == 2:
            stats[words[0]] = words[1]
    return stats


def fastest(run, repeat, seconds):
    """The fastest of up to repeat results of run() by seconds(result), with
    one run when it takes a second or more (the machine's noise matters less
    there). A result whose first item is None is a failed run, returned at
    once."""
    best = None
    for _ in range(max(1, repeat)):
        result = run()
        if result[0] is None:
            return result
        if best is None or seconds(result) < seconds(best):
            best = result
        if seconds(result) >= 1.0:
            break
    return best
