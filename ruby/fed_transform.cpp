// The transforming operations of KELVO::Fed in both forms, and the
// constraining methods, which exist only in the changing form.
//
// The constant form (cFed_const_*) applies the operation to a new Fed that
// shares the receiver's federation and returns it; the changing form
// (cFed_self_*) applies it to the receiver and returns the receiver. Both
// read and check their arguments in the same order with the same errors,
// and only then touch a handle.
#include <cstdint>

#include "base/bitstring.h"
#include "binding.h"
#include "boundary.h"
#include "convert.h"
#include "dbm/constraints.h"
#include "dbm/fed/fed.h"
#include "dbm/update.h"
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
    auto* bits = static_cast<uint32_t*>(alloc_buffer(&holder, bits_words(dim), sizeof(uint32_t)));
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
        int64_t b;
        if (dbm_updateLeavesRange(d(), d.getDimension(), src, k, v, BOUND_VALUE_INF - 1, &b)) {
            rb_raise(rb_eRangeError, "bound value (%lld) out of range", (long long)b);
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
        if (!dbm_updateKeepsNonNegative(d(), d.getDimension(), src, v)) {
            rb_raise(rb_eRangeError, "clock (%u) could become negative", k);
        }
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

// remove_included_in with a Matrix: the DBMs included in its zone go; an
// empty zone includes none.
struct remove_included_t {
    void operator()(dbm::fed_t& f, const dbm::fed_t& other) const { f.removeIncludedIn(other); }
    void operator()(dbm::fed_t& f, const dbm::dbm_t& d) const {
        if (!d.isEmpty()) f.removeIncludedIn(d(), d.getDimension());
    }
};

// The operations of the pairs with an operand (a federation or a DBM).
const auto convex_add = [](dbm::fed_t& f, const auto& x) { f += x; };
const auto unite = [](dbm::fed_t& f, const auto& x) { f |= x; };
const auto subtract = [](dbm::fed_t& f, const auto& x) { f -= x; };

// The resets, as run_clocks calls them.
void update_value(dbm::fed_t& f, uint32_t x, uint32_t, int32_t v) { f.updateValue(x, v); }
void update_increment(dbm::fed_t& f, uint32_t x, uint32_t, int32_t v) { f.updateIncrement(x, v); }
void update_clock(dbm::fed_t& f, uint32_t x, uint32_t y, int32_t) { f.updateClock(x, y); }
void update(dbm::fed_t& f, uint32_t x, uint32_t y, int32_t v) { f.update(x, y, v); }

}  // namespace

// Every method below reads and checks its arguments first, in the order of
// the Ruby signature, and only then changes anything: a method that raises
// leaves the receiver and its arguments as they were. The documentation
// comments are RDoc's (module.cpp names this file for each method).

/*
 * call-seq:
 *   fed.convex_hull   -> new_fed
 *
 * The smallest zone that contains every zone of the federation, as a Fed of
 * one zone (none for the empty federation).
 *
 *   f = KELVO::Fed.zero(2) | KELVO::Fed.init(2).constrain_clock!(1, 4)
 *   f.size                          # => 2
 *   f.convex_hull.formula(["x"])    # => "(x<=4)"
 */
VALUE cFed_const_convexHull(VALUE self) {
    return run_pair(self, false, [](dbm::fed_t& f) { f.convexHull(); });
}

/*
 * call-seq:
 *   fed.convex_hull!   -> fed
 *
 * #convex_hull on the receiver itself. FrozenError when it is frozen.
 */
VALUE cFed_self_convexHull(VALUE self) {
    return run_pair(self, true, [](dbm::fed_t& f) { f.convexHull(); });
}

/*
 * call-seq:
 *   fed + other   -> new_fed
 *
 * The convex union: the hull of the receiver's zones and other's, as one
 * zone. other is a Fed or a KELVO::Matrix of the receiver's dimension.
 *
 * Raises TypeError for any other operand and ArgumentError "incompatible
 * dimensions (a and b)" for one of another dimension; a Matrix raises the
 * errors of its reading (see KELVO::Matrix).
 */
VALUE cFed_const_convexAdd(VALUE self, VALUE other) { return run_operand(self, false, other, convex_add); }

