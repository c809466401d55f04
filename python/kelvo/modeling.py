"""Networks of timed automata written in Python, printed in the model format.

The model format has no templates, parameters, named constants or channels:
every process is spelt out, every clock is global, and processes meet only
through synchronisation vectors over (process, event) pairs. This module
lets Python be the template language and writes the format's text, which
``kelvo-reach`` and the other tools of the field read unchanged.

A template is a function whose first argument is the new :class:`Process`;
the rest are its parameters::

    from kelvo.modeling import Network

    def worker(p, me):
        x = p.clock("x")                      # P1_x in the model text
        p.location("idle", initial=True)
        p.location("busy", invariant="x<=D", labels=["busy%d" % me])
        p.edge("idle", "busy", guard="lock==0", update="x=0;lock=me", sync="start!")
        p.edge("busy", "idle", guard="x>=1", update="lock=0")

    net = Network("workers", labels=["busy1", "busy2"])
    net.constant("D", 3)
    net.int("lock", 0, 2)
    net.channel("start")
    net.process("P1", worker, 1)
    ...
    print(net.to_text(), end="")

Names. A clock, integer or constant declared on a process is local to it:
expressions of that process name it plainly (``x``), and the model text
calls it ``PROCESS_NAME`` (``P1_x``), the name a trace shows. The format
allows ``.`` in declared names, but the expression grammar of the peer
checker does not, so ``_`` joins the two parts; a local name shadows a
global one of the same name. Names are letters, digits and ``_``, begin
with a letter or ``_``, and are none of the format's reserved words.

Expressions. Guards, invariants and updates are the format's expression
and statement text. Each name in them is resolved when the location or edge
is added: a constant becomes its value (so the checker's clock-bound
analysis sees the number, not the domain of an integer), a local name its
qualified name; an unknown name is a ``ValueError`` naming the text.

Channels. Every edge carries an event in the model text: ``tau`` when it
synchronises with nothing, ``c.send`` for ``sync="c!"`` and ``c.recv`` for
``sync="c?"``. A binary channel is lowered to one synchronisation vector
``S@c.send:R@c.recv`` per sender process S and receiver process R != S: a
step takes one sending edge and one receiving edge, and when two processes
can receive, each gives its own step.

A broadcast channel is lowered to one vector per sender S, with S strong
and a constraint for every other process R that receives on the channel.
The format's rule for a weak constraint ``R@c.recv?`` is that R takes part
when its location has an edge with that event, whatever the edge's guard
says (and TChecker refuses guards on such edges altogether). So a weak
constraint is exactly broadcast reception when R's receiving edges have no
guards, and such a receiver is lowered to ``S@c.send:...:R@c.recv?``. A
receiver with a guarded receiving edge is lowered to a strong constraint
``R@c.recv`` instead, with self-loops on ``c.recv`` that have no update and
let it stay behind: at a location with receiving edges, loops whose guards
cover the complement of those guards (a clock atom negated by turning its
comparison round, ``x == c`` into ``x < c`` and ``x > c``; an integer atom by
``!``), split so that exactly one holds wherever no receiving guard does; at
every other location of R, one loop without a guard. Either way a receiver
takes part exactly when one of its receiving edges is enabled, and each
combination of enabled receiving edges is a step of its own. One difference
remains with the loops: a receiver in a committed location that stays
behind still counts as taking part, which allows a step out of that state
that a broadcast would not. A broadcast that no other process receives
moves the sender alone (its edge is asynchronous).
"""

import re
import sys

__all__ = ["Network", "Process"]

_NAME = re.compile(r"[A-Za-z_][A-Za-z0-9_]*\Z")
# Words of the declaration grammar and of the expression grammar.
_RESERVED = frozenset("clock edge event int location process sync system "
                      "if then else end while do local nop".split())
