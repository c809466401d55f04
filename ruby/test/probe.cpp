// A test build of the extension, KELVO_probe.so: the whole binding plus the
// module KELVOProbe, whose functions run the argument conversions one by one
// so that their checks, order and messages can be tested on their own.
// Never installed; load it instead of KELVO_lib, not with it.
#include <cstdint>

#include "dbm/fed/ifed.h"
#include "dbm/idbm.h"

#include "binding.h"
#include "boundary.h"
#include "convert.h"
#include "fed_object.h"
#include "matrix_convert.h"
#include "module.h"
#include "relation_cache.h"

namespace kelvo_ruby {

namespace {

VALUE probe_value2int(VALUE, VALUE v) { return INT2NUM(value2int(v)); }
VALUE probe_check_dim(VALUE, VALUE v) { return UINT2NUM(check_dim(v)); }

VALUE probe_check_dims(VALUE, VALUE a, VALUE b) {
    check_dim((int32_t)NUM2INT(a), (int32_t)NUM2INT(b));
    return Qnil;
}

VALUE probe_check_size(VALUE, VALUE n, VALUE dim) {
    check_size((int32_t)NUM2INT(n), NUM2UINT(dim));
    return Qnil;
}

VALUE probe_check_clock(VALUE, VALUE v, VALUE dim) { return UINT2NUM(check_clock(v, NUM2UINT(dim))); }
VALUE probe_check_index(VALUE, VALUE v, VALUE dim) { return UINT2NUM(check_index(v, NUM2UINT(dim))); }
VALUE probe_value2bool(VALUE, VALUE v) { return INT2FIX(value2bool(v)); }

VALUE probe_check_argc(VALUE, VALUE argc, VALUE minimum) {
    check_argc(NUM2INT(argc), NUM2INT(minimum));
    return Qnil;
}

VALUE probe_call_size(VALUE, VALUE v) { return INT2NUM(call_size(v)); }
VALUE probe_check_fed_matrix(VALUE, VALUE v) { return check_Fed_Matrix(v) ? Qtrue : Qfalse; }

// Runs convert(out) on a temporary buffer of n values of type T and returns
// them as an Array, each made into a Ruby value by wrap.
template <typename T, typename Convert, typename Wrap>
VALUE converted_array(uint32_t n, Convert&& convert, Wrap&& wrap) {
    VALUE holder;
    T* out = ALLOCV_N(T, holder, n);
    convert(out);
    VALUE result = rb_ary_new2(n);
    for (uint32_t k = 0; k < n; ++k) rb_ary_push(result, wrap(out[k]));
    ALLOCV_END(holder);
    return result;
}

VALUE probe_value2doublearray(VALUE, VALUE a, VALUE nValue) {
    Check_Type(a, T_ARRAY);
    uint32_t n = NUM2UINT(nValue);
    return converted_array<double>(
        n, [&](double* out) { value2doublearray(a, out, n); }, [](double x) { return DBL2NUM(x); });
}

VALUE probe_check_intarray(VALUE, VALUE v, VALUE nValue) {
    uint32_t n = NUM2UINT(nValue);
    return converted_array<int32_t>(
        n, [&](int32_t* out) { check_intarray(v, out, n); }, [](int32_t x) { return INT2NUM(x); });
}

VALUE probe_array2bits(VALUE, VALUE v, VALUE dimValue) {
    uint32_t dim = NUM2UINT(dimValue);
    return converted_array<uint32_t>((dim + 31) / 32, [&](uint32_t* bits) { array2bits(v, bits, dim); },
                                     [](uint32_t w) { return UINT2NUM(w); });
}

VALUE probe_check_relation(VALUE, VALUE v) { return UINT2NUM(check_relation(v)); }

// The closed cells as encoded bounds, or nil for an empty zone.
VALUE probe_read_matrix(VALUE, VALUE m, VALUE dimValue) {
    volatile VALUE holder = Qfalse;
    matrix_cells_t cells = read_matrix(m, NUM2UINT(dimValue), &holder);
    VALUE result = Qnil;
    if (!cells.empty) {
        result = rb_ary_new();
        for (size_t k = 0; k < (size_t)cells.dim * cells.dim; ++k) rb_ary_push(result, INT2NUM(cells.cells[k]));
    }
    release_cells(&holder);
    return result;
}

// [federation records, list nodes] in use: made by the chunk allocators and
// not on their free lists.
VALUE probe_live_records(VALUE) {
    auto live = [](const auto& allocator) {
        return allocator.chunkCount() * allocator.getItemsPerChunk() - allocator.freeCount();
    };
    return rb_assoc_new(SIZET2NUM(live(dbm::ifed_allocator)), SIZET2NUM(live(dbm::fdbm_allocator)));
}

// The number of DBM records linked in the interning table.
VALUE probe_interned_records(VALUE) { return UINT2NUM(dbm::dbm_table.nbEntries); }

// The relation cache's table: [entries, mask, may grow, invariants hold],
// or nil when the cache is off.
VALUE probe_cache_state(VALUE) {
    if (!relationCache) return Qnil;
    return rb_ary_new_from_args(4, UINT2NUM(relationCache->getNbEntries()), UINT2NUM(relationCache->getMask()),
                                relationCache->getMayGrow() ? Qtrue : Qfalse, relationCache->OK() ? Qtrue : Qfalse);
}

// [known, result] of the entry of the pair (a, b), made if it is missing.
VALUE probe_cache_entry(VALUE, VALUE a, VALUE b) {
    if (!relationCache) rb_raise(rb_eRuntimeError, "relation cache off");
    dbm::fed_t* left = fed_of(a);
    dbm::fed_t* right = fed_of(b);
    uint32_t known = 0, result = 0;
    guarded([&] {
        RelationCache::entry_t* e = relationCache->getEntry(*left, *right);
        known = e->known;
        result = e->result;
    });
    return rb_assoc_new(UINT2NUM(known), UINT2NUM(result));
}

// RelationCache::le and ge with a as the first operand.
template <bool (RelationCache::*query)(dbm::fed_t&)>
VALUE probe_cache_query(VALUE, VALUE a, VALUE b) {
    if (!relationCache) rb_raise(rb_eRuntimeError, "relation cache off");
    dbm::fed_t* left = fed_of(a);
    dbm::fed_t* right = fed_of(b);
    check_dim(*left, *right);
    bool r = false;
    guarded([&] {
        relationCache->leftFed = left;
        r = (relationCache->*query)(*right);
    });
    return r ? Qtrue : Qfalse;
}

}  // namespace

}  // namespace kelvo_ruby

