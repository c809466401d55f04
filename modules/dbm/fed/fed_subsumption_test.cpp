// The class-layer forms of inclusion in the LU abstraction: the handle cases
// (empty, same record, other dimension) and the federation's covering test,
// against the function layer.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "dbm/fed/fed.h"
#include "dbm/fed/fed_test_support.h"
#include "dbm/subsumption.h"

namespace {

using namespace kelvo_test::notation;

// Draws random bounds for the clocks. Entry 0 belongs to the reference clock and stays 0; another
// entry becomes BOUND_NONE when its first draw is negative, one value in seven.
std::vector<int32_t> randomBounds(std::mt19937& rng, uint32_t dim) {
    std::uniform_int_distribution<int32_t> pick(-1, 5);
    std::vector<int32_t> b(dim, 0);
    for (uint32_t k = 1; k < dim; ++k) b[k] = pick(rng) < 0 ? BOUND_NONE : pick(rng);
    return b;
}

TEST(DbmSubsumption, HandleCases) {
    // x >= 1 is not covered by x >= 2 unless x may grow past upper[x] = 0.
    const dbm::dbm_t z = dbmZone(2, {le(0, 1, -1)}), zp = dbmZone(2, {le(0, 1, -2)});
    const std::vector<int32_t> L{0, 5}, U{0, 5}, U0{0, 0};
    EXPECT_FALSE(z.isSubsetEqALU(zp, L.data(), U.data()));
    EXPECT_FALSE(z.isSubsetEqALU(zp.getDBM(), L.data(), U.data()));
    EXPECT_TRUE(z.isSubsetEqALU(zp, L.data(), U0.data()));
    EXPECT_TRUE(z.isSubsetEqALU(zp.getDBM(), L.data(), U0.data()));
    // The AM form takes one array of bounds for both directions.
    EXPECT_FALSE(z.isSubsetEqAM(zp, U.data()));
    EXPECT_TRUE(z.isSubsetEqAM(zp.getDBM(), U0.data()));
    // x >= 2 lies inside x >= 1 already, so the bounds play no part.
    EXPECT_TRUE(zp.isSubsetEqALU(z, L.data(), U.data()));

    const dbm::dbm_t empty(2), empty3(3), wide = dbmZone(3, {le(0, 1, -2)});
    // The empty zone is covered by anything, another empty zone included, while a non-empty one is
    // never covered by an empty one.
    EXPECT_TRUE(empty.isSubsetEqALU(zp, L.data(), U.data()));
    EXPECT_TRUE(empty.isSubsetEqALU(zp.getDBM(), L.data(), U.data()));
    EXPECT_TRUE(empty.isSubsetEqALU(empty, L.data(), U.data()));
    EXPECT_FALSE(zp.isSubsetEqALU(empty, L.data(), U.data()));
    EXPECT_FALSE(zp.isSubsetEqAM(empty, U.data()));
    // Different dimensions must give a plain false, whether the other handle is empty or not.
    EXPECT_FALSE(zp.isSubsetEqALU(empty3, L.data(), U.data()));
    const std::vector<int32_t> wideBounds{0, 0, 0};
    EXPECT_FALSE(zp.isSubsetEqALU(wide, wideBounds.data(), wideBounds.data()));
    const dbm::dbm_t same = zp;
    // A copied handle stands for the case of two operands with the same record.
    EXPECT_TRUE(same.isSubsetEqALU(zp, L.data(), U.data()));
}

TEST(FedSubsumption, CoveredWhenSomeDbmCovers) {
    std::mt19937 rng(31);
    uint32_t covered = 0;
    for (uint32_t t = 0; t < 300; ++t) {
        // Dimensions run from 2 to 6 and the requested DBM counts from 0 to 3, so empty
        // federations are tried too.
        const uint32_t dim = 2 + t % 5;
        const dbm::fed_t f = kelvo_test::randomFed(rng, dim, t % 4, 5);
        const dbm::dbm_t d = kelvo_test::randomZone(rng, dim, 5);
        const std::vector<int32_t> L = randomBounds(rng, dim), U = randomBounds(rng, dim);
        bool want = false, wantM = false;
        // The federation must agree with asking its members one at a time, since a covering by
        // several together does not count.
        for (const dbm::dbm_t& member : f) {
            want |= d.isSubsetEqALU(member, L.data(), U.data());
            wantM |= d.isSubsetEqAM(member, U.data());
        }
        EXPECT_EQ(f.isCoveredALU(d, L.data(), U.data()), want);
        EXPECT_EQ(f.isCoveredAM(d, U.data()), wantM);
        covered += want;
        // An empty zone is covered even when f has no DBM.
        EXPECT_TRUE(f.isCoveredALU(dbm::dbm_t(dim), L.data(), U.data()));
    }
    // Guards against a one-sided sample: of the 300 trials, more than 30 must be covered and more
    // than 30 not.
    EXPECT_GT(covered, 30u);
    EXPECT_LT(covered, 270u);
}

}  // namespace
