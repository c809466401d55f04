// The passed store of a search: the discrete states reached and, per discrete
// state, the zones stored for it, with the covering relation that decides
// whether a new zone is kept.
//
// Representation. Every large table grows in fixed chunks and never moves,
// so that the peak memory is about the memory in use (a vector that doubles
// holds its old and its new copy at once).
//   - Discrete states: stateSize entries each, packed into the bits of their
//     domains when packStates() gave them (packed_state.h; train-gate with 8
//     trains: 8 bytes instead of 72), numbered in the order they are first
//     met (state ids), found through one open-addressing table of 32-bit
//     slots (the id and the high bits of the state's hash).
//   - Zones: DBMs of dimension dim (dbm/constraints.h) copied into blocks of
//     the store's own memory and named by zone ids, each in the narrowest
//     cells (8, 16 or 32 bits) that hold its finite bounds: the exact zones
//     of the local-time graph and most extrapolated ones fit 8 bits. No
//     dbm_t handle and no process-wide table is involved, so a store and its
//     zones belong to the one thread that uses it. Equal matrices are kept
//     once (interned, with a reference count): zones repeat from one
//     discrete state to another, the extrapolated ones and, on some models,
//     the exact ones of aLU and aM too (dining philosophers 8: 233,777
//     stored zones in 128,377 matrices under inclusion).
//   - Nodes: a stored symbolic state (state id, zone id), numbered in the
//     order they are stored; a node stays stored until a later zone of its
//     discrete state covers it, and node ids are never reused.
//   - Per discrete state, the ids of its stored nodes lie in one contiguous
//     run, oldest first (a lone node in the state's own entry), and, once it
//     holds a few zones, their signatures right after them: eight sums of
//     clamped cells of each matrix, in 16 or 32 bits. Every cell of a zone
//     is at most the same cell of a zone that includes it, so a signature
//     that exceeds another in some lane rules the inclusion out without
//     reading either matrix; one SIMD comparison tests both directions (see
//     signature() in passed.cpp for aLU and aM).
//
// Not thread-safe: one thread uses a store at a time. Under Union the test
// builds dbm::fed_t objects, whose records live in the library's storage.
//
// Covering (chosen once, at construction):
//   None       a new zone is covered by an equal stored zone (looked up by
//              its interned id, never by a scan); nothing is ever removed.
//   Inclusion  covered by a stored zone that includes it; stored zones that
//              the new one includes are removed.
//   Union      as Inclusion, and also covered by the union of the stored
//              zones (refuted first by a point of the new zone outside them).
//   ALU, AM    covered when included in the abstraction aLU (aM: by
//              M = max(L, U)) of a stored zone, with the bounds given for the
//              discrete state; stored zones included in the new one's
//              abstraction are removed.
//   Sync       as ALU for local-time zones (local_zone_graph.h) whose first
//              refCount variables are reference clocks: sync-subsumption
//              (dbm_isSyncSubsetEqALU), with the bounds of the discrete state.
//
// A store is a plain value with no global state: several stores may live in
// one process (one per worker over a partition of the discrete states).
#ifndef KELVO_CHECKER_PASSED_H
#define KELVO_CHECKER_PASSED_H

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "options.h"
#include "packed_state.h"

namespace checker {

// Cover is declared in options.h.

// No node (and, where an id of a zone or a state is meant, no such id).
constexpr uint32_t NO_NODE = UINT32_MAX;

// Returns: the hash of a discrete state of n entries, the one the store's
// table uses (so that a partition of the states by hash agrees with it).
uint32_t discreteStateHash(const int32_t* state, uint32_t n);

class PassedStore {
public:
    // The outcome of add(): covered, with node the covering node, or stored,
    // with node the new node.
    struct Added {
        uint32_t node;
        bool covered;
    };

    // keepRemoved: removed nodes keep their zone (for a trace or a graph);
    // otherwise its memory is reused. refCount: the reference clocks of the
    // zones under Sync (1 otherwise).
    PassedStore(uint32_t stateSize, uint32_t dim, Cover cover, bool keepRemoved, uint32_t refCount = 1);

    PassedStore(const PassedStore&) = delete;
    PassedStore& operator=(const PassedStore&) = delete;