/*
 * call-seq:
 *   fed.convex_add!(other)   -> fed
 *
 * #+ on the receiver itself. FrozenError when it is frozen.
 */
VALUE cFed_self_convexAdd(VALUE self, VALUE other) { return run_operand(self, true, other, convex_add); }

/*
 * call-seq:
 *   fed | other   -> new_fed
 *
 * The union of the receiver and other (a Fed or a KELVO::Matrix of the same
 * dimension). Zones included in others are dropped, so the result may hold
 * fewer zones than the two together: the zero zone lies in its delay, say.
 * Operand errors as for #+.
 *
 *   a = KELVO::Fed.zero(2)
 *   (a | a.up).size   # => 1
 */
VALUE cFed_const_union(VALUE self, VALUE other) { return run_operand(self, false, other, unite); }

/*
 * call-seq:
 *   fed.union!(other)   -> fed
 *
 * #| on the receiver itself. FrozenError when it is frozen.
 */
VALUE cFed_self_union(VALUE self, VALUE other) { return run_operand(self, true, other, unite); }

/*
 * call-seq:
 *   fed - other   -> new_fed
 *
 * The valuations of the receiver that are not in other (a Fed or a
 * KELVO::Matrix of the same dimension), as a union of zones. Operand errors
 * as for #+.
 *
 *   box = KELVO::Fed.init(2).constrain!(1, 0, 4, false)   # x <= 4
 *   (box - KELVO::Fed.zero(2).up).formula(["x"])          # => "false"
 */
VALUE cFed_const_subtract(VALUE self, VALUE other) { return run_operand(self, false, other, subtract); }

/*
 * call-seq:
 *   fed.subtract!(other)   -> fed
 *
 * #- on the receiver itself. FrozenError when it is frozen.
 */
VALUE cFed_self_subtract(VALUE self, VALUE other) { return run_operand(self, true, other, subtract); }

/*
 * call-seq:
 *   fed.remove_included_in(other)   -> new_fed
 *
 * The receiver without those of its zones that are included in other (a
 * Fed: in one of its zones; a KELVO::Matrix: in its zone). The valuations
 * of the result are a subset of the receiver's; other is not subtracted.
 * Operand errors as for #+.
 */
VALUE cFed_const_removeIncludedIn(VALUE self, VALUE other) {
    return run_operand(self, false, other, remove_included_t());
}

/*
 * call-seq:
 *   fed.remove_included_in!(other)   -> fed
 *
 * #remove_included_in on the receiver itself. FrozenError when it is frozen.
 */
VALUE cFed_self_removeIncludedIn(VALUE self, VALUE other) {
    return run_operand(self, true, other, remove_included_t());
}

/*
 * call-seq:
 *   fed.up   -> new_fed
 *
 * The delay (future): every valuation that time passing reaches from the
 * receiver's, all clocks growing at the same rate.
 *
 *   KELVO::Fed.zero(3).up.formula(%w[x y])   # => "(x==y)"
 */
VALUE cFed_const_up(VALUE self) {
    return run_pair(self, false, [](dbm::fed_t& f) { f.up(); });
}

/*
 * call-seq:
 *   fed.up!   -> fed
 *
 * #up on the receiver itself. FrozenError when it is frozen.
 */
VALUE cFed_self_up(VALUE self) {
    return run_pair(self, true, [](dbm::fed_t& f) { f.up(); });
}

/*
 * call-seq:
 *   fed.up_stop(clocks)   -> new_fed
 *
 * The delay with the clocks of the Array clocks stopped: they keep their
 * values while the others grow.
 *
 * Raises TypeError when clocks is not an Array, ArgumentError "minimum size
 * is 1" for an empty one and ArgumentError "Invalid clock argument (c)..."
 * for an element that is 0 or not below the dimension.
 */
VALUE cFed_const_upStop(VALUE self, VALUE clocks) {
    return run_clock_set(self, false, clocks, [](dbm::fed_t& f, const uint32_t* stopped) { f.upStop(stopped); });
}

/*
 * call-seq:
 *   fed.up_stop!(clocks)   -> fed
 *
 * #up_stop on the receiver itself. FrozenError when it is frozen.
 */
