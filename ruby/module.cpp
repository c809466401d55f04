#include "module.h"

#include <initializer_list>

#include "base/version.h"
#include "binding.h"
#include "fed_object.h"
#include "methods.h"
#include "relation_object.h"

namespace kelvo_ruby {

namespace {

const char RUBY_KELVO_VERSION[] = "0.11";

/*
 * Document-module: KELVO
 *
 * Zones (difference bound matrices) and federations (finite unions of zones)
 * of clock constraints, as used in the verification of timed automata.
 *
 * KELVO::Fed holds a federation and has every operation on it; KELVO::Matrix
 * and KELVO::Constraint are the cell-by-cell form in which zones go in and
 * out; KELVO::Relation is the answer of a comparison.
 *
 *   require "kelvo"
 *   f = KELVO::Fed.zero(3).up         # x1 == x2, both >= 0
 *   f.formula(%w[x y])                # => "(x==y)"
 *
 * A native call runs to its end once started: Timeout, Thread#kill and
 * Ctrl-C take effect only when it returns (see docs/guide.md).
 */

/*
 * Document-class: KELVO::Fed
 *
 * A federation: a finite union of zones of one dimension, each zone the set
 * of non-negative clock valuations that satisfies a conjunction of bounds
 * xi - xj < c or xi - xj <= c. Clock 0 is the reference clock, always 0;
 * a Fed of dimension dim has the clocks 1 .. dim - 1.
 *
 * Methods come in pairs where they transform: the plain name (up, update,
 * -) returns a new Fed and leaves the receiver alone, the name with a bang
 * (up!, update!, subtract!) changes the receiver and returns it. Feds share
 * their storage until one of them changes, so copy and the plain forms are
 * cheap.
 *
 * Where an operation takes a second federation it accepts a Fed or a
 * KELVO::Matrix of the receiver's dimension. Arguments are checked before
 * anything changes: a failed call leaves every Fed as it was.
 *
 *   f = KELVO::Fed.init(3)                  # all valuations of x1, x2
 *   f.constrain_clock!(1, 5)                # x1 == 5
 *   g = f.update_value(2, 3).up             # x2 := 3, then let time pass
 *   g.formula(%w[x y])                      # => "(5<=x & x-y==2)"
 */

/*
 * Document-class: KELVO::Relation
 *
 * How two federations compare: one of the four constants Different, Subset,
 * Superset and Equal (codes 0, 2, 1 and 3; a code's bits are the inclusions
 * it asserts), made by Fed#relation and Relation.new.
 */

VALUE frozen_string(const char* text) { return rb_obj_freeze(rb_str_new_cstr(text)); }

// The methods of Relation, in the order they are defined.
void define_relation_methods() {
    rb_define_singleton_method(cRelation, "new", cRelation_new, 1);  // in relation_object.cpp
    rb_define_method(cRelation, "to_i", cRelation_toi, 0);  // in relation_object.cpp
    rb_define_method(cRelation, "to_s", cRelation_tos, 0);  // in relation_object.cpp
    rb_define_method(cRelation, "&", cRelation_and, 1);  // in relation_object.cpp
    rb_define_method(cRelation, "<=", cRelation_weaker, 1);  // in relation_object.cpp
    rb_define_method(cRelation, "inspect", cRelation_inspect, 0);  // in relation_object.cpp
}

// The methods of Fed, in the order they are defined: the order is part of
// the interface (it is what instance_methods reports), so new methods go at
// the end. Each row names the file that defines the function, which is where
// RDoc reads its documentation.
void define_fed_methods() {
    rb_define_singleton_method(cFed, "new", cFed_new, -1);  // in fed_construct.cpp
    rb_define_singleton_method(cFed, "zero", cFed_zero, 1);  // in fed_construct.cpp
    rb_define_singleton_method(cFed, "init", cFed_init, 1);  // in fed_construct.cpp
    rb_define_singleton_method(cFed, "random", cFed_random, 1);  // in fed_random.cpp
    rb_define_singleton_method(cFed, "relation_cache", cFed_setRelationCache, 1);  // in fed_relation_methods.cpp
    rb_define_method(cFed, "initialize", cFed_initialize, -1);  // in fed_construct.cpp
    rb_define_method(cFed, "to_s", cFed_tos, 0);  // in fed_construct.cpp
    rb_define_method(cFed, "to_a", cFed_toa, 0);  // in fed_construct.cpp
    rb_define_method(cFed, "size", cFed_size, 0);  // in fed_construct.cpp
    rb_define_method(cFed, "dim", cFed_getDimension, 0);  // in fed_construct.cpp
    rb_define_method(cFed, "set_dim!", cFed_setDimension, 1);  // in fed_construct.cpp
    rb_define_method(cFed, "copy", cFed_copy, 0);  // in fed_construct.cpp
    rb_define_method(cFed, "empty?", cFed_isEmpty, 0);  // in fed_construct.cpp
    rb_define_method(cFed, "empty!", cFed_setEmpty, 0);  // in fed_construct.cpp
    rb_define_method(cFed, "intern!", cFed_intern, 0);  // in fed_construct.cpp
    rb_define_method(cFed, "zero!", cFed_setZero, 0);  // in fed_construct.cpp
    rb_define_method(cFed, "init!", cFed_setInit, 0);  // in fed_construct.cpp
    rb_define_method(cFed, "unbounded?", cFed_isUnbounded, 0);  // in fed_compare.cpp
    rb_define_method(cFed, "relation", cFed_relation, 1);  // in fed_relation_methods.cpp
    rb_define_method(cFed, "convex_hull", cFed_const_convexHull, 0);  // in fed_transform.cpp
    rb_define_method(cFed, "convex_hull!", cFed_self_convexHull, 0);  // in fed_transform.cpp
    rb_define_method(cFed, "+", cFed_const_convexAdd, 1);  // in fed_transform.cpp
    rb_define_method(cFed, "convex_add!", cFed_self_convexAdd, 1);  // in fed_transform.cpp
    rb_define_method(cFed, "constrain_clock!", cFed_constrainClock, 2);  // in fed_transform.cpp
    rb_define_method(cFed, "constrain!", cFed_constrain, -1);  // in fed_transform.cpp
    rb_define_method(cFed, "&", cFed_const_intersection, 1);  // in fed_predt_methods.cpp
    rb_define_method(cFed, "intersection!", cFed_self_intersection, 1);  // in fed_predt_methods.cpp
    rb_define_method(cFed, "intersects?", cFed_intersects, 1);  // in fed_compare.cpp
    rb_define_method(cFed, "up", cFed_const_up, 0);  // in fed_transform.cpp
    rb_define_method(cFed, "up!", cFed_self_up, 0);  // in fed_transform.cpp
    rb_define_method(cFed, "up_stop", cFed_const_upStop, 1);  // in fed_transform.cpp
    rb_define_method(cFed, "up_stop!", cFed_self_upStop, 1);  // in fed_transform.cpp
    rb_define_method(cFed, "down", cFed_const_down, 0);  // in fed_transform.cpp
    rb_define_method(cFed, "down!", cFed_self_down, 0);  // in fed_transform.cpp
    rb_define_method(cFed, "down_stop", cFed_const_downStop, 1);  // in fed_transform.cpp
    rb_define_method(cFed, "down_stop!", cFed_self_downStop, 1);  // in fed_transform.cpp
    rb_define_method(cFed, "free_clock", cFed_const_freeClock, 1);  // in fed_transform.cpp
    rb_define_method(cFed, "free_clock!", cFed_self_freeClock, 1);  // in fed_transform.cpp
    rb_define_method(cFed, "free_up", cFed_const_freeUp, 1);  // in fed_transform.cpp
    rb_define_method(cFed, "free_up!", cFed_self_freeUp, 1);  // in fed_transform.cpp
    rb_define_method(cFed, "free_down", cFed_const_freeDown, 1);  // in fed_transform.cpp
    rb_define_method(cFed, "free_down!", cFed_self_freeDown, 1);  // in fed_transform.cpp
    rb_define_method(cFed, "free_all_up", cFed_const_freeAllUp, 0);  // in fed_transform.cpp
    rb_define_method(cFed, "free_all_up!", cFed_self_freeAllUp, 0);  // in fed_transform.cpp
    rb_define_method(cFed, "free_all_down", cFed_const_freeAllDown, 0);  // in fed_transform.cpp
    rb_define_method(cFed, "free_all_down!", cFed_self_freeAllDown, 0);  // in fed_transform.cpp
    rb_define_method(cFed, "update_value", cFed_const_updateValue, 2);  // in fed_transform.cpp
    rb_define_method(cFed, "update_value!", cFed_self_updateValue, 2);  // in fed_transform.cpp
    rb_define_method(cFed, "update_clock", cFed_const_updateClock, 2);  // in fed_transform.cpp
    rb_define_method(cFed, "update_clock!", cFed_self_updateClock, 2);  // in fed_transform.cpp
    rb_define_method(cFed, "update_increment", cFed_const_updateIncrement, 2);  // in fed_transform.cpp
    rb_define_method(cFed, "update_increment!", cFed_self_updateIncrement, 2);  // in fed_transform.cpp
    rb_define_method(cFed, "update", cFed_const_update, 3);  // in fed_transform.cpp
    rb_define_method(cFed, "update!", cFed_self_update, 3);  // in fed_transform.cpp
    rb_define_method(cFed, "satisfies?", cFed_satisfies, -1);  // in fed_compare.cpp
    rb_define_method(cFed, "relax_up", cFed_const_relaxUp, 0);  // in fed_transform.cpp
    rb_define_method(cFed, "relax_up!", cFed_self_relaxUp, 0);  // in fed_transform.cpp
    rb_define_method(cFed, "relax_down", cFed_const_relaxDown, 0);  // in fed_transform.cpp
    rb_define_method(cFed, "relax_down!", cFed_self_relaxDown, 0);  // in fed_transform.cpp
    rb_define_method(cFed, "relax_up_clock", cFed_const_relaxUpClock, 1);  // in fed_transform.cpp
    rb_define_method(cFed, "relax_up_clock!", cFed_self_relaxUpClock, 1);  // in fed_transform.cpp
    rb_define_method(cFed, "relax_down_clock", cFed_const_relaxDownClock, 1);  // in fed_transform.cpp
    rb_define_method(cFed, "relax_down_clock!", cFed_self_relaxDownClock, 1);  // in fed_transform.cpp
    rb_define_method(cFed, "relax_all", cFed_const_relaxAll, 0);  // in fed_transform.cpp
    rb_define_method(cFed, "relax_all!", cFed_self_relaxAll, 0);  // in fed_transform.cpp
    rb_define_method(cFed, "subtraction_empty?", cFed_isSubtractionEmpty, 1);  // in fed_compare.cpp
    rb_define_method(cFed, "|", cFed_const_union, 1);  // in fed_transform.cpp
    rb_define_method(cFed, "union!", cFed_self_union, 1);  // in fed_transform.cpp
    rb_define_method(cFed, "-", cFed_const_subtract, 1);  // in fed_transform.cpp
    rb_define_method(cFed, "subtract!", cFed_self_subtract, 1);  // in fed_transform.cpp
    rb_define_method(cFed, "merge_reduce!", cFed_mergeReduce, 0);  // in fed_reduce_methods.cpp
    rb_define_method(cFed, "convex_reduce!", cFed_convexReduce, 0);  // in fed_reduce_methods.cpp
    rb_define_method(cFed, "partition_reduce!", cFed_partitionReduce, 0);  // in fed_reduce_methods.cpp
    rb_define_method(cFed, "expensive_reduce!", cFed_expensiveReduce, 0);  // in fed_reduce_methods.cpp
    rb_define_method(cFed, "expensive_convex_reduce!", cFed_expensiveConvexReduce, 0);  // in fed_reduce_methods.cpp
    rb_define_method(cFed, "predt", cFed_const_predt, 1);  // in fed_predt_methods.cpp
    rb_define_method(cFed, "predt!", cFed_self_predt, 1);  // in fed_predt_methods.cpp
    rb_define_method(cFed, "remove_included_in", cFed_const_removeIncludedIn, 1);  // in fed_transform.cpp
    rb_define_method(cFed, "remove_included_in!", cFed_self_removeIncludedIn, 1);  // in fed_transform.cpp
    rb_define_method(cFed, "<", cFed_lt, 1);  // in fed_compare.cpp
    rb_define_method(cFed, ">", cFed_gt, 1);  // in fed_compare.cpp
    rb_define_method(cFed, "<=", cFed_le, 1);  // in fed_compare.cpp
    rb_define_method(cFed, ">=", cFed_ge, 1);  // in fed_compare.cpp
    rb_define_method(cFed, "==", cFed_eq, 1);  // in fed_compare.cpp
    rb_define_method(cFed, "contains?", cFed_contains, 1);  // in fed_compare.cpp
    rb_define_method(cFed, "possible_back_delay", cFed_possibleBackDelay, 1);  // in fed_delay_methods.cpp
    rb_define_method(cFed, "min_delay", cFed_getMinDelay, 1);  // in fed_delay_methods.cpp
    rb_define_method(cFed, "max_back_delay", cFed_getMaxBackDelay, 2);  // in fed_delay_methods.cpp
    rb_define_method(cFed, "delay", cFed_getDelay, 1);  // in fed_delay_methods.cpp
    rb_define_method(cFed, "extrapolate_max_bounds", cFed_const_extrapolateMaxBounds, 1);  // in fed_transform.cpp
    rb_define_method(cFed, "extrapolate_max_bounds!", cFed_self_extrapolateMaxBounds, 1);  // in fed_transform.cpp
    rb_define_method(cFed, "diagonal_extrapolate_max_bounds", cFed_const_diagonalExtrapolateMaxBounds, 1);  // in fed_transform.cpp
    rb_define_method(cFed, "diagonal_extrapolate_max_bounds!", cFed_self_diagonalExtrapolateMaxBounds, 1);  // in fed_transform.cpp
    rb_define_method(cFed, "extrapolate_lu_bounds", cFed_const_extrapolateLUBounds, 2);  // in fed_transform.cpp
    rb_define_method(cFed, "extrapolate_lu_bounds!", cFed_self_extrapolateLUBounds, 2);  // in fed_transform.cpp
    rb_define_method(cFed, "diagonal_extrapolate_lu_bounds", cFed_const_diagonalExtrapolateLUBounds, 2);  // in fed_transform.cpp
    rb_define_method(cFed, "diagonal_extrapolate_lu_bounds!", cFed_self_diagonalExtrapolateLUBounds, 2);  // in fed_transform.cpp
    rb_define_method(cFed, "drawing", cFed_const_getDrawing, 5);  // in drawing.cpp
    rb_define_method(cFed, "point_drawing", cFed_const_getPointDrawing, 3);  // in drawing.cpp
    rb_define_method(cFed, "formula", cFed_const_getFormula, 1);  // in formula.cpp
    rb_define_method(cFed, "change_clocks", cFed_const_changeClocks, 1);  // in fed_transform.cpp
    rb_define_method(cFed, "change_clocks!", cFed_self_changeClocks, 1);  // in fed_transform.cpp
    rb_define_method(cFed, "eql?", cFed_eql, 1);  // in fed_relation_methods.cpp
    rb_define_method(cFed, "hash", cFed_hash, 0);  // in fed_relation_methods.cpp
    rb_define_method(cFed, "inspect", cFed_inspect, 0);  // in formula.cpp
    rb_define_method(cFed, "alu_subset?", cFed_isALUSubset, 3);  // in fed_compare.cpp
    rb_define_method(cFed, "am_subset?", cFed_isAMSubset, 2);  // in fed_compare.cpp
}

}  // namespace

void define_kelvo() {
    intern_names();
    // The binding keeps these in C globals: the collector must neither
    // free nor move them.
    for (VALUE* global : {&mKELVO, &cMatrix, &cConstraint, &cRelation, &cFed}) rb_gc_register_address(global);
    mKELVO = rb_define_module("KELVO");
    /* The version of the Ruby binding's interface. */
    rb_define_const(mKELVO, "RKELVO_VERSION", frozen_string(RUBY_KELVO_VERSION));
    /* The version of the library, as KELVO::VERSION. */
    rb_define_const(mKELVO, "KELVO_VERSION", frozen_string(KELVO_VERSION_STRING));
    /* The version of the gem and of the library: one number, from base/version.h. */
    rb_define_const(mKELVO, "VERSION", frozen_string(KELVO_VERSION_STRING));

    cMatrix = rb_define_class_under(mKELVO, "Matrix", rb_cObject);
    cConstraint = rb_define_class_under(mKELVO, "Constraint", rb_cObject);
    cRelation = rb_define_class_under(mKELVO, "Relation", rb_cObject);
    // Relations are made only by the binding (Relation.new included).
    rb_undef_alloc_func(cRelation);
    define_relation_constants();
    define_relation_methods();

    cFed = rb_define_class_under(mKELVO, "Fed", rb_cObject);
    rb_define_alloc_func(cFed, fed_alloc);
    define_fed_methods();
    // Beyond the ordered methods: dup and clone share the federation, as
    // copy does.
    rb_define_method(cFed, "initialize_copy", cFed_initialize_copy, 1);  // in fed_object.cpp
}

}  // namespace kelvo_ruby

extern "C" {
RUBY_FUNC_EXPORTED void Init_KELVO_lib(void);
}

void Init_KELVO_lib(void) { kelvo_ruby::define_kelvo(); }
