#include "passed.h"

#include <algorithm>
#include <cstring>

#include "dbm/closure.h"
#include "dbm/dbm_t.h"
#include "dbm/fed/fed.h"
#include "dbm/localtime.h"
#include "dbm/relation.h"
#include "dbm/subsumption.h"
#include "dbm/valuation.h"
#include "hash/compute.h"

#include <cstdlib>
#include <limits>
#include <new>
#include <stdexcept>

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#elif defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace checker {

namespace {

// The seed of the hashes of discrete states and of zones.
constexpr uint32_t HASH_SEED = 0x9e3779b9u;

// Cells enter a signature clamped to [-low, high] (passed.h): clamping is
// monotone, keeps ENCB_INF from dominating a sum, and keeps the sums exact:
// in 16 bits (narrow signatures) when a lane has at most NARROW_CELLS cells,
// else in 32 bits, saturated, monotone again.
constexpr int64_t WIDE_CLAMP = (int64_t)1 << 20;
constexpr uint32_t NARROW_CELLS = 15;

// The memory of one block of zones.
constexpr size_t ZONE_BLOCK_BYTES = 64 * 1024;

inline int32_t saturate(int64_t v) {
    return (int32_t)std::min<int64_t>(std::max<int64_t>(v, INT32_MIN), INT32_MAX);
}

// Returns: bit 0 when a <= b in every lane of two signatures, bit 1 when
// b <= a in every lane; eight lanes of 32 bits (wide) or of 16 bits (narrow).
inline unsigned compareWide(const int32_t* a, const int32_t* b) {
#ifdef __SSE2__
    const __m128i a0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a));
    const __m128i a1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + 4));
    const __m128i b0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b));
    const __m128i b1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + 4));
    const __m128i above = _mm_or_si128(_mm_cmpgt_epi32(a0, b0), _mm_cmpgt_epi32(a1, b1));
    const __m128i below = _mm_or_si128(_mm_cmpgt_epi32(b0, a0), _mm_cmpgt_epi32(b1, a1));
    return (unsigned)(_mm_movemask_epi8(above) == 0) | (unsigned)(_mm_movemask_epi8(below) == 0) << 1;
#else
    bool above = false, below = false;
    for (int l = 0; l < 8; ++l) {
        above |= a[l] > b[l];
        below |= a[l] < b[l];
    }
    return (unsigned)!above | (unsigned)!below << 1;
#endif
}

inline unsigned compareNarrow(const int32_t* a, const int32_t* b) {
#ifdef __SSE2__
    const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a));
    const __m128i y = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b));
    return (unsigned)(_mm_movemask_epi8(_mm_cmpgt_epi16(x, y)) == 0) |
           (unsigned)(_mm_movemask_epi8(_mm_cmpgt_epi16(y, x)) == 0) << 1;
#else
    int16_t x[8], y[8];
    std::memcpy(x, a, sizeof x);
    std::memcpy(y, b, sizeof y);
    bool above = false, below = false;
    for (int l = 0; l < 8; ++l) {
        above |= x[l] > y[l];
        below |= x[l] < y[l];
    }
    return (unsigned)!above | (unsigned)!below << 1;
#endif
}

// Returns: the number of entries left before the newest entry below k whose
// signature (of words words) allows an inclusion with sig, 0 when none does;
// *possible gets its bits (as compareWide). The signatures of the run are
// sigs[0 .. k).
template <uint32_t Words>
inline uint32_t scanBaseline(const int32_t* sig, const int32_t* sigs, uint32_t k, unsigned* possible) {
    while (k-- > 0) {
        const int32_t* other = sigs + (size_t)k * Words;
        const unsigned p = Words == 8 ? compareWide(sig, other) : compareNarrow(sig, other);
        if (p != 0) {
            *possible = p;
            return k + 1;
        }
    }
    return 0;
}

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define KELVO_PASSED_AVX2 1

// As scanBaseline<8>, one 256-bit comparison per entry.
__attribute__((target("avx2"))) uint32_t scanWideAvx2(const int32_t* sig, const int32_t* sigs, uint32_t k,
                                                      unsigned* possible) {
    const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(sig));
    while (k-- > 0) {
        const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(sigs + (size_t)k * 8));
        const unsigned p = (unsigned)(_mm256_movemask_epi8(_mm256_cmpgt_epi32(a, b)) == 0) |
                           (unsigned)(_mm256_movemask_epi8(_mm256_cmpgt_epi32(b, a)) == 0) << 1;
        if (p != 0) {
            *possible = p;
            return k + 1;
        }
    }
    return 0;
}

// The sums of the lanes of an Inclusion signature when they fit 32 bits:
// one loop, which the compiler vectorises for the target it is built for.
inline __attribute__((always_inline)) void laneSums32(const int32_t* m, const uint32_t* laneEnd, int32_t low,
                                                      int32_t high, int64_t* sum) {
    uint32_t from = 0;
    for (uint32_t lane = 0; lane < 8; ++lane) {
        int32_t s = 0;
        for (uint32_t k = from; k < laneEnd[lane]; ++k) s += std::min(std::max(m[k], low), high);
        sum[lane] = s;
        from = laneEnd[lane];
    }
}

__attribute__((target("avx2"))) void laneSums32Avx2(const int32_t* m, const uint32_t* laneEnd, int32_t low,
                                                    int32_t high, int64_t* sum) {
    laneSums32(m, laneEnd, low, high, sum);
}

// Returns: whether the processor has AVX2 and KELVO_NO_AVX2 (which the
// library's loops obey too, dbm/internal/cpu.h) is not set.
bool haveAvx2() {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") && std::getenv("KELVO_NO_AVX2") == nullptr;
}
#else
#define KELVO_PASSED_AVX2 0
inline void laneSums32(const int32_t* m, const uint32_t* laneEnd, int32_t low, int32_t high, int64_t* sum) {
    uint32_t from = 0;
    for (uint32_t lane = 0; lane < 8; ++lane) {
        int32_t s = 0;
        for (uint32_t k = from; k < laneEnd[lane]; ++k) s += std::min(std::max(m[k], low), high);
        sum[lane] = s;
        from = laneEnd[lane];
    }
}
#endif

inline uint64_t mix64(uint64_t k) {
    k ^= k >> 33;
    k *= 0xff51afd7ed558ccdull;
    k ^= k >> 33;
    k *= 0xc4ceb9fe1a85ec53ull;
    return k ^ (k >> 33);
}

// Returns: a hash of the n bytes of an encoded zone for the interning
// table: four independent multiply-rotate chains over 8-byte words (the
// zones are long and hashed once each time one is stored), folded by mix64.
uint32_t hashBytes(const uint8_t* m, size_t n, uint32_t seed) {
    constexpr uint64_t P = 0x9e3779b97f4a7c15ull;
    auto word = [m](size_t k) {
        uint64_t w;
        std::memcpy(&w, m + k, sizeof w);
        return w;
    };
    auto step = [](uint64_t h, uint64_t w) {
        h = (h ^ w) * P;
        return h << 31 | h >> 33;
    };
    uint64_t h0 = seed, h1 = seed ^ P, h2 = seed + P, h3 = ~(uint64_t)seed;
    size_t k = 0;
    for (; k + 32 <= n; k += 32) {
        h0 = step(h0, word(k));
        h1 = step(h1, word(k + 8));
        h2 = step(h2, word(k + 16));
        h3 = step(h3, word(k + 24));
    }
    for (; k + 8 <= n; k += 8) h0 = step(h0, word(k));
    if (k < n) {
        uint64_t w = 0;
        std::memcpy(&w, m + k, n - k);
        h1 = step(h1, w);
    }
    return (uint32_t)mix64(h0 ^ (h1 << 17 | h1 >> 47) ^ (h2 << 31 | h2 >> 33) ^ (h3 << 47 | h3 >> 17) ^ n);
}

}  // namespace