VALUE cFed_self_upStop(VALUE self, VALUE clocks) {
    return run_clock_set(self, true, clocks, [](dbm::fed_t& f, const uint32_t* stopped) { f.upStop(stopped); });
}

/*
 * call-seq:
 *   fed.down   -> new_fed
 *
 * The past: every valuation from which time passing reaches one of the
 * receiver's (clocks stay non-negative).
 */
VALUE cFed_const_down(VALUE self) {
    return run_pair(self, false, [](dbm::fed_t& f) { f.down(); });
}

/*
 * call-seq:
 *   fed.down!   -> fed
 *
 * #down on the receiver itself. FrozenError when it is frozen.
 */
VALUE cFed_self_down(VALUE self) {
    return run_pair(self, true, [](dbm::fed_t& f) { f.down(); });
}

/*
 * call-seq:
 *   fed.down_stop(clocks)   -> new_fed
 *
 * The past with the clocks of the Array clocks stopped. Errors as for
 * #up_stop.
 */
VALUE cFed_const_downStop(VALUE self, VALUE clocks) {
    return run_clock_set(self, false, clocks, [](dbm::fed_t& f, const uint32_t* stopped) { f.downStop(stopped); });
}

/*
 * call-seq:
 *   fed.down_stop!(clocks)   -> fed
 *
 * #down_stop on the receiver itself. FrozenError when it is frozen.
 */
VALUE cFed_self_downStop(VALUE self, VALUE clocks) {
    return run_clock_set(self, true, clocks, [](dbm::fed_t& f, const uint32_t* stopped) { f.downStop(stopped); });
}

/*
 * call-seq:
 *   fed.free_clock(clock)   -> new_fed
 *
 * Forgets everything about clock (1 .. dim - 1): it may take any
 * non-negative value, the other clocks keep their constraints.
 *
 * Raises RangeError "reference clock (0) forbidden", "clock must be
 * positive" or "clock (c) must be < dimension (dim)" for a bad clock.
 */
VALUE cFed_const_freeClock(VALUE self, VALUE clock) {
    return run_clock(self, false, clock, [](dbm::fed_t& f, uint32_t c) { f.freeClock(c); });
}

/*
 * call-seq:
 *   fed.free_clock!(clock)   -> fed
 *
 * #free_clock on the receiver itself. FrozenError when it is frozen.
 */
VALUE cFed_self_freeClock(VALUE self, VALUE clock) {
    return run_clock(self, true, clock, [](dbm::fed_t& f, uint32_t c) { f.freeClock(c); });
}

/*
 * call-seq:
 *   fed.free_up(clock)   -> new_fed
 *
 * Removes the upper bounds of clock, alone: it may grow without the
 * others. Clock errors as for #free_clock.
 */
VALUE cFed_const_freeUp(VALUE self, VALUE clock) {
    return run_clock(self, false, clock, [](dbm::fed_t& f, uint32_t c) { f.freeUp(c); });
}

/*
 * call-seq:
 *   fed.free_up!(clock)   -> fed
 *
 * #free_up on the receiver itself. FrozenError when it is frozen.
 */
VALUE cFed_self_freeUp(VALUE self, VALUE clock) {
    return run_clock(self, true, clock, [](dbm::fed_t& f, uint32_t c) { f.freeUp(c); });
}

/*
 * call-seq:
 *   fed.free_down(clock)   -> new_fed
 *
 * Removes the lower bounds of clock, alone: it may go down to 0 without the
 * others. Clock errors as for #free_clock.
 */
VALUE cFed_const_freeDown(VALUE self, VALUE clock) {
    return run_clock(self, false, clock, [](dbm::fed_t& f, uint32_t c) { f.freeDown(c); });
}

/*
 * call-seq:
 *   fed.free_down!(clock)   -> fed
 *
 * #free_down on the receiver itself. FrozenError when it is frozen.
 */
VALUE cFed_self_freeDown(VALUE self, VALUE clock) {
    return run_clock(self, true, clock, [](dbm::fed_t& f, uint32_t c) { f.freeDown(c); });
}

