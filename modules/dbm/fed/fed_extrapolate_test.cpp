// Split extrapolation: against its definition (extrapolate each part of a DBM
// cut by the constraints, then pull it back to its side) on the grid, and the
// cases that show it never carries a DBM across a constraint.
#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <vector>

#include "dbm/extrapolation.h"
#include "dbm/fed/fed.h"
#include "dbm/fed/fed_test_support.h"
#include "dbm/fed/internal/split.h"
#include "dbm/test_oracle.h"

using dbm::dbm_t;
using dbm::fdbm_t;
using dbm::fed_t;
using namespace kelvo_test;
using kelvo_test::notation::interval;

namespace {

// The definition: for every DBM d and every choice of sides of the
// constraints that d meets, d on those sides, extrapolated, and put back on
// them.
fed_t splitByDefinition(const fed_t& f, const std::vector<constraint_t>& cs, const int32_t* max) {
    const uint32_t dim = f.getDimension();
    fed_t out(dim);
    for (const dbm_t& d : f) {
        for (uint32_t sides = 0; sides < (1u << cs.size()); ++sides) {
            std::vector<constraint_t> chosen;
            for (size_t k = 0; k < cs.size(); ++k)
                chosen.push_back((sides >> k) & 1 ? dbm::complementOf(cs[k]) : cs[k]);
            dbm_t part = d;
            if (!part.constrain(chosen.data(), (uint32_t)chosen.size())) continue;
            dbm_extrapolateMaxBounds(part.ptr_makeWritable(), dim, max);
            EXPECT_TRUE(part.constrain(chosen.data(), (uint32_t)chosen.size()));  // widened: still meets its side
            out.append(fdbm_t::create(part, nullptr));
        }
    }
    return out;
}

constraint_t randomConstraint(std::mt19937& rng, const GridCase& c) {
    uint32_t i = rng() % c.dim, j;
    do j = rng() % c.dim;
    while (j == i);
    int32_t v = (int32_t)(rng() % (2 * c.maxBound + 1)) - c.maxBound;
    if (j == 0) v = std::abs(v);
    if (i == 0) v = -std::abs(v);
    return constraint_make(i, j, encb_make(v, rng() % 2 == 0));
}

}  // namespace

TEST(FedSplitExtrapolate, AgreesWithTheDefinition) {
    std::mt19937 rng(777);
    for (const GridCase& c : gridCases()) {
        SCOPED_TRACE(c.dim);
        std::vector<Point> grid = gridOf(c);
        for (int trial = 0; trial < 30; ++trial) {
            fed_t f = randomFedOf(rng, c, 1 + rng() % 3);
            std::vector<constraint_t> cs;
            for (uint32_t k = rng() % 4; k > 0; --k) cs.push_back(randomConstraint(rng, c));
            std::vector<int32_t> max(c.dim, 0);
            for (uint32_t k = 1; k < c.dim; ++k) max[k] = (int32_t)(rng() % (c.maxBound + 1));
            fed_t other = f;
            const std::vector<bool> before = pointsOf(f, grid);
            const std::vector<bool> expected = pointsOf(splitByDefinition(f, cs, max.data()), grid);

            f.splitExtrapolate(cs.data(), cs.data() + cs.size(), max.data());
            ASSERT_TRUE(f.OK());
            EXPECT_EQ(pointsOf(f, grid), expected);
            EXPECT_TRUE(subsetOf(before, expected));
            // The other holder keeps the federation as it was.
            EXPECT_NE(other.ifed(), f.ifed());
            EXPECT_EQ(pointsOf(other, grid), before);
        }
    }
}

TEST(FedSplitExtrapolate, ConstraintsStopTheExtrapolation) {
    const int32_t max[2] = {0, 2};
    // x <= 3 with x <= 4 as a split constraint: the plain extrapolation frees
    // x entirely, the split one stops at the constraint.
    const constraint_t atFour = constraint_make(1, 0, encb_make(4, false));
    fed_t f(interval(0, 3));
    f.splitExtrapolate(&atFour, &atFour + 1, max);
    ASSERT_EQ(f.size(), 1u);
    EXPECT_TRUE(f.has(interval(0, 4)));

    // 1 <= x <= 6 cut at x < 4: the parts become 1 <= x < 4 and x >= 4, and the
    // final merge joins them again into x >= 1.
    const constraint_t belowFour = constraint_make(1, 0, encb_make(4, true));
    fed_t g(interval(1, 6));
    g.splitExtrapolate(&belowFour, &belowFour + 1, max);
    ASSERT_EQ(g.size(), 1u);
    EXPECT_TRUE(g.has(interval(1, -1)));

    // No constraints: the plain extrapolation followed by the merge.
    fed_t h = fedOf({interval(0, 1), interval(3, 5)}, 2);
    h.splitExtrapolate(nullptr, nullptr, max);
    ASSERT_EQ(h.size(), 2u);
    EXPECT_TRUE(h.has(interval(0, 1)));
    EXPECT_TRUE(h.has(interval(2, -1, true)));

    // An empty federation stays empty and shared.
    fed_t empty(2), holder = empty;
    empty.splitExtrapolate(&atFour, &atFour + 1, max);
    EXPECT_TRUE(empty.isEmpty());
    EXPECT_EQ(empty.ifed(), holder.ifed());
}

TEST(FedSplitExtrapolate, SidesOfANodeAreDecidedOnTheClosedZone) {
    // x <= 3 touches x >= 3 in one point: it meets both sides of x < 3.
    const dbm_t upToThree = interval(0, 3);
    const constraint_t below = constraint_make(1, 0, encb_make(3, true));
    EXPECT_TRUE(dbm::meetsConstraint(upToThree.getDBM(), 2, below));
    EXPECT_TRUE(dbm::meetsConstraint(upToThree.getDBM(), 2, dbm::complementOf(below)));

    // x < 3 lies below x < 3 only; x >= 3 above it only.
    fdbm_t* low = fdbm_t::create(interval(0, 3, false, true), nullptr);
    fdbm_t* high = fdbm_t::create(interval(3, 5), nullptr);
    constraint_t side = dbm::sat_collect(low, below);
    EXPECT_EQ(side.i, below.i);
    EXPECT_EQ(side.bound, below.bound);
    side = dbm::sat_collect(high, below);
    EXPECT_EQ(side.i, 0u);
    EXPECT_EQ(side.j, 1u);
    EXPECT_EQ(side.bound, encb_make(-3, false));

    // Asserting constrains the node's DBM, sharing nothing with other holders.
    dbm_t keep = high->dbmt;
    dbm::sat_assert(high, constraint_make(1, 0, encb_make(4, false)));
    EXPECT_EQ(high->dbmt.getDBM()[2], encb_make(4, false));
    EXPECT_EQ(keep.getDBM()[2], encb_make(5, false));
    low->remove();
    high->remove();
}
