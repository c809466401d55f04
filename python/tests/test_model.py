"""kelvo.Model: loading and its errors, reach() against the command line,
traces, stepping, interruption, the GIL, and the notebook view."""

import html.parser
import json
import os
import pathlib
import signal
import subprocess
import sys
import threading
import time

import pytest

import kelvo
from kelvo import Model, ModelError

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.join(HERE, "..", "..")
MODELS = os.path.join(ROOT, "examples", "models")
CHECKER_TESTS = os.path.join(ROOT, "checker", "tests")
REACH = os.environ.get("KELVO_REACH")
needs_reach = pytest.mark.skipif(not REACH, reason="KELVO_REACH (the built kelvo-reach) is not set")
SANITIZED = bool(os.environ.get("KELVO_SANITIZED"))

BROKEN = os.path.join(CHECKER_TESTS, "fischer_3_broken.tck")


def fischer(n):
    """The text of Fischer's protocol for n processes (examples/models/fischer.py)."""
    done = subprocess.run([sys.executable, os.path.join(MODELS, "fischer.py"), str(n)], capture_output=True,
                          text=True, timeout=60, check=True)
    return done.stdout


# ---- loading ----

def test_names_of_a_loaded_model():
    m = Model.load(pathlib.Path(BROKEN))
    assert (m.name, m.file) == ("fischer_3", BROKEN)
    assert m.processes == ("P1", "P2", "P3") and m.clocks == ("x1", "x2", "x3") and m.integers == ("id",)
    assert m.labels == ("cs1", "cs2", "cs3")
    e = m.edges[1]
    assert (e.id, e.process, e.source, e.target, e.event) == (1, "P1", "req", "wait", "tau")
    assert str(e) == "P1:req->wait@tau (line %d)" % e.line


@pytest.mark.parametrize("text, line, message", [
    ("system:s\nprocess:P\nlocation:P:a{initial:}\nedge:P:a:b:e\n", 4, "undeclared location 'b'"),
    ("system:s\nprocess:P\nlocation:P:a{initial:}\nint:1:0:1:5:n\n", 4, "initial value"),
    ("system:s\nclock:1:x\nprocess:P\nlocation:P:a{initial: : invariant:x<=y}\n", 4, "y"),
])
def test_a_fault_of_the_text_raises_model_error_with_its_position(text, line, message):
    with pytest.raises(ModelError) as info:
        Model.from_text(text, name="bad.tck")
    e = info.value
    assert (e.file, e.line) == ("bad.tck", line) and e.column > 0
    assert message in e.message
    # As the command line shows it.
    assert str(e) == "bad.tck:%d:%d: %s" % (e.line, e.column, e.message)


@needs_reach
def test_the_message_is_the_command_lines(tmp_path):
    path = tmp_path / "bad.tck"
    path.write_text("system:s\nprocess:P\nlocation:P:a{initial:}\nedge:P:a:b:e\n")
    done = subprocess.run([REACH, "--quiet", str(path)], capture_output=True, text=True)
    with pytest.raises(ModelError) as info:
        Model.load(str(path))
    assert done.stderr.strip() == str(info.value)


def test_a_file_that_cannot_be_read_is_a_model_error_without_position(tmp_path):
    for path in (tmp_path / "missing.tck", tmp_path):
        with pytest.raises(ModelError, match="cannot read") as info:
            Model.load(path)
        assert info.value.line == 0 and info.value.column == 0


def test_arguments_of_the_wrong_kind():
    with pytest.raises(TypeError):
        Model.from_text(b"system:s")
    with pytest.raises(TypeError):
        Model.load(12)


# ---- reach ----

