"""kelvo.modeling: the text it writes, run through kelvo-reach (and TChecker when built)."""

import ast
import os
import re
import subprocess
import sys

import pytest

from kelvo import modeling
from kelvo.modeling import Network

REACH = os.environ.get("KELVO_REACH")
needs_reach = pytest.mark.skipif(not REACH, reason="KELVO_REACH (the built kelvo-reach) is not set")
# TChecker's programs, where its build script puts them (TCK_BIN elsewhere); the
# test that compares with it is skipped without them.
PEER = os.environ.get("TCK_BIN", "/tmp/kelvo-peers/tchecker/build/src")
MODELS = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "examples", "models")


def reach(net, labels, *options):
    """kelvo-reach's verdict on net for labels: True (reachable) or False."""
    done = subprocess.run([REACH, "--quiet", "-l", labels, *options, "-"], input=net.to_text(),
                          capture_output=True, text=True, timeout=60)
    assert done.returncode in (0, 1), done.stderr
    return done.returncode == 1


def receiver(p, ready=True, guard=None, label=None):
    """Waits in wait (or, when not ready, in away, from where it may go to wait) to receive c."""
    p.clock("x")
    if not ready:
        p.location("away", initial=True, labels="away_" + label)
    p.location("wait", initial=ready, labels="wait_" + label)
    p.location("got", labels="got_" + label)
    if not ready:
        p.edge("away", "wait")
    p.edge("wait", "got", guard=guard, sync="c?")


def sender(p):
    p.clock("x")
    p.location("idle", initial=True, invariant="x<=2")
    p.location("sent", labels="sent")
    p.edge("idle", "sent", sync="c!")


def network(broadcast, receivers):
    net = Network("channels")
    net.int("flag", 0, 1)
    net.channel("c", broadcast=broadcast)
    net.process("S", sender)
    for name, kwargs in receivers.items():
        net.process(name, receiver, label=name, **kwargs)
    return net


# Receivers of the broadcast tests: A and B ready; C perhaps still away when
# S sends; D's guard false by the latest time S can send (x <= 2); E
# receiving only when S sends at time 1 exactly, F when the integer allows it
# (never).
BROADCAST = {"A": {}, "B": {}, "C": {"ready": False}, "D": {"guard": "x>=5"},
             "E": {"guard": "x==1&&flag==0"}, "F": {"guard": "(flag==1)"}}


@needs_reach
def test_binary_channel_lets_either_receiver_take_the_message():
    net = network(False, {"A": {}, "B": {}})
    assert re.findall("^sync:.*$", net.to_text(), re.M) == ["sync:S@c.send:A@c.recv",
                                                            "sync:S@c.send:B@c.recv"]
    assert reach(net, "sent,got_A,wait_B") and reach(net, "sent,got_B,wait_A")
    assert not reach(net, "got_A,got_B")


@needs_reach
def test_broadcast_reaches_every_ready_receiver_and_skips_the_others():
    net = network(True, BROADCAST)
    assert reach(net, "sent,got_A,got_B,got_C") and reach(net, "sent,got_A,got_B,away_C")
    assert not reach(net, "sent,wait_A") and not reach(net, "sent,wait_B")
    assert reach(net, "sent,wait_D") and not reach(net, "got_D")
    assert reach(net, "sent,got_E") and reach(net, "sent,wait_E")
    assert reach(net, "sent,wait_F") and not reach(net, "got_F")
    text = net.to_text()
    # Receivers without guards are weak; guarded ones strong, with loops to
    # stay behind on the complement of their guards and everywhere else.
    assert "sync:S@c.send:A@c.recv?:B@c.recv?:C@c.recv?:D@c.recv:E@c.recv:F@c.recv" in text
    assert re.findall(r"^edge:[A-F]:(\w+):\1:c\.recv(.*)$", text, re.M) == [
        ("wait", "{provided:D_x<5}"), ("got", ""),
        ("wait", "{provided:E_x<1}"), ("wait", "{provided:E_x>1}"),
        ("wait", "{provided:E_x==1&&!(flag==0)}"), ("got", ""),
        ("wait", "{provided:!(flag==1)}"), ("got", "")]


def holds(guard, point):
    """guard (the format's text, R's clocks x and y and the int n) at point, by Python."""
    return eval(guard.replace("&&", " and ").replace("!(", " not ("), {}, point)


