// Discrete states packed into the fewest bits their domains need, for the
// tables that keep many of them (passed.h).
//
// A discrete state (discrete_semantics.h) is an array of int32 entries, each
// with a domain [low, high] known before the search: a process's location
// among the location ids of its process, a variable's value within its
// declared bounds. Entry k is kept as value - low[k] in width(k) bits, the
// bits of high[k] - low[k] (0 for a single value, 32 for the whole int32
// range), the entries one after the other from bit 0 of byte 0, so that a
// packed state takes bytes() = ceil(sum of widths / 8) bytes; the unused
// bits of the last byte are 0, so that two states are equal exactly when
// their packed bytes are.
#ifndef KELVO_CHECKER_PACKED_STATE_H
#define KELVO_CHECKER_PACKED_STATE_H

#include <cstdint>
#include <vector>

#include "system.h"

namespace checker {

class StatePacking {
public:
    // Every entry of n in 32 bits: the packed state is the array itself.
    explicit StatePacking(uint32_t n);
    // The domains of the entries: low[k] <= high[k] (checked: throws
    // std::invalid_argument otherwise, or when the sizes differ).
    StatePacking(const std::vector<int32_t>& low, const std::vector<int32_t>& high);

    uint32_t entries() const { return (uint32_t)low_.size(); }
    // Returns: the bytes of a packed state.
    uint32_t bytes() const { return bytes_; }

    // Writes the packed state to out (bytes() bytes). Returns: false, with
    // out unspecified, when some entry lies outside its domain.
    bool pack(const int32_t* state, uint8_t* out) const;
    // Writes the entries of the packed state in (bytes() bytes) to state.
    void unpack(const uint8_t* in, int32_t* state) const;

private:
    std::vector<int32_t> low_;
    std::vector<uint32_t> span_;   // high - low
    std::vector<uint8_t> width_;   // bits of span_
    uint32_t bytes_;
};

// Returns: the domains of the entries of the discrete states of sys
// (discrete_semantics.h): for each process the least and the greatest of
// its location ids, then the declared bounds of each integer variable.
void stateDomains(const System& sys, std::vector<int32_t>& low, std::vector<int32_t>& high);

}  // namespace checker

#endif  // KELVO_CHECKER_PACKED_STATE_H
