// Freeing and updating clocks. Each operation rewrites one row and one column
// from bounds that are already tight in a closed matrix, which is why none of
// them needs a closure afterwards.
#include "dbm/update.h"

#include <cassert>

#include "dbm/internal/rewrite.h"

namespace {

// The largest finite encoded bound; the shifts below leave anything above it
// as it is, so an infinite cell never takes part in arithmetic.
constexpr int32_t kMaxFinite = 0x7FFFFFFD;

// Shifts a finite bound by delta (already doubled); infinite ones stay. Plain
// signed arithmetic, like every other sum of bounds (dbm/constraints.h): the
// callers keep the result in the encoded range.
inline int32_t shift(int32_t b, int32_t delta) { return b <= kMaxFinite ? b + delta : b; }

}  // namespace

namespace dbm {
namespace internal {

namespace {

template <Cell kRule>
inline int32_t rewritten(int32_t old, int32_t source, int32_t delta) {
    if constexpr (kRule == Cell::KEEP) return old;
    if constexpr (kRule == Cell::INFINITE) return ENCB_INF;
    if constexpr (kRule == Cell::COPY) return source;
    return shift(source, delta);
}

}  // namespace

template <Cell kRow, Cell kCol>
uint32_t ClockRewrite<kRow, kCol>::firstChange(const int32_t* dbm) const {
    const int32_t* row = dbm + k * dim;
    const int32_t* srcRow = dbm + src * dim;
    for (uint32_t i = 0; i < dim; ++i) {
        if (i == k) continue;
        const int32_t out = row[i], in = dbm[i * dim + k];
        if (rewritten<kRow>(out, srcRow[i], delta) != out || rewritten<kCol>(in, dbm[i * dim + src], -delta) != in)
            return i;
    }
    return NO_CHANGE;
}

template <Cell kRow, Cell kCol>
void ClockRewrite<kRow, kCol>::writeFrom(int32_t* dbm, uint32_t from) const {
    int32_t* row = dbm + k * dim;
    const int32_t* srcRow = dbm + src * dim;
    // Two runs around the diagonal cell, which stays.
    auto write = [&](uint32_t begin, uint32_t end) {
        for (uint32_t i = begin; i < end; ++i) {
            row[i] = rewritten<kRow>(row[i], srcRow[i], delta);
            dbm[i * dim + k] = rewritten<kCol>(dbm[i * dim + k], dbm[i * dim + src], -delta);
        }
    };
    write(from, k < dim ? k : dim);
    write(from > k ? from : k + 1, dim);
}

template struct ClockRewrite<Cell::INFINITE, Cell::COPY>;
template struct ClockRewrite<Cell::INFINITE, Cell::KEEP>;
template struct ClockRewrite<Cell::KEEP, Cell::COPY>;
template struct ClockRewrite<Cell::COPY, Cell::COPY>;
template struct ClockRewrite<Cell::SHIFT, Cell::SHIFT>;

uint32_t FreeAllUp::firstChange(const int32_t* dbm) const {
    for (uint32_t i = 1; i < dim; ++i) {
        const int32_t* row = dbm + i * dim;
        for (uint32_t j = 0; j < dim; ++j)
            if (row[j] != (j == i ? ENCB_LEQ_ZERO : ENCB_INF)) return i;
    }
    return NO_CHANGE;
}

void FreeAllUp::writeFrom(int32_t* dbm, uint32_t from) const {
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
    for (uint32_t i = 0; i < dim; ++i)
        if (firstLowerBoundKept(dbm + i * dim, i, dim) != 0) return i;
    return NO_CHANGE;
}

void FreeAllDown::writeFrom(int32_t* dbm, uint32_t from) const {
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

void dbm_freeClock(int32_t* dbm, uint32_t dim, uint32_t k) { FreeClock{dim, k, 0, 0}.writeFrom(dbm, 0); }

void dbm_freeUp(int32_t* dbm, uint32_t dim, uint32_t k) { FreeUp{dim, k, 0, 0}.writeFrom(dbm, 0); }

void dbm_freeDown(int32_t* dbm, uint32_t dim, uint32_t k) { FreeDown{dim, k, 0, 0}.writeFrom(dbm, 0); }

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

void dbm_updateValue(int32_t* dbm, uint32_t dim, uint32_t k, int32_t value) {
    assert(value >= 0);
    // xk - xi <= value - xi and xi - xk <= xi - value, from the bounds of xi.
    ShiftClock{dim, k, 0, 2 * value}.writeFrom(dbm, 0);
}

void dbm_updateClock(int32_t* dbm, uint32_t dim, uint32_t k, uint32_t src) {
    CopyClock{dim, k, src, 0}.writeFrom(dbm, 0);
}

void dbm_updateIncrement(int32_t* dbm, uint32_t dim, uint32_t k, int32_t inc) {
    assert(dbm_updateKeepsNonNegative(dbm, dim, k, inc));
    if (inc != 0) ShiftClock{dim, k, k, 2 * inc}.writeFrom(dbm, 0);
}

void dbm_update(int32_t* dbm, uint32_t dim, uint32_t k, uint32_t src, int32_t inc) {
    assert(dbm_updateKeepsNonNegative(dbm, dim, src, inc));
    if (inc == 0)
        dbm_updateClock(dbm, dim, k, src);
    else
        ShiftClock{dim, k, src, 2 * inc}.writeFrom(dbm, 0);
}
