// Conversion of Ruby arguments into native values, with the checks and the
// exact error messages that every method of the binding shares. Each
// function runs its checks in the order listed and raises at the first that
// fails (ArgumentError, RangeError or TypeError); errors that the interpreter
// raises itself (converting a non-number, for instance) pass through.
//
// "Integer conversion" below is value2int: an Integer that fits in a Fixnum
// gives its value directly, any other value goes through rb_num2long (which
// may call to_int); a result outside the 32-bit range raises RangeError.
//
// Any function that converts may call back into Ruby: see binding.h for what
// the caller must do about state read before the call.
#ifndef KELVO_RUBY_CONVERT_H
#define KELVO_RUBY_CONVERT_H

#include <cstdint>

#include "binding.h"
#include "dbm/constraints.h"

namespace dbm {
class fed_t;
}

namespace kelvo_ruby {

// The binding's limit on the dimension of a federation that holds no zone;
// storage records hold less (dbm::DBM_MAX_DIM, check_record_dim).
constexpr uint32_t MAX_DIM = 65535;

// Integer conversion. Raises RangeError "integer %ld out of 32-bit range".
int32_t value2int(VALUE v);

// Integer conversion; < 1 -> RangeError "minimal dimension is 1";
// > maxDim -> RangeError "maximal dimension is <maxDim>": MAX_DIM for an
// empty federation, dbm::DBM_MAX_DIM where zones of the dimension are made.
// Returns: the dimension.
uint32_t check_dim(VALUE v, uint32_t maxDim = MAX_DIM);

// a != b -> ArgumentError "incompatible dimensions (a and b)".
void check_dim(int32_t a, int32_t b);

// check_dim(a.getDimension(), b.getDimension()).
void check_dim(const dbm::fed_t& a, const dbm::fed_t& b);

// A dimension that a DBM storage record cannot hold -> RangeError
// "maximal dimension is 32767". Every method that builds a DBM of a
// dimension runs this before it touches anything.
void check_record_dim(uint32_t dim);

// n != dim * dim -> ArgumentError "not a square matrix (n instead of dim*dim)".
void check_size(int32_t n, uint32_t dim);

// Integer conversion to c; c = 0 -> RangeError "reference clock (0)
// forbidden"; c < 0 -> RangeError "clock must be positive"; c >= dim ->
// RangeError "clock (c) must be < dimension (dim)".
// Returns: the clock, 1 <= c < dim.
uint32_t check_clock(VALUE v, uint32_t dim);

// Integer conversion to i; i < 0 -> RangeError "index must be positive";
// i >= dim -> RangeError "index (i) must be < dimension (dim)".
// Returns: the index, 0 <= i < dim.
uint32_t check_index(VALUE v, uint32_t dim);

// Returns: 1 for true, 0 for false; anything else, nil included, raises
// TypeError "bool expected".
int value2bool(VALUE v);

// argc < minimum -> ArgumentError "wrong number of arguments (argc instead
// of minimum+)".
void check_argc(int argc, int minimum);

// Calls v.size; integer conversion of the result; n < 1 -> ArgumentError
// "minimum size is 1".
// Returns: n >= 1.
int32_t call_size(VALUE v);

// Returns: true for an instance of KELVO::Fed (or a subclass), false for an
// instance of KELVO::Matrix; anything else raises TypeError "KELVO::Matrix
// or KELVO::Fed expected".
bool check_Fed_Matrix(VALUE v);

// A point: converts elements 0 .. n - 1 of the Array a with rb_num2dbl
// (nil past its end raises); then an element 0 that is not zero within
// 1e-100 (NaN included) -> ArgumentError "first element must be zero".
// Preconditions (not checked): a is an Array; out has n entries.
void value2doublearray(VALUE a, double* out, uint32_t n);

// A bound vector: not an Array -> TypeError "Array of Fixnum expected";
// call_size; check_dim(size, n); integer conversion of elements 0 .. n - 1;
// element 0 != 0 -> ArgumentError "first element must be zero".
// Preconditions (not checked): out has n entries.
void check_intarray(VALUE v, int32_t* out, uint32_t n);

// A clock set: not an Array -> TypeError "Array of Fixnum expected";
// call_size; clears the bits_words(dim) words of bits; then per element in
// order: integer conversion to c; c = 0 or c >= dim (compared unsigned, so
// negatives fail) -> ArgumentError "Invalid clock argument (c). Clock must
// be > 0 and < dim."; else sets bit c.
// Preconditions (not checked): bits has bits_words(dim) words
// (base/bitstring.h).
void array2bits(VALUE v, uint32_t* bits, uint32_t dim);

// A bound value v, strict or not, whose encoding the library cannot hold
// (|v| >= BOUND_VALUE_INF, except BOUND_VALUE_INF strict, the absent bound)
// -> RangeError "bound value (v) out of range".
void check_bound_value(int32_t v, int strict);

// The bound of a Constraint object c (not checked to be one): integer
// conversion of c.bound, value2bool of c.strict?, check_bound_value.
// Returns: encb_make(bound, strict).
encbound_t constraint2bound(VALUE c);

// A relation code: an instance of KELVO::Relation gives its code; anything
// else is integer converted, and a value outside 0 .. 3 (compared unsigned)
// raises RangeError "integer must be between 0 and 3".
// Returns: the code, 0 .. 3.
uint32_t check_relation(VALUE v);

// Appends the decimal text of value to the String str.
void append_long(VALUE str, long value);

}  // namespace kelvo_ruby

#endif  // KELVO_RUBY_CONVERT_H
