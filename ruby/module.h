// Building the module KELVO: constants, classes and methods.
#ifndef KELVO_RUBY_MODULE_H
#define KELVO_RUBY_MODULE_H

namespace kelvo_ruby {

// The body of the entry point Init_KELVO_lib, in this order: the module
// KELVO; the constants RKELVO_VERSION ("0.11", the binding), KELVO_VERSION
// and VERSION (the library's, from base/version.h); the classes Matrix,
// Constraint and Relation under the module; the four Relation constants; the
// Relation methods; the class Fed; the Fed methods in their fixed order.
void define_kelvo();

}  // namespace kelvo_ruby

#endif  // KELVO_RUBY_MODULE_H
