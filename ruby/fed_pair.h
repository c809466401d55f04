// Running a Fed operation once its arguments are read: the templates shared
// by the files of the Fed methods. A pair's two functions, cFed_const_<name>
// (a new Fed) and cFed_self_<name> (the receiver), each pass `changing`
// false or true to the same runner.
#ifndef KELVO_RUBY_FED_PAIR_H
#define KELVO_RUBY_FED_PAIR_H

#include <cstdint>
#include <type_traits>

#include "binding.h"
#include "boundary.h"
#include "convert.h"
#include "dbm/fed/fed.h"
#include "fed_args.h"
#include "fed_object.h"

namespace kelvo_ruby {

// Applies op to the target of the pair (pair_target) and returns the
// method's result. Every argument must have been read.
template <typename Op>
VALUE run_pair(VALUE self, bool changing, Op&& op) {
    target_t t = pair_target(self, changing);
    dbm::fed_t* fed = t.fed;
    guarded([&] { op(*fed); });
    return t.result;
}

// Runs op(fed, x) inside guarded(), x being the operand's federation or a
// temporary DBM holding the Matrix's cells (released before guarded()
// returns), then frees the Matrix's buffer.
template <typename Op>
void guarded_operand(dbm::fed_t& fed, operand_t* operand, Op&& op) {
    dbm::fed_t* other = operand->fed;
    const matrix_cells_t& cells = operand->cells;
    guarded([&] {
        if (other) {
            op(fed, *other);
        } else {
            const dbm::dbm_t d = cells2dbm(cells);
            op(fed, d);
        }
    });
    release_operand(operand);
}

// Runs op(target, operand) on the target of the pair with the operand read
// by read_operand. An operand that is the target's own handle object is
// passed as a copy of the handle, so that no operation sees its argument
// change under it.
template <typename Op>
VALUE run_operand(VALUE self, bool changing, VALUE other, Op&& op) {
    start_pair(self, changing);
    operand_t operand;
    read_operand(self, other, &operand);
    target_t t = pair_target(self, changing);
    guarded_operand(*t.fed, &operand, [&](dbm::fed_t& f, const auto& x) {
        if constexpr (std::is_same<std::decay_t<decltype(x)>, dbm::fed_t>::value) {
            if (&x == &f) {
                const dbm::fed_t copy(x);
                op(f, copy);
                return;
            }
        }
        op(f, x);
    });
    return t.result;
}

// Reads the point argument (read_point with typeMessage; unless maxValue is
// Qundef, also the bound max, else max is 0), checks the receiver's
// dimension again and runs query(federation, point, dim, max) inside
// guarded(), then frees the point's buffer.
template <typename Query>
void run_point(VALUE self, VALUE point, const char* typeMessage, VALUE maxValue, Query&& query) {
    volatile VALUE holder = Qfalse;
    uint32_t dim;
    double max = 0.0;
    const double* p =
        read_point(self, point, typeMessage, maxValue, maxValue == Qundef ? nullptr : &max, &holder, &dim);
    check_same_dim(self, dim);
    const dbm::fed_t* fed = fed_of(self);
    guarded([&] { query(*fed, p, dim, max); });
    free_buffer(&holder);
}

// A new KELVO::Fed of the dimension argument dimValue (check_dim up to the
// dimension of a stored zone, dbm::DBM_MAX_DIM) holding an empty federation,
// to which op is applied.
// Returns: the new Fed.
template <typename Op>
VALUE run_new(VALUE dimValue, Op&& op) {
    const uint32_t dim = check_dim(dimValue, dbm::DBM_MAX_DIM);
    VALUE obj = fed_new_empty(cFed, dim);
    dbm::fed_t* fed = fed_of(obj);
    guarded([&] { op(*fed); });
    return obj;
}

}  // namespace kelvo_ruby

#endif  // KELVO_RUBY_FED_PAIR_H
