// Closure and constraining.
//
// The pivot pass is the hottest loop of the library: closing is O(dim^3) pivot
// row updates. The row kernels are written branch-free, with the infinity test
// folded into the select, so that the compiler vectorises the column loop; an
// AVX2 version is chosen at load where the processor has it
// (dbm/internal/cpu.h). Sums saturate (see highClamp) so that large bounds
// never wrap around into tight ones.
#include "dbm/closure.h"

#include <alloca.h>

#include "base/bitstring.h"
#include "base/intutils.h"
#include "dbm/internal/cpu.h"

namespace {

// Sums of bounds saturate instead of wrapping. For a finite term a, the other
// term b is first clamped to [lowClamp(a), highClamp(a)], the widest range in
// which a + b fits in 32 bits: a sum that fits is exact, one that would pass
// INT32_MAX comes out at least ENCB_INF (no tightening: the true bound is
// beyond every finite value), one that would pass INT32_MIN comes out at
// INT32_MIN or INT32_MIN + 1 (looser than the true bound, and on a diagonal
// still a sign of emptiness). Results for values whose sums fit are unchanged.
inline int32_t highClamp(int32_t a) { return (int32_t)((int64_t)INT32_MAX - (a > 0 ? a : 0)); }
inline int32_t lowClamp(int32_t a) { return (int32_t)((int64_t)INT32_MIN + 1 - (a < 0 ? a : 0)); }

// a + b as bounds. When b is clamped for a the sum fits; when the clamp is
// skipped the sum may still take an infinite b, whose wrapped result the
// callers discard, so it is formed in unsigned arithmetic.
inline int32_t addClamped(int32_t a, int32_t b) {
    return (int32_t)((uint32_t)a + (uint32_t)b - (uint32_t)((a | b) & 1));
}

inline int32_t clampFor(int32_t b, int32_t lo, int32_t hi) {
    b = b < lo ? lo : b;
    return b > hi ? hi : b;
}

inline int32_t addBounds(int32_t a, int32_t b) { return addClamped(a, clampFor(b, lowClamp(a), highClamp(a))); }

// row[j] = min(row[j], a + pivotRow[j]) for every j with pivotRow[j] finite.
// Preconditions: a is finite; row and pivotRow are different rows.
// With Clamp false the caller has checked that no sum can leave 32 bits
// (sumsFit), and the clamp is left out.
template <bool Clamp>
inline void relaxRowGeneric(int32_t* __restrict row, const int32_t* __restrict pivotRow, int32_t a,
                            uint32_t dim) {
    const int32_t lo = Clamp ? lowClamp(a) : INT32_MIN, hi = Clamp ? highClamp(a) : INT32_MAX;
    for (uint32_t j = 0; j < dim; ++j) {
        int32_t bkj = pivotRow[j];
        int32_t s = addClamped(a, clampFor(bkj, lo, hi));
        int32_t r = row[j];
        row[j] = (bkj != ENCB_INF && s < r) ? s : r;
    }
}

#if KELVO_HAVE_AVX2
// min(r, a + b) per lane, keeping r where b is infinite; b is clamped to
// [lo, hi] for a first when Clamp is set (see highClamp) and the sum formed as
// a + b - ((a & 1) | (b & 1)).
template <bool Clamp>
KELVO_AVX2 inline __m256i relaxCells(__m256i va, __m256i aOdd, __m256i lo,
                                                         __m256i hi, __m256i b, __m256i r) {
    const __m256i one = _mm256_set1_epi32(1);
    __m256i c = Clamp ? _mm256_min_epi32(_mm256_max_epi32(b, lo), hi) : b;
    __m256i s = _mm256_sub_epi32(_mm256_add_epi32(va, c), _mm256_or_si256(aOdd, _mm256_and_si256(c, one)));
    __m256i m = _mm256_min_epi32(r, s);
    return _mm256_blendv_epi8(m, r, _mm256_cmpeq_epi32(b, _mm256_set1_epi32(ENCB_INF)));
}

// relaxRowGeneric with AVX2: eight cells at a time. Tail is dim % 8 when
// the caller knows it for every row of a closure (so that the rest of a row
// costs no test), or -1.
template <bool Clamp, int Tail = -1>
KELVO_AVX2 inline void relaxRowAvx2(int32_t* __restrict row, const int32_t* __restrict pivotRow,
                                    int32_t a, uint32_t dim) {
    const int32_t lo = Clamp ? lowClamp(a) : INT32_MIN, hi = Clamp ? highClamp(a) : INT32_MAX;
    const __m256i va = _mm256_set1_epi32(a);
    const __m256i aOdd = _mm256_and_si256(va, _mm256_set1_epi32(1));
    const __m256i vlo = _mm256_set1_epi32(lo), vhi = _mm256_set1_epi32(hi);
    // A size_t index and a precomputed end keep the loop control to one add
    // and one compare.
    const uint32_t rest = Tail >= 0 ? (uint32_t)Tail : dim & 7;
    const size_t by8 = dim - rest;
    size_t j = 0;
    for (; j < by8; j += 8) {
        __m256i b = _mm256_loadu_si256((const __m256i*)(pivotRow + j));
        __m256i r = _mm256_loadu_si256((const __m256i*)(row + j));
        _mm256_storeu_si256((__m256i*)(row + j), relaxCells<Clamp>(va, aOdd, vlo, vhi, b, r));
    }
    // The rest as one block of four and single cells: masked stores and
    // overlapping blocks (which defeat store forwarding) cost more here.
    if (rest >= 4) {
        const __m128i one = _mm_set1_epi32(1);
        __m128i b = _mm_loadu_si128((const __m128i*)(pivotRow + j));
        __m128i r = _mm_loadu_si128((const __m128i*)(row + j));
        __m128i c = Clamp ? _mm_min_epi32(_mm_max_epi32(b, _mm256_castsi256_si128(vlo)), _mm256_castsi256_si128(vhi))
                          : b;
        __m128i sum = _mm_sub_epi32(_mm_add_epi32(_mm256_castsi256_si128(va), c),
                                    _mm_or_si128(_mm256_castsi256_si128(aOdd), _mm_and_si128(c, one)));
        __m128i m = _mm_min_epi32(r, sum);
        _mm_storeu_si128((__m128i*)(row + j),
                         _mm_blendv_epi8(m, r, _mm_cmpeq_epi32(b, _mm_set1_epi32(ENCB_INF))));
        j += 4;
    }
    // At most three cells remain; written out so that no further vector
    // loop is generated for them.
    auto cell = [&](size_t c) {
        int32_t bkj = pivotRow[c];
        int32_t sum = addClamped(a, clampFor(bkj, lo, hi));
        int32_t r = row[c];
        row[c] = (bkj != ENCB_INF && sum < r) ? sum : r;
    };
    switch (rest & 3) {
    case 3: cell(j + 2); [[fallthrough]];
    case 2: cell(j + 1); [[fallthrough]];
    case 1: cell(j); break;
    default: break;
    }
}
#endif

struct GenericKernel {
    template <bool Clamp>
    static void relax(int32_t* row, const int32_t* pivotRow, int32_t a, uint32_t dim) {
        relaxRowGeneric<Clamp>(row, pivotRow, a, dim);
    }
};
#if KELVO_HAVE_AVX2
struct Avx2Kernel {
    template <bool Clamp>
    KELVO_AVX2 static void relax(int32_t* row, const int32_t* pivotRow, int32_t a, uint32_t dim) {
        relaxRowAvx2<Clamp>(row, pivotRow, a, dim);
    }
};
// The kernel for the rows of one closure, all with dim % 8 == Tail.
template <int Tail>
struct Avx2TailKernel {
    template <bool Clamp>
    KELVO_AVX2 static void relax(int32_t* row, const int32_t* pivotRow, int32_t a, uint32_t dim) {
        relaxRowAvx2<Clamp, Tail>(row, pivotRow, a, dim);
    }
};
#endif

// Magnitude of a finite bound: b for b >= 0, -b - 1 for b < 0 (|b| - 1), and
// 0 for ENCB_INF, which never takes part in a sum.
inline uint32_t magnitude(int32_t b) { return b == ENCB_INF ? 0u : (uint32_t)(b ^ (b >> 31)); }

// Returns: a bound on the magnitudes of the finite cells of a row: their
// bitwise OR, which is at least the largest and below twice it, formed
// without branches so that the scan vectorises.
inline uint32_t rowMagnitude(const int32_t* row, uint32_t dim) {
    uint32_t m = 0;
    for (uint32_t j = 0; j < dim; ++j) {
        int32_t b = row[j];
        m |= (b != ENCB_INF) ? (uint32_t)(b ^ (b >> 31)) : 0u;
    }
    return m;
}

// Returns: the largest magnitude a term a may have so that a + b, for every
// finite b of a row of the given magnitude, fits in 32 bits without clamping.
// Bounds of everyday size always fit, so the clamped kernels only run for
// huge values; the test costs one scan of the pivot row per pass.
inline uint32_t fitLimit(uint32_t rowMagnitude) {
    const int64_t limit = (int64_t)INT32_MAX - rowMagnitude - 3;
    return limit > 0 ? (uint32_t)limit : 0u;
}

// Relaxes row against pivotRow with the term a, clamping only when needed.
template <class K>
inline void relaxRow(int32_t* row, const int32_t* pivotRow, int32_t a, uint32_t dim, uint32_t limit) {
    if (magnitude(a) <= limit) {
        K::template relax<false>(row, pivotRow, a, dim);
    } else {
        K::template relax<true>(row, pivotRow, a, dim);
    }
}
// As relaxRow, with the looser "above ENCB_MAX_FINITE is infinite" test.
inline void relaxRowSafe(int32_t* __restrict row, const int32_t* __restrict pivotRow, int32_t a,
                         uint32_t dim) {
    const int32_t lo = lowClamp(a), hi = highClamp(a);
    for (uint32_t j = 0; j < dim; ++j) {
        int32_t bkj = pivotRow[j];
        int32_t s = addClamped(a, clampFor(bkj, lo, hi));
        int32_t r = row[j];
        row[j] = (bkj <= ENCB_MAX_FINITE && s < r) ? s : r;
    }
}

// One pivot pass for clock k with the per-row emptiness test.
// Returns: false as soon as a row's diagonal cell is <= 0.
template <class K, bool Clamp>
inline bool pivotPass(int32_t* dbm, uint32_t dim, uint32_t k) {
    const int32_t* pivotRow = dbm + (size_t)k * dim;
    for (uint32_t i = 0; i < dim; ++i) {
        if (i == k) continue;
        int32_t* row = dbm + (size_t)i * dim;
        int32_t a = row[k];
        if (a != ENCB_INF) K::template relax<Clamp>(row, pivotRow, a, dim);
        if (row[i] <= 0) return false;
    }
    return true;
}

// Returns: whether no sum of a closure of the matrix can leave 32 bits, so
// that the passes may skip clamping. Until a pass finds a negative diagonal,
// every cell is the length of a path whose cycles are not negative, hence at
// least -(dim - 1) M and at most M for M the largest magnitude in the
// matrix, and every sum lies within twice that. One vectorised scan of the
// matrix; bounds of everyday size always pass it.
inline bool closureFits(const int32_t* dbm, uint32_t dim) {
    const uint64_t m = rowMagnitude(dbm, dim * dim);
    return 2u * (uint64_t)dim * (m + 1) + 4 <= (uint64_t)INT32_MAX;
}

// Records one constraint for the batch functions. Returns false if the pair
// (i, j), (j, i) became contradictory.
inline bool applyConstraint(int32_t* dbm, uint32_t dim, uint32_t i, uint32_t j, int32_t bound,
                            uint32_t* touched, uint32_t* changes, uint32_t* lastI, uint32_t* lastJ) {
    if (bound >= dbm[(size_t)i * dim + j]) return true;
    dbm[(size_t)i * dim + j] = bound;
    if (dbm[(size_t)j * dim + i] <= encb_negate(bound)) return false;
    bits_set(touched, i);
    bits_set(touched, j);
    ++*changes;
    *lastI = i;
    *lastJ = j;
    return true;
}

// Closes after a batch of constraints: nothing changed, one cell changed, or
// several rows and columns were touched.
inline int closeAfterBatch(int32_t* dbm, uint32_t dim, const uint32_t* touched, uint32_t changes,
                           uint32_t i, uint32_t j) {
    if (changes == 0) return 1;
    if (changes == 1) {
        dbm_closeij(dbm, dim, i, j);
        return 1;
    }
    return dbm_closex(dbm, dim, touched);
}

// dbm_constrainN and dbm_constrainIndexedN: the constraints' clocks go
// through clock (the identity, or the index table) before they are applied.
template <class Clock>
int constrainBatch(int32_t* dbm, uint32_t dim, const constraint_t* constraints, uint32_t n, Clock clock) {
    if (n == 0) return 1;
    uint32_t words = bits_words(dim);
    uint32_t* touched = (uint32_t*)alloca(words * sizeof(uint32_t));
    bits_clear(touched, words);
    uint32_t changes = 0, ci = 0, cj = 0;
    for (uint32_t c = 0; c < n; ++c) {
        if (!applyConstraint(dbm, dim, clock(constraints[c].i), clock(constraints[c].j), constraints[c].bound,
                             touched, &changes, &ci, &cj)) {
            dbm[0] = -1;
            return 0;
        }
    }
    return closeAfterBatch(dbm, dim, touched, changes, ci, cj);
}

}  // namespace

