// Renaming clocks and changing the set of clocks of a DBM.
#include "dbm/remap.h"

#include <alloca.h>

// Swapping works in place, while changing the clock set fills a separate matrix: two clock bitmaps
// become a map from new to old indices, with -1 for a clock the source lacks, and that map drives
// the copy.
void dbm_swapClocks(int32_t* dbm, uint32_t dim, uint32_t x, uint32_t y) {
    if (x == y) return;
    for (uint32_t i = 0; i < dim; ++i) {
        int32_t* row = dbm + i * dim;
        const int32_t t = row[x];
        row[x] = row[y];
        row[y] = t;
    }
    // Rows follow columns, so old cell (x, y) lands at (y, x) and the two diagonal cells trade
    // places.
    int32_t* rx = dbm + x * dim;
    int32_t* ry = dbm + y * dim;
    for (uint32_t j = 0; j < dim; ++j) {
        const int32_t t = rx[j];
        rx[j] = ry[j];
        ry[j] = t;
    }
}

uint32_t dbm_computeTables(const uint32_t* oldClocks, const uint32_t* newClocks, uint32_t nwords,
                           uint32_t* indexTable, int32_t* columns) {
    uint32_t n = 0;  // next index in the new DBM
    uint32_t o = 0;  // next index in the old DBM
    for (uint32_t w = 0; w < nwords; ++w) {
        uint32_t inOld = oldClocks[w], inNew = newClocks[w];
        // Old bits 1011 and new bits 1101 give clocks 0, 2, 3 the indices 0, 1, 2 and columns {0,
        // -1, 2}. Entries of indexTable for clocks outside the new set stay unwritten.
        for (uint32_t clock = w * 32; (inOld | inNew) != 0; ++clock, inOld >>= 1, inNew >>= 1) {
            if (inNew & 1) {
                indexTable[clock] = n;
                columns[n] = (inOld & 1) ? (int32_t)o : -1;
                ++n;
            }
            // A dropped clock still occupies an old row, so it must be counted.
            if (inOld & 1) ++o;
        }
    }
    return n;
}

void dbm_updateDBM(int32_t* dst, const int32_t* src, uint32_t newDim, uint32_t oldDim,
                   const int32_t* columns) {
    // Index 0 is taken as the reference clock in both matrices; columns[0] is never read.
    dst[0] = ENCB_LEQ_ZERO;
    if (newDim <= 1) return;
    for (uint32_t k = 1; k < newDim; ++k)
        dst[k] = columns[k] < 0 ? ENCB_LEQ_ZERO : src[columns[k]];
    for (uint32_t j = 1; j < newDim; ++j) {
        int32_t* row = dst + j * newDim;
        if (columns[j] < 0) {
            // An added clock has no upper bound; its diagonal cell is restored below.
            for (uint32_t k = 0; k < newDim; ++k) row[k] = ENCB_INF;
        } else {
            // A new clock k equals no one: x_j - x_k is bounded only through
            // x_k >= 0, that is by x_j's upper bound.
            const int32_t* srcRow = src + (uint32_t)columns[j] * oldDim;
            const int32_t upper = srcRow[0];
            row[0] = upper;
            for (uint32_t k = 1; k < newDim; ++k)
                row[k] = columns[k] < 0 ? upper : srcRow[columns[k]];
        }
        row[j] = ENCB_LEQ_ZERO;
    }
}

uint32_t dbm_shrinkExpand(const int32_t* src, int32_t* dst, uint32_t oldDim,
                          const uint32_t* oldClocks, const uint32_t* newClocks, uint32_t nwords,
                          uint32_t* indexTable) {
    // One entry per bitmap bit, the most newDim can reach.
    int32_t* columns = (int32_t*)alloca((size_t)nwords * 32 * sizeof(int32_t));
    const uint32_t newDim = dbm_computeTables(oldClocks, newClocks, nwords, indexTable, columns);
    dbm_updateDBM(dst, src, newDim, oldDim, columns);
    return newDim;
}
