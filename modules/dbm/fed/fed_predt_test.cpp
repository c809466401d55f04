// The timed predecessor of a federation avoiding bad states, and the test of
// inclusion in it.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "dbm/fed/fed.h"
#include "dbm/fed/fed_test_support.h"

using namespace dbm;
using namespace kelvo_test;
using kelvo_test::notation::dbmZone;
using kelvo_test::notation::le;
using kelvo_test::notation::lt;

namespace {

// The predecessor by its definition: the grid point p / dim is in it iff some
// delay t takes it into good while no delay in [0, t] touches bad. With
// integer bounds, membership along the trajectory changes only at multiples
// of 1/dim, so trying the delays in steps of 1/(2 dim) up to a horizon past
// every bound decides it exactly.
bool inPredecessor(const fed_t& good, const fed_t& bad, const Point& p, int64_t horizon) {
    const uint32_t dim = good.getDimension();
    const int64_t scale = 2 * dim;
    Point q(dim, 0);
    for (int64_t k = 0; k <= horizon * scale; ++k) {
        for (uint32_t i = 1; i < dim; ++i) q[i] = 2 * p[i] + k;
        if (inFed(bad, q, scale)) return false;
        if (inFed(good, q, scale)) return true;
    }
    return false;
}

std::vector<bool> predecessorPoints(const fed_t& good, const fed_t& bad, const GridCase& c,
                                    const std::vector<Point>& grid) {
    const int64_t horizon = c.dim * c.maxBound + c.hi + 2;
    std::vector<bool> in;
    for (const Point& p : grid) in.push_back(inPredecessor(good, bad, p, horizon));
    return in;
}

// The cases small enough for the trajectory oracle.
std::vector<GridCase> predtCases() {
    std::vector<GridCase> cs;
    for (const GridCase& c : gridCases())
        if (c.dim <= 4) cs.push_back(c);
    return cs;
}

}  // namespace

// The three overloads against the definition, with and without a
// restriction. With a restriction R that holds every good DBM (as an
// invariant holds the states of its location) the result is R ∩ predecessor.
TEST(FedPredt, MatchesTheDefinitionOnAGrid) {
    std::mt19937 rng(99);
    for (const GridCase& c : predtCases()) {
        const std::vector<Point> grid = gridOf(c);
        for (int round = 0; round < 12; ++round) {
            SCOPED_TRACE(testing::Message() << "dim " << c.dim << " round " << round);
            fed_t good = randomFedOf(rng, c, 1 + round % 3);
            fed_t bad = randomFedOf(rng, c, 1 + round % 4);
            const dbm_t b1 = *bad.begin();
            fed_t bad1(b1);
            const std::vector<bool> goodPoints = pointsOf(good, grid), badPoints = pointsOf(bad, grid);

            fed_t viaFed = good;
            viaFed.predt(bad);
            EXPECT_TRUE(viaFed.OK());
            EXPECT_EQ(pointsOf(viaFed, grid), predecessorPoints(good, bad, c, grid));

            const std::vector<bool> expected1 = predecessorPoints(good, bad1, c, grid);
            fed_t viaDbm = good;
            viaDbm.predt(b1);
            EXPECT_TRUE(viaDbm.OK());
            EXPECT_EQ(pointsOf(viaDbm, grid), expected1);
            fed_t viaMatrix = good;
            viaMatrix.predt(b1.getDBM(), c.dim);
            EXPECT_TRUE(viaMatrix.OK());
            EXPECT_EQ(pointsOf(viaMatrix, grid), expected1);

            // Restricted: good inside R.
            dbm_t r = randomZone(rng, c);
            fed_t inR = good;
            inR &= r;
            const std::vector<bool> rp = pointsOf(r, grid);
            std::vector<bool> expected = both(predecessorPoints(inR, bad, c, grid), rp);
            fed_t restricted = inR;
            restricted.predt(bad, r.getDBM());
            EXPECT_EQ(pointsOf(restricted, grid), expected);
            expected = both(predecessorPoints(inR, bad1, c, grid), rp);
            fed_t restrictedDbm = inR;
            restrictedDbm.predt(b1, r.getDBM());
            EXPECT_EQ(pointsOf(restrictedDbm, grid), expected);
            fed_t restrictedMatrix = inR;
            restrictedMatrix.predt(b1.getDBM(), c.dim, r.getDBM());
            EXPECT_EQ(pointsOf(restrictedMatrix, grid), expected);

            // The inputs are unchanged.
            EXPECT_EQ(pointsOf(good, grid), goodPoints);
            EXPECT_EQ(pointsOf(bad, grid), badPoints);
        }
    }
}