@pytest.mark.parametrize("kwargs, error, match", [
    ({"extrapolation": "LX"}, ValueError, "unknown extrapolation 'LX'"),
    ({"cover": "sometimes"}, ValueError, "unknown covering"),
    ({"search": "random"}, ValueError, "unknown search order"),
    ({"algorithm": "fast"}, ValueError, "unknown algorithm"),
    ({"trace": "both"}, ValueError, "trace is"),
    ({"max_states": 0}, ValueError, "max_states"),
    ({"max_states": 1.5}, TypeError, ""),
    ({"labels": "nope"}, ValueError, "no location carries the label 'nope'"),
    ({"labels": ["cs1", 3]}, TypeError, "label"),
    ({"labels": ["cs1,cs2"]}, ValueError, "no ','"),
    ({"extrapolation": "LU", "cover": "alu", "algorithm": "local"}, ValueError, "-a local"),
    ({"threads": -1}, ValueError, "threads"),
    ({"threads": 2, "search": "dfs"}, ValueError, "-j"),
    ({"jobs": 2}, TypeError, ""),  # not an option
    ({"time_limit": 0}, ValueError, "time_limit"),
    ({"time_limit": "1"}, TypeError, "time_limit"),
    ({"max_memory": -1}, ValueError, "max_memory"),
    ({"query": 3}, TypeError, "query"),
])
def test_bad_options_are_refused_before_any_search(kwargs, error, match):
    with pytest.raises(error, match=match):
        Model.load(BROKEN).reach(**kwargs)


def test_an_option_the_model_rules_out_names_the_line():
    # A clock assigned from a clock keeps the diagonal split from applying.
    m = Model.load(os.path.join(MODELS, "small", "diagonal_copy.tck"))
    with pytest.raises(ValueError, match="line [0-9]+: the model has diagonal constraints"):
        m.reach(extrapolation="LU")
    assert m.reach(extrapolation="none").stats["EXTRAPOLATION"] == "none"


ROWS = [
    ("small/sync_kinds.tck", dict(labels="done", extrapolation="none", cover="inclusion", all=True),
     ["-l", "done", "-e", "none", "-c", "inclusion", "--all"]),
    ("small/union_cover.tck", dict(labels=["end"], extrapolation="none", cover="union", all=True),
     ["-l", "end", "-e", "none", "-c", "union", "--all"]),
    ("fischer_6.tck", dict(search="dfs"), ["-s", "dfs"]),
    ("csmacd_4.tck", dict(extrapolation="M", cover="alu"), ["-e", "M", "-c", "alu"]),
    ("train_gate_4.tck", dict(global_bounds=True, trace=False), ["--global-bounds"]),
    ("small/local_diamond.tck", dict(algorithm="local"), ["-a", "local"]),
    ("fischer_6.tck", dict(query="P1.cs && P2.cs"), ["-q", "P1.cs && P2.cs"]),
    ("small/two_mutex.tck", dict(labels="cs1", query="x2 > 1 && !(id == 1)"), ["-l", "cs1", "-q", "x2 > 1 && !(id == 1)"]),
    ("small/two_mutex.tck", dict(deadlock=True, extrapolation="M"), ["--deadlock", "-e", "M"]),
]


@needs_reach
@pytest.mark.parametrize("model, kwargs, args", ROWS)
def test_statistics_equal_the_command_lines(model, kwargs, args):
    path = os.path.join(MODELS, model)
    done = subprocess.run([REACH, "--quiet", "--json", *args, path], capture_output=True, text=True, timeout=120)
    assert done.returncode in (0, 1), done.stderr
    cli = json.loads(done.stdout)
    stats = Model.load(path).reach(**kwargs).stats
    for key in ("RUNNING_TIME_SECONDS", "MEMORY_MAX_RSS", "STORE_DISCRETE_BYTES", "STORE_ZONE_BYTES"):
        cli.pop(key), stats.pop(key)
    assert stats == cli


@needs_reach
def test_threads_give_the_command_lines_verdict():
    path = os.path.join(MODELS, "fischer_6.tck")
    done = subprocess.run([REACH, "--quiet", "--json", "-j", "3", "-l", "cs1,cs2", path], capture_output=True,
                          text=True, timeout=120)
    cli = json.loads(done.stdout)
    stats = Model.load(path).reach("cs1,cs2", threads=3, trace=False).stats
    # The counts of a partitioned search vary from run to run; the verdict
    # and the settings do not.
    for key in ("REACHABLE", "COMPLETE", "THREADS", "EXTRAPOLATION", "COVER", "SEARCH"):
        assert stats[key] == cli[key], key
    assert stats["THREADS"] == "3"
    # The counts of each worker, with --json's keys, add up to the totals.
    workers = stats["WORKERS"]
    assert len(workers) == 3 and [sorted(w) for w in workers] == [sorted(w) for w in cli["WORKERS"]]
    for key in ("VISITED_STATES", "STORED_STATES", "COVERED_STATES", "VISITED_TRANSITIONS", "DISCRETE_STATES"):
        assert sum(w[key] for w in workers) == stats[key], key
    assert sum(w["SENT"] for w in workers) == sum(w["RECEIVED"] for w in workers) > 0
    assert "WORKERS" not in Model.load(path).reach(trace=False).stats