void dbm_init(int32_t* dbm, uint32_t dim) {
    base_fill(dbm, dim, ENCB_LEQ_ZERO);
    base_fill(dbm + dim, dim * (dim - 1), ENCB_INF);
    for (uint32_t i = 1; i < dim; ++i) dbm[(size_t)i * dim + i] = ENCB_LEQ_ZERO;
}

namespace {

template <class K, bool Clamp>
inline bool closeAllPasses(int32_t* dbm, uint32_t dim) {
    for (uint32_t k = 0; k < dim; ++k) {
        if (!pivotPass<K, Clamp>(dbm, dim, k)) return false;
    }
    return true;
}

template <class K>
inline bool closeAll(int32_t* dbm, uint32_t dim) {
    return closureFits(dbm, dim) ? closeAllPasses<K, false>(dbm, dim) : closeAllPasses<K, true>(dbm, dim);
}

template <class K, bool Clamp>
inline bool closeTouchedPasses(int32_t* dbm, uint32_t dim, const uint32_t* touched) {
    uint32_t words = bits_words(dim);
    for (uint32_t w = 0; w < words; ++w) {
        for (uint32_t word = touched[w]; word != 0; word &= word - 1) {
            uint32_t k = w * 32 + (uint32_t)__builtin_ctz(word);
            if (!pivotPass<K, Clamp>(dbm, dim, k)) return false;
        }
    }
    return true;
}

template <class K>
inline bool closeTouched(int32_t* dbm, uint32_t dim, const uint32_t* touched) {
    return closureFits(dbm, dim) ? closeTouchedPasses<K, false>(dbm, dim, touched)
                                 : closeTouchedPasses<K, true>(dbm, dim, touched);
}

template <class K>
inline void closeCell(int32_t* dbm, uint32_t dim, uint32_t i, uint32_t j) {
    int32_t* rowI = dbm + (size_t)i * dim;
    const int32_t* rowJ = dbm + (size_t)j * dim;
    const uint32_t limit = fitLimit(rowMagnitude(rowJ, dim));
    const int32_t d = rowI[j];
    relaxRow<K>(rowI, rowJ, d, dim, limit);
    for (uint32_t r = 0; r < dim; ++r) {
        int32_t* row = dbm + (size_t)r * dim;
        int32_t bri = row[i];
        if (bri == ENCB_INF) continue;
        int32_t e = addBounds(bri, d);
        if (e >= row[j]) continue;
        row[j] = e;
        // A consistent cell (i, j) never improves row j itself, so the rows
        // passed to relaxRow below are always different.
        if (r != j) relaxRow<K>(row, rowJ, e, dim, limit);
    }
}

template <class K>
inline void closeBounded(int32_t* dbm, uint32_t dim, const int32_t* lower, const int32_t* upper) {
    for (uint32_t k = 0; k < dim; ++k) {
        if (lower[k] == BOUND_NONE && upper[k] == BOUND_NONE) continue;
        const int32_t* pivotRow = dbm + (size_t)k * dim;
        const uint32_t limit = fitLimit(rowMagnitude(pivotRow, dim));
        for (uint32_t i = 0; i < dim; ++i) {
            if (i == k) continue;
            int32_t* row = dbm + (size_t)i * dim;
            int32_t a = row[k];
            if (a != ENCB_INF) relaxRow<K>(row, pivotRow, a, dim, limit);
        }
    }
}

#if KELVO_HAVE_AVX2
// The AVX2 instances: the generic loops and the AVX2 row kernel inlined into
// one function compiled for AVX2.
KELVO_AVX2_ENTRY bool closeAllAvx2(int32_t* dbm, uint32_t dim) {
    switch (dim & 7) {
    case 0: return closeAll<Avx2TailKernel<0>>(dbm, dim);
    case 1: return closeAll<Avx2TailKernel<1>>(dbm, dim);
    case 2: return closeAll<Avx2TailKernel<2>>(dbm, dim);
    case 3: return closeAll<Avx2TailKernel<3>>(dbm, dim);
    case 4: return closeAll<Avx2TailKernel<4>>(dbm, dim);
    case 5: return closeAll<Avx2TailKernel<5>>(dbm, dim);
    case 6: return closeAll<Avx2TailKernel<6>>(dbm, dim);
    default: return closeAll<Avx2TailKernel<7>>(dbm, dim);
    }
}
KELVO_AVX2_ENTRY bool closeTouchedAvx2(int32_t* dbm, uint32_t dim, const uint32_t* touched) {
    return closeTouched<Avx2Kernel>(dbm, dim, touched);
}
KELVO_AVX2_ENTRY void closeCellAvx2(int32_t* dbm, uint32_t dim, uint32_t i, uint32_t j) {
    closeCell<Avx2Kernel>(dbm, dim, i, j);
}
KELVO_AVX2_ENTRY void closeBoundedAvx2(int32_t* dbm, uint32_t dim, const int32_t* lower,
                                       const int32_t* upper) {
    closeBounded<Avx2Kernel>(dbm, dim, lower, upper);
}
#endif

}  // namespace