_KEYWORDS = frozenset("if then else end while do local nop".split())
# Characters that separate the fields of a declaration or end it.
_FORBIDDEN = re.compile(r"[:@#{}\n\r]")
_TOKEN = re.compile(r"[A-Za-z_$][A-Za-z0-9_.$]*|\d+|\s+|&&|==|!=|<=|>=|.")
_SYNC = re.compile(r"\s*([A-Za-z_][A-Za-z0-9_]*)\s*([!?])\s*\Z")
_INTERNAL_EVENT = "tau"
_NEGATED = {"<=": [">"], "<": [">="], ">=": ["<"], ">": ["<="], "==": ["<", ">"]}


def _check_name(name, what):
    if not isinstance(name, str) or not _NAME.match(name):
        raise ValueError("%s name %r: a name is letters, digits and '_', beginning with a "
                         "letter or '_'" % (what, name))
    if name in _RESERVED:
        raise ValueError("%s name %r is a reserved word of the model format" % (what, name))
    return name


def _check_int(value, what):
    if isinstance(value, bool) or not isinstance(value, int):
        raise ValueError("%s must be an int, not %r" % (what, value))
    return value


def _literal(value):
    return str(value) if value >= 0 else "(%d)" % value


class _Variable:
    """A declared clock or integer array: its kind and its name in the text."""

    def __init__(self, kind, full):
        self.kind = kind              # "clock" or "int"
        self.full = full              # the name in the model text


