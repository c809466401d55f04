/*
 * Translates discrete states between int32 arrays and bit strings. A constructor fixes each
 * entry's low bound, span and width; pack and unpack then walk the entries in the same order
 * through a 64-bit accumulator, so both need the same lows and widths. stateDomains derives the
 * bounds from a system, in the order of the state's entries.
 */
#include "packed_state.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace checker {

StatePacking::StatePacking(uint32_t n) : low_(n, INT32_MIN), span_(n, UINT32_MAX), width_(n, 32), bytes_(4 * n) {}

StatePacking::StatePacking(const std::vector<int32_t>& low, const std::vector<int32_t>& high)
    : low_(low), span_(low.size()), width_(low.size()) {
    if (low.size() != high.size()) throw std::invalid_argument("StatePacking: as many low as high bounds");
    uint64_t bits = 0;
    for (size_t k = 0; k < low.size(); ++k) {
        if (low[k] > high[k]) throw std::invalid_argument("StatePacking: an empty domain");
        // Unsigned, since high - low can exceed INT32_MAX: the full int32 range gives UINT32_MAX.
        span_[k] = (uint32_t)high[k] - (uint32_t)low[k];
        // A zero span is split off because __builtin_clz(0) is undefined; span 5 has 29 leading
        // zeros, hence 3 bits.
        width_[k] = span_[k] == 0 ? 0 : (uint8_t)(32 - __builtin_clz(span_[k]));
        bits += width_[k];
    }
    bytes_ = (uint32_t)((bits + 7) / 8);
}

// Entries go into a 64-bit accumulator from its low end, flushed 32 bits at
// a time; an entry has at most 32 bits, so fewer than 32 wait at any time.
bool StatePacking::pack(const int32_t* state, uint8_t* out) const {
    uint64_t acc = 0;
    uint32_t fill = 0;
    bool outside = false;
    uint8_t* at = out;
    const uint32_t n = (uint32_t)low_.size();
    for (uint32_t k = 0; k < n; ++k) {
        // A value below low wraps to a huge number, so the one comparison with the span catches
        // both sides: low 2, value 1 gives 4294967295.
        const uint32_t v = (uint32_t)state[k] - (uint32_t)low_[k];
        outside |= v > span_[k];
        acc |= (uint64_t)v << fill;
        fill += width_[k];
        if (fill >= 32) {
            const uint32_t word = (uint32_t)acc;
            std::memcpy(at, &word, 4);
            at += 4;
            acc >>= 32;
            fill -= 32;
        }
    }
    // The remaining bits go out bytewise, to stay within bytes(): 11 bits take two bytes.
    for (; fill > 0; fill = fill > 8 ? fill - 8 : 0) {
        *at++ = (uint8_t)acc;
        acc >>= 8;
    }
    return !outside;
}

void StatePacking::unpack(const uint8_t* in, int32_t* state) const {
    uint64_t acc = 0;
    uint32_t have = 0;
    const uint8_t* at = in;
    const uint8_t* const end = in + bytes_;
    const uint32_t n = (uint32_t)low_.size();
    for (uint32_t k = 0; k < n; ++k) {
        const uint32_t w = width_[k];
        if (have < w) {
            uint32_t word = 0;
            // Near the end fewer than 4 bytes may remain; reading a whole word would overrun the
            // input.
            const size_t take = std::min<size_t>(4, (size_t)(end - at));
            std::memcpy(&word, at, take);
            at += take;
            acc |= (uint64_t)word << have;
            have += 32;
        }
        // Shifting a 32-bit 1 by 32 is undefined, so full-width entries skip the mask.
        const uint32_t v = w == 32 ? (uint32_t)acc : (uint32_t)acc & ((1u << w) - 1);
        acc >>= w;
        have -= w;
        state[k] = (int32_t)((uint32_t)low_[k] + v);
    }
}

void stateDomains(const System& sys, std::vector<int32_t>& low, std::vector<int32_t>& high) {
    low.clear();
    high.clear();
    for (const Process& p : sys.processes) {
        // A process without locations still gets an entry, 0 to 0, keeping later entries in
        // position.
        int32_t least = 0, most = 0;
        if (!p.locations.empty()) {
            least = (int32_t)*std::min_element(p.locations.begin(), p.locations.end());
            most = (int32_t)*std::max_element(p.locations.begin(), p.locations.end());
        }
        low.push_back(least);
        high.push_back(most);
    }
    const MachineContext& m = sys.machine;
    for (uint32_t a = 0; a < m.variableCount; ++a) {
        low.push_back(m.minimum[a]);
        high.push_back(m.maximum[a]);
    }
}

}  // namespace checker
