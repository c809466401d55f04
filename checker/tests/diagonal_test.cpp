// The diagonal constraints that the zone graph splits along: how the
// atoms of a model become constraints, which ones a state's bounds keep,
// the bounds they add, and the models the split does not apply to.
#include "diagonal.h"

#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

#include "clockbounds.h"
#include "dbm/constraints.h"
#include "system.h"

namespace {

using namespace checker;

const std::string HEAD = "system:s\nevent:t\nint:1:0:2:1:D\nclock:1:x\nclock:1:y\nprocess:P\n"
                         "location:P:a{initial:}\nlocation:P:b\n";

constraint_t c(uint32_t i, uint32_t j, int32_t v, bool strict) { return constraint_make(i, j, encb_make(v, strict)); }

std::vector<std::tuple<uint32_t, uint32_t, int32_t>> triples(const std::vector<constraint_t>& cs) {
    std::vector<std::tuple<uint32_t, uint32_t, int32_t>> out;
    for (const constraint_t& k : cs) out.emplace_back(k.i, k.j, k.bound);
    return out;
}

// Every operator, a term over D in [0, 2], and a repeat: one constraint per
// pair, operator and value, with the smaller index first (its negation
// stands for it), sorted, without repeats.
TEST(Diagonal, AtomsBecomeOneConstraintPerValueSmallerIndexFirst) {
    const System sys = loadSystem(HEAD +
                                  "edge:P:a:b:t{provided: x - y < 3 && y - x >= 2}\n"
                                  "edge:P:b:a:t{provided: x - y == 1 && y - x > 1 && x - y <= D && x - y < 3}\n");
    ASSERT_TRUE(DiagonalConstraints::unsupported(sys).empty());
    const DiagonalConstraints d(sys);
    std::vector<constraint_t> all;
    const std::vector<int32_t> big(3, 100);
    d.relevant(big.data(), big.data(), all);
    const std::vector<constraint_t> want = {
            c(1, 2, -2, false),  // y - x >= 2
            c(1, 2, -1, true),   // y - x > 1
            c(1, 2, 0, false),   // x - y <= D, D = 0
            c(1, 2, 1, true),    // x - y == 1, its half y - x <= -1
            c(1, 2, 1, false),   // x - y == 1 and D = 1
            c(1, 2, 2, false),   // D = 2
            c(1, 2, 3, true),    // x - y < 3, twice
    };
    EXPECT_EQ(triples(all), triples(want));
    EXPECT_EQ(d.size(), want.size());
}

// A constraint x - y # c is kept only where both clocks have lower and
// upper bounds of at least |c|; elsewhere no future step tells it apart.
TEST(Diagonal, RelevantNeedsBothBoundsOfBothClocks) {
    const System sys = loadSystem(HEAD + "edge:P:a:b:t{provided: x - y < 3 && x - y > -1}\n");
    const DiagonalConstraints d(sys);
    std::vector<constraint_t> out;
    const struct {
        std::vector<int32_t> lower, upper;
        size_t kept;
    } cases[] = {
            {{0, 3, 3}, {0, 3, 3}, 2},
            {{0, 3, 2}, {0, 3, 3}, 1},  // y's lower bound 2 < 3: only |c| = 1 stays
            {{0, 3, 3}, {0, 0, 3}, 0},  // x's upper bound 0 < 1
            {{0, 1, 1}, {0, 1, 1}, 1},
            {{0, BOUND_NONE, 5}, {0, 5, 5}, 0},
    };
    for (const auto& k : cases) {
        d.relevant(k.lower.data(), k.upper.data(), out);
        EXPECT_EQ(out.size(), k.kept);
    }
}

// The bound analysis counts |c| + K on both clocks, K the largest constant
// assigned to a clock (here x := 5).
TEST(Diagonal, BoundsCountTheConstantAndTheLargestAssignment) {
    const System sys = loadSystem(HEAD + "edge:P:a:b:t{provided: x - y < 3 : do: x = 5}\n");
    EXPECT_EQ(largestAssignedConstant(sys), 5);
    const ClockBounds b(sys);
    const uint32_t a = 0;  // the location of the guard
    for (uint32_t clock : {1u, 2u}) {
        EXPECT_EQ(b.lowerOf(a)[clock], 8) << clock;
        EXPECT_EQ(b.upperOf(a)[clock], 8) << clock;
    }
}

TEST(Diagonal, ModelsTheSplitDoesNotApplyTo) {
    const struct {
        std::string edges;
        const char* why;  // substring, "" when the split applies
    } cases[] = {
            {"edge:P:a:b:t{provided: x - y < 3}\n", ""},
            {"edge:P:a:b:t{provided: x < 3}\n", ""},  // no diagonal constraint at all
            {"edge:P:a:b:t{provided: x - y < 3 : do: y = x + 1}\n", "assigns a clock from a clock"},
    };
    for (const auto& k : cases) {
        const std::string why = DiagonalConstraints::unsupported(loadSystem(HEAD + k.edges));
        if (k.why[0] == '\0')
            EXPECT_EQ(why, "") << k.edges;
        else
            EXPECT_NE(why.find(k.why), std::string::npos) << k.edges << ": " << why;
    }
    // A term whose domain is wide stands for too many constraints.
    const std::string wide = "system:s\nevent:t\nint:1:-5000:5000:0:W\nclock:1:x\nclock:1:y\nprocess:P\n"
                             "location:P:a{initial:}\nedge:P:a:a:t{provided: x - y < W}\n";
    EXPECT_NE(DiagonalConstraints::unsupported(loadSystem(wide)).find("more than 4096"), std::string::npos);
}

}  // namespace
