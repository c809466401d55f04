#!/usr/bin/env python3
"""Checks the traces of kelvo-reach against a reading of the model of its own.

For every reachable case of the model table (and the extra cases below) it
runs kelvo-reach with --trace=concrete --json and replays CONCRETE_TRACE on
the model, read and evaluated here (this file's parser of the format, exact
rationals for the clocks): the first state is initial with every clock at 0;
in every state the invariants hold on entry and after the delay, and no time
passes in a committed or urgent location; every step is an asynchronous edge
or an instance of a sync vector allowed by the committed locations, whose
guards hold after the delay and whose updates, run in process order, give
the next state's locations, integers and clocks; the last state carries the
labels. The symbolic TRACE must have the same states and edges, and each of
its zones, read back from its constraints, must hold the concrete valuations
on entry and after the delay. A spoiled copy of each trace must be refused,
so that the replay is seen to catch faults.

Usage: concrete_oracle.py --reach BIN --table model_table.txt --models DIR
"""
import argparse
import json
import os
import re
import subprocess
import sys
from fractions import Fraction


class Fault(Exception):
    pass


# ---- The model format ------------------------------------------------------

TOKEN = re.compile(r"\s*(?:(\d+)|([A-Za-z_][A-Za-z0-9_.]*)|(==|!=|<=|>=|&&|\|\||[-+*/%<>!()\[\]=;]))")
KEYWORDS = {"if", "then", "else", "end", "while", "do", "local", "nop"}


def tokens(text):
    out, at = [], 0
    text = text.strip()
    while at < len(text):
        m = TOKEN.match(text, at)
        if not m or m.end() == at:
            raise Fault("cannot read %r" % text[at:])
        at = m.end()
        if m.group(1):
            out.append(("num", int(m.group(1))))
        elif m.group(2):
            out.append(("kw" if m.group(2) in KEYWORDS else "name", m.group(2)))
        else:
            out.append(("op", m.group(3)))
        while at < len(text) and text[at].isspace():
            at += 1
    return out


class Parser:
    """Expressions and statements as nested tuples."""

    def __init__(self, text):
        self.t = tokens(text)
        self.k = 0

    def peek(self, value=None):
        if self.k >= len(self.t):
            return None if value is None else False
        return self.t[self.k] if value is None else self.t[self.k][1] == value

    def take(self, value=None):
        tok = self.t[self.k]
        if value is not None and tok[1] != value:
            raise Fault("expected %s, found %s" % (value, tok[1]))
        self.k += 1
        return tok

    def expr(self):
        e = self.conj()
        while self.peek("||"):
            self.take()
            e = ("||", e, self.conj())
        return e

    def conj(self):
        e = self.comparison()
        while self.peek("&&"):
            self.take()
            e = ("&&", e, self.comparison())
        return e

    def comparison(self):
        e = self.sum()
        if self.peek() and self.peek()[1] in ("==", "!=", "<", "<=", ">", ">="):
            op = self.take()[1]
            e = (op, e, self.sum())
        return e

    def sum(self):
        e = self.product()
        while self.peek("+") or self.peek("-"):
            op = self.take()[1]
            e = (op, e, self.product())
        return e

    def product(self):
        e = self.unary()
        while self.peek("*") or self.peek("/") or self.peek("%"):
            op = self.take()[1]
            e = (op, e, self.unary())
        return e

    def unary(self):
        if self.peek("-"):
            self.take()
            return ("neg", self.unary())
        if self.peek("!"):
            self.take()
            return ("!", self.unary())
        return self.atom()

    def atom(self):
        kind, value = self.take()
        if kind == "num":
            return ("num", value)
        if value == "(":
            if self.peek("if"):
                self.take()
                c = self.expr()
                self.take("then")
                a = self.expr()
                self.take("else")
                b = self.expr()
                self.take(")")
                return ("ite", c, a, b)
            e = self.expr()
            self.take(")")
            return e
        if value in ("true", "false") and not self.peek("["):
            return ("num", 1 if value == "true" else 0)
        if kind != "name":
            raise Fault("unexpected %s" % value)
        if self.peek("["):
            self.take()
            i = self.expr()
            self.take("]")
            return ("cell", value, i)
        return ("var", value)

    def statements(self, stop=()):
        out = []
        while self.peek() is not None and not any(self.peek(s) for s in stop):
            if self.peek(";"):
                self.take()
                continue
            out.append(self.statement())
        return out

    def statement(self):
        if self.peek("nop"):
            self.take()
            return ("nop",)
        if self.peek("if"):
            self.take()
            c = self.expr()
            self.take("then")
            a = self.statements(("else", "end"))
            b = []
            if self.peek("else"):
                self.take()
                b = self.statements(("end",))
            self.take("end")
            return ("if", c, a, b)
        if self.peek("while"):
            self.take()
            c = self.expr()
            self.take("do")
            body = self.statements(("end",))
            self.take("end")
            return ("while", c, body)
        if self.peek("local"):
            self.take()
            name = self.take()[1]
            if self.peek("["):
                self.take()
                size = self.expr()
                self.take("]")
                return ("local", name, size, None)
            init = None
            if self.peek("="):
                self.take()
                init = self.expr()
            return ("local", name, None, init)
        target = self.atom()
        self.take("=")
        return ("assign", target, self.expr())