uint32_t discreteStateHash(const int32_t* state, uint32_t n) {
    return hash_computeU32(reinterpret_cast<const uint32_t*>(state), n, HASH_SEED);
}

uint32_t PassedStore::cellsPerLane(Cover cover, uint32_t dim) {
    // ALU, AM: the two bounds of clock x go to lanes x % 4 and 4 + x % 4;
    // Sync: its lower bound to lane x % 4, one term for each other clock to
    // lane 4 + x % 4.
    if (cover == Cover::Sync) return (dim + 2) / 4 * dim;
    return cover == Cover::ALU || cover == Cover::AM ? (dim + 2) / 4 : (dim * dim + LANES - 1) / LANES;
}

uint32_t PassedStore::signatureWords(Cover cover, uint32_t dim) {
    return cellsPerLane(cover, dim) <= NARROW_CELLS ? LANES / 2 : LANES;
}

PassedStore::PassedStore(uint32_t stateSize, uint32_t dim, Cover cover, bool keepRemoved, uint32_t refCount)
    : stateSize_(stateSize),
      dim_(dim),
      cells_(dim * dim),
      refCount_(refCount),
      cover_(cover),
      keepRemoved_(keepRemoved),
      packing_(stateSize),
      packedBytes_(packing_.bytes()),
      slots_(1024, 0),
      slotMask_(1023),
      nodes_(signatureWords(cover, dim)),
      lower_(dim),
      upper_(dim),
      sig_(LANES) {
    packed_.resize(std::max<uint32_t>(packedBytes_, 1));  // never empty: memcmp/memcpy take its data()
    encoded_.resize((size_t)cells_ * 4);
    widened_.resize(cells_);
    columnScratch_.resize((size_t)dim * 2);
    for (uint32_t p = 0; p < POOLS; ++p) {
        ZonePool& pool = pools_[p];
        pool.cellBytes = 1u << p;
        const size_t zoneBytes = (size_t)pool.cellBytes * cells_;
        pool.zoneSize = (uint32_t)zoneBytes;
        pool.blockShift = 4;
        while (((size_t)2 << pool.blockShift) * zoneBytes <= ZONE_BLOCK_BYTES) ++pool.blockShift;
    }
    for (uint32_t l = 0; l < LANES; ++l) laneEnd_[l] = (l + 1) * cells_ / LANES;
    sigWords_ = signatureWords(cover, dim);
    const uint32_t perLane = cellsPerLane(cover, dim);
    if (sigWords_ == LANES / 2) {
        cellLow_ = (int32_t)(INT16_MAX / std::max(perLane, 1u)) - 1;
        cellHigh_ = cellLow_ + 1;
    } else {
        cellLow_ = cellHigh_ = (int32_t)WIDE_CLAMP;
    }
    sums32_ = (int64_t)perLane * WIDE_CLAMP < INT32_MAX;
    scan_ = sigWords_ == LANES ? scanBaseline<LANES> : scanBaseline<LANES / 2>;
#if KELVO_PASSED_AVX2
    avx2_ = haveAvx2();
    if (avx2_ && sigWords_ == LANES) scan_ = scanWideAvx2;
#endif
    zoneSlots_.assign(1024, 0);
    if (cover_ == Cover::None) {
        pairKeys_.assign(1024, 0);
        pairNodes_.assign(1024, 0);
    }
}

// ---- Discrete states ---------------------------------------------------------

void PassedStore::packStates(const StatePacking& packing) {
    packing_ = packing;
    packedBytes_ = packing_.bytes();
    packed_.resize(std::max<uint32_t>(packedBytes_, 1));
    encoded_.resize((size_t)cells_ * 4);
    widened_.resize(cells_);
    for (uint32_t p = 0; p < POOLS; ++p) {
        ZonePool& pool = pools_[p];
        pool.cellBytes = 1u << p;
        const size_t zoneBytes = (size_t)pool.cellBytes * cells_;
        pool.zoneSize = (uint32_t)zoneBytes;
        pool.blockShift = 4;
        while (((size_t)2 << pool.blockShift) * zoneBytes <= ZONE_BLOCK_BYTES) ++pool.blockShift;
    }
}

const int32_t* PassedStore::state(uint32_t id) const {
    for (uint32_t k = 0; k < UNPACKED; ++k)
        if (unpackedId_[k] == id) return unpacked_[k].data();
    const uint32_t k = nextUnpacked_;
    nextUnpacked_ = (k + 1) % UNPACKED;
    std::vector<int32_t>& out = unpacked_[k];
    unpackedId_[k] = id;
    out.resize(stateSize_);
    packing_.unpack(packedState(id), out.data());
    return out.data();
}

uint32_t PassedStore::stateHashOf(uint32_t id) const {
    std::vector<int32_t> entries(stateSize_);
    packing_.unpack(packedState(id), entries.data());
    return discreteStateHash(entries.data(), stateSize_);
}

// The slots keep no full hash: growth unpacks and hashes each state again
// (twice per state over the search, on the average).
void PassedStore::growStateTable() {
    std::vector<uint32_t> bigger(slots_.size() * 2, 0);
    const uint32_t mask = (uint32_t)bigger.size() - 1;
    std::vector<int32_t> entries(stateSize_);
    for (uint32_t id = 0; id < stateCount_; ++id) {
        packing_.unpack(packedState(id), entries.data());
        const uint32_t h = discreteStateHash(entries.data(), stateSize_);
        uint32_t at = h & mask;
        while (bigger[at] != 0) at = (at + 1) & mask;
        bigger[at] = (h & ~mask) | (id + 1);
    }
    slots_.swap(bigger);
    slotMask_ = mask;
}

uint32_t PassedStore::findOrAddState(const int32_t* s) {
    const uint32_t h = discreteStateHash(s, stateSize_);
    if (!packing_.pack(s, packed_.data()))
        throw std::out_of_range("PassedStore: a discrete state outside the domains of its entries");
    const uint32_t mask = slotMask_;
    uint32_t at = h & mask;
    while (slots_[at] != 0) {
        const uint32_t slot = slots_[at];
        if ((slot & ~mask) == (h & ~mask) &&
            std::memcmp(packedState((slot & mask) - 1), packed_.data(), packedBytes_) == 0)
            return (slot & mask) - 1;
        at = (at + 1) & mask;
    }
    if ((stateCount_ + 1) * (uint64_t)2 > slots_.size()) {
        if (slots_.size() >= ((size_t)1 << 31)) throw std::bad_alloc();
        growStateTable();  // a failed growth leaves the old table working
        return findOrAddState(s);
    }
    const uint32_t id = stateCount_;
    if (stateChunks_.size() <= id >> STATE_CHUNK_SHIFT) {
        std::unique_ptr<uint8_t[]> chunk(new uint8_t[((size_t)packedBytes_ << STATE_CHUNK_SHIFT) + 1]);
        stateChunks_.push_back(std::move(chunk));
    }
    runs_.push_back(Run());
    std::memcpy(const_cast<uint8_t*>(packedState(id)), packed_.data(), packedBytes_);
    slots_[at] = (h & ~mask) | (id + 1);
    ++stateCount_;
    return id;
}

// ---- Zones -------------------------------------------------------------------