@pytest.mark.parametrize("guards", [
    ["x<=2"], ["x==1"], ["x>1&&x<3", "y>=2"], ["x==1&&n==0", "n==1", "(x-y<1&&(n!=2))"],
    ["x>=1&&y==2", "x<1"],
])
def test_stay_behind_loops_hold_exactly_where_no_receiving_guard_does(guards):
    net = Network("complement")
    net.int("n", 0, 2)
    net.channel("c", broadcast=True)
    net.process("S", sender)
    r = net.process("R")
    r.clock("x")
    r.clock("y")
    r.location("wait", initial=True)
    r.location("got")
    for g in guards:
        r.edge("wait", "got", guard=g, sync="c?")
    text = net.to_text()
    received = re.findall(r"^edge:R:wait:got:c\.recv\{provided:(.*)\}$", text, re.M)
    stay = re.findall(r"^edge:R:wait:wait:c\.recv\{provided:(.*)\}$", text, re.M)
    for x in range(9):
        for y in range(9):
            for n in range(3):
                point = {"R_x": x / 2, "R_y": y / 2, "n": n}
                want = 0 if any(holds(g, point) for g in received) else 1
                assert sum(holds(g, point) for g in stay) == want, (point, stay)


@needs_reach
def test_broadcast_without_another_receiver_moves_the_sender_alone():
    net = Network("alone")
    net.channel("b", broadcast=True)
    net.process("S", sender_on_b)
    assert "sync:" not in net.to_text() and reach(net, "sent")


def sender_on_b(p):
    p.location("idle", initial=True)
    p.location("sent", labels="sent")
    p.edge("idle", "sent", sync="b!")


def counter(p, limit, step):
    """Counts n up by step while it stays within limit, then reaches full."""
    p.constant("step", step)
    p.int("n", 0, limit)
    p.location("count", initial=True)
    p.location("full", labels="full_" + p.name)
    p.edge("count", "count", guard="n+step<=%d" % limit, update="n=n+step")
    p.edge("count", "full", guard="n==%d" % limit)


@needs_reach
def test_template_parameters_give_each_instance_its_own_locals():
    net = Network("counters")
    net.process("A", counter, 6, 2)
    net.process("B", counter, limit=6, step=4)
    text = net.to_text()
    assert "int:1:0:6:0:A_n" in text and "int:1:0:6:0:B_n" in text
    assert "edge:B:count:count:tau{provided:B_n+4<=6 : do:B_n=B_n+4}" in text
    assert reach(net, "full_A") and not reach(net, "full_B")    # 4 + 4 > 6


def test_constants_are_folded_into_the_text():
    net = Network("constants")
    net.constant("D", 5)
    net.constant("NEG", -3)
    net.clock("t")
    p = net.process("P")
    p.constant("D", 7)                      # shadows the global D in P
    p.clock("x")
    p.int("v", -10, 10)
    p.location("l", initial=True, invariant="x<=D&&t<=NEG+10")
    p.edge("l", "l", guard="t>=D*2", update="v=NEG;local i=D;while i>0 do i=i-1 end")
    q = net.process("Q")
    q.location("l", initial=True, invariant="t<=D&&P_x<=D")   # P_x: P's clock by its full name
    text = net.to_text()
    assert "location:P:l{initial: : invariant:P_x<=7&&t<=(-3)+10}" in text
    assert "edge:P:l:l:tau{provided:t>=7*2 : do:P_v=(-3);local i=7;while i>0 do i=i-1 end}" in text
    assert "location:Q:l{initial: : invariant:t<=5&&P_x<=5}" in text


def declare(net, *lines):
    scope = {"net": net}
    for line in lines:
        exec(line, scope)


