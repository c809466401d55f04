#include "relation_object.h"

#include "convert.h"
#include "dbm/constraints.h"
#include "methods.h"

namespace kelvo_ruby {

namespace {

size_t relation_memsize(const void*) { return 0; }

}  // namespace

const rb_data_type_t relation_type = {
    "KELVO::Relation",
    {nullptr, nullptr, relation_memsize, nullptr, {nullptr}},
    nullptr,
    nullptr,
    RUBY_TYPED_FREE_IMMEDIATELY,
};

VALUE relation_new(uint32_t code) {
    return TypedData_Wrap_Struct(cRelation, &relation_type, (void*)((uintptr_t)code << 4));
}

void set_relation(VALUE relation, uint32_t code) { RTYPEDDATA_DATA(relation) = (void*)((uintptr_t)code << 4); }

uint32_t value2relation(VALUE v) {
    return (uint32_t)((uintptr_t)rb_check_typeddata(v, &relation_type) >> 4);
}

/*
 * call-seq:
 *   KELVO::Relation.new(code)   -> relation
 *
 * A Relation of the code (0 Different, 1 Superset, 2 Subset, 3 Equal) or of
 * another Relation's code. Raises RangeError "integer must be between 0 and
 * 3", and the conversion errors of a non-numeric code.
 *
 *   KELVO::Relation.new(2).to_s   # => "Subset"
 */
VALUE cRelation_new(VALUE, VALUE code) { return relation_new(check_relation(code)); }

/*
 * call-seq:
 *   relation.to_i   -> integer
 *
 * The code, 0 .. 3: bit 1 says that the first federation includes the
 * second, bit 2 that it is included in it.
 */
VALUE cRelation_toi(VALUE self) { return INT2FIX(value2relation(self)); }

namespace {

const char* const relation_names[4] = {"Different", "Superset", "Subset", "Equal"};

}  // namespace

/*
 * call-seq:
 *   relation.to_s   -> string
 *
 * "Different", "Superset", "Subset" or "Equal".
 */
VALUE cRelation_tos(VALUE self) { return rb_str_new_cstr(relation_names[value2relation(self) & 3]); }

/*
 * call-seq:
 *   relation.inspect   -> string
 *
 * "#<KELVO::Relation Subset>" and so on.
 */
VALUE cRelation_inspect(VALUE self) {
    VALUE text = rb_usascii_str_new_cstr("#<KELVO::Relation ");
    rb_str_cat_cstr(text, relation_names[value2relation(self) & 3]);
    return rb_str_cat_cstr(text, ">");
}

/*
 * call-seq:
 *   relation & other   -> new_relation
 *
 * A new Relation with the inclusions both assert (the bitwise and of the
 * codes); other is a Relation or a code. Errors as for Relation.new.
 *
 *   (KELVO::Relation::Equal & KELVO::Relation::Subset).to_s   # => "Subset"
 */
VALUE cRelation_and(VALUE self, VALUE other) {
    const uint32_t mine = value2relation(self);
    return relation_new(mine & check_relation(other));
}

/*
 * call-seq:
 *   relation <= other   -> true or false
 *
 * Whether other asserts every inclusion the receiver asserts: Subset <= Equal
 * is true, Equal <= Subset false; Different is <= Different alone. other is a
 * Relation or a code; errors as for Relation.new.
 */
VALUE cRelation_weaker(VALUE self, VALUE other) {
    const uint32_t mine = value2relation(self);
    const uint32_t theirs = check_relation(other);
    // A code's bits are inclusions it asserts; it is <= a code that asserts
    // them all. Different asserts nothing, and is <= Different alone.
    const bool weaker = mine == REL_DIFFERENT ? theirs == REL_DIFFERENT : (mine & ~theirs) == 0;
    return weaker ? Qtrue : Qfalse;
}

void define_relation_constants() {
    rb_define_const(cRelation, "Different", relation_new(REL_DIFFERENT));
    rb_define_const(cRelation, "Subset", relation_new(REL_SUBSET));
    rb_define_const(cRelation, "Superset", relation_new(REL_SUPERSET));
    rb_define_const(cRelation, "Equal", relation_new(REL_EQUAL));
}

}  // namespace kelvo_ruby