class Network:
    """A network of processes, their variables, constants and channels.

    Declarations are written in the order they are made; every name must be
    declared before an expression uses it.
    """

    def __init__(self, name, labels=(), comment=""):
        self.name = _check_name(name, "system")
        self.labels = [_check_name(label, "label") for label in labels]
        self.comment = comment
        self._globals = {}        # name -> _Variable, constant value or channel kind
        self._declarations = []   # global clock and int lines, in order
        self._channels = {}       # channel name -> True when broadcast
        self._processes = {}      # name -> Process, in order

    # -- declarations ---------------------------------------------------

    def _declare(self, name, value):
        if name in self._globals:
            raise ValueError("%r is declared twice" % name)
        if self._variable(name) is not None:
            raise ValueError("%r is already the name of a local of a process" % name)
        self._globals[name] = value

    def _variable(self, full, building=None):
        """The clock or int named full in the text, global or local, or None."""
        value = self._globals.get(full)
        if isinstance(value, _Variable):
            return value
        processes = list(self._processes.values()) + ([building] if building else [])
        for p in processes:
            for v in p._locals.values():
                if isinstance(v, _Variable) and v.full == full:
                    return v
        return None

    def constant(self, name, value):
        """Declares a named integer constant; expressions get its value. Returns: value."""
        _check_name(name, "constant")
        self._declare(name, _check_int(value, "constant %r" % name))
        return value

    def int(self, name, lo, hi, init=0, size=1):
        """Declares a global integer (an array when size > 1), domain [lo, hi]. Returns: name."""
        _check_name(name, "int")
        line = _int_line(name, lo, hi, init, size)
        self._declare(name, _Variable("int", name))
        self._declarations.append(line)
        return name

    def clock(self, name, size=1):
        """Declares a global clock (an array when size > 1). Returns: name."""
        _check_name(name, "clock")
        line = _clock_line(name, size)
        self._declare(name, _Variable("clock", name))
        self._declarations.append(line)
        return name

    def channel(self, name, broadcast=False):
        """Declares a channel that edges use with ``sync="name!"`` and ``sync="name?"``.

        A binary channel joins one sender with one receiver; a broadcast one
        joins a sender with every other process that can receive (see the
        module's notes). Returns: name.
        """
        _check_name(name, "channel")
        self._declare(name, "broadcast channel" if broadcast else "channel")
        self._channels[name] = bool(broadcast)
        return name

    def process(self, name, template=None, *args, **kwargs):
        """Adds a process; calls template(process, *args, **kwargs) to fill it in.

        Without a template the process starts empty and the caller adds its
        locations and edges. The process joins the network once the template
        has returned. Returns: the :class:`Process`.
        """
        _check_name(name, "process")
        if name in self._processes:
            raise ValueError("process %r is declared twice" % name)
        p = Process(self, name)
        if template is not None:
            template(p, *args, **kwargs)
        self._processes[name] = p
        return p

    @property
    def processes(self):
        """The processes in the order they were added (a new list)."""
        return list(self._processes.values())

    # -- output ----------------------------------------------------------

    def to_text(self):
        """The model in the format's text, one declaration per line.

        Raises: ValueError for a network the format cannot express or that
        is surely a mistake: no process, a process without an initial
        location, a binary channel sent with no other process to receive it,
        a channel (binary or broadcast) received with no other process to
        send it, a searched label that no location carries, a guard of a
        guarded broadcast receiver whose clock atoms cannot be negated.
        """
        if not self._processes:
            raise ValueError("network %r has no process" % self.name)
        for p in self._processes.values():
            if not any(loc.initial for loc in p._locations.values()):
                raise ValueError("process %r has no initial location" % p.name)
        carried = {label for p in self._processes.values() for loc in p._locations.values()
                   for label in loc.labels}
        for label in self.labels:
            if label not in carried:
                raise ValueError("the searched label %r is carried by no location" % label)

        syncs, loops, used_events = self._lower_channels()
        lines = []
        if self.labels:
            lines.append("#labels=" + ":".join(self.labels))
        lines += ["# " + line if line else "#" for line in self.comment.splitlines()]
        lines.append("system:" + self.name)
        internal = any(e.channel is None for p in self._processes.values() for e in p._edges)
        if internal:
            lines.append("event:" + _INTERNAL_EVENT)
        lines += ["event:" + e for e in used_events]
        lines += self._declarations
        for p in self._processes.values():
            lines.append("process:" + p.name)
            lines += p._declarations
            lines += [loc.line(p.name) for loc in p._locations.values()]
            lines += [e.line(p.name) for e in p._edges]
            lines += [e.line(p.name) for e in loops.get(p.name, [])]
        lines += syncs
        return "\n".join(lines) + "\n"

    def write(self, file=None):
        """Writes to_text() to file (standard output by default)."""
        (file or sys.stdout).write(self.to_text())

    def model(self):
        """The network as a :class:`kelvo.Model`, ready to check (from to_text()).

        Raises: ValueError as to_text(); kelvo.ModelError for a guard, update
        or invariant that the checker refuses.
        """
        # By absolute name: the module is also loaded on its own, from the
        # source tree, by the generators of examples/models.
        import kelvo
        return kelvo.Model.from_text(self.to_text(), name=self.name)

    def _lower_channels(self):
        """The sync vector lines, the broadcast self-loops by process, the channel events used."""
        senders = {c: [] for c in self._channels}
        receivers = {c: [] for c in self._channels}
        for p in self._processes.values():
            used = {(e.channel, e.direction) for e in p._edges if e.channel}
            for c in self._channels:
                if (c, "!") in used:
                    senders[c].append(p.name)
                if (c, "?") in used:
                    receivers[c].append(p.name)
        syncs, loops, events = [], {}, []
        for c, broadcast in self._channels.items():
            send, recv = senders[c], receivers[c]
            for r in recv:
                # An event in no vector of its process would make the edge asynchronous.
                if not [s for s in send if s != r]:
                    raise ValueError("channel %r is received by %s but no other process sends it"
                                     % (c, r))
            if send:
                events.append(c + ".send")
            if recv:
                events.append(c + ".recv")
            if not broadcast:
                for s in send:
                    partners = [r for r in recv if r != s]
                    if not partners:
                        raise ValueError("channel %r is sent by %s but no other process receives it"
                                         % (c, s))
                    syncs += ["sync:%s@%s.send:%s@%s.recv" % (s, c, r, c) for r in partners]
                continue
            strong = {r for r in recv if self._processes[r]._guarded_reception(c)}
            for s in send:
                partners = [r for r in recv if r != s]
                if partners:
                    syncs.append("sync:%s@%s.send:" % (s, c) + ":".join(
                        "%s@%s.recv%s" % (r, c, "" if r in strong else "?") for r in partners))
            for r in recv:
                if r in strong:
                    loops.setdefault(r, []).extend(self._processes[r]._stay_behind(c))
        return syncs, loops, events

    # -- name resolution ---------------------------------------------------

    def _resolve(self, text, process, what):
        """text with constants folded and local names qualified.

        Raises: ValueError for a name declared nowhere, or a character that
        would break the line format.
        """
        if not isinstance(text, str):
            raise ValueError("%s must be a string, not %r" % (what, text))
        bad = _FORBIDDEN.search(text)
        if bad:
            raise ValueError("%s %r contains %r, which the model format does not allow there"
                             % (what, text, bad.group()))
        out, declared_here, after_local = [], set(), False
        for token in _TOKEN.findall(text):
            if not (token[0].isalpha() or token[0] in "_$"):
                out.append(token)
                if not token.isspace():
                    after_local = False
                continue
            if after_local:
                declared_here.add(token)
                out.append(token)
                after_local = False
                continue
            after_local = token == "local"
            out.append(self._lookup(token, process, declared_here, what, text))
        return "".join(out)

    def _lookup(self, name, process, declared_here, what, text):
        if name in declared_here or name in _KEYWORDS:
            return name
        if process is not None and name in process._locals:
            value = process._locals[name]
            return value.full if isinstance(value, _Variable) else _literal(value)
        value = self._globals.get(name)
        if isinstance(value, str):
            raise ValueError("%s %r uses the %s %r as a value" % (what, text, value, name))
        if isinstance(value, int):
            return _literal(value)
        if self._variable(name, process) is not None:
            return name
        if "." in name:
            raise ValueError("%s %r: %r is no name here (a local x of process P is P_x)"
                             % (what, text, name))
        raise ValueError("%s %r uses %r, which is declared nowhere" % (what, text, name))

    def _is_clock(self, name):
        v = self._variable(name)
        return v is not None and v.kind == "clock"