def split_attributes(block):
    parts = block.split(":")
    return [(parts[i].strip(), parts[i + 1].strip() if i + 1 < len(parts) else "") for i in range(0, len(parts), 2)]


class Model:
    def __init__(self, text):
        self.clocks = []            # names, with cells as x[i]
        self.ints = {}              # name -> (size, lo, hi, init)
        self.processes = []
        self.locations = {}         # (P, L) -> dict
        self.edges = []             # dicts
        self.syncs = []             # lists of (P, E, weak)
        for line_no, line in self.numbered(text):
            self.declare(line, line_no)

    @staticmethod
    def numbered(text):
        """The declarations with the line each starts on."""
        pending, start = "", 0
        for no, raw in enumerate(text.split("\n"), 1):
            line = raw.split("#", 1)[0]
            if not pending:
                start = no
            pending = pending + " " + line if pending else line
            if pending.count("{") > pending.count("}"):
                continue
            if pending.strip():
                yield start, pending.strip()
            pending = ""

    def declare(self, line, line_no):
        attrs = []
        if "{" in line:
            head, block = line.split("{", 1)
            attrs = split_attributes(block.rsplit("}", 1)[0])
        else:
            head = line
        f = [x.strip() for x in head.split(":")]
        kind = f[0]
        if kind == "clock":
            size = int(f[1])
            self.clocks += [f[2]] if size == 1 else ["%s[%d]" % (f[2], i) for i in range(size)]
        elif kind == "int":
            self.ints[f[5]] = (int(f[1]), int(f[2]), int(f[3]), int(f[4]))
        elif kind == "process":
            self.processes.append(f[1])
        elif kind == "location":
            loc = {"initial": False, "committed": False, "urgent": False, "invariant": [], "labels": []}
            for k, v in attrs:
                if k in ("initial", "committed", "urgent"):
                    loc[k] = True
                elif k == "invariant" and v:
                    loc["invariant"].append(Parser(v).expr())
                elif k == "labels" and v:
                    loc["labels"] += [x.strip() for x in v.split(",")]
            self.locations[(f[1], f[2])] = loc
        elif kind == "edge":
            e = {"process": f[1], "from": f[2], "to": f[3], "event": f[4], "line": line_no, "guard": [], "do": []}
            for k, v in attrs:
                if k == "provided" and v:
                    e["guard"].append(Parser(v).expr())
                elif k == "do" and v:
                    p = Parser(v)
                    e["do"] += p.statements()
            self.edges.append(e)
        elif kind == "sync":
            self.syncs.append([(c.split("@")[0], c.split("@")[1].rstrip("?"), c.endswith("?")) for c in f[1:]])

    def synchronised(self, process, event):
        return any(p == process and e == event for s in self.syncs for p, e, _ in s)


def cdiv(a, b):
    q = abs(a) // abs(b)
    return q if (a >= 0) == (b >= 0) else -q


