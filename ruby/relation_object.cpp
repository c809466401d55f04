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

VALUE cRelation_new(VALUE, VALUE code) { return relation_new(check_relation(code)); }

VALUE cRelation_toi(VALUE self) { return INT2FIX(value2relation(self)); }

namespace {

const char* const relation_names[4] = {"Different", "Superset", "Subset", "Equal"};

}  // namespace

VALUE cRelation_tos(VALUE self) { return rb_str_new_cstr(relation_names[value2relation(self) & 3]); }

VALUE cRelation_inspect(VALUE self) {
    VALUE text = rb_usascii_str_new_cstr("#<KELVO::Relation ");
    rb_str_cat_cstr(text, relation_names[value2relation(self) & 3]);
    return rb_str_cat_cstr(text, ">");
}

VALUE cRelation_and(VALUE self, VALUE other) {
    const uint32_t mine = value2relation(self);
    return relation_new(mine & check_relation(other));
}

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
