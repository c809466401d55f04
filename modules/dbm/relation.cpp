// Inclusion relation of two zones.
//
// Both tests compare the cells of two matrices in order and may stop early.
// They are written as blocks of kBlock cells compared branch-free (the
// compiler turns a block into a few vector compares and ORs), with the early
// exit taken only between blocks. The answer is the same as that of a
// cell-by-cell walk: the relation depends only on whether some cell of a is
// looser and whether some cell is tighter than b's.
#include "dbm/relation.h"

#include <stddef.h>

// The comparison loops are compiled for AVX2 and for the x86-64 baseline; the
// loader picks the AVX2 version where the processor has it.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__) && !defined(__SANITIZE_ADDRESS__)
#define KELVO_MULTIVERSION __attribute__((target_clones("avx2", "default")))
#else
#define KELVO_MULTIVERSION
#endif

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

}  // namespace

KELVO_MULTIVERSION
int dbm_relation(const int32_t* a, const int32_t* b, uint32_t dim) {
    if (dim <= 1 || a == b) return REL_EQUAL;
    // Cells 1 .. dim * dim - 2: the first and the last are diagonal cells.
    const uint32_t end = dim * dim - 1;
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
    // A looser cell rules out "a included in b", a tighter one "a includes b".
    return REL_EQUAL & ~(int)((looser ? (uint32_t)REL_SUBSET : 0u) | (tighter ? (uint32_t)REL_SUPERSET : 0u));
}

KELVO_MULTIVERSION
int dbm_isSubsetEq(const int32_t* a, const int32_t* b, uint32_t dim) {
    if (dim <= 1 || a == b) return 1;
    const uint32_t end = dim * dim - 1;
    uint32_t k = 1;
    for (; k + kBlock <= end; k += kBlock) {
        if (anyLooser(a + k, b + k, kBlock)) return 0;
    }
    return anyLooser(a + k, b + k, end - k) ? 0 : 1;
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
