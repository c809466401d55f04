// The transforming operations of KELVO::Fed in both forms, and the
// constraining methods, which exist only in the changing form.
//
// The constant form (cFed_const_*) applies the operation to a new Fed that
// shares the receiver's federation and returns it; the changing form
// (cFed_self_*) applies it to the receiver and returns the receiver. Both
// read and check their arguments in the same order with the same errors,
// and only then touch a handle.
#include <cstdint>

#include "binding.h"
#include "boundary.h"
#include "convert.h"
#include "dbm/constraints.h"
#include "dbm/fed/fed.h"
#include "fed_args.h"
#include "fed_object.h"
#include "fed_pair.h"
#include "methods.h"

namespace kelvo_ruby {

namespace {

// A pair whose argument is a clock set (array2bits).
template <typename Op>
VALUE run_clock_set(VALUE self, bool changing, VALUE clocks, Op&& op) {
    uint32_t dim = start_pair(self, changing);
    volatile VALUE holder = Qfalse;
    auto* bits = static_cast<uint32_t*>(alloc_buffer(&holder, (dim + 31) / 32, sizeof(uint32_t)));
    array2bits(clocks, bits, dim);
    check_same_dim(self, dim);
    VALUE result = run_pair(self, changing, [&](dbm::fed_t& f) { op(f, bits); });
    free_buffer(&holder);
    return result;
}

// A pair whose arguments are one bound vector (upper is Qundef; op gets it
// twice) or two (check_intarray of lower, then of upper).
template <typename Op>
VALUE run_bounds(VALUE self, bool changing, VALUE lower, VALUE upper, Op&& op) {
    uint32_t dim = start_pair(self, changing);
    volatile VALUE holder = Qfalse;
    const bool two = upper != Qundef;
    auto* bounds = static_cast<int32_t*>(alloc_buffer(&holder, (size_t)dim * (two ? 2 : 1), sizeof(int32_t)));
    check_intarray(lower, bounds, dim);
    if (two) check_intarray(upper, bounds + dim, dim);
    check_same_dim(self, dim);
    const int32_t* second = two ? bounds + dim : bounds;
    VALUE result = run_pair(self, changing, [&](dbm::fed_t& f) { op(f, bounds, second); });
    free_buffer(&holder);
    return result;
}

// An integer argument that is used as a bound value (a reset value, an
// increment): integer conversion, then check_bound_value.
int32_t bound_value(VALUE v) {
    int32_t x = value2int(v);
    check_bound_value(x, 0);
    return x;
}

// The resets write row and column k as row and column src of the same DBM
// shifted by v (src 0 for a value, k itself for an increment). A finite
// bound in row src (cell (src, j), j not k) plus v, or in column src (cell
// (j, src)) minus v, outside the range of bound values raises RangeError
// "bound value (b) out of range" before anything is written.
void check_shifted_bounds(const dbm::fed_t& fed, uint32_t src, uint32_t k, int32_t v) {
    for (const dbm::dbm_t& d : fed) {
        if (d.isEmpty()) continue;
        const int32_t* m = d();
        const uint32_t dim = d.getDimension();
        for (uint32_t j = 0; j < dim; ++j) {
            if (j == k || j == src) continue;
            const int32_t out = m[(size_t)src * dim + j];
            const int32_t in = m[(size_t)j * dim + src];
            const int64_t shifted[2] = {out == ENCB_INF ? 0 : (int64_t)encb_value(out) + v,
                                        in == ENCB_INF ? 0 : (int64_t)encb_value(in) - v};
            for (int64_t b : shifted) {
                if (b <= -BOUND_VALUE_INF || b >= BOUND_VALUE_INF) {
                    rb_raise(rb_eRangeError, "bound value (%lld) out of range", (long long)b);
                }
            }
        }
    }
}

// A reset x := src + v (src the reference clock for a value, x itself for
// an increment, y for update) takes the values of src shifted by v, and the
// least value of src in a closed DBM d is -b(0, src), reached or not. So the
// result holds a negative x exactly when v < value of d(0, src) for some DBM:
// RangeError "clock (x) could become negative" then, before anything is
// written. Clocks are never negative; a DBM holding such a value is not one
// the library can work with.
void check_nonnegative_reset(const dbm::fed_t& fed, uint32_t src, uint32_t k, int32_t v) {
    for (const dbm::dbm_t& d : fed) {
        if (d.isEmpty()) continue;
        if (v < encb_value(d(0, src))) rb_raise(rb_eRangeError, "clock (%u) could become negative", k);
    }
}

// Where a reset of clock x takes the row and column it writes from: the
// reference clock, x itself or the second clock argument y.
enum source_t { FROM_REFERENCE, FROM_X, FROM_Y };

// A pair whose arguments are a clock x, then a clock y (unless y is Qundef;
// cy is then 0) and then a bound value (unless value is Qundef; v is then
// 0), each checked in that order. With a value, the reset's shifted bounds
// are checked (check_shifted_bounds), then that it makes no clock negative
// (check_nonnegative_reset). Runs op(f, cx, cy, v).
template <typename Op>
VALUE run_clocks(VALUE self, bool changing, VALUE x, VALUE y, VALUE value, source_t source, Op&& op) {
    uint32_t dim = start_pair(self, changing);
    uint32_t cx = check_clock(x, dim);
    uint32_t cy = y == Qundef ? 0 : check_clock(y, dim);
    int32_t v = value == Qundef ? 0 : bound_value(value);
    check_same_dim(self, dim);
    if (value != Qundef) {
        const uint32_t src = source == FROM_X ? cx : source == FROM_Y ? cy : 0;
        check_shifted_bounds(*fed_of(self), src, cx, v);
        check_nonnegative_reset(*fed_of(self), src, cx, v);
    }
    return run_pair(self, changing, [&](dbm::fed_t& f) { op(f, cx, cy, v); });
}

// A pair whose only argument is a clock (check_clock).
template <typename Op>
VALUE run_clock(VALUE self, bool changing, VALUE clock, Op&& op) {
    return run_clocks(self, changing, clock, Qundef, Qundef, FROM_REFERENCE,
                      [&](dbm::fed_t& f, uint32_t c, uint32_t, int32_t) { op(f, c); });
}

// change_clocks: new clock k (1 .. n) takes the constraints of old clock
// A[k - 1], or is a new free clock for nil.
VALUE change_clocks(VALUE self, bool changing, VALUE clocks) {
    start_pair(self, changing);
    if (!RB_TYPE_P(clocks, T_ARRAY)) rb_raise(rb_eTypeError, "Array expected");
    int32_t n = value2int(rb_funcall(clocks, SIZE_ID, 0));
    if (n < 0 || (uint32_t)n >= MAX_DIM) {
        rb_raise(rb_eRangeError, "size (%d) must be between 0 and %u", n, MAX_DIM - 1);
    }
    const uint32_t newDim = (uint32_t)n + 1;
    const uint32_t dim = fed_of(self)->getDimension();
    volatile VALUE holder = Qfalse;
    auto* table = static_cast<uint32_t*>(alloc_buffer(&holder, newDim, sizeof(uint32_t)));
    table[0] = 0;
    for (uint32_t k = 1; k < newDim; ++k) {
        VALUE e = rb_ary_entry(clocks, (long)k - 1);
        if (NIL_P(e)) {
            table[k] = ~0u;
            continue;
        }
        int32_t old = value2int(e);
        if (old < 0 || (uint32_t)old >= dim) {
            rb_raise(rb_eRangeError, "old clock (%d) must be nil or between 0 and %u", old, dim - 1);
        }
        table[k] = (uint32_t)old;
    }
    check_same_dim(self, dim);
    // New DBMs need records of the new dimension; an empty federation only
    // takes the dimension.
    if (!fed_of(self)->isEmpty()) check_record_dim(newDim);
    VALUE result = run_pair(self, changing, [&](dbm::fed_t& f) { f.changeClocks(table, newDim); });
    free_buffer(&holder);
    return result;
}

}  // namespace

// A pair without arguments: body changes f.
#define KELVO_PAIR0(Name, body) \
    KELVO_FED_PAIR(Name, (VALUE self), run_pair(self, changing, [](dbm::fed_t& f) { body; }))

KELVO_PAIR0(convexHull, f.convexHull())
KELVO_PAIR0(up, f.up())
KELVO_PAIR0(down, f.down())
KELVO_PAIR0(freeAllUp, f.freeAllUp())
KELVO_PAIR0(freeAllDown, f.freeAllDown())
// relax_up loosens the lower bounds of the reference clock, which are the
// upper bounds of every other clock; relax_down the other way round.
KELVO_PAIR0(relaxUp, f.relaxDownClock(0))
KELVO_PAIR0(relaxDown, f.relaxUpClock(0))
KELVO_PAIR0(relaxAll, f.relaxAll())

#undef KELVO_PAIR0

// A pair with one argument, read by runner: body changes f with x, what the
// runner read.
#define KELVO_PAIR1(Name, runner, body) \
    KELVO_FED_PAIR(Name, (VALUE self, VALUE a),   \
                   runner(self, changing, a, [](dbm::fed_t& f, const auto& x) { body; }))

KELVO_PAIR1(convexAdd, run_operand, f += x)
KELVO_PAIR1(union, run_operand, f |= x)
KELVO_PAIR1(subtract, run_operand, f -= x)
KELVO_PAIR1(upStop, run_clock_set, f.upStop(x))
KELVO_PAIR1(downStop, run_clock_set, f.downStop(x))
KELVO_PAIR1(freeClock, run_clock, f.freeClock(x))
KELVO_PAIR1(freeUp, run_clock, f.freeUp(x))
KELVO_PAIR1(freeDown, run_clock, f.freeDown(x))
KELVO_PAIR1(relaxUpClock, run_clock, f.relaxUpClock(x))
KELVO_PAIR1(relaxDownClock, run_clock, f.relaxDownClock(x))

#undef KELVO_PAIR1

namespace {

// remove_included_in with a Matrix: the DBMs included in its zone go; an
// empty zone includes none.
struct remove_included_t {
    void operator()(dbm::fed_t& f, const dbm::fed_t& other) const { f.removeIncludedIn(other); }
    void operator()(dbm::fed_t& f, const dbm::dbm_t& d) const {
        if (!d.isEmpty()) f.removeIncludedIn(d(), d.getDimension());
    }
};

}  // namespace

KELVO_FED_PAIR(removeIncludedIn, (VALUE self, VALUE other),
               run_operand(self, changing, other, remove_included_t()))

// The resets: update_value(x, v) sets x to v, update_increment(x, v) adds v
// to x, update_clock(x, y) sets x to y and update(x, y, v) sets x to y + v.
KELVO_FED_PAIR(updateValue, (VALUE self, VALUE x, VALUE v),
               run_clocks(self, changing, x, Qundef, v, FROM_REFERENCE,
                          [](dbm::fed_t& f, uint32_t cx, uint32_t, int32_t w) { f.updateValue(cx, w); }))
KELVO_FED_PAIR(updateIncrement, (VALUE self, VALUE x, VALUE v),
               run_clocks(self, changing, x, Qundef, v, FROM_X,
                          [](dbm::fed_t& f, uint32_t cx, uint32_t, int32_t w) { f.updateIncrement(cx, w); }))
KELVO_FED_PAIR(updateClock, (VALUE self, VALUE x, VALUE y),
               run_clocks(self, changing, x, y, Qundef, FROM_Y,
                          [](dbm::fed_t& f, uint32_t cx, uint32_t cy, int32_t) { f.updateClock(cx, cy); }))
KELVO_FED_PAIR(update, (VALUE self, VALUE x, VALUE y, VALUE v),
               run_clocks(self, changing, x, y, v, FROM_Y,
                          [](dbm::fed_t& f, uint32_t cx, uint32_t cy, int32_t w) { f.update(cx, cy, w); }))

// The extrapolations: one bound vector (max) or two (lo and up).
#define KELVO_BOUNDS(Name, body)                                                             \
    KELVO_FED_PAIR(Name, (VALUE self, VALUE a),                                              \
                   run_bounds(self, changing, a, Qundef,                                     \
                              [](dbm::fed_t& f, const int32_t* max, const int32_t*) { body; }))
#define KELVO_LU_BOUNDS(Name, body)                                                            \
    KELVO_FED_PAIR(Name, (VALUE self, VALUE l, VALUE u),                                       \
                   run_bounds(self, changing, l, u,                                            \
                              [](dbm::fed_t& f, const int32_t* lo, const int32_t* up) { body; }))

KELVO_BOUNDS(extrapolateMaxBounds, f.extrapolateMaxBounds(max))
KELVO_BOUNDS(diagonalExtrapolateMaxBounds, f.diagonalExtrapolateMaxBounds(max))
KELVO_LU_BOUNDS(extrapolateLUBounds, f.extrapolateLUBounds(lo, up))
KELVO_LU_BOUNDS(diagonalExtrapolateLUBounds, f.diagonalExtrapolateLUBounds(lo, up))

#undef KELVO_BOUNDS
#undef KELVO_LU_BOUNDS

KELVO_FED_PAIR(changeClocks, (VALUE self, VALUE clocks), change_clocks(self, changing, clocks))

VALUE cFed_constrainClock(VALUE self, VALUE clock, VALUE value) {
    uint32_t dim = start_pair(self, true);
    uint32_t c = check_clock(clock, dim);
    int32_t v = value2int(value);
    if (v < 0) rb_raise(rb_eRangeError, "clock cannot be negative");
    check_bound_value(v, 0);
    check_same_dim(self, dim);
    return run_pair(self, true, [&](dbm::fed_t& f) { (void)f.constrain(c, v); });
}

VALUE cFed_constrain(int argc, VALUE* argv, VALUE self) {
    start_pair(self, true);
    constraint_t k = read_constraint(argc, argv, self);
    return run_pair(self, true, [&](dbm::fed_t& f) { (void)f.constrain(k.i, k.j, k.bound); });
}

}  // namespace kelvo_ruby