int dbm_close(int32_t* dbm, uint32_t dim) {
    // With a single clock there is no row to test in any pass, so the one
    // diagonal cell is tested here.
    if (dim == 1 && dbm[0] < ENCB_LEQ_ZERO) {
        dbm[0] = -1;
        return 0;
    }
    const bool ok = KELVO_DISPATCH(true, closeAllAvx2(dbm, dim), closeAll<GenericKernel>(dbm, dim));
    if (!ok) dbm[0] = -1;
    return ok;
}

int dbm_closex(int32_t* dbm, uint32_t dim, const uint32_t* touched) {
    if (dim <= 1) return 1;
    return KELVO_DISPATCH(true, closeTouchedAvx2(dbm, dim, touched), closeTouched<GenericKernel>(dbm, dim, touched));
}

int dbm_close1(int32_t* dbm, uint32_t dim, uint32_t k) {
    const int32_t* pivotRow = dbm + (size_t)k * dim;
    for (uint32_t i = 0; i < dim; ++i) {
        if (i == k) continue;
        int32_t* row = dbm + (size_t)i * dim;
        int32_t a = row[k];
        if (a <= ENCB_MAX_FINITE) relaxRowSafe(row, pivotRow, a, dim);
        if (row[i] <= 0) {
            dbm[0] = -1;
            return 0;
        }
    }
    return 1;
}

