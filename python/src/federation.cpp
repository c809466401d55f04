// kelvo.Federation: a finite union of zones (dbm::fed_t) as a Python value.
#include <pybind11/pybind11.h>

#include <cmath>
#include <vector>

#include "convert.h"
#include "values.h"

namespace kelvo_py {

namespace {

// Turns a union of clock zones into a Python value whose operators, queries and reductions forward
// to the dbm library. Python arguments are converted and checked first, then the library runs on
// the handle h, and the answer is wrapped as a new value; only the in-place operators change their
// receiver. The constructor and the operators accept zones and federations alike, the operators
// through a template instantiated once for each type. bind_federation must run before a federation
// can be built from an iterable, since it fills the two type pointers that the item checks read.
PyTypeObject* zone_type = nullptr;
PyTypeObject* federation_type = nullptr;

// The federation of an iterable of zones, all of one dimension; dim, when
// not None, is that dimension (needed for no zone at all).
dbm::fed_t federation_of(py::handle zones, py::handle dimValue) {
    // 0 stands for a dimension not known yet. Without dim, items of dimensions 3 and 4 set it to 3
    // at the first one, and check_same_dim then compares 3 with 4 at the second.
    uint32_t dim = dimValue.is_none() ? 0 : to_dim(dimValue);
    // A single zone or federation stands for itself.
    if (PyObject_TypeCheck(zones.ptr(), zone_type) || PyObject_TypeCheck(zones.ptr(), federation_type)) {
        // The one-element tuple is neither a Zone nor a Federation, so the recursion goes one
        // level deep. dimValue is passed on unchanged, so an explicit dim is still compared with
        // that of the item.
        return federation_of(py::make_tuple(zones), dimValue);
    }
    // The items are walked twice below, which a generator would not survive; the tuple also keeps
    // each of them alive until the union is built.
    py::tuple items = to_tuple(zones, "an iterable of Zone");
    // Only type checks from here on (no Python code runs), so the handles
    // read below stay as they are.
    for (size_t k = 0; k < items.size(); ++k) {
        PyObject* o = items[k].ptr();
        uint32_t d;
        if (PyObject_TypeCheck(o, zone_type)) {
            d = py::handle(o).cast<const Zone&>().h.getDimension();
        } else if (PyObject_TypeCheck(o, federation_type)) {
            d = py::handle(o).cast<const Federation&>().h.getDimension();
        } else {
            raise(PyExc_TypeError, "Zone expected, got %s", Py_TYPE(o)->tp_name);
        }
        // Only the first item can set the dimension, and only when dim was not given; later items
        // are compared with it.
        if (dim == 0) dim = d;
        check_same_dim(dim, d);
    }
    // Reached with 0 when the iterable was empty and dim was None. An empty iterable with a dim
    // passes and gives the empty federation.
    if (dim == 0) raise(PyExc_ValueError, "a federation of no zone needs its dimension (dim=...)");
    // The union starts only after the first pass has accepted every item, so the else branch below
    // can take anything that is not a Zone for a Federation.
    dbm::fed_t f(dim);
    for (size_t k = 0; k < items.size(); ++k) {
        PyObject* o = items[k].ptr();
        if (PyObject_TypeCheck(o, zone_type)) {
            f |= py::handle(o).cast<const Zone&>().h;
        } else {
            f |= py::handle(o).cast<const Federation&>().h;
        }
    }
    return f;
}

// A point argument for the delay queries: dim floats (integers allowed).
std::vector<double> real_point(py::handle point, uint32_t dim) {
    // Filled by to_point but not used here: the delay queries take doubles, so whole-number points
    // are read from reals too.
    std::vector<int32_t> ints;
    std::vector<double> reals;
    to_point(point, dim, &ints, &reals);
    // Rejects NaN as well as both infinities. A NaN compares false with every bound, so no delay
    // computed from it would mean anything.
    for (double v : reals) {
        if (!std::isfinite(v)) raise(PyExc_ValueError, "point coordinates must be finite");
    }
    return reals;
}

// With the overload below, lets the templates write fed_of(b) for either operand type. A
// Federation is passed by reference.
const dbm::fed_t& fed_of(const Federation& f) { return f.h; }
// Returns a temporary federation of one zone, which lives until the end of the calling expression;
// callers use it within that expression and keep no reference to it.
dbm::fed_t fed_of(const Zone& z) { return dbm::fed_t(z.h); }

// The binary operators with a Zone or a Federation on the right.
template <typename Other>
void bind_binary(py::class_<Federation>& fed) {
    // The value-returning operators share one pattern: compare the dimensions, copy a's handle
    // into r, and apply the library operator to r, so the result is a new Python object. With
    // is_operator, an operand of an unsupported type gives NotImplemented, and Python can try the
    // other operand's method.
    fed.def(
        "__and__",
        [](const Federation& a, const Other& b) {
            check_same_dim(a.h.getDimension(), b.h.getDimension());
            Federation r{a.h};
            r.h &= b.h;
            return r;
        },
        py::is_operator(), "Intersection.");
    fed.def(
        "__or__",
        [](const Federation& a, const Other& b) {
            check_same_dim(a.h.getDimension(), b.h.getDimension());
            Federation r{a.h};
            r.h |= b.h;
            return r;
        },
        py::is_operator(), "Union (zones included in another are left out).");
    // One zone can become several: for a single clock, [0, 5] minus [2, 3] leaves [0, 2) and (3,
    // 5].
    fed.def(
        "__sub__",
        [](const Federation& a, const Other& b) {
            check_same_dim(a.h.getDimension(), b.h.getDimension());
            Federation r{a.h};
            r.h -= b.h;
            return r;
        },
        py::is_operator(), "Exact subtraction.");
    // The hull can add valuations that neither operand has: for a single clock, [0, 1] + [4, 5] is
    // [0, 5], which contains 2.
    fed.def(
        "__add__",
        [](const Federation& a, const Other& b) {
            check_same_dim(a.h.getDimension(), b.h.getDimension());
            Federation r{a.h};
            r.h += b.h;
            return r;
        },
        py::is_operator(), "Convex hull of both, a federation of one zone (or none).");
    // In place: the operand's handle is copied first, so that a receiver
    // that is its own operand (f &= f) meets a separate handle.
    fed.def(
        "__iand__",
        [](Federation& a, const Other& b) -> Federation& {
            check_same_dim(a.h.getDimension(), b.h.getDimension());
            // auto follows the operand: a zone handle for a Zone, a federation handle for a
            // Federation. Returning a by reference makes pybind11 hand back the Python object it
            // already has for that address, so every other name bound to the receiver sees the
            // change.
            auto other = b.h;
            a.h &= other;
            return a;
        },
        py::is_operator(), py::return_value_policy::reference, "Intersection in place.");
    fed.def(
        "__ior__",
        [](Federation& a, const Other& b) -> Federation& {
            check_same_dim(a.h.getDimension(), b.h.getDimension());
            auto other = b.h;
            a.h |= other;
            return a;
        },
        py::is_operator(), py::return_value_policy::reference, "Union in place.");
    fed.def(
        "__isub__",
        [](Federation& a, const Other& b) -> Federation& {
            check_same_dim(a.h.getDimension(), b.h.getDimension());
            auto other = b.h;
            a.h -= other;
            return a;
        },
        py::is_operator(), py::return_value_policy::reference, "Subtraction in place.");
    fed.def(
        "__iadd__",
        [](Federation& a, const Other& b) -> Federation& {
            check_same_dim(a.h.getDimension(), b.h.getDimension());
            auto other = b.h;
            a.h += other;
            return a;
        },
        py::is_operator(), py::return_value_policy::reference, "Convex hull in place.");

    // Exact comparisons, through subtraction: a <= b costs a subtraction of
    // b from every zone of a, which can grow exponentially with the number
    // of zones in the worst case.
    fed.def(
        "__eq__",
        [](const Federation& a, const Other& b) {
            // Different dimensions compare unequal instead of raising, unlike in the ordering
            // operators. The test comes first so that exactRelation meets only operands of one
            // dimension.
            return a.h.getDimension() == b.h.getDimension() && a.h.exactRelation(fed_of(b)) == REL_EQUAL;
        },
        py::is_operator(), "Exact equality of the sets (by subtraction both ways).");
    fed.def(
        "__ne__",
        [](const Federation& a, const Other& b) {
            // The negation covers the whole conjunction, so federations of different dimensions
            // are unequal here, in step with __eq__.
            return !(a.h.getDimension() == b.h.getDimension() && a.h.exactRelation(fed_of(b)) == REL_EQUAL);
        },
        py::is_operator(), "Exact inequality of the sets.");
    fed.def(
        "__le__",
        [](const Federation& a, const Other& b) {
            check_same_dim(a.h.getDimension(), b.h.getDimension());
            // One direction is enough for inclusion, so this asks for a single emptiness test
            // rather than the full relation.
            return a.h.isSubtractionEmpty(fed_of(b));
        },
        py::is_operator(), "Exact inclusion (self minus other is empty).");
    fed.def(
        "__ge__",
        [](const Federation& a, const Other& b) {
            check_same_dim(a.h.getDimension(), b.h.getDimension());
            // The operands are swapped: b minus a is empty exactly when a includes b.
            return fed_of(b).isSubtractionEmpty(a.h);
        },
        py::is_operator(), "Exact inclusion of the other.");
    fed.def(
        "__lt__",
        [](const Federation& a, const Other& b) {
            check_same_dim(a.h.getDimension(), b.h.getDimension());
            // Equal sets give REL_EQUAL, so they are not strictly included. The order is partial:
            // for one clock, [0, 2] and [1, 3] give False for each of <, <=, ==, >= and >.
            return a.h.exactRelation(fed_of(b)) == REL_SUBSET;
        },
        py::is_operator(), "Exact strict inclusion.");
    fed.def(
        "__gt__",
        [](const Federation& a, const Other& b) {
            check_same_dim(a.h.getDimension(), b.h.getDimension());
            return a.h.exactRelation(fed_of(b)) == REL_SUPERSET;
        },
        py::is_operator(), "Exact strict inclusion of the other.");
    // Hands the library's relation value to Python as a plain int, so one call can tell equal,
    // subset, superset and incomparable apart.
    fed.def("_relation_code", [](const Federation& a, const Other& b) {
        check_same_dim(a.h.getDimension(), b.h.getDimension());
        return (int)a.h.exactRelation(fed_of(b));
    });
    fed.def(
        "intersects",
        [](const Federation& a, const Other& b) {
            check_same_dim(a.h.getDimension(), b.h.getDimension());
            return a.h.intersects(b.h);
        },
        py::arg("other"), "Whether the two share a valuation.");
    fed.def(
        "predt",
        [](const Federation& a, const Other& bad) {
            check_same_dim(a.h.getDimension(), bad.h.getDimension());
            Federation r{a.h};
            // bad is const and may be the receiver itself, so predt gets a local handle, separate
            // from both bad and r.
            auto b = bad.h;
            r.h.predt(b);
            return r;
        },
        py::arg("bad"),
        "Timed predecessor avoiding bad: the valuations that can let time pass into this set\n"
        "without touching bad at any moment on the way.");
    fed.def(
        "remove_included_in",
        [](const Federation& a, const Other& b) {
            check_same_dim(a.h.getDimension(), b.h.getDimension());
            Federation r{a.h};
            // Works zone by zone, not on the set: for one clock, a zone [0, 4] stays when other
            // holds [0, 2] and [1, 4], because neither includes it alone, while __sub__ would
            // leave nothing of it.
            r.h.removeIncludedIn(fed_of(b));
            return r;
        },
        py::arg("other"), "Without the zones that some zone of other includes.");
}

// A reduction on a private copy of the list: the result shares the zones'
// records but not the receiver's list, which stays as it was.
template <typename Op>
Federation reduced(const Federation& self, Op&& op) {
    Federation r{self.h};
    // Must come before op: the handle just copied may still share its list with self, and the
    // reductions edit that list.
    r.h.makeWritable();
    op(r.h);
    return r;
}

}  // namespace

void bind_federation(py::module_& m, py::class_<Zone>& zone, py::class_<Federation>& fed) {
    // Borrowed pointers: no reference is taken here, so they rely on the type objects staying
    // alive. They are set before any method is bound, hence before federation_of can run.
    zone_type = (PyTypeObject*)zone.ptr();
    federation_type = (PyTypeObject*)fed.ptr();

    fed.def(py::init([](py::object zones, py::object dim) { return Federation{federation_of(zones, dim)}; }),
            py::arg("zones"), py::arg("dim") = py::none(),
            "Federation(zones, dim=None): the union of an iterable of zones (or federations) of one\n"
            "dimension; dim is needed only when there is no zone.");
    fed.def_static("empty", [](py::object dim) { return Federation{dbm::fed_t(to_dim(dim))}; }, py::arg("dim"),
                   "The empty federation of dimension dim.");
    // A fed_t built from a dimension alone has no zone, as empty() uses it; setInit and, in
    // zero(), setZero put the first one in.
    fed.def_static(
        "universe", [](py::object dim) { dbm::fed_t f(to_dim(dim)); f.setInit(); return Federation{f}; },
        py::arg("dim"), "All non-negative valuations of dim - 1 clocks.");
    fed.def_static(
        "zero", [](py::object dim) { dbm::fed_t f(to_dim(dim)); f.setZero(); return Federation{f}; },
        py::arg("dim"), "The valuation with every clock 0.");

    // pybind11 tries overloads in the order of registration, so each operator and named method
    // tests for a Federation first and then for a Zone.
    bind_binary<Federation>(fed);
    bind_binary<Zone>(fed);

    // Depends on how the set is split, not on the set: for one clock, [0, 5] and the union of [0,
    // 3] and [2, 5] compare equal but can have lengths 1 and 2.
    fed.def("__len__", [](const Federation& f) { return f.h.size(); }, "The number of zones.");
    fed.def(
        "__iter__",
        [](const Federation& f) {
            // The handles are copied first: creating the Zone objects may
            // run Python code (a collection), which could change the list.
            std::vector<dbm::dbm_t> zones;
            zones.reserve(f.h.size());
            for (const dbm::dbm_t& d : f.h) zones.push_back(d);
            // The iterator runs over this finished list, so changing the federation inside the
            // loop does not affect the zones still to come.
            py::list out(zones.size());
            for (size_t k = 0; k < zones.size(); ++k) out[k] = py::cast(Zone{zones[k]});
            return py::iter(out);
        },
        "Iterates over the zones (in no particular order).");
    fed.def(
        "__contains__",
        [](const Federation& f, py::object point) {
            std::vector<int32_t> ints;
            std::vector<double> reals;
            const uint32_t dim = f.h.getDimension();
            // A point of whole numbers is tested in integer arithmetic, any other in doubles. Both
            // arrays hold dim values, for example (0, x, y) for dimension 3.
            bool integral = to_point(point, dim, &ints, &reals);
            return integral ? f.h.contains(ints.data(), dim) : f.h.contains(reals.data(), dim);
        },
        py::arg("point"),
        "Whether the point (dim integers or floats, the reference clock's value first) is in a zone.");
    fed.def("convex_hull", [](const Federation& f) { Federation r{f.h}; r.h.convexHull(); return r; },
            "The convex hull: one zone, or none for the empty federation.");
    fed.def("is_unbounded", [](const Federation& f) { return f.h.isUnbounded(); },
            "Whether some zone has a clock without upper bound.");
    fed.def("has_zero", [](const Federation& f) { return f.h.hasZero(); },
            "Whether the valuation with every clock 0 is in the set.");
    fed.def(
        "satisfies",
        [](const Federation& f, py::object i, py::object j, py::object bound, py::object strict) {
            // The indices are checked against the dimension before the library uses them, and
            // bound and strict are folded into the single c.bound.
            const constraint_t c = to_constraint(i, j, bound, strict, f.h.getDimension());
            return f.h.satisfies(c.i, c.j, c.bound);
        },
        py::arg("i"), py::arg("j"), py::arg("bound"), py::arg("strict") = false,
        "Whether some valuation of the set satisfies xi - xj <= bound (< when strict).");

    // Reductions: fewer zones, the same set.
    fed.def("merge_reduce", [](const Federation& f) { return reduced(f, [](dbm::fed_t& h) { h.mergeReduce(); }); },
            "Merges pairs of zones whose union is convex.");
    fed.def("convex_reduce", [](const Federation& f) { return reduced(f, [](dbm::fed_t& h) { h.convexReduce(); }); },
            "Merges groups of zones into their hull where they cover it.");
    fed.def("partition_reduce",
            [](const Federation& f) { return reduced(f, [](dbm::fed_t& h) { h.partitionReduce(); }); },
            "convex_reduce and expensive_convex_reduce on the groups of touching zones.");
    // For one clock, with zones [0, 2], [2, 4] and [1, 3], the last can go: the other two cover it
    // together, though neither does alone.
    fed.def("expensive_reduce",
            [](const Federation& f) { return reduced(f, [](dbm::fed_t& h) { h.expensiveReduce(); }); },
            "Drops every zone that the union of the others covers.");
    // For one clock, [0, 3] and [2, 5] have the hull [0, 5]; the hull minus the federation is
    // empty, so the hull alone replaces both.
    fed.def("expensive_convex_reduce",
            [](const Federation& f) { return reduced(f, [](dbm::fed_t& h) { h.expensiveConvexReduce(); }); },
            "Replaces the zones by hull - (hull - federation) when that has fewer zones.");

    // Delays of a point.
    fed.def(
        "min_delay",
        [](const Federation& f, py::object point) -> py::object {
            const uint32_t dim = f.h.getDimension();
            std::vector<double> p = real_point(point, dim);
            double d = 0;
            // None is kept apart from 0.0, the delay of a point already in the set, so callers
            // must test for None and not for truth. For one clock, the point (0, 1) and the zone
            // [3, 5] give 2.0.
            if (!f.h.getMinDelay(p.data(), dim, &d)) return py::none();
            return py::float_(d);
        },
        py::arg("point"), "The smallest delay that takes the point into the set, or None when none does.");
    fed.def(
        "delay",
        [](const Federation& f, py::object point) -> py::object {
            const uint32_t dim = f.h.getDimension();
            std::vector<double> p = real_point(point, dim);
            double lo = 0, hi = 0;
            // On failure lo and hi hold nothing meaningful, so they are returned only when the
            // point enters the set.
            if (!f.h.getDelay(p.data(), dim, &lo, &hi)) return py::none();
            return py::make_tuple(lo, hi);
        },
        py::arg("point"),
        "(smallest delay into the set, largest delay staying in it) of the point; inf when it never\n"
        "leaves; None when it never enters.");
    fed.def(
        "max_back_delay",
        [](const Federation& f, py::object point, double max) {
            const uint32_t dim = f.h.getDimension();
            std::vector<double> p = real_point(point, dim);
            // Written as a negation so that NaN, which fails every comparison, is refused with the
            // negative values; infinity passes.
            if (!(max >= 0)) raise(PyExc_ValueError, "max must be >= 0");
            double d = 0;
            f.h.getMaxBackDelay(p.data(), dim, &d, max);
            return d;
        },
        py::arg("point"), py::arg("max"), "How far back in time the point can go in one zone, capped at max.");
    fed.def(
        "possible_back_delay",
        [](const Federation& f, py::object point) {
            const uint32_t dim = f.h.getDimension();
            std::vector<double> p = real_point(point, dim);
            return f.h.possibleBackDelay(p.data(), dim);
        },
        py::arg("point"), "How far back in time the point can go inside the set, from zone to zone.");

    fed.def("__repr__", [](const Federation& f) {
        // Passing None for the names asks to_names for its default ones, since a federation
        // carries no clock names.
        const uint32_t dim = f.h.getDimension();
        return "Federation(dim=" + std::to_string(dim) + ", " + formula(f.h, to_names(py::none(), dim)) + ")";
    });
    // The inverse of __reduce__: it takes the same pair, dimension first and encoded zones second.
    m.def(
        "_federation_from_state",
        [](py::object dimValue, py::object data) { return Federation{decode(to_dim(dimValue), data, false)}; },
        py::arg("dim"), py::arg("data"),
        "The Federation of a pickled state (dim, compact encodings); ValueError for a corrupt state\n"
        "or one beyond max_decoded_cells().");
    fed.def("__reduce__", [](const Federation& f) {
        // The zones are encoded before the import below, which may run Python code.
        py::bytes data = encode(f.h);
        // pickle stores this function by its module and name, so existing pickles load only while
        // kelvo._restore_federation can be found and accepts (dim, data).
        py::object restore = py::module_::import("kelvo").attr("_restore_federation");
        return py::make_tuple(restore, py::make_tuple(f.h.getDimension(), data));
    }, "Pickles the federation as its dimension and the compact encodings of its zones.");
    bind_transforms(fed);
}

}  // namespace kelvo_py
