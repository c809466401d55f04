/*
 * Tightens a matrix of encoded bounds in place with Floyd-Warshall, taking the AVX2 loop or the
 * plain loop as one cached processor check decides. Both loops visit k and i in the same order and
 * stop at the same diagonal test, so they must be changed together to keep giving equal cells. A
 * true result means the whole matrix is closed; on false the work stopped midway and the other
 * cells may be only partly tightened.
 */
#include "reference_closure.h"

#include <immintrin.h>

#include "dbm/constraints.h"

namespace bench {

namespace {

bool closeScalar(int32_t* dbm, uint32_t dim) {
    for (uint32_t k = 0; k < dim; ++k) {
        const int32_t* rowk = dbm + k * dim;
        for (uint32_t i = 0; i < dim; ++i) {
            int32_t* rowi = dbm + i * dim;
            const int32_t a = rowi[k];
            // Row k is the source for the whole pass and stays unchanged because i == k is
            // skipped. An infinite a cannot shorten any path.
            if (i != k && a != ENCB_INF) {
                for (uint32_t j = 0; j < dim; ++j) {
                    const int32_t b = rowk[j];
                    if (b == ENCB_INF) continue;
                    const int32_t s = encb_add(a, b);
                    if (s < rowi[j]) rowi[j] = s;
                }
            }
            // Checked for skipped rows too, so a non-positive diagonal already in the input is
            // caught in pass k = 0.
            if (rowi[i] <= 0) {
                dbm[0] = -1;
                return false;
            }
        }
    }
    return true;
}

// One row update: rowi[j] = min(rowi[j], a + rowk[j]) for finite rowk[j],
// with the encoded sum a + b - ((a | b) & 1). Lanes where rowk is ENCB_INF
// may wrap around in the addition; the blend throws them away.
__attribute__((target("avx2"))) inline __m256i relax8(__m256i va, __m256i bk, __m256i bi) {
    const __m256i one = _mm256_set1_epi32(1);
    const __m256i inf = _mm256_set1_epi32(ENCB_INF);
    // The low bit survives only if both operands have it: 11 and 7 give 17, but 11 and 6 give 16.
    __m256i s = _mm256_sub_epi32(_mm256_add_epi32(va, bk), _mm256_and_si256(_mm256_or_si256(va, bk), one));
    // Only bk is masked, so callers must not pass an infinite va.
    s = _mm256_blendv_epi8(s, inf, _mm256_cmpeq_epi32(bk, inf));
    return _mm256_min_epi32(bi, s);
}

__attribute__((target("avx2"))) inline __m128i relax4(__m128i va, __m128i bk, __m128i bi) {
    const __m128i one = _mm_set1_epi32(1);
    const __m128i inf = _mm_set1_epi32(ENCB_INF);
    __m128i s = _mm_sub_epi32(_mm_add_epi32(va, bk), _mm_and_si128(_mm_or_si128(va, bk), one));
    s = _mm_blendv_epi8(s, inf, _mm_cmpeq_epi32(bk, inf));
    return _mm_min_epi32(bi, s);
}

// Each row is covered by eight-cell vectors, then one four-cell vector and
// single cells for the rest (masked or overlapping vectors cost more than
// they save on common processors).
__attribute__((target("avx2"))) bool closeAvx2(int32_t* dbm, uint32_t dim) {
    const uint32_t by8 = dim & ~7u, by4 = dim & ~3u;
    for (uint32_t k = 0; k < dim; ++k) {
        const int32_t* rowk = dbm + k * dim;
        for (uint32_t i = 0; i < dim; ++i) {
            int32_t* rowi = dbm + i * dim;
            const int32_t a = rowi[k];
            if (i != k && a != ENCB_INF) {
                const __m256i va = _mm256_set1_epi32(a);
                uint32_t j = 0;
                for (; j < by8; j += 8) {
                    const __m256i bk = _mm256_loadu_si256((const __m256i*)(rowk + j));
                    const __m256i bi = _mm256_loadu_si256((const __m256i*)(rowi + j));
                    _mm256_storeu_si256((__m256i*)(rowi + j), relax8(va, bk, bi));
                }
                // At most one group of four is left here: dim 15 takes 8 + 4 cells and three
                // single ones, dim 11 takes 8 and three.
                if (j < by4) {
                    const __m128i bk = _mm_loadu_si128((const __m128i*)(rowk + j));
                    const __m128i bi = _mm_loadu_si128((const __m128i*)(rowi + j));
                    _mm_storeu_si128((__m128i*)(rowi + j), relax4(_mm256_castsi256_si128(va), bk, bi));
                    j += 4;
                }
                for (; j < dim; ++j) {
                    const int32_t b = rowk[j];
                    if (b == ENCB_INF) continue;
                    const int32_t s = encb_add(a, b);
                    if (s < rowi[j]) rowi[j] = s;
                }
            }
            if (rowi[i] <= 0) {
                dbm[0] = -1;
                return false;
            }
        }
    }
    return true;
}

bool hasAvx2() {
    static const bool yes = __builtin_cpu_supports("avx2");
    return yes;
}

}  // namespace

bool referenceClosure(int32_t* dbm, uint32_t dim) {
    return hasAvx2() ? closeAvx2(dbm, dim) : closeScalar(dbm, dim);
}

const char* referenceClosureName() { return hasAvx2() ? "avx2" : "scalar"; }

}  // namespace bench