namespace {

// The cells of a zone in 8 or 16 bits: the largest value of the type stands
// for ENCB_INF, the others for themselves.
template <class T>
inline int32_t widened(T cell) {
    return cell == std::numeric_limits<T>::max() ? (int32_t)ENCB_INF : (int32_t)cell;
}

template <class T>
void narrowCells(const int32_t* m, uint32_t n, uint8_t* out) {
    T* cells = reinterpret_cast<T*>(out);
    constexpr T inf = std::numeric_limits<T>::max();
    for (uint32_t k = 0; k < n; ++k) cells[k] = m[k] == ENCB_INF ? inf : (T)m[k];
}

template <class T>
void widenCells(const uint8_t* in, uint32_t n, int32_t* out) {
    const T* cells = reinterpret_cast<const T*>(in);
    for (uint32_t k = 0; k < n; ++k) out[k] = widened(cells[k]);
}

// The least and the greatest finite cell of m, 0 among them.
void finiteRange(const int32_t* m, uint32_t n, int32_t* least, int32_t* most) {
    int32_t lo = 0, hi = 0;
    for (uint32_t k = 0; k < n; ++k) {
        const int32_t v = m[k] == ENCB_INF ? 0 : m[k];
        lo = std::min(lo, v);
        hi = std::max(hi, v);
    }
    *least = lo;
    *most = hi;
}

// As dbm_relation(a, b, dim) with b in narrow cells (n = dim * dim).
template <class T>
int relationNarrow(const int32_t* a, const uint8_t* bytes, uint32_t n) {
    const T* b = reinterpret_cast<const T*>(bytes);
    bool looser = false, tighter = false;
    for (uint32_t k = 0; k < n; ++k) {
        const int32_t v = widened(b[k]);
        looser |= a[k] > v;
        tighter |= a[k] < v;
        if ((k & 31) == 31 && looser && tighter) return REL_DIFFERENT;
    }
    return (tighter ? 0 : REL_SUPERSET) | (looser ? 0 : REL_SUBSET);
}

#if KELVO_PASSED_AVX2
// Eight narrow cells widened to 32 bits.
template <class T>
__attribute__((target("avx2"))) inline __m256i widen8Avx2(const T* p) {
    __m256i v;
    if (sizeof(T) == 1)
        v = _mm256_cvtepi8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)));
    else
        v = _mm256_cvtepi16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
    const __m256i sentinel = _mm256_set1_epi32(std::numeric_limits<T>::max());
    return _mm256_blendv_epi8(v, _mm256_set1_epi32(ENCB_INF), _mm256_cmpeq_epi32(v, sentinel));
}

template <class T>
__attribute__((target("avx2"))) void widenCellsAvx2(const uint8_t* in, uint32_t n, int32_t* out) {
    const T* cells = reinterpret_cast<const T*>(in);
    uint32_t k = 0;
    for (; k + 8 <= n; k += 8) _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + k), widen8Avx2(cells + k));
    for (; k < n; ++k) out[k] = widened(cells[k]);
}

// As relationNarrow, 32 cells at a time, stopping once both directions
// fail (as the library's relation does).
template <class T>
__attribute__((target("avx2"))) int relationNarrowAvx2(const int32_t* a, const uint8_t* bytes, uint32_t n) {
    // The first and the last cell are on the diagonal, 0 (<=) in both.
    const uint32_t end = n - 1;
    if (n < 10) return relationNarrow<T>(a, bytes, n);
    const T* b = reinterpret_cast<const T*>(bytes);
    __m256i looser = _mm256_setzero_si256(), tighter = _mm256_setzero_si256();
    auto step = [&](uint32_t j) __attribute__((target("avx2"))) {
        const __m256i va = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(a + j));
        const __m256i vb = widen8Avx2(b + j);
        looser = _mm256_or_si256(looser, _mm256_cmpgt_epi32(va, vb));
        tighter = _mm256_or_si256(tighter, _mm256_cmpgt_epi32(vb, va));
    };
    uint32_t k = 1;
    for (; k + 32 <= end; k += 32) {
        step(k);
        step(k + 8);
        step(k + 16);
        step(k + 24);
        if (!_mm256_testz_si256(looser, looser) && !_mm256_testz_si256(tighter, tighter)) return REL_DIFFERENT;
    }
    for (; k + 8 <= end; k += 8) step(k);
    if (k < end) step(end - 8);
    return (_mm256_testz_si256(tighter, tighter) ? REL_SUPERSET : 0) |
           (_mm256_testz_si256(looser, looser) ? REL_SUBSET : 0);
}

__attribute__((target("avx2"))) void finiteRangeAvx2(const int32_t* m, uint32_t n, int32_t* least, int32_t* most) {
    const __m256i inf = _mm256_set1_epi32(ENCB_INF);
    __m256i lo = _mm256_setzero_si256(), hi = _mm256_setzero_si256();
    uint32_t k = 0;
    for (; k + 8 <= n; k += 8) {
        __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(m + k));
        v = _mm256_andnot_si256(_mm256_cmpeq_epi32(v, inf), v);
        lo = _mm256_min_epi32(lo, v);
        hi = _mm256_max_epi32(hi, v);
    }
    int32_t l[8], h[8];
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(l), lo);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(h), hi);
    finiteRange(m + k, n - k, least, most);
    for (int j = 0; j < 8; ++j) {
        *least = std::min(*least, l[j]);
        *most = std::max(*most, h[j]);
    }
}

// Sixteen cells packed to 16 bits in order, ENCB_INF as sentinel.
__attribute__((target("avx2"))) inline __m256i narrow16Avx2(const int32_t* m, __m256i sentinel) {
    const __m256i inf = _mm256_set1_epi32(ENCB_INF);
    __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(m));
    __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(m + 8));
    a = _mm256_blendv_epi8(a, sentinel, _mm256_cmpeq_epi32(a, inf));
    b = _mm256_blendv_epi8(b, sentinel, _mm256_cmpeq_epi32(b, inf));
    return _mm256_permute4x64_epi64(_mm256_packs_epi32(a, b), 0xD8);
}

// As narrowCells; the finite cells fit T, so no saturation applies.
template <class T>
__attribute__((target("avx2"))) void narrowCellsAvx2(const int32_t* m, uint32_t n, uint8_t* out) {
    const __m256i sentinel = _mm256_set1_epi32(std::numeric_limits<T>::max());
    uint32_t k = 0;
    if (sizeof(T) == 1) {
        for (; k + 32 <= n; k += 32) {
            const __m256i p = _mm256_packs_epi16(narrow16Avx2(m + k, sentinel), narrow16Avx2(m + k + 16, sentinel));
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + k), _mm256_permute4x64_epi64(p, 0xD8));
        }
    } else {
        for (; k + 16 <= n; k += 16)
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 2 * k), narrow16Avx2(m + k, sentinel));
    }
    narrowCells<T>(m + k, n - k, out + sizeof(T) * k);
}
#endif

using RangeFn = void (*)(const int32_t*, uint32_t, int32_t*, int32_t*);
using NarrowFn = void (*)(const int32_t*, uint32_t, uint8_t*);

// Writes the n cells of m to out in the narrowest cells that hold every
// finite bound (8, 16 or 32 bits), with the kernels given (plain or AVX2).
// Returns: the pool of that width (0, 1, 2).
template <RangeFn Range, NarrowFn Narrow8, NarrowFn Narrow16>
uint32_t encodeNarrowest(const int32_t* m, uint32_t n, uint8_t* out) {
    int32_t least, most;
    Range(m, n, &least, &most);
    if (least >= INT8_MIN && most < INT8_MAX) {
        Narrow8(m, n, out);
        return 0;
    }
    if (least >= INT16_MIN && most < INT16_MAX) {
        Narrow16(m, n, out);
        return 1;
    }
    std::memcpy(out, m, sizeof(int32_t) * n);
    return 2;
}