class Env:
    """Integer variables (lists for arrays), clocks (Fractions), locals."""

    def __init__(self, model, ints, clocks):
        self.model = model
        self.values = {}
        for name, (size, _, _, _) in model.ints.items():
            self.values[name] = ints[name] if size == 1 else [ints["%s[%d]" % (name, i)] for i in range(size)]
        self.clocks = dict(clocks)
        self.locals = []

    def lookup(self, name):
        for scope in reversed(self.locals):
            if name in scope:
                return scope, name
        if name in self.values:
            return self.values, name
        raise Fault("unknown name " + name)

    def clock_cell(self, name, index=None):
        key = name if index is None else "%s[%d]" % (name, index)
        return key if key in self.clocks else None

    def eval(self, e):
        op = e[0]
        if op == "num":
            return e[1]
        if op == "var":
            if self.clock_cell(e[1]):
                return self.clocks[e[1]]
            scope, name = self.lookup(e[1])
            return scope[name]
        if op == "cell":
            i = self.eval(e[2])
            if self.clock_cell(e[1], i):
                return self.clocks[self.clock_cell(e[1], i)]
            scope, name = self.lookup(e[1])
            return scope[name][i]
        if op == "ite":
            return self.eval(e[2]) if self.eval(e[1]) else self.eval(e[3])
        if op == "neg":
            return -self.eval(e[1])
        if op == "!":
            return 0 if self.eval(e[1]) else 1
        if op == "&&":
            return 1 if self.eval(e[1]) and self.eval(e[2]) else 0
        if op == "||":
            return 1 if self.eval(e[1]) or self.eval(e[2]) else 0
        a, b = self.eval(e[1]), self.eval(e[2])
        return {
            "+": lambda: a + b, "-": lambda: a - b, "*": lambda: a * b,
            "/": lambda: cdiv(a, b), "%": lambda: a - b * cdiv(a, b),
            "==": lambda: int(a == b), "!=": lambda: int(a != b), "<": lambda: int(a < b),
            "<=": lambda: int(a <= b), ">": lambda: int(a > b), ">=": lambda: int(a >= b),
        }[op]()

    def run(self, statements):
        for s in statements:
            op = s[0]
            if op == "nop":
                continue
            if op == "if":
                self.locals.append({})
                self.run(s[2] if self.eval(s[1]) else s[3])
                self.locals.pop()
            elif op == "while":
                while self.eval(s[1]):
                    self.locals.append({})
                    self.run(s[2])
                    self.locals.pop()
            elif op == "local":
                value = [0] * self.eval(s[2]) if s[2] is not None else (self.eval(s[3]) if s[3] else 0)
                self.locals[-1][s[1]] = value
            else:
                self.assign(s[1], self.eval(s[2]))

    def assign(self, target, value):
        index = self.eval(target[2]) if target[0] == "cell" else None
        clock = self.clock_cell(target[1], index)
        if clock:
            if value < 0:
                raise Fault("clock %s assigned %s" % (clock, value))
            self.clocks[clock] = Fraction(value)
            return
        scope, name = self.lookup(target[1])
        if scope is self.values:
            _, lo, hi, _ = self.model.ints[name]
            if not lo <= value <= hi:
                raise Fault("%s = %s leaves its domain" % (name, value))
        if index is None:
            scope[name] = value
        else:
            scope[name][index] = value

    def ints(self):
        out = {}
        for name, (size, _, _, _) in self.model.ints.items():
            if size == 1:
                out[name] = self.values[name]
            else:
                for i in range(size):
                    out["%s[%d]" % (name, i)] = self.values[name][i]
        return out


# ---- The replay ------------------------------------------------------------

def value(v):
    """A JSON value: an integer or a "p/q" string."""
    return Fraction(v)


def locations_of(state):
    return {x["process"]: x["location"] for x in state["locations"]}


def check_step(model, locs, edges):
    """The edges of one step are an asynchronous edge or a sync instance."""
    found = []
    for e in edges:
        match = [d for d in model.edges if all(d[k] == e[k] for k in ("process", "from", "to", "event", "line"))]
        if len(match) != 1:
            raise Fault("no edge %s" % e)
        if locs[e["process"]] != e["from"]:
            raise Fault("edge %s leaves another location" % e)
        found.append(match[0])
    committed = [p for p in model.processes if model.locations[(p, locs[p])]["committed"]]
    if committed and not any(e["process"] in committed for e in found):
        raise Fault("a step without a committed process")
    if len(found) == 1 and not model.synchronised(found[0]["process"], found[0]["event"]):
        return found
    taking = sorted((e["process"], e["event"]) for e in found)
    for s in model.syncs:
        want = []
        ok = True
        for p, ev, weak in s:
            if (p, ev) in taking:
                want.append((p, ev))
            elif not weak:
                ok = False
            elif any(d["process"] == p and d["from"] == locs[p] and d["event"] == ev for d in model.edges):
                ok = False  # a weak constraint with an edge must take part
        if ok and sorted(want) == taking:
            order = [p for p in model.processes]
            return sorted(found, key=lambda e: order.index(e["process"]))
    raise Fault("edges %s are no sync instance" % [(e["process"], e["event"]) for e in found])


