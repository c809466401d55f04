// The clock-bound analysis on models worked out by hand: copies carry
// bounds back with their offsets, and a cycle of copies whose offsets add up
// to a rise leaves its clocks at the constant limit at once (the bounds once
// climbed by one unit a round up to the limit: seconds before any search).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bytecode.h"
#include "clockbounds.h"
#include "dbm/constraints.h"
#include "system.h"

namespace {

using namespace checker;

const int32_t NONE = BOUND_NONE;
const int32_t CAP = CLOCK_CONSTANT_LIMIT;

struct Expected {
    const char* location;  // "P:l0"
    const char* clock;
    int32_t lower, upper;
};

uint32_t locationId(const System& sys, const std::string& name) {
    for (uint32_t l = 0; l < sys.locations.size(); ++l)
        if (sys.describeLocation(l).find(name) != std::string::npos) return l;
    ADD_FAILURE() << "no location " << name;
    return 0;
}

uint32_t clockId(const System& sys, const std::string& name) {
    for (uint32_t x = 1; x < sys.clockNames.size(); ++x)
        if (sys.clockNames[x] == name) return x;
    ADD_FAILURE() << "no clock " << name;
    return 0;
}

// Two locations; l0 -> l1 copies z := y, l1 -> l0 copies y := z + OFFSET.
std::string twoEdgeCycle(const std::string& offset) {
    return "system:copies\nevent:a\nclock:1:y\nclock:1:z\nprocess:P\n"
           "location:P:l0{initial: : invariant: y <= 3}\nlocation:P:l1\n"
           "edge:P:l0:l1:a{provided: y >= 1 : do: z = y}\n"
           "edge:P:l1:l0:a{provided: z >= 2 : do: y = z" +
           offset + "}\n";
}

TEST(ClockBounds, CopiesCarryBoundsBackWithTheirOffsets) {
    // By hand: l1's guard z >= 2 and, through y := z + 1, l0's bounds of y
    // less 1 (L 2 - 1, U 3 - 1) give z at l1 L 2, U 2; through z := y, l0
    // gets them for y besides its own (guard 1, invariant 3): L 2, U 3. A
    // clock reset on every edge into a location has no bound there.
    const System sys = loadSystem(twoEdgeCycle(" + 1"));
    const ClockBounds b(sys);
    const Expected cases[] = {{"P:l0", "y", 2, 3}, {"P:l0", "z", NONE, NONE}, {"P:l1", "z", 2, 2},
                              {"P:l1", "y", NONE, NONE}};
    for (const Expected& c : cases) {
        const uint32_t l = locationId(sys, c.location), x = clockId(sys, c.clock);
        EXPECT_EQ(b.lowerOf(l)[x], c.lower) << c.location << " " << c.clock;
        EXPECT_EQ(b.upperOf(l)[x], c.upper) << c.location << " " << c.clock;
    }
    EXPECT_TRUE(b.unbounded().empty());
    EXPECT_EQ(b.risingEdge(), UINT32_MAX);
}

// A copy x := y hands y the bounds of x that can still matter after it: x at
// the edge's target, and x wherever another process may be; a location of
// the copying process that it cannot reach from there (P:l2) does not count,
// and y >= 0 (the guard of an offset 0) is no bound.
TEST(ClockBounds, CopiesHandOnOnlyTheBoundsThatCanStillMatter) {
    const System sys = loadSystem(
            "system:copy_bounds\nevent:a\nclock:1:x\nclock:1:y\nclock:1:v\nclock:1:w\n"
            "process:P\nlocation:P:l0{initial:}\nlocation:P:l1\nlocation:P:l2\n"
            "edge:P:l0:l1:a{do: x = y; v = w}\n"
            "edge:P:l1:l1:a{provided: v <= 3}\n"
            "edge:P:l2:l2:a{provided: x >= 7 && v >= 9}\n"
            "process:Q\nlocation:Q:m0{initial:}\n"
            "edge:Q:m0:m0:a{provided: x <= 5}\n");
    const ClockBounds b(sys);
    const Expected cases[] = {{"P:l0", "y", NONE, 5}, {"P:l0", "w", NONE, 3}, {"P:l2", "x", 7, NONE},
                              {"Q:m0", "x", NONE, 5}};
    for (const Expected& c : cases) {
        const uint32_t l = locationId(sys, c.location), x = clockId(sys, c.clock);
        EXPECT_EQ(b.lowerOf(l)[x], c.lower) << c.location << " " << c.clock;
        EXPECT_EQ(b.upperOf(l)[x], c.upper) << c.location << " " << c.clock;
    }
}

TEST(ClockBounds, RisingCycleOfCopiesGoesToTheLimitAtOnce) {
    struct Case {
        const char* name;
        std::string model;
        std::vector<std::string> unbounded;
    };
    const Case cases[] = {
            {"two edges, y := z - 1", twoEdgeCycle(" - 1"), {"y", "z"}},
            // Three clocks around three locations (y := x, z := y, x := z - 1),
            // and a fourth clock w copied into x off the cycle: w gets x's
            // bounds, so it rises too.
            {"three clocks",
             "system:copies3\nevent:a\nclock:1:x\nclock:1:y\nclock:1:z\nclock:1:w\nprocess:P\n"
             "location:P:l0{initial: : invariant: x <= 2}\nlocation:P:l1\nlocation:P:l2\nlocation:P:l3\n"
             "edge:P:l0:l1:a{provided: x >= 1 : do: y = x}\n"
             "edge:P:l1:l2:a{do: z = y}\n"
             "edge:P:l2:l0:a{do: x = z - 1}\n"
             "edge:P:l3:l0:a{do: x = w}\n",
             {"x", "y", "z", "w"}},
    };
    for (const Case& c : cases) {
        const System sys = loadSystem(c.model);
        const ClockBounds b(sys);
        std::vector<std::string> names;
        for (uint32_t x : b.unbounded()) names.push_back(sys.clockNames[x]);
        EXPECT_EQ(names, c.unbounded) << c.name;
        ASSERT_NE(b.risingEdge(), UINT32_MAX) << c.name;
        EXPECT_FALSE(sys.edges[b.risingEdge()].update.effects.empty()) << c.name;
        // Every unbounded clock has the limit in some location, as the
        // climb would have left it.
        for (uint32_t x : b.unbounded()) {
            int32_t most = NONE;
            for (uint32_t l = 0; l < sys.locations.size(); ++l)
                most = std::max({most, b.lowerOf(l)[x], b.upperOf(l)[x]});
            EXPECT_EQ(most, CAP) << c.name << " " << sys.clockNames[x];
        }
    }
}

}  // namespace
