"""Zones and federations of clock valuations, for timed-automata verification.

A :class:`Zone` is the convex set of valuations of one difference bound
matrix (DBM); a :class:`Federation` is a finite union of zones of one
dimension. Both are values: operations return new objects that share storage
with copy on write, and only the augmented operators change an object in
place. Every call holds the GIL from start to end.

>>> from kelvo import Zone
>>> z = Zone.zero(3).up().constrain(1, 0, 4)     # x1 == x2 <= 4
>>> [0, 2, 2] in z, [0, 2, 3] in z
(True, False)

A :class:`Model` is a network of timed automata in the model format, which
the checker searches (``Model.load(path).reach(labels=...)``) and steps
through (``initial()``, ``successors()``); ``kelvo.modeling`` writes such
networks in Python.
"""

import enum as _enum

from ._kelvo import Federation, Zone, __version__, max_decoded_cells, set_max_decoded_cells
from ._kelvo import Edge, Model, ModelError, Result, State
from . import _kelvo, _svg
from ._checking import TraceStep

__all__ = ["Zone", "Federation", "Relation", "max_decoded_cells", "set_max_decoded_cells", "__version__",
           "Model", "ModelError", "Result", "State", "Edge", "TraceStep"]


class Relation(_enum.Enum):
    """How two sets of valuations relate (the result of ``relation``).

    SUPERSET: the receiver includes the argument; SUBSET: it is included in
    it; EQUAL: both; DIFFERENT: neither.
    """

    DIFFERENT = 0
    SUPERSET = 1
    SUBSET = 2
    EQUAL = 3


def _relation(self, other):
    """The exact relation of this set to other, a :class:`Relation`.

    Two zones compare cell by cell (O(dim^2)); with a federation on either
    side the relation is decided by subtraction both ways, whose cost grows
    with the number of zones.
    """
    return Relation(self._relation_code(other))


for _cls in (Zone, Federation):
    _cls.relation = _relation
    _cls.to_svg = _svg.to_svg
    _cls._repr_svg_ = _svg.repr_svg
del _cls


def _restore_zone(dim, data):
    """Rebuilds a pickled Zone from its dimension and compact encoding.

    ValueError for a corrupt state or one beyond :func:`max_decoded_cells`.
    """
    return _kelvo._zone_from_state(dim, data)


def _restore_federation(dim, data):
    """Rebuilds a pickled Federation from its dimension and compact encodings.

    ValueError for a corrupt state or one beyond :func:`max_decoded_cells`.
    """
    return _kelvo._federation_from_state(dim, data)
