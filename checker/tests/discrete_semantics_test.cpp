// The transitions of a discrete state, produced one at a time by the
// cursor, against an oracle that lists them by a plain recursion over the
// sync vectors' constraints: in every tuple of locations of models with
// strong and weak constraints, several candidate edges per constraint and
// committed locations.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "discrete_semantics.h"
#include "system.h"

namespace {

using namespace checker;

using Transition = std::vector<uint32_t>;

// All combinations of one candidate per non-empty list, the first list's
// choice varying fastest.
void combinations(const std::vector<std::vector<uint32_t>>& lists, size_t k, Transition& pick,
                  std::vector<Transition>& out) {
    if (k == 0) {
        out.push_back(pick);
        return;
    }
    const std::vector<uint32_t>& list = lists[k - 1];
    if (list.empty()) return combinations(lists, k - 1, pick, out);
    for (uint32_t e : list) {
        pick.insert(pick.begin(), e);
        combinations(lists, k - 1, pick, out);
        pick.erase(pick.begin());
    }
}

// The oracle: what the format says a state's transitions are, in the
// documented order (each sync vector, then the asynchronous edges by process).
std::vector<Transition> oracle(const System& sys, const int32_t* state) {
    const size_t n = sys.processes.size();
    bool committed = false;
    for (size_t p = 0; p < n; ++p) committed = committed || sys.locations[state[p]].committed;
    std::vector<Transition> out;
    for (const Sync& s : sys.syncs) {
        std::vector<std::vector<uint32_t>> lists;
        bool possible = true, taking = false, withCommitted = false;
        for (const SyncConstraint& c : s.constraints) {
            const Location& l = sys.locations[state[c.process]];
            lists.emplace_back();
            for (uint32_t e : l.edges)
                if (sys.edges[e].event == c.event) lists.back().push_back(e);
            if (lists.back().empty()) {
                possible = possible && c.weak;
            } else {
                taking = true;
                withCommitted = withCommitted || l.committed;
            }
        }
        if (!possible || !taking || (committed && !withCommitted)) continue;
        // In process order, as the constraints are.
        std::vector<Transition> combos;
        Transition pick;
        combinations(lists, lists.size(), pick, combos);
        out.insert(out.end(), combos.begin(), combos.end());
    }
    for (size_t p = 0; p < n; ++p) {
        const Location& l = sys.locations[state[p]];
        if (committed && !l.committed) continue;
        for (uint32_t e : l.edges)
            if (!sys.edges[e].synchronised) out.push_back({e});
    }
    return out;
}

std::vector<Transition> enumerate(const DiscreteSemantics& d, const int32_t* state, TransitionCursor& c) {
    std::vector<Transition> out;
    d.first(state, c);
    while (d.next(c)) out.emplace_back(c.edges(), c.edges() + c.count());
    return out;
}

// Every tuple of locations, the variables at their initial values.
std::vector<std::vector<int32_t>> allTuples(const System& sys) {
    std::vector<std::vector<int32_t>> states(1);
    for (const Process& p : sys.processes) {
        std::vector<std::vector<int32_t>> next;
        for (const std::vector<int32_t>& s : states)
            for (uint32_t l : p.locations) {
                next.push_back(s);
                next.back().push_back((int32_t)l);
            }
        states.swap(next);
    }
    for (std::vector<int32_t>& s : states) s.insert(s.end(), sys.initialValues.begin(), sys.initialValues.end());
    return states;
}

const char* const MODELS[] = {
        // Strong and weak constraints, two candidates for P@a, a vector whose
        // constraints are all weak.
        "system:kinds\nevent:a\nevent:b\nevent:go\nevent:tau\n"
        "process:P\nlocation:P:p0{initial:}\nlocation:P:p1\n"
        "edge:P:p0:p1:a\nedge:P:p0:p1:a\nedge:P:p1:p1:tau\nedge:P:p1:p0:go\n"
        "process:Q\nlocation:Q:q0{initial:}\nlocation:Q:q1\n"
        "edge:Q:q0:q1:a\nedge:Q:q1:q1:go\nedge:Q:q1:q0:go\nedge:Q:q0:q0:b\n"
        "process:R\nlocation:R:r0{initial:}\nlocation:R:r1\n"
        "edge:R:r0:r1:go\nedge:R:r0:r0:go\nedge:R:r0:r0:go\nedge:R:r1:r0:b\n"
        "sync:P@a:Q@a\nsync:P@go:Q@go?:R@go?\nsync:Q@b?:R@b?\n",
        // Committed locations: only steps with a committed process, alone or
        // in a vector.
        "system:committed\nevent:a\nevent:t\n"
        "process:P\nlocation:P:p0{initial:}\nlocation:P:p1{committed:}\n"
        "edge:P:p0:p1:t\nedge:P:p1:p0:a\nedge:P:p1:p1:t\n"
        "process:Q\nlocation:Q:q0{initial:}\nlocation:Q:q1{committed:}\n"
        "edge:Q:q0:q1:a\nedge:Q:q0:q0:a\nedge:Q:q1:q0:t\n"
        "process:R\nlocation:R:r0{initial:}\nedge:R:r0:r0:a\nedge:R:r0:r0:t\n"
        "sync:P@a:Q@a?:R@a?\n",
};

TEST(TransitionCursor, ListsWhatTheOracleListsInEveryTupleOfLocations) {
    for (const char* text : MODELS) {
        const System sys = loadSystem(text);
        const DiscreteSemantics d(sys);
        TransitionCursor c;
        size_t total = 0;
        for (const std::vector<int32_t>& s : allTuples(sys)) {
            const std::vector<Transition> want = oracle(sys, s.data());
            EXPECT_EQ(enumerate(d, s.data(), c), want) << sys.name;
            total += want.size();
        }
        EXPECT_GT(total, 5u) << sys.name;  // the models do exercise the vectors
    }
}

// A cursor left in the middle of a vector's combinations (a search stopped
// there) starts the next state from its first transition.
TEST(TransitionCursor, RestartsCleanlyAfterAnEnumerationLeftHalfway) {
    const System sys = loadSystem(MODELS[0]);
    const DiscreteSemantics d(sys);
    const std::vector<std::vector<int32_t>> states = allTuples(sys);
    TransitionCursor c;
    for (const std::vector<int32_t>& a : states)
        for (const std::vector<int32_t>& b : states) {
            const size_t n = oracle(sys, a.data()).size();
            for (size_t stop = 1; stop < n; ++stop) {
                d.first(a.data(), c);
                for (size_t k = 0; k < stop; ++k) ASSERT_TRUE(d.next(c));
                EXPECT_EQ(enumerate(d, b.data(), c), oracle(sys, b.data()));
            }
        }
}

}  // namespace