class _Location:
    def __init__(self, name, initial, committed, urgent, invariant, labels):
        self.name = name
        self.initial = initial
        self.committed = committed
        self.urgent = urgent
        self.invariant = invariant
        self.labels = labels

    def line(self, process):
        attrs = []
        if self.initial:
            attrs.append("initial:")
        if self.committed:
            attrs.append("committed:")
        if self.urgent:
            attrs.append("urgent:")
        if self.invariant:
            attrs.append("invariant:" + self.invariant)
        if self.labels:
            attrs.append("labels:" + ",".join(self.labels))
        return "location:%s:%s%s" % (process, self.name, _braces(attrs))


class _Edge:
    def __init__(self, src, dst, guard, update, channel, direction):
        self.src = src
        self.dst = dst
        self.guard = guard
        self.update = update
        self.channel = channel        # None for an internal edge
        self.direction = direction    # "!" or "?" with a channel

    def event(self):
        if self.channel is None:
            return _INTERNAL_EVENT
        return self.channel + (".send" if self.direction == "!" else ".recv")

    def line(self, process):
        attrs = []
        if self.guard:
            attrs.append("provided:" + self.guard)
        if self.update:
            attrs.append("do:" + self.update)
        return "edge:%s:%s:%s:%s%s" % (process, self.src, self.dst, self.event(), _braces(attrs))


def _braces(attrs):
    return "{" + " : ".join(attrs) + "}" if attrs else ""


