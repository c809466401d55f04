// Freeing and updating clocks. Each operation rewrites one row and one column
// from bounds that are already tight in a closed matrix, which is why none of
// them needs a closure afterwards.
#include "dbm/update.h"

#include <cassert>
#include <cstddef>

#include "dbm/internal/cpu.h"
#include "dbm/internal/rewrite.h"

namespace {

// A finite bound b plus the non-strict bound by (the value of b shifted by
// by's, its strictness kept); anything above ENCB_MAX_FINITE stays, so an
// infinite cell never takes part in arithmetic. Plain signed arithmetic,
// as every sum of bounds (dbm/constraints.h): the callers keep the result in
// the encoded range.
inline int32_t shift(int32_t b, int32_t by) { return b <= ENCB_MAX_FINITE ? encb_add(b, by) : b; }

}  // namespace

namespace dbm {
namespace internal {

namespace {

// What a cell of clock k's row or column becomes under kRule, from the cell
// of clock src at its place.
template <Cell kRule>
inline int32_t rewritten(int32_t old, int32_t source, int32_t by) {
    if constexpr (kRule == Cell::KEEP) return old;
    if constexpr (kRule == Cell::INFINITE) return ENCB_INF;
    if constexpr (kRule == Cell::COPY) return source;
    return shift(source, by);
}

// ClockRewrite::writeFrom, inlined into the public functions below. The
// diagonal cell is written with the others, which keeps the loop plain, and
// put back at the end; no other position reads it. Position 0 stands before
// the loop, which then starts from a row that is never the first.
template <Cell kRow, Cell kCol>
KELVO_NO_VECTORIZE inline void rewriteClock(int32_t* dbm, uint32_t dim, uint32_t k, uint32_t src, int32_t value,
                                            uint32_t from) {
    const int32_t up = encb_make(value, 0), down = encb_make(-value, 0);
    int32_t* row = dbm + (size_t)k * dim;
    const int32_t* srcRow = dbm + (size_t)src * dim;
    // Position i: cell (k, i) from out, cell (src, i), and cell (i, k) from
    // in, cell (i, src).
    auto write = [&](uint32_t i, int32_t* col, int32_t out, int32_t in) {
        if constexpr (kRow != Cell::KEEP) row[i] = rewritten<kRow>(row[i], out, up);
        if constexpr (kCol != Cell::KEEP) *col = rewritten<kCol>(*col, in, down);
    };
    if (from == 0) {
        // From clock 0 both cells are cell (0, 0), ENCB_LEQ_ZERO.
        if (src == 0)
            write(0, dbm + k, ENCB_LEQ_ZERO, ENCB_LEQ_ZERO);
        else
            write(0, dbm + k, srcRow[0], dbm[src]);
        from = 1;
    }
    int32_t* rowI = dbm + (size_t)from * dim;
    for (uint32_t i = from; i < dim; ++i, rowI += dim) write(i, rowI + k, srcRow[i], rowI[src]);
    row[k] = ENCB_LEQ_ZERO;
}

}  // namespace

template <Cell kRow, Cell kCol>
uint32_t ClockRewrite<kRow, kCol>::firstChange(const int32_t* dbm) const {
    // Read into locals: the compiler cannot tell the kernel's words from the
    // matrix's cells.
    const uint32_t dim = this->dim, k = this->k, src = this->src;
    const int32_t value = this->value;
    const int32_t up = encb_make(value, 0), down = encb_make(-value, 0);
    const int32_t* row = dbm + k * dim;
    const int32_t* srcRow = dbm + src * dim;
    for (uint32_t i = 0; i < dim; ++i) {
        if (i == k) continue;
        const int32_t out = row[i], in = dbm[i * dim + k];
        if (rewritten<kRow>(out, srcRow[i], up) != out || rewritten<kCol>(in, dbm[i * dim + src], down) != in)
            return i;
    }
    return NO_CHANGE;
}

template <Cell kRow, Cell kCol>
KELVO_NO_VECTORIZE void ClockRewrite<kRow, kCol>::writeFrom(int32_t* dbm, uint32_t from) const {
    // Clock 0 as the source (xk := v, the frees) gets a loop of its own, as
    // in the public functions.
    if (src == 0)
        rewriteClock<kRow, kCol>(dbm, dim, k, 0, value, from);
    else
        rewriteClock<kRow, kCol>(dbm, dim, k, src, value, from);
}

template struct ClockRewrite<Cell::INFINITE, Cell::COPY>;
template struct ClockRewrite<Cell::INFINITE, Cell::KEEP>;
template struct ClockRewrite<Cell::KEEP, Cell::COPY>;
template struct ClockRewrite<Cell::COPY, Cell::COPY>;
template struct ClockRewrite<Cell::SHIFT, Cell::SHIFT>;

uint32_t FreeAllUp::firstChange(const int32_t* dbm) const {
    const uint32_t dim = this->dim;
    for (uint32_t i = 1; i < dim; ++i) {
        const int32_t* row = dbm + i * dim;
        for (uint32_t j = 0; j < dim; ++j)
            if (row[j] != (j == i ? ENCB_LEQ_ZERO : ENCB_INF)) return i;
    }
    return NO_CHANGE;
}

void FreeAllUp::writeFrom(int32_t* dbm, uint32_t from) const {
    const uint32_t dim = this->dim;
    for (uint32_t i = from > 1 ? from : 1; i < dim; ++i) {
        int32_t* row = dbm + i * dim;
        for (uint32_t j = 0; j < dim; ++j) row[j] = ENCB_INF;
        row[i] = ENCB_LEQ_ZERO;
    }
}

namespace {

// The first column j >= 1 (but i) of row i that dbm_freeAllDown changes, or
// 0 for none.
inline uint32_t firstLowerBoundKept(const int32_t* row, uint32_t i, uint32_t dim) {
    for (uint32_t j = 1; j < dim; ++j)
        if (j != i && row[j] != row[0]) return j;
    return 0;
}

}  // namespace

uint32_t FreeAllDown::firstChange(const int32_t* dbm) const {
    const uint32_t dim = this->dim;
    for (uint32_t i = 0; i < dim; ++i)
        if (firstLowerBoundKept(dbm + i * dim, i, dim) != 0) return i;
    return NO_CHANGE;
}

void FreeAllDown::writeFrom(int32_t* dbm, uint32_t from) const {
    const uint32_t dim = this->dim;
    // Each row is filled whole and its diagonal cell put back, which keeps
    // the fill a plain loop.
    for (uint32_t i = from; i < dim; ++i) {
        int32_t* row = dbm + i * dim;
        const int32_t upper = row[0], diagonal = row[i];
        for (uint32_t j = 1; j < dim; ++j) row[j] = upper;
        row[i] = diagonal;
    }
}

}  // namespace internal
}  // namespace dbm

