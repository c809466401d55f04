// Reading a KELVO::Matrix of KELVO::Constraint objects into a DBM.
//
// A Matrix, as the binding sees it, is an instance of KELVO::Matrix whose
// size is its number of cells and whose to_a is an Array of Constraints in
// row-major order (element i * dim + j bounds xi - xj). A Constraint has an
// Integer bound v and strict? true or false and stands for encb_make(v,
// strict) (dbm/constraints.h).
//
// Reading calls back into Ruby for every cell, so it is split in two: the
// cells are first gathered into a private buffer (read_matrix, which may
// raise), and only then is a DBM handle made from them (cells2dbm, which may
// throw and runs inside guarded()).
#ifndef KELVO_RUBY_MATRIX_CONVERT_H
#define KELVO_RUBY_MATRIX_CONVERT_H

#include <cstdint>

#include "binding.h"
#include "dbm/dbm_t.h"

namespace kelvo_ruby {

// The cells of a Matrix, tightened and closed. cells lives in a Ruby
// temporary buffer owned by the holder that read_matrix was given.
struct matrix_cells_t {
    int32_t* cells;  // dim * dim closed cells; meaningless when empty
    uint32_t dim;    // the dimension the Matrix was read with
    bool empty;      // the zone is empty
};

// Reads the Matrix value as a DBM of dimension dim:
//  1. a dimension a storage record cannot hold -> RangeError (check_record_dim);
//  2. a = value.to_a; not an Array -> TypeError "Array expected"; fewer
//     than dim * dim elements -> TypeError "KELVO::Constraint expected" (as
//     its first missing cell would give), before the buffer is made;
//  3. for k = 0 .. dim * dim - 1: e = element k of a (nil past its end); not
//     a Constraint -> TypeError "KELVO::Constraint expected"; its bound
//     read by constraint2bound (convert.h: integer conversion of e.bound,
//     value2bool of e.strict?, RangeError "bound value (v) out of range"
//     for a bound the library cannot hold);
//  4. cells of row 0 and of the diagonal above ENCB_LEQ_ZERO become
//     ENCB_LEQ_ZERO (smaller ones stay: a diagonal below it empties the zone);
//  5. dbm_close.
// holder receives the buffer's owner: keep it (a volatile local) until the
// cells are used, then pass it to release_cells. If anything raises, the
// collector frees the buffer.
// Preconditions (not checked): value is a Matrix; the caller checked its
// size against dim.
matrix_cells_t read_matrix(VALUE value, uint32_t dim, volatile VALUE* holder);

// Frees the buffer of read_matrix now rather than at the next collection.
void release_cells(volatile VALUE* holder);

// Returns: a handle on a new private record holding the cells, or the empty
// handle of the dimension for an empty zone. May throw std::bad_alloc.
dbm::dbm_t cells2dbm(const matrix_cells_t& m);

}  // namespace kelvo_ruby

#endif  // KELVO_RUBY_MATRIX_CONVERT_H
