// Argument reading shared by the Fed operations: the second operand (a Fed
// or a Matrix), the handle an operation works on (the receiver's own, or a
// new Fed sharing its federation), bound values, clock sets, bound vectors
// and points.
//
// Every reader may call back into Ruby (size, to_a, bound, strict?, to_int,
// to_f), and such code may change or freeze the receiver. The readers take
// the receiver's dimension when they need it and callers check it again,
// with check_same_dim, once every argument is read; only then do they take
// the target and run library code (inside guarded()).
#ifndef KELVO_RUBY_FED_ARGS_H
#define KELVO_RUBY_FED_ARGS_H

#include <cstdint>

#include "binding.h"
#include "dbm/constraints.h"
#include "matrix_convert.h"

namespace dbm {
class fed_t;
}

namespace kelvo_ruby {

// The second operand of a binary operation, read by read_operand.
struct operand_t {
    dbm::fed_t* fed;        // a Fed's federation; null for a Matrix
    matrix_cells_t cells;   // the Matrix's cells (fed null)
    volatile VALUE holder;  // owner of the cells' buffer
};

// Reads the Matrix value as a zone of the receiver's dimension: n =
// call_size(value); the receiver's dimension, read after that call (which
// may change it); check_size(n, dim); read_matrix(value, dim, holder).
// Reading the cells runs Ruby code too: the caller checks the receiver's
// dimension again against the result's dim.
// Preconditions (not checked): value is a Matrix.
matrix_cells_t read_receiver_matrix(VALUE self, VALUE value, volatile VALUE* holder);

// Reads other as the second operand of an operation on the receiver self:
// check_Fed_Matrix (TypeError "KELVO::Matrix or KELVO::Fed expected"); a
// Fed: check_dim of the receiver against it; a Matrix: read_receiver_matrix,
// and the receiver's dimension checked again (ArgumentError "incompatible
// dimensions").
// op must stay on the caller's stack (the collector finds the buffer's
// owner there) until release_operand.
void read_operand(VALUE self, VALUE other, operand_t* op);

// Frees the buffer of a Matrix operand now (nothing for a Fed).
void release_operand(operand_t* op);

// The handle a pair's operation works on and what the method returns.
struct target_t {
    VALUE result;     // the receiver (changing form) or the new Fed
    dbm::fed_t* fed;  // the handle to change
};

// Changing form: the receiver's own handle (FrozenError when frozen); the
// constant form: a new Fed of class KELVO::Fed sharing the receiver's
// federation. Call it after every argument is read.
target_t pair_target(VALUE self, bool changing);

// The receiver's dimension at the start of a method; for the changing form
// a frozen receiver raises FrozenError first.
uint32_t start_pair(VALUE self, bool changing);

// The receiver's dimension is no longer dim (a callback changed it) ->
// ArgumentError "incompatible dimensions (dim and current)".
void check_same_dim(VALUE self, uint32_t dim);

// A Ruby temporary buffer of n words of size bytes each, owned by holder
// (freed by the collector if a raise skips free_buffer). n may be 0.
void* alloc_buffer(volatile VALUE* holder, size_t n, size_t size);
void free_buffer(volatile VALUE* holder);

// A point argument for an operation on self: not an Array -> TypeError
// typeMessage; n = call_size; check_dim(n, receiver's dimension); then
// value2doublearray into a buffer of n doubles owned by holder (the first
// element must be zero within 1e-100). When max is not null, *max =
// rb_num2dbl(maxValue) between the size check and the elements.
// Returns: the n doubles. The caller checks the dimension again.
const double* read_point(VALUE self, VALUE point, const char* typeMessage, VALUE maxValue, double* max,
                         volatile VALUE* holder, uint32_t* dim);

// The constraint of a constrain! or satisfies? call, arguments (i, j,
// Constraint) or (i, j, bound, strict): check_argc(argc, 3); i and j by
// check_index (0 allowed) against the receiver's dimension; a Constraint
// gives its bound (integer conversion) and strict? (value2bool), and further
// arguments are ignored; otherwise argc != 4 -> ArgumentError "wrong number
// of arguments (argc instead of 4)", then the bound (integer conversion) and
// the strictness (value2bool); check_bound_value (convert.h); the
// receiver's dimension checked again.
constraint_t read_constraint(int argc, VALUE* argv, VALUE self);

}  // namespace kelvo_ruby

#endif  // KELVO_RUBY_FED_ARGS_H
