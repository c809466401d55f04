// kelvo.Zone: one DBM (dbm::dbm_t) as a Python value.
#include <pybind11/pybind11.h>

#include <type_traits>
#include <utility>
#include <vector>

#include "convert.h"
#include "dbm/closure.h"
#include "values.h"

namespace kelvo_py {

namespace {

// The zone of a dim x dim matrix of cells (to_cell): cells of row 0 and of
// the diagonal above <= 0 become <= 0 (clocks are never negative), then
// the matrix is closed; a contradictory matrix gives the empty zone.
dbm::dbm_t zone_of_matrix(py::handle matrix) {
    // Rows are held as tuples at both levels, so no length can change once it has been checked,
    // even if converting a later cell runs Python code that alters the caller's own lists.
    py::tuple rows = to_tuple(matrix, "a square matrix (a sequence of rows)");
    // Tested on the full-width size before the cast to 32 bits below, so a huge sequence cannot
    // wrap to a small dimension. The limit also bounds the reserve and the dim * dim allocation.
    if (rows.size() == 0 || rows.size() > dbm::DBM_MAX_DIM) {
        raise(PyExc_ValueError, "a matrix has 1 to %u rows", dbm::DBM_MAX_DIM);
    }
    const uint32_t dim = (uint32_t)rows.size();
    // Every row is read and its length checked before the matrix is made,
    // so that its size follows from the input's own.
    std::vector<py::tuple> cellRows;
    cellRows.reserve(dim);
    for (uint32_t i = 0; i < dim; ++i) {
        cellRows.push_back(to_tuple(rows[i], "a matrix row (a sequence of cells)"));
        const size_t n = cellRows.back().size();
        // Row numbers in the message count from 0: three rows whose second has two cells report
        // "row 1 has 2 cells instead of 3".
        if (n != dim) raise(PyExc_ValueError, "row %u has %zu cells instead of %u", i, n, dim);
    }
    // The cast widens the product to size_t before multiplying; the cell index below does the
    // same.
    std::vector<int32_t> cells((size_t)dim * dim);
    for (uint32_t i = 0; i < dim; ++i) {
        for (uint32_t j = 0; j < dim; ++j) {
            encbound_t b = to_cell(cellRows[i][j]);
            // Cell (0, j) bounds x0 - xj, so <= 0 there says xj >= 0. None in that place becomes
            // <= 0, while -5 (x0 - xj <= -3, that is xj >= 3) is tighter and stays. A diagonal
            // cell below <= 0, such as 0 for < 0, also stays and makes the matrix contradictory.
            if ((i == 0 || i == j) && b > ENCB_LEQ_ZERO) b = ENCB_LEQ_ZERO;
            cells[(size_t)i * dim + j] = b;
        }
    }
    // Closing fails when some cycle of bounds is negative: cell (1, 0) = 5 (x1 <= 2) with cell (0,
    // 1) = -5 (x1 >= 3) sums to -1. The cells are then dropped and a dbm_t made from the dimension
    // alone, which is empty, is returned.
    if (!dbm_close(cells.data(), dim)) return dbm::dbm_t(dim);
    return dbm::dbm_t(cells.data(), dim);
}

// The zone of dim of the constraints (i, j, bound[, strict]), each xi - xj
// bounded; a bound of None adds nothing.
dbm::dbm_t zone_of_constraints(uint32_t dim, py::handle constraints) {
    // All constraints are gathered here before the dbm_t is made, because reading them may run
    // Python code and no handle may be held meanwhile.
    std::vector<constraint_t> cs;
    if (!constraints.is_none()) {
        py::tuple list = to_tuple(constraints, "a sequence of (i, j, bound, strict) constraints");
        for (size_t k = 0; k < list.size(); ++k) {
            py::tuple c = to_tuple(list[k], "a constraint (i, j, bound, strict)");
            if (c.size() != 3 && c.size() != 4) raise(PyExc_ValueError, "a constraint is (i, j, bound[, strict])");
            uint32_t i = to_index(c[0], dim);
            uint32_t j = to_index(c[1], dim);
            // Comes before the test for None, so (1, 1, None) is refused although it would add
            // nothing.
            if (i == j) raise(PyExc_ValueError, "a constraint needs two different indices");
            // Skips the rest of the tuple too: in (1, 0, None, s) the value s is not converted or
            // checked.
            if (c[2].is_none()) continue;
            int32_t v = to_bound_value(c[2]);
            // A constraint of three elements is non-strict; the size test must come first, as c[3]
            // exists only in the long form.
            bool strict = c.size() == 4 && to_strict(c[3]);
            // For example (1, 0, 5) is x1 <= 5, encoded 11, and (0, 1, -2, True) is x0 - x1 < -2,
            // that is x1 > 2, encoded -4.
            cs.push_back(constraint_make(i, j, encb_make(v, strict)));
        }
    }
    dbm::dbm_t d(dim);
    // A dbm_t made from a dimension starts empty, and constraining can only shrink a set, so it
    // must first be widened to all non-negative valuations.
    d.setInit();
    if (!cs.empty()) (void)d.constrain(cs.data(), (uint32_t)cs.size());  // an empty result is the empty zone
    return d;
}

// The zone a against an operand b of either kind, one overload per kind:
// with a zone the class layer's zone operations (comparisons cell by cell on
// the closed matrices, O(dim^2)), with a federation the federation's (exact
// comparisons through subtraction, see Federation). Results are new handles;
// a and b are not changed.
dbm::dbm_t intersection(const dbm::dbm_t& a, const dbm::dbm_t& b) { return a & b; }
dbm::fed_t intersection(const dbm::dbm_t& a, const dbm::fed_t& b) {
    dbm::fed_t r(a);
    r &= b;
    return r;
}
dbm::fed_t difference(const dbm::dbm_t& a, const dbm::dbm_t& b) { return dbm::fed_t::subtract(a, b); }
dbm::fed_t difference(const dbm::dbm_t& a, const dbm::fed_t& b) {
    dbm::fed_t r(a);
    r -= b;
    return r;
}
bool same_set(const dbm::dbm_t& a, const dbm::dbm_t& b) { return a == b; }
bool same_set(const dbm::dbm_t& a, const dbm::fed_t& b) { return dbm::fed_t(a).exactRelation(b) == REL_EQUAL; }
bool included(const dbm::dbm_t& a, const dbm::dbm_t& b) { return a <= b; }
bool included(const dbm::dbm_t& a, const dbm::fed_t& b) { return dbm::fed_t(a).isSubtractionEmpty(b); }
bool includes(const dbm::dbm_t& a, const dbm::dbm_t& b) { return a >= b; }
bool includes(const dbm::dbm_t& a, const dbm::fed_t& b) { return b.isSubtractionEmpty(dbm::fed_t(a)); }
relation_t relation(const dbm::dbm_t& a, const dbm::dbm_t& b) { return a.relation(b); }
relation_t relation(const dbm::dbm_t& a, const dbm::fed_t& b) { return dbm::fed_t(a).exactRelation(b); }

// The Python value of a result handle.
Zone value_of(dbm::dbm_t h) { return Zone{std::move(h)}; }
Federation value_of(dbm::fed_t h) { return Federation{std::move(h)}; }

// The operations of a zone with a Zone or a Federation (Other) on the right:
// & stays a zone with a zone, + is always a zone; |, - and & with a
// federation give federations. The docstrings go with the Zone overloads.
template <typename Other>
void bind_binary(py::class_<Zone>& zone) {
    auto doc = [](const char* text) { return std::is_same<Other, Zone>::value ? text : ""; };
    zone.def(
        "__and__",
        [](const Zone& a, const Other& b) {
            check_same_dim(a.h.getDimension(), b.h.getDimension());
            return value_of(intersection(a.h, b.h));
        },
        py::is_operator(), doc("Intersection."));
    zone.def(
        "__add__",
        [](const Zone& a, const Other& b) {
            check_same_dim(a.h.getDimension(), b.h.getDimension());
            Zone r{a.h};
            r.h += b.h;
            return r;
        },
        py::is_operator(), doc("Convex hull: the smallest zone that holds both."));
    zone.def(
        "__or__",
        [](const Zone& a, const Other& b) {
            check_same_dim(a.h.getDimension(), b.h.getDimension());
            Federation r{dbm::fed_t(a.h)};
            r.h |= b.h;
            return r;
        },
        py::is_operator(), doc("Union, a Federation."));
    zone.def(
        "__sub__",
        [](const Zone& a, const Other& b) {
            check_same_dim(a.h.getDimension(), b.h.getDimension());
            return Federation{difference(a.h, b.h)};
        },
        py::is_operator(), doc("Exact subtraction, a Federation."));

    // Comparisons; == and != across dimensions are false and true, the
    // others raise.
    zone.def(
        "__eq__",
        [](const Zone& a, const Other& b) { return a.h.getDimension() == b.h.getDimension() && same_set(a.h, b.h); },
        py::is_operator(), doc("Exact equality of the sets of valuations."));
    zone.def(
        "__ne__",
        [](const Zone& a, const Other& b) {
            return !(a.h.getDimension() == b.h.getDimension() && same_set(a.h, b.h));
        },
        py::is_operator(), doc("Exact inequality of the sets."));
    zone.def(
        "__le__",
        [](const Zone& a, const Other& b) {
            check_same_dim(a.h.getDimension(), b.h.getDimension());
            return included(a.h, b.h);
        },
        py::is_operator(), doc("Inclusion."));
    zone.def(
        "__ge__",
        [](const Zone& a, const Other& b) {
            check_same_dim(a.h.getDimension(), b.h.getDimension());
            return includes(a.h, b.h);
        },
        py::is_operator(), doc("Inclusion of the other."));
    zone.def(
        "__lt__",
        [](const Zone& a, const Other& b) {
            check_same_dim(a.h.getDimension(), b.h.getDimension());
            return relation(a.h, b.h) == REL_SUBSET;
        },
        py::is_operator(), doc("Strict inclusion."));
    zone.def(
        "__gt__",
        [](const Zone& a, const Other& b) {
            check_same_dim(a.h.getDimension(), b.h.getDimension());
            return relation(a.h, b.h) == REL_SUPERSET;
        },
        py::is_operator(), doc("Strict inclusion of the other."));
    zone.def("_relation_code", [](const Zone& a, const Other& b) {
        check_same_dim(a.h.getDimension(), b.h.getDimension());
        return (int)relation(a.h, b.h);
    });

    zone.def(
        "intersects",
        [](const Zone& a, const Other& b) {
            check_same_dim(a.h.getDimension(), b.h.getDimension());
            return a.h.intersects(b.h);
        },
        py::arg("other"), doc("Whether the two share a valuation."));
    zone.def(
        "predt",
        [](const Zone& a, const Other& bad) {
            check_same_dim(a.h.getDimension(), bad.h.getDimension());
            Federation r{dbm::fed_t(a.h)};
            r.h.predt(bad.h);
            return r;
        },
        py::arg("bad"),
        doc("Timed predecessor avoiding bad: the valuations that can let time pass into this zone\n"
            "without touching bad on the way, a Federation."));
}

}  // namespace

void bind_zone(py::module_& m, py::class_<Zone>& zone, py::class_<Federation>&) {
    zone.def(py::init([](py::object first, py::object constraints) {
                 if (is_integer(first)) {
                     return Zone{zone_of_constraints(to_dim(first), constraints)};
                 }
                 if (!constraints.is_none()) raise(PyExc_TypeError, "constraints go with a dimension, not a matrix");
                 return Zone{zone_of_matrix(first)};
             }),
             py::arg("dim_or_matrix"), py::arg("constraints") = py::none(),
             "Zone(dim, constraints=None): the non-negative valuations of dim - 1 clocks that satisfy the\n"
             "constraints, each (i, j, bound, strict) for xi - xj <= bound (< when strict), index 0 being\n"
             "the reference clock.\n"
             "Zone(matrix): the zone of a dim x dim list or NumPy array of cells, each an encoded bound\n"
             "(2 * bound + 1 for <=, 2 * bound for <), None for no bound, or a (bound, strict) pair; cell\n"
             "(i, j) bounds xi - xj. The matrix is closed; lower bounds below 0 are raised to 0.");
    zone.def_static("universe", [](py::object dim) { dbm::dbm_t d(to_dim(dim)); d.setInit(); return Zone{d}; },
                    py::arg("dim"), "All non-negative valuations of dim - 1 clocks.");
    zone.def_static("zero", [](py::object dim) { dbm::dbm_t d(to_dim(dim)); d.setZero(); return Zone{d}; },
                    py::arg("dim"), "The valuation with every clock 0.");
    zone.def_static("empty", [](py::object dim) { return Zone{dbm::dbm_t(to_dim(dim))}; }, py::arg("dim"),
                    "The empty zone of dimension dim.");

    bind_binary<Zone>(zone);
    bind_binary<Federation>(zone);
    // In place, with a zone only. The operand's handle is copied first, so
    // that a receiver that is its own operand (z &= z) meets a separate
    // handle.
    zone.def(
        "__iand__",
        [](Zone& a, const Zone& b) -> Zone& {
            check_same_dim(a.h.getDimension(), b.h.getDimension());
            dbm::dbm_t other = b.h;
            a.h &= other;
            return a;
        },
        py::is_operator(), py::return_value_policy::reference, "Intersection in place.");
    zone.def(
        "__iadd__",
        [](Zone& a, const Zone& b) -> Zone& {
            check_same_dim(a.h.getDimension(), b.h.getDimension());
            dbm::dbm_t other = b.h;
            a.h += other;
            return a;
        },
        py::is_operator(), py::return_value_policy::reference, "Convex hull in place.");

    zone.def(
        "__contains__",
        [](const Zone& z, py::object point) {
            std::vector<int32_t> ints;
            std::vector<double> reals;
            const uint32_t dim = z.h.getDimension();
            bool integral = to_point(point, dim, &ints, &reals);
            return integral ? z.h.contains(ints.data(), dim) : z.h.contains(reals.data(), dim);
        },
        py::arg("point"),
        "Whether the point (dim integers or floats, the reference clock's value first; clock values\n"
        "are taken relative to it) is in the zone.");
    zone.def(
        "bound",
        [](const Zone& z, py::object i, py::object j) -> py::object {
            const uint32_t dim = z.h.getDimension();
            uint32_t ci = to_index(i, dim);
            uint32_t cj = to_index(j, dim);
            if (z.h.isEmpty()) raise(PyExc_ValueError, "the empty zone has no bounds");
            const encbound_t b = z.h(ci, cj);
            if (b == ENCB_INF) return py::none();
            return py::make_tuple(encb_value(b), encb_isStrict(b) != 0);
        },
        py::arg("i"), py::arg("j"),
        "The bound of xi - xj in the closed zone: (bound, strict), or None when there is none.\n"
        "ValueError for the empty zone.");
    zone.def(
        "to_list",
        [](const Zone& z) {
            if (z.h.isEmpty()) raise(PyExc_ValueError, "the empty zone has no matrix");
            const uint32_t dim = z.h.getDimension();
            std::vector<int32_t> cells(z.h.getDBM(), z.h.getDBM() + (size_t)dim * dim);
            py::list rows(dim);
            for (uint32_t i = 0; i < dim; ++i) {
                py::list row(dim);
                for (uint32_t j = 0; j < dim; ++j) row[j] = py::int_(cells[(size_t)i * dim + j]);
                rows[i] = row;
            }
            return rows;
        },
        "The closed matrix as a list of rows of encoded bounds (Zone(z.to_list()) == z).\n"
        "ValueError for the empty zone.");
    zone.def(
        "__repr__",
        [](const Zone& z) {
            const uint32_t dim = z.h.getDimension();
            return "Zone(dim=" + std::to_string(dim) + ", " + formula(z.h, to_names(py::none(), dim)) + ")";
        });
    // Pickling by __reduce__ and a module function rather than by
    // __setstate__ on an uninitialised object, which works for every pickle
    // protocol (0 and 1 build objects through object.__new__).
    m.def(
        "_zone_from_state",
        [](py::object dimValue, py::object data) {
            const uint32_t dim = to_dim(dimValue);
            dbm::fed_t f = decode(dim, data, true);
            return Zone{f.isEmpty() ? dbm::dbm_t(dim) : *f.begin()};
        },
        py::arg("dim"), py::arg("data"),
        "The Zone of a pickled state (dim, compact encoding); ValueError for a corrupt state or one\n"
        "beyond max_decoded_cells().");
    // The reconstructor is kelvo.restore_zone, a Python function (which
    // pickle finds by name; pybind11's functions do not pickle).
    zone.def("__reduce__", [](const Zone& z) {
        py::bytes data = encode(dbm::fed_t(z.h));
        py::object restore = py::module_::import("kelvo").attr("_restore_zone");
        return py::make_tuple(restore, py::make_tuple(z.h.getDimension(), data));
    }, "Pickles the zone as its dimension and its compact encoding.");
    bind_transforms(zone);
}

}  // namespace kelvo_py