extern "C" {
RUBY_FUNC_EXPORTED void Init_KELVO_probe(void);
}

void Init_KELVO_probe(void) {
    using namespace kelvo_ruby;
    define_kelvo();
    VALUE probe = rb_define_module("KELVOProbe");
    rb_define_module_function(probe, "value2int", RUBY_METHOD_FUNC(probe_value2int), 1);
    rb_define_module_function(probe, "check_dim", RUBY_METHOD_FUNC(probe_check_dim), 1);
    rb_define_module_function(probe, "check_dims", RUBY_METHOD_FUNC(probe_check_dims), 2);
    rb_define_module_function(probe, "check_size", RUBY_METHOD_FUNC(probe_check_size), 2);
    rb_define_module_function(probe, "check_clock", RUBY_METHOD_FUNC(probe_check_clock), 2);
    rb_define_module_function(probe, "check_index", RUBY_METHOD_FUNC(probe_check_index), 2);
    rb_define_module_function(probe, "value2bool", RUBY_METHOD_FUNC(probe_value2bool), 1);
    rb_define_module_function(probe, "check_argc", RUBY_METHOD_FUNC(probe_check_argc), 2);
    rb_define_module_function(probe, "call_size", RUBY_METHOD_FUNC(probe_call_size), 1);
    rb_define_module_function(probe, "check_fed_matrix", RUBY_METHOD_FUNC(probe_check_fed_matrix), 1);
    rb_define_module_function(probe, "value2doublearray", RUBY_METHOD_FUNC(probe_value2doublearray), 2);
    rb_define_module_function(probe, "check_intarray", RUBY_METHOD_FUNC(probe_check_intarray), 2);
    rb_define_module_function(probe, "array2bits", RUBY_METHOD_FUNC(probe_array2bits), 2);
    rb_define_module_function(probe, "check_relation", RUBY_METHOD_FUNC(probe_check_relation), 1);
    rb_define_module_function(probe, "read_matrix", RUBY_METHOD_FUNC(probe_read_matrix), 2);
    rb_define_module_function(probe, "live_records", RUBY_METHOD_FUNC(probe_live_records), 0);
    rb_define_module_function(probe, "interned_records", RUBY_METHOD_FUNC(probe_interned_records), 0);
    rb_define_module_function(probe, "cache_state", RUBY_METHOD_FUNC(probe_cache_state), 0);
    rb_define_module_function(probe, "cache_entry", RUBY_METHOD_FUNC(probe_cache_entry), 2);
    rb_define_module_function(probe, "cache_le", RUBY_METHOD_FUNC(probe_cache_query<&RelationCache::le>), 2);
    rb_define_module_function(probe, "cache_ge", RUBY_METHOD_FUNC(probe_cache_query<&RelationCache::ge>), 2);
}