void dbm_closeij(int32_t* dbm, uint32_t dim, uint32_t i, uint32_t j) {
    if (dim <= 2) return;
    KELVO_DISPATCH(true, closeCellAvx2(dbm, dim, i, j), closeCell<GenericKernel>(dbm, dim, i, j));
}

void dbm_closeLU(int32_t* dbm, uint32_t dim, const int32_t* lower, const int32_t* upper) {
    KELVO_DISPATCH(true, closeBoundedAvx2(dbm, dim, lower, upper), closeBounded<GenericKernel>(dbm, dim, lower, upper));
}

int dbm_isClosed(const int32_t* dbm, uint32_t dim) {
    for (uint32_t k = 0; k < dim; ++k) {
        const int32_t* pivotRow = dbm + (size_t)k * dim;
        for (uint32_t i = 0; i < dim; ++i) {
            const int32_t* row = dbm + (size_t)i * dim;
            int32_t a = row[k];
            if (a > ENCB_MAX_FINITE) continue;
            int tighter = 0;
            for (uint32_t j = 0; j < dim; ++j) {
                int32_t bkj = pivotRow[j];
                tighter |= (bkj <= ENCB_MAX_FINITE) & (addBounds(a, bkj) < row[j]);
            }
            if (tighter) return 0;
        }
    }
    return 1;
}

