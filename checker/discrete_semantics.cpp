/*
 * Enumerates the discrete steps out of a state and computes their effects. Construction indexes
 * the synchronised edges by location and event, and the cursor functions use that index to produce
 * one transition per call without changing the object. For each transition, guards() runs first
 * and update() second with the same step buffer, since update() appends to what guards() cleared.
 * Those two and invariantsOf() share one scratch memory, so they must not run at the same time on
 * one object. Each reloads the variables from its state, so no variable value carries over between
 * calls.
 */
#include "discrete_semantics.h"

#include <algorithm>
#include <cstring>

#include "model_error.h"

namespace checker {

DiscreteSemantics::DiscreteSemantics(const System& sys)
    : sys_(sys),
      processes_((uint32_t)sys.processes.size()),
      stateSize_((uint32_t)(sys.processes.size() + sys.machine.variableCount)),
      memory_(sys.memorySize + 1) {
    groupAt_.reserve(sys.locations.size() + 1);
    for (const Location& l : sys.locations) {
        anyCommitted_ = anyCommitted_ || l.committed;
        anyStill_ = anyStill_ || l.committed || l.urgent;
        groupAt_.push_back((uint32_t)groups_.size());
        std::vector<uint32_t> edges;
        for (uint32_t e : l.edges)
            if (sys.edges[e].synchronised) edges.push_back(e);
        // The stable sort keeps the location's edge order within an event. Edges 4, 7, 9 with
        // events 2, 1, 2 become 7, 4, 9: one group holds 7, the next holds 4 and 9.
        std::stable_sort(edges.begin(), edges.end(),
                         [&](uint32_t a, uint32_t b) { return sys.edges[a].event < sys.edges[b].event; });
        for (size_t k = 0; k < edges.size(); ++k) {
            const uint32_t event = sys.edges[edges[k]].event;
            // k == 0 opens a new group even if the previous location ended with the same event,
            // and keeps back() off an empty vector.
            if (k == 0 || event != groups_.back().event)
                groups_.push_back(EventGroup{event, (uint32_t)byEvent_.size(), (uint32_t)byEvent_.size()});
            byEvent_.push_back(edges[k]);
            ++groups_.back().end;
        }
    }
    // The extra entry closes the last location's range, so groupAt_[l + 1] can be read for every
    // l.
    groupAt_.push_back((uint32_t)groups_.size());
}

void DiscreteSemantics::initialStates(std::vector<int32_t>& out) const {
    out.clear();
    std::vector<std::vector<uint32_t>> initial(processes_);
    for (uint32_t p = 0; p < processes_; ++p)
        for (uint32_t l : sys_.processes[p].locations)
            if (sys_.locations[l].initial) initial[p].push_back(l);
    // pick counts through the combinations with process 0 fastest: two and three initial locations
    // give six states. Each process needs at least one, because initial[p][0] is read straight
    // away.
    std::vector<size_t> pick(processes_, 0);
    while (true) {
        for (uint32_t p = 0; p < processes_; ++p) out.push_back((int32_t)initial[p][pick[p]]);
        out.insert(out.end(), sys_.initialValues.begin(), sys_.initialValues.end());
        uint32_t p = 0;
        while (p < processes_ && ++pick[p] == initial[p].size()) pick[p++] = 0;
        if (p == processes_) return;
    }
}

bool DiscreteSemantics::hasCommitted(const int32_t* state) const {
    if (!anyCommitted_) return false;
    for (uint32_t p = 0; p < processes_; ++p)
        if (sys_.locations[state[p]].committed) return true;
    return false;
}

bool DiscreteSemantics::mayDelay(const int32_t* state) const {
    if (!anyStill_) return true;
    for (uint32_t p = 0; p < processes_; ++p) {
        const Location& l = sys_.locations[state[p]];
        if (l.committed || l.urgent) return false;
    }
    return true;
}

void DiscreteSemantics::first(const int32_t* state, TransitionCursor& c) const {
    // A cursor dropped in the middle of a sync vector still has picks above 0, and prepare() does
    // not reset them. Outside a sync vector they are already 0.
    if (c.inSync) std::fill(c.pick.begin(), c.pick.end(), 0);
    c.state = state;
    c.committed = hasCommitted(state);
    c.process = 0;
    c.edge = 0;
    c.sync = 0;
    c.inSync = false;
    if (c.current.empty()) c.current.push_back(0);
}

bool DiscreteSemantics::prepare(const Sync& s, TransitionCursor& c) const {
    const size_t n = s.constraints.size();
    // The lists only grow, so a reused cursor rarely allocates. Entries from n on are left over
    // from a longer vector and are not read.
    if (c.choices.size() < n) {
        c.choices.resize(n);
        c.choiceCount.resize(n);
        c.pick.resize(n, 0);
    }
    c.taking = 0;
    // With no committed process in the state the requirement is met from the start. Otherwise one
    // of the edges taking part must leave a committed location.
    bool withCommitted = !c.committed;
    for (size_t k = 0; k < n; ++k) {
        const SyncConstraint& q = s.constraints[k];
        const uint32_t l = (uint32_t)c.state[q.process];
        uint32_t count = 0;
        for (uint32_t g = groupAt_[l]; g < groupAt_[l + 1]; ++g)
            if (groups_[g].event == q.event) {
                c.choices[k] = &byEvent_[groups_[g].begin];
                count = groups_[g].end - groups_[g].begin;
                break;
            }
        c.choiceCount[k] = count;
        if (count == 0) {
            // A strong constraint without a candidate rules out the whole vector. A weak one just
            // drops out, and its count of 0 makes next() ignore the stale choices[k].
            if (!q.weak) return false;
            continue;
        }
        ++c.taking;
        withCommitted = withCommitted || sys_.locations[l].committed;
    }
    // A vector whose constraints are all weak and all without candidates gives no transition,
    // rather than an empty one.
    return c.taking != 0 && withCommitted;
}

bool DiscreteSemantics::next(TransitionCursor& c) const {
    for (; c.sync < sys_.syncs.size(); ++c.sync) {
        const Sync& s = sys_.syncs[c.sync];
        // Candidates are looked up once per vector. While inSync holds, later calls go on from the
        // saved picks.
        if (!c.inSync && !prepare(s, c)) continue;
        const size_t n = s.constraints.size();
        c.current.resize(1 + c.taking);
        c.current[0] = c.taking;
        uint32_t* out = &c.current[1];
        for (size_t k = 0; k < n; ++k)
            if (c.choiceCount[k] != 0) *out++ = c.choices[k][c.pick[k]];
        // The odometer: it leaves every pick at 0 after the last combination.
        size_t k = 0;
        while (k < n && (c.choiceCount[k] == 0 || ++c.pick[k] == c.choiceCount[k])) c.pick[k++] = 0;
        // k < n means that some pick advanced without wrapping, so another combination waits.
        // Counts of 2, 0 and 3 give six transitions before k reaches n.
        c.inSync = k < n;
        // The return skips the loop's own increment, so the finished vector is left behind here.
        if (!c.inSync) ++c.sync;
        return true;
    }
    for (; c.process < processes_; ++c.process, c.edge = 0) {
        const Location& l = sys_.locations[c.state[c.process]];
        if (c.committed && !l.committed) continue;
        while (c.edge < l.edges.size()) {
            // The index advances before the edge is tested, so the next call resumes after it.
            // Synchronised edges are passed over because they move only through a sync vector.
            const uint32_t e = l.edges[c.edge++];
            if (sys_.edges[e].synchronised) continue;
            c.current.resize(2);
            c.current[0] = 1;
            c.current[1] = e;
            return true;
        }
    }
    return false;
}

// Transitions lie end to end: 2, 5, 8, 1, 3 is one with edges 5 and 8, followed by one with edge 3
// alone.
void DiscreteSemantics::transitions(const int32_t* state, std::vector<uint32_t>& out) const {
    out.clear();
    TransitionCursor c;
    first(state, c);
    while (next(c)) out.insert(out.end(), c.transition(), c.transition() + 1 + c.count());
}

bool DiscreteSemantics::invariantsOf(const int32_t* state, MachineBuffers& invariants) {
    invariants.constraints.clear();
    invariants.assigns.clear();
    // This overwrites the scratch memory, which is why update() copies its results to target
    // before calling here.
    std::memcpy(memory_.data(), state + processes_, sizeof(int32_t) * sys_.machine.variableCount);
    for (uint32_t p = 0; p < processes_; ++p) {
        const Location& l = sys_.locations[state[p]];
        if (!l.hasInvariant) continue;
        invariants.constraints.insert(invariants.constraints.end(), l.invariant.fixed.begin(), l.invariant.fixed.end());
        if (l.invariant.program.empty()) continue;
        try {
            // On a false result invariants may already hold constraints of earlier locations, so
            // the caller should not use them.
            if (runProgram(l.invariant.program, memory_.data(), sys_.machine, invariants) == 0) return false;
        } catch (const RunError& e) {
            throw RunError("in the invariant of " + sys_.describeLocation((uint32_t)state[p]) + ": " + e.what(),
                           l.invariantAt);
        }
    }
    return true;
}

bool DiscreteSemantics::guards(const int32_t* source, const uint32_t* edges, uint32_t n, MachineBuffers& step) {
    // Both lists are cleared because update() adds its clock assignments to the same buffer.
    // Skipping guards() would leave those of an earlier transition in it.
    step.constraints.clear();
    step.assigns.clear();
    int32_t* memory = memory_.data();
    std::memcpy(memory, source + processes_, sizeof(int32_t) * sys_.machine.variableCount);
    // e is declared outside the try block so that the handler can name the edge that was running.
    uint32_t e = 0;
    try {
        for (uint32_t k = 0; k < n; ++k) {
            e = edges[k];
            const Edge& edge = sys_.edges[e];
            if (!edge.hasGuard) continue;
            if (!edge.guard.program.empty() && runProgram(edge.guard.program, memory, sys_.machine, step) == 0)
                return false;
            step.constraints.insert(step.constraints.end(), edge.guard.fixed.begin(), edge.guard.fixed.end());
        }
    } catch (const RunError& err) {
        throw RunError("in the guard of " + sys_.describeEdge(e) + ": " + err.what(), sys_.edges[e].guardAt);
    }
    return true;
}

bool DiscreteSemantics::update(const int32_t* source, const uint32_t* edges, uint32_t n, int32_t* target,
                               MachineBuffers& step, MachineBuffers& invariants) {
    const uint32_t vars = sys_.machine.variableCount;
    int32_t* memory = memory_.data();
    // The variables are loaded once for all the edges, so a later update sees what earlier ones
    // stored: from v = 1, an edge doing v = v + 1 and then one doing w = v leave w at 2.
    std::memcpy(memory, source + processes_, sizeof(int32_t) * vars);
    uint32_t e = 0;
    try {
        for (uint32_t k = 0; k < n; ++k) {
            e = edges[k];
            const Edge& edge = sys_.edges[e];
            if (!edge.hasUpdate) continue;
            if (!edge.update.program.empty() && runProgram(edge.update.program, memory, sys_.machine, step) == 0) {
                // The old count is compared, so firstEdge is set on the first fault and kept
                // afterwards.
                if (domainFaults_.count++ == 0) domainFaults_.firstEdge = e;
                return false;
            }
            step.assigns.insert(step.assigns.end(), edge.update.fixed.begin(), edge.update.fixed.end());
        }
    } catch (const RunError& err) {
        throw RunError("in the update of " + sys_.describeEdge(e) + ": " + err.what(), sys_.edges[e].updateAt);
    }
    // target is written once every update has succeeded, so a domain fault leaves it untouched,
    // while a failed invariant does not. It must not overlap source, as memcpy requires.
    std::memcpy(target, source, sizeof(int32_t) * processes_);
    // Processes without an edge in the transition keep the location copied from source.
    for (uint32_t k = 0; k < n; ++k) target[sys_.edges[edges[k]].process] = (int32_t)sys_.edges[edges[k]].target;
    std::memcpy(target + processes_, memory, sizeof(int32_t) * vars);
    return invariantsOf(target, invariants);
}

}  // namespace checker
