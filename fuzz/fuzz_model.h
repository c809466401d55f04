// Fuzz support for the checker's targets: the fuzzer's bytes read as a
// model file, and the labels the searches of a target look for.
//
// Limits that keep one input fast (they bound the work, not the behaviour
// under test): at most 8192 bytes, 256 integer cells and 2000 transitions of
// a sync vector out of any tuple of locations; the target picks the most
// clocks.
#ifndef KELVO_FUZZ_FUZZ_MODEL_H
#define KELVO_FUZZ_FUZZ_MODEL_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "dbm/allocator.h"
#include "model_error.h"
#include "system.h"

namespace kelvo_fuzz {

// Returns: whether no sync vector of sys makes more than 2000 transitions
// out of a tuple of locations, by an upper bound: the product over its
// constraints of the most edges with the event out of one location (plus
// one for a weak constraint left out).
inline bool syncsAreSmall(const checker::System& sys) {
    for (const checker::Sync& s : sys.syncs) {
        uint64_t product = 1;
        for (const checker::SyncConstraint& c : s.constraints) {
            uint64_t most = 0;
            for (uint32_t l : sys.processes[c.process].locations) {
                uint64_t n = 0;
                for (uint32_t e : sys.locations[l].edges) n += sys.edges[e].event == c.event;
                if (n > most) most = n;
            }
            product *= most + (c.weak ? 1 : 0);
            if (product > 2000) return false;
        }
    }
    return true;
}

// Reads data as a model file and, when it loads within the limits above
// (and with a dimension of at most maxDim, the reference clock included),
// runs check(sys) on it; then frees the library's caches (dbm::cleanUp), so
// that the leak check at exit sees only what the input leaked. A ModelError
// without a place in the text traps: every error of a model has one.
template <class Check>
void withSmallModel(const uint8_t* data, size_t size, uint32_t maxDim, Check check) {
    if (size > 8192) return;
    {
        checker::System sys;
        try {
            sys = checker::loadSystem(std::string(reinterpret_cast<const char*>(data), size));
        } catch (const checker::ModelError& e) {
            if (e.position.line == 0 || e.position.column == 0) __builtin_trap();
            return;
        }
        if (sys.dim <= maxDim && sys.machine.variableCount <= 256 && syncsAreSmall(sys)) check(sys);
    }
    dbm::cleanUp();
}

// Returns: the ids of the first most labels of sys, in their order.
inline std::vector<uint32_t> firstLabels(const checker::System& sys, size_t most) {
    std::vector<uint32_t> ids;
    for (uint32_t l = 0; l < sys.labels.size() && l < most; ++l) ids.push_back(l);
    return ids;
}

}  // namespace kelvo_fuzz

#endif  // KELVO_FUZZ_FUZZ_MODEL_H
