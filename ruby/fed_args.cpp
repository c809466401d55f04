/*
 * Reads the arguments of Fed operations and supplies the handle an operation works on. The readers
 * compare an argument's size or indices with the receiver's dimension, then convert its contents,
 * with cells and points going into buffers tied to a holder. pair_target comes last, when no more
 * Ruby code can run between taking the handle and using it.
 */
#include "fed_args.h"

#include <climits>

#include "convert.h"
#include "dbm/constraints.h"
#include "dbm/fed/fed.h"
#include "fed_object.h"

namespace kelvo_ruby {

matrix_cells_t read_receiver_matrix(VALUE self, VALUE value, volatile VALUE* holder) {
    int32_t n = call_size(value);
    uint32_t dim = fed_of(self)->getDimension();
    check_size(n, dim);
    return read_matrix(value, dim, holder);
}

void read_operand(VALUE self, VALUE other, operand_t* op) {
    op->fed = nullptr;
    op->holder = Qfalse;
    op->cells = matrix_cells_t{nullptr, 0, true};
    if (check_Fed_Matrix(other)) {
        const dbm::fed_t* fed = fed_of(self);
        op->fed = fed_of(other);
        check_dim(*fed, *op->fed);
        return;
    }
    op->cells = read_receiver_matrix(self, other, &op->holder);
    check_same_dim(self, op->cells.dim);
}

void release_operand(operand_t* op) {
    if (!op->fed) release_cells(&op->holder);
}

target_t pair_target(VALUE self, bool changing) {
    // The receiver may have passed start_pair already, but a callback run while the arguments were
    // read can have frozen it since.
    if (changing) return target_t{self, writable_fed_of(self)};
    VALUE result = fed_new_sharing(cFed, *fed_of(self));
    return target_t{result, fed_of(result)};
}

uint32_t start_pair(VALUE self, bool changing) {
    const dbm::fed_t* fed = changing ? writable_fed_of(self) : fed_of(self);
    return fed->getDimension();
}

void check_same_dim(VALUE self, uint32_t dim) {
    check_dim((int32_t)dim, (int32_t)fed_of(self)->getDimension());
}

void* alloc_buffer(volatile VALUE* holder, size_t n, size_t size) {
    // At least one word, so that the buffer is never a null pointer.
    if (n == 0) n = 1;
    // Dividing keeps the test itself from overflowing, so n * size below fits in a long.
    if (n > (size_t)LONG_MAX / size) rb_memerror();
    return rb_alloc_tmp_buffer(holder, (long)(n * size));
}

void free_buffer(volatile VALUE* holder) { rb_free_tmp_buffer(holder); }

const double* read_point(VALUE self, VALUE point, const char* typeMessage, VALUE maxValue, double* max,
                         volatile VALUE* holder, uint32_t* dim) {
    if (!RB_TYPE_P(point, T_ARRAY)) rb_raise(rb_eTypeError, "%s", typeMessage);
    int32_t n = call_size(point);
    *dim = fed_of(self)->getDimension();
    check_dim(n, (int32_t)*dim);
    if (max) *max = rb_num2dbl(maxValue);
    // n equals *dim by now, so the buffer has room for each element written, even if converting
    // one changes the receiver's dimension.
    auto* values = static_cast<double*>(alloc_buffer(holder, *dim, sizeof(double)));
    value2doublearray(point, values, *dim);
    return values;
}

namespace {

// The bound of a constraint argument list (i, j, Constraint) or (i, j,
// bound, strict), after the indices.
encbound_t constraint_bound(int argc, VALUE* argv) {
    // argv[2] exists because read_constraint has already required three arguments; argv[3] is read
    // only once argc is known to be 4.
    if (RTEST(rb_obj_is_kind_of(argv[2], cConstraint))) return constraint2bound(argv[2]);
    if (argc != 4) rb_raise(rb_eArgError, "wrong number of arguments (%d instead of 4)", argc);
    int32_t bound = value2int(argv[2]);
    int strict = value2bool(argv[3]);
    check_bound_value(bound, strict);
    return encb_make(bound, strict);
}

}  // namespace

// The constraint of a constrain! or satisfies? call: check_argc(argc, 3),
// the indices i and j (check_index, 0 allowed), then the bound.
constraint_t read_constraint(int argc, VALUE* argv, VALUE self) {
    check_argc(argc, 3);
    uint32_t dim = fed_of(self)->getDimension();
    uint32_t i = check_index(argv[0], dim);
    uint32_t j = check_index(argv[1], dim);
    encbound_t b = constraint_bound(argc, argv);
    // The indices were tested before the bound's callbacks ran: if the receiver went from
    // dimension 4 to 2 meanwhile, i = 3 would lie outside it.
    check_same_dim(self, dim);
    return constraint_make(i, j, b);
}

}  // namespace kelvo_ruby