using namespace dbm::internal;

KELVO_NO_VECTORIZE void dbm_freeClock(int32_t* dbm, uint32_t dim, uint32_t k) {
    rewriteClock<Cell::INFINITE, Cell::COPY>(dbm, dim, k, 0, 0, 0);
}

KELVO_NO_VECTORIZE void dbm_freeUp(int32_t* dbm, uint32_t dim, uint32_t k) {
    rewriteClock<Cell::INFINITE, Cell::KEEP>(dbm, dim, k, 0, 0, 0);
}

KELVO_NO_VECTORIZE void dbm_freeDown(int32_t* dbm, uint32_t dim, uint32_t k) {
    rewriteClock<Cell::KEEP, Cell::COPY>(dbm, dim, k, 0, 0, 0);
}

void dbm_freeAllUp(int32_t* dbm, uint32_t dim) { FreeAllUp{dim}.writeFrom(dbm, 0); }

int dbm_isFreedAllUp(const int32_t* dbm, uint32_t dim) {
    return dbm[0] == ENCB_LEQ_ZERO && FreeAllUp{dim}.firstChange(dbm) == NO_CHANGE;
}

void dbm_freeAllDown(int32_t* dbm, uint32_t dim) { FreeAllDown{dim}.writeFrom(dbm, 0); }

uint32_t dbm_testFreeAllDown(const int32_t* dbm, uint32_t dim) {
    for (uint32_t i = 0; i < dim; ++i) {
        const uint32_t j = firstLowerBoundKept(dbm + i * dim, i, dim);
        if (j != 0) return i | (j << 16);
    }
    return 0;
}

KELVO_NO_VECTORIZE void dbm_updateValue(int32_t* dbm, uint32_t dim, uint32_t k, int32_t value) {
    assert(value >= 0);
    // xk - xi <= value - xi and xi - xk <= xi - value, from the bounds of xi.
    rewriteClock<Cell::SHIFT, Cell::SHIFT>(dbm, dim, k, 0, value, 0);
}

KELVO_NO_VECTORIZE void dbm_updateClock(int32_t* dbm, uint32_t dim, uint32_t k, uint32_t src) {
    if (k != src) rewriteClock<Cell::COPY, Cell::COPY>(dbm, dim, k, src, 0, 0);
}

KELVO_NO_VECTORIZE void dbm_updateIncrement(int32_t* dbm, uint32_t dim, uint32_t k, int32_t inc) {
    assert(dbm_updateKeepsNonNegative(dbm, dim, k, inc));
    if (inc != 0) rewriteClock<Cell::SHIFT, Cell::SHIFT>(dbm, dim, k, k, inc, 0);
}

KELVO_NO_VECTORIZE void dbm_update(int32_t* dbm, uint32_t dim, uint32_t k, uint32_t src, int32_t inc) {
    assert(dbm_updateKeepsNonNegative(dbm, dim, src, inc));
    if (inc == 0)
        dbm_updateClock(dbm, dim, k, src);
    else
        rewriteClock<Cell::SHIFT, Cell::SHIFT>(dbm, dim, k, src, inc, 0);
}