// The subsumption tests of aLU, aM and sync-aLU (dbm/subsumption.h,
// dbm/localtime.h) on zones whose cells are of types TZ and TP (int32_t, or
// the narrow cells of a stored zone, widened as they are read), so that no
// stored zone is widened whole for a test that most often fails after a few
// rows. The same conditions as the library's, in the same order.
template <class T>
inline int32_t cellOf(const T* m, size_t k) {
    return sizeof(T) == 4 ? (int32_t)m[k] : widened(m[k]);
}

// Whether Z is included in aLU(Zp) (AM: lower = upper = the maximal bounds).
template <class TZ, class TP>
bool subsetALU(const TZ* Z, const TP* Zp, uint32_t dim, const int32_t* lower, const int32_t* upper,
               int32_t* threshold, int32_t* usable) {
    bool any = false;
    for (uint32_t x = 0; x < dim; ++x) {
        const int32_t z0x = cellOf(Z, x);
        threshold[x] = (z0x + 1) & ~1;
        usable[x] = x == 0 || z0x > -2 * upper[x];
        any |= usable[x] != 0;
    }
    if (!any) return true;
    for (uint32_t y = 0; y < dim; ++y) {
        const int32_t twoL = y == 0 ? 0 : lower[y] < 0 ? -1 : 2 * lower[y];
        if (twoL < 0) continue;
        const size_t row = (size_t)y * dim;
        bool hit = false;
        for (uint32_t x = 0; x < dim; ++x) {
            const int32_t z = cellOf(Z, row + x), t = threshold[x] + twoL;
            hit |= usable[x] && cellOf(Zp, row + x) < (z < t ? z : t);
        }
        if (hit) return false;
    }
    return true;
}

template <class T>
inline int32_t leastFromReferences(const T* Z, uint32_t dim, uint32_t refCount, uint32_t x) {
    int32_t m = cellOf(Z, x);
    for (uint32_t t = 1; t < refCount; ++t) m = std::min(m, cellOf(Z, (size_t)t * dim + x));
    return m;
}

// Whether Z is sync-subsumed by Zp (dbm_isSyncSubsetEqALU).
template <class TZ, class TP>
bool subsetSync(const TZ* Z, const TP* Zp, uint32_t dim, uint32_t refCount, const int32_t* lower,
                const int32_t* upper) {
    for (uint32_t x = refCount; x < dim; ++x) {
        if (upper[x] < 0) continue;
        const int32_t least = leastFromReferences(Z, dim, refCount, x);
        if (least < encb_make(-upper[x], 0)) continue;
        if (leastFromReferences(Zp, dim, refCount, x) < least) return false;
        for (uint32_t y = refCount; y < dim; ++y) {
            if (y == x || lower[y] < 0) continue;
            const size_t k = (size_t)y * dim + x;
            const int32_t zp = cellOf(Zp, k);
            if (zp < cellOf(Z, k) && encb_add(zp, encb_make(-lower[y], 1)) < least) return false;
        }
    }
    return true;
}

#if KELVO_PASSED_AVX2
template <class T>
__attribute__((target("avx2"))) inline __m256i load8Cells(const T* p) {
    if constexpr (sizeof(T) == 4)
        return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
    else
        return widen8Avx2(p);
}

// As subsetALU for dim >= 8: blocks of up to 32 columns in registers, eight
// a vector (the last one overlapping the one before), the hits of each row
// ORed and tested every four rows, as the library's loop does.
template <int V, class TZ, class TP>
__attribute__((target("avx2"))) inline bool blockRefutesAvx2(const TZ* Z, const TP* Zp, uint32_t dim,
                                                             const int32_t* lower, const int32_t* upper,
                                                             uint32_t first, uint32_t n) {
    const __m256i zero = _mm256_setzero_si256();
    __m256i threshold[V], usable[V], hit[V];
    uint32_t off[V];
    __m256i any = zero;
    for (int v = 0; v < V; ++v) {
        off[v] = 8 * (uint32_t)v + 8 <= n ? 8 * (uint32_t)v : n - 8;
        const __m256i z0x = load8Cells(Z + first + off[v]);
        const __m256i u = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(upper + first + off[v]));
        usable[v] = _mm256_cmpgt_epi32(z0x, _mm256_sub_epi32(zero, _mm256_add_epi32(u, u)));
        threshold[v] = _mm256_and_si256(_mm256_add_epi32(z0x, _mm256_set1_epi32(1)), _mm256_set1_epi32(~1));
        hit[v] = zero;
        any = _mm256_or_si256(any, usable[v]);
    }
    if (first == 0) {
        usable[0] = _mm256_or_si256(usable[0], _mm256_setr_epi32(-1, 0, 0, 0, 0, 0, 0, 0));
        any = _mm256_or_si256(any, usable[0]);
    }
    if (_mm256_testz_si256(any, any)) return false;
    auto refuted = [&]() __attribute__((target("avx2"))) {
        __m256i h = _mm256_and_si256(hit[0], usable[0]);
        for (int v = 1; v < V; ++v) h = _mm256_or_si256(h, _mm256_and_si256(hit[v], usable[v]));
        return !_mm256_testz_si256(h, h);
    };
    for (uint32_t y = 0; y < dim; ++y) {
        const int32_t l2 = y == 0 ? 0 : lower[y] < 0 ? -1 : 2 * lower[y];
        if (l2 >= 0) {
            const __m256i twoL = _mm256_set1_epi32(l2);
            const TZ* z = Z + (size_t)y * dim + first;
            const TP* zp = Zp + (size_t)y * dim + first;
            for (int v = 0; v < V; ++v) {
                const __m256i bound = _mm256_min_epi32(load8Cells(z + off[v]), _mm256_add_epi32(threshold[v], twoL));
                hit[v] = _mm256_or_si256(hit[v], _mm256_cmpgt_epi32(bound, load8Cells(zp + off[v])));
            }
        }
        if ((y & 3) == 3 && refuted()) return true;
    }
    return refuted();
}

template <class TZ, class TP>
__attribute__((target("avx2"))) bool subsetALUAvx2(const TZ* Z, const TP* Zp, uint32_t dim, const int32_t* lower,
                                                   const int32_t* upper) {
    for (uint32_t x0 = 0; x0 < dim; x0 += 32) {
        const uint32_t first = dim - x0 < 8 ? dim - 8 : x0;
        const uint32_t n = dim - first < 32 ? dim - first : 32;
        bool refuted;
        switch ((n + 7) / 8) {
            case 1: refuted = blockRefutesAvx2<1>(Z, Zp, dim, lower, upper, first, n); break;
            case 2: refuted = blockRefutesAvx2<2>(Z, Zp, dim, lower, upper, first, n); break;
            case 3: refuted = blockRefutesAvx2<3>(Z, Zp, dim, lower, upper, first, n); break;
            default: refuted = blockRefutesAvx2<4>(Z, Zp, dim, lower, upper, first, n); break;
        }
        if (refuted) return false;
        x0 = first;
    }
    return true;
}
#endif

}  // namespace

uint32_t PassedStore::encodeZone(const int32_t* zone, uint32_t* hash) const {
    const uint32_t pool = encodeCells(zone);
    *hash = hashBytes(encoded_.data(), (size_t)pools_[pool].cellBytes * cells_, HASH_SEED);
    return pool;
}

uint32_t PassedStore::encodeCells(const int32_t* zone) const {
#if KELVO_PASSED_AVX2
    if (avx2_)
        return encodeNarrowest<finiteRangeAvx2, narrowCellsAvx2<int8_t>, narrowCellsAvx2<int16_t>>(
            zone, cells_, encoded_.data());
#endif
    return encodeNarrowest<finiteRange, narrowCells<int8_t>, narrowCells<int16_t>>(zone, cells_, encoded_.data());
}

