// The symbolic states met by a liveness search, each stored once.
//
// A node is a discrete state (a flat int32 array of stateSize entries: the
// zone graph's state, then the entries the product adds, product.h) with a
// zone. Discrete states live in one open-addressing hash table keyed by their
// arrays, nodes in another keyed by the discrete state's id and the zone's
// hash (a discrete state may have thousands of zones); the nodes of one
// discrete state are also linked through next(), so that the searches can
// scan them for inclusion (subsumption, ndfs.h). Two
// nodes never hold the same discrete state and an equal zone. Nodes are never
// removed: node ids stay valid for the whole search.
#ifndef KELVO_LIVENESS_STORE_H
#define KELVO_LIVENESS_STORE_H

#include <cstdint>
#include <vector>

#include "dbm/dbm_t.h"
#include "passed.h"  // NO_NODE, discreteStateHash

namespace liveness {

using checker::NO_NODE;

class Store {
public:
    explicit Store(uint32_t stateSize);

    // Returns: the node of (state, zone), added when new (the zone is then
    // moved in and interned); *added says which. An empty zone is not
    // expected (not checked).
    uint32_t findOrAdd(const int32_t* state, dbm::dbm_t& zone, bool* added);

    // Returns: the node of (state, zone), or NO_NODE when there is none.
    uint32_t find(const int32_t* state, const dbm::dbm_t& zone) const;

    uint32_t stateSize() const { return stateSize_; }
    size_t size() const { return zones_.size(); }
    size_t discreteCount() const { return hashes_.size(); }
    const dbm::dbm_t& zone(uint32_t node) const { return zones_[node]; }
    const int32_t* state(uint32_t node) const { return discreteState(discrete_[node]); }
    // The id of node's discrete state (0 .. discreteCount() - 1).
    uint32_t discrete(uint32_t node) const { return discrete_[node]; }
    // The first node of node's discrete state; then next() until NO_NODE.
    uint32_t first(uint32_t node) const { return firstNode_[discrete_[node]]; }
    uint32_t next(uint32_t node) const { return next_[node]; }

    // Returns: whether the tables are consistent: every discrete state and
    // every node is found under its own hash, each table is at most half
    // full, every node is
    // linked from its discrete state exactly once, its zone is non-empty and
    // no two nodes of a discrete state hold equal zones.
    bool OK() const;

private:
    const int32_t* discreteState(uint32_t id) const { return &states_[(size_t)id * stateSize_]; }
    uint32_t findOrAddDiscrete(const int32_t* state);
    uint32_t findDiscrete(const int32_t* state, uint32_t h, size_t* slot) const;
    void grow();
    void growNodes();
    static uint32_t nodeKey(uint32_t discrete, uint32_t zoneHash) { return (discrete * 0x9e3779b1u) ^ zoneHash; }

    uint32_t stateSize_;
    std::vector<int32_t> states_;     // discrete states, stateSize_ entries each
    std::vector<uint32_t> hashes_;    // by discrete id
    std::vector<uint64_t> slots_;     // hash << 32 | (discrete id + 1), 0 when free
    std::vector<uint32_t> firstNode_; // by discrete id
    std::vector<uint64_t> nodeSlots_; // nodeKey << 32 | (node + 1), 0 when free
    // By node:
    std::vector<dbm::dbm_t> zones_;
    std::vector<uint32_t> zoneHashes_;
    std::vector<uint32_t> discrete_;
    std::vector<uint32_t> next_;
};

}  // namespace liveness

#endif  // KELVO_LIVENESS_STORE_H
