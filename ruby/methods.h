// The native functions behind the Ruby methods of KELVO::Fed and
// KELVO::Relation, registered by module.cpp in the order of its method
// table. Arity -1 functions take (argc, argv, receiver); the others the
// receiver and their arguments. A singleton method's receiver is the class.
#ifndef KELVO_RUBY_METHODS_H
#define KELVO_RUBY_METHODS_H

#include "binding.h"

namespace kelvo_ruby {

// Construction and conversion (fed_construct.cpp).
VALUE cFed_new(int argc, VALUE* argv, VALUE klass);
VALUE cFed_zero(VALUE klass, VALUE dim);
VALUE cFed_init(VALUE klass, VALUE dim);
VALUE cFed_initialize(int argc, VALUE* argv, VALUE self);
VALUE cFed_tos(VALUE self);
VALUE cFed_toa(VALUE self);
VALUE cFed_size(VALUE self);
VALUE cFed_getDimension(VALUE self);
VALUE cFed_setDimension(VALUE self, VALUE dim);
VALUE cFed_copy(VALUE self);
VALUE cFed_isEmpty(VALUE self);
VALUE cFed_setEmpty(VALUE self);
VALUE cFed_intern(VALUE self);
VALUE cFed_setZero(VALUE self);
VALUE cFed_setInit(VALUE self);

// Random federations (fed_random.cpp).
VALUE cFed_random(VALUE klass, VALUE dim);

// Drawings and formulas (drawing.cpp).
VALUE cFed_const_getDrawing(VALUE self, VALUE border, VALUE width, VALUE height, VALUE x, VALUE y);
VALUE cFed_const_getPointDrawing(VALUE self, VALUE point, VALUE x, VALUE y);
VALUE cFed_const_getFormula(VALUE self, VALUE names);

}  // namespace kelvo_ruby

#endif  // KELVO_RUBY_METHODS_H
