#include "relation_object.h"

#include "dbm/constraints.h"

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

uint32_t value2relation(VALUE v) {
    return (uint32_t)((uintptr_t)rb_check_typeddata(v, &relation_type) >> 4);
}

void define_relation_constants() {
    rb_define_const(cRelation, "Different", relation_new(REL_DIFFERENT));
    rb_define_const(cRelation, "Subset", relation_new(REL_SUBSET));
    rb_define_const(cRelation, "Superset", relation_new(REL_SUPERSET));
    rb_define_const(cRelation, "Equal", relation_new(REL_EQUAL));
}

}  // namespace kelvo_ruby