def _int_line(full, lo, hi, init, size):
    for value, what in ((lo, "lower bound"), (hi, "upper bound"), (init, "initial value"),
                        (size, "size")):
        _check_int(value, "the %s of int %r" % (what, full))
    if lo > hi:
        raise ValueError("int %r has an empty domain [%d, %d]" % (full, lo, hi))
    if not lo <= init <= hi:
        raise ValueError("int %r starts at %d, outside its domain [%d, %d]" % (full, init, lo, hi))
    if size < 1:
        raise ValueError("int %r has size %d; it must be at least 1" % (full, size))
    return "int:%d:%d:%d:%d:%s" % (size, lo, hi, init, full)


def _clock_line(full, size):
    _check_int(size, "the size of clock %r" % full)
    if size < 1:
        raise ValueError("clock %r has size %d; it must be at least 1" % (full, size))
    return "clock:%d:%s" % (size, full)


class Process:
    """One process of a network, filled in by its template.

    Clocks, integers and constants declared here are local: the expressions
    of this process name them plainly, the model text as ``PROCESS_NAME``.
    """

    def __init__(self, network, name):
        self.network = network
        self.name = name
        self._locals = {}          # name -> _Variable or constant value
        self._declarations = []    # local clock and int lines, in order
        self._locations = {}       # name -> _Location, in order
        self._edges = []

    def _declare(self, name, value):
        if name in self._locals:
            raise ValueError("%r is declared twice in process %r" % (name, self.name))
        full = "%s_%s" % (self.name, name)
        if isinstance(value, _Variable) and (full in self.network._globals or
                                             self.network._variable(full) is not None):
            raise ValueError("the local %r of process %r would be named %r, which is taken"
                             % (name, self.name, full))
        self._locals[name] = value

    def constant(self, name, value):
        """Declares a constant of this process; its expressions get the value. Returns: value."""
        _check_name(name, "constant")
        self._declare(name, _check_int(value, "constant %r" % name))
        return value

    def int(self, name, lo, hi, init=0, size=1):
        """Declares an integer of this process. Returns: its name in the text, ``PROCESS_name``."""
        _check_name(name, "int")
        full = "%s_%s" % (self.name, name)
        line = _int_line(full, lo, hi, init, size)
        self._declare(name, _Variable("int", full))
        self._declarations.append(line)
        return full

    def clock(self, name, size=1):
        """Declares a clock of this process. Returns: its name in the text, ``PROCESS_name``."""
        _check_name(name, "clock")
        full = "%s_%s" % (self.name, name)
        line = _clock_line(full, size)
        self._declare(name, _Variable("clock", full))
        self._declarations.append(line)
        return full

    def location(self, name, initial=False, committed=False, urgent=False, invariant=None,
                 labels=()):
        """Adds a location; labels is a list of names or one name. Returns: name.

        A process needs at least one initial location and may have several.
        """
        _check_name(name, "location")
        if name in self._locations:
            raise ValueError("location %r is declared twice in process %r" % (name, self.name))
        if isinstance(labels, str):
            labels = [labels]
        labels = [_check_name(label, "label") for label in labels]
        if invariant is not None:
            invariant = self.network._resolve(
                invariant, self, "the invariant of %s.%s" % (self.name, name))
        self._locations[name] = _Location(name, bool(initial), bool(committed), bool(urgent),
                                          invariant, labels)
        return name

    def edge(self, src, dst, guard=None, update=None, sync=None):
        """Adds an edge from location src to location dst (both declared already).

        guard is the condition (the format's ``provided``), update the
        statements (``do``), sync ``"c!"`` to send or ``"c?"`` to receive on a
        declared channel; an edge without sync moves this process alone.
        """
        where = "edge %s: %s -> %s" % (self.name, src, dst)
        for loc in (src, dst):
            if loc not in self._locations:
                raise ValueError("%s: process %r has no location %r (declare it before its edges)"
                                 % (where, self.name, loc))
        channel = direction = None
        if sync is not None:
            m = _SYNC.match(sync) if isinstance(sync, str) else None
            if not m:
                raise ValueError("%s: sync %r is not 'channel!' or 'channel?'" % (where, sync))
            channel, direction = m.groups()
            if channel not in self.network._channels:
                raise ValueError("%s: %r is no declared channel" % (where, channel))
        if guard is not None:
            guard = self.network._resolve(guard, self, "the guard of " + where)
        if update is not None:
            update = self.network._resolve(update, self, "the update of " + where)
        self._edges.append(_Edge(src, dst, guard, update, channel, direction))

    def _guarded_reception(self, channel):
        return any(e.guard for e in self._edges if e.channel == channel and e.direction == "?")

    def _stay_behind(self, channel):
        """Self-loops on channel's receive event covering where no receiving edge is enabled."""
        by_source = {name: [] for name in self._locations}
        for e in self._edges:
            if e.channel == channel and e.direction == "?":
                by_source[e.src].append(e.guard)
        loops = []
        for src, guards in by_source.items():
            if not guards:
                loops.append(_Edge(src, src, None, None, channel, "?"))
                continue
            where = "the guard of a receiving edge of %s on %r at %s" % (self.name, channel, src)
            for g in _complement(guards, self.network._is_clock, where):
                loops.append(_Edge(src, src, g, None, channel, "?"))
        return loops


