// Relaxation of strict bounds.
//
// Weakening cells of row k can only break closure at those cells themselves:
// a shortest path that leaves k uses exactly one cell of row k. So each
// relaxed cell (k, i) is checked against the paths k -> j -> i with the cell
// (k, j) taken non-strict. The matrix was closed, so every such path is at
// least the old strict bound; the first one that is below the relaxed bound
// equals the old bound, and the search for that cell stops there.
#include "dbm/relax.h"

#include "dbm/internal/rewrite.h"

namespace {

inline bool isFinite(int32_t b) { return b <= ENCB_MAX_FINITE; }

}  // namespace

namespace dbm {
namespace internal {

namespace {

// Whether relaxing clock k's row (kColumn false) makes cell (k, i) non-strict,
// or relaxing its column (kColumn true) cell (i, k): the cell is strict and
// finite and no path through a clock j, with the term of clock k's row (or
// column) taken non-strict, is below the relaxed cell. Reading those terms
// non-strict makes the answer the same before and after the cells of earlier
// positions are relaxed.
template <bool kColumn>
inline bool relaxes(const int32_t* dbm, uint32_t dim, uint32_t k, uint32_t i) {
    // Cell (r, c) of the matrix, transposed for the column.
    auto at = [&](uint32_t r, uint32_t c) { return kColumn ? dbm[c * dim + r] : dbm[r * dim + c]; };
    const int32_t c = at(k, i);
    if (!isFinite(c) || !encb_isStrict(c)) return false;
    const int32_t weak = encb_weak(c);
    for (uint32_t j = 0; j < dim; ++j) {
        if (j == k) continue;
        const int32_t bkj = at(k, j), bji = at(j, i);
        if (isFinite(bkj) && isFinite(bji) && encb_add(encb_weak(bkj), bji) < weak) return false;
    }
    return true;
}

}  // namespace

template <bool kColumn>
uint32_t RelaxClock<kColumn>::firstChange(const int32_t* dbm) const {
    const uint32_t dim = this->dim, k = this->k;
    for (uint32_t i = 0; i < dim; ++i)
        if (relaxes<kColumn>(dbm, dim, k, i)) return i;
    return NO_CHANGE;
}

template <bool kColumn>
void RelaxClock<kColumn>::writeFrom(int32_t* dbm, uint32_t from) const {
    const uint32_t dim = this->dim, k = this->k;
    for (uint32_t i = from; i < dim; ++i) {
        int32_t& cell = kColumn ? dbm[i * dim + k] : dbm[k * dim + i];
        if (relaxes<kColumn>(dbm, dim, k, i)) cell = encb_weak(cell);
    }
}

template struct RelaxClock<false>;
template struct RelaxClock<true>;

uint32_t RelaxAll::firstChange(const int32_t* dbm) const {
    const uint32_t dim = this->dim;
    const uint32_t n = dim * dim;
    for (uint32_t c = 1; c < n; ++c)
        if (isFinite(dbm[c]) && encb_isStrict(dbm[c])) return c;
    return NO_CHANGE;
}

void RelaxAll::writeFrom(int32_t* dbm, uint32_t from) const {
    const uint32_t dim = this->dim;
    const uint32_t n = dim * dim;
    // Branch-free over the matrix: ENCB_INF is even but must stay.
    for (uint32_t c = from > 1 ? from : 1; c < n; ++c) {
        const int32_t b = dbm[c];
        dbm[c] = b == ENCB_INF ? b : encb_weak(b);
    }
}

}  // namespace internal
}  // namespace dbm

void dbm_relaxUpClock(int32_t* dbm, uint32_t dim, uint32_t k) { dbm::internal::RelaxUp{dim, k}.writeFrom(dbm, 0); }

void dbm_relaxDownClock(int32_t* dbm, uint32_t dim, uint32_t k) {
    dbm::internal::RelaxDown{dim, k}.writeFrom(dbm, 0);
}

void dbm_relaxAll(int32_t* dbm, uint32_t dim) { dbm::internal::RelaxAll{dim}.writeFrom(dbm, 0); }
