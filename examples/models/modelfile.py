"""Helpers shared by the model generators of this folder.

A generator builds a Model (declarations in order) and prints it. Every
generator takes the family's size N as its first argument and writes the
model to standard output, the searched labels in a comment on the first
line (``#labels=L1:L2``).
"""

import argparse
import importlib.util
import os
import sys


def braces(attrs):
    return "{" + " : ".join(attrs) + "}" if attrs else ""


class Model:
    """The declarations of one model, written in the order they are added."""

    def __init__(self, name, labels, comment=""):
        self.lines = ["#labels=" + ":".join(labels)]
        self.lines += ["# " + line if line else "#" for line in comment.splitlines()]
        self.lines.append("system:" + name)

    def add(self, text):
        self.lines.append(text)

    def event(self, *names):
        for n in names:
            self.add("event:" + n)

    def clock(self, name, size=1):
        self.add("clock:%d:%s" % (size, name))

    def int(self, name, lo, hi, init, size=1):
        self.add("int:%d:%d:%d:%d:%s" % (size, lo, hi, init, name))

    def process(self, name):
        self.add("process:" + name)

    def location(self, process, name, initial=False, invariant=None, labels=(), committed=False,
                 urgent=False):
        attrs = []
        if initial:
            attrs.append("initial:")
        if committed:
            attrs.append("committed:")
        if urgent:
            attrs.append("urgent:")
        if invariant:
            attrs.append("invariant:" + invariant)
        if labels:
            attrs.append("labels:" + ",".join(labels))
        self.add("location:%s:%s%s" % (process, name, braces(attrs)))

    def edge(self, process, src, dst, event, provided=None, do=None):
        attrs = []
        if provided:
            attrs.append("provided:" + provided)
        if do:
            attrs.append("do:" + do)
        self.add("edge:%s:%s:%s:%s%s" % (process, src, dst, event, braces(attrs)))

    def sync(self, *constraints):
        self.add("sync:" + ":".join(constraints))

    def write(self, out=sys.stdout):
        out.write("\n".join(self.lines) + "\n")


def modeling():
    """The module kelvo.modeling, from this source tree when the script runs in one.

    The module is pure Python, so the generators need neither the built
    package nor PYTHONPATH; elsewhere the installed package provides it.
    """
    path = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "python", "kelvo",
                        "modeling.py")
    if not os.path.exists(path):
        from kelvo import modeling as installed
        return installed
    module_source = importlib.util.spec_from_file_location("kelvo_modeling", path)
    module = importlib.util.module_from_spec(module_source)
    module_source.loader.exec_module(module)
    return module


def parser(description, n_default, n_min=1):
    """An argument parser whose first (optional) argument is the size N."""
    p = argparse.ArgumentParser(description=description,
                                formatter_class=argparse.RawDescriptionHelpFormatter)
    p.add_argument("n", metavar="N", type=int, nargs="?", default=n_default,
                   help="number of processes (default %d)" % n_default)
    p.n_min = n_min
    return p


def parse(p, argv=None):
    args = p.parse_args(argv)
    if args.n < p.n_min:
        p.error("N must be at least %d" % p.n_min)
    return args
