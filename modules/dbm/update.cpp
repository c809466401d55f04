// Freeing and updating clocks. Each operation rewrites one row and one column
// from bounds that are already tight in a closed matrix, which is why none of
// them needs a closure afterwards.
#include "dbm/update.h"

#include <cassert>

namespace {

// The largest finite encoded bound; the shifts below leave anything above it
// as it is, so an infinite cell never takes part in arithmetic.
constexpr int32_t kMaxFinite = 0x7FFFFFFD;

// Shifts a finite bound by delta (already doubled); infinite ones stay.
inline int32_t shift(int32_t b, int32_t delta) { return b <= kMaxFinite ? b + delta : b; }

}  // namespace

void dbm_freeClock(int32_t* dbm, uint32_t dim, uint32_t k) {
    int32_t* row = dbm + k * dim;
    for (uint32_t i = 0; i < dim; ++i) {
        if (i == k) continue;
        row[i] = ENCB_INF;
        dbm[i * dim + k] = dbm[i * dim];
    }
}

void dbm_freeUp(int32_t* dbm, uint32_t dim, uint32_t k) {
    int32_t* row = dbm + k * dim;
    for (uint32_t i = 0; i < dim; ++i)
        if (i != k) row[i] = ENCB_INF;
}

void dbm_freeDown(int32_t* dbm, uint32_t dim, uint32_t k) {
    for (uint32_t i = 0; i < dim; ++i)
        if (i != k) dbm[i * dim + k] = dbm[i * dim];
}

void dbm_freeAllUp(int32_t* dbm, uint32_t dim) {
    for (uint32_t i = 1; i < dim; ++i) {
        int32_t* row = dbm + i * dim;
        for (uint32_t j = 0; j < dim; ++j) row[j] = ENCB_INF;
        row[i] = ENCB_LEQ_ZERO;
    }
}

int dbm_isFreedAllUp(const int32_t* dbm, uint32_t dim) {
    if (dbm[0] != ENCB_LEQ_ZERO) return 0;
    for (uint32_t i = 1; i < dim; ++i) {
        const int32_t* row = dbm + i * dim;
        for (uint32_t j = 0; j < dim; ++j)
            if (row[j] != (j == i ? ENCB_LEQ_ZERO : ENCB_INF)) return 0;
    }
    return 1;
}

void dbm_freeAllDown(int32_t* dbm, uint32_t dim) {
    // Each row is filled whole and its diagonal cell put back, which keeps
    // the fill a plain loop.
    for (uint32_t i = 0; i < dim; ++i) {
        int32_t* row = dbm + i * dim;
        const int32_t upper = row[0], diagonal = row[i];
        for (uint32_t j = 1; j < dim; ++j) row[j] = upper;
        row[i] = diagonal;
    }
}

uint32_t dbm_testFreeAllDown(const int32_t* dbm, uint32_t dim) {
    for (uint32_t i = 0; i < dim; ++i) {
        const int32_t* row = dbm + i * dim;
        for (uint32_t j = 1; j < dim; ++j)
            if (j != i && row[j] != row[0]) return i | (j << 16);
    }
    return 0;
}

void dbm_updateValue(int32_t* dbm, uint32_t dim, uint32_t k, int32_t value) {
    assert(value >= 0);
    int32_t* row = dbm + k * dim;
    const int32_t upper = encb_make(value, 0);
    const int32_t lower = encb_make(-value, 0);
    row[0] = upper;
    dbm[k] = lower;
    // xk - xi <= value - xi and xi - xk <= xi - value, from the bounds of xi.
    for (uint32_t i = 1; i < dim; ++i) {
        const int32_t lowerI = dbm[i];
        const int32_t upperI = dbm[i * dim];
        row[i] = lowerI == ENCB_INF ? ENCB_INF : encb_add(upper, lowerI);
        dbm[i * dim + k] = upperI == ENCB_INF ? ENCB_INF : encb_add(upperI, lower);
    }
}

void dbm_updateClock(int32_t* dbm, uint32_t dim, uint32_t k, uint32_t src) {
    if (k == src) return;
    int32_t* row = dbm + k * dim;
    const int32_t* srcRow = dbm + src * dim;
    for (uint32_t i = 0; i < dim; ++i) {
        if (i == k) continue;
        row[i] = srcRow[i];
        dbm[i * dim + k] = dbm[i * dim + src];
    }
}

void dbm_updateIncrement(int32_t* dbm, uint32_t dim, uint32_t k, int32_t inc) {
    assert(dbm_updateKeepsNonNegative(dbm, dim, k, inc));
    if (inc == 0) return;
    int32_t* row = dbm + k * dim;
    const int32_t delta = 2 * inc;
    // The diagonal cell is shifted and shifted back.
    for (uint32_t i = 0; i < dim; ++i) {
        row[i] = shift(row[i], delta);
        dbm[i * dim + k] = shift(dbm[i * dim + k], -delta);
    }
}

void dbm_update(int32_t* dbm, uint32_t dim, uint32_t k, uint32_t src, int32_t inc) {
    assert(dbm_updateKeepsNonNegative(dbm, dim, src, inc));
    if (k == src) {
        dbm_updateIncrement(dbm, dim, k, inc);
        return;
    }
    if (inc == 0) {
        dbm_updateClock(dbm, dim, k, src);
        return;
    }
    int32_t* row = dbm + k * dim;
    const int32_t* srcRow = dbm + src * dim;
    const int32_t delta = 2 * inc;
    // Only row k and column k are written; the cells they read outside them
    // are unchanged, and what lands on the diagonal is reset below.
    for (uint32_t i = 0; i < dim; ++i) {
        row[i] = shift(srcRow[i], delta);
        dbm[i * dim + k] = shift(dbm[i * dim + src], -delta);
    }
    row[k] = ENCB_LEQ_ZERO;
}
