/*
 * Lists the start states and successors of symbolic states by pairing each discrete step with the
 * zone that the subclass hooks compute. next() does the stepping, and successors() drains it into
 * flat buffers. A zone that the hooks split becomes several entries with the same discrete state.
 */
#include "symbolic_graph.h"

namespace checker {

void SymbolicGraph::initial(Successors& out) {
    out.clear();
    std::vector<int32_t> states;
    discrete_.initialStates(states);
    const uint32_t n = stateSize();
    std::vector<dbm::dbm_t> pieces;
    for (size_t at = 0; at < states.size(); at += n) {
        const int32_t* s = &states[at];
        // Also fills invariants_, which initialZone() reads, so it has to run first.
        if (!discrete_.invariantsOf(s, invariants_)) continue;
        dbm::dbm_t zone(dim());
        zone.setZero();
        pieces.clear();
        if (!initialZone(s, zone, pieces)) continue;
        pieces.insert(pieces.begin(), std::move(zone));
        for (dbm::dbm_t& z : pieces) {
            out.states.insert(out.states.end(), s, s + n);
            out.zones.push_back(std::move(z));
            out.edgeAt.push_back((uint32_t)out.edges.size());
            // An edge count of 0: no transition leads to an initial state.
            out.edges.push_back(0);
        }
    }
}

void SymbolicGraph::first(const int32_t* state, const dbm::dbm_t& zone, SuccessorCursor& c) {
    c.source = state;
    c.sourceZone = &zone;
    c.target.resize(stateSize());
    c.pieces.clear();
    discrete_.first(state, c.steps);
}

bool SymbolicGraph::next(SuccessorCursor& c) {
    if (!c.pieces.empty()) {  // the same transition and target, another piece
        c.zone = std::move(c.pieces.back());
        c.pieces.pop_back();
        return true;
    }
    while (discrete_.next(c.steps)) {
        // Polls at the 256th try, the 512th and so on. A stop also gives false, so a caller tells
        // it from exhaustion by asking c.stop.
        if (c.stop != nullptr && (++c.tried & (StopCondition::POLL_EVERY - 1)) == 0 && c.stop->poll()) return false;
        if (successor(c.source, *c.sourceZone, c.steps.edges(), c.steps.count(), c.target.data(), c.zone, c.pieces))
            return true;
    }
    return false;
}

void SymbolicGraph::successors(const int32_t* state, const dbm::dbm_t& zone, Successors& out) {
    out.clear();
    const uint32_t n = stateSize();
    first(state, zone, cursor_);
    while (next(cursor_)) {
        const uint32_t* t = cursor_.transition();
        out.states.insert(out.states.end(), cursor_.state(), cursor_.state() + n);
        out.zones.push_back(std::move(cursor_.zone));
        out.edgeAt.push_back((uint32_t)out.edges.size());
        // t[0] is the edge count: two edges copy three entries.
        out.edges.insert(out.edges.end(), t, t + 1 + t[0]);
    }
}

}  // namespace checker
