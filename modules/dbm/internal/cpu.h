// The choice between the AVX2 loops and the x86-64 baseline loops.
//
// The library is built for the x86-64 baseline. A source with AVX2 loops
// compiles them, under #if KELVO_HAVE_AVX2, as functions marked KELVO_AVX2
// (hand-written kernels, inlined into their callers) or KELVO_AVX2_ENTRY (the
// entry of an AVX2 instance: every call inside it is inlined, so that generic
// loops written once are compiled for AVX2 there), and chooses between them
// and the always-built baseline loops with KELVO_DISPATCH only. KELVO_NO_AVX2
// in the environment (any value) forces the baseline loops, so that the
// tests run both versions.
#ifndef KELVO_DBM_INTERNAL_CPU_H
#define KELVO_DBM_INTERNAL_CPU_H

#include <cstdint>
#include <cstdlib>

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#define KELVO_HAVE_AVX2 1
// Compiles one function for AVX2.
#define KELVO_AVX2 __attribute__((target("avx2")))
// Compiles one function and everything it calls for AVX2, as one body.
#define KELVO_AVX2_ENTRY KELVO_AVX2 __attribute__((flatten, noinline))
#else
#define KELVO_HAVE_AVX2 0
#endif

// Keeps the compiler from vectorising the loops of one function: for the
// strided row-and-column loops of a few clocks, where the vectorised copy
// and its overlap checks cost more than they save (kelvo_bench reset row).
// Functions that call it inline must carry it too.
#if defined(__GNUC__) && !defined(__clang__)
#define KELVO_NO_VECTORIZE __attribute__((optimize("no-tree-vectorize")))
#else
#define KELVO_NO_VECTORIZE
#endif

namespace dbm {
namespace internal {

#if KELVO_HAVE_AVX2
// Returns: whether the processor has AVX2 and KELVO_NO_AVX2 is not set.
inline bool detectAvx2() noexcept {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") && std::getenv("KELVO_NO_AVX2") == nullptr;
}

// detectAvx2(), read once while the library loads. One object for the whole
// library (an inline variable), so that all loops agree. Code run by another
// static initialiser before this one sees false and takes the baseline
// loops, whose results are the same.
inline const bool kUseAvx2 = detectAvx2();
#endif

// Returns: whether the AVX2 loops are to run. A load of one flag.
inline bool useAvx2() noexcept {
#if KELVO_HAVE_AVX2
    return kUseAvx2;
#else
    return false;
#endif
}

// The length (cells, or clocks of a row) below which the baseline version of
// a loop over cells is faster than the AVX2 one, the call included.
constexpr uint32_t AVX2_MIN_LENGTH = 16;

#if KELVO_HAVE_AVX2
// Returns: the eight cells p[0 .. 7] (no alignment needed).
KELVO_AVX2 inline __m256i load8(const int32_t* p) { return _mm256_loadu_si256((const __m256i*)p); }

// Returns: zero exactly when none of the 32 cells a[0 .. 31] is above the
// cell of b at the same place; otherwise a lane is set for each above.
KELVO_AVX2 inline __m256i above32(const int32_t* a, const int32_t* b) {
    return _mm256_or_si256(_mm256_or_si256(_mm256_cmpgt_epi32(load8(a), load8(b)),
                                           _mm256_cmpgt_epi32(load8(a + 8), load8(b + 8))),
                           _mm256_or_si256(_mm256_cmpgt_epi32(load8(a + 16), load8(b + 16)),
                                           _mm256_cmpgt_epi32(load8(a + 24), load8(b + 24))));
}
#endif

}  // namespace internal
}  // namespace dbm

// The value of the call avx2Call where the AVX2 loops are to run and worth
// holds (the size at which the AVX2 loop pays off), else of baselineCall.
// Without AVX2 support only baselineCall is compiled, so avx2Call may name
// functions that exist under #if KELVO_HAVE_AVX2 alone. Both calls have the
// same type (void too).
#if KELVO_HAVE_AVX2
#define KELVO_DISPATCH(worth, avx2Call, baselineCall) \
    (((worth) && ::dbm::internal::useAvx2()) ? (avx2Call) : (baselineCall))
#else
#define KELVO_DISPATCH(worth, avx2Call, baselineCall) (baselineCall)
#endif

#endif  // KELVO_DBM_INTERNAL_CPU_H
