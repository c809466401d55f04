// Inclusion relation of two zones.
//
// Both tests compare the cells of two matrices in order and may stop early.
// They run over blocks of kBlock cells compared branch-free, with the early
// exit taken only between blocks. Where the processor has AVX2 the blocks are
// explicit 8-lane compares whose flags are ORed and tested once per block, and
// the last partial vector is an overlapping load of the final eight compared
// cells (comparing a cell twice changes no flag). Elsewhere the compiler
// vectorises the same block loop for the x86-64 baseline. The answer is the
// same as that of a cell-by-cell walk: the relation depends only on whether
// some cell of a is looser and whether some cell is tighter than b's.
#include "dbm/relation.h"

#include <stddef.h>

#include "dbm/internal/cpu.h"

namespace {

constexpr uint32_t kBlock = 32;

// Accumulates, over n cells, whether some a > b (*looser) and some a < b
// (*tighter).
inline void compareCells(const int32_t* a, const int32_t* b, uint32_t n, uint32_t* looser,
                         uint32_t* tighter) {
    uint32_t gt = 0, lt = 0;
    // Kept as a loop: fully unrolled, the block is no longer vectorised.
#pragma GCC unroll 1
    for (uint32_t k = 0; k < n; ++k) {
        gt |= (uint32_t)(a[k] > b[k]);
        lt |= (uint32_t)(a[k] < b[k]);
    }
    *looser |= gt;
    *tighter |= lt;
}

// Returns: whether some a > b among n cells.
inline uint32_t anyLooser(const int32_t* a, const int32_t* b, uint32_t n) {
    uint32_t gt = 0;
    // Kept as a loop: fully unrolled, the block is no longer vectorised.
#pragma GCC unroll 1
    for (uint32_t k = 0; k < n; ++k) gt |= (uint32_t)(a[k] > b[k]);
    return gt;
}

// The relation from the two flags: a looser cell rules out "a included in b",
// a tighter one "a includes b".
inline int relationOf(bool looser, bool tighter) {
    return REL_EQUAL & ~((looser ? REL_SUBSET : 0) | (tighter ? REL_SUPERSET : 0));
}

// Cells 1 .. end - 1 (end = dim * dim - 1): the first and the last cell are
// diagonal cells.
int relationGeneric(const int32_t* a, const int32_t* b, uint32_t end) {
    uint32_t looser = 0, tighter = 0;
    uint32_t k = 1;
    for (; k + kBlock <= end; k += kBlock) {
        uint32_t gt = 0, lt = 0;
        compareCells(a + k, b + k, kBlock, &gt, &lt);
        looser |= gt;
        tighter |= lt;
        if (looser & tighter) return REL_DIFFERENT;
    }
    compareCells(a + k, b + k, end - k, &looser, &tighter);
    return relationOf(looser != 0, tighter != 0);
}

int isSubsetEqGeneric(const int32_t* a, const int32_t* b, uint32_t end) {
    uint32_t k = 1;
    for (; k + kBlock <= end; k += kBlock) {
        if (anyLooser(a + k, b + k, kBlock)) return 0;
    }
    return anyLooser(a + k, b + k, end - k) ? 0 : 1;
}

#if KELVO_HAVE_AVX2
using dbm::internal::above32;
using dbm::internal::load8;

// As relationGeneric. Precondition: end >= 9 (eight compared cells at least).
KELVO_AVX2 int relationAvx2(const int32_t* a, const int32_t* b, uint32_t end) {
    __m256i looser = _mm256_setzero_si256(), tighter = _mm256_setzero_si256();
    uint32_t k = 1;
    for (; k + kBlock <= end; k += kBlock) {
        const __m256i a0 = load8(a + k), a1 = load8(a + k + 8), a2 = load8(a + k + 16), a3 = load8(a + k + 24);
        const __m256i b0 = load8(b + k), b1 = load8(b + k + 8), b2 = load8(b + k + 16), b3 = load8(b + k + 24);
        const __m256i gt = _mm256_or_si256(_mm256_or_si256(_mm256_cmpgt_epi32(a0, b0), _mm256_cmpgt_epi32(a1, b1)),
                                           _mm256_or_si256(_mm256_cmpgt_epi32(a2, b2), _mm256_cmpgt_epi32(a3, b3)));
        const __m256i lt = _mm256_or_si256(_mm256_or_si256(_mm256_cmpgt_epi32(b0, a0), _mm256_cmpgt_epi32(b1, a1)),
                                           _mm256_or_si256(_mm256_cmpgt_epi32(b2, a2), _mm256_cmpgt_epi32(b3, a3)));
        looser = _mm256_or_si256(looser, gt);
        tighter = _mm256_or_si256(tighter, lt);
        if (!_mm256_testz_si256(looser, looser) && !_mm256_testz_si256(tighter, tighter)) return REL_DIFFERENT;
    }
    for (; k + 8 <= end; k += 8) {
        const __m256i va = load8(a + k), vb = load8(b + k);
        looser = _mm256_or_si256(looser, _mm256_cmpgt_epi32(va, vb));
        tighter = _mm256_or_si256(tighter, _mm256_cmpgt_epi32(vb, va));
    }
    if (k < end) {
        const __m256i va = load8(a + end - 8), vb = load8(b + end - 8);
        looser = _mm256_or_si256(looser, _mm256_cmpgt_epi32(va, vb));
        tighter = _mm256_or_si256(tighter, _mm256_cmpgt_epi32(vb, va));
    }
    return relationOf(!_mm256_testz_si256(looser, looser), !_mm256_testz_si256(tighter, tighter));
}

// As isSubsetEqGeneric. Precondition: end >= 9.
KELVO_AVX2 int isSubsetEqAvx2(const int32_t* a, const int32_t* b, uint32_t end) {
    uint32_t k = 1;
    for (; k + kBlock <= end; k += kBlock) {
        const __m256i gt = above32(a + k, b + k);
        if (!_mm256_testz_si256(gt, gt)) return 0;
    }
    __m256i gt = _mm256_setzero_si256();
    for (; k + 8 <= end; k += 8) gt = _mm256_or_si256(gt, _mm256_cmpgt_epi32(load8(a + k), load8(b + k)));
    if (k < end) gt = _mm256_or_si256(gt, _mm256_cmpgt_epi32(load8(a + end - 8), load8(b + end - 8)));
    return _mm256_testz_si256(gt, gt);
}
#endif

}  // namespace

int dbm_relation(const int32_t* a, const int32_t* b, uint32_t dim) {
    if (dim <= 1 || a == b) return REL_EQUAL;
    const uint32_t end = dim * dim - 1;
    return KELVO_DISPATCH(end >= 9, relationAvx2(a, b, end), relationGeneric(a, b, end));
}

int dbm_isSubsetEq(const int32_t* a, const int32_t* b, uint32_t dim) {
    if (dim <= 1 || a == b) return 1;
    const uint32_t end = dim * dim - 1;
    return KELVO_DISPATCH(end >= 9, isSubsetEqAvx2(a, b, end), isSubsetEqGeneric(a, b, end));
}

const char* dbm_relation2string(int relation) {
    switch (relation) {
        case REL_DIFFERENT: return "Different";
        case REL_SUPERSET: return "Superset";
        case REL_SUBSET: return "Subset";
        case REL_EQUAL: return "Equal";
        default: return "Error";
    }
}