@pytest.mark.parametrize("lines, message", [
    (["p = net.process('P'); p.location('l', initial=True, invariant='y<=1')"],
     r"invariant of P\.l 'y<=1' uses 'y', which is declared nowhere"),
    (["net.int('a', 0, 1)", "net.clock('a')"], "'a' is declared twice"),
    (["net.process('P').location('l', initial=True)", "net.process('P')"],
     "process 'P' is declared twice"),
    (["p = net.process('P'); p.location('l'); p.location('l')"], "location 'l' is declared twice"),
    (["net.int('P_x', 0, 1)", "net.process('P').clock('x')"], "would be named 'P_x'"),
    (["net.process('P').clock('x')", "net.int('P_x', 0, 1)"], "local of a process"),
    (["net.clock('a.b')"], "letters, digits and '_'"),
    (["net.int('sync', 0, 1)"], "reserved word"),
    (["net.int('a', 0, 1, init=2)"], r"outside its domain \[0, 1\]"),
    (["p = net.process('P'); p.location('l'); p.edge('l', 'm')"], "has no location 'm'"),
    (["p = net.process('P'); p.location('l'); p.edge('l', 'l', sync='c!')"],
     "'c' is no declared channel"),
    (["net.channel('c')", "p = net.process('P'); p.location('l'); p.edge('l', 'l', sync='c')"],
     "is not 'channel!' or 'channel\\?'"),
    (["net.channel('c')", "p = net.process('P'); p.location('l'); p.edge('l', 'l', guard='c==1')"],
     "uses the channel 'c' as a value"),
    (["p = net.process('P'); p.location('l'); p.edge('l', 'l', guard='a:b')"],
     "contains ':'"),
    (["p = net.process('P'); p.location('l')"], "process 'P' has no initial location"),
    (["net.channel('c')", "p = net.process('P'); p.location('l', initial=True)",
      "p.edge('l', 'l', sync='c!')", "p.edge('l', 'l', sync='c?')"],
     "channel 'c' is received by P but no other process sends it"),
    (["net.channel('c')", "p = net.process('P'); p.location('l', initial=True)",
      "p.edge('l', 'l', sync='c!')", "net.process('Q').location('l', initial=True)"],
     "channel 'c' is sent by P but no other process receives it"),
    (["net.channel('c', broadcast=True)", "net.process('S').location('l', initial=True)",
      "p = net.process('P'); p.location('l', initial=True); p.edge('l', 'l', sync='c?')"],
     "channel 'c' is received by P but no other process sends it"),
    (["net.channel('c', broadcast=True)",
      "p = net.process('S'); p.location('l', initial=True); p.edge('l', 'l', sync='c!')",
      "p = net.process('P'); p.clock('x'); p.location('l', initial=True)",
      "p.edge('l', 'l', guard='x', sync='c?')"], "cannot negate the clock constraint 'P_x'"),
    (["net.labels = ['goal']", "net.process('P').location('l', initial=True)"],
     "the searched label 'goal' is carried by no location"),
    ([], "has no process"),
])
def test_mistakes_are_value_errors_that_name_them(lines, message):
    net = Network("mistakes")
    with pytest.raises(ValueError, match=message):
        declare(net, *lines)
        net.to_text()


def test_stubs_declare_the_public_methods_with_docstrings():
    stubs = os.path.join(os.path.dirname(os.path.abspath(modeling.__file__)), "modeling.pyi")
    tree = ast.parse(open(stubs).read())
    declared = {node.name: {n.name for n in node.body if isinstance(n, ast.FunctionDef)}
                for node in tree.body if isinstance(node, ast.ClassDef)}
    for cls in (modeling.Network, modeling.Process):
        public = {n for n in vars(cls) if not n.startswith("_")}
        assert public == declared[cls.__name__] - {"__init__"}, cls.__name__
        assert cls.__doc__ and all(getattr(cls, n).__doc__ for n in public), cls.__name__
    assert "weak" in modeling.__doc__ and "P1_x" in modeling.__doc__


def generated(script, *args):
    return subprocess.run([sys.executable, os.path.join(MODELS, script), *args], check=True,
                          capture_output=True, text=True).stdout


@needs_reach
@pytest.mark.skipif(not os.access(os.path.join(PEER, "tck-reach"), os.X_OK),
                    reason="TChecker is not built")
@pytest.mark.parametrize("text, labels", [
    (lambda: network(False, {"A": {}, "B": {}}).to_text(), ["sent,got_A,wait_B", "got_A,got_B"]),
    (lambda: network(True, BROADCAST).to_text(),
     ["sent,got_A,got_B,away_C", "sent,wait_A", "sent,wait_D", "got_D", "sent,got_E", "got_F"]),
    (lambda: generated("fischer.py", "3"), ["cs1,cs2"]),
    (lambda: generated("fischer.py", "3", "-k", "1", "-d", "2"), ["cs1,cs2"]),
    (lambda: generated("bridge_torch.py"), ["all_across"]),
    (lambda: generated("bridge_torch.py", "--limit", "16"), ["all_across"]),
    (lambda: generated("train_gate_controller.py", "2"), ["crossing,open", "crossing"]),
    (lambda: generated("train_gate_controller.py", "2", "--broken"), ["crossing,open"]),
], ids=["binary", "broadcast", "fischer", "fischer_broken", "bridge_17", "bridge_16",
        "train_gate_controller", "train_gate_controller_broken"])
def test_tchecker_reads_the_text_unchanged_and_agrees(text, labels):
    text = text()
    # tck-syntax exits with 0 even when it reports errors: its messages tell.
    syntax = subprocess.run([os.path.join(PEER, "tck-syntax"), "-c"], input=text,
                            capture_output=True, text=True, timeout=60)
    assert syntax.stdout.strip() == "Syntax OK" and not syntax.stderr, syntax.stderr
    for label in labels:
        peer = subprocess.run([os.path.join(PEER, "tck-reach"), "-a", "covreach", "-l", label],
                              input=text, capture_output=True, text=True, timeout=60)
        verdict = re.search(r"^REACHABLE (true|false)$", peer.stdout, re.M)
        assert verdict, peer.stderr
        done = subprocess.run([REACH, "--quiet", "-l", label, "-"], input=text,
                              capture_output=True, text=True, timeout=60)
        assert done.returncode == (1 if verdict.group(1) == "true" else 0), (label, done.stderr)