/*
 * call-seq:
 *   fed.free_all_up   -> new_fed
 *
 * Removes the upper bounds of every clock, each on its own.
 */
VALUE cFed_const_freeAllUp(VALUE self) {
    return run_pair(self, false, [](dbm::fed_t& f) { f.freeAllUp(); });
}

/*
 * call-seq:
 *   fed.free_all_up!   -> fed
 *
 * #free_all_up on the receiver itself. FrozenError when it is frozen.
 */
VALUE cFed_self_freeAllUp(VALUE self) {
    return run_pair(self, true, [](dbm::fed_t& f) { f.freeAllUp(); });
}

/*
 * call-seq:
 *   fed.free_all_down   -> new_fed
 *
 * Removes the lower bounds of every clock, each on its own: every clock may
 * go down to 0.
 */
VALUE cFed_const_freeAllDown(VALUE self) {
    return run_pair(self, false, [](dbm::fed_t& f) { f.freeAllDown(); });
}

/*
 * call-seq:
 *   fed.free_all_down!   -> fed
 *
 * #free_all_down on the receiver itself. FrozenError when it is frozen.
 */
VALUE cFed_self_freeAllDown(VALUE self) {
    return run_pair(self, true, [](dbm::fed_t& f) { f.freeAllDown(); });
}

/*
 * call-seq:
 *   fed.update_value(clock, value)   -> new_fed
 *
 * The reset clock := value (an Integer).
 *
 * Clock errors as for #free_clock. Raises RangeError "clock (c) could
 * become negative" when value < 0 and the federation is not empty (clocks
 * are never negative), and RangeError "bound value (v) out of range" when
 * the new bounds would leave the range of bound values.
 *
 *   KELVO::Fed.init(2).update_value(1, 3).formula(["x"])   # => "(x==3)"
 */
VALUE cFed_const_updateValue(VALUE self, VALUE clock, VALUE value) {
    return run_clocks(self, false, clock, Qundef, value, FROM_REFERENCE, update_value);
}

/*
 * call-seq:
 *   fed.update_value!(clock, value)   -> fed
 *
 * #update_value on the receiver itself. FrozenError when it is frozen.
 */
VALUE cFed_self_updateValue(VALUE self, VALUE clock, VALUE value) {
    return run_clocks(self, true, clock, Qundef, value, FROM_REFERENCE, update_value);
}

/*
 * call-seq:
 *   fed.update_clock(x, y)   -> new_fed
 *
 * The copy x := y of one clock's value into another. Clock errors as for
 * #free_clock, x first.
 */
VALUE cFed_const_updateClock(VALUE self, VALUE x, VALUE y) {
    return run_clocks(self, false, x, y, Qundef, FROM_Y, update_clock);
}

/*
 * call-seq:
 *   fed.update_clock!(x, y)   -> fed
 *
 * #update_clock on the receiver itself. FrozenError when it is frozen.
 */
VALUE cFed_self_updateClock(VALUE self, VALUE x, VALUE y) {
    return run_clocks(self, true, x, y, Qundef, FROM_Y, update_clock);
}

/*
 * call-seq:
 *   fed.update_increment(clock, value)   -> new_fed
 *
 * The increment clock := clock + value (value may be negative).
 *
 * Clock and range errors as for #update_value; RangeError "clock (c) could
 * become negative" when some zone lets clock be below -value.
 *
 *   KELVO::Fed.zero(2).update_value(1, 3).update_increment(1, -1).formula(["x"])   # => "(x==2)"
 */
VALUE cFed_const_updateIncrement(VALUE self, VALUE clock, VALUE value) {
    return run_clocks(self, false, clock, Qundef, value, FROM_X, update_increment);
}

/*
 * call-seq:
 *   fed.update_increment!(clock, value)   -> fed
 *
 * #update_increment on the receiver itself. FrozenError when it is frozen.
 */
VALUE cFed_self_updateIncrement(VALUE self, VALUE clock, VALUE value) {
    return run_clocks(self, true, clock, Qundef, value, FROM_X, update_increment);
}

