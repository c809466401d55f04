// Fed#formula: the federation as a Boolean formula over names, written
// with the library's constraint-text walker (dbm/constraint_text.h).
//
// It does not change the federation. After its conversions, which may run
// Ruby code, it only reads the receiver's DBMs and builds a String:
// allocation, which runs no Ruby code, so the federation stays as it was
// while it is read. Nothing with a destructor is alive meanwhile, and no
// library frame is active while a Ruby call runs (the walker returns each
// constraint before it is rendered).
#include <climits>
#include <cstdint>

#include "binding.h"

#include <ruby/encoding.h>
#include "base/bitstring.h"
#include "convert.h"
#include "dbm/constraint_text.h"
#include "dbm/fed/fed.h"
#include "fed_object.h"
#include "methods.h"

namespace kelvo_ruby {

namespace {

// The names: element k - 1 names clock k. dim > n + 1 raises ArgumentError
// "not enough variable names (dim - 1 required)".
void check_name_count(uint32_t dim, long n) {
    if ((long)dim > n + 1) rb_raise(rb_eArgError, "not enough variable names (%d required)", (int)dim - 1);
}

// Appends one constraint to text, with N(k) = names[k - 1], or "x<k>" when
// names is nil. Texts are built at their full length, whatever the length of
// the names.
void append_constraint(VALUE text, VALUE names, const dbm::constraint_text_t& c) {
    for (uint32_t k = 0; k < c.count; ++k) {
        const dbm::constraint_text_t::piece_t& p = c.pieces[k];
        switch (p.kind) {
            case dbm::constraint_text_t::CLOCK:
                if (NIL_P(names)) {
                    rb_str_cat_cstr(text, "x");
                    append_long(text, p.value);
                } else {
                    rb_str_buf_append(text, rb_ary_entry(names, (long)p.value - 1));
                }
                break;
            case dbm::constraint_text_t::NUMBER:
                append_long(text, p.value);
                break;
            case dbm::constraint_text_t::SYMBOL:
                rb_str_cat_cstr(text, p.text);
                break;
        }
    }
}

// The formula of fed over names (nil: x1, x2, ...) as a new US-ASCII String:
// each DBM's constraints joined by " & " in parentheses, the DBMs joined by
// "|"; "true" when a DBM has no constraint left, "false" without DBMs. Once
// the text passes limit characters it is cut there and ends in "...".
// The names must be checked to cover the dimension.
VALUE fed_formula(const dbm::fed_t* fed, VALUE names, long limit) {
    const uint32_t dim = fed->getDimension();
    // A growing US-ASCII String: names of any ASCII-compatible encoding
    // can be appended to it.
    VALUE text = rb_enc_associate(rb_str_buf_new(64), rb_usascii_encoding());
    bool first = true;
    volatile VALUE holder = Qfalse;
    uint32_t* bits = nullptr;
    for (const dbm::dbm_t& d : *fed) {
        if (d.isEmpty()) continue;
        if (!first) rb_str_cat_cstr(text, "|");
        first = false;
        if (!bits) {
            // Only a DBM record gets here, and its dimension fits a record,
            // so the size is far below the limit of a long.
            const size_t words = bits_words(dim * dim);
            bits = static_cast<uint32_t*>(rb_alloc_tmp_buffer(&holder, (long)(words * sizeof(uint32_t))));
        }
        const int32_t* m = d.getDBM();
        if (dbm::textConstraints(m, dim, bits) == 0) {
            rb_str_set_len(text, 0);
            rb_str_cat_cstr(text, "true");
            break;
        }
        rb_str_cat_cstr(text, "(");
        uint32_t cell = 0;
        dbm::constraint_text_t constraint;
        for (bool firstConstraint = true; dbm::nextTextConstraint(m, dim, bits, &cell, &constraint);
             firstConstraint = false) {
            if (!firstConstraint) rb_str_cat_cstr(text, " & ");
            append_constraint(text, names, constraint);
            if (RSTRING_LEN(text) > limit) break;
        }
        if (RSTRING_LEN(text) > limit) {
            rb_str_set_len(text, limit);
            rb_str_cat_cstr(text, "...");
            break;
        }
        rb_str_cat_cstr(text, ")");
    }
    if (bits) rb_free_tmp_buffer(&holder);
    if (first) rb_str_cat_cstr(text, "false");
    return text;
}

// How much of the formula inspect shows, and up to which dimension: the
// minimal constraints cost up to O(dim^3) to find, too much for a method
// that irb and failure messages call unasked.
constexpr long INSPECT_LIMIT = 240;
constexpr uint32_t INSPECT_MAX_DIM = 128;

}  // namespace

/*
 * call-seq:
 *   fed.formula(names)   -> string
 *
 * The federation as a Boolean formula over the clock names (names[k - 1]
 * names clock k): each zone as its minimal constraints, clock lower bounds of
 * 0 left out, joined by " & " in parentheses, the zones joined by "|"; "true"
 * when some zone has no constraint left, "false" for the empty federation.
 *
 * Raises TypeError "Array of String expected", ArgumentError "not enough
 * variable names (n required)", and TypeError for a name that is not a String.
 *
 *   KELVO::Fed.init(3).constrain!(1, 2, 1, true).formula(%w[x y])   # => "(x-y<1)"
 */
VALUE cFed_const_getFormula(VALUE self, VALUE namesValue) {
    fed_of(self);
    if (!RB_TYPE_P(namesValue, T_ARRAY)) rb_raise(rb_eTypeError, "Array of String expected");
    const long n = value2int(rb_funcall(namesValue, SIZE_ID, 0));
    uint32_t dim = fed_of(self)->getDimension();
    check_name_count(dim, n);
    // A private copy of the names as Strings: converting one may run code
    // that changes the Array, and the text is built after all conversions.
    VALUE names = rb_ary_new2((long)dim - 1);
    for (uint32_t k = 0; k + 1 < dim; ++k) {
        VALUE name = rb_ary_entry(namesValue, (long)k);
        StringValue(name);
        rb_ary_push(names, rb_str_new_frozen(name));
    }
    const dbm::fed_t* fed = fed_of(self);
    dim = fed->getDimension();
    check_name_count(dim, RARRAY_LEN(names));

    VALUE text = fed_formula(fed, names, LONG_MAX);
    RB_GC_GUARD(names);
    return text;
}

/*
 * call-seq:
 *   fed.inspect   -> string
 *
 * The class, the dimension, the number of zones and the formula over x1, x2,
 * ..., cut at a few hundred characters: "#<KELVO::Fed dim=3 size=1 (x1==x2)>".
 * Beyond 128 clocks the formula of a non-empty federation is left out.
 */
VALUE cFed_inspect(VALUE self) {
    const dbm::fed_t* fed = fed_of(self);
    const uint32_t dim = fed->getDimension(), size = fed->size();
    VALUE text = rb_usascii_str_new_cstr("#<");
    rb_str_buf_append(text, rb_class_path(rb_obj_class(self)));
    rb_str_cat_cstr(text, " dim=");
    append_long(text, (long)dim);
    rb_str_cat_cstr(text, " size=");
    append_long(text, (long)size);
    if (dim <= INSPECT_MAX_DIM || fed->isEmpty()) {
        rb_str_cat_cstr(text, " ");
        rb_str_buf_append(text, fed_formula(fed, Qnil, INSPECT_LIMIT));
    }
    rb_str_cat_cstr(text, ">");
    return text;
}

}  // namespace kelvo_ruby
