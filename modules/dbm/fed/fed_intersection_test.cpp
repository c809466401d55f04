// Federation intersection with a matrix, a DBM and another federation.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "dbm/fed/fed.h"
#include "dbm/fed/fed_test_support.h"

using namespace dbm;
using namespace kelvo_test;

// Every overload against the point oracle; the other holder of the receiver's
// record and the argument keep their valuations.
TEST(FedIntersection, MatchesThePointOracleAndLeavesOtherHoldersAlone) {
    std::mt19937 rng(2024);
    for (const GridCase& c : gridCases()) {
        const std::vector<Point> grid = gridOf(c);
        for (int round = 0; round < 25; ++round) {
            SCOPED_TRACE(testing::Message() << "dim " << c.dim << " round " << round);
            fed_t f = randomFedOf(rng, c, 1 + round % 4);
            fed_t g = randomFedOf(rng, c, 1 + round % 3);
            dbm_t d = randomZone(rng, c);
            const std::vector<bool> fp = pointsOf(f, grid), gp = pointsOf(g, grid), dp = pointsOf(d, grid);

            fed_t r = f;
            r &= g;
            EXPECT_TRUE(r.OK());
            EXPECT_EQ(pointsOf(r, grid), both(fp, gp));
            EXPECT_LE(r.size(), f.size() * g.size());
            EXPECT_EQ(pointsOf(f, grid), fp);
            EXPECT_EQ(pointsOf(g, grid), gp);

            fed_t rd = f;
            rd &= d;
            EXPECT_TRUE(rd.OK());
            EXPECT_EQ(pointsOf(rd, grid), both(fp, dp));
            EXPECT_LE(rd.size(), f.size());

            fed_t rm = f;
            rm &= d.getDBM();
            EXPECT_TRUE(rm.OK());
            EXPECT_EQ(pointsOf(rm, grid), both(fp, dp));
            EXPECT_EQ(pointsOf(f, grid), fp);
        }
    }
}

TEST(FedIntersection, SelfEmptyAndOwnDbmArguments) {
    std::mt19937 rng(7);
    const GridCase c = gridCases()[1];
    const std::vector<Point> grid = gridOf(c);
    fed_t f = randomFedOf(rng, c, 3);
    const std::vector<bool> fp = pointsOf(f, grid);

    // With itself: unchanged, the record kept.
    ifed_t* record = f.ifed();
    f &= f;
    EXPECT_EQ(f.ifed(), record);
    EXPECT_EQ(f.size(), 3u);

    // A DBM or a matrix of the receiver's own list.
    fed_t own = f;
    own &= *own.begin();
    EXPECT_TRUE(own.OK());
    EXPECT_EQ(pointsOf(own, grid), both(fp, pointsOf(*f.begin(), grid)));
    for (bool asMatrix : {false, true}) {
        fed_t sole = randomFedOf(rng, c, 3);  // the only holder: changed in place
        const std::vector<bool> sp = pointsOf(sole, grid);
        const std::vector<bool> firstPoints = pointsOf(*sole.begin(), grid);
        if (asMatrix)
            sole &= sole.begin()->getDBM();
        else
            sole &= *sole.begin();
        EXPECT_TRUE(sole.OK());
        EXPECT_EQ(pointsOf(sole, grid), both(sp, firstPoints));
    }
    const dbm_t first = *f.begin();

    // With no DBM: empty; an empty receiver stays empty.
    fed_t g = f;
    g &= fed_t(c.dim);
    EXPECT_TRUE(g.isEmpty());
    EXPECT_EQ(g.getDimension(), c.dim);
    fed_t none(c.dim);
    none &= f;
    EXPECT_TRUE(none.isEmpty());
    none &= first.getDBM();
    EXPECT_TRUE(none.isEmpty());

    // The empty handle empties the receiver.
    fed_t h = f;
    h &= dbm_t(c.dim);
    EXPECT_TRUE(h.isEmpty());
    EXPECT_EQ(h.getDimension(), c.dim);
    EXPECT_EQ(pointsOf(f, grid), fp);
}
