// Relaxation of strict bounds.
//
// Weakening cells of row k can only break closure at those cells themselves:
// a shortest path that leaves k uses exactly one cell of row k. So each
// relaxed cell (k, i) is checked against the paths k -> j -> i with the cell
// (k, j) taken non-strict. The matrix was closed, so every such path is at
// least the old strict bound; the first one that is below the relaxed bound
// equals the old bound, and the search for that cell stops there.
#include "dbm/relax.h"

namespace {

constexpr int32_t kMaxFinite = 0x7FFFFFFD;

inline bool isFinite(int32_t b) { return b <= kMaxFinite; }

}  // namespace

void dbm_relaxUpClock(int32_t* dbm, uint32_t dim, uint32_t k) {
    int32_t* row = dbm + k * dim;
    for (uint32_t i = 0; i < dim; ++i) {
        const int32_t c = row[i];
        if (!isFinite(c) || !encb_isStrict(c)) continue;
        row[i] = encb_weak(c);
        for (uint32_t j = 0; j < dim; ++j) {
            const int32_t bkj = row[j], bji = dbm[j * dim + i];
            if (!isFinite(bkj) || !isFinite(bji)) continue;
            const int32_t s = encb_add(encb_weak(bkj), bji);
            if (s < row[i]) {
                row[i] = s;
                break;
            }
        }
    }
}

void dbm_relaxDownClock(int32_t* dbm, uint32_t dim, uint32_t k) {
    for (uint32_t i = 0; i < dim; ++i) {
        int32_t* cell = &dbm[i * dim + k];
        const int32_t c = *cell;
        if (!isFinite(c) || !encb_isStrict(c)) continue;
        *cell = encb_weak(c);
        const int32_t* row = dbm + i * dim;
        for (uint32_t j = 0; j < dim; ++j) {
            const int32_t bij = row[j], bjk = dbm[j * dim + k];
            if (!isFinite(bij) || !isFinite(bjk)) continue;
            const int32_t s = encb_add(bij, encb_weak(bjk));
            if (s < *cell) {
                *cell = s;
                break;
            }
        }
    }
}

void dbm_relaxAll(int32_t* dbm, uint32_t dim) {
    const uint32_t n = dim * dim;
    // Branch-free over the whole matrix: ENCB_INF is even but must stay.
    for (uint32_t c = 1; c < n; ++c) {
        const int32_t b = dbm[c];
        dbm[c] = b == ENCB_INF ? b : (b | 1);
    }
}
