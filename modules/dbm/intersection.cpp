// Intersection, relaxed intersection, the intersection test and the convex
// union.
//
// dbm_intersection is on the hot path of the federation operations. Most
// blocks of cells change nothing (src is rarely tighter everywhere), so the
// cells are first compared a block at a time, branch-free and without
// writing; only a block with some tighter cell of src is walked cell by cell.
// Blocks are visited in row-major order and the walk inside a block is the
// plain cell step, so results, marks and the exit point are those of a
// cell-by-cell loop. Where the processor has AVX2 (dbm/internal/cpu.h) the
// block compare and the union loop are explicit 8-lane vectors; elsewhere the
// compiler vectorises the same loops for the x86-64 baseline.
#include "dbm/intersection.h"

#include <alloca.h>
#include <stddef.h>
#include <stdlib.h>
#include <string.h>

#include "base/bitstring.h"
#include "dbm/closure.h"
#include "dbm/internal/cpu.h"

namespace {

constexpr uint32_t kBlock = 32;

// Up to this dimension the scratch matrix of dbm_haveIntersection lives on the
// stack (16 KB); above it, on the heap.
constexpr uint32_t kHaveIntersectionStackDim = 64;

// The changes made so far by an intersection: how many cells changed, the last
// one, and the touched clocks.
struct Changes {
    uint32_t count;
    uint32_t i, j;
    uint32_t* touched;
};

// Stores bound into cell (i, j) of dst, which it tightens, and records the
// change. Returns: false if the pair (i, j), (j, i) became contradictory (cell
// (0, 0) then holds -1).
inline bool tightenCell(int32_t* dst, uint32_t dim, uint32_t i, uint32_t j, int32_t bound,
                        Changes* ch) {
    dst[(size_t)i * dim + j] = bound;
    if (dst[(size_t)j * dim + i] <= encb_negate(bound)) {
        dst[0] = -1;
        return false;
    }
    ++ch->count;
    ch->i = i;
    ch->j = j;
    bits_set(ch->touched, i);
    bits_set(ch->touched, j);
    return true;
}

// Closes dst after the recorded changes.
inline int closeChanges(int32_t* dst, uint32_t dim, const Changes& ch) {
    if (ch.count == 0) return 1;
    if (ch.count == 1) {
        dbm_closeij(dst, dim, ch.i, ch.j);
        return 1;
    }
    return dbm_closex(dst, dim, ch.touched);
}

// Returns: whether some src cell is below the dst cell among n cells.
inline uint32_t anyTighter(const int32_t* dst, const int32_t* src, uint32_t n) {
    uint32_t lt = 0;
    // Kept as a loop: fully unrolled, the block is no longer vectorised.
#pragma GCC unroll 1
    for (uint32_t k = 0; k < n; ++k) lt |= (uint32_t)(src[k] < dst[k]);
    return lt;
}

// The cell step over cells [k, k + n) of the row-major matrix.
inline bool intersectCells(int32_t* dst, const int32_t* src, uint32_t dim, uint32_t k, uint32_t n,
                           Changes* ch) {
    uint32_t i = k / dim, j = k - i * dim;
    for (uint32_t end = k + n; k < end; ++k) {
        if (src[k] < dst[k] && !tightenCell(dst, dim, i, j, src[k], ch)) return false;
        if (++j == dim) {
            j = 0;
            ++i;
        }
    }
    return true;
}

// dbm_intersection for dim >= 2, given a cleared bit string of dim bits: the
// cell step over all n = dim * dim cells, a block at a time, then the
// closure. Returns: as dbm_intersection. The changes are counted in a local
// (not behind a pointer), which the compiler keeps in registers.
int intersectGeneric(int32_t* dst, const int32_t* src, uint32_t dim, uint32_t* touched) {
    Changes ch = {0, 0, 0, touched};
    const uint32_t n = dim * dim;
    uint32_t k = 0;
    for (; k + kBlock <= n; k += kBlock) {
        if (anyTighter(dst + k, src + k, kBlock) && !intersectCells(dst, src, dim, k, kBlock, &ch)) return 0;
    }
    if (anyTighter(dst + k, src + k, n - k) && !intersectCells(dst, src, dim, k, n - k, &ch)) return 0;
    return closeChanges(dst, dim, ch);
}

void convexUnionGeneric(int32_t* dst, const int32_t* src, uint32_t end) {
    for (uint32_t k = 1; k < end; ++k) dst[k] = (src[k] > dst[k]) ? src[k] : dst[k];
}

#if KELVO_HAVE_AVX2
using dbm::internal::above32;
using dbm::internal::load8;

// As intersectGeneric. The cells after the last full vector are one block
// of four and single cells: an overlapping last vector would load cells the
// walk may just have stored, which stalls on store forwarding.
KELVO_AVX2 int intersectAvx2(int32_t* dst, const int32_t* src, uint32_t dim, uint32_t* touched) {
    Changes ch = {0, 0, 0, touched};
    const uint32_t n = dim * dim;
    uint32_t k = 0;
    for (; k + kBlock <= n; k += kBlock) {
        const __m256i lt = above32(dst + k, src + k);
        if (!_mm256_testz_si256(lt, lt) && !intersectCells(dst, src, dim, k, kBlock, &ch)) return 0;
    }
    for (; k + 8 <= n; k += 8) {
        const __m256i lt = _mm256_cmpgt_epi32(load8(dst + k), load8(src + k));
        if (!_mm256_testz_si256(lt, lt) && !intersectCells(dst, src, dim, k, 8, &ch)) return 0;
    }
    if (k + 4 <= n) {
        const __m128i lt = _mm_cmpgt_epi32(_mm_loadu_si128((const __m128i*)(dst + k)),
                                           _mm_loadu_si128((const __m128i*)(src + k)));
        if (!_mm_testz_si128(lt, lt) && !intersectCells(dst, src, dim, k, 4, &ch)) return 0;
        k += 4;
    }
    if (anyTighter(dst + k, src + k, n - k) && !intersectCells(dst, src, dim, k, n - k, &ch)) return 0;
    return closeChanges(dst, dim, ch);
}

// As convexUnionGeneric: eight cells at a time, then one block of four and
// single cells (rewriting cells just stored would stall on store forwarding).
KELVO_AVX2 void convexUnionAvx2(int32_t* dst, const int32_t* src, uint32_t end) {
    uint32_t k = 1;
    for (; k + 8 <= end; k += 8) {
        _mm256_storeu_si256((__m256i*)(dst + k), _mm256_max_epi32(load8(dst + k), load8(src + k)));
    }
    if (k + 4 <= end) {
        const __m128i d = _mm_loadu_si128((const __m128i*)(dst + k));
        const __m128i s = _mm_loadu_si128((const __m128i*)(src + k));
        _mm_storeu_si128((__m128i*)(dst + k), _mm_max_epi32(d, s));
        k += 4;
    }
    for (; k < end; ++k) dst[k] = (src[k] > dst[k]) ? src[k] : dst[k];
}
#endif

}  // namespace

