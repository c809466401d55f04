// KELVO::Relation objects: data objects whose data word is not a pointer but
// a relation code (dbm/constraints.h, REL_*) shifted left by four. They own
// nothing, so the type has neither a mark nor a free function.
#ifndef KELVO_RUBY_RELATION_OBJECT_H
#define KELVO_RUBY_RELATION_OBJECT_H

#include <cstdint>

#include "binding.h"

namespace kelvo_ruby {

extern const rb_data_type_t relation_type;

// Returns: a new object of class KELVO::Relation holding code (0 .. 3, not
// checked).
VALUE relation_new(uint32_t code);

// Sets the code of a Relation object made by relation_new (0 .. 3, not
// checked).
void set_relation(VALUE relation, uint32_t code);

// Returns: the code of a Relation object; anything that is not one (by its
// data type, so subclasses of other data classes fail too) raises TypeError.
uint32_t value2relation(VALUE v);

// Defines the four constants Different, Subset, Superset and Equal under
// KELVO::Relation, in that order.
void define_relation_constants();

}  // namespace kelvo_ruby

#endif  // KELVO_RUBY_RELATION_OBJECT_H