def holds(model, env, exprs):
    return all(env.eval(x) for x in exprs)


def replay(model, trace, labels):
    first = trace[0]
    locs = locations_of(first)
    for p in model.processes:
        if not model.locations[(p, locs[p])]["initial"]:
            raise Fault("state 0: %s is not initial" % p)
    for name, (size, _, _, init) in model.ints.items():
        for i in range(size):
            if first["integers"][name if size == 1 else "%s[%d]" % (name, i)] != init:
                raise Fault("state 0: integers do not start at their initial values")
    if any(value(v) != 0 for v in first["clocks"].values()):
        raise Fault("state 0: clocks do not start at 0")
    for k, state in enumerate(trace):
        locs = locations_of(state)
        clocks = {c: value(state["clocks"][c]) for c in model.clocks}
        delay = value(state["delay"])
        if delay < 0:
            raise Fault("state %d: negative delay" % k)
        still = any(model.locations[(p, locs[p])]["committed"] or model.locations[(p, locs[p])]["urgent"]
                    for p in model.processes)
        if still and delay != 0:
            raise Fault("state %d: time passes in a committed or urgent location" % k)
        after = {c: v + delay for c, v in clocks.items()}
        invariants = [x for p in model.processes for x in model.locations[(p, locs[p])]["invariant"]]
        for vals in (clocks, after):
            if not holds(model, Env(model, state["integers"], vals), invariants):
                raise Fault("state %d: an invariant fails" % k)
        if k + 1 == len(trace):
            carried = {l for p in model.processes for l in model.locations[(p, locs[p])]["labels"]}
            if not set(labels) <= carried:
                raise Fault("the last state lacks a label")
            return
        nxt = trace[k + 1]
        edges = check_step(model, locs, nxt["edges"])
        env = Env(model, state["integers"], after)
        for e in edges:
            if not holds(model, env, e["guard"]):
                raise Fault("step %d: a guard fails" % (k + 1))
        env.locals.append({})
        for e in edges:
            env.run(e["do"])
        new_locs = dict(locs)
        for e in edges:
            new_locs[e["process"]] = e["to"]
        if new_locs != locations_of(nxt):
            raise Fault("step %d: other locations" % (k + 1))
        if env.ints() != nxt["integers"]:
            raise Fault("step %d: other integers" % (k + 1))
        if any(env.clocks[c] != value(nxt["clocks"][c]) for c in model.clocks):
            raise Fault("step %d: other clock values" % (k + 1))


def zone_holds(model, constraints, clocks):
    """Whether the valuation satisfies each chain `a op b op c` of the zone."""
    for text in constraints:
        parts = re.split(r"\s+(<=|<|==)\s+", text)
        terms = [term_value(t, clocks) for t in parts[0::2]]
        for a, op, b in zip(terms, parts[1::2], terms[1:]):
            if not {"<": a < b, "<=": a <= b, "==": a == b}[op]:
                return False
    return True


def term_value(term, clocks):
    m = re.fullmatch(r"(-?\d+)", term)
    if m:
        return Fraction(int(m.group(1)))
    m = re.fullmatch(r"(\S+) - (\S+)", term)
    if m:
        return clocks[m.group(1)] - clocks[m.group(2)]
    return clocks[term]


def check_symbolic(model, symbolic, concrete):
    if len(symbolic) != len(concrete):
        raise Fault("the traces have different lengths")
    for k, (s, c) in enumerate(zip(symbolic, concrete)):
        for key in ("locations", "integers", "edges"):
            if s.get(key) != c.get(key):
                raise Fault("state %d: the traces differ in %s" % (k, key))
        entry = {n: value(c["clocks"][n]) for n in model.clocks}
        after = {n: v + value(c["delay"]) for n, v in entry.items()}
        if not zone_holds(model, s["zone"], entry) or not zone_holds(model, s["zone"], after):
            raise Fault("state %d: the concrete values are outside the zone %s" % (k, s["zone"]))


def assigned(statements):
    """The names of the variables and clocks that statements may assign."""
    names = set()
    for st in statements:
        if st[0] == "assign":
            names.add(st[1][1])
        elif st[0] == "if":
            names |= assigned(st[2]) | assigned(st[3])
        elif st[0] == "while":
            names |= assigned(st[2])
    return names


