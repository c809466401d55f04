/*
 * Builds, checks and prints a lasso, whose steps lie end to end in one array. A search appends the
 * nodes with add(), from the initial one to the one that closes the cycle. writeLasso() reads
 * states and zones back by node id, so it needs the store that gave out the ids.
 */
#include "lasso.h"

#include "trace_report.h"

namespace liveness {

using namespace checker;

namespace {

std::string stepText(const System& sys, const uint32_t* edges) {
    return edges[0] == 0 ? std::string("tick (") + TICK_CLOCK + " >= 1; " + TICK_CLOCK + " := 0)"
                         : edgesText(sys, edges);
}

}  // namespace

void Lasso::add(uint32_t node, const uint32_t* edges) {
    nodes.push_back(node);
    // Recorded even when there are no edges, to keep one entry per node: a first node and then a
    // step of 2 edges give stepAt 0, 0 and 3 entries in steps.
    stepAt.push_back((uint32_t)steps.size());
    if (edges != nullptr) steps.insert(steps.end(), edges, edges + 1 + edges[0]);
}

bool Lasso::OK() const {
    if (nodes.size() < 2 || stepAt.size() != nodes.size() || cycleStart + 1 >= nodes.size()) return false;
    if (nodes.back() != nodes[cycleStart]) return false;
    // Starts at 1, as no step leads to the first node; a step's start is tested before its count
    // is read.
    for (size_t k = 1; k < nodes.size(); ++k)
        if (stepAt[k] >= steps.size() || stepAt[k] + 1 + steps[stepAt[k]] > steps.size()) return false;
    return true;
}

void writeLasso(FILE* out, const Lasso& lasso, const Store& store, const LiveGraph& graph, bool json) {
    const System& sys = graph.system();
    if (json) {
        // As kelvo-reach's traces; a tick is a step without edges.
        TracedRun t;
        for (size_t k = 0; k < lasso.nodes.size(); ++k) {
            const int32_t* s = store.state(lasso.nodes[k]);
            t.run.states.emplace_back(s, s + store.stateSize());
            t.zones.push_back(store.zone(lasso.nodes[k]));
            if (k) {
                const uint32_t* e = &lasso.steps[lasso.stepAt[k]];
                t.run.transitions.emplace_back(e + 1, e + 1 + e[0]);
            }
        }
        writeTraceJson(out, sys, t);
        std::fprintf(out, ", \"CYCLE_FROM\": %zu", lasso.cycleStart);
        return;
    }
    // For the nodes A B C B cycleStart is 1: a stem of 2 states, then a cycle of 4 - 1 - 1 = 2
    // steps back to [1].
    std::fprintf(out, "lasso: a stem of %zu %s, then a cycle of %zu %s back to [%zu]:\n", lasso.cycleStart + 1,
                 lasso.cycleStart ? "states" : "state", lasso.nodes.size() - 1 - lasso.cycleStart,
                 lasso.nodes.size() - 1 - lasso.cycleStart == 1 ? "step" : "steps", lasso.cycleStart);
    for (size_t k = 0; k < lasso.nodes.size(); ++k) {
        const int32_t* s = store.state(lasso.nodes[k]);
        if (k) std::fprintf(out, "  -- %s -->\n", stepText(sys, &lasso.steps[lasso.stepAt[k]]).c_str());
        if (k == lasso.cycleStart) std::fprintf(out, "  cycle:\n");
        const std::string ints = integersText(sys, s);
        std::fprintf(out, "  [%zu] %s%s%s | %s\n", k, locationsText(sys, s).c_str(), ints.empty() ? "" : " | ",
                     ints.c_str(), zoneText(sys, store.zone(lasso.nodes[k])).c_str());
    }
}

}  // namespace liveness
