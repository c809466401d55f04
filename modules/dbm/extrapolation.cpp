// Extrapolation with max and LU bounds, classical and diagonal.
//
// Each variant only loosens cells. It keeps a change flag that is set by the
// changes that can leave the matrix unclosed, and closes with dbm_closeLU only
// when it is set. Clearing the row of a clock or loosening the lower bound of
// a clock whose column is already cleared keeps a closed matrix closed (no
// path leaves an all-infinite row), so those changes leave the flag alone.
#include "dbm/extrapolation.h"

#include <stddef.h>

#include "dbm/closure.h"

namespace {

// Returns: entry k of a clock-bound array, with values below BOUND_NONE read
// as BOUND_NONE so that negating it stays in range.
inline int32_t clockBound(const int32_t* bounds, uint32_t k) {
    return bounds[k] < BOUND_NONE ? BOUND_NONE : bounds[k];
}

// Returns: whether the lower bound of clock j (cell (0, j)) exceeds bound.
inline bool lowerExceeds(const int32_t* dbm, uint32_t j, int32_t bound) {
    return encb_value(dbm[j]) < -bound;
}

// The new lower bound of a clock whose lower bound exceeds bound: "x > bound",
// or "x >= 0" for a negative bound.
inline int32_t extrapolatedLower(int32_t bound) {
    return bound < 0 ? ENCB_LEQ_ZERO : encb_make(-bound, 1);
}

// Extrapolates the lower bounds in row 0 against upper.
// Returns: whether a clock with a bound (not BOUND_NONE) changed.
inline bool extrapolateRow0(int32_t* dbm, uint32_t dim, const int32_t* upper) {
    bool changed = false;
    for (uint32_t j = 1; j < dim; ++j) {
        const int32_t u = clockBound(upper, j);
        if (lowerExceeds(dbm, j, u)) {
            dbm[j] = extrapolatedLower(u);
            changed |= u > BOUND_NONE;
        }
    }
    return changed;
}

}  // namespace

void dbm_extrapolateMaxBounds(int32_t* dbm, uint32_t dim, const int32_t* max) {
    dbm_extrapolateLUBounds(dbm, dim, max, max);
}

void dbm_extrapolateLUBounds(int32_t* dbm, uint32_t dim, const int32_t* lower,
                             const int32_t* upper) {
    bool changed = extrapolateRow0(dbm, dim, upper);
    for (uint32_t i = 1; i < dim; ++i) {
        int32_t* row = dbm + (size_t)i * dim;
        const int32_t l = clockBound(lower, i);
        // Column 0 comes first, so that the copies of column 0 made for
        // inactive clocks see its final value.
        for (uint32_t j = 0; j < dim; ++j) {
            if (j == i) continue;
            const int32_t u = clockBound(upper, j);
            const int32_t v = encb_value(row[j]);
            if (u == BOUND_NONE) {
                row[j] = row[0];
            } else if (l < v && v != BOUND_VALUE_INF) {
                row[j] = ENCB_INF;
                changed |= l > BOUND_NONE;
            } else if (v < -u) {
                row[j] = encb_make(-u, 1);
                changed = true;
            }
        }
    }
    if (changed) dbm_closeLU(dbm, dim, lower, upper);
}

void dbm_diagonalExtrapolateMaxBounds(int32_t* dbm, uint32_t dim, const int32_t* max) {
    if (dim <= 1) return;
    bool changed = false;
    for (uint32_t i = 1; i < dim; ++i) {
        int32_t* row = dbm + (size_t)i * dim;
        const int32_t m = clockBound(max, i);
        if (lowerExceeds(dbm, i, m)) {
            // Clock i keeps only its (extrapolated) lower bound.
            row[0] = ENCB_INF;
            dbm[i] = extrapolatedLower(m);
            for (uint32_t j = 1; j < dim; ++j) {
                if (j == i) continue;
                row[j] = ENCB_INF;
                int32_t* cji = dbm + (size_t)j * dim + i;
                if (*cji != ENCB_INF) {
                    *cji = ENCB_INF;
                    changed = true;
                }
            }
        } else {
            for (uint32_t j = 0; j < dim; ++j) {
                if (j != i && row[j] != ENCB_INF && encb_value(row[j]) > m) {
                    row[j] = ENCB_INF;
                    changed = true;
                }
            }
        }
    }
    if (changed) dbm_closeLU(dbm, dim, max, max);
}

void dbm_diagonalExtrapolateLUBounds(int32_t* dbm, uint32_t dim, const int32_t* lower,
                                     const int32_t* upper) {
    bool changed = false;
    // Row 0 is only read here; its lower bounds are extrapolated afterwards.
    for (uint32_t i = 1; i < dim; ++i) {
        int32_t* row = dbm + (size_t)i * dim;
        const int32_t l = clockBound(lower, i);
        const bool clearRow = lowerExceeds(dbm, i, l);
        for (uint32_t j = 0; j < dim; ++j) {
            if (j == i) continue;
            if (clearRow) {
                row[j] = ENCB_INF;
            } else if (encb_value(row[j]) > l || lowerExceeds(dbm, j, clockBound(upper, j))) {
                changed |= row[j] != ENCB_INF;
                row[j] = ENCB_INF;
            }
        }
    }
    extrapolateRow0(dbm, dim, upper);
    if (changed) dbm_closeLU(dbm, dim, lower, upper);
}