int dbm_constrain1(int32_t* dbm, uint32_t dim, uint32_t i, uint32_t j, encbound_t bound) {
    if (bound >= dbm[(size_t)i * dim + j]) return 1;
    dbm[(size_t)i * dim + j] = bound;
    if (dbm[(size_t)j * dim + i] <= encb_negate(bound)) {
        dbm[0] = -1;
        return 0;
    }
    dbm_closeij(dbm, dim, i, j);
    return 1;
}

int dbm_constrain(int32_t* dbm, uint32_t dim, uint32_t i, uint32_t j, encbound_t bound,
                  uint32_t* touched) {
    if (bound >= dbm[(size_t)i * dim + j]) return 1;
    dbm[(size_t)i * dim + j] = bound;
    if (dbm[(size_t)j * dim + i] <= encb_negate(bound)) return 0;
    bits_set(touched, i);
    bits_set(touched, j);
    return 1;
}

int dbm_constrainN(int32_t* dbm, uint32_t dim, const constraint_t* constraints, uint32_t n) {
    return constrainBatch(dbm, dim, constraints, n, [](uint32_t k) { return k; });
}

int dbm_constrainIndexedN(int32_t* dbm, uint32_t dim, const uint32_t* indexTable,
                          const constraint_t* constraints, uint32_t n) {
    return constrainBatch(dbm, dim, constraints, n, [indexTable](uint32_t k) { return indexTable[k]; });
}

