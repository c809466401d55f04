"""The Python examples, run as the README shows them."""

import os
import subprocess
import sys

import pytest

EXAMPLES = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "examples")


def run(script, *args):
    done = subprocess.run([sys.executable, os.path.join(EXAMPLES, script), *args],
                          capture_output=True, text=True, timeout=120)
    assert not done.stderr, done.stderr
    return done.returncode, done.stdout.splitlines()


def test_first_look():
    rc, lines = run("first_look.py")
    assert rc == 0 and lines == ["(2<=x1 && x1-x2<=4 && x2<=x1)", "True True"]


@pytest.mark.parametrize("args, rc, verdict", [
    (["3"], 0, "mutual exclusion holds"),
    (["2", "--broken"], 1, "mutual exclusion violated in ('cs', 'cs')"),
])
def test_zone_graph(args, rc, verdict):
    code, lines = run("zone_graph.py", *args)
    assert code == rc and lines[-1].startswith(verdict), lines