const int32_t* PassedStore::zoneCells(uint32_t zone, int32_t* out) const {
    const uint8_t* bytes = zoneBytes(zone);
    const uint32_t pool = zone >> POOL_SHIFT;
    if (pool == 2) return reinterpret_cast<const int32_t*>(bytes);
#if KELVO_PASSED_AVX2
    if (avx2_) {
        if (pool == 0)
            widenCellsAvx2<int8_t>(bytes, cells_, out);
        else
            widenCellsAvx2<int16_t>(bytes, cells_, out);
        return out;
    }
#endif
    if (pool == 0)
        widenCells<int8_t>(bytes, cells_, out);
    else
        widenCells<int16_t>(bytes, cells_, out);
    return out;
}

inline int PassedStore::relationTo(const int32_t* zone, uint32_t stored) const {
    const uint8_t* bytes = zoneBytes(stored);
    switch (stored >> POOL_SHIFT) {
#if KELVO_PASSED_AVX2
        case 0:
            return avx2_ ? relationNarrowAvx2<int8_t>(zone, bytes, cells_) : relationNarrow<int8_t>(zone, bytes, cells_);
        case 1:
            return avx2_ ? relationNarrowAvx2<int16_t>(zone, bytes, cells_)
                         : relationNarrow<int16_t>(zone, bytes, cells_);
#else
        case 0: return relationNarrow<int8_t>(zone, bytes, cells_);
        case 1: return relationNarrow<int16_t>(zone, bytes, cells_);
#endif
        default: return dbm_relation(zone, reinterpret_cast<const int32_t*>(bytes), dim_);
    }
}

// Looks up the zone encoded in encoded_ (in pool, of hash).
uint32_t PassedStore::findEncoded(uint32_t pool, uint32_t hash) const {
    const size_t bytes = (size_t)pools_[pool].cellBytes * cells_;
    const size_t mask = zoneSlots_.size() - 1;
    for (size_t at = hash & mask; zoneSlots_[at] != 0; at = (at + 1) & mask) {
        const uint32_t z = zoneSlots_[at] - 1;
        if (z >> POOL_SHIFT == pool && zoneHashOf(z) == hash && std::memcmp(zoneBytes(z), encoded_.data(), bytes) == 0)
            return z;
    }
    return NO_NODE;
}

void PassedStore::growZoneTable() {
    std::vector<uint32_t> bigger(zoneSlots_.size() * 2, 0);
    const size_t mask = bigger.size() - 1;
    for (uint32_t slot : zoneSlots_) {
        if (slot == 0) continue;
        size_t at = zoneHashOf(slot - 1) & mask;
        while (bigger[at] != 0) at = (at + 1) & mask;
        bigger[at] = slot;
    }
    zoneSlots_.swap(bigger);
}

uint32_t PassedStore::storeEncoded(uint32_t poolId, uint32_t hash) {
    uint32_t z = findEncoded(poolId, hash);
    if (z != NO_NODE) {
        ++zoneRefs(z);
        return z;
    }
    ZonePool& pool = pools_[poolId];
    if ((internedZones_ + 1) * (uint64_t)2 > zoneSlots_.size()) growZoneTable();
    uint32_t k;
    if (!pool.free.empty()) {
        k = pool.free.back();
        pool.free.pop_back();
    } else {
        if (pool.count == POOL_MASK) throw std::bad_alloc();
        if (pool.blocks.size() <= pool.count >> pool.blockShift) {
            std::unique_ptr<uint8_t[]> block(new uint8_t[((size_t)pool.cellBytes * cells_) << pool.blockShift]);
            pool.blocks.push_back(std::move(block));
        }
        k = pool.count;
        if (pool.refs.size() <= k) pool.refs.push_back(0);
        if (pool.hashes.size() <= k) pool.hashes.push_back(0);
        ++pool.count;
    }
    z = poolId << POOL_SHIFT | k;
    std::memcpy(zoneBytes(z), encoded_.data(), (size_t)pool.cellBytes * cells_);
    pool.refs[k] = 1;
    pool.hashes[k] = hash;
    for (uint32_t& id : zoneCopyId_)
        if (id == z) id = NO_NODE;
    const size_t mask = zoneSlots_.size() - 1;
    size_t at = hash & mask;
    while (zoneSlots_[at] != 0) at = (at + 1) & mask;
    zoneSlots_[at] = z + 1;
    ++internedZones_;
    return z;
}

// Removes zone from the interning table by backward shifting, so that every
// other zone stays reachable from its home slot without tombstones.
void PassedStore::unlinkZone(uint32_t zone) {
    const size_t mask = zoneSlots_.size() - 1;
    size_t hole = zoneHashOf(zone) & mask;
    while (zoneSlots_[hole] != zone + 1) hole = (hole + 1) & mask;
    for (size_t at = (hole + 1) & mask; zoneSlots_[at] != 0; at = (at + 1) & mask) {
        const size_t home = zoneHashOf(zoneSlots_[at] - 1) & mask;
        // The entry at may move to hole unless its home lies in (hole, at].
        const bool stays = hole <= at ? (hole < home && home <= at) : (hole < home || home <= at);
        if (!stays) {
            zoneSlots_[hole] = zoneSlots_[at];
            hole = at;
        }
    }
    zoneSlots_[hole] = 0;
    --internedZones_;
}

void PassedStore::releaseZone(uint32_t zone) {
    if (--zoneRefs(zone) != 0) return;
    unlinkZone(zone);
    pools_[zone >> POOL_SHIFT].free.push_back(zone & POOL_MASK);
}

void PassedStore::copyZone(uint32_t node, int32_t* out) const {
    const int32_t* cells = zoneCells(nodeZone_[node], out);
    if (cells != out) std::memcpy(out, cells, sizeof(int32_t) * cells_);
}

const int32_t* PassedStore::zoneOf(uint32_t node) const {
    const uint32_t z = nodeZone_[node];
    if (z == NO_NODE) return nullptr;
    if (z >> POOL_SHIFT == 2) return reinterpret_cast<const int32_t*>(zoneBytes(z));
    for (uint32_t k = 0; k < UNPACKED; ++k)
        if (zoneCopyId_[k] == z) return zoneCopies_[k].data();
    const uint32_t k = nextZoneCopy_;
    nextZoneCopy_ = (k + 1) % UNPACKED;
    zoneCopies_[k].resize(cells_);
    zoneCopyId_[k] = z;
    return zoneCells(z, zoneCopies_[k].data());
}

// ---- Entries and nodes ---------------------------------------------------------

uint32_t PassedStore::RunArena::allocate(uint32_t capacity, bool signed_) {
    std::vector<uint32_t>& free = free_[kind(capacity, signed_)];
    const size_t n = words(capacity, signed_);
    if (!free.empty()) {
        const uint32_t at = free.back();
        free.pop_back();
        freeWords_ -= n;
        return at;
    }
    const size_t offset = used_ & (CHUNK - 1);
    if (n <= CHUNK / 8 && offset != 0 && offset + n <= CHUNK) {
        const uint32_t at = (uint32_t)used_;
        used_ += n;
        return at;
    }
    // A fresh chunk address: a shared chunk, or a block of the run's own.
    const size_t start = (used_ + CHUNK - 1) & ~(CHUNK - 1);
    const size_t blockWords = n <= CHUNK / 8 ? CHUNK : n;
    const size_t spans = (blockWords + CHUNK - 1) >> CHUNK_SHIFT;
    if (start + (spans << CHUNK_SHIFT) > UINT32_MAX) throw std::bad_alloc();
    chunks_.reserve(chunks_.size() + spans);
    blocks_.reserve(blocks_.size() + 1);
    std::unique_ptr<uint32_t[]> block(new uint32_t[blockWords]);
    for (size_t k = 0; k < spans; ++k) chunks_.push_back(block.get() + (k << CHUNK_SHIFT));
    blocks_.push_back(std::move(block));
    held_ += blockWords;
    used_ = start + (n <= CHUNK / 8 ? n : spans << CHUNK_SHIFT);
    return (uint32_t)start;
}