def test_limits_stop_early_and_say_so():
    m = Model.from_text(fischer(9), name="fischer_9")
    r = m.reach(max_states=100)
    assert not r.complete and r.stats["COMPLETE"] is False and r.stats["VISITED_STATES"] == 100
    assert r.stats["REACHABLE"] is None and r.stop_reason == "the limit on visited states"
    r = m.reach(time_limit=0.01)
    assert not r.complete and r.stop_reason == "the time limit"
    assert m.reach(max_states=10**9).complete


def test_a_fault_of_the_query_names_its_column():
    with pytest.raises(ValueError, match="unknown name 'Q.a'"):
        Model.load(BROKEN).reach(query="P1.cs && Q.a")


# ---- traces ----

def test_a_symbolic_trace_is_a_run_of_the_exact_zone_graph():
    m = Model.load(BROKEN)
    r = m.reach("cs1,cs2")
    assert r.reachable
    t = r.trace
    assert t[0].edges == () and t[0].values is None and t[0].delay is None
    assert t[-1].locations["P1"] == "cs" and t[-1].locations["P2"] == "cs"
    assert t[-1].clocks == ("x1", "x2", "x3") and t[-1].zone.dim == 4
    for before, after in zip(t, t[1:]):
        assert (after.edges, after.state) in m.successors(before.state)
        assert after.integers == after.state.integers and after.zone == after.state.zone
    assert all(s.state.extrapolation == "none" for s in t)


def test_a_concrete_trace_has_values_in_its_zones_and_delays():
    from fractions import Fraction
    r = Model.load(BROKEN).reach("cs1,cs2", trace="concrete")
    t = r.trace
    assert t[0].values == {"x1": 0, "x2": 0, "x3": 0}
    for s in t:
        assert set(s.values) == {"x1", "x2", "x3"}
        assert all(isinstance(v, (int, Fraction)) and v >= 0 for v in s.values.values())
        assert s.delay >= 0
        # The valuation after the delay lies in the step's zone.
        point = [0] + [float(s.values[c] + s.delay) for c in s.clocks]
        assert point in s.zone


def test_no_trace_when_nothing_is_reached_or_none_was_asked():
    m = Model.load(os.path.join(CHECKER_TESTS, "fischer_3.tck"))
    assert m.reach("cs1,cs2").trace is None
    r = Model.load(BROKEN).reach("cs1,cs2", trace=False)
    assert r.reachable and r.trace is None
    with pytest.raises(ValueError, match="kept no graph"):
        r.to_dot()


def test_to_dot_draws_the_explored_graph():
    r = Model.load(os.path.join(CHECKER_TESTS, "fischer_3.tck")).reach()
    dot = r.to_dot()
    assert dot.startswith('digraph "fischer_3" {') and dot.rstrip().endswith("}")
    assert dot.count(" [label=") >= r.stats["STORED_STATES"]


# ---- stepping ----

@pytest.mark.parametrize("model", ["small/sync_kinds.tck", "small/committed_urgent.tck", "fischer_6.tck"])
def test_stepping_meets_exactly_the_states_of_the_search(model):
    m = Model.load(os.path.join(MODELS, model))
    seen, todo = set(), list(m.initial())
    while todo:
        s = todo.pop()
        if s in seen:
            continue
        seen.add(s)
        todo.extend(state for _, state in m.successors(s))
    r = m.reach(cover="none", all=True, trace=False)
    assert len(seen) == r.stats["STORED_STATES"]
    assert len({tuple(s.discrete) for s in seen}) == r.stats["DISCRETE_STATES"]


def test_states_of_another_model_are_refused():
    a, b = Model.load(BROKEN), Model.load(BROKEN)
    with pytest.raises(ValueError, match="another model"):
        b.successors(a.initial()[0])
    with pytest.raises(TypeError):
        a.successors("P1:A")
    assert a.initial()[0] != b.initial()[0]  # equal text, different models


def test_exact_stepping_keeps_the_exact_zones():
    m = Model.load(BROKEN)
    (s,) = m.initial("none")
    assert s.extrapolation == "none"
    (edges, t), *_ = m.successors(s)
    assert str(edges[0]) == "P1:A->req@tau (line %d)" % edges[0].line
    assert t.extrapolation == "none" and t.locations["P1"] == "req"


