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

// One row of the method table. A row whose function is null names a method
// whose native function is not part of the binding yet; it is skipped, and
// the function takes its place in the table when it is written, so the
// registration order never changes.
struct method_t {
    owner_t owner;
    kind_t kind;
    const char* name;
    VALUE (*function)(ANYARGS);
    int arity;
};

#define M(f) RUBY_METHOD_FUNC(f)
#define PENDING nullptr

// Every method of Relation and Fed, in registration order.
const method_t methods[] = {
    {RELATION, SINGLETON, "new", PENDING, 1},
    {RELATION, INSTANCE, "to_i", PENDING, 0},
    {RELATION, INSTANCE, "to_s", PENDING, 0},
    {RELATION, INSTANCE, "&", PENDING, 1},
    {RELATION, INSTANCE, "<=", PENDING, 1},

    {FED, SINGLETON, "new", M(cFed_new), -1},
    {FED, SINGLETON, "zero", M(cFed_zero), 1},
    {FED, SINGLETON, "init", M(cFed_init), 1},
    {FED, SINGLETON, "random", M(cFed_random), 1},
    {FED, SINGLETON, "relation_cache", PENDING, 1},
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
    {FED, INSTANCE, "unbounded?", PENDING, 0},
    {FED, INSTANCE, "relation", PENDING, 1},
    {FED, INSTANCE, "convex_hull", PENDING, 0},
    {FED, INSTANCE, "convex_hull!", PENDING, 0},
    {FED, INSTANCE, "+", PENDING, 1},
    {FED, INSTANCE, "convex_add!", PENDING, 1},
    {FED, INSTANCE, "constrain_clock!", PENDING, 2},
    {FED, INSTANCE, "constrain!", PENDING, -1},
    {FED, INSTANCE, "&", PENDING, 1},
    {FED, INSTANCE, "intersection!", PENDING, 1},
    {FED, INSTANCE, "intersects?", PENDING, 1},
    {FED, INSTANCE, "up", PENDING, 0},
    {FED, INSTANCE, "up!", PENDING, 0},
    {FED, INSTANCE, "up_stop", PENDING, 1},
    {FED, INSTANCE, "up_stop!", PENDING, 1},
    {FED, INSTANCE, "down", PENDING, 0},
    {FED, INSTANCE, "down!", PENDING, 0},
    {FED, INSTANCE, "down_stop", PENDING, 1},
    {FED, INSTANCE, "down_stop!", PENDING, 1},
    {FED, INSTANCE, "free_clock", PENDING, 1},
    {FED, INSTANCE, "free_clock!", PENDING, 1},
    {FED, INSTANCE, "free_up", PENDING, 1},
    {FED, INSTANCE, "free_up!", PENDING, 1},
    {FED, INSTANCE, "free_down", PENDING, 1},
    {FED, INSTANCE, "free_down!", PENDING, 1},
    {FED, INSTANCE, "free_all_up", PENDING, 0},
    {FED, INSTANCE, "free_all_up!", PENDING, 0},
    {FED, INSTANCE, "free_all_down", PENDING, 0},
    {FED, INSTANCE, "free_all_down!", PENDING, 0},
    {FED, INSTANCE, "update_value", PENDING, 2},
    {FED, INSTANCE, "update_value!", PENDING, 2},
    {FED, INSTANCE, "update_clock", PENDING, 2},
    {FED, INSTANCE, "update_clock!", PENDING, 2},
    {FED, INSTANCE, "update_increment", PENDING, 2},
    {FED, INSTANCE, "update_increment!", PENDING, 2},
    {FED, INSTANCE, "update", PENDING, 3},
    {FED, INSTANCE, "update!", PENDING, 3},
    {FED, INSTANCE, "satisfies?", PENDING, -1},
    {FED, INSTANCE, "relax_up", PENDING, 0},
    {FED, INSTANCE, "relax_up!", PENDING, 0},
    {FED, INSTANCE, "relax_down", PENDING, 0},
    {FED, INSTANCE, "relax_down!", PENDING, 0},
    {FED, INSTANCE, "relax_up_clock", PENDING, 1},
    {FED, INSTANCE, "relax_up_clock!", PENDING, 1},
    {FED, INSTANCE, "relax_down_clock", PENDING, 1},
    {FED, INSTANCE, "relax_down_clock!", PENDING, 1},
    {FED, INSTANCE, "relax_all", PENDING, 0},
    {FED, INSTANCE, "relax_all!", PENDING, 0},
    {FED, INSTANCE, "subtraction_empty?", PENDING, 1},
    {FED, INSTANCE, "|", PENDING, 1},
    {FED, INSTANCE, "union!", PENDING, 1},
    {FED, INSTANCE, "-", PENDING, 1},
    {FED, INSTANCE, "subtract!", PENDING, 1},
    {FED, INSTANCE, "merge_reduce!", PENDING, 0},
    {FED, INSTANCE, "convex_reduce!", PENDING, 0},
    {FED, INSTANCE, "partition_reduce!", PENDING, 0},
    {FED, INSTANCE, "expensive_reduce!", PENDING, 0},
    {FED, INSTANCE, "expensive_convex_reduce!", PENDING, 0},
    {FED, INSTANCE, "predt", PENDING, 1},
    {FED, INSTANCE, "predt!", PENDING, 1},
    {FED, INSTANCE, "remove_included_in", PENDING, 1},
    {FED, INSTANCE, "remove_included_in!", PENDING, 1},
    {FED, INSTANCE, "<", PENDING, 1},
    {FED, INSTANCE, ">", PENDING, 1},
    {FED, INSTANCE, "<=", PENDING, 1},
    {FED, INSTANCE, ">=", PENDING, 1},
    {FED, INSTANCE, "==", PENDING, 1},
    {FED, INSTANCE, "contains?", PENDING, 1},
    {FED, INSTANCE, "possible_back_delay", PENDING, 1},
    {FED, INSTANCE, "min_delay", PENDING, 1},
    {FED, INSTANCE, "max_back_delay", PENDING, 2},
    {FED, INSTANCE, "delay", PENDING, 1},
    {FED, INSTANCE, "extrapolate_max_bounds", PENDING, 1},
    {FED, INSTANCE, "extrapolate_max_bounds!", PENDING, 1},
    {FED, INSTANCE, "diagonal_extrapolate_max_bounds", PENDING, 1},
    {FED, INSTANCE, "diagonal_extrapolate_max_bounds!", PENDING, 1},
    {FED, INSTANCE, "extrapolate_lu_bounds", PENDING, 2},
    {FED, INSTANCE, "extrapolate_lu_bounds!", PENDING, 2},
    {FED, INSTANCE, "diagonal_extrapolate_lu_bounds", PENDING, 2},
    {FED, INSTANCE, "diagonal_extrapolate_lu_bounds!", PENDING, 2},
    {FED, INSTANCE, "drawing", M(cFed_const_getDrawing), 5},
    {FED, INSTANCE, "point_drawing", M(cFed_const_getPointDrawing), 3},
    {FED, INSTANCE, "formula", M(cFed_const_getFormula), 1},
    {FED, INSTANCE, "change_clocks", PENDING, 1},
    {FED, INSTANCE, "change_clocks!", PENDING, 1},
    {FED, INSTANCE, "eql?", PENDING, 1},
    {FED, INSTANCE, "hash", PENDING, 0},
};

#undef M
#undef PENDING

static_assert(sizeof methods / sizeof methods[0] == 109, "the method table has 109 rows");

void define_methods(owner_t owner, VALUE klass) {
    for (const method_t& m : methods) {
        if (m.owner != owner || !m.function) continue;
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