    // Adds the symbolic state (state, zone) unless a stored one covers it;
    // when stored, removes the nodes of state that the new zone covers (see
    // above). zone: a closed, non-empty DBM of dimension dim (copied).
    // lower, upper: the LU bounds of state (dim entries each) under ALU and
    // AM; ignored (may be nullptr) under the other coverings.
    // Throws std::bad_alloc with the store unchanged as far as its counts go.
    Added add(const int32_t* state, const int32_t* zone, const int32_t* lower, const int32_t* upper);

    // A change made to a zone that add() is about to store, after the
    // covering decisions were taken on the zone as given: the stored matrix
    // is prepare(context, copy) (which must leave a closed, non-empty DBM
    // whose covering decisions are those of the zone given, e.g. an
    // extrapolation under aLU: see run.cpp). nullptr: none (the default).
    using Prepare = void (*)(void* context, int32_t* zone);
    void prepareStored(Prepare prepare, void* context) {
        prepare_ = prepare;
        prepareContext_ = context;
        prepared_.resize(prepare ? (size_t)dim_ * dim_ : 0);
    }

    // The nodes that the last add() removed, in the order they were stored.
    const std::vector<uint32_t>& lastRemoved() const { return removed_; }

    Cover cover() const { return cover_; }
    uint32_t dim() const { return dim_; }
    uint32_t stateSize() const { return stateSize_; }
    uint32_t discreteCount() const { return stateCount_; }
    uint32_t nodeCount() const { return (uint32_t)nodeState_.size(); }
    uint64_t storedCount() const { return stored_; }

    // Keeps the discrete states packed into the bits of their entries'
    // domains (packed_state.h) instead of 32 bits an entry. Precondition
    // (not checked): nothing was added yet and packing has stateSize()
    // entries; add() throws std::out_of_range on a state outside the domains.
    void packStates(const StatePacking& packing);

    // Returns: the entries of discrete state id. Precondition (not checked):
    // id < discreteCount(). The entries are unpacked into one of UNPACKED
    // buffers taken in turn, unless one holds them already: the pointer
    // lasts while fewer than UNPACKED other states are asked for.
    static constexpr uint32_t UNPACKED = 4;
    const int32_t* state(uint32_t id) const;
    // Returns: the discrete state id of node (< nodeCount(), not checked).
    uint32_t stateOf(uint32_t node) const { return nodeState_[node]; }
    // Returns: whether node is still stored.
    bool isStored(uint32_t node) const { return (storedBits_[node >> 6] >> (node & 63) & 1) != 0; }
    // Returns: the zone of node (dim * dim cells) while the node is stored
    // or keepRemoved holds; nullptr for a removed node whose zone was
    // dropped. A zone kept in narrow cells is widened into one of UNPACKED
    // buffers taken in turn (unless one holds it already): the pointer
    // lasts until the next add() and while fewer than UNPACKED other zones
    // are asked for.
    const int32_t* zoneOf(uint32_t node) const;
    // Writes the zone of node to out (dim * dim cells). Precondition (not
    // checked): zoneOf(node) is not nullptr.
    void copyZone(uint32_t node, int32_t* out) const;

    // Returns: the bytes the store holds (tables, zones, entries), for
    // progress reports: those of the discrete states (their packed entries,
    // the table, the runs' heads) and those of the zones and nodes (the
    // matrices, their table, the runs' node lists and signatures).
    size_t bytes() const { return discreteBytes() + zoneBytes(); }
    size_t discreteBytes() const;
    size_t zoneBytes() const;

    // Returns: whether the store is consistent: every discrete state is found
    // in the table under its own hash and the table is at most half full;
    // the entries of each discrete state are exactly its stored nodes, each
    // with the signature of its zone; the zones are non-empty and closed;
    // interned zones are unique with the right reference counts; under
    // Inclusion and Union no stored zone of a discrete state includes
    // another; under None no two stored zones of a discrete state are equal;
    // the stored count is right.
    bool OK() const;

private:
    static constexpr uint32_t LANES = 8;  // compareWide(), compareNarrow() in passed.cpp compare 8

