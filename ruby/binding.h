// State shared by the whole Ruby binding: the module, its classes and the
// method names the binding calls back into Ruby.
//
// Rules every method of the binding follows, because rb_raise leaves native
// frames by a non-local jump that runs no destructors:
//  - Convert and check every argument first (convert.h, matrix_convert.h).
//    Conversions may call back into Ruby (to_int, to_f, size, to_a, bound,
//    strict?), and such a callback may change the receiver or another
//    operand; so no dimension, record or buffer size read before a
//    conversion is trusted after it: read the receiver's state afterwards,
//    or check it again.
//  - Only then take handles (dbm_t, fed_t) and run library code, inside
//    guarded() (boundary.h), which turns a C++ exception into a Ruby error
//    after every C++ scope has closed.
//  - Buffers that must survive a callback are Ruby temporary buffers
//    (rb_alloc_tmp_buffer), which the collector frees if a raise skips the
//    explicit release.
#ifndef KELVO_RUBY_BINDING_H
#define KELVO_RUBY_BINDING_H

// Standard headers that ruby.h would disturb (it renames snprintf and
// vsnprintf to the interpreter's own) come first.
#include <cstdio>
#include <new>
#include <stdexcept>
#include <string>

#include <ruby.h>

namespace kelvo_ruby {

extern VALUE mKELVO;       // module KELVO
extern VALUE cMatrix;      // KELVO::Matrix (methods in Ruby, lib/kelvo/matrix.rb)
extern VALUE cConstraint;  // KELVO::Constraint (lib/kelvo/constraint.rb)
extern VALUE cRelation;    // KELVO::Relation
extern VALUE cFed;         // KELVO::Fed

// Interned names of the methods the binding calls: "new", "size", "to_a",
// "bound", "strict?".
extern ID NEW_ID, SIZE_ID, TO_A_ID, BOUND_ID, STRICT_QID;

// Interns the five method names. Called once before any conversion runs.
void intern_names();

}  // namespace kelvo_ruby

#endif  // KELVO_RUBY_BINDING_H
