"""The Python half of kelvo.Model's results: the steps of a trace, and the
pictures of a Result in a notebook (a table of the statistics and of the
trace, with the zones of two clocks drawn)."""

import html as _html

from . import _kelvo

__all__ = ["TraceStep"]


class TraceStep:
    """One state of a trace and the step into it.

    edges: a tuple of Edge (empty in the first state); locations: a dict
    process -> location; integers: a dict name -> value; zone: the exact
    zone, a Zone over clocks (zone index k is clocks[k - 1]); state: the
    State (for Model.successors, in the exact zone graph). For a concrete
    trace, values: a dict clock -> value (int or fractions.Fraction) on
    entering the state, delay: the time spent in it before the next step;
    both None in a symbolic trace.
    """

    __slots__ = ("edges", "locations", "integers", "zone", "clocks", "state", "values", "delay")

    def __init__(self, edges, locations, integers, zone, clocks, state, values=None, delay=None):
        self.edges = edges
        self.locations = locations
        self.integers = integers
        self.zone = zone
        self.clocks = clocks
        self.state = state
        self.values = values
        self.delay = delay

    def __repr__(self):
        step = " ".join(str(e) for e in self.edges)
        where = " ".join("%s:%s" % kv for kv in self.locations.items())
        return "<TraceStep %s%s>" % (("-> %s | " % step) if step else "", where)


def _cell(text):
    return "<td>%s</td>" % _html.escape(str(text))


def _zone_cell(step):
    text = _html.escape(step.zone.formula(list(step.clocks)))
    if len(step.clocks) == 2:
        return "<td>%s<br>%s</td>" % (step.zone.to_svg(width=160, height=120, names=list(step.clocks)), text)
    return "<td>%s</td>" % text


def result_html(self):
    """The result as an HTML table: the statistics, then the trace."""
    rows = "".join("<tr><th>%s</th>%s</tr>" % (_html.escape(k), _cell(v)) for k, v in self.stats.items())
    out = ["<div><table><caption>%s</caption>%s</table>" % (
        "reachable" if self.reachable else "not reachable", rows)]
    trace = self.trace
    if trace:
        concrete = trace[0].values is not None
        head = "<tr><th>#</th><th>step</th><th>locations</th><th>integers</th><th>zone</th>%s</tr>" % (
            "<th>clocks</th><th>delay</th>" if concrete else "")
        body = []
        for k, s in enumerate(trace):
            cells = [_cell(k), _cell(" ".join(str(e) for e in s.edges)),
                     _cell(" ".join("%s:%s" % kv for kv in s.locations.items())),
                     _cell(" ".join("%s=%s" % kv for kv in s.integers.items())), _zone_cell(s)]
            if concrete:
                cells.append(_cell(" ".join("%s=%s" % kv for kv in s.values.items())))
                cells.append(_cell(s.delay))
            body.append("<tr>%s</tr>" % "".join(cells))
        out.append("<table><caption>trace</caption>%s%s</table>" % (head, "".join(body)))
    out.append("</div>")
    return "".join(out)


_kelvo.Result._repr_html_ = result_html