size_t PassedStore::RunArena::bytes() const {
    size_t n = held_ * sizeof(uint32_t) + chunks_.capacity() * sizeof(uint32_t*) +
               blocks_.capacity() * sizeof(blocks_[0]);
    for (const std::vector<uint32_t>& f : free_) n += f.capacity() * sizeof(uint32_t);
    return n;
}

// Copies every run of more than one slot anew, one after the other.
void PassedStore::compactRuns() {
    RunArena nodes(sigWords_);
    for (size_t id = 0; id < runs_.size(); ++id) {
        Run& r = runs_[id];
        if (r.capacity() <= 1) continue;
        const size_t n = nodes_.words(r.capacity(), r.signed_);
        const uint32_t at = nodes.allocate(r.capacity(), r.signed_);
        std::copy(nodes_.at(r.at), nodes_.at(r.at) + n, nodes.at(at));
        r.at = at;
    }
    nodes_ = std::move(nodes);
}

void PassedStore::appendNode(Run& r, uint32_t node, const int32_t* sig) {
    const uint32_t capacity = r.capacity();
    if (r.count == capacity) {
        if (r.count == MAX_RUN) throw std::bad_alloc();
        if (capacity == 0) {
            r.at = node;
            r.capacityLog = 1;
            r.count = 1;
            return;
        }
        if (nodes_.wasteful()) compactRuns();
        const uint32_t bigger = capacity * 2;
        const uint32_t at = nodes_.allocate(bigger, r.signed_);
        std::copy(runNodes(r), runNodes(r) + r.count, nodes_.at(at));
        if (r.signed_) {
            const int32_t* from = runSignatures(r);
            std::copy(from, from + (size_t)r.count * sigWords_, reinterpret_cast<int32_t*>(nodes_.at(at + bigger)));
        }
        if (capacity > 1) nodes_.release(r.at, capacity, r.signed_);
        r.at = at;
        r.capacityLog = (uint32_t)__builtin_ctz(bigger) + 1;
    }
    runNodes(r)[r.count] = node;
    if (r.signed_) std::copy(sig, sig + sigWords_, runSignatures(r) + (size_t)r.count * sigWords_);
    ++r.count;
}

uint32_t PassedStore::newNode(uint32_t id, uint32_t zone) {
    const uint32_t node = (uint32_t)nodeState_.size();
    nodeState_.push_back(id);
    nodeZone_.push_back(zone);
    if ((node & 63) == 0) storedBits_.push_back(0);
    storedBits_[node >> 6] |= (uint64_t)1 << (node & 63);
    ++stored_;
    return node;
}

// ---- Covering ------------------------------------------------------------------

// Inclusion, Union: the cells in LANES contiguous chunks of the matrix; a
// zone's cells are at most those of a zone that includes it.
//
// ALU, AM: only the bounds of single clocks, mapped so that inclusion in the
// abstraction keeps them ordered. Z is not in aLU(Z') when some clock x has
// Z(0,x) >= (<=, -U(x)) and Z'(0,x) < Z(0,x), so max(Z(0,x), (<, -U(x))) is
// at most the same of Z'; and when some clock y has Z'(y,0) <= (<=, L(y))
// and Z'(y,0) < Z(y,0), so Z(y,0), taken as infinity above (<=, L(y)), is at
// most the same of Z' (dbm/subsumption.h, with the reference clock as the
// other clock). Lower bounds go to lanes 0-3, upper bounds to lanes 4-7.
//
// Sync: the same lower-bound lanes on the ordinary zone of the synchronised
// local future (dbm/localtime.h), whose cell (0, x) is the least cell (t, X)
// over the reference clocks t; its upper bounds are all infinite. Lanes 4-7
// take the test between clocks instead: Z is not covered when some clock x
// that counts (least cell at least (<=, -U(x))) and some clock y with a
// lower bound have Z'(y,x) < Z(y,x) and Z'(y,x) + (<, -L(y)) below x's least
// cell in Z. With G(x,y) the smallest bound b for which b + (<, -L(y))
// reaches x's least cell, min(Z(y,x), G(x,y)) can only grow from Z to a zone
// that covers it (where Z'(y,x) < Z(y,x), Z'(y,x) >= G(x,y) of Z, and G
// grows with the least cell); a clock x that does not count adds the
// smallest term. Most pairs of zones of a discrete state differ there, not
// in their lower bounds (FDDI's token ring).
void PassedStore::signature(const int32_t* m, int32_t* out) const {
    int64_t sum[LANES] = {};
    const int32_t low = -cellLow_, high = cellHigh_;
    if (cover_ == Cover::Sync) {
        for (uint32_t x = refCount_; x < dim_; ++x) {
            int32_t least = m[x];
            for (uint32_t t = 1; t < refCount_; ++t) least = std::min(least, m[(size_t)t * dim_ + x]);
            const int64_t lowerBound = std::max<int64_t>(least, -2 * (int64_t)upper_[x]);
            sum[x % 4] += std::min<int64_t>(std::max<int64_t>(lowerBound, low), high);
            const bool counts = upper_[x] >= 0 && least >= encb_make(-upper_[x], 0);
            int64_t between = 0;
            for (uint32_t y = refCount_; y < dim_; ++y) {
                if (y == x || lower_[y] < 0) continue;
                if (!counts) {
                    between += low;
                    continue;
                }
                // b + (<, -L) is (b & ~1) - 2 L: it reaches least from the even bound at or above least + 2 L.
                const int64_t reach = ((int64_t)least + 2 * (int64_t)lower_[y] + 1) & ~(int64_t)1;
                const int64_t term = std::min<int64_t>(m[(size_t)y * dim_ + x], reach);
                between += std::min<int64_t>(std::max<int64_t>(term, low), high);
            }
            sum[4 + x % 4] += between;
        }
    } else if (cover_ == Cover::ALU || cover_ == Cover::AM) {
        for (uint32_t x = 1; x < dim_; ++x) {
            const int64_t lowerBound = std::max<int64_t>(m[x], -2 * (int64_t)upper_[x]);
            int64_t upperBound = m[x * dim_];
            if (upperBound > 2 * (int64_t)lower_[x] + 1) upperBound = high;
            sum[x % 4] += std::min<int64_t>(std::max<int64_t>(lowerBound, low), high);
            sum[4 + x % 4] += std::min<int64_t>(std::max<int64_t>(upperBound, low), high);
        }
    } else if (sums32_) {
#if KELVO_PASSED_AVX2
        if (avx2_)
            laneSums32Avx2(m, laneEnd_, low, high, sum);
        else
#endif
            laneSums32(m, laneEnd_, low, high, sum);
    } else {
        uint32_t from = 0;
        for (uint32_t lane = 0; lane < LANES; ++lane) {
            for (uint32_t k = from; k < laneEnd_[lane]; ++k)
                sum[lane] += std::min<int64_t>(std::max<int64_t>(m[k], low), high);
            from = laneEnd_[lane];
        }
    }
    if (sigWords_ == LANES) {
        for (uint32_t lane = 0; lane < LANES; ++lane) out[lane] = saturate(sum[lane]);
        return;
    }
    int16_t narrow[LANES];  // exact: at most NARROW_CELLS cells of at most cellHigh_ each
    for (uint32_t lane = 0; lane < LANES; ++lane) narrow[lane] = (int16_t)sum[lane];
    std::memcpy(out, narrow, sizeof narrow);
}

