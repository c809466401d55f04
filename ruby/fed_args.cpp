#include "fed_args.h"

#include <climits>

#include "convert.h"
#include "dbm/constraints.h"
#include "dbm/fed/fed.h"
#include "fed_object.h"

namespace kelvo_ruby {

void read_operand(VALUE self, VALUE other, operand_t* op) {
    op->object = other;
    op->holder = Qfalse;
    op->cells = matrix_cells_t{nullptr, 0, true};
    op->isFed = check_Fed_Matrix(other);
    if (op->isFed) {
        check_dim(*fed_of(self), *fed_of(other));
        return;
    }
    int32_t n = call_size(other);
    uint32_t dim = fed_of(self)->getDimension();
    check_size(n, dim);
    op->cells = read_matrix(other, dim, &op->holder);
    check_same_dim(self, dim);
}

void release_operand(operand_t* op) {
    if (!op->isFed) release_cells(&op->holder);
}

target_t pair_target(VALUE self, bool changing) {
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

void check_bound_value(int32_t v, int strict) {
    bool finite = v > -BOUND_VALUE_INF && v < BOUND_VALUE_INF;
    if (!finite && !(v == BOUND_VALUE_INF && strict)) {
        rb_raise(rb_eRangeError, "bound value (%d) out of range", v);
    }
}

void* alloc_buffer(volatile VALUE* holder, size_t n, size_t size) {
    // At least one word, so that the buffer is never a null pointer.
    if (n == 0) n = 1;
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
    auto* values = static_cast<double*>(alloc_buffer(holder, *dim, sizeof(double)));
    value2doublearray(point, values, *dim);
    return values;
}

namespace {

// The bound of a constraint argument list (i, j, Constraint) or (i, j,
// bound, strict), after the indices.
encbound_t constraint_bound(int argc, VALUE* argv) {
    int32_t bound;
    int strict;
    if (RTEST(rb_obj_is_kind_of(argv[2], cConstraint))) {
        bound = value2int(rb_funcall(argv[2], BOUND_ID, 0));
        strict = value2bool(rb_funcall(argv[2], STRICT_QID, 0));
    } else {
        if (argc != 4) rb_raise(rb_eArgError, "wrong number of arguments (%d instead of 4)", argc);
        bound = value2int(argv[2]);
        strict = value2bool(argv[3]);
    }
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
    check_same_dim(self, dim);
    return constraint_make(i, j, b);
}

}  // namespace kelvo_ruby
