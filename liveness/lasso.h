// The certificate of an accepting cycle: a lasso of the searched graph
// (product.h), a stem from an initial state, then a cycle back to the stem's
// last state.
#ifndef KELVO_LIVENESS_LASSO_H
#define KELVO_LIVENESS_LASSO_H

#include <cstdint>
#include <cstdio>
#include <vector>

#include "product.h"
#include "store.h"

namespace liveness {

// nodes[0] is initial; step k (k >= 1) goes from nodes[k - 1] to nodes[k] by
// the transition at steps[stepAt[k]] (edge count, then the edges; count 0 is
// a tick); the last node is nodes[cycleStart] again.
struct Lasso {
    std::vector<uint32_t> nodes;
    std::vector<uint32_t> stepAt;   // by position; entry 0 unused
    std::vector<uint32_t> steps;
    size_t cycleStart = 0;

    bool empty() const { return nodes.empty(); }
    // Appends node, reached by the transition edges (count then edges; nullptr for the first).
    void add(uint32_t node, const uint32_t* edges);
    // Returns: whether it is a lasso: at least one step on the cycle, the
    // last node the cycle's first, every step in range.
    bool OK() const;
};

// Writes the lasso: as text, one line per state ("[k] locations | integers |
// zone") and one per step ("-- edges -->"), "cycle:" before the cycle's
// first state; as JSON (json set), `, "TRACE": [...], "CYCLE_FROM": k` with
// the states as kelvo-reach's traces give them (checker/trace_report.h; a
// tick has an empty "edges"), k the index of the cycle's first state.
// Zones are the stored ones
// (extrapolated, with the tick clock when ticks are on): the cycle closes
// on them, not on exact zones.
void writeLasso(FILE* out, const Lasso& lasso, const Store& store, const LiveGraph& graph, bool json);

}  // namespace liveness

#endif  // KELVO_LIVENESS_LASSO_H
