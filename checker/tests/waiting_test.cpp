// The waiting list's orders and the topological numbering of locations that
// ranking and waiting uses.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "system.h"
#include "waiting.h"

namespace {

using namespace checker;

TEST(WaitingList, EachOrderTakesTheNodesInItsOwnOrder) {
    // node, rank, place, round (the last three serve RW alone).
    const uint32_t pushes[][4] = {{0, 0, 5, 0}, {1, 2, 5, 0}, {2, 0, 3, 0}, {3, 1, 5, 0},
                                  {4, 2, 5, 0}, {5, 0, 3, 0}, {6, 9, 0, 1}, {7, 0, 0, 1}};
    const struct {
        Order order;
        std::vector<uint32_t> taken;
    } cases[] = {
            {Order::BFS, {0, 1, 2, 3, 4, 5, 6, 7}},
            {Order::DFS, {7, 6, 5, 4, 3, 2, 1, 0}},
            // Earliest round first; then smallest place; then highest rank; then oldest.
            {Order::RW, {2, 5, 1, 4, 3, 0, 6, 7}},
    };
    for (const auto& c : cases) {
        WaitingList w(c.order);
        for (const auto& p : pushes) w.push(p[0], p[1], p[2], p[3]);
        EXPECT_EQ(w.size(), 8u);
        std::vector<uint32_t> taken;
        while (!w.empty()) {
            taken.push_back(w.pop());
            EXPECT_TRUE(w.OK());
        }
        EXPECT_EQ(taken, c.taken) << (int)c.order;
    }
}

TEST(WaitingList, RwInterleavesPushesAndPopsAsAHeap) {
    WaitingList w(Order::RW);
    std::vector<uint32_t> taken;
    for (uint32_t k = 0; k < 200; ++k) {
        w.push(k, k % 3, (k * 7919) % 13, k % 2);
        if (k % 3 == 2) taken.push_back(w.pop());
        ASSERT_TRUE(w.OK());
    }
    while (!w.empty()) taken.push_back(w.pop());
    std::sort(taken.begin(), taken.end());
    for (uint32_t k = 0; k < 200; ++k) ASSERT_EQ(taken[k], k);
}

std::string readModel(const std::string& name) {
    std::ifstream in(std::string(CHECKER_TEST_DIR) + "/" + name);
    std::ostringstream b;
    b << in.rdbuf();
    return b.str();
}

// Against a reachability oracle: the numbers of a process are 0 .. n-1, and
// an edge that does not go to a larger number closes a cycle (its source is
// reachable from its target).
TEST(TopologicalLocations, OnlyEdgesClosingACycleGoBackwards) {
    const std::string models[] = {
            readModel("fischer_3.tck"),
            // Two roots, a diamond, a self-loop and an unreachable location.
            "system:s\nevent:a\nprocess:P\nlocation:P:u\nlocation:P:p0{initial:}\nlocation:P:p1\n"
            "location:P:p2\nlocation:P:p3\nedge:P:p0:p1:a\nedge:P:p0:p2:a\nedge:P:p2:p3:a\nedge:P:p1:p3:a\n"
            "edge:P:p3:p3:a\nedge:P:u:p2:a\nprocess:Q\nlocation:Q:q0{initial:}\nlocation:Q:q1\n"
            "edge:Q:q0:q1:a\nedge:Q:q1:q0:a\n",
    };
    for (const std::string& text : models) {
        const System sys = loadSystem(text);
        const std::vector<uint32_t> number = topologicalLocations(sys);
        ASSERT_EQ(number.size(), sys.locations.size());
        for (const Process& process : sys.processes) {
            std::vector<uint32_t> numbers;
            for (uint32_t l : process.locations) numbers.push_back(number[l]);
            std::sort(numbers.begin(), numbers.end());
            for (size_t k = 0; k < numbers.size(); ++k) EXPECT_EQ(numbers[k], k) << process.name;
        }
        for (const Edge& e : sys.edges) {
            if (number[e.target] > number[e.source]) continue;
            std::vector<uint8_t> seen(sys.locations.size(), 0);
            std::vector<uint32_t> todo{e.target};
            seen[e.target] = 1;
            while (!todo.empty()) {
                const uint32_t l = todo.back();
                todo.pop_back();
                for (uint32_t out : sys.locations[l].edges)
                    if (!seen[sys.edges[out].target]) {
                        seen[sys.edges[out].target] = 1;
                        todo.push_back(sys.edges[out].target);
                    }
            }
            EXPECT_TRUE(seen[e.source]) << sys.locations[e.source].name << " -> " << sys.locations[e.target].name;
        }
    }
}

// A ring whose token step closes the ring's cycle together with a station
// (a new round), a station that retries without waiting (no round, also
// when a one-location process takes part by a self-loop), a timeout back
// to the start and a tick of a one-location counter (both a round: a clock
// must have grown).
TEST(Rounds, StartedByStepsOfSeveralProcessesClosingACycleAndByTimedOnes) {
    const System sys = loadSystem(
            "system:s\nevent:a\nevent:b\nevent:c\nevent:tau\nclock:1:x\nclock:1:c\n"
            "process:Ring\nlocation:Ring:r0{initial:}\nlocation:Ring:r1\n"
            "edge:Ring:r0:r1:a\nedge:Ring:r1:r0:b\n"
            "process:St\nlocation:St:s0{initial:}\nlocation:St:s1\nlocation:St:s2\n"
            "edge:St:s0:s1:a\nedge:St:s1:s2:b\nedge:St:s2:s1:c\nedge:St:s2:s0:tau{provided:x>=2 : do:x=0}\n"
            "process:Id\nlocation:Id:l{initial:}\nedge:Id:l:l:c\n"
            "process:Tick\nlocation:Tick:t{initial: : invariant:c<=1}\nedge:Tick:t:t:tau{provided:c==1 : do:c=0}\n"
            "sync:Ring@a:St@a\nsync:Ring@b:St@b\nsync:St@c:Id@c\n");
    const Rounds rounds(sys, topologicalLocations(sys));
    auto edge = [&](const char* process, const char* from, const char* to) {
        for (uint32_t e = 0; e < sys.edges.size(); ++e)
            if (sys.processes[sys.edges[e].process].name == process &&
                sys.locations[sys.edges[e].source].name == from && sys.locations[sys.edges[e].target].name == to)
                return e;
        ADD_FAILURE() << process << " " << from << " -> " << to;
        return 0u;
    };
    const struct {
        const char* what;
        std::vector<uint32_t> step;
        bool starts;
    } cases[] = {
            {"token out", {2, edge("Ring", "r0", "r1"), edge("St", "s0", "s1")}, false},
            {"token back round the ring", {2, edge("Ring", "r1", "r0"), edge("St", "s1", "s2")}, true},
            {"retry with a self-loop partner", {2, edge("St", "s2", "s1"), edge("Id", "l", "l")}, false},
            {"timeout to the start", {1, edge("St", "s2", "s0")}, true},
            {"tick", {1, edge("Tick", "t", "t")}, true},
    };
    for (const auto& c : cases) EXPECT_EQ(rounds.starts(c.step.data()), c.starts) << c.what;
}

}  // namespace