int dbm_constrainClock(int32_t* dbm, uint32_t dim, uint32_t k, int32_t value) {
    int32_t* upper = dbm + (size_t)k * dim;  // cell (k, 0)
    int32_t* lower = dbm + k;                // cell (0, k)
    bool changed = false;
    const encbound_t u = encb_make(value, 0);
    if (u < *upper) {
        *upper = u;
        changed = true;
        if (*lower <= encb_negate(u)) goto empty;
    }
    {
        const encbound_t l = encb_make((int32_t)(0u - (uint32_t)value), 0);
        if (l < *lower) {
            *lower = l;
            changed = true;
            if (*upper <= encb_negate(l)) goto empty;
        }
    }
    if (!changed) return 1;
    return dbm_close1(dbm, dim, 0) && dbm_close1(dbm, dim, k);
empty:
    dbm[0] = -1;
    dbm[(size_t)k * dim + k] = -1;
    return 0;
}

int dbm_isEmpty(const int32_t* dbm, uint32_t dim) {
    for (uint32_t i = 0; i < dim; ++i) {
        if (dbm[(size_t)i * dim + i] <= 0) return 1;
    }
    return 0;
}

int dbm_isDiagonalOK(const int32_t* dbm, uint32_t dim) {
    for (uint32_t i = 0; i < dim; ++i) {
        if (dbm[(size_t)i * dim + i] > ENCB_LEQ_ZERO) return 0;
    }
    return 1;
}

int dbm_isValid(const int32_t* dbm, uint32_t dim) {
    if (!dbm_isClosed(dbm, dim) || dbm_isEmpty(dbm, dim)) return 0;
    for (uint32_t j = 0; j < dim; ++j) {
        if (dbm[j] > ENCB_LEQ_ZERO) return 0;
    }
    return 1;
}
