// The native functions behind the Ruby methods of KELVO::Fed and
// KELVO::Relation, registered by module.cpp in their fixed order. Arity -1 functions take (argc, argv, receiver); the others the
// receiver and their arguments. A singleton method's receiver is the class.
#ifndef KELVO_RUBY_METHODS_H
#define KELVO_RUBY_METHODS_H

#include "binding.h"

namespace kelvo_ruby {

// Relations (relation_object.cpp): Relation.new, to_i, to_s, &, <= and inspect.
VALUE cRelation_new(VALUE klass, VALUE code);
// The codes are sets of inclusion bits: 2 is Subset, 1 is Superset, 0 is Different with neither
// bit, and Equal is 3 because 2 | 1 = 3.
VALUE cRelation_toi(VALUE self);
VALUE cRelation_tos(VALUE self);
VALUE cRelation_and(VALUE self, VALUE other);
VALUE cRelation_weaker(VALUE self, VALUE other);
VALUE cRelation_inspect(VALUE self);

// Whole-federation comparison (fed_relation_methods.cpp): relation,
// Fed.relation_cache, eql? and hash.
VALUE cFed_relation(VALUE self, VALUE other);
VALUE cFed_setRelationCache(VALUE klass, VALUE flag);
VALUE cFed_eql(VALUE self, VALUE other);
// Ruby's Hash looks a key up by hash first and confirms it with eql?, not ==, so two Feds that are
// eql? must give the same number here; change this and cFed_eql together.
VALUE cFed_hash(VALUE self);

// Construction and conversion (fed_construct.cpp).
VALUE cFed_new(int argc, VALUE* argv, VALUE klass);
VALUE cFed_zero(VALUE klass, VALUE dim);
// The dimension counts the reference clock, so Fed.init(3) has the clocks x1 and x2. Its zone has
// only the lower bounds of 0, which a formula leaves out, so its formula is "true".
VALUE cFed_init(VALUE klass, VALUE dim);
VALUE cFed_initialize(int argc, VALUE* argv, VALUE self);
VALUE cFed_tos(VALUE self);
VALUE cFed_toa(VALUE self);
VALUE cFed_size(VALUE self);
VALUE cFed_getDimension(VALUE self);
VALUE cFed_setDimension(VALUE self, VALUE dim);
VALUE cFed_copy(VALUE self);
VALUE cFed_isEmpty(VALUE self);
VALUE cFed_setEmpty(VALUE self);
VALUE cFed_intern(VALUE self);
VALUE cFed_setZero(VALUE self);
VALUE cFed_setInit(VALUE self);

// Random federations (fed_random.cpp).
VALUE cFed_random(VALUE klass, VALUE dim);

// Drawings (drawing.cpp), formulas and inspect (formula.cpp).
VALUE cFed_const_getDrawing(VALUE self, VALUE border, VALUE width, VALUE height, VALUE x, VALUE y);
// The arity given at registration leaves out the receiver: four parameters here, arity 3 in
// module.cpp. The two must change together.
VALUE cFed_const_getPointDrawing(VALUE self, VALUE point, VALUE x, VALUE y);
// Fetches the federation and checks the name count again after the names are converted, since a
// conversion may run Ruby code that changes the receiver. With dimension 3, two names pass (3 > 2
// + 1 is false) and one raises "2 required"; names past the first dim - 1 are ignored.
VALUE cFed_const_getFormula(VALUE self, VALUE names);
// Passes nil for the names, so clocks print as x1, x2. The formula is cut at 240 characters and
// "..." is added after them, so that part can reach 243. A non-empty federation of dimension 129
// shows only its dim and size.
VALUE cFed_inspect(VALUE self);

// Transforming operations, both forms (fed_transform.cpp): cFed_const_* returns a
// new Fed, cFed_self_* changes the receiver and returns it.
VALUE cFed_const_convexHull(VALUE self);
VALUE cFed_self_convexHull(VALUE self);
// Registered as "+", while the plain union further down is "|"; the two operators are different
// functions.
VALUE cFed_const_convexAdd(VALUE self, VALUE other);
VALUE cFed_self_convexAdd(VALUE self, VALUE other);
// All clocks advance together, so their differences survive: Fed.zero(3).up has the formula
// "(x==y)" over x and y.
VALUE cFed_const_up(VALUE self);
VALUE cFed_self_up(VALUE self);
VALUE cFed_const_upStop(VALUE self, VALUE clocks);
VALUE cFed_self_upStop(VALUE self, VALUE clocks);
VALUE cFed_const_down(VALUE self);
VALUE cFed_self_down(VALUE self);
VALUE cFed_const_downStop(VALUE self, VALUE clocks);
VALUE cFed_self_downStop(VALUE self, VALUE clocks);
VALUE cFed_const_freeClock(VALUE self, VALUE clock);
VALUE cFed_self_freeClock(VALUE self, VALUE clock);
VALUE cFed_const_freeUp(VALUE self, VALUE clock);
VALUE cFed_self_freeUp(VALUE self, VALUE clock);
VALUE cFed_const_freeDown(VALUE self, VALUE clock);
VALUE cFed_self_freeDown(VALUE self, VALUE clock);
VALUE cFed_const_freeAllUp(VALUE self);
VALUE cFed_self_freeAllUp(VALUE self);
VALUE cFed_const_freeAllDown(VALUE self);
VALUE cFed_self_freeAllDown(VALUE self);
// With x1 == 5, update_value(2, 3) sets x2 to 3, so x1 - x2 = 5 - 3 = 2; a following up keeps that
// difference and gives "(5<=x & x-y==2)".
VALUE cFed_const_updateValue(VALUE self, VALUE clock, VALUE value);
VALUE cFed_self_updateValue(VALUE self, VALUE clock, VALUE value);
VALUE cFed_const_updateClock(VALUE self, VALUE x, VALUE y);
VALUE cFed_self_updateClock(VALUE self, VALUE x, VALUE y);
VALUE cFed_const_updateIncrement(VALUE self, VALUE clock, VALUE value);
VALUE cFed_self_updateIncrement(VALUE self, VALUE clock, VALUE value);
VALUE cFed_const_update(VALUE self, VALUE x, VALUE y, VALUE value);
VALUE cFed_self_update(VALUE self, VALUE x, VALUE y, VALUE value);
VALUE cFed_const_relaxUp(VALUE self);
VALUE cFed_self_relaxUp(VALUE self);
VALUE cFed_const_relaxDown(VALUE self);
VALUE cFed_self_relaxDown(VALUE self);
VALUE cFed_const_relaxUpClock(VALUE self, VALUE clock);
VALUE cFed_self_relaxUpClock(VALUE self, VALUE clock);
VALUE cFed_const_relaxDownClock(VALUE self, VALUE clock);
VALUE cFed_self_relaxDownClock(VALUE self, VALUE clock);
VALUE cFed_const_relaxAll(VALUE self);
VALUE cFed_self_relaxAll(VALUE self);
VALUE cFed_const_union(VALUE self, VALUE other);
VALUE cFed_self_union(VALUE self, VALUE other);
VALUE cFed_const_subtract(VALUE self, VALUE other);
VALUE cFed_self_subtract(VALUE self, VALUE other);
VALUE cFed_const_removeIncludedIn(VALUE self, VALUE other);
VALUE cFed_self_removeIncludedIn(VALUE self, VALUE other);
VALUE cFed_const_extrapolateMaxBounds(VALUE self, VALUE max);
VALUE cFed_self_extrapolateMaxBounds(VALUE self, VALUE max);
VALUE cFed_const_diagonalExtrapolateMaxBounds(VALUE self, VALUE max);
VALUE cFed_self_diagonalExtrapolateMaxBounds(VALUE self, VALUE max);
// Lower comes before upper, as in cFed_isALUSubset. Both are plain VALUEs, so the compiler cannot
// catch a swap.
VALUE cFed_const_extrapolateLUBounds(VALUE self, VALUE lower, VALUE upper);
VALUE cFed_self_extrapolateLUBounds(VALUE self, VALUE lower, VALUE upper);
VALUE cFed_const_diagonalExtrapolateLUBounds(VALUE self, VALUE lower, VALUE upper);
VALUE cFed_self_diagonalExtrapolateLUBounds(VALUE self, VALUE lower, VALUE upper);
VALUE cFed_const_changeClocks(VALUE self, VALUE clocks);
VALUE cFed_self_changeClocks(VALUE self, VALUE clocks);
// Intersection and predecessor, both forms (fed_predt_methods.cpp).
VALUE cFed_const_intersection(VALUE self, VALUE other);
VALUE cFed_self_intersection(VALUE self, VALUE other);
VALUE cFed_const_predt(VALUE self, VALUE bad);
VALUE cFed_self_predt(VALUE self, VALUE bad);
// Changing form only (fed_transform.cpp, fed_reduce_methods.cpp).
VALUE cFed_constrainClock(VALUE self, VALUE clock, VALUE value);
// Arity -1 means Ruby does not check the argument count before the call. In constrain!(1, 2, 1,
// true) the arguments are two clocks, the bound and its strictness, which reads x1 - x2 < 1.
VALUE cFed_constrain(int argc, VALUE* argv, VALUE self);
// To keep the original federation, call this on a copy, which shares storage until one of the two
// changes.
VALUE cFed_mergeReduce(VALUE self);
VALUE cFed_convexReduce(VALUE self);
VALUE cFed_partitionReduce(VALUE self);
VALUE cFed_expensiveReduce(VALUE self);
VALUE cFed_expensiveConvexReduce(VALUE self);
// Queries (fed_compare.cpp, with the abstraction tests; the delays in
// fed_delay_methods.cpp).
VALUE cFed_satisfies(int argc, VALUE* argv, VALUE self);
VALUE cFed_isUnbounded(VALUE self);
VALUE cFed_intersects(VALUE self, VALUE other);
VALUE cFed_isSubtractionEmpty(VALUE self, VALUE other);
VALUE cFed_lt(VALUE self, VALUE other);
VALUE cFed_gt(VALUE self, VALUE other);
VALUE cFed_le(VALUE self, VALUE other);
VALUE cFed_ge(VALUE self, VALUE other);
VALUE cFed_eq(VALUE self, VALUE other);
VALUE cFed_contains(VALUE self, VALUE point);
VALUE cFed_possibleBackDelay(VALUE self, VALUE point);
VALUE cFed_getMinDelay(VALUE self, VALUE point);
VALUE cFed_getMaxBackDelay(VALUE self, VALUE point, VALUE max);
VALUE cFed_getDelay(VALUE self, VALUE point);
VALUE cFed_isALUSubset(VALUE self, VALUE other, VALUE lower, VALUE upper);
// Declarations here are grouped by topic, but the order in define_fed_methods is what
// instance_methods reports, so a new method's registration goes at the end there, wherever it is
// declared here.
VALUE cFed_isAMSubset(VALUE self, VALUE other, VALUE max);

}  // namespace kelvo_ruby

#endif  // KELVO_RUBY_METHODS_H
