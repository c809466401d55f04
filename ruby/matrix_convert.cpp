#include "matrix_convert.h"

#include "convert.h"
#include "dbm/closure.h"
#include "dbm/constraints.h"

namespace kelvo_ruby {

matrix_cells_t read_matrix(VALUE value, uint32_t dim, volatile VALUE* holder) {
    check_record_dim(dim);
    VALUE a = rb_funcall(value, TO_A_ID, 0);
    if (!RB_TYPE_P(a, T_ARRAY)) rb_raise(rb_eTypeError, "Array expected");

    const size_t n = (size_t)dim * dim;
    // A short Array would fail at its first missing cell; failing before the
    // buffer is made keeps a Matrix whose size lies from costing dim * dim
    // words (gigabytes for the largest dimensions).
    if ((size_t)RARRAY_LEN(a) < n) rb_raise(rb_eTypeError, "KELVO::Constraint expected");
    auto* cells = static_cast<int32_t*>(rb_alloc_tmp_buffer(holder, (long)(n * sizeof(int32_t))));
    for (size_t k = 0; k < n; ++k) {
        VALUE e = rb_ary_entry(a, (long)k);
        if (!RTEST(rb_obj_is_kind_of(e, cConstraint))) rb_raise(rb_eTypeError, "KELVO::Constraint expected");
        cells[k] = constraint2bound(e);
    }
    RB_GC_GUARD(a);

    // A diagonal cell below ENCB_LEQ_ZERO is tested here rather than left to
    // the closure, which has no pivot to find it with in dimension 1.
    bool empty = false;
    for (uint32_t i = 0; i < dim; ++i) {
        int32_t* diagonal = cells + (size_t)i * dim + i;
        if (cells[i] > ENCB_LEQ_ZERO) cells[i] = ENCB_LEQ_ZERO;
        if (*diagonal > ENCB_LEQ_ZERO) *diagonal = ENCB_LEQ_ZERO;
        if (*diagonal < ENCB_LEQ_ZERO) empty = true;
    }
    if (!empty) empty = !dbm_close(cells, dim);
    return matrix_cells_t{cells, dim, empty};
}

void release_cells(volatile VALUE* holder) { rb_free_tmp_buffer(holder); }

dbm::dbm_t cells2dbm(const matrix_cells_t& m) {
    return m.empty ? dbm::dbm_t(m.dim) : dbm::dbm_t(m.cells, m.dim);
}

}  // namespace kelvo_ruby
