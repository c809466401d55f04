// The operations that Zone and Federation share: time elapse, frees, resets,
// relaxations, constraints, extrapolations and the formula. Each returns a
// new value of the receiver's type; the receiver is not changed.
#include <pybind11/pybind11.h>

#include "convert.h"
#include "dbm/clock_accessor.h"
#include "dbm/extrapolation.h"
#include "dbm/idbm.h"
#include "dbm/update.h"
#include "values.h"

namespace kelvo_py {

namespace {

// Names clock i as names[i - 1]; the names were converted beforehand.
class NameAccessor : public dbm::ClockAccessor {
public:
    // Only a reference to the vector is kept, so the names must outlive the accessor; formula
    // below meets this by building the accessor inside the toString call itself.
    explicit NameAccessor(const std::vector<std::string>& names) : names_(names) {}
    // Valid for clocks 1 up to the number of names, with no range check here: clock 1 reads
    // names_[0]. The reference clock 0 has no entry, and i - 1 would wrap around for it.
    std::string nameOfClock(uint32_t i) const override { return names_[i - 1]; }

private:
    const std::vector<std::string>& names_;
};

// The extrapolations of one DBM go through the function layer on a writable
// copy; a federation has them itself.
enum extrapolation_t { MAX, DIAGONAL_MAX, LU, DIAGONAL_LU };

// The kinds MAX and DIAGONAL_MAX read their single bound vector from lower and ignore upper; the
// LU kinds read both. An empty zone returns at once and stays empty, before a matrix is requested.
// The bound vectors are raw pointers without a length, so each must hold one entry per clock, the
// reference clock included.
void extrapolate(dbm::dbm_t& d, extrapolation_t kind, const int32_t* lower, const int32_t* upper) {
    if (d.isEmpty()) return;
    const uint32_t dim = d.getDimension();
    // The handle usually shares its record with the receiver it was copied from. The writable
    // pointer must therefore come from this call: writing into the shared matrix would change the
    // receiver too.
    int32_t* m = d.ptr_makeWritable();
    switch (kind) {
        case MAX: dbm_extrapolateMaxBounds(m, dim, lower); break;
        case DIAGONAL_MAX: dbm_diagonalExtrapolateMaxBounds(m, dim, lower); break;
        case LU: dbm_extrapolateLUBounds(m, dim, lower, upper); break;
        case DIAGONAL_LU: dbm_diagonalExtrapolateLUBounds(m, dim, lower, upper); break;
    }
}

// Same signature as the overload for one DBM, so the generic lambdas in bind_extrapolation pick
// the right one from the type of the handle. The federation's own methods take no dimension.
void extrapolate(dbm::fed_t& f, extrapolation_t kind, const int32_t* lower, const int32_t* upper) {
    switch (kind) {
        case MAX: f.extrapolateMaxBounds(lower); break;
        case DIAGONAL_MAX: f.diagonalExtrapolateMaxBounds(lower); break;
        case LU: f.extrapolateLUBounds(lower, upper); break;
        case DIAGONAL_LU: f.diagonalExtrapolateLUBounds(lower, upper); break;
    }
}

// A new value of the receiver's type, its handle a copy of the receiver's,
// changed by op.
template <typename W, typename Op>
W changed(const W& self, Op&& op) {
    // Copying the handle shares the storage, and op then works on the copy alone. If op throws, r
    // is discarded and the receiver is still as it was. Callers convert and check their arguments
    // before they come here, so a refused call never gets as far as the copy.
    W r{self.h};
    op(r.h);
    return r;
}

// The checks of a reset that writes row and column k from row and column
// src shifted by v (src 0 for x := v, k itself for x := x + v, the other
// clock for x := y + v), over every DBM of the handle:
//  - a clock value cannot become negative: v + the lower bound of clock src
//    below 0 raises ValueError (the library requires non-negative clocks;
//    src 0 has lower bound 0);
//  - a finite bound of row src (cell (src, j), j not k) plus v, or of column
//    src minus v, beyond MAX_BOUND in magnitude raises OverflowError.
template <typename H>
void check_reset(const H& h, uint32_t src, uint32_t k, int32_t v) {
    // The matrices are only read here, and the first one that fails raises. For a federation, one
    // offending zone thus refuses the reset for the whole union, before any zone has been changed.
    for_each_matrix(h, [&](const int32_t* m, uint32_t dim) {
        if (!dbm_updateKeepsNonNegative(m, dim, src, v)) {
            // m[src] is cell (0, src), the bound on 0 - src, which is the negated lower bound; the
            // minus sign turns it back. With a source of at least 3 the cell holds -3 and the
            // message shows 3; v = -5 would give 3 - 5 = -2, so the reset is refused.
            raise(PyExc_ValueError, "the reset could make clock %u negative (its source can be %lld, plus %d)",
                  k, -(long long)encb_value(m[src]), (int)v);
        }
        // Filled in by the range test and read only when that test returns true. It is wider than
        // a stored bound because it reports a sum that lies beyond MAX_BOUND.
        int64_t b;
        // For x := x + v with x at most 10 and v = MAX_BOUND, the new upper bound would be
        // MAX_BOUND + 10, so the call raises instead of storing a value the encoding has no room
        // for.
        if (dbm_updateLeavesRange(m, dim, src, k, v, MAX_BOUND, &b)) {
            raise(PyExc_OverflowError, "the reset takes a bound out of range (%lld)", (long long)b);
        }
    });
}

// The kind is looked at once, at registration, to choose the Python signature: one argument max,
// or the pair lower and upper. The lambdas capture kind by value because they run long after this
// function has returned.
template <typename W>
void bind_extrapolation(py::class_<W>& cls, const char* name, extrapolation_t kind, const char* doc) {
    if (kind == MAX || kind == DIAGONAL_MAX) {
        cls.def(
            name,
            [kind](const W& self, py::object max) {
                std::vector<int32_t> b = to_bounds(max, self.h.getDimension());
                // The one vector is passed twice only to fit the common signature; for these two
                // kinds both extrapolate overloads read just the first.
                return changed(self, [&](auto& h) { extrapolate(h, kind, b.data(), b.data()); });
            },
            py::arg("max"), doc);
    } else {
        cls.def(
            name,
            [kind](const W& self, py::object lower, py::object upper) {
                std::vector<int32_t> lo = to_bounds(lower, self.h.getDimension());
                std::vector<int32_t> up = to_bounds(upper, self.h.getDimension());
                return changed(self, [&](auto& h) { extrapolate(h, kind, lo.data(), up.data()); });
            },
            py::arg("lower"), py::arg("upper"), doc);
    }
}

}  // namespace

// The temporary accessor lives until the end of the full expression, which covers the whole
// toString call. names needs an entry for every clock but the reference clock.
std::string formula(const dbm::dbm_t& d, const std::vector<std::string>& names) {
    return d.toString(NameAccessor(names));
}

std::string formula(const dbm::fed_t& f, const std::vector<std::string>& names) {
    return f.toString(NameAccessor(names));
}

// One body serves both classes: W only needs a handle h whose type offers the operations used
// below. The lambdas take the handle as auto&, so each resolves to the methods of that handle
// type.
template <typename W>
void bind_transforms(py::class_<W>& cls) {
    // Without arguments.
    struct plain_t {
        const char* name;
        // A plain function pointer, which a generic lambda converts to only when it captures
        // nothing. An entry that needs extra data cannot go in this table and has to be bound
        // separately, as up_stop is.
        void (*op)(decltype(W::h)&);
        const char* doc;
    };
    static const plain_t plain[] = {
        {"up", [](auto& h) { h.up(); }, "Delay: the valuations reachable by letting time pass."},
        {"down", [](auto& h) { h.down(); }, "Past: the valuations from which time can pass into this set."},
        {"free_all_up", [](auto& h) { h.freeAllUp(); }, "Removes the upper bounds of every clock."},
        {"free_all_down", [](auto& h) { h.freeAllDown(); },
         "Removes the lower bounds of every clock (clocks stay non-negative)."},
        {"relax_all", [](auto& h) { h.relaxAll(); }, "Makes every strict bound non-strict."},
        // The lower bounds of the reference clock are the upper bounds of
        // every other clock, and the other way round.
        {"relax_up", [](auto& h) { h.relaxDownClock(0); }, "Makes the upper bounds of every clock non-strict."},
        {"relax_down", [](auto& h) { h.relaxUpClock(0); }, "Makes the lower bounds of every clock non-strict."},
    };
    for (const plain_t& p : plain) {
        // Copied out so that the binding holds the pointer itself and not a reference to the loop
        // variable, which is gone when Python calls the method.
        auto op = p.op;
        cls.def(p.name, [op](const W& self) { return changed(self, op); }, p.doc);
    }

    // One clock.
    struct clock_t_ {
        const char* name;
        void (*op)(decltype(W::h)&, uint32_t);
        const char* doc;
    };
    static const clock_t_ clocked[] = {
        {"free_clock", [](auto& h, uint32_t x) { h.freeClock(x); }, "Frees clock x: it may take any value."},
        {"free_up", [](auto& h, uint32_t x) { h.freeUp(x); }, "Removes the upper bound of clock x."},
        {"free_down", [](auto& h, uint32_t x) { h.freeDown(x); }, "Removes the lower bounds of clock x."},
        {"relax_up_clock", [](auto& h, uint32_t x) { h.relaxUpClock(x); },
         "Makes the upper bounds of clock x non-strict."},
        {"relax_down_clock", [](auto& h, uint32_t x) { h.relaxDownClock(x); },
         "Makes the lower bounds of clock x non-strict."},
    };
    for (const clock_t_& c : clocked) {
        auto op = c.op;
        cls.def(
            c.name,
            [op](const W& self, py::object x) {
                // Converted outside the lambda given to changed, so a bad clock raises before any
                // copy is made, and op receives an index already checked against this set's
                // dimension.
                uint32_t cx = to_clock(x, self.h.getDimension());
                return changed(self, [&](auto& h) { op(h, cx); });
            },
            py::arg("x"), c.doc);
    }

    cls.def(
        "up_stop",
        [](const W& self, py::object stopped) {
            // The vector must stay alive while upStop reads its raw words; it does, because
            // changed runs the lambda before it returns.
            std::vector<uint32_t> bits = to_clock_bits(stopped, self.h.getDimension());
            return changed(self, [&](auto& h) { h.upStop(bits.data()); });
        },
        py::arg("stopped"), "Delay with the clocks of the iterable stopped (they keep their values).");
    cls.def(
        "down_stop",
        [](const W& self, py::object stopped) {
            std::vector<uint32_t> bits = to_clock_bits(stopped, self.h.getDimension());
            return changed(self, [&](auto& h) { h.downStop(bits.data()); });
        },
        py::arg("stopped"), "Past with the clocks of the iterable stopped.");

    // Resets. Every one is refused before anything changes when it could
    // make a clock negative (ValueError) or take a bound out of range
    // (OverflowError): check_reset.
    cls.def(
        "reset",
        [](const W& self, py::object x, py::object v) {
            const uint32_t dim = self.h.getDimension();
            uint32_t cx = to_clock(x, dim);
            int32_t value = to_bound_value(v);
            // Source 0 treats x := v as x := 0 + v. The reference clock's lower bound is 0, so v =
            // -1 gives -1 and raises ValueError, while v = 0 passes. The check must come before
            // the update, which relies on it.
            check_reset(self.h, 0, cx, value);
            return changed(self, [&](auto& h) { h.updateValue(cx, value); });
        },
        py::arg("x"), py::arg("v") = 0, "The reset x := v (v >= 0).");
    cls.def(
        "update_clock",
        [](const W& self, py::object x, py::object y) {
            const uint32_t dim = self.h.getDimension();
            uint32_t cx = to_clock(x, dim);
            uint32_t cy = to_clock(y, dim);
            // No check_reset is needed: the shift is 0, so x takes over bounds of y that are
            // already non-negative and in range.
            return changed(self, [&](auto& h) { h.updateClock(cx, cy); });
        },
        py::arg("x"), py::arg("y"), "The copy x := y.");
    cls.def(
        "update_increment",
        [](const W& self, py::object x, py::object v) {
            const uint32_t dim = self.h.getDimension();
            uint32_t cx = to_clock(x, dim);
            int32_t value = to_bound_value(v);
            // Source and target are the same clock, so its own lower bound decides. With x between
            // 3 and 7, v = -3 is accepted and gives 0 to 4; v = -4 raises, since 3 - 4 = -1.
            check_reset(self.h, cx, cx, value);
            return changed(self, [&](auto& h) { h.updateIncrement(cx, value); });
        },
        py::arg("x"), py::arg("v"),
        "The shift x := x + v; ValueError when a negative v could make x negative.");
    cls.def(
        "update",
        [](const W& self, py::object x, py::object y, py::object v) {
            const uint32_t dim = self.h.getDimension();
            uint32_t cx = to_clock(x, dim);
            uint32_t cy = to_clock(y, dim);
            int32_t value = to_bound_value(v);
            // The source comes first here but the target comes first in update below; swapping
            // them would test the wrong clock. The old value of x does not matter: with y at least
            // 2, v = -2 is accepted whatever x was.
            check_reset(self.h, cy, cx, value);
            return changed(self, [&](auto& h) { h.update(cx, cy, value); });
        },
        py::arg("x"), py::arg("y"), py::arg("v"),
        "The reset x := y + v; ValueError when a negative v could make x negative.");

    cls.def(
        "constrain",
        [](const W& self, py::object i, py::object j, py::object bound, py::object strict) {
            const constraint_t c = to_constraint(i, j, bound, strict, self.h.getDimension());
            // Strictness travels inside c.bound, the only bound passed on. The return value is
            // dropped because an empty set is an ordinary result: adding x1 >= 5 to a set with x1
            // <= 4 returns an empty set, which __bool__ reports as False.
            return changed(self, [&](auto& h) { (void)h.constrain(c.i, c.j, c.bound); });
        },
        py::arg("i"), py::arg("j"), py::arg("bound"), py::arg("strict") = false,
        "Adds the constraint xi - xj <= bound (< bound when strict); index 0 is the reference clock,\n"
        "so constrain(1, 0, 4) is x1 <= 4 and constrain(0, 1, -2) is x1 >= 2.");
    cls.def(
        "constrain_clock",
        [](const W& self, py::object x, py::object v) {
            uint32_t cx = to_clock(x, self.h.getDimension());
            int32_t value = to_bound_value(v);
            if (value < 0) raise(PyExc_ValueError, "a clock cannot equal a negative value");
            // The overload with two arguments fixes the clock to the value, unlike the
            // three-argument form above, which bounds a difference from one side.
            return changed(self, [&](auto& h) { (void)h.constrain(cx, value); });
        },
        py::arg("x"), py::arg("v"), "Adds the constraint x == v (v >= 0).");

    bind_extrapolation(cls, "extrapolate_max_bounds", MAX,
                       "Classical extrapolation with the max bounds of the clocks (a list or NumPy array of dim\n"
                       "integers, entry 0 for the reference clock equal to 0, None for a clock without bound).");
    bind_extrapolation(cls, "diagonal_extrapolate_max_bounds", DIAGONAL_MAX,
                       "Diagonal extrapolation with max bounds (arguments as extrapolate_max_bounds).");
    bind_extrapolation(cls, "extrapolate_lu_bounds", LU,
                       "Extrapolation with the lower and upper bounds of the clocks (two bound vectors).");
    bind_extrapolation(cls, "diagonal_extrapolate_lu_bounds", DIAGONAL_LU,
                       "Diagonal extrapolation with lower and upper bounds.");

    cls.def(
        "change_clocks",
        [](const W& self, py::object clocks) {
            const uint32_t dim = self.h.getDimension();
            py::tuple t = to_tuple(clocks, "a sequence of old clocks (or None)");
            // Tested on the full size before the cast to 32 bits, so the cast cannot truncate and
            // the table's length stays bounded. The 1 added is for the reference clock, hence
            // DBM_MAX_DIM - 1 in the message.
            if (t.size() + 1 > dbm::DBM_MAX_DIM) {
                raise(PyExc_ValueError, "at most %u clocks", dbm::DBM_MAX_DIM - 1);
            }
            const uint32_t newDim = (uint32_t)t.size() + 1;
            // Column table: the old index of each new clock, ~0 for a new
            // free clock; entry 0 is the reference clock.
            std::vector<uint32_t> table(newDim, 0);
            // Old indices are checked against the old dimension, not newDim. For a set of
            // dimension 3, the argument [2, None] gives newDim 3 and the table 0, 2, ~0: new clock
            // 1 is old clock 2, new clock 2 is free, and old clock 1 is dropped. An empty sequence
            // leaves the single entry for the reference clock.
            for (uint32_t k = 1; k < newDim; ++k) table[k] = t[k - 1].is_none() ? ~0u : to_index(t[k - 1], dim);
            return changed(self, [&](auto& h) { h.changeClocks(table.data(), newDim); });
        },
        py::arg("clocks"),
        "The set over new clocks: new clock k takes the constraints of old clock clocks[k - 1], or\n"
        "is a new free clock for None; old clocks that no new one takes are dropped (projected out).\n"
        "change_clocks([2, 1]) swaps two clocks, change_clocks([1]) keeps only clock 1.");
    // Interning acts on the copied handle, so the caller has to keep the returned value to
    // benefit; the receiver's own handle is left as it was.
    cls.def(
        "intern", [](const W& self) { return changed(self, [](auto& h) { h.intern(); }); },
        "The same set with its storage interned: equal zones then share one record (worth it when\n"
        "many equal zones are kept, as in a passed list).");

    cls.def(
        "formula",
        [](const W& self, py::object names) {
            std::vector<std::string> n = to_names(names, self.h.getDimension());
            return formula(self.h, n);
        },
        py::arg("names") = py::none(),
        "The set as a Boolean formula over the clock names (element k - 1 names clock k; x1, x2, ...\n"
        "by default): 'false' when empty, 'true' when only the clocks' non-negativity remains.");

    cls.def_property_readonly(
        "dim", [](const W& self) { return self.h.getDimension(); },
        "The dimension: the number of clocks plus one for the reference clock.");
    cls.def("__bool__", [](const W& self) { return !self.h.isEmpty(); }, "Whether the set is non-empty.");
    // The same handle copy that changed starts from, with no operation applied.
    cls.def("__copy__", [](const W& self) { return W{self.h}; }, "A copy sharing the record (copy on write).");
    cls.def(
        "__deepcopy__", [](const W& self, py::handle) { return W{self.h}; }, py::arg("memo"),
        "As __copy__: values never change but through augmented operators, which copy on write.");
}

// The template's body is in this source file, so these instantiations are what callers in other
// source files link against. A further value type needs its own line here.
template void bind_transforms<Zone>(py::class_<Zone>& cls);
template void bind_transforms<Federation>(py::class_<Federation>& cls);

}  // namespace kelvo_py
