/*
 * Turns Ruby arguments into native integers, bounds, points and clock sets, raising a Ruby error
 * at the first value that does not fit. Integers go through value2int, so one 32-bit range rule
 * holds before a dimension, clock, index, size or bound gets its own narrower check. Results are
 * returned or written to buffers the caller owns, which may be partly filled when a later element
 * raises. No frame here holds a C++ object with a destructor, so the jump made by rb_raise skips
 * no cleanup.
 */
#include "convert.h"

#include <cmath>
#include <cstdio>

#include "base/bitstring.h"
#include "dbm/fed/fed.h"
#include "dbm/idbm.h"
#include "relation_object.h"

namespace kelvo_ruby {

int32_t value2int(VALUE v) {
    long x;
    if (RB_FIXNUM_P(v)) {
        x = RB_FIX2LONG(v);
    } else if (RB_INTEGER_TYPE_P(v)) {
        // A Bignum never fits in 32 bits where long has 64.
        rb_raise(rb_eRangeError, "integer %" PRIsVALUE " out of 32-bit range", v);
    } else {
        // Only this branch can run Ruby code (to_int). A Float is truncated, 2.9 giving 2, and nil
        // raises TypeError.
        x = rb_num2long(v);
    }
    // Tested while x is still a long: where long has 64 bits, 2147483648 is refused here instead
    // of being changed by the cast.
    if (x < INT32_MIN || x > INT32_MAX) rb_raise(rb_eRangeError, "integer %ld out of 32-bit range", x);
    return (int32_t)x;
}

uint32_t check_dim(VALUE v, uint32_t maxDim) {
    int32_t dim = value2int(v);
    if (dim < 1) rb_raise(rb_eRangeError, "minimal dimension is 1");
    if ((uint32_t)dim > maxDim) rb_raise(rb_eRangeError, "maximal dimension is %u", maxDim);
    return (uint32_t)dim;
}

void check_dim(int32_t a, int32_t b) {
    if (a != b) rb_raise(rb_eArgError, "incompatible dimensions (%d and %d)", a, b);
}

void check_dim(const dbm::fed_t& a, const dbm::fed_t& b) {
    check_dim((int32_t)a.getDimension(), (int32_t)b.getDimension());
}

void check_record_dim(uint32_t dim) {
    if (dim > dbm::DBM_MAX_DIM) rb_raise(rb_eRangeError, "maximal dimension is %u", dbm::DBM_MAX_DIM);
}

void check_size(int32_t n, uint32_t dim) {
    // The product needs 64 bits: for dim 65535 it is 4294836225, beyond both int32_t and
    // INT32_MAX.
    if ((int64_t)n != (int64_t)dim * dim) {
        rb_raise(rb_eArgError, "not a square matrix (%d instead of %u*%u)", n, dim, dim);
    }
}

uint32_t check_clock(VALUE v, uint32_t dim) {
    int32_t c = value2int(v);
    if (c == 0) rb_raise(rb_eRangeError, "reference clock (0) forbidden");
    if (c < 0) rb_raise(rb_eRangeError, "clock must be positive");
    // Negative values are already gone, so the cast to unsigned keeps the value.
    if ((uint32_t)c >= dim) rb_raise(rb_eRangeError, "clock (%d) must be < dimension (%u)", c, dim);
    return (uint32_t)c;
}

uint32_t check_index(VALUE v, uint32_t dim) {
    int32_t i = value2int(v);
    if (i < 0) rb_raise(rb_eRangeError, "index must be positive");
    if ((uint32_t)i >= dim) rb_raise(rb_eRangeError, "index (%d) must be < dimension (%u)", i, dim);
    return (uint32_t)i;
}

int value2bool(VALUE v) {
    if (v == Qtrue) return 1;
    if (v == Qfalse) return 0;
    rb_raise(rb_eTypeError, "bool expected");
}

void check_argc(int argc, int minimum) {
    if (argc < minimum) {
        rb_raise(rb_eArgError, "wrong number of arguments (%d instead of %d+)", argc, minimum);
    }
}

int32_t call_size(VALUE v) {
    int32_t n = value2int(rb_funcall(v, SIZE_ID, 0));
    if (n < 1) rb_raise(rb_eArgError, "minimum size is 1");
    return n;
}

bool check_Fed_Matrix(VALUE v) {
    if (RTEST(rb_obj_is_kind_of(v, cFed))) return true;
    if (RTEST(rb_obj_is_kind_of(v, cMatrix))) return false;
    rb_raise(rb_eTypeError, "KELVO::Matrix or KELVO::Fed expected");
}

void value2doublearray(VALUE a, double* out, uint32_t n) {
    // rb_ary_entry gives nil past the end, so an array shortened by a conversion callback ends in
    // a TypeError, not a read out of bounds.
    for (uint32_t k = 0; k < n; ++k) out[k] = rb_num2dbl(rb_ary_entry(a, (long)k));
    // The negated comparison also catches NaN, for which every ordered comparison is false.
    if (n > 0 && !(std::fabs(out[0]) <= 1e-100)) rb_raise(rb_eArgError, "first element must be zero");
}

void check_intarray(VALUE v, int32_t* out, uint32_t n) {
    if (!RB_TYPE_P(v, T_ARRAY)) rb_raise(rb_eTypeError, "Array of Fixnum expected");
    check_dim(call_size(v), (int32_t)n);
    for (uint32_t k = 0; k < n; ++k) out[k] = value2int(rb_ary_entry(v, (long)k));
    if (n > 0 && out[0] != 0) rb_raise(rb_eArgError, "first element must be zero");
}

void array2bits(VALUE v, uint32_t* bits, uint32_t dim) {
    if (!RB_TYPE_P(v, T_ARRAY)) rb_raise(rb_eTypeError, "Array of Fixnum expected");
    int32_t n = call_size(v);
    bits_clear(bits, bits_words(dim));
    for (int32_t k = 0; k < n; ++k) {
        int32_t c = value2int(rb_ary_entry(v, (long)k));
        // A clock of -1 becomes 4294967295 as unsigned and fails the same test, so bits_set only
        // gets indices inside the cleared words. A repeated clock sets its bit again without harm.
        if (c == 0 || (uint32_t)c >= dim) {
            rb_raise(rb_eArgError, "Invalid clock argument (%d). Clock must be > 0 and < %d.", c, (int)dim);
        }
        bits_set(bits, (uint32_t)c);
    }
}

void check_bound_value(int32_t v, int strict) {
    bool finite = v > -BOUND_VALUE_INF && v < BOUND_VALUE_INF;
    if (!finite && !(v == BOUND_VALUE_INF && strict)) {
        rb_raise(rb_eRangeError, "bound value (%d) out of range", v);
    }
}

encbound_t constraint2bound(VALUE c) {
    int32_t bound = value2int(rb_funcall(c, BOUND_ID, 0));
    int strict = value2bool(rb_funcall(c, STRICT_QID, 0));
    check_bound_value(bound, strict);
    return encb_make(bound, strict);
}

uint32_t check_relation(VALUE v) {
    if (RTEST(rb_obj_is_kind_of(v, cRelation))) return value2relation(v);
    int32_t code = value2int(v);
    // One unsigned comparison covers both ends: -1 turns into 4294967295, which is above 3.
    if ((uint32_t)code > 3) rb_raise(rb_eRangeError, "integer must be between 0 and 3");
    return (uint32_t)code;
}

void append_long(VALUE str, long value) {
    // The longest 64-bit value, -9223372036854775808, takes 20 characters and a terminator, so 24
    // bytes suffice.
    char buffer[24];
    snprintf(buffer, sizeof buffer, "%ld", value);
    rb_str_cat_cstr(str, buffer);
}

}  // namespace kelvo_ruby