    // A growing array in fixed chunks of 2^SHIFT elements: growth never
    // copies, so the peak memory is the memory in use plus one chunk, not
    // twice it as while a vector moves; indexing costs one more load.
    template <class T, uint32_t SHIFT = 14>
    class Chunked {
    public:
        T& operator[](size_t k) { return chunks_[k >> SHIFT][k & MASK]; }
        const T& operator[](size_t k) const { return chunks_[k >> SHIFT][k & MASK]; }
        size_t size() const { return size_; }
        void push_back(const T& value) {
            if (chunks_.size() <= size_ >> SHIFT) {  // a failed push_back before left no chunk behind
                std::unique_ptr<T[]> chunk(new T[MASK + 1]);
                chunks_.push_back(std::move(chunk));
            }
            chunks_[size_ >> SHIFT][size_ & MASK] = value;
            ++size_;
        }
        size_t bytes() const { return chunks_.size() * (MASK + 1) * sizeof(T) + chunks_.capacity() * sizeof(void*); }

    private:
        static constexpr size_t MASK = ((size_t)1 << SHIFT) - 1;
        std::vector<std::unique_ptr<T[]>> chunks_;
        size_t size_ = 0;
    };

    // Runs of words: 2^k entries of one word (a node id) each, or, for a
    // run with signatures, of 1 + sigWords words each (the node ids, then
    // their signatures); a freed run is kept by its kind for the next run of
    // that kind. The words lie in chunks of CHUNK words, addressed as chunk
    // << CHUNK_SHIFT | offset: small runs one after the other in shared
    // chunks, a run of more than CHUNK / 8 words in a block of its own at a
    // chunk address of its own (spanning as many addresses as it needs).
    // Nothing ever moves, so growing the arena never copies it.
    class RunArena {
    public:
        explicit RunArena(uint32_t sigWords) : sigWords_(sigWords) {}
        uint32_t allocate(uint32_t capacity, bool signed_);  // Returns: the first word
        void release(uint32_t at, uint32_t capacity, bool signed_) {
            free_[kind(capacity, signed_)].push_back(at);
            freeWords_ += words(capacity, signed_);
        }
        // Returns: whether freed runs hold a third of many words or more.
        bool wasteful() const { return used_ >= 4096 && freeWords_ * 3 >= held_; }
        uint32_t* at(uint32_t word) { return chunks_[word >> CHUNK_SHIFT] + (word & (CHUNK - 1)); }
        const uint32_t* at(uint32_t word) const { return chunks_[word >> CHUNK_SHIFT] + (word & (CHUNK - 1)); }
        size_t words() const { return used_; }  // the addresses handed out
        size_t words(uint32_t capacity, bool signed_) const {
            return (size_t)capacity * (signed_ ? 1 + sigWords_ : 1);
        }
        size_t bytes() const;

    private:
        static constexpr uint32_t CHUNK_SHIFT = 14;
        static constexpr size_t CHUNK = (size_t)1 << CHUNK_SHIFT;
        static uint32_t kind(uint32_t capacity, bool signed_) {
            return (uint32_t)__builtin_ctz(capacity) * 2 + signed_;
        }
        uint32_t sigWords_;
        std::vector<uint32_t*> chunks_;  // by chunk address
        std::vector<std::unique_ptr<uint32_t[]>> blocks_;
        size_t used_ = 0;       // the next word address
        size_t held_ = 0;       // the words of the blocks
        std::vector<uint32_t> free_[64];
        size_t freeWords_ = 0;
    };

    // The nodes of one discrete state: count of capacity (0 or a power of
    // two) node ids, oldest first. A run of capacity 1 holds its node in at
    // itself (most discrete states keep one zone); a larger one lies in
    // nodes_ from word at, and, once signed, its signatures right after its
    // node ids. Signatures are computed once the state holds SIGNED_FROM
    // zones: below that a direct comparison costs less than the signature
    // of the new zone, and most discrete states never get there.
    struct Run {
        uint32_t at = 0;
        uint32_t count : 26;
        uint32_t capacityLog : 5;  // log2(capacity) + 1; 0: capacity 0
        uint32_t signed_ : 1;
        Run() : count(0), capacityLog(0), signed_(0) {}
        uint32_t capacity() const { return capacityLog == 0 ? 0 : 1u << (capacityLog - 1); }
    };
    static constexpr uint32_t SIGNED_FROM = 4;
    static constexpr uint32_t MAX_RUN = (1u << 26) - 1;  // zones of one discrete state
    const uint32_t* runNodes(const Run& r) const { return r.capacityLog == 1 ? &r.at : nodes_.at(r.at); }
    uint32_t* runNodes(Run& r) { return r.capacityLog == 1 ? &r.at : nodes_.at(r.at); }
    int32_t* runSignatures(const Run& r) const {
        return reinterpret_cast<int32_t*>(const_cast<uint32_t*>(nodes_.at(r.at + r.capacity())));
    }

