#!/usr/bin/env python3
"""Checks the include graph of the tree: the layers and the checker's stages.

Reads every `#include "..."` line of the C and C++ sources and checks two
things:

- no include goes from a lower layer to a higher one; the layers, lowest
  first: base, hash, dbm, dbm/fed, checker, then liveness, mpi and the two
  bindings side by side (none of those four includes another), then the
  clients (bench, fuzz, examples), which nothing includes;
- the checker's concepts (a header and its source, `x.h` with `x.cpp`) form
  a strict stack: no cycle, so each stage includes only earlier ones.

The layer rule reads the libraries' code, not their tests: a test sits in
the folder of the lowest layer it checks and may use the layers above it
(a federation as the oracle of a zone test). Known exceptions are listed in
ALLOWED with their reason; an include that leaves the list fails.

Usage: include_graph.py [--root DIR] [--stages]
  --stages  also print the checker's stages in an order that respects the
            includes (each line includes only lines above it).
Exit status: 0 when the graph is clean, 1 when a violation is found (each
one printed as `file:line: ...`), 2 on bad usage.
"""

import argparse
import os
import re
import sys

SOURCE_SUFFIXES = (".h", ".hpp", ".c", ".cc", ".cpp")
SKIP_DIRS = {".git", "build", "node_modules", "vendor", "third_party"}
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"')

# Folders searched for an include that is not beside its includer, in the
# order the build's include paths give them.
SEARCH_ROOTS = ("modules", "modules/testing", "checker", "liveness", "mpi",
                "fuzz", "bench", "")

# (path prefix, layer, rank). The longest matching prefix wins; files of one
# rank may include files of the same layer only, or any lower rank.
LAYERS = (
    ("modules/base/", "base", 0),
    ("modules/hash/", "hash", 1),
    ("modules/dbm/", "dbm", 2),
    ("modules/dbm/fed/", "dbm/fed", 3),
    ("modules/testing/dbm/", "dbm", 2),
    ("modules/testing/dbm/fed/", "dbm/fed", 3),
    ("checker/", "checker", 4),
    ("liveness/", "liveness", 5),
    ("mpi/", "mpi", 5),
    ("python/", "python", 5),
    ("ruby/", "ruby", 5),
    ("ext/", "ruby", 5),
    ("bench/", "clients", 6),
    ("fuzz/", "clients", 6),
    ("examples/", "clients", 6),
)


# (includer, included): upward includes known and kept for now, with why.
ALLOWED = set()


def is_test(path):
    parts = path.split("/")
    return ("tests" in parts[:-1] or "test" in parts[:-1]
            or re.search(r"_test\.[a-z]+$", parts[-1]) is not None)


def layer_of(path):
    best = None
    for prefix, name, rank in LAYERS:
        if path.startswith(prefix) and (best is None or len(prefix) > len(best[0])):
            best = (prefix, name, rank)
    return None if best is None else best[1:]


def sources(root):
    for directory, dirs, files in os.walk(root):
        dirs[:] = sorted(d for d in dirs
                         if d not in SKIP_DIRS and not d.startswith("build"))
        for name in sorted(files):
            if name.endswith(SOURCE_SUFFIXES):
                yield os.path.relpath(os.path.join(directory, name), root)


def resolve(root, includer, target):
    """The tree-relative path `#include "target"` in `includer` names, or None
    for a header outside the tree (a system or generated header)."""
    beside = os.path.normpath(os.path.join(os.path.dirname(includer), target))
    if os.path.isfile(os.path.join(root, beside)):
        return beside
    for search in SEARCH_ROOTS:
        candidate = os.path.normpath(os.path.join(search, target))
        if os.path.isfile(os.path.join(root, candidate)):
            return candidate
    return None


def includes(root):
    """Yields (includer, line number, included path) for each include of a
    file in the tree."""
    for path in sources(root):
        with open(os.path.join(root, path), encoding="utf-8", errors="replace") as f:
            for number, line in enumerate(f, 1):
                match = INCLUDE.match(line)
                if match:
                    target = resolve(root, path, match.group(1))
                    if target is not None:
                        yield path, number, target


def is_checker_stage(path):
    """Checker sources outside its tests: `checker/x.h`, `checker/x.cpp`."""
    return os.path.dirname(path) == "checker"


def concept(path):
    return os.path.splitext(os.path.basename(path))[0]


def layer_violations(edges):
    found = []
    for includer, number, target in edges:
        a, b = layer_of(includer), layer_of(target)
        if a is None or b is None or a[0] == b[0] or is_test(includer):
            continue
        if (includer, target) in ALLOWED:
            continue
        if b[1] >= a[1]:
            found.append("%s:%d: includes %s, from layer %s up to layer %s"
                         % (includer, number, target, a[0], b[0]))
    return found


def stage_graph(edges):
    """Concept -> {included concept: (includer, line)} among checker stages."""
    graph = {}
    for includer, number, target in edges:
        if not (is_checker_stage(includer) and is_checker_stage(target)):
            continue
        a, b = concept(includer), concept(target)
        graph.setdefault(a, {})
        graph.setdefault(b, {})
        if a != b:
            graph[a].setdefault(b, (includer, number))
    return graph


def stage_order(graph):
    """The concepts, each after all it includes, or (None, cycle) where the
    graph has a cycle."""
    order, state = [], {}
    for start in sorted(graph):
        if start in state:
            continue
        stack = [(start, iter(sorted(graph[start])))]
        state[start] = "open"
        path = [start]
        while stack:
            node, children = stack[-1]
            child = next(children, None)
            if child is None:
                stack.pop()
                path.pop()
                state[node] = "done"
                order.append(node)
            elif state.get(child) == "open":
                return None, path[path.index(child):] + [child]
            elif child not in state:
                state[child] = "open"
                path.append(child)
                stack.append((child, iter(sorted(graph[child]))))
    return order, None


def main():
    parser = argparse.ArgumentParser(
        description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--root", default=os.path.join(os.path.dirname(__file__), "..", ".."))
    parser.add_argument("--stages", action="store_true")
    args = parser.parse_args()
    root = os.path.abspath(args.root)
    if not os.path.isdir(os.path.join(root, "checker")):
        parser.error("%s has no checker/ folder" % root)

    edges = list(includes(root))
    problems = layer_violations(edges)
    graph = stage_graph(edges)
    order, cycle = stage_order(graph)
    if cycle is not None:
        steps = []
        for a, b in zip(cycle, cycle[1:]):
            includer, number = graph[a][b]
            steps.append("%s:%d (%s -> %s)" % (includer, number, a, b))
        problems.append("checker stages form a cycle: " + ", ".join(steps))

    for problem in problems:
        print(problem)
    if args.stages and order is not None:
        for name in order:
            below = sorted(graph[name])
            print("%-20s %s" % (name, " ".join(below)))
    print("%d includes read, %d checker stages, %d violations"
          % (len(edges), len(graph), len(problems)))
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