// Moves the run to a place with room for its signatures and signs its zones.
void PassedStore::signRun(Run& run) {
    const uint32_t capacity = run.capacity();
    const uint32_t at = nodes_.allocate(capacity, true);
    std::copy(runNodes(run), runNodes(run) + run.count, nodes_.at(at));
    nodes_.release(run.at, capacity, false);
    run.at = at;
    run.signed_ = 1;
    int32_t* sigs = runSignatures(run);
    for (uint32_t k = 0; k < run.count; ++k) signature(zoneOf(nodes_.at(at)[k]), sigs + (size_t)k * sigWords_);
}

// Returns: whether stored covers zone by the covering relation (one zone).
bool PassedStore::covers(const int32_t* stored, const int32_t* zone) const {
    switch (cover_) {
        case Cover::ALU: return dbm_isSubsetEqALU(zone, stored, dim_, lower_.data(), upper_.data()) != 0;
        case Cover::AM: return dbm_isSubsetEqAM(zone, stored, dim_, upper_.data()) != 0;
        case Cover::Sync:
            return dbm_isSyncSubsetEqALU(zone, stored, dim_, refCount_, lower_.data(), upper_.data()) != 0;
        default: return dbm_isSubsetEq(zone, stored, dim_) != 0;
    }
}

// Z in the abstraction of Zp under ALU, AM (the bounds of AM are in both
// lower_ and upper_) or Sync, for Z and Zp of the cell types TZ and TP.
template <class TZ, class TP>
bool PassedStore::subsumed(const TZ* Z, const TP* Zp) {
    if (cover_ == Cover::Sync) return subsetSync(Z, Zp, dim_, refCount_, lower_.data(), upper_.data());
#if KELVO_PASSED_AVX2
    if (avx2_ && dim_ >= 8) return subsetALUAvx2(Z, Zp, dim_, lower_.data(), upper_.data());
#endif
    return subsetALU(Z, Zp, dim_, lower_.data(), upper_.data(), columnScratch_.data(), columnScratch_.data() + dim_);
}

bool PassedStore::abstractionCovers(uint32_t stored, const int32_t* zone, bool storedInNew) {
    const uint8_t* bytes = zoneBytes(stored);
    switch (stored >> POOL_SHIFT) {
        case 0: {
            const int8_t* m = reinterpret_cast<const int8_t*>(bytes);
            return storedInNew ? subsumed(m, zone) : subsumed(zone, m);
        }
        case 1: {
            const int16_t* m = reinterpret_cast<const int16_t*>(bytes);
            return storedInNew ? subsumed(m, zone) : subsumed(zone, m);
        }
        default: {
            const int32_t* m = reinterpret_cast<const int32_t*>(bytes);
            return storedInNew ? covers(zone, m) : covers(m, zone);
        }
    }
}

bool PassedStore::unionCovers(const Run& run, const int32_t* zone) const {
    dbm::fed_t f(dim_);
    const uint32_t* nodes = runNodes(run);
    for (uint32_t k = run.count; k-- > 0;)
        f.append(dbm::fdbm_t::create(dbm::dbm_t(zoneOf(nodes[k]), dim_), nullptr));
    const dbm::dbm_t z(zone, dim_);
    dbm::Valuation<double> point(dim_);
    z.getValuation(point);
    const bool refuted = z.contains(point) && !f.contains(point.data(), dim_);
    return !refuted && z.isSubtractionEmpty(f);
}

PassedStore::Added PassedStore::addNone(uint32_t id, const int32_t* zone) {
    uint32_t hash;
    const uint32_t pool = encodeZone(zone, &hash);
    uint32_t z = findEncoded(pool, hash);
    size_t mask = pairKeys_.size() - 1;
    if (z != NO_NODE) {
        const uint64_t key = ((uint64_t)id << 32 | z) + 1;
        for (size_t at = mix64(key) & mask; pairKeys_[at] != 0; at = (at + 1) & mask)
            if (pairKeys_[at] == key) return Added{pairNodes_[at], true};
    }
    z = storeEncoded(pool, hash);
    if ((pairCount_ + 1) * 2 > pairKeys_.size()) {
        std::vector<uint64_t> keys(pairKeys_.size() * 2, 0);
        std::vector<uint32_t> nodes(keys.size(), 0);
        const size_t bigMask = keys.size() - 1;
        for (size_t k = 0; k < pairKeys_.size(); ++k) {
            if (pairKeys_[k] == 0) continue;
            size_t at = mix64(pairKeys_[k]) & bigMask;
            while (keys[at] != 0) at = (at + 1) & bigMask;
            keys[at] = pairKeys_[k];
            nodes[at] = pairNodes_[k];
        }
        pairKeys_.swap(keys);
        pairNodes_.swap(nodes);
        mask = pairKeys_.size() - 1;
    }
    const uint32_t node = newNode(id, z);
    const uint64_t key = ((uint64_t)id << 32 | z) + 1;
    size_t at = mix64(key) & mask;
    while (pairKeys_[at] != 0) at = (at + 1) & mask;
    pairKeys_[at] = key;
    pairNodes_[at] = node;
    ++pairCount_;
    appendNode(runs_[id], node, nullptr);
    return Added{node, false};
}

PassedStore::Added PassedStore::add(const int32_t* s, const int32_t* zone, const int32_t* lower,
                                    const int32_t* upper) {
    removed_.clear();
    const uint32_t id = findOrAddState(s);
    if (cover_ == Cover::None) return addNone(id, zone);
    if (cover_ == Cover::ALU || cover_ == Cover::Sync) {
        std::copy(lower, lower + dim_, lower_.begin());
        std::copy(upper, upper + dim_, upper_.begin());
    } else if (cover_ == Cover::AM) {
        for (uint32_t x = 0; x < dim_; ++x) lower_[x] = upper_[x] = std::max(lower[x], upper[x]);
    }
    Run& run = runs_[id];
    const bool filtered = run.signed_ || run.count >= SIGNED_FROM;
    int32_t* sig = sig_.data();
    if (filtered) {
        if (!run.signed_) signRun(run);
        signature(zone, sig);
    }
    // Newest first, as a covering zone is likelier among the recent ones.
    removedAt_.clear();
    const uint32_t* nodes = run.count != 0 ? runNodes(run) : nullptr;
    const int32_t* sigs = filtered ? runSignatures(run) : nullptr;
    for (uint32_t left = run.count; left > 0;) {
        unsigned possible = 3;  // bit 0: zone in the stored one, bit 1: the converse, as far as known
        if (filtered) {
            left = scan_(sig, sigs, left, &possible);
            if (left == 0) break;
        }
        const uint32_t k = --left;
        const uint32_t node = nodes[k];
        if (cover_ == Cover::Inclusion || cover_ == Cover::Union) {
            // One pass answers both directions.
            const int r = relationTo(zone, nodeZone_[node]);
            if (r & REL_SUBSET) return Added{node, true};
            if (r == REL_SUPERSET) removedAt_.push_back(k);
            continue;
        }
        if ((possible & 1) && abstractionCovers(nodeZone_[node], zone, false)) return Added{node, true};
        if ((possible & 2) && abstractionCovers(nodeZone_[node], zone, true)) removedAt_.push_back(k);
    }
    if (cover_ == Cover::Union && run.count - removedAt_.size() >= 2 && unionCovers(run, zone))
        return Added{nodes[run.count - 1], true};

    if (prepare_ != nullptr) {
        std::copy(zone, zone + cells_, prepared_.begin());
        prepare_(prepareContext_, prepared_.data());
        zone = prepared_.data();
        if (filtered) signature(zone, sig);
    }
    uint32_t hash;
    const uint32_t pool = encodeZone(zone, &hash);
    const uint32_t z = storeEncoded(pool, hash);
    if (!removedAt_.empty()) {
        // removedAt_ is in decreasing order: close the gaps from the front.
        uint32_t* list = runNodes(run);
        int32_t* sigList = filtered ? runSignatures(run) : nullptr;
        uint32_t write = removedAt_.back();
        size_t r = removedAt_.size();
        for (uint32_t read = write; read < run.count; ++read) {
            if (r > 0 && removedAt_[r - 1] == read) {
                --r;
                const uint32_t gone = list[read];
                removed_.push_back(gone);
                storedBits_[gone >> 6] &= ~((uint64_t)1 << (gone & 63));
                if (!keepRemoved_) {
                    releaseZone(nodeZone_[gone]);
                    nodeZone_[gone] = NO_NODE;
                }
                continue;
            }
            list[write] = list[read];
            if (filtered)
                std::copy(sigList + (size_t)read * sigWords_, sigList + (size_t)(read + 1) * sigWords_,
                          sigList + (size_t)write * sigWords_);
            ++write;
        }
        run.count = write;
        stored_ -= removed_.size();
    }
    appendNode(run, newNode(id, z), sig);
    return Added{(uint32_t)nodeState_.size() - 1, false};
}

