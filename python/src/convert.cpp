/*
 * Range-checks Python arguments and narrows them to 32-bit integers, encoded bounds, coordinates,
 * bit strings and names. Integers pass through to_integer, which yields 64 bits and an overflow
 * flag; the callers apply their own limits to that and cast only afterwards, so no cast loses bits
 * unnoticed. Sequences are first turned into a tuple by to_tuple, checked for length where dim
 * fixes it, and then converted element by element. Failures leave by a C++ throw with the Python
 * error captured, so a caller that gets a result needs no further error check.
 */
#include "convert.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <climits>
#include <cstring>

#include "dbm/idbm.h"

namespace kelvo_py {

// Formats into a fixed buffer, so a message longer than 255 characters is cut short. The Python
// error has to be set before the throw, because error_already_set picks up the pending error when
// it is constructed.
void raise(PyObject* type, const char* format, ...) {
    char message[256];
    va_list args;
    va_start(args, format);
    std::vsnprintf(message, sizeof message, format, args);
    va_end(args);
    PyErr_SetString(type, message);
    throw py::error_already_set();
}

long long to_integer(py::handle value, bool* overflow) {
    PyObject* o = value.ptr();
    // Tested before PyNumber_Index, since a float subclass that defines __index__ would otherwise
    // be accepted.
    if (PyFloat_Check(o)) raise(PyExc_TypeError, "integer expected, got float");
    PyObject* index = PyNumber_Index(o);
    if (!index) throw py::error_already_set();
    int over = 0;
    long long v = PyLong_AsLongLongAndOverflow(index, &over);
    Py_DECREF(index);
    // -1 is also a legitimate value, so only a pending Python error marks a failure. An overflow
    // sets no error and is reported through over instead.
    if (v == -1 && PyErr_Occurred()) throw py::error_already_set();
    *overflow = over != 0;
    // Saturated, so that range checks on the result still see the sign.
    if (over) return over > 0 ? LLONG_MAX : LLONG_MIN;
    return v;
}

// Looks only at the type and converts nothing, so the number may still be too large for 64 bits;
// callers learn that from to_integer.
bool is_integer(py::handle value) {
    PyObject* o = value.ptr();
    return PyLong_Check(o) || (!PyFloat_Check(o) && PyIndex_Check(o) && !PySequence_Check(o));
}

uint32_t to_dim(py::handle value) {
    bool overflow;
    long long d = to_integer(value, &overflow);
    if (overflow || d < 1 || d > (long long)dbm::DBM_MAX_DIM) {
        raise(PyExc_ValueError, "dimension must be between 1 and %u", dbm::DBM_MAX_DIM);
    }
    return (uint32_t)d;
}

uint32_t to_clock(py::handle value, uint32_t dim) {
    bool overflow;
    long long c = to_integer(value, &overflow);
    if (overflow || c < 1 || c >= (long long)dim) {
        // With dim 1 every value fails the test above, and the general message would read "between
        // 1 and 0".
        if (dim < 2) raise(PyExc_ValueError, "a zone of dimension 1 has no clock");
        raise(PyExc_ValueError, "clock must be between 1 and %u", dim - 1);
    }
    return (uint32_t)c;
}

uint32_t to_index(py::handle value, uint32_t dim) {
    bool overflow;
    long long i = to_integer(value, &overflow);
    if (overflow || i < 0 || i >= (long long)dim) raise(PyExc_ValueError, "index must be between 0 and %u", dim - 1);
    return (uint32_t)i;
}

int32_t to_bound_value(py::handle value) {
    bool overflow;
    long long v = to_integer(value, &overflow);
    if (overflow || v < -(long long)MAX_BOUND || v > (long long)MAX_BOUND) {
        raise(PyExc_OverflowError, "bound value out of range (|v| <= %d)", (int)MAX_BOUND);
    }
    return (int32_t)v;
}

bool to_strict(py::handle value) {
    PyObject* o = value.ptr();
    if (PyBool_Check(o)) return o == Py_True;
    // numpy's bool has no __index__; it is recognised by its type's name and
    // module, without importing numpy.
    PyTypeObject* t = Py_TYPE(o);
    // NumPy has used both spellings as the type's name, so both are compared.
    if (std::strcmp(t->tp_name, "numpy.bool_") == 0 || std::strcmp(t->tp_name, "numpy.bool") == 0) {
        int truth = PyObject_IsTrue(o);
        if (truth < 0) throw py::error_already_set();
        return truth != 0;
    }
    if (PyFloat_Check(o) || !PyIndex_Check(o)) raise(PyExc_TypeError, "strict must be a bool");
    bool overflow;
    long long v = to_integer(value, &overflow);
    if (overflow || (v != 0 && v != 1)) raise(PyExc_ValueError, "strict must be a bool, 0 or 1");
    return v == 1;
}

// Each argument is converted in its own statement because C++ leaves the evaluation order of call
// arguments open. When several are bad, the first in this order decides the exception, and equal
// indices are reported only once all four are valid.
constraint_t to_constraint(py::handle i, py::handle j, py::handle bound, py::handle strict, uint32_t dim) {
    const uint32_t ci = to_index(i, dim);
    const uint32_t cj = to_index(j, dim);
    const int32_t v = to_bound_value(bound);
    const bool s = to_strict(strict);
    if (ci == cj) raise(PyExc_ValueError, "a constraint needs two different indices");
    return constraint_make(ci, cj, encb_make(v, s));
}

py::tuple to_tuple(py::handle value, const char* what) {
    PyObject* o = value.ptr();
    if (PyTuple_Check(o)) return py::reinterpret_borrow<py::tuple>(o);
    // Strings and bytes are iterable too, but would fall apart into characters or byte values, so
    // they are refused by name. An object with only __getitem__ still passes through
    // PySequence_Check.
    if (PyUnicode_Check(o) || PyBytes_Check(o) || !(PySequence_Check(o) || PyIter_Check(o) ||
                                                   Py_TYPE(o)->tp_iter != nullptr)) {
        raise(PyExc_TypeError, "%s expected, got %s", what, Py_TYPE(o)->tp_name);
    }
    PyObject* t = PySequence_Tuple(o);
    if (!t) throw py::error_already_set();
    // PySequence_Tuple returns a new reference, which is stolen here; the tuple passed in by the
    // caller is only borrowed above, so it gets a reference of its own.
    return py::reinterpret_steal<py::tuple>(t);
}

encbound_t to_cell(py::handle value) {
    PyObject* o = value.ptr();
    if (o == Py_None) return ENCB_INF;
    if (is_integer(value)) {
        bool overflow;
        long long b = to_integer(value, &overflow);
        // The 32-bit test comes first so that the cast below is exact. ENCB_INF is exempt from the
        // MAX_BOUND test; for other cells the shift drops the lowest bit and leaves the value, so
        // 11 is checked as 5 and -5 as -3.
        if (overflow || b < INT32_MIN || b > INT32_MAX ||
            (b != ENCB_INF && (b >> 1 < -(long long)MAX_BOUND || b >> 1 > (long long)MAX_BOUND))) {
            raise(PyExc_OverflowError, "encoded bound out of range");
        }
        return (encbound_t)b;
    }
    py::tuple pair = to_tuple(value, "an encoded bound, None or a (bound, strict) pair");
    if (pair.size() != 2) raise(PyExc_ValueError, "a (bound, strict) pair has two elements");
    // Converted before the bound is looked at, so a pair such as (None, 2) still raises for its
    // second element.
    const bool strict = to_strict(pair[1]);
    if (pair[0].is_none()) return ENCB_INF;
    return encb_make(to_bound_value(pair[0]), strict);
}

// Fills both vectors while the coordinates are 32-bit integers; any other coordinate goes to reals
// alone. For (0, 3, 2.5) reals holds 0, 3, 2.5 but ints holds 0, 3, 0, so ints is usable only when
// the result is true.
bool to_point(py::handle value, uint32_t dim, std::vector<int32_t>* ints, std::vector<double>* reals) {
    py::tuple t = to_tuple(value, "a sequence of numbers");
    if (t.size() != dim) raise(PyExc_ValueError, "a point has %u coordinates, got %zu", dim, t.size());
    ints->assign(dim, 0);
    reals->assign(dim, 0.0);
    bool allInts = true;
    for (uint32_t k = 0; k < dim; ++k) {
        PyObject* o = t[k].ptr();
        if (is_integer(t[k])) {
            bool overflow;
            long long v = to_integer(t[k], &overflow);
            if (!overflow && v >= INT32_MIN && v <= INT32_MAX) {
                (*ints)[k] = (int32_t)v;
                (*reals)[k] = (double)v;
                continue;
            }
            allInts = false;
            // Integers beyond 32 bits are converted from the Python object rather than from v,
            // which is saturated when they exceed 64 bits too. PyLong_AsDouble needs a real int,
            // hence PyNumber_Index first.
            PyObject* index = PyNumber_Index(o);
            if (!index) throw py::error_already_set();
            double d = PyLong_AsDouble(index);
            Py_DECREF(index);
            if (d == -1.0 && PyErr_Occurred()) throw py::error_already_set();
            (*reals)[k] = d;
        } else {
            allInts = false;
            double d = PyFloat_AsDouble(o);
            if (d == -1.0 && PyErr_Occurred()) throw py::error_already_set();
            (*reals)[k] = d;
        }
    }
    return allInts;
}

std::vector<int32_t> to_bounds(py::handle value, uint32_t dim) {
    py::tuple t = to_tuple(value, "a sequence of bounds");
    if (t.size() != dim) raise(PyExc_ValueError, "a bound vector has %u entries, got %zu", dim, t.size());
    std::vector<int32_t> bounds(dim, BOUND_NONE);
    for (uint32_t k = 0; k < dim; ++k) {
        if (t[k].is_none()) continue;
        bool overflow;
        long long v = to_integer(t[k], &overflow);
        // The sign of the saturated v separates the two overflows: 2**70 is an error, while -2**70
        // passes and becomes BOUND_NONE below.
        if ((overflow && v > 0) || v > (long long)MAX_BOUND) {
            raise(PyExc_OverflowError, "clock bound out of range (<= %d)", (int)MAX_BOUND);
        }
        bounds[k] = overflow || v < (long long)BOUND_NONE ? BOUND_NONE : (int32_t)v;
    }
    // Checked after the loop, on the converted value, so an error in a later entry is reported
    // before this one.
    if (bounds[0] != 0) raise(PyExc_ValueError, "the bound of the reference clock (entry 0) must be 0");
    return bounds;
}

// Clock c is bit c % 32 of word c / 32: with dim 40 there are two words, and clock 35 is bit 3 of
// word 1. Duplicates set the same bit again, an empty iterable gives all-zero words, and bit 0
// stays clear because to_clock refuses 0.
std::vector<uint32_t> to_clock_bits(py::handle value, uint32_t dim) {
    py::tuple t = to_tuple(value, "a sequence of clocks");
    std::vector<uint32_t> bits((dim + 31) / 32, 0);
    for (size_t k = 0; k < t.size(); ++k) {
        uint32_t c = to_clock(t[k], dim);
        bits[c / 32] |= 1u << (c % 32);
    }
    return bits;
}

std::vector<std::string> to_names(py::handle value, uint32_t dim) {
    std::vector<std::string> names;
    if (value.is_none()) {
        for (uint32_t k = 1; k < dim; ++k) names.push_back("x" + std::to_string(k));
        return names;
    }
    py::tuple t = to_tuple(value, "a sequence of clock names");
    // Written as size + 1 < dim to avoid subtracting from unsigned numbers. Names beyond the first
    // dim - 1 are ignored, without a check of their type.
    if (t.size() + 1 < dim) raise(PyExc_ValueError, "%u clock names needed, got %zu", dim - 1, t.size());
    for (uint32_t k = 0; k + 1 < dim; ++k) {
        PyObject* o = t[k].ptr();
        if (!PyUnicode_Check(o)) raise(PyExc_TypeError, "clock names must be str, got %s", Py_TYPE(o)->tp_name);
        Py_ssize_t n;
        // The UTF-8 buffer belongs to the str object, so it is copied into names; passing the
        // length keeps embedded NUL characters.
        const char* s = PyUnicode_AsUTF8AndSize(o, &n);
        if (!s) throw py::error_already_set();
        names.emplace_back(s, (size_t)n);
    }
    return names;
}

void check_same_dim(uint32_t a, uint32_t b) {
    if (a != b) raise(PyExc_ValueError, "dimensions differ (%u and %u)", a, b);
}

}  // namespace kelvo_py
