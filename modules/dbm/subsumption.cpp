// Inclusion in the LU abstraction of a zone.
//
// The test looks for a refuting pair (x, y), x a column and y a row. The
// conditions on x alone (its upper bound against Z's lower bound of x) and
// Z's row 0 are gathered once per block of columns: on the stack for the
// baseline loop, in registers for the AVX2 loop. The scan of row y then reads
// only the rows Z(y, .) and Zp(y, .) and compares branch-free; the early
// exit is taken between rows (every four rows in the AVX2 loop). The
// baseline loop is left to the compiler's vectoriser.
//
// The third condition, Zp(y,x) + (<, -lower[y]) < Z(0,x), reads
// (Zp(y,x) & ~1) - 2 lower[y] < Z(0,x) on encoded bounds, which holds exactly
// when Zp(y,x) < t(x) + 2 lower[y] for the even t(x) = (Z(0,x) + 1) & ~1: one
// compare against a per-column value plus a per-row value. The second
// condition, Zp(y,x) < Z(y,x), folds into the same compare through a
// minimum. Range: lower bounds of a valid Z lie in (-2 BOUND_VALUE_INF, 1]
// and twice a bound in [0, 2 BOUND_VALUE_INF), so no sum leaves 32 bits.
#include "dbm/subsumption.h"

#include <stddef.h>

#include "dbm/internal/cpu.h"