/*
 * call-seq:
 *   fed.update(x, y, value)   -> new_fed
 *
 * The reset x := y + value. Clock errors as for #free_clock, x first, then
 * the range errors of #update_value; RangeError "clock (x) could become
 * negative" when some zone lets y be below -value.
 */
VALUE cFed_const_update(VALUE self, VALUE x, VALUE y, VALUE value) {
    return run_clocks(self, false, x, y, value, FROM_Y, update);
}

/*
 * call-seq:
 *   fed.update!(x, y, value)   -> fed
 *
 * #update on the receiver itself. FrozenError when it is frozen.
 */
VALUE cFed_self_update(VALUE self, VALUE x, VALUE y, VALUE value) {
    return run_clocks(self, true, x, y, value, FROM_Y, update);
}

// relax_up loosens the lower bounds of the reference clock, which are the
// upper bounds of every other clock; relax_down the other way round.

/*
 * call-seq:
 *   fed.relax_up   -> new_fed
 *
 * Makes the upper bounds of every clock non-strict (x < 3 becomes x <= 3).
 */
VALUE cFed_const_relaxUp(VALUE self) {
    return run_pair(self, false, [](dbm::fed_t& f) { f.relaxDownClock(0); });
}

/*
 * call-seq:
 *   fed.relax_up!   -> fed
 *
 * #relax_up on the receiver itself. FrozenError when it is frozen.
 */
VALUE cFed_self_relaxUp(VALUE self) {
    return run_pair(self, true, [](dbm::fed_t& f) { f.relaxDownClock(0); });
}

/*
 * call-seq:
 *   fed.relax_down   -> new_fed
 *
 * Makes the lower bounds of every clock non-strict (x > 3 becomes x >= 3).
 */
VALUE cFed_const_relaxDown(VALUE self) {
    return run_pair(self, false, [](dbm::fed_t& f) { f.relaxUpClock(0); });
}

/*
 * call-seq:
 *   fed.relax_down!   -> fed
 *
 * #relax_down on the receiver itself. FrozenError when it is frozen.
 */
VALUE cFed_self_relaxDown(VALUE self) {
    return run_pair(self, true, [](dbm::fed_t& f) { f.relaxUpClock(0); });
}

/*
 * call-seq:
 *   fed.relax_up_clock(clock)   -> new_fed
 *
 * Makes the bounds from above on clock non-strict: its upper bound and
 * those on clock - y. Clock errors as for #free_clock.
 */
VALUE cFed_const_relaxUpClock(VALUE self, VALUE clock) {
    return run_clock(self, false, clock, [](dbm::fed_t& f, uint32_t c) { f.relaxUpClock(c); });
}

/*
 * call-seq:
 *   fed.relax_up_clock!(clock)   -> fed
 *
 * #relax_up_clock on the receiver itself. FrozenError when it is frozen.
 */
VALUE cFed_self_relaxUpClock(VALUE self, VALUE clock) {
    return run_clock(self, true, clock, [](dbm::fed_t& f, uint32_t c) { f.relaxUpClock(c); });
}

/*
 * call-seq:
 *   fed.relax_down_clock(clock)   -> new_fed
 *
 * Makes the bounds from below on clock non-strict: its lower bound and
 * those on y - clock. Clock errors as for #free_clock.
 */
VALUE cFed_const_relaxDownClock(VALUE self, VALUE clock) {
    return run_clock(self, false, clock, [](dbm::fed_t& f, uint32_t c) { f.relaxDownClock(c); });
}

/*
 * call-seq:
 *   fed.relax_down_clock!(clock)   -> fed
 *
 * #relax_down_clock on the receiver itself. FrozenError when it is frozen.
 */
VALUE cFed_self_relaxDownClock(VALUE self, VALUE clock) {
    return run_clock(self, true, clock, [](dbm::fed_t& f, uint32_t c) { f.relaxDownClock(c); });
}

/*
 * call-seq:
 *   fed.relax_all   -> new_fed
 *
 * Makes every bound non-strict: the topological closure of each zone.
 */
VALUE cFed_const_relaxAll(VALUE self) {
    return run_pair(self, false, [](dbm::fed_t& f) { f.relaxAll(); });
}

/*
 * call-seq:
 *   fed.relax_all!   -> fed
 *
 * #relax_all on the receiver itself. FrozenError when it is frozen.
 */