int dbm_intersection(int32_t* dst, const int32_t* src, uint32_t dim) {
    if (dim <= 1) return 1;
    const uint32_t words = bits_words(dim);
    uint32_t* touched = (uint32_t*)alloca(words * sizeof(uint32_t));
    bits_clear(touched, words);
    return KELVO_DISPATCH(true, intersectAvx2(dst, src, dim, touched), intersectGeneric(dst, src, dim, touched));
}

int dbm_relaxedIntersection(int32_t* dst, const int32_t* a, const int32_t* b, uint32_t dim) {
    const uint32_t words = bits_words(dim);
    Changes ch = {0, 0, 0, (uint32_t*)alloca(words * sizeof(uint32_t))};
    bits_clear(ch.touched, words);
    for (uint32_t i = 0; i < dim; ++i) {
        for (uint32_t j = 0; j < dim; ++j) {
            const int32_t ca = a[(size_t)i * dim + j];
            int32_t* cell = dst + (size_t)i * dim + j;
            *cell = (ca == ENCB_INF) ? ENCB_INF : (ca | 1);
            // ENCB_INF | 1 is above every bound: an infinite cell of b never wins.
            const int32_t e = b[(size_t)i * dim + j] | 1;
            if (e < *cell) {
                *cell = e;
                if (encb_negate(e) >= (a[(size_t)j * dim + i] | 1)) {
                    dst[0] = -1;
                    return 0;
                }
                ++ch.count;
                ch.i = i;
                ch.j = j;
                bits_set(ch.touched, i);
                bits_set(ch.touched, j);
            }
        }
    }
    return closeChanges(dst, dim, ch);
}

int dbm_mayIntersect(const int32_t* a, const int32_t* b, uint32_t dim) {
    for (uint32_t i = 1; i < dim; ++i) {
        for (uint32_t j = 0; j < i; ++j) {
            const int32_t aij = a[(size_t)i * dim + j], aji = a[(size_t)j * dim + i];
            const int32_t bij = b[(size_t)i * dim + j], bji = b[(size_t)j * dim + i];
            if (aij != ENCB_INF && bji <= encb_negate(aij)) return 0;
            if (bij != ENCB_INF && aji <= encb_negate(bij)) return 0;
        }
    }
    return 1;
}

int dbm_haveIntersection(const int32_t* a, const int32_t* b, uint32_t dim) {
    // The pairwise test only sees cycles made of one cell from each zone; a
    // negative cycle that crosses between the zones more than once needs the
    // closure of the intersection itself.
    if (!dbm_mayIntersect(a, b, dim)) return 0;
    if (dim <= 2) return 1;  // every cycle over two clocks is one pair of cells
    const size_t cells = (size_t)dim * dim;
    int32_t stackScratch[kHaveIntersectionStackDim * kHaveIntersectionStackDim];
    int32_t* scratch = stackScratch;
    if (dim > kHaveIntersectionStackDim) {
        scratch = (int32_t*)malloc(cells * sizeof(int32_t));
        if (scratch == NULL) return 1;  // documented fallback: the pairwise answer
    }
    memcpy(scratch, a, cells * sizeof(int32_t));
    const int meets = dbm_intersection(scratch, b, dim);
    if (scratch != stackScratch) free(scratch);
    return meets;
}

void dbm_convexUnion(int32_t* dst, const int32_t* src, uint32_t dim) {
    if (dim <= 1) return;
    // Cells 1 .. end - 1: the first and the last cell are diagonal cells.
    const uint32_t end = dim * dim - 1;
    KELVO_DISPATCH(true, convexUnionAvx2(dst, src, end), convexUnionGeneric(dst, src, end));
}
