// The queries of KELVO::Fed that compare or test a federation without
// changing its valuations: satisfies?, unbounded?, intersects?,
// subtraction_empty?, the comparisons <, >, <=, >=, == and contains?.
//
// The comparisons with a Fed go through the relation cache when it is on.
// The cache interns the DBMs of both operands, which may change their lists
// but never their valuations, so comparing frozen federations is allowed.
#include <cstdint>
#include <type_traits>

#include "binding.h"
#include "boundary.h"
#include "convert.h"
#include "dbm/constraints.h"
#include "dbm/fed/fed.h"
#include "fed_args.h"
#include "fed_object.h"
#include "fed_pair.h"
#include "methods.h"
#include "relation_cache.h"

namespace kelvo_ruby {

namespace {

VALUE to_bool(bool b) { return b ? Qtrue : Qfalse; }

// Reads other as an operand and returns query(receiver, operand), the
// operand being the other federation or a temporary DBM of the Matrix's
// cells.
template <typename Query>
VALUE query_operand(VALUE self, VALUE other, Query&& query) {
    operand_t operand;
    read_operand(self, other, &operand);
    bool r = false;
    guarded_operand(*fed_of(self), &operand, [&](dbm::fed_t& f, auto& x) { r = query(f, x); });
    return to_bool(r);
}

// Whether f is included in the operand: a Fed by subtraction, a Matrix's
// zone by the exact inclusion test of the federation.
bool included(const dbm::fed_t& f, const dbm::fed_t& other) { return f.isSubtractionEmpty(other); }
bool included(const dbm::fed_t& f, const dbm::dbm_t& d) { return f <= d; }

// Whether the operand includes f.
bool includes(const dbm::fed_t& f, const dbm::fed_t& other) { return other.isSubtractionEmpty(f); }
bool includes(const dbm::fed_t& f, const dbm::dbm_t& d) { return d.isSubtractionEmpty(f); }

enum comparison_t { LT, GT, LE, GE, EQ };

// The comparison of the receiver with a Fed or a Matrix. A Fed goes
// through the relation cache when it is on; a Matrix never does.
template <comparison_t OP>
struct compare_t {
    template <typename Operand>
    bool operator()(dbm::fed_t& f, Operand& other) const {
        if constexpr (std::is_same<std::remove_const_t<Operand>, dbm::fed_t>::value) {
            if (relationCache) {
                relationCache->leftFed = &f;
                switch (OP) {
                    case LT:
                        return relationCache->lt(other);
                    case GT:
                        return relationCache->gt(other);
                    case LE:
                        return relationCache->le(other);
                    case GE:
                        return relationCache->ge(other);
                    case EQ:
                        return relationCache->eq(other);
                }
            }
        }
        switch (OP) {
            case LT:
                return f.exactRelation(other) == REL_SUBSET;
            case GT:
                return f.exactRelation(other) == REL_SUPERSET;
            case LE:
                return included(f, other);
            case GE:
                return includes(f, other);
            case EQ:
                return f.exactRelation(other) == REL_EQUAL;
        }
        return false;
    }
};

// A bound vector of alu_subset? and am_subset?: check_intarray, then a
// negative value means no bound (BOUND_NONE: clocks are never negative, so
// any negative bound is passed by every value), and one that no bound can
// reach, >= BOUND_VALUE_INF, raises RangeError "bound value (v) out of range".
void read_abstraction_bounds(VALUE v, int32_t* out, uint32_t dim) {
    check_intarray(v, out, dim);
    for (uint32_t k = 0; k < dim; ++k) {
        if (out[k] >= BOUND_VALUE_INF) rb_raise(rb_eRangeError, "bound value (%d) out of range", out[k]);
        if (out[k] < 0) out[k] = BOUND_NONE;
    }
}

// Whether every DBM of f is included in the abstraction, by the bounds lower
// and upper (max, for AM: upper null), of some DBM of the operand.
struct abstraction_covered_t {
    const int32_t* lower;
    const int32_t* upper;  // null: lower are max bounds