    uint32_t findOrAddState(const int32_t* state);
    uint32_t stateHashOf(uint32_t id) const;
    void growStateTable();
    static uint32_t cellsPerLane(Cover cover, uint32_t dim);
    static uint32_t signatureWords(Cover cover, uint32_t dim);
    // Writes the signature of zone (sigWords_ words) to out.
    void signature(const int32_t* zone, int32_t* out) const;
    void signRun(Run& run);
    bool covers(const int32_t* stored, const int32_t* zone) const;
    // ALU, AM, Sync: whether the zone stored covers zone (storedInNew:
    // whether zone covers the one stored), read in the stored one's cells.
    bool abstractionCovers(uint32_t stored, const int32_t* zone, bool storedInNew);
    template <class TZ, class TP>
    bool subsumed(const TZ* Z, const TP* Zp);
    bool unionCovers(const Run& run, const int32_t* zone) const;
    Added addNone(uint32_t id, const int32_t* zone);
    void appendNode(Run& run, uint32_t node, const int32_t* sig);
    void compactRuns();
    uint32_t newNode(uint32_t id, uint32_t zone);

    // Zone memory.
    // The zone encoded in encoded_, of pool and hash: stored (or its
    // reference count raised); looked up (NO_NODE when absent).
    uint32_t storeEncoded(uint32_t pool, uint32_t hash);
    uint32_t findEncoded(uint32_t pool, uint32_t hash) const;
    void releaseZone(uint32_t zone);
    // Returns: the cells of zone: in its block when they are kept in 32
    // bits, else widened into out (cells_ entries), which is returned.
    const int32_t* zoneCells(uint32_t zone, int32_t* out) const;
    // Writes zone in the narrowest cells that hold its finite bounds to
    // encoded_ and the hash of those bytes to *hash. Returns: the pool of
    // that width.
    uint32_t encodeZone(const int32_t* zone, uint32_t* hash) const;
    uint32_t encodeCells(const int32_t* zone) const;
    // Returns: dbm_relation(zone, the zone stored), read in its own cells.
    int relationTo(const int32_t* zone, uint32_t stored) const;
    uint32_t& zoneRefs(uint32_t zone) { return pools_[zone >> POOL_SHIFT].refs[zone & POOL_MASK]; }
    uint32_t zoneRefs(uint32_t zone) const { return pools_[zone >> POOL_SHIFT].refs[zone & POOL_MASK]; }
    uint32_t zoneHashOf(uint32_t zone) const { return pools_[zone >> POOL_SHIFT].hashes[zone & POOL_MASK]; }
    size_t zoneBytesHeld() const;
    void growZoneTable();
    void unlinkZone(uint32_t zone);

    uint32_t stateSize_, dim_, cells_;
    uint32_t refCount_;  // Sync: the zones' reference clocks
    uint32_t laneEnd_[LANES];  // Inclusion, Union: the cells of lane l end at laneEnd_[l]
    // Signatures: eight lanes, each the sum of a group of cells clamped to
    // [-cellLow_, cellHigh_]; of 16 bits (sigWords_ 4) when the sums fit
    // exactly, as for the small dimensions, else of 32 bits (sigWords_ 8).
    uint32_t sigWords_;
    int32_t cellLow_, cellHigh_;
    bool sums32_;  // the sums of a lane fit 32 bits
    bool avx2_ = false;  // the AVX2 loops run (passed.cpp)
    // The scan of a run's signatures for the next possible inclusion.
    uint32_t (*scan_)(const int32_t* sig, const int32_t* sigs, uint32_t k, unsigned* possible);
    Cover cover_;
    bool keepRemoved_;

    // Discrete states: packed (packed_state.h) one after the other in
    // chunks of STATE_CHUNK states; the table holds, per used slot, state
    // id + 1 in its low log2(size) bits and the high bits of the state's
    // hash above them (the low ones are the slot's place).
    static constexpr uint32_t STATE_CHUNK_SHIFT = 12;
    StatePacking packing_;
    uint32_t packedBytes_;
    std::vector<std::unique_ptr<uint8_t[]>> stateChunks_;
    uint32_t stateCount_ = 0;
    std::vector<uint32_t> slots_;
    uint32_t slotMask_;
    Chunked<Run> runs_;  // by state id
    const uint8_t* packedState(uint32_t id) const {
        return stateChunks_[id >> STATE_CHUNK_SHIFT].get() +
               (size_t)(id & ((1u << STATE_CHUNK_SHIFT) - 1)) * packedBytes_;
    }

