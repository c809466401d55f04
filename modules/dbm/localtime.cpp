// Local-time zones: synchronisation, local delay, assignment, the ordinary
// zone of the synchronised valuations, and sync-subsumption.
#include "dbm/localtime.h"

#include <stddef.h>

#include "dbm/closure.h"

int dbm_isSynchronisable(const int32_t* dbm, uint32_t dim, uint32_t refCount) {
    for (uint32_t s = 0; s < refCount; ++s) {
        const int32_t* row = dbm + (size_t)s * dim;
        for (uint32_t t = 0; t < refCount; ++t)
            if (row[t] < ENCB_LEQ_ZERO) return 0;
    }
    return 1;
}

int dbm_synchronise(int32_t* dbm, uint32_t dim, const uint32_t* clocks, uint32_t n) {
    for (uint32_t k = 1; k < n; ++k) {
        const uint32_t a = clocks[0], b = clocks[k];
        if (!dbm_constrain1(dbm, dim, a, b, ENCB_LEQ_ZERO) || !dbm_constrain1(dbm, dim, b, a, ENCB_LEQ_ZERO))
            return 0;
    }
    return 1;
}

void dbm_localUp(int32_t* dbm, uint32_t dim, const uint32_t* clocks, uint32_t n) {
    for (uint32_t k = 0; k < n; ++k) {
        const uint32_t t = clocks[k];
        for (uint32_t i = 0; i < dim; ++i)
            if (i != t) dbm[(size_t)i * dim + t] = ENCB_INF;
    }
}

void dbm_localUpdate(int32_t* dbm, uint32_t dim, uint32_t k, uint32_t src, int32_t inc) {
    // Shifting by inc adds 2 inc to an encoded bound and keeps its strictness.
    const int32_t up = 2 * inc;
    int32_t* rowK = dbm + (size_t)k * dim;
    const int32_t* rowS = dbm + (size_t)src * dim;
    for (uint32_t j = 0; j < dim; ++j) {
        const int32_t r = rowS[j], c = dbm[(size_t)j * dim + src];
        rowK[j] = r == ENCB_INF ? ENCB_INF : r + up;
        dbm[(size_t)j * dim + k] = c == ENCB_INF ? ENCB_INF : c - up;
    }
    // Row and column k meet at (k, k), written from cells of src that the
    // loop itself overwrote; every other cell read was still the old one.
    rowK[k] = ENCB_LEQ_ZERO;
}

void dbm_synchronisedZone(const int32_t* dbm, uint32_t dim, uint32_t refCount, int32_t* out) {
    const uint32_t odim = dim - refCount + 1;
    for (uint32_t i = 0; i < odim; ++i) {
        const uint32_t si = i == 0 ? 0 : refCount + i - 1;
        const int32_t* row = dbm + (size_t)si * dim;
        int32_t* orow = out + (size_t)i * odim;
        orow[0] = row[0];
        for (uint32_t j = 1; j < odim; ++j) orow[j] = row[refCount + j - 1];
    }
}

namespace {

// Returns: min over the reference clocks t of cell (t, x).
inline int32_t minFromReferences(const int32_t* Z, uint32_t dim, uint32_t refCount, uint32_t x) {
    int32_t m = Z[x];
    for (uint32_t t = 1; t < refCount; ++t) {
        const int32_t b = Z[(size_t)t * dim + x];
        m = b < m ? b : m;
    }
    return m;
}

}  // namespace

int dbm_isSyncSubsetEqALU(const int32_t* Z, const int32_t* Zp, uint32_t dim, uint32_t refCount,
                          const int32_t* lower, const int32_t* upper) {
    if (Z == Zp) return 1;
    for (uint32_t x = refCount; x < dim; ++x) {
        if (upper[x] < 0) continue;
        const int32_t least = minFromReferences(Z, dim, refCount, x);
        if (least < encb_make(-upper[x], 0)) continue;
        // The reference clock as y: Zp lets x start later.
        if (minFromReferences(Zp, dim, refCount, x) < least) return 0;
        for (uint32_t y = refCount; y < dim; ++y) {
            if (y == x || lower[y] < 0) continue;
            const int32_t zp = Zp[(size_t)y * dim + x];
            if (zp < Z[(size_t)y * dim + x] && encb_add(zp, encb_make(-lower[y], 1)) < least) return 0;
        }
    }
    return 1;
}