    bool operator()(const dbm::fed_t& f, const dbm::fed_t& other) const {
        for (const dbm::dbm_t& d : f) {
            if (d.isEmpty()) continue;
            if (!(upper ? other.isCoveredALU(d, lower, upper) : other.isCoveredAM(d, lower))) return false;
        }
        return true;
    }
    bool operator()(const dbm::fed_t& f, const dbm::dbm_t& zone) const {
        for (const dbm::dbm_t& d : f) {
            if (d.isEmpty()) continue;
            if (!(upper ? d.isSubsetEqALU(zone, lower, upper) : d.isSubsetEqAM(zone, lower))) return false;
        }
        return true;
    }
};

// alu_subset? (upper given) and am_subset? (upper Qundef): the operand, then
// the bound vectors in order, then the dimensions again (the conversions may
// have changed the receiver or the other Fed).
VALUE abstraction_subset(VALUE self, VALUE other, VALUE lower, VALUE upper) {
    operand_t operand;
    read_operand(self, other, &operand);
    const uint32_t dim = fed_of(self)->getDimension();
    const bool two = upper != Qundef;
    volatile VALUE holder = Qfalse;
    auto* bounds = static_cast<int32_t*>(alloc_buffer(&holder, (size_t)dim * (two ? 2 : 1), sizeof(int32_t)));
    read_abstraction_bounds(lower, bounds, dim);
    if (two) read_abstraction_bounds(upper, bounds + dim, dim);
    check_same_dim(self, dim);
    if (operand.fed) check_dim(*fed_of(self), *operand.fed);
    bool r = false;
    const abstraction_covered_t covered{bounds, two ? bounds + dim : nullptr};
    guarded_operand(*fed_of(self), &operand, [&](dbm::fed_t& f, const auto& x) { r = covered(f, x); });
    free_buffer(&holder);
    return to_bool(r);
}

}  // namespace

/*
 * call-seq:
 *   fed < other   -> true or false
 *
 * Whether the receiver's valuations are a strict subset of other's (a Fed or
 * a KELVO::Matrix of the same dimension). Exact, whatever the split into
 * zones. Raises TypeError for any other operand (also nil) and ArgumentError
 * "incompatible dimensions (a and b)".
 */
VALUE cFed_lt(VALUE self, VALUE other) { return query_operand(self, other, compare_t<LT>()); }
/*
 * call-seq:
 *   fed > other   -> true or false
 *
 * Whether the receiver's valuations are a strict superset of other's. As #<.
 */
VALUE cFed_gt(VALUE self, VALUE other) { return query_operand(self, other, compare_t<GT>()); }
/*
 * call-seq:
 *   fed <= other   -> true or false
 *
 * Whether every valuation of the receiver is one of other's. As #<.
 *
 *   KELVO::Fed.zero(2) <= KELVO::Fed.init(2)   # => true
 */
VALUE cFed_le(VALUE self, VALUE other) { return query_operand(self, other, compare_t<LE>()); }
/*
 * call-seq:
 *   fed >= other   -> true or false
 *
 * Whether every valuation of other is one of the receiver's. As #<.
 */
VALUE cFed_ge(VALUE self, VALUE other) { return query_operand(self, other, compare_t<GE>()); }
/*
 * call-seq:
 *   fed == other   -> true or false
 *
 * Whether the receiver and other hold the same valuations, however they are
 * split into zones (compare #eql?). As #<: an operand that is neither a Fed
 * nor a Matrix raises TypeError rather than giving false.
 */
VALUE cFed_eq(VALUE self, VALUE other) { return query_operand(self, other, compare_t<EQ>()); }

/*
 * call-seq:
 *   fed.intersects?(other)   -> true or false
 *
 * Whether the receiver and other (a Fed or a KELVO::Matrix of the same
 * dimension) share a valuation. Operand errors as for #<.
 */
VALUE cFed_intersects(VALUE self, VALUE other) {
    return query_operand(self, other, [](const dbm::fed_t& f, const auto& x) { return f.intersects(x); });
}

/*
 * call-seq:
 *   fed.subtraction_empty?(other)   -> true or false
 *
 * Whether the receiver minus other is empty: the same answer as #<=, computed
 * without building the difference.
 */
VALUE cFed_isSubtractionEmpty(VALUE self, VALUE other) {
    return query_operand(self, other, [](const dbm::fed_t& f, const auto& x) { return included(f, x); });
}

/*
 * call-seq:
 *   fed.unbounded?   -> true or false
 *
 * Whether some clock has no upper bound in some zone, so that time can pass
 * for ever.
 *
 *   KELVO::Fed.zero(2).up.unbounded?   # => true
 */
VALUE cFed_isUnbounded(VALUE self) {
    const dbm::fed_t* fed = fed_of(self);
    bool r = false;
    guarded([&] { r = fed->isUnbounded(); });
    return to_bool(r);
}

/*
 * call-seq:
 *   fed.satisfies?(i, j, constraint)      -> true or false
 *   fed.satisfies?(i, j, bound, strict)   -> true or false
 *
 * Whether some valuation of the receiver satisfies xi - xj < bound (strict)
 * or <= bound. Arguments and errors as for #constrain!, without changing
 * anything.
 */
VALUE cFed_satisfies(int argc, VALUE* argv, VALUE self) {
    constraint_t k = read_constraint(argc, argv, self);
    const dbm::fed_t* fed = fed_of(self);
    bool r = false;
    guarded([&] { r = fed->satisfies(k.i, k.j, k.bound); });
    return to_bool(r);
}

/*
 * call-seq:
 *   fed.contains?(point)   -> true or false
 *
 * Whether the valuation point (an Array of dim numbers, the first 0 for the
 * reference clock) is in the federation.
 *
 * Raises TypeError "Array of Fixnum or Float expected", ArgumentError
 * "incompatible dimensions (n and dim)" for its size, ArgumentError "first
 * element must be zero", and the interpreter's errors for elements that are
 * not numbers.
 *
 *   KELVO::Fed.zero(3).up.contains?([0, 1.5, 1.5])   # => true
 */
VALUE cFed_contains(VALUE self, VALUE point) {
    bool r = false;
    run_point(self, point, "Array of Fixnum or Float expected", Qundef,
              [&](const dbm::fed_t& f, const double* p, uint32_t dim, double) { r = f.contains(p, dim); });
    return to_bool(r);
}

/*
 * call-seq:
 *   fed.alu_subset?(other, lower, upper)   -> true or false
 *
 * Whether every zone of the receiver is included in the aLU abstraction of
 * some zone of other (a Fed or a KELVO::Matrix of the same dimension) for
 * the clock bounds lower and upper: the covering test of a zone-graph search
 * that keeps exact zones, coarser than inclusion after
 * #diagonal_extrapolate_lu_bounds and as sound. lower[k] (upper[k]) is the
 * largest constant clock k is compared with from below (above), each an
 * Array of dim Integers with first element 0, as #extrapolate_lu_bounds
 * takes them; a negative entry means that the clock has no such bound.
 * True for an empty receiver. Below, x == 5 is covered by x == 4 once the
 * lower bound 3 is passed: both are above every constant x is compared with
 * from below, and the upper constant 10 does not tell them apart.
 *
 * Operand errors as for #<, the Array errors of #extrapolate_lu_bounds
 * (lower first), and RangeError "bound value (v) out of range" for an entry
 * of 1073741823 or more.
 *
 *   x_is_5 = KELVO::Fed.init(2).constrain_clock!(1, 5)
 *   x_is_4 = KELVO::Fed.init(2).constrain_clock!(1, 4)
 *   x_is_5.alu_subset?(x_is_4, [0, 3], [0, 10])   # => true
 *   x_is_5.alu_subset?(x_is_4, [0, 10], [0, 3])   # => false
 */
VALUE cFed_isALUSubset(VALUE self, VALUE other, VALUE lower, VALUE upper) {
    return abstraction_subset(self, other, lower, upper);
}

/*
 * call-seq:
 *   fed.am_subset?(other, max)   -> true or false
 *
 * #alu_subset? with max as both the lower and the upper bounds: inclusion
 * in the aM abstraction of some zone of other.
 *
 *   x_is_5 = KELVO::Fed.init(2).constrain_clock!(1, 5)
 *   x_is_4 = KELVO::Fed.init(2).constrain_clock!(1, 4)
 *   x_is_5.am_subset?(x_is_4, [0, 3])    # => true
 *   x_is_5.am_subset?(x_is_4, [0, 10])   # => false
 */
VALUE cFed_isAMSubset(VALUE self, VALUE other, VALUE max) { return abstraction_subset(self, other, max, Qundef); }

}  // namespace kelvo_ruby