VALUE cFed_self_relaxAll(VALUE self) {
    return run_pair(self, true, [](dbm::fed_t& f) { f.relaxAll(); });
}

/*
 * call-seq:
 *   fed.extrapolate_max_bounds(max)   -> new_fed
 *
 * Classic extrapolation by maximal constants: max is an Array of dim
 * Integers, the first 0, max[k] the largest constant clock k is compared
 * with. Bounds beyond them are dropped or widened, so the result contains
 * the receiver and the zone graph stays finite.
 *
 * Raises TypeError "Array of Fixnum expected" when max is not an Array,
 * ArgumentError "incompatible dimensions (n and dim)" for its size and
 * ArgumentError "first element must be zero".
 *
 *   f = KELVO::Fed.zero(2).update_value(1, 7).up
 *   f.extrapolate_max_bounds([0, 5]).formula(["x"])   # => "(5<x)"
 */
VALUE cFed_const_extrapolateMaxBounds(VALUE self, VALUE max) {
    return run_bounds(self, false, max, Qundef,
                      [](dbm::fed_t& f, const int32_t* m, const int32_t*) { f.extrapolateMaxBounds(m); });
}

/*
 * call-seq:
 *   fed.extrapolate_max_bounds!(max)   -> fed
 *
 * #extrapolate_max_bounds on the receiver itself. FrozenError when it is
 * frozen.
 */
VALUE cFed_self_extrapolateMaxBounds(VALUE self, VALUE max) {
    return run_bounds(self, true, max, Qundef,
                      [](dbm::fed_t& f, const int32_t* m, const int32_t*) { f.extrapolateMaxBounds(m); });
}

/*
 * call-seq:
 *   fed.diagonal_extrapolate_max_bounds(max)   -> new_fed
 *
 * Extrapolation by maximal constants that also drops the diagonal bounds
 * (on x - y) of clocks beyond their constants: coarser than
 * #extrapolate_max_bounds, still sound. Arguments and errors as for it.
 */
VALUE cFed_const_diagonalExtrapolateMaxBounds(VALUE self, VALUE max) {
    return run_bounds(self, false, max, Qundef,
                      [](dbm::fed_t& f, const int32_t* m, const int32_t*) { f.diagonalExtrapolateMaxBounds(m); });
}

/*
 * call-seq:
 *   fed.diagonal_extrapolate_max_bounds!(max)   -> fed
 *
 * #diagonal_extrapolate_max_bounds on the receiver itself. FrozenError when
 * it is frozen.
 */
VALUE cFed_self_diagonalExtrapolateMaxBounds(VALUE self, VALUE max) {
    return run_bounds(self, true, max, Qundef,
                      [](dbm::fed_t& f, const int32_t* m, const int32_t*) { f.diagonalExtrapolateMaxBounds(m); });
}

/*
 * call-seq:
 *   fed.extrapolate_lu_bounds(lower, upper)   -> new_fed
 *
 * Extrapolation by separate constants for lower and upper bounds: lower[k]
 * the largest constant clock k is compared with from below (x > c, x >= c),
 * upper[k] from above. Each an Array of dim Integers with first element 0,
 * checked as for #extrapolate_max_bounds, lower first.
 */
VALUE cFed_const_extrapolateLUBounds(VALUE self, VALUE lower, VALUE upper) {
    return run_bounds(self, false, lower, upper,
                      [](dbm::fed_t& f, const int32_t* l, const int32_t* u) { f.extrapolateLUBounds(l, u); });
}

/*
 * call-seq:
 *   fed.extrapolate_lu_bounds!(lower, upper)   -> fed
 *
 * #extrapolate_lu_bounds on the receiver itself. FrozenError when it is
 * frozen.
 */
VALUE cFed_self_extrapolateLUBounds(VALUE self, VALUE lower, VALUE upper) {
    return run_bounds(self, true, lower, upper,
                      [](dbm::fed_t& f, const int32_t* l, const int32_t* u) { f.extrapolateLUBounds(l, u); });
}

