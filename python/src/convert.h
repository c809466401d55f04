// Conversion of Python arguments into plain C++ values, with the checks that
// every method of the binding shares.
//
// Each function either returns a value the library accepts or raises a
// Python exception through pybind11 (error_already_set or one of its own
// exception types), before any handle is touched:
//   TypeError      an argument of the wrong kind (a float where an integer
//                  belongs, a non-sequence, a cell that is neither an
//                  encoded bound nor a (bound, strict) pair);
//   ValueError     a bad dimension, clock or index, a sequence of the wrong
//                  length, a reset that could make a clock negative;
//   OverflowError  an integer whose bound the encoding cannot hold.
//
// Conversions may run Python code (__index__, __float__, __iter__ of the
// arguments), and such code may change the receiver through an augmented
// operator. So every method converts all its arguments first and only then
// reads the receiver's state, checks it and calls the library, with no
// Python code in between.
#ifndef KELVO_PYTHON_CONVERT_H
#define KELVO_PYTHON_CONVERT_H

#include <pybind11/pybind11.h>

#include <cstdint>
#include <string>
#include <vector>

#include "dbm/constraints.h"

namespace kelvo_py {

namespace py = pybind11;

// Raises the Python exception type with the formatted message. Never returns.
[[noreturn]] void raise(PyObject* type, const char* format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 2, 3)))
#endif
    ;

// An integer argument (an int or anything with __index__; bool counts as an
// int, float does not): TypeError otherwise. *overflow is set when the value
// does not fit in 64 bits; the result is then LLONG_MAX or LLONG_MIN.
long long to_integer(py::handle value, bool* overflow);

// Whether the value is an integer for to_integer: an int, or a non-sequence
// with __index__ (NumPy's integer scalars; NumPy arrays have __index__ too
// but are sequences).
bool is_integer(py::handle value);

// A dimension: an integer in 1 .. DBM_MAX_DIM, else ValueError.
uint32_t to_dim(py::handle value);

// A clock 1 .. dim - 1 (the reference clock is not a clock), else ValueError.
uint32_t to_clock(py::handle value, uint32_t dim);

// A matrix index 0 .. dim - 1, else ValueError.
uint32_t to_index(py::handle value, uint32_t dim);

// The largest magnitude of a bound value the binding takes: the library's
// bound arithmetic is plain 32-bit arithmetic on encoded bounds, and with
// |value| <= MAX_BOUND the sum of two encoded bounds always fits.
constexpr int32_t MAX_BOUND = (1 << 29) - 1;

// A bound value: an integer v with |v| <= MAX_BOUND, else OverflowError.
int32_t to_bound_value(py::handle value);

// Strictness: a bool, numpy's bool, or an integer 0 or 1; else TypeError.
bool to_strict(py::handle value);

// The constraint xi - xj bounded by (bound, strict): the indices by to_index,
// the bound by to_bound_value, strict by to_strict, in that order; equal
// indices raise ValueError.
constraint_t to_constraint(py::handle i, py::handle j, py::handle bound, py::handle strict, uint32_t dim);

// Returns: a tuple of the elements of any iterable (a tuple is returned as
// it is). The tuple cannot change while its elements are converted, whatever
// __len__ or __getitem__ of the argument claim. A non-iterable raises
// TypeError with the message "what expected".
py::tuple to_tuple(py::handle value, const char* what);

// A constraint xi - xj bound: the cell of a matrix or an entry of a
// constraint list. An integer is an encoded bound (ENCB_INF for none, else
// of a value |v| <= MAX_BOUND: OverflowError); None is no bound; a pair (bound, strict) is read by to_bound_value and
// to_strict, with a bound of None meaning no bound.
encbound_t to_cell(py::handle value);

// A point of dim coordinates, the reference clock first: integers or floats.
// Returns: true with the coordinates in ints when all are integers that fit
// in 32 bits; false otherwise, with all of them in reals (integers too large
// for a float raise OverflowError).
bool to_point(py::handle value, uint32_t dim, std::vector<int32_t>* ints, std::vector<double>* reals);

// A bound vector of an extrapolation: dim integers (None for BOUND_NONE,
// the mark of a clock without bound), entry 0 equal to 0 (ValueError);
// values below BOUND_NONE count as BOUND_NONE, values above MAX_BOUND raise
// OverflowError.
std::vector<int32_t> to_bounds(py::handle value, uint32_t dim);

// A set of clocks (an iterable of clocks, each checked by to_clock).
// Returns: the bit string of dim bits ((dim + 31) / 32 words).
std::vector<uint32_t> to_clock_bits(py::handle value, uint32_t dim);

// Clock names: None for x1, x2, ...; otherwise at least dim - 1 strings
// (ValueError when fewer, TypeError for a non-string), element k - 1
// naming clock k.
std::vector<std::string> to_names(py::handle value, uint32_t dim);

// Two operands of one binary operation: a different dimension raises
// ValueError "dimensions differ (a and b)".
void check_same_dim(uint32_t a, uint32_t b);

}  // namespace kelvo_py

#endif  // KELVO_PYTHON_CONVERT_H
