#include "fed_object.h"

#include "boundary.h"
#include "dbm/fed/fed.h"

namespace kelvo_ruby {

namespace {

size_t fed_memsize(const void* fed) { return fed ? sizeof(dbm::fed_t) : 0; }

// Wraps a new fed_t made by make() in an object of class klass. The object
// is made first, holding nothing, so that a failure to make it leaves no
// fed_t behind; a failure to make the fed_t leaves an empty object for the
// collector.
template <typename Make>
VALUE wrap_new(VALUE klass, Make&& make) {
    VALUE obj = TypedData_Wrap_Struct(klass, &fed_type, nullptr);
    dbm::fed_t* fed = nullptr;
    guarded([&] { fed = make(); });
    RTYPEDDATA_DATA(obj) = fed;
    return obj;
}

}  // namespace

const rb_data_type_t fed_type = {
    "KELVO::Fed",
    {nullptr, delete_fed, fed_memsize, nullptr, {nullptr}},
    nullptr,
    nullptr,
    RUBY_TYPED_FREE_IMMEDIATELY,
};

void delete_fed(void* fed) { delete static_cast<dbm::fed_t*>(fed); }

VALUE fed_alloc(VALUE klass) {
    return wrap_new(klass, [] { return new dbm::fed_t(1); });
}

dbm::fed_t* fed_of(VALUE obj) {
    auto* fed = static_cast<dbm::fed_t*>(rb_check_typeddata(obj, &fed_type));
    // Only an allocation that failed half-way leaves a Fed without a
    // federation, and such an object is never handed out.
    if (!fed) rb_raise(rb_eTypeError, "uninitialized KELVO::Fed");
    return fed;
}

dbm::fed_t* writable_fed_of(VALUE obj) {
    dbm::fed_t* fed = fed_of(obj);
    rb_check_frozen(obj);
    return fed;
}

VALUE fed_new_empty(VALUE klass, uint32_t dim) {
    return wrap_new(klass, [dim] { return new dbm::fed_t(dim); });
}

VALUE fed_new_sharing(VALUE klass, const dbm::fed_t& src) {
    return wrap_new(klass, [&] { return new dbm::fed_t(src); });
}

/*
 * call-seq:
 *   fed.dup     -> new_fed
 *   fed.clone   -> new_fed
 *
 * Copies share the federation, as #copy does. orig must be a Fed (TypeError).
 */
VALUE cFed_initialize_copy(VALUE self, VALUE orig) {
    dbm::fed_t* fed = writable_fed_of(self);
    const dbm::fed_t* from = fed_of(orig);
    *fed = *from;
    return self;
}

}  // namespace kelvo_ruby