namespace {

// Columns gathered per block.
constexpr uint32_t kColumns = 64;

// The per-column part of a refuting pair for the columns x0 .. x0 + n - 1:
// usable[k] is all ones when Z(0,x) >= (<=, -upper[x]), i.e. Z(0,x) >
// -2 upper[x] (never for a negative bound, as Z(0,x) <= 1); threshold[k] is
// the even number (Z(0,x) + 1) & ~1, so that (a & ~1) < Z(0,x) + 2l holds
// exactly when a < threshold[k] + 2l.
// Returns: whether some column is usable.
inline bool gatherColumns(const int32_t* Z, const int32_t* upper, uint32_t x0, uint32_t n,
                          int32_t* threshold, int32_t* usable) {
    int32_t any = 0;
    for (uint32_t k = 0; k < n; ++k) {
        const int32_t z0x = Z[x0 + k];
        threshold[k] = (z0x + 1) & ~1;
        usable[k] = -(int32_t)(z0x > -2 * upper[x0 + k]);
        any |= usable[k];
    }
    // The reference clock's upper bound is 0, whatever entry 0 holds.
    if (x0 == 0) any |= usable[0] = -1;
    return any != 0;
}

// Returns: twice the lower bound of clock y, or -1 when no column can pair
// with it (no bound); the reference clock's is 0.
inline int32_t twiceLower(const int32_t* lower, uint32_t y) {
    if (y == 0) return 0;
    return lower[y] < 0 ? -1 : 2 * lower[y];
}

// Returns: whether some column k < n of the row pair refutes: cell zp below
// both cell z and threshold[k] + twoL, in a usable column.
inline bool rowRefutes(const int32_t* z, const int32_t* zp, const int32_t* threshold,
                       const int32_t* usable, uint32_t n, int32_t twoL) {
    int32_t hit = 0;
    for (uint32_t k = 0; k < n; ++k) {
        const int32_t t = threshold[k] + twoL;
        const int32_t bound = z[k] < t ? z[k] : t;
        hit |= -(int32_t)(zp[k] < bound) & usable[k];
    }
    return hit != 0;
}

int isSubsetEqALUGeneric(const int32_t* Z, const int32_t* Zp, uint32_t dim, const int32_t* lower,
                         const int32_t* upper) {
    int32_t threshold[kColumns], usable[kColumns];
    for (uint32_t x0 = 0; x0 < dim; x0 += kColumns) {
        const uint32_t n = dim - x0 < kColumns ? dim - x0 : kColumns;
        if (!gatherColumns(Z, upper, x0, n, threshold, usable)) continue;
        for (uint32_t y = 0; y < dim; ++y) {
            const int32_t twoL = twiceLower(lower, y);
            if (twoL < 0) continue;
            const size_t row = (size_t)y * dim + x0;
            if (rowRefutes(Z + row, Zp + row, threshold, usable, n, twoL)) return 0;
        }
    }
    return 1;
}

#if KELVO_HAVE_AVX2
using dbm::internal::load8;

// Returns: whether some column of the block first .. first + n - 1 refutes
// with some row, for 8 (V - 1) < n <= 8 V. The block's column values live in
// registers, eight columns a vector, the last vector overlapping the one
// before when n is not a multiple of eight (testing a cell twice changes
// nothing). Each row ORs its refuting cells into one mask per vector; the
// first condition (usable columns) is applied only when the masks are tested,
// every four rows.
template <int V>
KELVO_AVX2 inline bool blockRefutes(const int32_t* Z, const int32_t* Zp, uint32_t dim,
                                    const int32_t* lower, const int32_t* upper, uint32_t first,
                                    uint32_t n) {
    const __m256i zero = _mm256_setzero_si256();
    __m256i threshold[V], usable[V], hit[V];
    uint32_t off[V];
    __m256i any = zero;
    for (int v = 0; v < V; ++v) {
        off[v] = 8 * (uint32_t)v + 8 <= n ? 8 * (uint32_t)v : n - 8;
        const __m256i z0x = load8(Z + first + off[v]), u = load8(upper + first + off[v]);
        usable[v] = _mm256_cmpgt_epi32(z0x, _mm256_sub_epi32(zero, _mm256_add_epi32(u, u)));
        threshold[v] = _mm256_and_si256(_mm256_add_epi32(z0x, _mm256_set1_epi32(1)), _mm256_set1_epi32(~1));
        hit[v] = zero;
        any = _mm256_or_si256(any, usable[v]);
    }
    // The reference clock's upper bound is 0 whatever entry 0 holds, and
    // Z(0,0) = (<=, 0) meets it.
    if (first == 0) {
        usable[0] = _mm256_or_si256(usable[0], _mm256_setr_epi32(-1, 0, 0, 0, 0, 0, 0, 0));
        any = _mm256_or_si256(any, usable[0]);
    }
    if (_mm256_testz_si256(any, any)) return false;
    auto refuted = [&]() KELVO_AVX2 {
        __m256i h = _mm256_and_si256(hit[0], usable[0]);
        for (int v = 1; v < V; ++v) h = _mm256_or_si256(h, _mm256_and_si256(hit[v], usable[v]));
        return !_mm256_testz_si256(h, h);
    };
    for (uint32_t y = 0; y < dim; ++y) {
        const int32_t l2 = twiceLower(lower, y);
        if (l2 >= 0) {
            const __m256i twoL = _mm256_set1_epi32(l2);
            const int32_t* z = Z + (size_t)y * dim + first;
            const int32_t* zp = Zp + (size_t)y * dim + first;
            for (int v = 0; v < V; ++v) {
                const __m256i bound = _mm256_min_epi32(load8(z + off[v]), _mm256_add_epi32(threshold[v], twoL));
                hit[v] = _mm256_or_si256(hit[v], _mm256_cmpgt_epi32(bound, load8(zp + off[v])));
            }
        }
        if ((y & 3) == 3 && refuted()) return true;
    }
    return refuted();
}

// Columns per block of the AVX2 loop: four vectors.
constexpr uint32_t kBlockColumns = 32;

// As isSubsetEqALUGeneric, in blocks of up to 32 columns; a last block
// narrower than eight columns starts earlier and repeats columns of the
// block before. Precondition: dim >= 8.
KELVO_AVX2 int isSubsetEqALUAvx2(const int32_t* Z, const int32_t* Zp, uint32_t dim,
                                 const int32_t* lower, const int32_t* upper) {
    for (uint32_t x0 = 0; x0 < dim; x0 += kBlockColumns) {
        const uint32_t first = dim - x0 < 8 ? dim - 8 : x0;
        const uint32_t n = dim - first < kBlockColumns ? dim - first : kBlockColumns;
        bool refuted;
        switch ((n + 7) / 8) {
        case 1: refuted = blockRefutes<1>(Z, Zp, dim, lower, upper, first, n); break;
        case 2: refuted = blockRefutes<2>(Z, Zp, dim, lower, upper, first, n); break;
        case 3: refuted = blockRefutes<3>(Z, Zp, dim, lower, upper, first, n); break;
        default: refuted = blockRefutes<4>(Z, Zp, dim, lower, upper, first, n); break;
        }
        if (refuted) return 0;
        x0 = first;
    }
    return 1;
}
#endif

}  // namespace

int dbm_isSubsetEqALU(const int32_t* Z, const int32_t* Zp, uint32_t dim, const int32_t* lower,
                      const int32_t* upper) {
    if (dim <= 1 || Z == Zp) return 1;
    return KELVO_DISPATCH(dim >= 8, isSubsetEqALUAvx2(Z, Zp, dim, lower, upper),
                          isSubsetEqALUGeneric(Z, Zp, dim, lower, upper));
}

int dbm_isSubsetEqAM(const int32_t* Z, const int32_t* Zp, uint32_t dim, const int32_t* max) {
    return dbm_isSubsetEqALU(Z, Zp, dim, max, max);
}
