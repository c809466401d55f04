// The local-time zone graph against the ordinary one.
//
// Along a run of the local-time graph, the synchronised valuations of the
// zone reached are exactly those that the ordinary zone graph reaches by the
// interleavings of the same steps that keep the order of every two dependent
// steps (sharing a process, or both using the shared variables): each local
// step happened at its process's own time, and some such order is the order
// of those times. Conversely every ordinary run is a run of the local-time
// graph with the same steps. Both are checked on every run of up to four
// steps of small models, with exact (unextrapolated) ordinary zones.
#include "local_zone_graph.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "dbm/fed/fed.h"
#include "model_error.h"
#include "system.h"
#include "zone_graph.h"

namespace {

using namespace checker;

using Transition = std::vector<uint32_t>;  // its edges
using Path = std::vector<Transition>;

// P and Q run on their own clocks, meet on s, and P's invariant and Q's
// guards make the order of their steps matter.
const char* const TWO =
        "system:two\nevent:a\nevent:b\nevent:s\n"
        "process:P\nclock:1:x\n"
        "location:P:p0{initial: : invariant: x <= 4}\nlocation:P:p1\nlocation:P:p2\n"
        "edge:P:p0:p1:a{provided: x >= 2 : do: x = 0}\n"
        "edge:P:p1:p2:s{provided: x <= 3}\n"
        "edge:P:p1:p1:b{provided: x >= 1 : do: x = 0}\n"
        "process:Q\nclock:1:y\nclock:1:z\n"
        "location:Q:q0{initial:}\nlocation:Q:q1{invariant: y <= 5}\nlocation:Q:q2\n"
        "edge:Q:q0:q1:a{provided: y <= 1 : do: y = 0}\n"
        "edge:Q:q1:q2:s{provided: y >= 1 && z <= 8}\n"
        "edge:Q:q1:q1:b{provided: y >= 3 : do: z = y + 1; y = 0}\n"
        "sync:P@s:Q@s\n";

// A third process with an urgent location and a reset to a constant.
const char* const URGENT =
        "system:urgent\nevent:a\n"
        "process:P\nclock:1:x\n"
        "location:P:p0{initial:}\nlocation:P:u{urgent:}\nlocation:P:p2\n"
        "edge:P:p0:u:a{provided: x >= 1 : do: x = 2}\nedge:P:u:p2:a{provided: x <= 2}\n"
        "process:Q\nclock:1:y\nlocation:Q:q0{initial:}\nlocation:Q:q1{invariant: y <= 3}\nlocation:Q:q2\n"
        "edge:Q:q0:q1:a{do: y = 0}\nedge:Q:q1:q2:a{provided: y >= 2}\n"
        "process:R\nlocation:R:r0{initial:}\nlocation:R:r1\nedge:R:r0:r1:a\n";

// Two processes of Fischer's protocol: every step uses the shared id.
const char* const FISCHER =
        "system:f\nevent:tau\nint:1:0:2:0:id\n"
        "process:P1\nclock:1:x1\nlocation:P1:A{initial:}\nlocation:P1:req{invariant:x1<=1}\nlocation:P1:wait\n"
        "location:P1:cs\n"
        "edge:P1:A:req:tau{provided:id==0 : do:x1=0}\nedge:P1:req:wait:tau{provided:x1<=1 : do:x1=0;id=1}\n"
        "edge:P1:wait:cs:tau{provided:x1>2&&id==1}\nedge:P1:cs:A:tau{do:id=0}\n"
        "process:P2\nclock:1:x2\nlocation:P2:A{initial:}\nlocation:P2:req{invariant:x2<=1}\nlocation:P2:wait\n"
        "location:P2:cs\n"
        "edge:P2:A:req:tau{provided:id==0 : do:x2=0}\nedge:P2:req:wait:tau{provided:x2<=1 : do:x2=0;id=2}\n"
        "edge:P2:wait:cs:tau{provided:x2>2&&id==2}\nedge:P2:cs:A:tau{do:id=0}\n";

std::vector<uint32_t> processesOf(const System& sys, const Transition& t) {
    std::vector<uint32_t> ps;
    for (uint32_t e : t) ps.push_back(sys.edges[e].process);
    return ps;
}

bool dependent(const System& sys, const Transition& a, const Transition& b, bool sharedVariables) {
    if (sharedVariables) return true;  // the models above: every step then uses them
    const std::vector<uint32_t> pa = processesOf(sys, a), pb = processesOf(sys, b);
    for (uint32_t p : pa)
        if (std::find(pb.begin(), pb.end(), p) != pb.end()) return true;
    return false;
}

// The union of the exact ordinary zones after the interleavings of path that
// keep dependent steps in order, from the initial discrete state init.
dbm::fed_t interleavings(const System& sys, ZoneGraph& ordinary, const int32_t* init, const Path& path,
                         bool sharedVariables) {
    dbm::fed_t all(sys.dim);
    std::vector<size_t> order(path.size());
    for (size_t k = 0; k < order.size(); ++k) order[k] = k;
    do {
        bool keeps = true;
        for (size_t i = 0; i < order.size() && keeps; ++i)
            for (size_t j = i + 1; j < order.size() && keeps; ++j)
                keeps = order[i] < order[j] || !dependent(sys, path[order[i]], path[order[j]], sharedVariables);
        if (!keeps) continue;
        std::vector<int32_t> state(init, init + ordinary.stateSize()), next(state.size());
        dbm::dbm_t zone;
        if (!ordinary.exactInitial(state.data(), zone)) continue;
        bool enabled = true;
        for (size_t k = 0; k < order.size() && enabled; ++k) {
            const Transition& t = path[order[k]];
            dbm::dbm_t z;
            enabled = ordinary.exactSuccessor(state.data(), zone, t.data(), (uint32_t)t.size(), next.data(), z);
            state.swap(next);
            zone = z;
        }
        if (enabled) all |= zone;
    } while (std::next_permutation(order.begin(), order.end()));
    return all;
}

Transition transitionOf(const Successors& s, size_t k) {
    const uint32_t at = s.edgeAt[k];
    return Transition(s.edges.begin() + at + 1, s.edges.begin() + at + 1 + s.edges[at]);
}

// Checks every local run of up to depth steps from each initial state;
// returns the runs seen, for the converse check.
std::set<Path> checkLocalRuns(const System& sys, uint32_t depth) {
    LocalZoneGraph local(sys);
    ZoneGraph ordinary(sys, Extrapolation::None, false);
    const uint32_t n = local.stateSize();
    std::set<Path> seen;
    Successors init;
    local.initial(init);
    struct Item {
        std::vector<int32_t> state;
        dbm::dbm_t zone;
        Path path;
    };
    for (size_t i = 0; i < init.size(); ++i) {
        const std::vector<int32_t> start(init.states.begin() + i * n, init.states.begin() + (i + 1) * n);
        std::vector<Item> frontier{{start, init.zones[i], {}}};
        for (uint32_t d = 0; d <= depth && !frontier.empty(); ++d) {
            std::vector<Item> next;
            for (const Item& it : frontier) {
                seen.insert(it.path);
                EXPECT_TRUE(it.zone.isSynchronisable(local.refCount()));
                const dbm::dbm_t s = local.synchronisedZone(it.zone);
                const dbm::fed_t want = interleavings(sys, ordinary, start.data(), it.path, local.hasVariableClock());
                std::string steps;
                for (const Transition& t : it.path) steps += " " + sys.describeEdge(t[0]);
                EXPECT_TRUE(want <= s) << "an interleaving is missing after" << steps;
                EXPECT_TRUE(s.isSubtractionEmpty(want)) << "a synchronised valuation no interleaving reaches after"
                                                        << steps;
                // The run in an order of the ordinary semantics.
                std::vector<uint32_t> order;
                EXPECT_TRUE(local.resynchronise(ordinary, start.data(), it.path, order)) << steps;
                EXPECT_EQ(order.size(), it.path.size());
                for (size_t i = 0; i < order.size(); ++i)
                    for (size_t j = i + 1; j < order.size(); ++j)
                        if (order[i] > order[j]) {
                            EXPECT_FALSE(local.dependent(it.path[order[i]], it.path[order[j]])) << steps;
                        }
                if (d == depth) continue;
                Successors succ;
                local.successors(it.state.data(), it.zone, succ);
                for (size_t k = 0; k < succ.size(); ++k) {
                    Item child{std::vector<int32_t>(succ.states.begin() + k * n, succ.states.begin() + (k + 1) * n),
                               succ.zones[k], it.path};
                    child.path.push_back(transitionOf(succ, k));
                    next.push_back(std::move(child));
                }
            }
            frontier.swap(next);
        }
    }
    return seen;
}

// Every run of the exact ordinary graph of up to depth steps is in runs.
void checkOrdinaryRunsAreLocal(const System& sys, uint32_t depth, const std::set<Path>& runs) {
    ZoneGraph ordinary(sys, Extrapolation::None, false);
    const uint32_t n = ordinary.stateSize();
    Successors init;
    ordinary.initial(init);
    struct Item {
        std::vector<int32_t> state;
        dbm::dbm_t zone;
        Path path;
    };
    std::vector<Item> frontier;
    for (size_t i = 0; i < init.size(); ++i) {
        Item it{std::vector<int32_t>(init.states.begin() + i * n, init.states.begin() + (i + 1) * n), {}, {}};
        ASSERT_TRUE(ordinary.exactInitial(it.state.data(), it.zone));
        frontier.push_back(std::move(it));
    }
    for (uint32_t d = 0; d <= depth && !frontier.empty(); ++d) {
        std::vector<Item> next;
        for (const Item& it : frontier) {
            EXPECT_TRUE(runs.count(it.path)) << "an ordinary run of " << it.path.size() << " steps is not local";
            if (d == depth) continue;
            Successors succ;
            ordinary.successors(it.state.data(), it.zone, succ);  // for the transitions only
            std::vector<int32_t> target(n);
            for (size_t k = 0; k < succ.size(); ++k) {
                const Transition t = transitionOf(succ, k);
                Item child{target, {}, it.path};
                if (!ordinary.exactSuccessor(it.state.data(), it.zone, t.data(), (uint32_t)t.size(),
                                             child.state.data(), child.zone))
                    continue;
                child.path.push_back(t);
                next.push_back(std::move(child));
            }
        }
        frontier.swap(next);
    }
}

TEST(LocalZoneGraph, SynchronisedValuationsAreThoseOfTheInterleavings) {
    for (const char* text : {TWO, URGENT, FISCHER}) {
        const System sys = loadSystem(text);
        SCOPED_TRACE(sys.name);
        const std::set<Path> runs = checkLocalRuns(sys, 4);
        EXPECT_GT(runs.size(), 8u);
        checkOrdinaryRunsAreLocal(sys, 4, runs);
    }
}

// Q can never let time pass beyond 2, so no run of the ordinary semantics
// reaches x >= 5 and P's faulty update never runs; P's own time reaches 5,
// but the step cannot be synchronised with Q, so its fault does not count.
// The same update on a step that the ordinary semantics takes is a fault.
TEST(LocalZoneGraph, AFaultCountsOnlyOnAStepTheOrdinarySemanticsTakes) {
    const std::string model =
            "system:f\nevent:a\nint:2:0:1:0:v\nint:1:0:9:5:i\n"
            "process:P\nclock:1:x\nlocation:P:p0{initial:}\nlocation:P:p1{labels:p1}\n"
            "edge:P:p0:p1:a{provided: x >= GUARD : do: v[i] = 1}\n"
            "process:Q\nclock:1:y\nlocation:Q:q0{initial: : invariant: y <= 2}\n";
    for (const char* guard : {"5", "1"}) {
        std::string text = model;
        text.replace(text.find("GUARD"), 5, guard);
        const System sys = loadSystem(text);
        LocalZoneGraph local(sys);
        Successors init, next;
        local.initial(init);
        ASSERT_EQ(init.size(), 1u);
        if (*guard == '5') {
            local.successors(init.states.data(), init.zones[0], next);
            EXPECT_EQ(next.size(), 0u);
        } else {
            EXPECT_THROW(local.successors(init.states.data(), init.zones[0], next), RunError);
        }
    }
}

TEST(LocalZoneGraph, TheVariablesGetAReferenceClockOnlyWhenShared) {
    const System two = loadSystem(TWO), fischer = loadSystem(FISCHER);
    const LocalZoneGraph a(two), b(fischer);
    EXPECT_FALSE(a.hasVariableClock());
    EXPECT_EQ(a.refCount(), 2u);
    EXPECT_EQ(a.dim(), 2u + 3u);
    EXPECT_TRUE(b.hasVariableClock());
    EXPECT_EQ(b.refCount(), 3u);
}

TEST(LocalZoneGraph, RefusesWhatItCannotDecideSoundly) {
    const struct {
        const char* what;
        std::string text;
        const char* says;  // a part of the reason; "" when sound
    } table[] = {
        {"clocks of their own", TWO, ""},
        {"a clock of two processes",
         "system:c\nevent:a\nclock:1:x\nprocess:P\nlocation:P:p{initial:}\nedge:P:p:p:a{do: x = 0}\n"
         "process:Q\nlocation:Q:q{initial:}\nedge:Q:q:q:a{provided: x >= 1}\n",
         "clock x is used by processes P and Q"},
        {"an invariant on a shared variable",
         "system:v\nevent:a\nclock:1:x\nint:1:0:1:0:v\nprocess:P\nlocation:P:p{initial: : invariant: x <= v + 2}\n"
         "edge:P:p:p:a{do: x = 0}\nprocess:Q\nlocation:Q:q{initial:}\nedge:Q:q:q:a{do: v = 1}\n",
         "reads v"},
        {"a variable of one process only",
         "system:v\nevent:a\nclock:1:x\nint:1:0:1:0:v\nprocess:P\nlocation:P:p{initial: : invariant: x <= v + 2}\n"
         "edge:P:p:p:a{do: x = 0; v = 1}\nprocess:Q\nlocation:Q:q{initial:}\nedge:Q:q:q:a\n",
         ""},
        {"a diagonal constraint",
         "system:d\nevent:a\nclock:2:x\nprocess:P\nlocation:P:p{initial:}\nedge:P:p:p:a{provided: x[0] - x[1] <= 1}\n",
         "diagonal"},
    };
    for (const auto& row : table) {
        const System sys = loadSystem(row.text);
        const std::string why = LocalZoneGraph::unsupported(sys);
        if (*row.says == 0) {
            EXPECT_EQ(why, "") << row.what;
        } else {
            EXPECT_NE(why.find(row.says), std::string::npos) << row.what << ": " << why;
            EXPECT_THROW(LocalZoneGraph{sys}, std::invalid_argument) << row.what;
        }
    }
}

}  // namespace