# ---- interruption and the GIL ----

def steady(stats):
    """The counts of a report without those that change from run to run."""
    return {k: v for k, v in stats.items()
            if k not in ("RUNNING_TIME_SECONDS", "MEMORY_MAX_RSS", "STORE_DISCRETE_BYTES", "STORE_ZONE_BYTES")}


@pytest.mark.skipif(threading.current_thread() is not threading.main_thread(), reason="needs the main thread")
def test_ctrl_c_stops_a_long_search_and_the_model_stays_usable():
    m = Model.from_text(fischer(12), name="fischer_12")
    limit = 5000 if SANITIZED else 30000
    undisturbed = m.reach(max_states=limit)
    timer = threading.Timer(0.3, lambda: os.kill(os.getpid(), signal.SIGINT))
    start = time.monotonic()
    timer.start()
    with pytest.raises(KeyboardInterrupt):
        m.reach()
    elapsed = time.monotonic() - start
    timer.join()
    assert elapsed < (3.0 if SANITIZED else 1.0), elapsed
    # Python's handler is back, and the model searches again as before.
    assert signal.getsignal(signal.SIGINT) is signal.default_int_handler
    again = m.reach(max_states=limit)
    assert steady(again.stats) == steady(undisturbed.stats) and again.stats["VISITED_STATES"] == limit


@pytest.mark.skipif(threading.current_thread() is not threading.main_thread(), reason="needs the main thread")
def test_a_handler_of_the_programs_own_gets_the_search_that_stopped():
    # A SIGINT handler that does not raise: the threaded search stops all the
    # same, the handler runs once, and reach() returns what was found.
    m = Model.from_text(fischer(12), name="fischer_12")
    calls = []
    previous = signal.signal(signal.SIGINT, lambda *args: calls.append(args[0]))
    timer = threading.Timer(0.3, lambda: os.kill(os.getpid(), signal.SIGINT))
    try:
        timer.start()
        r = m.reach(trace=False, threads=2)
        timer.join()
    finally:
        signal.signal(signal.SIGINT, previous)
    assert calls == [signal.SIGINT]
    assert not r.complete and r.stop_reason == "an interruption" and r.stats["REACHABLE"] is None


def test_other_threads_run_during_a_search():
    m = Model.from_text(fischer(9))
    limit = 20000 if SANITIZED else None  # some tenths of a second either way
    ticks = [0]
    stop = threading.Event()

    def count():
        while not stop.is_set():
            ticks[0] += 1

    worker = threading.Thread(target=count)
    worker.start()
    time.sleep(0.05)
    before = ticks[0]
    r = m.reach(trace=False, max_states=limit)
    during = ticks[0] - before
    stop.set()
    worker.join()
    assert r.stats["VISITED_STATES"] == (limit or 135485)
    # With the GIL held through the search the counter would stand still.
    assert during > 10000, during


