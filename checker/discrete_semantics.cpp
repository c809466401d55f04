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
    for (const Location& l : sys.locations) {
        anyCommitted_ = anyCommitted_ || l.committed;
        anyStill_ = anyStill_ || l.committed || l.urgent;
    }
}

void DiscreteSemantics::initialStates(std::vector<int32_t>& out) const {
    out.clear();
    std::vector<std::vector<uint32_t>> initial(processes_);
    for (uint32_t p = 0; p < processes_; ++p)
        for (uint32_t l : sys_.processes[p].locations)
            if (sys_.locations[l].initial) initial[p].push_back(l);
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

void DiscreteSemantics::transitions(const int32_t* state, std::vector<uint32_t>& out) const {
    out.clear();
    const bool committed = hasCommitted(state);
    for (uint32_t p = 0; p < processes_; ++p) {
        const Location& l = sys_.locations[state[p]];
        if (committed && !l.committed) continue;
        for (uint32_t e : l.edges)
            if (!sys_.edges[e].synchronised) {
                out.push_back(1);
                out.push_back(e);
            }
    }
    if (choices_.size() < processes_) choices_.resize(processes_);
    for (const Sync& s : sys_.syncs) {
        // The candidate edges of each constraint; a weak one without any drops out.
        uint32_t taking = 0;
        bool possible = true;
        for (size_t c = 0; c < s.constraints.size(); ++c) {
            const SyncConstraint& k = s.constraints[c];
            std::vector<uint32_t>& list = choices_[c];
            list.clear();
            for (uint32_t e : sys_.locations[state[k.process]].edges)
                if (sys_.edges[e].event == k.event) list.push_back(e);
            if (list.empty() && !k.weak) {
                possible = false;
                break;
            }
            taking += !list.empty();
        }
        if (!possible || taking == 0) continue;
        if (committed) {
            bool withCommitted = false;
            for (size_t c = 0; c < s.constraints.size(); ++c)
                withCommitted = withCommitted ||
                                (!choices_[c].empty() && sys_.locations[state[s.constraints[c].process]].committed);
            if (!withCommitted) continue;
        }
        // Every combination of one candidate per taking constraint.
        size_t pick[64] = {0};
        const size_t n = s.constraints.size();
        if (n > 64) throw RunError("a sync vector with more than 64 constraints");
        while (true) {
            out.push_back(taking);
            for (size_t c = 0; c < n; ++c)
                if (!choices_[c].empty()) out.push_back(choices_[c][pick[c]]);
            size_t c = 0;
            while (c < n && (choices_[c].empty() || ++pick[c] == choices_[c].size())) pick[c++] = 0;
            if (c == n) break;
        }
    }
}

bool DiscreteSemantics::invariantsOf(const int32_t* state, MachineBuffers& invariants) {
    invariants.constraints.clear();
    invariants.assigns.clear();
    std::memcpy(memory_.data(), state + processes_, sizeof(int32_t) * sys_.machine.variableCount);
    for (uint32_t p = 0; p < processes_; ++p) {
        const Location& l = sys_.locations[state[p]];
        if (!l.hasInvariant) continue;
        invariants.constraints.insert(invariants.constraints.end(), l.invariant.fixed.begin(), l.invariant.fixed.end());
        if (l.invariant.program.empty()) continue;
        try {
            if (runProgram(l.invariant.program, memory_.data(), sys_.machine, invariants) == 0) return false;
        } catch (const RunError& e) {
            throw RunError("in the invariant of " + sys_.describeLocation((uint32_t)state[p]) + ": " + e.what(),
                           l.invariantAt);
        }
    }
    return true;
}

bool DiscreteSemantics::guards(const int32_t* source, const uint32_t* edges, uint32_t n, MachineBuffers& step) {
    step.constraints.clear();
    step.assigns.clear();
    int32_t* memory = memory_.data();
    std::memcpy(memory, source + processes_, sizeof(int32_t) * sys_.machine.variableCount);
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
    std::memcpy(memory, source + processes_, sizeof(int32_t) * vars);
    uint32_t e = 0;
    try {
        for (uint32_t k = 0; k < n; ++k) {
            e = edges[k];
            const Edge& edge = sys_.edges[e];
            if (!edge.hasUpdate) continue;
            if (!edge.update.program.empty() && runProgram(edge.update.program, memory, sys_.machine, step) == 0)
                return false;
            step.assigns.insert(step.assigns.end(), edge.update.fixed.begin(), edge.update.fixed.end());
        }
    } catch (const RunError& err) {
        throw RunError("in the update of " + sys_.describeEdge(e) + ": " + err.what(), sys_.edges[e].updateAt);
    }
    std::memcpy(target, source, sizeof(int32_t) * processes_);
    for (uint32_t k = 0; k < n; ++k) target[sys_.edges[edges[k]].process] = (int32_t)sys_.edges[edges[k]].target;
    std::memcpy(target + processes_, memory, sizeof(int32_t) * vars);
    return invariantsOf(target, invariants);
}

}  // namespace checker
