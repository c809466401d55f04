/*
 * Stores each discrete state once and each pair of discrete state and zone once, as a node with a
 * dense index. Two open-addressing hash tables lead to them, one from a state to its id and one
 * from an id and a zone hash to a node; the nodes of one state are also linked in a list.
 * findOrAdd() first settles the state's id and then looks for the zone, while find() does the same
 * lookup without adding anything.
 */
#include "store.h"

#include <cstring>

namespace liveness {

using checker::discreteStateHash;

Store::Store(uint32_t stateSize) : stateSize_(stateSize) {
    // Sizes start at a power of two and only double, so size - 1 works as the mask for a hash.
    slots_.assign(1024, 0);
    nodeSlots_.assign(1024, 0);
}

void Store::growNodes() {
    std::vector<uint64_t> bigger(nodeSlots_.size() * 2, 0);
    const size_t mask = bigger.size() - 1;
    for (uint32_t n = 0; n < zones_.size(); ++n) {
        const uint32_t key = nodeKey(discrete_[n], zoneHashes_[n]);
        size_t at = key & mask;
        while (bigger[at] != 0) at = (at + 1) & mask;
        // A slot keeps the key in its upper half and the index plus 1 in its lower half, so that 0
        // means empty: node 0 with key 5 becomes 5 << 32 | 1.
        bigger[at] = (uint64_t)key << 32 | (n + 1);
    }
    nodeSlots_.swap(bigger);
}

void Store::grow() {
    std::vector<uint64_t> bigger(slots_.size() * 2, 0);
    const size_t mask = bigger.size() - 1;
    for (uint32_t id = 0; id < hashes_.size(); ++id) {
        // The ids are distinct already, so rehashing needs no comparison, just the next free slot.
        size_t at = hashes_[id] & mask;
        while (bigger[at] != 0) at = (at + 1) & mask;
        bigger[at] = (uint64_t)hashes_[id] << 32 | (id + 1);
    }
    slots_.swap(bigger);
}

uint32_t Store::findDiscrete(const int32_t* state, uint32_t h, size_t* slot) const {
    const size_t mask = slots_.size() - 1;
    size_t at = h & mask;
    while (slots_[at] != 0) {
        const uint32_t id = (uint32_t)slots_[at] - 1;
        // The full hash is compared first, so states are compared entry by entry only when their
        // hashes agree.
        if ((uint32_t)(slots_[at] >> 32) == h &&
            std::memcmp(discreteState(id), state, sizeof(int32_t) * stateSize_) == 0)
            return id;
        at = (at + 1) & mask;
    }
    *slot = at;
    return NO_NODE;
}

uint32_t Store::findOrAddDiscrete(const int32_t* state) {
    const uint32_t h = discreteStateHash(state, stateSize_);
    size_t at = 0;
    const uint32_t found = findDiscrete(state, h, &at);
    if (found != NO_NODE) return found;
    const uint32_t id = (uint32_t)hashes_.size();
    hashes_.push_back(h);
    states_.insert(states_.end(), state, state + stateSize_);
    firstNode_.push_back(NO_NODE);
    // The slot found above belongs to the present table, so it is filled before grow() can replace
    // that table.
    slots_[at] = (uint64_t)h << 32 | (id + 1);
    // Keeps the table at most half full, so that probing for an absent state ends at an empty
    // slot: the 513th state doubles 1024 slots to 2048.
    if (hashes_.size() * 2 > slots_.size()) grow();
    return id;
}


uint32_t Store::findOrAdd(const int32_t* state, dbm::dbm_t& zone, bool* added) {
    const uint32_t id = findOrAddDiscrete(state);
    const uint32_t h = zone.hash();
    const uint32_t key = nodeKey(id, h);
    const size_t mask = nodeSlots_.size() - 1;
    size_t at = key & mask;
    while (nodeSlots_[at] != 0) {
        const uint32_t n = (uint32_t)nodeSlots_[at] - 1;
        // Different pairs of id and zone hash may share a 32-bit key, so a match is confirmed on
        // id, hash and finally the zone itself.
        if ((uint32_t)(nodeSlots_[at] >> 32) == key && discrete_[n] == id && zoneHashes_[n] == h && zones_[n] == zone) {
            *added = false;
            return n;
        }
        at = (at + 1) & mask;
    }
    zone.intern();
    const uint32_t node = (uint32_t)zones_.size();
    // The caller's zone is moved from only when the node is new; if it was found, the zone is left
    // in place.
    zones_.push_back(std::move(zone));
    zoneHashes_.push_back(h);
    discrete_.push_back(id);
    // The new node goes to the front of its state's list, which therefore runs from newest to
    // oldest and ends with NO_NODE.
    next_.push_back(firstNode_[id]);
    firstNode_[id] = node;
    nodeSlots_[at] = (uint64_t)key << 32 | (node + 1);
    if (zones_.size() * 2 > nodeSlots_.size()) growNodes();
    *added = true;
    return node;
}

uint32_t Store::find(const int32_t* state, const dbm::dbm_t& zone) const {
    size_t slot;
    const uint32_t id = findDiscrete(state, discreteStateHash(state, stateSize_), &slot);
    // An unknown discrete state has no nodes, so the zone need not be hashed.
    if (id == NO_NODE) return NO_NODE;
    const uint32_t h = zone.hash();
    const uint32_t key = nodeKey(id, h);
    const size_t mask = nodeSlots_.size() - 1;
    for (size_t at = key & mask; nodeSlots_[at] != 0; at = (at + 1) & mask) {
        const uint32_t n = (uint32_t)nodeSlots_[at] - 1;
        if ((uint32_t)(nodeSlots_[at] >> 32) == key && discrete_[n] == id && zoneHashes_[n] == h && zones_[n] == zone)
            return n;
    }
    return NO_NODE;
}

bool Store::OK() const {
    if (hashes_.size() * 2 > slots_.size() || firstNode_.size() != hashes_.size()) return false;
    if (states_.size() != hashes_.size() * stateSize_) return false;
    const size_t n = zones_.size();
    if (zoneHashes_.size() != n || discrete_.size() != n || next_.size() != n) return false;
    // Counts how often each node is met on the lists: a second visit means a loop or a shared
    // tail, and a node still at 0 afterwards belongs to no list.
    std::vector<uint8_t> linked(n, 0);
    for (uint32_t id = 0; id < hashes_.size(); ++id) {
        if (discreteStateHash(discreteState(id), stateSize_) != hashes_[id]) return false;
        size_t at = hashes_[id] & (slots_.size() - 1);
        while (slots_[at] != 0 && (uint32_t)slots_[at] != id + 1) at = (at + 1) & (slots_.size() - 1);
        if (slots_[at] == 0 || (uint32_t)(slots_[at] >> 32) != hashes_[id]) return false;
        for (uint32_t k = firstNode_[id]; k != NO_NODE; k = next_[k]) {
            if (k >= n || linked[k]++ != 0) return false;  // out of range or a cycle
            if (discrete_[k] != id || zones_[k].isEmpty() || zones_[k].hash() != zoneHashes_[k]) return false;
            // Comparing with the rest of the list is enough, since earlier nodes were already
            // compared with this one.
            for (uint32_t m = next_[k]; m != NO_NODE; m = next_[m])
                if (m < n && zones_[m] == zones_[k]) return false;
        }
    }
    if (n * 2 > nodeSlots_.size()) return false;
    for (size_t k = 0; k < n; ++k) {
        if (linked[k] != 1) return false;
        const uint32_t key = nodeKey(discrete_[k], zoneHashes_[k]);
        size_t at = key & (nodeSlots_.size() - 1);
        while (nodeSlots_[at] != 0 && (uint32_t)nodeSlots_[at] != k + 1) at = (at + 1) & (nodeSlots_.size() - 1);
        if (nodeSlots_[at] == 0 || (uint32_t)(nodeSlots_[at] >> 32) != key) return false;
    }
    return true;
}

}  // namespace liveness