# -- the complement of receiving guards --------------------------------------

def _split(text, separator):
    """The parts of text between top-level (outside parentheses) separators."""
    parts, depth, start = [], 0, 0
    tokens = _TOKEN.findall(text)
    position = 0
    for token in tokens:
        if token == "(":
            depth += 1
        elif token == ")":
            depth -= 1
        elif depth == 0 and token == separator:
            parts.append(text[start:position])
            start = position + len(token)
        position += len(token)
    parts.append(text[start:])
    return [p.strip() for p in parts]


def _unwrap(atom):
    """atom without parentheses around all of it (an if-term keeps them)."""
    while atom.startswith("(") and atom.endswith(")"):
        inner = atom[1:-1]
        depth = 0
        for token in _TOKEN.findall(inner):
            depth += token == "("
            depth -= token == ")"
            if depth < 0:
                return atom
        if inner.lstrip().startswith("if") and _TOKEN.findall(inner.lstrip())[0] == "if":
            return atom
        atom = inner.strip()
    return atom


def _atoms(guard):
    out = []
    for part in _split(guard, "&&"):
        inner = _unwrap(part)
        out += _atoms(inner) if inner != part else [part]
    return out


def _negations(atom, is_clock, where):
    """Atoms whose disjunction is the negation of atom, pairwise disjoint."""
    if not any(is_clock(t) for t in _TOKEN.findall(atom)):
        return ["!(%s)" % atom]
    tokens = _TOKEN.findall(atom)
    depth, position, found = 0, 0, []
    for token in tokens:
        if token == "(":
            depth += 1
        elif token == ")":
            depth -= 1
        elif depth == 0 and token in ("<=", "<", ">=", ">", "==", "!="):
            found.append((position, token))
        position += len(token)
    if len(found) != 1 or found[0][1] == "!=":
        raise ValueError("%s: cannot negate the clock constraint %r (one of <, <=, ==, >=, > is "
                         "needed)" % (where, atom))
    at, op = found[0]
    lhs, rhs = atom[:at].strip(), atom[at + len(op):].strip()
    return ["%s%s%s" % (lhs, negated, rhs) for negated in _NEGATED[op]]


def _complement(guards, is_clock, where):
    """Guards, pairwise disjoint, whose disjunction holds where no guard of guards does.

    A missing guard is true, so its complement is empty. The negation of
    a1 && ... && an is the disjunction over i of a1 && ... && a(i-1) && !ai.
    """
    if any(not g for g in guards):
        return []
    result = [[]]
    for g in guards:
        atoms = _atoms(g)
        negation = [atoms[:i] + [n] for i, a in enumerate(atoms)
                    for n in _negations(a, is_clock, where)]
        result = [r + n for r in result for n in negation]
    return ["&&".join(conjunction) for conjunction in result]
