// Shape queries.
#include "dbm/shape.h"

#include <stddef.h>

#include "base/intutils.h"

int dbm_hasZero(const int32_t* dbm, uint32_t dim) {
    for (uint32_t j = 1; j < dim; ++j) {
        if (dbm[j] <= ENCB_LT_ZERO) return 0;
    }
    return 1;
}

int dbm_isEqualToInit(const int32_t* dbm, uint32_t dim) {
    if (base_diff(dbm, dim, ENCB_LEQ_ZERO) != 0) return 0;
    if (dim <= 1) return 1;
    // Below row 0 the matrix is cell (1, 0), then alternately a diagonal cell
    // and the run of dim cells up to the next diagonal cell, all ENCB_INF.
    if (dbm[dim] != ENCB_INF) return 0;
    const uint32_t step = dim + 1;
    for (uint32_t i = 1; i + 1 < dim; ++i) {
        const int32_t* diag = dbm + (size_t)i * step;
        if (*diag != ENCB_LEQ_ZERO || base_diff(diag + 1, dim, ENCB_INF) != 0) return 0;
    }
    return dbm[(size_t)(dim - 1) * step] == ENCB_LEQ_ZERO;
}

int dbm_isUnbounded(const int32_t* dbm, uint32_t dim) {
    for (uint32_t i = 1; i < dim; ++i) {
        if (dbm[(size_t)i * dim] <= ENCB_MAX_FINITE) return 0;
    }
    return 1;
}

int32_t dbm_getMaxRange(const int32_t* dbm, uint32_t dim) {
    const uint32_t n = (dim * dim) & ~1u;
    uint32_t range = 0;
    for (uint32_t k = 0; k < n; ++k) {
        const int32_t b = dbm[k];
        // b XOR its sign spread over the word: b itself for b >= 0, -b - 1 below.
        const uint32_t magnitude = (uint32_t)(b ^ (b >> 31));
        range |= (b != ENCB_INF) ? magnitude : 0u;
    }
    return (int32_t)range;
}