TEST(FedPredt, DegenerateArguments) {
    std::mt19937 rng(5);
    const GridCase c = gridCases()[1];
    const std::vector<Point> grid = gridOf(c);
    fed_t good = randomFedOf(rng, c, 3);
    const dbm_t r = randomZone(rng, c);

    // No bad states: the past, restricted when asked.
    fed_t past = good;
    past.down();
    fed_t pastR = past;
    pastR &= r.getDBM();
    for (bool viaFed : {false, true}) {
        fed_t f = good;
        if (viaFed)
            f.predt(fed_t(c.dim));
        else
            f.predt(dbm_t(c.dim));
        EXPECT_EQ(pointsOf(f, grid), pointsOf(past, grid));
        fed_t g = good;
        if (viaFed)
            g.predt(fed_t(c.dim), r.getDBM());
        else
            g.predt(dbm_t(c.dim), r.getDBM());
        EXPECT_EQ(pointsOf(g, grid), pointsOf(pastR, grid));
    }

    // Against itself: empty, however the record is held.
    fed_t self = good;
    self.predt(self);
    EXPECT_TRUE(self.isEmpty());
    fed_t shared = good;
    shared.predt(good);
    EXPECT_TRUE(shared.isEmpty());
    EXPECT_EQ(good.size(), 3u);

    // Bad states that the past of a good DBM never meets: its whole past.
    dbm_t g = dbmZone(3, {le(1, 0, 2), le(2, 0, 2)});
    dbm_t far = dbmZone(3, {le(0, 1, -1), lt(2, 1, -3)});  // x2 - x1 < -3: never from g
    fed_t one(g);
    one.predt(far);
    EXPECT_EQ(pointsOf(one, grid), pointsOf(fed_t(g).down(), grid));
    EXPECT_EQ(one.size(), 1u);

    // A bad state that a DBM's own list holds (released on the way).
    fed_t own = good;
    own.predt(*own.begin());
    EXPECT_EQ(pointsOf(own, grid), predecessorPoints(good, fed_t(*good.begin()), c, grid));

    // No good states stay none, whatever bad is.
    fed_t none(c.dim);
    none.predt(good);
    EXPECT_TRUE(none.isEmpty());
    none.predt(*good.begin());
    none.predt(good.begin()->getDBM(), c.dim);
    EXPECT_TRUE(none.isEmpty());
}

// The test equals predt followed by the exact inclusion.
TEST(FedIsIncludedInPredt, AgreesWithPredtAndExactInclusion) {
    std::mt19937 rng(31);
    int included = 0, notIncluded = 0;
    for (const GridCase& c : gridCases()) {
        for (int round = 0; round < 40; ++round) {
            SCOPED_TRACE(testing::Message() << "dim " << c.dim << " round " << round);
            fed_t good = randomFedOf(rng, c, 1 + round % 3);
            fed_t bad = randomFedOf(rng, c, round % 4);
            fed_t pred = good;
            pred.predt(bad);
            // Candidates: random federations, and parts of the predecessor
            // cut along random zones so that no single DBM holds them.
            std::vector<fed_t> candidates = {randomFedOf(rng, c, 1 + round % 2)};
            fed_t part = pred;
            part &= randomZone(rng, c);
            candidates.push_back(recut(part, randomZone(rng, c)));
            candidates.push_back(recut(pred, randomZone(rng, c)));
            for (const fed_t& s : candidates) {
                bool expected = s.isSubtractionEmpty(pred);
                EXPECT_EQ(s.isIncludedInPredt(good, bad), expected);
                (expected ? included : notIncluded)++;
            }
        }
    }
    EXPECT_GT(included, 50);
    EXPECT_GT(notIncluded, 50);
}

