// kelvo.Zone: one DBM (dbm::dbm_t) as a Python value.
#include <pybind11/pybind11.h>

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

// Both operands as federations (Zone with Federation, or comparisons).
dbm::fed_t as_fed(const Zone& z) { return dbm::fed_t(z.h); }

// The relation of two sets of valuations, exact (through subtraction).
relation_t exact_relation(const dbm::fed_t& a, const dbm::fed_t& b) { return a.exactRelation(b); }

}  // namespace

// Overloads of one name are tried in the order they are registered, so a Federation operand falls
// through the Zone overload to the next. With is_operator, an operand that no overload accepts
// gives NotImplemented instead of a TypeError, which lets Python try the other operand's reflected
// method.
void bind_zone(py::module_& m, py::class_<Zone>& zone, py::class_<Federation>&) {
    zone.def(py::init([](py::object first, py::object constraints) {
                 // The type of the first argument alone picks the form: an integer is a dimension,
                 // anything else is read as a matrix.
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

    // Set operations. & and + stay zones; |, - and anything with a
    // federation give federations.
    zone.def(
        "__and__",
        [](const Zone& a, const Zone& b) {
            // The binary operations check dimensions before calling the library, which combines
            // matrices cell by cell and needs both of one size. Only == and != treat a mismatch as
            // an answer rather than an error.
            check_same_dim(a.h.getDimension(), b.h.getDimension());
            return Zone{a.h & b.h};
        },
        py::is_operator(), "Intersection.");
    zone.def(
        "__and__",
        [](const Zone& a, const Federation& b) {
            check_same_dim(a.h.getDimension(), b.h.getDimension());
            Federation r{as_fed(a)};
            r.h &= b.h;
            return r;
        },
        py::is_operator());
    zone.def(
        "__iand__",
        [](Zone& a, const Zone& b) -> Zone& {
            check_same_dim(a.h.getDimension(), b.h.getDimension());
            // In z &= z both references name the same object. The extra handle keeps the operand's
            // record as it was while a changes.
            dbm::dbm_t other = b.h;
            a.h &= other;
            // Returning the receiver by reference makes pybind11 find the existing Python object
            // for this address, so the augmented assignment keeps the object's identity.
            return a;
        },
        py::is_operator(), py::return_value_policy::reference, "Intersection in place.");
    zone.def(
        "__add__",
        [](const Zone& a, const Zone& b) {
            check_same_dim(a.h.getDimension(), b.h.getDimension());
            // The hull can hold valuations that neither operand has: 0 <= x <= 1 plus 3 <= x <= 4
            // gives 0 <= x <= 4, which includes 2.
            return Zone{a.h + b.h};
        },
        py::is_operator(), "Convex hull: the smallest zone that holds both.");
    zone.def(
        "__add__",
        [](const Zone& a, const Federation& b) {
            check_same_dim(a.h.getDimension(), b.h.getDimension());
            Zone r{a.h};
            // The hull is taken with the whole federation, so the result is convex and fits a
            // Zone, unlike the union below.
            r.h += b.h;
            return r;
        },
        py::is_operator());
    zone.def(
        "__iadd__",
        [](Zone& a, const Zone& b) -> Zone& {
            check_same_dim(a.h.getDimension(), b.h.getDimension());
            // Protects the operand when a and b are the same object, as in __iand__.
            dbm::dbm_t other = b.h;
            a.h += other;
            return a;
        },
        py::is_operator(), py::return_value_policy::reference, "Convex hull in place.");
    zone.def(
        "__or__",
        [](const Zone& a, const Zone& b) {
            check_same_dim(a.h.getDimension(), b.h.getDimension());
            Federation r{as_fed(a)};
            r.h |= b.h;
            return r;
        },
        py::is_operator(), "Union, a Federation.");
    zone.def(
        "__or__",
        [](const Zone& a, const Federation& b) {
            check_same_dim(a.h.getDimension(), b.h.getDimension());
            Federation r{as_fed(a)};
            r.h |= b.h;
            return r;
        },
        py::is_operator());
    zone.def(
        "__sub__",
        [](const Zone& a, const Zone& b) {
            check_same_dim(a.h.getDimension(), b.h.getDimension());
            // The difference need not be convex: 0 <= x <= 5 minus 2 <= x <= 3 leaves x < 2 and x
            // > 3, two zones.
            return Federation{dbm::fed_t::subtract(a.h, b.h)};
        },
        py::is_operator(), "Exact subtraction, a Federation.");
    zone.def(
        "__sub__",
        [](const Zone& a, const Federation& b) {
            check_same_dim(a.h.getDimension(), b.h.getDimension());
            Federation r{as_fed(a)};
            r.h -= b.h;
            return r;
        },
        py::is_operator());

    // Comparisons. Two zones compare exactly by their closed matrices
    // (O(dim^2)); with a federation the test subtracts (see Federation).
    zone.def(
        "__eq__",
        [](const Zone& a, const Zone& b) { return a.h.getDimension() == b.h.getDimension() && a.h == b.h; },
        py::is_operator(), "Exact equality of the sets of valuations.");
    zone.def(
        "__eq__",
        [](const Zone& a, const Federation& b) {
            // Comparing DBM by DBM would not do: the federation of 0 <= x <= 2 and 1 <= x <= 4
            // equals the zone 0 <= x <= 4, though neither member does. The dimension test
            // short-circuits, so the relation sees only operands of one size.
            return a.h.getDimension() == b.h.getDimension() && exact_relation(as_fed(a), b.h) == REL_EQUAL;
        },
        py::is_operator());
    // The negation covers the dimension test as well, so zones of different dimensions are
    // unequal.
    zone.def(
        "__ne__",
        [](const Zone& a, const Zone& b) { return !(a.h.getDimension() == b.h.getDimension() && a.h == b.h); },
        py::is_operator(), "Exact inequality of the sets.");
    zone.def(
        "__ne__",
        [](const Zone& a, const Federation& b) {
            return !(a.h.getDimension() == b.h.getDimension() && exact_relation(as_fed(a), b.h) == REL_EQUAL);
        },
        py::is_operator());
    struct cmp_t {
        const char* name;
        bool (*zz)(const dbm::dbm_t&, const dbm::dbm_t&);
        bool (*zf)(const dbm::fed_t&, const dbm::fed_t&);
        const char* doc;
    };
    // With a federation, a is within b exactly when a minus b is empty, and __ge__ swaps the
    // operands. The strict tests compare with one relation value, so equal sets (REL_EQUAL) and
    // incomparable ones are neither < nor >. Hence "not a < b" does not imply a >= b.
    static const cmp_t cmps[] = {
        {"__le__", [](const dbm::dbm_t& a, const dbm::dbm_t& b) { return a <= b; },
         [](const dbm::fed_t& a, const dbm::fed_t& b) { return a.isSubtractionEmpty(b); }, "Inclusion."},
        {"__ge__", [](const dbm::dbm_t& a, const dbm::dbm_t& b) { return a >= b; },
         [](const dbm::fed_t& a, const dbm::fed_t& b) { return b.isSubtractionEmpty(a); }, "Inclusion of the other."},
        {"__lt__", [](const dbm::dbm_t& a, const dbm::dbm_t& b) { return a.relation(b) == REL_SUBSET; },
         [](const dbm::fed_t& a, const dbm::fed_t& b) { return a.exactRelation(b) == REL_SUBSET; },
         "Strict inclusion."},
        {"__gt__", [](const dbm::dbm_t& a, const dbm::dbm_t& b) { return a.relation(b) == REL_SUPERSET; },
         [](const dbm::fed_t& a, const dbm::fed_t& b) { return a.exactRelation(b) == REL_SUPERSET; },
         "Strict inclusion of the other."},
    };
    for (const cmp_t& c : cmps) {
        // The function pointers are copied and captured by value because the lambdas are called
        // long after this loop has ended.
        auto zz = c.zz;
        auto zf = c.zf;
        zone.def(
            c.name,
            [zz](const Zone& a, const Zone& b) {
                check_same_dim(a.h.getDimension(), b.h.getDimension());
                return zz(a.h, b.h);
            },
            py::is_operator(), c.doc);
        zone.def(
            c.name,
            [zf](const Zone& a, const Federation& b) {
                check_same_dim(a.h.getDimension(), b.h.getDimension());
                return zf(as_fed(a), b.h);
            },
            py::is_operator());
    }
    zone.def(
        "_relation_code",
        [](const Zone& a, const Zone& b) {
            check_same_dim(a.h.getDimension(), b.h.getDimension());
            // Python receives the numeric value of relation_t, so renumbering that enum changes
            // what callers of this method see.
            return (int)a.h.relation(b.h);
        });
    zone.def(
        "_relation_code",
        [](const Zone& a, const Federation& b) {
            check_same_dim(a.h.getDimension(), b.h.getDimension());
            return (int)exact_relation(as_fed(a), b.h);
        });

    zone.def(
        "__contains__",
        [](const Zone& z, py::object point) {
            std::vector<int32_t> ints;
            std::vector<double> reals;
            const uint32_t dim = z.h.getDimension();
            bool integral = to_point(point, dim, &ints, &reals);
            // to_point may run Python code that changes the receiver, so its dimension is read
            // again: the converted vector has dim entries and must still match the matrix.
            check_same_dim(dim, z.h.getDimension());
            // Only the vector that matches the returned flag is used. With dim 2, the point (1, 4)
            // stands for x1 = 3, the first value being subtracted.
            return integral ? z.h.contains(ints.data(), dim) : z.h.contains(reals.data(), dim);
        },
        py::arg("point"),
        "Whether the point (dim integers or floats, the reference clock's value first; clock values\n"
        "are taken relative to it) is in the zone.");
    zone.def(
        "intersects",
        [](const Zone& a, const Zone& b) {
            check_same_dim(a.h.getDimension(), b.h.getDimension());
            return a.h.intersects(b.h);
        },
        py::arg("other"), "Whether the two share a valuation.");
    zone.def(
        "intersects",
        [](const Zone& a, const Federation& b) {
            check_same_dim(a.h.getDimension(), b.h.getDimension());
            return a.h.intersects(b.h);
        },
        py::arg("other"));
    zone.def(
        "predt",
        [](const Zone& a, const Zone& bad) {
            check_same_dim(a.h.getDimension(), bad.h.getDimension());
            Federation r{as_fed(a)};
            // r starts as the goal and is replaced by the result. For the goal 5 <= x <= 6 and bad
            // 2 <= x <= 3 that is 3 < x <= 6: from x = 1, time must pass through bad.
            r.h.predt(bad.h);
            return r;
        },
        py::arg("bad"),
        "Timed predecessor avoiding bad: the valuations that can let time pass into this zone\n"
        "without touching bad on the way, a Federation.");
    zone.def(
        "predt",
        [](const Zone& a, const Federation& bad) {
            check_same_dim(a.h.getDimension(), bad.h.getDimension());
            Federation r{as_fed(a)};
            r.h.predt(bad.h);
            return r;
        },
        py::arg("bad"));

    zone.def(
        "bound",
        [](const Zone& z, py::object i, py::object j) -> py::object {
            const uint32_t dim = z.h.getDimension();
            uint32_t ci = to_index(i, dim);
            uint32_t cj = to_index(j, dim);
            // An empty zone has no matrix to read, so this must precede the cell access.
            if (z.h.isEmpty()) raise(PyExc_ValueError, "the empty zone has no bounds");
            // The closed bound can be tighter than what was given, or derived: x1 <= 5 and x2 - x1
            // <= 2 make bound(2, 0) return (7, False).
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
            // Copied before any Python object is made: allocating lists can start the garbage
            // collector, whose finalizers may run Python code, and no pointer into the matrix may
            // be held then.
            std::vector<int32_t> cells(z.h.getDBM(), z.h.getDBM() + (size_t)dim * dim);
            py::list rows(dim);
            for (uint32_t i = 0; i < dim; ++i) {
                py::list row(dim);
                // An absent bound appears as the raw number of ENCB_INF, not None as in bound();
                // <= 5 appears as 11.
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
            dbm::fed_t f = decode(dim, data);
            // The encoding is that of a federation, which can hold several DBMs, whereas a Zone
            // can take only one.
            if (f.size() > 1) raise(PyExc_ValueError, "corrupt encoding: more than one zone for a Zone");
            // Emptiness is tested first because begin() of an empty federation has no DBM to
            // dereference. The separately stored dimension lets an empty zone come back with the
            // right size.
            return Zone{f.isEmpty() ? dbm::dbm_t(dim) : *f.begin()};
        },
        py::arg("dim"), py::arg("data"), "The Zone of a pickled state (dim, compact encoding).");
    // The reconstructor is kelvo.restore_zone, a Python function (which
    // pickle finds by name; pybind11's functions do not pickle).
    zone.def("__reduce__", [](const Zone& z) {
        py::bytes data = encode(dbm::fed_t(z.h));
        // Pickle stores this function by module and name, so renaming _restore_zone would make
        // existing pickles unreadable.
        py::object restore = py::module_::import("kelvo").attr("_restore_zone");
        return py::make_tuple(restore, py::make_tuple(z.h.getDimension(), data));
    }, "Pickles the zone as its dimension and its compact encoding.");
    // Only the template's declaration is visible here, so transforms.cpp must instantiate it for
    // Zone or the link fails.
    bind_transforms(zone);
}

}  // namespace kelvo_py
