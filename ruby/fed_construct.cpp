// Making a KELVO::Fed and reading it back: the constructors, initialize with
// its argument forms, to_s and to_a, and the simple queries and resets.
#include <climits>
#include <cmath>

#include "binding.h"
#include "boundary.h"
#include "convert.h"
#include "dbm/fed/fed.h"
#include "fed_args.h"
#include "fed_object.h"
#include "fed_pair.h"
#include "matrix_convert.h"
#include "methods.h"

namespace kelvo_ruby {

namespace {

// Returns: the square root of n truncated towards zero (n >= 1).
uint32_t truncated_root(int32_t n) {
    auto r = (uint32_t)std::sqrt((double)n);
    while ((uint64_t)r * r > (uint64_t)n) --r;
    while ((uint64_t)(r + 1) * (r + 1) <= (uint64_t)n) ++r;
    return r;
}

// Unites the Matrix value into the receiver's federation: value not a
// Matrix -> TypeError "KELVO::Matrix expected"; read_receiver_matrix; the
// receiver unwrapped for a change again (a callback may have frozen it) and
// its dimension checked again; the DBM is united with operator|=.
void add_matrix(VALUE self, VALUE value) {
    if (!RTEST(rb_obj_is_kind_of(value, cMatrix))) rb_raise(rb_eTypeError, "KELVO::Matrix expected");
    volatile VALUE holder = Qfalse;
    matrix_cells_t m = read_receiver_matrix(self, value, &holder);
    dbm::fed_t* fed = writable_fed_of(self);
    check_same_dim(self, m.dim);
    guarded([&] { *fed |= cells2dbm(m); });
    release_cells(&holder);
}

// A copy of the cells of every DBM of a federation, in list order, in a
// buffer of its own, so that building Ruby objects from them cannot be
// disturbed by code that changes the federation meanwhile.
struct snapshot_t {
    const int32_t* cells;  // count * dim * dim cells, DBM after DBM
    uint32_t count;        // DBMs with a record
    uint32_t dim;
    uint32_t listSize;     // the federation's size()
};

snapshot_t take_snapshot(VALUE self, volatile VALUE* holder) {
    const dbm::fed_t* fed = fed_of(self);
    uint32_t count = 0;
    for (const dbm::dbm_t& d : *fed) count += d.isEmpty() ? 0 : 1;
    const uint32_t dim = fed->getDimension();
    const size_t perDBM = (size_t)dim * dim;
    if (count > 0 && perDBM > (size_t)LONG_MAX / sizeof(int32_t) / count) rb_memerror();
    int32_t* cells = nullptr;
    if (count > 0) {
        // The allocation may collect garbage but runs no Ruby code, so the
        // federation is as it was counted.
        cells = static_cast<int32_t*>(rb_alloc_tmp_buffer(holder, (long)(count * perDBM * sizeof(int32_t))));
        int32_t* out = cells;
        for (const dbm::dbm_t& d : *fed) {
            if (d.isEmpty()) continue;
            d.copyTo(out, dim);
            out += perDBM;
        }
    }
    return snapshot_t{cells, count, dim, fed->size()};
}

}  // namespace

/*
 * call-seq:
 *   KELVO::Fed.new(dim, *matrices)     -> fed
 *   KELVO::Fed.new(matrix, *matrices)  -> fed
 *   KELVO::Fed.new(fed)                -> fed
 *
 * A new Fed of the receiver's class, the union of the zones given: a
 * dimension (the empty federation of it) or a first KELVO::Matrix (whose
 * size gives the dimension), then any number of further Matrices or Arrays
 * of Matrices of that dimension (nil arguments are skipped). A single Fed
 * argument makes the new Fed share that Fed's federation.
 *
 * Raises ArgumentError for no argument, RangeError for a bad dimension,
 * ArgumentError "not a square matrix (n instead of d*d)" for a Matrix of
 * another size and TypeError "KELVO::Matrix expected" for anything else
 * (Matrices before the failing one stay added).
 *
 *   KELVO::Fed.new(KELVO::Matrix.new(2, [1, 0, 4, false])).formula(["x"])   # => "(x<=4)"
 */
VALUE cFed_new(int argc, VALUE* argv, VALUE klass) { return rb_class_new_instance(argc, argv, klass); }

/*
 * call-seq:
 *   KELVO::Fed.zero(dim)   -> fed
 *
 * The Fed of the one valuation where every clock is 0. Raises RangeError
 * "minimal dimension is 1" or "maximal dimension is 32767" (the largest
 * dimension of a stored zone).
 *
 *   KELVO::Fed.zero(3).formula(%w[x y])   # => "(x==y & y==0)"
 */
VALUE cFed_zero(VALUE, VALUE dim) {
    return run_new(dim, [](dbm::fed_t& f) { f.setZero(); });
}

/*
 * call-seq:
 *   KELVO::Fed.init(dim)   -> fed
 *
 * The Fed of every valuation (every clock any non-negative value). Errors as
 * for Fed.zero.
 *
 *   KELVO::Fed.init(3).formula(%w[x y])   # => "true"
 */
VALUE cFed_init(VALUE, VALUE dim) {
    return run_new(dim, [](dbm::fed_t& f) { f.setInit(); });
}

/*
 * call-seq:
 *   fed.send(:initialize, *args)   -> fed
 *
 * The work of Fed.new on an allocated Fed, with the same arguments and
 * errors. FrozenError when the receiver is frozen.
 */
VALUE cFed_initialize(int argc, VALUE* argv, VALUE self) {
    writable_fed_of(self);
    if (argc == 1 && RTEST(rb_obj_is_kind_of(argv[0], cFed))) return cFed_initialize_copy(self, argv[0]);
    check_argc(argc, 1);

    VALUE first = argv[0];
    if (RTEST(rb_obj_is_kind_of(first, cMatrix))) {
        int32_t n = call_size(first);
        uint32_t dim = truncated_root(n);
        check_size(n, dim);
        volatile VALUE holder = Qfalse;
        matrix_cells_t m = read_matrix(first, dim, &holder);
        // The conversions may have run code that froze the receiver.
        dbm::fed_t* fed = writable_fed_of(self);
        guarded([&] {
            fed->setDimension(dim);
            *fed |= cells2dbm(m);
        });
        release_cells(&holder);
    } else {
        uint32_t dim = check_dim(first);
        dbm::fed_t* fed = writable_fed_of(self);
        guarded([&] { fed->setDimension(dim); });
    }

    for (int k = 1; k < argc; ++k) {
        VALUE arg = argv[k];
        if (NIL_P(arg)) continue;
        if (!RB_TYPE_P(arg, T_ARRAY)) {
            add_matrix(self, arg);
            continue;
        }
        int32_t count = value2int(rb_funcall(arg, SIZE_ID, 0));
        for (int32_t e = 0; e < count; ++e) add_matrix(self, rb_ary_entry(arg, e));
    }
    return self;
}

/*
 * call-seq:
 *   fed.to_s   -> string
 *
 * The zones as matrices of bounds, one row per line, cells "<=c", "<c" or
 * "<INF" each after a tab, every line ending in a blank and a backslash.
 * Fed#formula writes the same set as constraints over named clocks.
 *
 *   KELVO::Fed.new(2).to_s    # => "Fed(2) {}"
 *   KELVO::Fed.init(2).to_s   # => "Fed(2) { matrix\\\n\t<=0\t<=0 \\\n\t<INF\t<=0 \\\n}"
 */
VALUE cFed_tos(VALUE self) {
    volatile VALUE holder = Qfalse;
    snapshot_t s = take_snapshot(self, &holder);
    const bool several = s.listSize > 1;
    VALUE str = rb_str_new_cstr("Fed(");
    append_long(str, (long)s.dim);
    rb_str_cat_cstr(str, several ? ") {[\n" : ") {");
    const int32_t* cell = s.cells;
    for (uint32_t k = 0; k < s.count; ++k) {
        rb_str_cat_cstr(str, k == 0 ? " matrix\\\n" : ",matrix\\\n");
        for (uint32_t i = 0; i < s.dim; ++i) {
            for (uint32_t j = 0; j < s.dim; ++j, ++cell) {
                if (*cell == ENCB_INF) {
                    rb_str_cat_cstr(str, "\t<INF");
                } else {
                    rb_str_cat_cstr(str, encb_isStrict(*cell) ? "\t<" : "\t<=");
                    append_long(str, encb_value(*cell));
                }
            }
            rb_str_cat_cstr(str, " \\\n");
        }
    }
    rb_str_cat_cstr(str, several ? "]}" : "}");
    if (s.count > 0) release_cells(&holder);
    return str;
}

/*
 * call-seq:
 *   fed.to_a   -> array of KELVO::Matrix
 *
 * The zones, each as a KELVO::Matrix of KELVO::Constraint objects (closed:
 * every cell as tight as the others allow). KELVO::Fed.new(dim, fed.to_a)
 * gives the federation back.
 */
VALUE cFed_toa(VALUE self) {
    volatile VALUE holder = Qfalse;
    snapshot_t s = take_snapshot(self, &holder);
    const long perDBM = (long)s.dim * s.dim;
    VALUE result = rb_ary_new2(s.count);
    const int32_t* cell = s.cells;
    for (uint32_t k = 0; k < s.count; ++k) {
        VALUE cells = rb_ary_new2(perDBM);
        for (long c = 0; c < perDBM; ++c, ++cell) {
            VALUE bound = INT2FIX(encb_value(*cell));
            VALUE strict = encb_isStrict(*cell) ? Qtrue : Qfalse;
            rb_ary_push(cells, rb_funcall(cConstraint, NEW_ID, 2, bound, strict));
        }
        rb_ary_push(result, rb_funcall(cMatrix, NEW_ID, 1, cells));
    }
    if (s.count > 0) release_cells(&holder);
    return result;
}

/*
 * call-seq:
 *   fed.size   -> integer
 *
 * The number of zones in the federation's list (not a measure of the set:
 * the same valuations may be split in several ways).
 */
VALUE cFed_size(VALUE self) { return UINT2NUM(fed_of(self)->size()); }

/*
 * call-seq:
 *   fed.dim   -> integer
 *
 * The dimension: the number of clocks, the reference clock 0 included.
 */
VALUE cFed_getDimension(VALUE self) { return UINT2NUM(fed_of(self)->getDimension()); }

/*
 * call-seq:
 *   fed.set_dim!(dim)   -> fed
 *
 * Makes the receiver the empty federation of dimension dim, even when dim is
 * its dimension already. Raises RangeError "minimal dimension is 1" or
 * "maximal dimension is 65535" (no zone is stored, so the limit is that of
 * Fed.new); FrozenError when the receiver is frozen.
 */
VALUE cFed_setDimension(VALUE self, VALUE dimValue) {
    uint32_t dim = check_dim(dimValue);
    return run_pair(self, true, [dim](dbm::fed_t& f) { f.setDimension(dim); });
}

/*
 * call-seq:
 *   fed.copy   -> new_fed
 *
 * A new KELVO::Fed holding the receiver's federation. Nothing is copied until
 * one of the two changes, so copies are cheap. dup and clone do the same.
 */
VALUE cFed_copy(VALUE self) { return fed_new_sharing(cFed, *fed_of(self)); }

/*
 * call-seq:
 *   fed.empty?   -> true or false
 *
 * Whether the federation holds no zone (and so no valuation).
 */
VALUE cFed_isEmpty(VALUE self) { return fed_of(self)->isEmpty() ? Qtrue : Qfalse; }

/*
 * call-seq:
 *   fed.empty!   -> fed
 *
 * Removes every zone; the dimension stays. FrozenError when the receiver is
 * frozen.
 */
VALUE cFed_setEmpty(VALUE self) {
    return run_pair(self, true, [](dbm::fed_t& f) { f.setEmpty(); });
}

/*
 * call-seq:
 *   fed.intern!   -> fed
 *
 * Shares each zone's storage with every equal zone interned before, which
 * saves memory for federations kept long (a passed list, say). Changes no
 * valuation. FrozenError when the receiver is frozen.
 */
VALUE cFed_intern(VALUE self) {
    return run_pair(self, true, [](dbm::fed_t& f) { f.intern(); });
}

/*
 * call-seq:
 *   fed.zero!   -> fed
 *
 * Makes the receiver Fed.zero of its dimension. FrozenError when the
 * receiver is frozen.
 */
VALUE cFed_setZero(VALUE self) {
    check_record_dim(start_pair(self, true));
    return run_pair(self, true, [](dbm::fed_t& f) { f.setZero(); });
}

/*
 * call-seq:
 *   fed.init!   -> fed
 *
 * Makes the receiver Fed.init of its dimension. FrozenError when the
 * receiver is frozen.
 */
VALUE cFed_setInit(VALUE self) {
    check_record_dim(start_pair(self, true));
    return run_pair(self, true, [](dbm::fed_t& f) { f.setInit(); });
}

}  // namespace kelvo_ruby
