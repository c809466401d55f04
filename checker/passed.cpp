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

// Returns: a hash of the n cells of a zone for the interning table: four
// independent multiply-rotate chains over pairs of cells (the zones are long
// and hashed once each time one is stored), folded by mix64.
uint32_t hashCells(const int32_t* m, uint32_t n, uint32_t seed) {
    constexpr uint64_t P = 0x9e3779b97f4a7c15ull;
    auto pair = [m](uint32_t k) {
        uint64_t w;
        std::memcpy(&w, m + k, sizeof w);
        return w;
    };
    auto step = [](uint64_t h, uint64_t w) {
        h = (h ^ w) * P;
        return h << 31 | h >> 33;
    };
    uint64_t h0 = seed, h1 = seed ^ P, h2 = seed + P, h3 = ~(uint64_t)seed;
    uint32_t k = 0;
    for (; k + 8 <= n; k += 8) {
        h0 = step(h0, pair(k));
        h1 = step(h1, pair(k + 2));
        h2 = step(h2, pair(k + 4));
        h3 = step(h3, pair(k + 6));
    }
    for (; k < n; ++k) h0 = step(h0, (uint32_t)m[k]);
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
      slots_(1024, 0),
      nodes_(1),
      signatures_(signatureWords(cover, dim)),
      zonesPerBlock_((uint32_t)std::max<size_t>(16, ZONE_BLOCK_BYTES / (sizeof(int32_t) * dim * dim))),
      lower_(dim),
      upper_(dim),
      sig_(LANES) {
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

void PassedStore::growStateTable() {
    std::vector<uint64_t> bigger(slots_.size() * 2, 0);
    const size_t mask = bigger.size() - 1;
    for (uint32_t id = 0; id < hashes_.size(); ++id) {
        size_t at = hashes_[id] & mask;
        while (bigger[at] != 0) at = (at + 1) & mask;
        bigger[at] = (uint64_t)hashes_[id] << 32 | (id + 1);
    }
    slots_.swap(bigger);
}

uint32_t PassedStore::findOrAddState(const int32_t* s) {
    const uint32_t h = discreteStateHash(s, stateSize_);
    const size_t mask = slots_.size() - 1;
    size_t at = h & mask;
    while (slots_[at] != 0) {
        const uint32_t id = (uint32_t)slots_[at] - 1;
        if ((uint32_t)(slots_[at] >> 32) == h && std::memcmp(state(id), s, sizeof(int32_t) * stateSize_) == 0)
            return id;
        at = (at + 1) & mask;
    }
    if ((hashes_.size() + 1) * 2 > slots_.size()) {
        growStateTable();  // a failed growth leaves the old table working
        return findOrAddState(s);
    }
    const uint32_t id = (uint32_t)hashes_.size();
    states_.insert(states_.end(), s, s + stateSize_);
    hashes_.push_back(h);
    runs_.emplace_back();
    slots_[at] = (uint64_t)h << 32 | (id + 1);
    return id;
}

// ---- Zones -------------------------------------------------------------------

uint32_t PassedStore::zoneHash(const int32_t* zone) const { return hashCells(zone, cells_, HASH_SEED); }

uint32_t PassedStore::findZone(const int32_t* zone, uint32_t hash) const {
    const size_t mask = zoneSlots_.size() - 1;
    for (size_t at = hash & mask; zoneSlots_[at] != 0; at = (at + 1) & mask) {
        const uint32_t z = zoneSlots_[at] - 1;
        if (zoneHashes_[z] == hash && std::memcmp(zoneAt(z), zone, sizeof(int32_t) * cells_) == 0) return z;
    }
    return NO_NODE;
}

void PassedStore::growZoneTable() {
    std::vector<uint32_t> bigger(zoneSlots_.size() * 2, 0);
    const size_t mask = bigger.size() - 1;
    for (uint32_t slot : zoneSlots_) {
        if (slot == 0) continue;
        size_t at = zoneHashes_[slot - 1] & mask;
        while (bigger[at] != 0) at = (at + 1) & mask;
        bigger[at] = slot;
    }
    zoneSlots_.swap(bigger);
}

uint32_t PassedStore::storeZone(const int32_t* zone, uint32_t hash) {
    uint32_t z = findZone(zone, hash);
    if (z != NO_NODE) {
        ++zoneRefs_[z];
        return z;
    }
    if ((internedZones_ + 1) * (uint64_t)2 > zoneSlots_.size()) growZoneTable();
    if (!freeZones_.empty()) {
        z = freeZones_.back();
        freeZones_.pop_back();
    } else {
        if (zoneCount_ % zonesPerBlock_ == 0)
            blocks_.emplace_back(new int32_t[(size_t)zonesPerBlock_ * cells_]);
        z = zoneCount_++;
        zoneRefs_.push_back(0);
        zoneHashes_.push_back(0);
    }
    std::memcpy(zoneAt(z), zone, sizeof(int32_t) * cells_);
    zoneRefs_[z] = 1;
    zoneHashes_[z] = hash;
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
    size_t hole = zoneHashes_[zone] & mask;
    while (zoneSlots_[hole] != zone + 1) hole = (hole + 1) & mask;
    for (size_t at = (hole + 1) & mask; zoneSlots_[at] != 0; at = (at + 1) & mask) {
        const size_t home = zoneHashes_[zoneSlots_[at] - 1] & mask;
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
    if (--zoneRefs_[zone] != 0) return;
    unlinkZone(zone);
    freeZones_.push_back(zone);
}

const int32_t* PassedStore::zoneOf(uint32_t node) const {
    const uint32_t z = nodeZone_[node];
    return z == NO_NODE ? nullptr : zoneAt(z);
}

// ---- Entries and nodes ---------------------------------------------------------

template <class T>
uint32_t PassedStore::RunArena<T>::allocate(uint32_t capacity) {
    std::vector<uint32_t>& free = free_[__builtin_ctz(capacity)];
    if (!free.empty()) {
        const uint32_t at = free.back();
        free.pop_back();
        freeSlots_ -= capacity;
        return at;
    }
    const uint32_t at = (uint32_t)slots();
    data_.resize(data_.size() + (size_t)capacity * width_);
    return at;
}

template <class T>
size_t PassedStore::RunArena<T>::bytes() const {
    size_t n = data_.capacity() * sizeof(T);
    for (const std::vector<uint32_t>& f : free_) n += f.capacity() * sizeof(uint32_t);
    return n;
}

void PassedStore::compactRuns() {
    size_t nodeSlots = 0, sigSlots = 0;
    for (const Run& r : runs_) {
        nodeSlots += r.capacity;
        if (r.signed_) sigSlots += r.capacity;
    }
    RunArena<uint32_t> nodes(1);
    RunArena<int32_t> signatures(sigWords_);
    nodes.reserve(nodeSlots);
    signatures.reserve(sigSlots);
    for (Run& r : runs_) {
        if (r.capacity == 0) continue;
        const uint32_t at = nodes.allocate(r.capacity);
        std::copy(nodes_.at(r.at), nodes_.at(r.at) + r.count, nodes.at(at));
        r.at = at;
        if (r.signed_) {
            const uint32_t sigAt = signatures.allocate(r.capacity);
            std::copy(signatures_.at(r.sigAt), signatures_.at(r.sigAt + r.count), signatures.at(sigAt));
            r.sigAt = sigAt;
        }
    }
    nodes_ = std::move(nodes);
    signatures_ = std::move(signatures);
}

void PassedStore::appendNode(Run& r, uint32_t node, const int32_t* sig) {
    if (r.count == r.capacity) {
        if (nodes_.wasteful() || signatures_.wasteful()) compactRuns();
        const uint32_t capacity = r.capacity == 0 ? 1 : r.capacity * 2;
        const uint32_t at = nodes_.allocate(capacity);
        std::copy(nodes_.at(r.at), nodes_.at(r.at) + r.count, nodes_.at(at));
        if (r.capacity != 0) nodes_.release(r.at, r.capacity);
        r.at = at;
        if (r.signed_) {
            const uint32_t sigAt = signatures_.allocate(capacity);
            std::copy(signatures_.at(r.sigAt), signatures_.at(r.sigAt + r.count), signatures_.at(sigAt));
            signatures_.release(r.sigAt, r.capacity);
            r.sigAt = sigAt;
        }
        r.capacity = capacity & 0x7FFFFFFFu;
    }
    *nodes_.at(r.at + r.count) = node;
    if (r.signed_) std::copy(sig, sig + sigWords_, signatures_.at(r.sigAt + r.count));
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

void PassedStore::signRun(Run& run) {
    run.sigAt = signatures_.allocate(run.capacity);
    run.signed_ = 1;
    for (uint32_t k = 0; k < run.count; ++k) signature(zoneOf(*nodes_.at(run.at + k)), signatures_.at(run.sigAt + k));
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

bool PassedStore::unionCovers(const Run& run, const int32_t* zone) const {
    dbm::fed_t f(dim_);
    for (uint32_t k = run.count; k-- > 0;)
        f.append(dbm::fdbm_t::create(dbm::dbm_t(zoneOf(*nodes_.at(run.at + k)), dim_), nullptr));
    const dbm::dbm_t z(zone, dim_);
    dbm::Valuation<double> point(dim_);
    z.getValuation(point);
    const bool refuted = z.contains(point) && !f.contains(point.data(), dim_);
    return !refuted && z.isSubtractionEmpty(f);
}

PassedStore::Added PassedStore::addNone(uint32_t id, const int32_t* zone) {
    const uint32_t hash = zoneHash(zone);
    uint32_t z = findZone(zone, hash);
    size_t mask = pairKeys_.size() - 1;
    if (z != NO_NODE) {
        const uint64_t key = ((uint64_t)id << 32 | z) + 1;
        for (size_t at = mix64(key) & mask; pairKeys_[at] != 0; at = (at + 1) & mask)
            if (pairKeys_[at] == key) return Added{pairNodes_[at], true};
    }
    z = storeZone(zone, hash);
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
    const uint32_t* nodes = run.count != 0 ? nodes_.at(run.at) : nullptr;
    const int32_t* sigs = filtered ? signatures_.at(run.sigAt) : nullptr;
    for (uint32_t left = run.count; left > 0;) {
        unsigned possible = 3;  // bit 0: zone in the stored one, bit 1: the converse, as far as known
        if (filtered) {
            left = scan_(sig, sigs, left, &possible);
            if (left == 0) break;
        }
        const uint32_t k = --left;
        const uint32_t node = nodes[k];
        const int32_t* stored = zoneAt(nodeZone_[node]);
        if (cover_ == Cover::Inclusion || cover_ == Cover::Union) {
            // One pass answers both directions.
            const int r = dbm_relation(zone, stored, dim_);
            if (r & REL_SUBSET) return Added{node, true};
            if (r == REL_SUPERSET) removedAt_.push_back(k);
            continue;
        }
        if ((possible & 1) && covers(stored, zone)) return Added{node, true};
        if ((possible & 2) && covers(zone, stored)) removedAt_.push_back(k);
    }
    if (cover_ == Cover::Union && run.count - removedAt_.size() >= 2 && unionCovers(run, zone))
        return Added{nodes[run.count - 1], true};

    if (prepare_ != nullptr) {
        std::copy(zone, zone + cells_, prepared_.begin());
        prepare_(prepareContext_, prepared_.data());
        zone = prepared_.data();
        if (filtered) signature(zone, sig);
    }
    const uint32_t z = storeZone(zone, zoneHash(zone));
    if (!removedAt_.empty()) {
        // removedAt_ is in decreasing order: close the gaps from the front.
        uint32_t* list = nodes_.at(run.at);
        int32_t* sigList = filtered ? signatures_.at(run.sigAt) : nullptr;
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

size_t PassedStore::bytes() const {
    return states_.capacity() * sizeof(int32_t) + hashes_.capacity() * sizeof(uint32_t) +
           slots_.capacity() * sizeof(uint64_t) + runs_.capacity() * sizeof(Run) + nodes_.bytes() +
           signatures_.bytes() + (nodeState_.capacity() + nodeZone_.capacity()) * sizeof(uint32_t) +
           storedBits_.capacity() * sizeof(uint64_t) + blocks_.size() * zonesPerBlock_ * cells_ * sizeof(int32_t) +
           (zoneRefs_.capacity() + zoneHashes_.capacity() + freeZones_.capacity()) * sizeof(uint32_t) +
           zoneSlots_.capacity() * sizeof(uint32_t) + pairKeys_.capacity() * sizeof(uint64_t) +
           pairNodes_.capacity() * sizeof(uint32_t);
}

// ---- Invariants ------------------------------------------------------------------

bool PassedStore::OK() const {
    const uint32_t states = (uint32_t)hashes_.size();
    if (hashes_.size() * 2 > slots_.size() || runs_.size() != states || states_.size() != (size_t)states * stateSize_)
        return false;
    if (nodeState_.size() != nodeZone_.size() || storedBits_.size() != (nodeState_.size() + 63) / 64) return false;
    std::vector<uint32_t> listed(nodeState_.size(), 0);
    std::vector<uint32_t> refs(zoneCount_, 0);
    uint64_t stored = 0;
    std::vector<int32_t> sig(LANES);
    for (uint32_t id = 0; id < states; ++id) {
        if (discreteStateHash(state(id), stateSize_) != hashes_[id]) return false;
        const size_t mask = slots_.size() - 1;
        size_t at = hashes_[id] & mask;
        while (slots_[at] != 0 && (uint32_t)slots_[at] != id + 1) at = (at + 1) & mask;
        if (slots_[at] == 0 || (uint32_t)(slots_[at] >> 32) != hashes_[id]) return false;
        const Run& run = runs_[id];
        if (run.count > run.capacity || (size_t)run.at + run.capacity > nodes_.slots()) return false;
        if (run.signed_ && (size_t)run.sigAt + run.capacity > signatures_.slots()) return false;
        for (uint32_t k = 0; k < run.count; ++k) {
            const uint32_t node = *nodes_.at(run.at + k);
            if (node >= nodeState_.size() || listed[node]++ != 0) return false;
            const uint32_t z = nodeZone_[node];
            if (!isStored(node) || nodeState_[node] != id || z >= zoneCount_ || zoneRefs_[z] == 0) return false;
            const int32_t* m = zoneAt(z);
            if (dbm_isEmpty(m, dim_) || !dbm_isClosed(m, dim_)) return false;
            ++stored;
            // The signatures of ALU and AM depend on the bounds, which the
            // store does not keep: only the others are recomputed.
            if ((cover_ == Cover::Inclusion || cover_ == Cover::Union) && run.signed_) {
                signature(m, sig.data());
                if (!std::equal(sig.begin(), sig.begin() + sigWords_, signatures_.at(run.sigAt + k))) return false;
            }
            for (uint32_t j = 0; j < k; ++j) {
                const int32_t* o = zoneAt(nodeZone_[*nodes_.at(run.at + j)]);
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
            if (z >= zoneCount_) return false;
            ++refs[z];
        } else if (isStored(n) || keepRemoved_) {
            return false;
        }
    }
    for (uint32_t z = 0; z < zoneCount_; ++z)
        if (refs[z] != zoneRefs_[z]) return false;
    uint32_t live = 0;
    for (uint32_t z = 0; z < zoneCount_; ++z) {
        if (zoneRefs_[z] == 0) continue;
        ++live;
        if (zoneHash(zoneAt(z)) != zoneHashes_[z] || findZone(zoneAt(z), zoneHashes_[z]) != z) return false;
    }
    if (live != internedZones_ || internedZones_ * (uint64_t)2 > zoneSlots_.size()) return false;
    if (freeZones_.size() + live != zoneCount_) return false;
    return stored == stored_;
}

}  // namespace checker