def spoiled(model, trace):
    """Copies of trace with one fault each, all of which the replay must refuse."""
    out = []
    last = trace[-1]
    if last["clocks"]:
        t = json.loads(json.dumps(trace))
        name = sorted(t[-1]["clocks"])[0]
        t[-1]["clocks"][name] = str(value(t[-1]["clocks"][name]) + Fraction(1, 7))
        out.append(t)
    if len(trace) > 1:
        t = json.loads(json.dumps(trace))
        t[1]["edges"][0]["line"] += 1000
        out.append(t)
    if len(trace) > 1:
        # A longer first delay changes a clock that the first step keeps.
        locs = locations_of(trace[0])
        reset = set()
        for e in check_step(model, locs, trace[1]["edges"]):
            reset |= assigned(e["do"])
        if any(c.split("[")[0] not in reset for c in model.clocks):
            t = json.loads(json.dumps(trace))
            t[0]["delay"] = str(value(t[0]["delay"]) + 1000)
            out.append(t)
    return out


# ---- Cases -------------------------------------------------------------------

# name | model | options, on top of the table's reachable cases
EXTRA = [
    "fractions | tests:concrete_fractions.tck | -l done",
    "fractions_dfs | tests:concrete_fractions.tck | -l done -s dfs -e none",
    "fischer_broken | tests:fischer_3_broken.tck | -l cs1,cs2",
    "fischer_broken_global | tests:fischer_3_broken.tck | -l cs1,cs2 --global-bounds -c union",
    "fischer_4_dfs | gen:fischer.py 4 -k 1 -d 2 | -l cs1,cs2 -s dfs",
    "fischer_6_dfs_long | gen:fischer.py 6 -k 1 -d 2 | -l cs1,cs2 -s dfs",
    "csmacd_collision | gen:csmacd.py 3 | -l collision",
    "train_gate_controller_dfs | gen:train_gate_controller.py 3 | -l crossing -s dfs",
]


def model_text(source, models, tests):
    if source.startswith("gen:"):
        argv = source[4:].split()
        return subprocess.run([sys.executable, os.path.join(models, argv[0])] + argv[1:], check=True,
                              capture_output=True, text=True).stdout
    if source.startswith("tests:"):
        return open(os.path.join(tests, source[6:])).read()
    return open(os.path.join(models, source)).read()


def labels_of(options):
    argv = options.split()
    for i, a in enumerate(argv):
        if a in ("-l", "--labels"):
            return [x for x in re.split("[,:]", argv[i + 1]) if x]
    return []


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--reach", required=True)
    ap.add_argument("--table", required=True)
    ap.add_argument("--models", required=True)
    a = ap.parse_args()
    tests = os.path.dirname(os.path.abspath(__file__))
    cases = []
    for line in open(a.table):
        f = [x.strip() for x in line.split("|")]
        if line.startswith("count ") and len(f) >= 4 and "exit=1" in f[3].split():
            cases.append((f[0].split()[1], f[1], f[2]))
    cases += [tuple(x.strip() for x in c.split("|")) for c in EXTRA]
    failures, checked, fractional, steps = 0, 0, 0, 0
    for name, source, options in cases:
        text = model_text(source, a.models, tests)
        argv = [a.reach] + options.split() + ["--trace=concrete", "--json", "--quiet", "-"]
        r = subprocess.run(argv, input=text, capture_output=True, text=True)
        try:
            if r.returncode != 1:
                raise Fault("exit %d: %s" % (r.returncode, r.stderr.strip()))
            out = json.loads(r.stdout)
            model = Model(text)
            labels = labels_of(options)
            replay(model, out["CONCRETE_TRACE"], labels)
            check_symbolic(model, out["TRACE"], out["CONCRETE_TRACE"])
            for t in spoiled(model, out["CONCRETE_TRACE"]):
                try:
                    replay(model, t, labels)
                except Fault:
                    continue
                raise Fault("a spoiled trace replays: %s" % json.dumps(t))
            checked += 1
            steps += len(out["CONCRETE_TRACE"]) - 1
            fractional += any(not isinstance(s["delay"], int) for s in out["CONCRETE_TRACE"])
        except (Fault, KeyError, ValueError) as e:
            failures += 1
            print("FAIL %s: %s" % (name, e))
    print("%d traces replayed (%d steps in all), %d with fractional delays, %d failures"
          % (checked, steps, fractional, failures))
    if fractional == 0:
        print("FAIL: no trace needed a fraction; the cases do not test exactness")
        failures += 1
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
