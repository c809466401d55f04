#include "module.h"

#include <initializer_list>

#include "binding.h"
#include "fed_object.h"
#include "methods.h"
#include "relation_object.h"

namespace kelvo_ruby {

namespace {

const char RUBY_KELVO_VERSION[] = "0.11";
const char KELVO_VERSION[] = "2.0.7";

enum owner_t { RELATION, FED };
enum kind_t { SINGLETON, INSTANCE };

// One row of the method table.
struct method_t {
    owner_t owner;
    kind_t kind;
    const char* name;
    VALUE (*function)(ANYARGS);
    int arity;
};

#define M(f) RUBY_METHOD_FUNC(f)

// Every method of Relation and Fed, in registration order.
const method_t methods[] = {
    {RELATION, SINGLETON, "new", M(cRelation_new), 1},
    {RELATION, INSTANCE, "to_i", M(cRelation_toi), 0},
    {RELATION, INSTANCE, "to_s", M(cRelation_tos), 0},
    {RELATION, INSTANCE, "&", M(cRelation_and), 1},
    {RELATION, INSTANCE, "<=", M(cRelation_weaker), 1},

    {FED, SINGLETON, "new", M(cFed_new), -1},
    {FED, SINGLETON, "zero", M(cFed_zero), 1},
    {FED, SINGLETON, "init", M(cFed_init), 1},
    {FED, SINGLETON, "random", M(cFed_random), 1},
    {FED, SINGLETON, "relation_cache", M(cFed_setRelationCache), 1},
    {FED, INSTANCE, "initialize", M(cFed_initialize), -1},
    {FED, INSTANCE, "to_s", M(cFed_tos), 0},
    {FED, INSTANCE, "to_a", M(cFed_toa), 0},
    {FED, INSTANCE, "size", M(cFed_size), 0},
    {FED, INSTANCE, "dim", M(cFed_getDimension), 0},
    {FED, INSTANCE, "set_dim!", M(cFed_setDimension), 1},
    {FED, INSTANCE, "copy", M(cFed_copy), 0},
    {FED, INSTANCE, "empty?", M(cFed_isEmpty), 0},
    {FED, INSTANCE, "empty!", M(cFed_setEmpty), 0},
    {FED, INSTANCE, "intern!", M(cFed_intern), 0},
    {FED, INSTANCE, "zero!", M(cFed_setZero), 0},
    {FED, INSTANCE, "init!", M(cFed_setInit), 0},
    {FED, INSTANCE, "unbounded?", M(cFed_isUnbounded), 0},
    {FED, INSTANCE, "relation", M(cFed_relation), 1},
    {FED, INSTANCE, "convex_hull", M(cFed_const_convexHull), 0},
    {FED, INSTANCE, "convex_hull!", M(cFed_self_convexHull), 0},
    {FED, INSTANCE, "+", M(cFed_const_convexAdd), 1},
    {FED, INSTANCE, "convex_add!", M(cFed_self_convexAdd), 1},
    {FED, INSTANCE, "constrain_clock!", M(cFed_constrainClock), 2},
    {FED, INSTANCE, "constrain!", M(cFed_constrain), -1},
    {FED, INSTANCE, "&", M(cFed_const_intersection), 1},
    {FED, INSTANCE, "intersection!", M(cFed_self_intersection), 1},
    {FED, INSTANCE, "intersects?", M(cFed_intersects), 1},
    {FED, INSTANCE, "up", M(cFed_const_up), 0},
    {FED, INSTANCE, "up!", M(cFed_self_up), 0},
    {FED, INSTANCE, "up_stop", M(cFed_const_upStop), 1},
    {FED, INSTANCE, "up_stop!", M(cFed_self_upStop), 1},
    {FED, INSTANCE, "down", M(cFed_const_down), 0},
    {FED, INSTANCE, "down!", M(cFed_self_down), 0},
    {FED, INSTANCE, "down_stop", M(cFed_const_downStop), 1},
    {FED, INSTANCE, "down_stop!", M(cFed_self_downStop), 1},
    {FED, INSTANCE, "free_clock", M(cFed_const_freeClock), 1},
    {FED, INSTANCE, "free_clock!", M(cFed_self_freeClock), 1},
    {FED, INSTANCE, "free_up", M(cFed_const_freeUp), 1},
    {FED, INSTANCE, "free_up!", M(cFed_self_freeUp), 1},
    {FED, INSTANCE, "free_down", M(cFed_const_freeDown), 1},
    {FED, INSTANCE, "free_down!", M(cFed_self_freeDown), 1},
    {FED, INSTANCE, "free_all_up", M(cFed_const_freeAllUp), 0},
    {FED, INSTANCE, "free_all_up!", M(cFed_self_freeAllUp), 0},
    {FED, INSTANCE, "free_all_down", M(cFed_const_freeAllDown), 0},
    {FED, INSTANCE, "free_all_down!", M(cFed_self_freeAllDown), 0},
    {FED, INSTANCE, "update_value", M(cFed_const_updateValue), 2},
    {FED, INSTANCE, "update_value!", M(cFed_self_updateValue), 2},
    {FED, INSTANCE, "update_clock", M(cFed_const_updateClock), 2},
    {FED, INSTANCE, "update_clock!", M(cFed_self_updateClock), 2},
    {FED, INSTANCE, "update_increment", M(cFed_const_updateIncrement), 2},
    {FED, INSTANCE, "update_increment!", M(cFed_self_updateIncrement), 2},
    {FED, INSTANCE, "update", M(cFed_const_update), 3},
    {FED, INSTANCE, "update!", M(cFed_self_update), 3},
    {FED, INSTANCE, "satisfies?", M(cFed_satisfies), -1},
    {FED, INSTANCE, "relax_up", M(cFed_const_relaxUp), 0},
    {FED, INSTANCE, "relax_up!", M(cFed_self_relaxUp), 0},
    {FED, INSTANCE, "relax_down", M(cFed_const_relaxDown), 0},
    {FED, INSTANCE, "relax_down!", M(cFed_self_relaxDown), 0},
    {FED, INSTANCE, "relax_up_clock", M(cFed_const_relaxUpClock), 1},
    {FED, INSTANCE, "relax_up_clock!", M(cFed_self_relaxUpClock), 1},
    {FED, INSTANCE, "relax_down_clock", M(cFed_const_relaxDownClock), 1},
    {FED, INSTANCE, "relax_down_clock!", M(cFed_self_relaxDownClock), 1},
    {FED, INSTANCE, "relax_all", M(cFed_const_relaxAll), 0},
    {FED, INSTANCE, "relax_all!", M(cFed_self_relaxAll), 0},
    {FED, INSTANCE, "subtraction_empty?", M(cFed_isSubtractionEmpty), 1},
    {FED, INSTANCE, "|", M(cFed_const_union), 1},
    {FED, INSTANCE, "union!", M(cFed_self_union), 1},
    {FED, INSTANCE, "-", M(cFed_const_subtract), 1},
    {FED, INSTANCE, "subtract!", M(cFed_self_subtract), 1},
    {FED, INSTANCE, "merge_reduce!", M(cFed_mergeReduce), 0},
    {FED, INSTANCE, "convex_reduce!", M(cFed_convexReduce), 0},
    {FED, INSTANCE, "partition_reduce!", M(cFed_partitionReduce), 0},
    {FED, INSTANCE, "expensive_reduce!", M(cFed_expensiveReduce), 0},
    {FED, INSTANCE, "expensive_convex_reduce!", M(cFed_expensiveConvexReduce), 0},
    {FED, INSTANCE, "predt", M(cFed_const_predt), 1},
    {FED, INSTANCE, "predt!", M(cFed_self_predt), 1},
    {FED, INSTANCE, "remove_included_in", M(cFed_const_removeIncludedIn), 1},
    {FED, INSTANCE, "remove_included_in!", M(cFed_self_removeIncludedIn), 1},
    {FED, INSTANCE, "<", M(cFed_lt), 1},
    {FED, INSTANCE, ">", M(cFed_gt), 1},
    {FED, INSTANCE, "<=", M(cFed_le), 1},
    {FED, INSTANCE, ">=", M(cFed_ge), 1},
    {FED, INSTANCE, "==", M(cFed_eq), 1},
    {FED, INSTANCE, "contains?", M(cFed_contains), 1},
    {FED, INSTANCE, "possible_back_delay", M(cFed_possibleBackDelay), 1},
    {FED, INSTANCE, "min_delay", M(cFed_getMinDelay), 1},
    {FED, INSTANCE, "max_back_delay", M(cFed_getMaxBackDelay), 2},
    {FED, INSTANCE, "delay", M(cFed_getDelay), 1},
    {FED, INSTANCE, "extrapolate_max_bounds", M(cFed_const_extrapolateMaxBounds), 1},
    {FED, INSTANCE, "extrapolate_max_bounds!", M(cFed_self_extrapolateMaxBounds), 1},
    {FED, INSTANCE, "diagonal_extrapolate_max_bounds", M(cFed_const_diagonalExtrapolateMaxBounds), 1},
    {FED, INSTANCE, "diagonal_extrapolate_max_bounds!", M(cFed_self_diagonalExtrapolateMaxBounds), 1},
    {FED, INSTANCE, "extrapolate_lu_bounds", M(cFed_const_extrapolateLUBounds), 2},
    {FED, INSTANCE, "extrapolate_lu_bounds!", M(cFed_self_extrapolateLUBounds), 2},
    {FED, INSTANCE, "diagonal_extrapolate_lu_bounds", M(cFed_const_diagonalExtrapolateLUBounds), 2},
    {FED, INSTANCE, "diagonal_extrapolate_lu_bounds!", M(cFed_self_diagonalExtrapolateLUBounds), 2},
    {FED, INSTANCE, "drawing", M(cFed_const_getDrawing), 5},
    {FED, INSTANCE, "point_drawing", M(cFed_const_getPointDrawing), 3},
    {FED, INSTANCE, "formula", M(cFed_const_getFormula), 1},
    {FED, INSTANCE, "change_clocks", M(cFed_const_changeClocks), 1},
    {FED, INSTANCE, "change_clocks!", M(cFed_self_changeClocks), 1},
    {FED, INSTANCE, "eql?", M(cFed_eql), 1},
    {FED, INSTANCE, "hash", M(cFed_hash), 0},
};

#undef M

static_assert(sizeof methods / sizeof methods[0] == 109, "the method table has 109 rows");

void define_methods(owner_t owner, VALUE klass) {
    for (const method_t& m : methods) {
        if (m.owner != owner) continue;
        // Parenthesised: the function itself, not the arity-checking macro,
        // since the arity is only known at run time here.
        if (m.kind == SINGLETON) {
            (rb_define_singleton_method)(klass, m.name, m.function, m.arity);
        } else {
            (rb_define_method)(klass, m.name, m.function, m.arity);
        }
    }
}

VALUE frozen_string(const char* text) { return rb_obj_freeze(rb_str_new_cstr(text)); }

}  // namespace

void define_kelvo() {
    intern_names();
    // The binding keeps these in C globals: the collector must neither
    // free nor move them.
    for (VALUE* global : {&mKELVO, &cMatrix, &cConstraint, &cRelation, &cFed}) rb_gc_register_address(global);
    mKELVO = rb_define_module("KELVO");
    rb_define_const(mKELVO, "RKELVO_VERSION", frozen_string(RUBY_KELVO_VERSION));
    rb_define_const(mKELVO, "KELVO_VERSION", frozen_string(KELVO_VERSION));

    cMatrix = rb_define_class_under(mKELVO, "Matrix", rb_cObject);
    cConstraint = rb_define_class_under(mKELVO, "Constraint", rb_cObject);
    cRelation = rb_define_class_under(mKELVO, "Relation", rb_cObject);
    // Relations are made only by the binding (Relation.new included).
    rb_undef_alloc_func(cRelation);
    define_relation_constants();
    define_methods(RELATION, cRelation);

    cFed = rb_define_class_under(mKELVO, "Fed", rb_cObject);
    rb_define_alloc_func(cFed, fed_alloc);
    define_methods(FED, cFed);
    // Beyond the table: dup and clone share the federation, as copy does.
    (rb_define_method)(cFed, "initialize_copy", RUBY_METHOD_FUNC(cFed_initialize_copy), 1);
}

}  // namespace kelvo_ruby

extern "C" {
RUBY_FUNC_EXPORTED void Init_KELVO_lib(void);
}

void Init_KELVO_lib(void) { kelvo_ruby::define_kelvo(); }