def test_searches_and_stepping_on_several_threads_at_once():
    # Two searches, one of them threaded, and two walks of the zone graph in
    # the process-wide storage, all at once: each search keeps its zones to
    # itself (shared zones would show as wrong counts or, under the
    # sanitizers, as faults) and its trace comes out in the caller's storage.
    m = Model.from_text(fischer(7 if not SANITIZED else 6))
    alone = m.reach("cs1")
    found, errors = {}, []

    def search(threads):
        try:
            found[threads] = m.reach("cs1", threads=threads)
        except Exception as e:  # reported below
            errors.append(e)

    def step():
        try:
            seen, todo = set(), m.initial()
            while todo and len(seen) < 2000:
                s = todo.pop()
                if s not in seen:
                    seen.add(s)
                    todo.extend(t for _, t in m.successors(s))
        except Exception as e:
            errors.append(e)

    threads = [threading.Thread(target=f) for f in (lambda: search(1), step, lambda: search(2), step)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    assert errors == []
    assert steady(found[1].stats) == steady(alone.stats)
    assert [s.state for s in found[1].trace] == [s.state for s in alone.trace]
    assert found[2].reachable and found[2].trace[-1].locations["P1"] == "cs"
    trace = found[2].trace
    assert trace[0].state in m.initial("none")
    for before, after in zip(trace, trace[1:]):
        assert (after.edges, after.state) in m.successors(before.state)


# ---- notebook view ----

class _Checker(html.parser.HTMLParser):
    VOID = {"br", "img", "hr", "meta", "input", "path", "line", "rect", "circle", "polygon", "polyline"}

    def __init__(self):
        super().__init__()
        self.open, self.tags = [], []

    def handle_starttag(self, tag, attrs):
        self.tags.append(tag)
        if tag not in self.VOID:
            self.open.append(tag)

    def handle_startendtag(self, tag, attrs):
        self.tags.append(tag)

    def handle_endtag(self, tag):
        if tag in self.VOID and (not self.open or self.open[-1] != tag):
            return
        assert self.open and self.open[-1] == tag, (tag, self.open)
        self.open.pop()


def parsed(text):
    p = _Checker()
    p.feed(text)
    p.close()
    assert p.open == []
    return p.tags


def test_repr_html_is_well_formed_and_draws_two_clock_zones():
    two = ("system:two\nevent:a\nclock:1:x\nclock:1:y\nprocess:P\n"
           "location:P:l0{initial:}\nlocation:P:l1{labels:done}\n"
           "edge:P:l0:l1:a{provided:x>=1&&y<=3 : do:y=0}\n")
    r = Model.from_text(two).reach("done")
    tags = parsed(r._repr_html_())
    assert tags.count("table") == 2 and "svg" in tags
    # Three clocks: the zones are written, not drawn.
    tags = parsed(Model.load(BROKEN).reach("cs1,cs2", trace="concrete")._repr_html_())
    assert "svg" not in tags and tags.count("table") == 2
    # Not reachable: the statistics alone.
    assert parsed(Model.load(os.path.join(CHECKER_TESTS, "fischer_3.tck")).reach("cs1,cs2")._repr_html_()).count(
        "table") == 1


def test_a_network_written_in_python_is_a_model():
    from kelvo.modeling import Network

    def light(p):
        p.clock("x")
        p.location("off", initial=True)
        p.location("on", invariant="x<=2", labels="lit")
        p.edge("off", "on", update="x=0")
        p.edge("on", "off", guard="x>=1")

    net = Network("lamp")
    net.process("L", light)
    m = net.model()
    assert isinstance(m, Model) and m.name == "lamp" and m.processes == ("L",)
    assert m.reach("lit").reachable


def test_stubs_and_docstrings_cover_the_checkers_classes():
    import ast
    import re
    stubs = ast.parse(open(os.path.join(HERE, "..", "kelvo", "__init__.pyi")).read())
    declared = {node.name: {n.name for n in node.body if isinstance(n, ast.FunctionDef)} |
                {n.target.id for n in node.body if isinstance(n, ast.AnnAssign)}
                for node in stubs.body if isinstance(node, ast.ClassDef)}
    signature = re.compile(r"^\s*(\d+\. )?\w+\(.*\)( -> .*)?$")
    for cls in (kelvo.Model, kelvo.State, kelvo.Result, kelvo.Edge, kelvo.TraceStep):
        names = {n for n in dir(cls) if not n.startswith("_") or n == "_repr_html_"}
        if cls is kelvo.State:
            names |= {"__eq__", "__hash__"}
        assert names == declared[cls.__name__], cls.__name__
        assert [line for line in (cls.__doc__ or "").splitlines() if line.strip()], cls.__name__
        if cls is kelvo.TraceStep:
            continue  # plain attributes, described by the class's docstring
        for name in names - {"__eq__", "__hash__"}:
            doc = getattr(cls, name).__doc__ or ""
            assert [line for line in doc.splitlines() if line.strip() and not signature.match(line)], \
                "%s.%s" % (cls.__name__, name)
    assert {"file", "line", "column", "message"} <= declared["ModelError"]


@needs_reach
def test_a_fault_met_while_searching_is_a_model_error_like_the_command_lines():
    path = os.path.join(MODELS, "small", "error_index.tck")
    done = subprocess.run([REACH, "--quiet", path], capture_output=True, text=True)
    m = Model.load(path)
    with pytest.raises(ModelError) as info:
        m.reach()
    assert str(info.value) == done.stderr.strip().splitlines()[-1]
    assert info.value.file == path and info.value.line > 0
    assert m.reach(max_states=1).stats["VISITED_STATES"] == 1  # still usable