// A box covered only by two triangles of the predecessor together: the
// DBM-wise relation cannot show the inclusion, at any of the points where
// the test compares with a piece of the predecessor.
TEST(FedIsIncludedInPredt, BoxCoveredByTwoTrianglesIsIncluded) {
    const uint32_t dim = 3;
    const dbm_t box = dbmZone(dim, {le(0, 1, -1), le(1, 0, 2), le(0, 2, -1), le(2, 0, 2)});
    fed_t s(box);
    const fed_t triangles = fedOf({dbmZone(dim, {le(0, 2, -1), le(1, 0, 2), le(2, 1, 0)}),
                                   dbmZone(dim, {le(0, 1, -1), le(2, 0, 2), le(1, 2, 0)})});
    // x2 - x1 > 5: never met from the box.
    const dbm_t unrelated = dbmZone(dim, {lt(1, 2, -5)});
    // x1 - x2 > 0 and x1 >= 3: ahead of half of the box, splitting its past.
    const dbm_t splitting = dbmZone(dim, {lt(2, 1, 0), le(0, 1, -3)});

    struct Case {
        const char* name;
        fed_t good, bad;
    };
    const std::vector<Case> cases = {
        {"triangles, no bad state", triangles, fed_t(dim)},
        {"triangles, one unrelated bad DBM", triangles, fedOf({unrelated})},
        {"box, the splitting bad DBM first", fed_t(box), fedOf({splitting, unrelated})},
        {"box, the splitting bad DBM last", fed_t(box), fedOf({unrelated, splitting})},
        {"triangles, both bad DBMs", triangles, fedOf({splitting, unrelated})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fed_t pred = c.good;
        pred.predt(c.bad);
        ASSERT_TRUE(s.isSubtractionEmpty(pred));
        EXPECT_TRUE(s.isIncludedInPredt(c.good, c.bad));
    }
    // Bad states on the box's edge x1 = 2 (where x1 > x2): the box is not
    // inside, whichever piece shows it.
    const dbm_t onEdge = dbmZone(dim, {lt(2, 1, 0), le(0, 1, -2)});
    for (const fed_t& good : {triangles, fed_t(box)}) {
        for (const fed_t& bad : {fedOf({onEdge}), fedOf({onEdge, unrelated}), fedOf({unrelated, onEdge})}) {
            fed_t pred = good;
            pred.predt(bad);
            ASSERT_FALSE(s.isSubtractionEmpty(pred));
            EXPECT_FALSE(s.isIncludedInPredt(good, bad));
        }
    }
}

TEST(FedIsIncludedInPredt, DegenerateArguments) {
    std::mt19937 rng(3);
    const GridCase c = gridCases()[1];
    fed_t good = randomFedOf(rng, c, 2), bad = randomFedOf(rng, c, 2);
    fed_t none(c.dim);
    EXPECT_TRUE(none.isIncludedInPredt(good, bad));
    EXPECT_TRUE(none.isIncludedInPredt(none, bad));
    EXPECT_FALSE(good.isIncludedInPredt(none, bad));
    EXPECT_FALSE(good.isIncludedInPredt(good, good));
    fed_t pastOfGood = good;
    pastOfGood.down();
    EXPECT_TRUE(pastOfGood.isIncludedInPredt(good, none));
    EXPECT_TRUE(good.isIncludedInPredt(good, none));
}