    // The runs of all the discrete states. Runs that grow leave their old
    // place to runs of that size; when such places make up a third of the
    // arena, the runs are copied anew one after the other (compactRuns).
    RunArena nodes_;

    // Nodes.
    Chunked<uint32_t> nodeState_, nodeZone_;
    std::vector<uint64_t> storedBits_;
    uint64_t stored_ = 0;

    // Zones, in three pools by the width of their cells: 8, 16 or 32 bits,
    // the narrowest in which every finite bound of the zone fits (its
    // largest value then stands for the infinite bound). A zone id is the
    // pool in its top two bits and the index in the pool below them; each
    // pool has fixed blocks of a power of two of matrices (their addresses
    // never move), a reference count and a hash per index, free indices for
    // reuse. A zone thus has one encoding, and equal zones one id.
    static constexpr uint32_t POOL_SHIFT = 30;
    static constexpr uint32_t POOL_MASK = (1u << POOL_SHIFT) - 1;
    static constexpr uint32_t POOLS = 3;
    struct ZonePool {
        uint32_t cellBytes = 4;
        uint32_t zoneSize = 0;    // bytes of one matrix
        uint32_t blockShift = 0;  // log2 of the matrices of a block
        std::vector<std::unique_ptr<uint8_t[]>> blocks;
        Chunked<uint32_t> refs;  // 0: free
        Chunked<uint32_t> hashes;
        std::vector<uint32_t> free;
        uint32_t count = 0;  // indices handed out (live or free)
    };
    ZonePool pools_[POOLS];
    uint8_t* zoneBytes(uint32_t zone) {
        const ZonePool& p = pools_[zone >> POOL_SHIFT];
        const uint32_t k = zone & POOL_MASK;
        return p.blocks[k >> p.blockShift].get() + (size_t)(k & ((1u << p.blockShift) - 1)) * p.zoneSize;
    }
    const uint8_t* zoneBytes(uint32_t zone) const { return const_cast<PassedStore*>(this)->zoneBytes(zone); }
    std::vector<uint32_t> zoneSlots_;   // interning: zone id + 1 at its hash's place, 0 when free
    uint32_t internedZones_ = 0;

    // Under None: (state id << 32 | zone id) -> node, insertion only.
    std::vector<uint64_t> pairKeys_;    // key + 1, 0 when free
    std::vector<uint32_t> pairNodes_;
    uint64_t pairCount_ = 0;

    Prepare prepare_ = nullptr;  // see prepareStored()
    void* prepareContext_ = nullptr;
    std::vector<int32_t> prepared_;  // the prepared copy of a zone

    // Scratch.
    std::vector<uint8_t> packed_;  // the state being added, packed
    mutable std::vector<uint8_t> encoded_;  // a zone being stored or looked up, in its pool's cells
    std::vector<int32_t> widened_;  // a stored zone being compared, in 32-bit cells
    std::vector<int32_t> columnScratch_;  // subsumed(): two values per clock
    mutable std::vector<int32_t> zoneCopies_[UNPACKED];  // zoneOf(): the last narrow zones, in turn
    mutable uint32_t zoneCopyId_[UNPACKED] = {NO_NODE, NO_NODE, NO_NODE, NO_NODE};
    mutable uint32_t nextZoneCopy_ = 0;
    mutable std::vector<int32_t> unpacked_[UNPACKED];  // state(): the last results, in turn
    mutable uint32_t unpackedId_[UNPACKED] = {NO_NODE, NO_NODE, NO_NODE, NO_NODE};  // the state each holds
    mutable uint32_t nextUnpacked_ = 0;
    std::vector<uint32_t> removed_;
    std::vector<uint32_t> removedAt_;  // positions in the run
    std::vector<int32_t> lower_, upper_;  // the bounds of the current add (ALU, AM: max in both)
    std::vector<int32_t> sig_;
};

}  // namespace checker

#endif  // KELVO_CHECKER_PASSED_H
