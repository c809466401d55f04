// The rewrite kernels: the operations of the function layer that dbm_t runs
// through its copy-on-write gate, each written once, in the source of the
// public functions it implements (update.cpp, delay.cpp, relax.cpp). Those
// functions are writeFrom(dbm, 0) of their kernel.
//
// A kernel states its operation as a loop over positions 0, 1, ..., each a
// set of cells whose new values it computes from the matrix as the earlier
// positions left it. It is a small value (the dimension and the operation's
// arguments) with
//   uint32_t firstChange(const int32_t* dbm) const
//       Returns: the first position at which the loop would give a cell a
//       new value, or NO_CHANGE. Reads, never writes.
//   void writeFrom(int32_t* dbm, uint32_t from) const
//       Runs the loop from position from on.
// Up to the first change the loop writes every cell as it was, so on a copy
// of a matrix writeFrom(copy, firstChange(matrix)) gives the whole
// operation's result, and a matrix for which firstChange is NO_CHANGE need
// not be copied at all. The matrices are those of the public functions
// (closed, non-empty, of dimension dim); nothing is checked.
#ifndef KELVO_DBM_INTERNAL_REWRITE_H
#define KELVO_DBM_INTERNAL_REWRITE_H

#include <cstdint>

namespace dbm {
namespace internal {

// The result of firstChange when the operation would change no cell.
constexpr uint32_t NO_CHANGE = UINT32_MAX;

// Declares the kernel NAME with the fields given (the dimension dim among
// them) and the two members, which the kernel's source defines.
#define KELVO_REWRITE_KERNEL(NAME, ...)                     \
    struct NAME {                                           \
        __VA_ARGS__;                                        \
        uint32_t firstChange(const int32_t* dbm) const;     \
        void writeFrom(int32_t* dbm, uint32_t from) const;  \
    }

// What a cell of clock k's row or column becomes (ClockRewrite).
enum class Cell {
    KEEP,      // stays as it is
    INFINITE,  // ENCB_INF
    COPY,      // the cell of clock src at the same place
    SHIFT      // that cell plus value (row) or minus value (column); infinite stays
};

// Clock k's row and column rewritten from clock src's (update.cpp): the
// frees and resets of dbm/update.h. Position i (0 .. dim - 1 but k) is the
// pair of cells (k, i), which becomes kRow of cell (src, i), and (i, k),
// which becomes kCol of cell (i, src). The diagonal cell stays.
template <Cell kRow, Cell kCol>
KELVO_REWRITE_KERNEL(ClockRewrite, uint32_t dim, k, src; int32_t value);

using FreeClock = ClockRewrite<Cell::INFINITE, Cell::COPY>;  // src 0
using FreeUp = ClockRewrite<Cell::INFINITE, Cell::KEEP>;     // src unused
using FreeDown = ClockRewrite<Cell::KEEP, Cell::COPY>;       // src 0
using CopyClock = ClockRewrite<Cell::COPY, Cell::COPY>;      // xk := x_src
using ShiftClock = ClockRewrite<Cell::SHIFT, Cell::SHIFT>;   // xk := x_src + v, src 0 for xk := v

// dbm_freeAllUp (update.cpp). Position i (1 .. dim - 1) is row i.
KELVO_REWRITE_KERNEL(FreeAllUp, uint32_t dim);

// dbm_freeAllDown (update.cpp). Position i (0 .. dim - 1) is row i.
KELVO_REWRITE_KERNEL(FreeAllDown, uint32_t dim);

// dbm_up (delay.cpp). Position i (1 .. dim - 1) is cell (i, 0).
KELVO_REWRITE_KERNEL(Up, uint32_t dim);

// dbm_down, dbm_downFrom (delay.cpp). Position j (1 .. dim - 1) is cell
// (0, j).
KELVO_REWRITE_KERNEL(Down, uint32_t dim);

// dbm_relaxUpClock (kColumn false) and dbm_relaxDownClock (kColumn true)
// (relax.cpp). Position i (0 .. dim - 1) is cell (k, i), or (i, k).
template <bool kColumn>
KELVO_REWRITE_KERNEL(RelaxClock, uint32_t dim, k);

using RelaxUp = RelaxClock<false>;
using RelaxDown = RelaxClock<true>;

// dbm_relaxAll (relax.cpp). Position c (1 .. dim * dim - 1) is cell c.
KELVO_REWRITE_KERNEL(RelaxAll, uint32_t dim);

#undef KELVO_REWRITE_KERNEL

}  // namespace internal
}  // namespace dbm

#endif  // KELVO_DBM_INTERNAL_REWRITE_H