size_t PassedStore::zoneBytesHeld() const {
    size_t n = 0;
    for (const ZonePool& p : pools_)
        n += p.blocks.size() * (((size_t)p.cellBytes * cells_) << p.blockShift) + p.refs.bytes() + p.hashes.bytes() +
             p.free.capacity() * sizeof(uint32_t);
    return n;
}

size_t PassedStore::discreteBytes() const {
    return stateChunks_.size() * (((size_t)packedBytes_ << STATE_CHUNK_SHIFT) + 1) +
           stateChunks_.capacity() * sizeof(void*) + slots_.capacity() * sizeof(uint32_t) + runs_.bytes();
}

size_t PassedStore::zoneBytes() const {
    return zoneBytesHeld() + zoneSlots_.capacity() * sizeof(uint32_t) + nodes_.bytes() + nodeState_.bytes() +
           nodeZone_.bytes() + storedBits_.capacity() * sizeof(uint64_t) + pairKeys_.capacity() * sizeof(uint64_t) +
           pairNodes_.capacity() * sizeof(uint32_t);
}

// ---- Invariants ------------------------------------------------------------------

bool PassedStore::OK() const {
    const uint32_t states = stateCount_;
    if ((uint64_t)states * 2 > slots_.size() || runs_.size() != states || slotMask_ != slots_.size() - 1 ||
        stateChunks_.size() < ((size_t)states + (1u << STATE_CHUNK_SHIFT) - 1) >> STATE_CHUNK_SHIFT ||
        packing_.entries() != stateSize_ || packing_.bytes() != packedBytes_)
        return false;
    if (nodeState_.size() != nodeZone_.size() || storedBits_.size() != (nodeState_.size() + 63) / 64) return false;
    std::vector<uint32_t> listed(nodeState_.size(), 0);
    std::vector<uint32_t> refs[POOLS];
    for (uint32_t p = 0; p < POOLS; ++p) refs[p].assign(pools_[p].count, 0);
    auto validZone = [this](uint32_t z) { return z >> POOL_SHIFT < POOLS && (z & POOL_MASK) < pools_[z >> POOL_SHIFT].count; };
    std::vector<int32_t> cells(cells_), other(cells_);
    uint64_t stored = 0;
    std::vector<int32_t> sig(LANES);
    std::vector<uint8_t> repacked(std::max<uint32_t>(packedBytes_, 1));
    for (uint32_t id = 0; id < states; ++id) {
        // The packed bytes are those of the entries they unpack to (the
        // spare bits are 0), and the state is found under its hash.
        const int32_t* entries = state(id);
        if (!packing_.pack(entries, repacked.data()) ||
            std::memcmp(repacked.data(), packedState(id), packedBytes_) != 0)
            return false;
        const uint32_t h = discreteStateHash(entries, stateSize_);
        uint32_t at = h & slotMask_;
        while (slots_[at] != 0 && (slots_[at] & slotMask_) != id + 1) at = (at + 1) & slotMask_;
        if (slots_[at] == 0 || (slots_[at] & ~slotMask_) != (h & ~slotMask_)) return false;
        const Run& run = runs_[id];
        if (run.count > run.capacity() || run.capacityLog > 27) return false;
        if (run.capacity() > 1 && (size_t)run.at + nodes_.words(run.capacity(), run.signed_) > nodes_.words())
            return false;
        if (run.signed_ && run.capacity() < SIGNED_FROM) return false;
        const uint32_t* nodes = runNodes(run);
        for (uint32_t k = 0; k < run.count; ++k) {
            const uint32_t node = nodes[k];
            if (node >= nodeState_.size() || listed[node]++ != 0) return false;
            const uint32_t z = nodeZone_[node];
            if (!isStored(node) || nodeState_[node] != id || !validZone(z) || zoneRefs(z) == 0) return false;
            const int32_t* m = zoneCells(z, cells.data());
            if (dbm_isEmpty(m, dim_) || !dbm_isClosed(m, dim_)) return false;
            ++stored;
            // The signatures of ALU and AM depend on the bounds, which the
            // store does not keep: only the others are recomputed.
            if ((cover_ == Cover::Inclusion || cover_ == Cover::Union) && run.signed_) {
                signature(m, sig.data());
                if (!std::equal(sig.begin(), sig.begin() + sigWords_, runSignatures(run) + (size_t)k * sigWords_))
                    return false;
            }
            for (uint32_t j = 0; j < k; ++j) {
                const int32_t* o = zoneCells(nodeZone_[nodes[j]], other.data());
                if ((cover_ == Cover::Inclusion || cover_ == Cover::Union) && dbm_relation(m, o, dim_) != REL_DIFFERENT)
                    return false;
                if (cover_ == Cover::None && dbm_relation(m, o, dim_) == REL_EQUAL) return false;
            }
        }
    }
    for (uint32_t n = 0; n < nodeState_.size(); ++n) {
        if (isStored(n) != (listed[n] == 1)) return false;
        const uint32_t z = nodeZone_[n];
        if (z != NO_NODE) {
            if (!validZone(z)) return false;
            ++refs[z >> POOL_SHIFT][z & POOL_MASK];
        } else if (isStored(n) || keepRemoved_) {
            return false;
        }
    }
    // Every zone is interned once, under its hash, in the pool of its
    // narrowest encoding.
    uint32_t live = 0;
    for (uint32_t p = 0; p < POOLS; ++p) {
        const ZonePool& pool = pools_[p];
        uint32_t poolLive = 0;
        for (uint32_t k = 0; k < pool.count; ++k) {
            if (refs[p][k] != pool.refs[k]) return false;
            if (pool.refs[k] == 0) continue;
            ++poolLive;
            const uint32_t z = p << POOL_SHIFT | k;
            const int32_t* m = zoneCells(z, cells.data());
            uint32_t hash;
            if (encodeZone(m, &hash) != p || hash != pool.hashes[k] || findEncoded(p, hash) != z) return false;
        }
        if (pool.free.size() + poolLive != pool.count) return false;
        live += poolLive;
    }
    if (live != internedZones_ || internedZones_ * (uint64_t)2 > zoneSlots_.size()) return false;
    return stored == stored_;
}

}  // namespace checker
