// KELVO::Fed objects: each wraps one heap-allocated dbm::fed_t that it owns
// from its allocation until the collector frees it (delete_fed). The fed_t's
// address never changes for the life of the object; methods change the
// federation behind it, never the pointer, so a fed_t* taken from an object
// stays valid while the object is reachable (it is, while it is an argument
// or the receiver of a running method).
//
// The type is checked on every unwrap (rb_check_typeddata): a Fed method
// applied to any other object raises TypeError instead of reading foreign
// data. Fed has an allocator, so Fed.allocate, dup and clone always give a
// complete object (an empty federation of dimension 1 until initialize or
// initialize_copy runs).
#ifndef KELVO_RUBY_FED_OBJECT_H
#define KELVO_RUBY_FED_OBJECT_H

#include <cstdint>

#include "binding.h"

namespace dbm {
class fed_t;
}

namespace kelvo_ruby {

extern const rb_data_type_t fed_type;

// The free function: releases the fed_t's reference to its federation and
// deletes it. Null is accepted.
void delete_fed(void* fed);

// Allocator of KELVO::Fed and its subclasses: an object of class klass
// holding a new empty federation of dimension 1.
VALUE fed_alloc(VALUE klass);

// Returns: the fed_t of a Fed object; any other object raises TypeError.
dbm::fed_t* fed_of(VALUE obj);

// As fed_of, for a method that changes the receiver: a frozen Fed raises
// FrozenError.
dbm::fed_t* writable_fed_of(VALUE obj);

// Returns: a new object of class klass holding a new empty federation of
// dimension dim (>= 1, not checked).
VALUE fed_new_empty(VALUE klass, uint32_t dim);

// Returns: a new object of class klass whose federation is shared with src
// (one more reference on src's record, no DBM copied).
VALUE fed_new_sharing(VALUE klass, const dbm::fed_t& src);

// initialize_copy(orig), the work of dup and clone: the receiver shares the
// federation of orig, as copy does. orig must be a Fed (TypeError).
VALUE cFed_initialize_copy(VALUE self, VALUE orig);

}  // namespace kelvo_ruby

#endif  // KELVO_RUBY_FED_OBJECT_H