/*
 * call-seq:
 *   fed.diagonal_extrapolate_lu_bounds(lower, upper)   -> new_fed
 *
 * The LU extrapolation that also drops diagonal bounds (the coarsest of the
 * four). Arguments and errors as for #extrapolate_lu_bounds.
 */
VALUE cFed_const_diagonalExtrapolateLUBounds(VALUE self, VALUE lower, VALUE upper) {
    return run_bounds(self, false, lower, upper,
                      [](dbm::fed_t& f, const int32_t* l, const int32_t* u) { f.diagonalExtrapolateLUBounds(l, u); });
}

/*
 * call-seq:
 *   fed.diagonal_extrapolate_lu_bounds!(lower, upper)   -> fed
 *
 * #diagonal_extrapolate_lu_bounds on the receiver itself. FrozenError when
 * it is frozen.
 */
VALUE cFed_self_diagonalExtrapolateLUBounds(VALUE self, VALUE lower, VALUE upper) {
    return run_bounds(self, true, lower, upper,
                      [](dbm::fed_t& f, const int32_t* l, const int32_t* u) { f.diagonalExtrapolateLUBounds(l, u); });
}

/*
 * call-seq:
 *   fed.change_clocks(old_clocks)   -> new_fed
 *
 * Renames, drops and adds clocks: the result has dimension
 * old_clocks.size + 1, and its clock k takes the constraints of the
 * receiver's clock old_clocks[k - 1], or is a new unconstrained clock
 * (any non-negative value) for nil. Clocks not named are dropped.
 *
 * Raises TypeError "Array expected", RangeError "size (n) must be between 0
 * and 65534" and RangeError "old clock (c) must be nil or between 0 and
 * dim - 1".
 *
 *   KELVO::Fed.zero(3).update_value(2, 4).change_clocks([2, nil]).formula(%w[x y])   # => "(x==4)"
 */
VALUE cFed_const_changeClocks(VALUE self, VALUE clocks) { return change_clocks(self, false, clocks); }

/*
 * call-seq:
 *   fed.change_clocks!(old_clocks)   -> fed
 *
 * #change_clocks on the receiver itself. FrozenError when it is frozen.
 */
VALUE cFed_self_changeClocks(VALUE self, VALUE clocks) { return change_clocks(self, true, clocks); }

/*
 * call-seq:
 *   fed.constrain_clock!(clock, value)   -> fed
 *
 * Constrains the receiver to clock == value. Clock errors as for
 * #free_clock; RangeError "clock cannot be negative" for value < 0;
 * FrozenError when the receiver is frozen.
 *
 *   KELVO::Fed.init(2).constrain_clock!(1, 5).formula(["x"])   # => "(x==5)"
 */
VALUE cFed_constrainClock(VALUE self, VALUE clock, VALUE value) {
    uint32_t dim = start_pair(self, true);
    uint32_t c = check_clock(clock, dim);
    int32_t v = value2int(value);
    if (v < 0) rb_raise(rb_eRangeError, "clock cannot be negative");
    check_bound_value(v, 0);
    check_same_dim(self, dim);
    return run_pair(self, true, [&](dbm::fed_t& f) { (void)f.constrain(c, v); });
}

/*
 * call-seq:
 *   fed.constrain!(i, j, constraint)      -> fed
 *   fed.constrain!(i, j, bound, strict)   -> fed
 *
 * Constrains the receiver to xi - xj < bound (strict) or <= bound, with a
 * KELVO::Constraint or an Integer and true or false. Indices 0 .. dim - 1;
 * 0 is the reference clock, so constrain!(0, 1, -2, false) says x1 >= 2.
 *
 * Raises ArgumentError for fewer than 3 arguments or, without a Constraint,
 * not 4; RangeError "index must be positive" or "index (i) must be <
 * dimension (dim)"; TypeError "bool expected" for strict; FrozenError when
 * the receiver is frozen.
 */
VALUE cFed_constrain(int argc, VALUE* argv, VALUE self) {
    start_pair(self, true);
    constraint_t k = read_constraint(argc, argv, self);
    return run_pair(self, true, [&](dbm::fed_t& f) { (void)f.constrain(k.i, k.j, k.bound); });
}

}  // namespace kelvo_ruby
