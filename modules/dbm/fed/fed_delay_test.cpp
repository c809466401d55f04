// Federation delays, back delays, valuations, extreme bounds and text.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <stdexcept>
#include <vector>

#include "base/bitstring.h"
#include "dbm/fed/fed.h"
#include "dbm/fed/fed_test_support.h"
#include "dbm/test_oracle.h"

using namespace dbm;
using kelvo_test::dbmsOf;
using kelvo_test::fedOf;
using kelvo_test::inFed;
using kelvo_test::Point;
using kelvo_test::randomFed;
using kelvo_test::notation::dbmZone;
using kelvo_test::notation::le;
using kelvo_test::notation::lt;

namespace {

// The delay queries with every output pair given.
struct Delays {
    bool ok;
    double minDelay, maxDelay, minVal, maxVal;
    bool minStrict, maxStrict;
};

Delays delaysOf(const fed_t& f, std::vector<double> point, const uint32_t* stopped = nullptr) {
    Delays r;
    r.ok = f.getDelay(point.data(), (uint32_t)point.size(), &r.minDelay, &r.maxDelay, &r.minVal, &r.minStrict,
                      &r.maxVal, &r.maxStrict, stopped);
    return r;
}

const double EPS = 2e-6;  // the first epsilon of the series

// A start of the trajectory tests: every clock but the reference at twice a
// value drawn from half, read on the grid of step 1 / scale (p), and the same
// valuation in doubles as the queries take it (point).
struct Start {
    Point p;
    std::vector<double> point;
};

Start drawStart(std::mt19937& rng, std::uniform_int_distribution<int>& half, uint32_t dim, int64_t scale) {
    Start s{Point(dim, 0), std::vector<double>(dim, 0)};
    for (uint32_t i = 1; i < dim; ++i) {
        s.p[i] = 2 * half(rng);
        s.point[i] = s.p[i] / (double)scale;
    }
    return s;
}

// Returns: whether f holds the grid point p / scale after a delay of
// t / scale (t < 0: back in time), the clocks in stopped (if given) kept.
bool holdsAfter(const fed_t& f, const Point& p, int64_t t, int64_t scale, const uint32_t* stopped = nullptr) {
    Point q = p;
    for (uint32_t i = 1; i < (uint32_t)q.size(); ++i)
        if (stopped == nullptr || !bits_get(stopped, i)) q[i] += t;
    return inFed(f, q, scale);
}

}  // namespace

TEST(FedMinDelay, EntersTheNearestDbm) {
    // x in [1, 2] or x > 4, y free: from x = 0.5 the first DBM is nearer.
    fed_t f = fedOf({dbmZone(2, {lt(0, 1, -4)}), dbmZone(2, {le(0, 1, -1), le(1, 0, 2)})});
    double d = -1, v = -1;
    bool s = true;
    std::vector<double> p = {0, 0.5};
    EXPECT_TRUE(f.getMinDelay(p.data(), 2, &d, &v, &s));
    EXPECT_EQ(d, 0.5);
    EXPECT_EQ(v, 0.5);
    EXPECT_FALSE(s);

    // Beyond the first DBM only the strict second one is ahead.
    p = {0, 3};
    EXPECT_TRUE(f.getMinDelay(p.data(), 2, &d, &v, &s));
    EXPECT_GT(d, 1);
    EXPECT_LT(d, 1 + 2 * EPS);
    EXPECT_EQ(v, 1);
    EXPECT_TRUE(s);

    // Inside: 0, non-strict; the pair is not written without both pointers.
    p = {0, 1.5};
    v = -7;
    EXPECT_TRUE(f.getMinDelay(p.data(), 2, &d, &v, nullptr));
    EXPECT_EQ(d, 0);
    EXPECT_EQ(v, -7);
}

TEST(FedMinDelay, NoDelayLeadsInAndDimensionOne) {
    std::vector<double> p = {0, 3};
    double d = 0, v = 0;
    bool s = false;
    fed_t f = fedOf({dbmZone(2, {le(1, 0, 2)})});
    EXPECT_FALSE(f.getMinDelay(p.data(), 2, &d, &v, &s));
    EXPECT_EQ(d, HUGE_VAL);
    EXPECT_EQ(v, HUGE_VAL);
    EXPECT_TRUE(s);

    fed_t empty(2);
    d = 0;
    EXPECT_FALSE(empty.getMinDelay(p.data(), 2, &d));
    EXPECT_EQ(d, HUGE_VAL);

    fed_t one(1);
    one.setInit();
    std::vector<double> origin = {0};
    d = -1;
    EXPECT_TRUE(one.getMinDelay(origin.data(), 1, &d, &v, &s));
    EXPECT_EQ(d, 0);
    EXPECT_EQ(v, 0);
    EXPECT_FALSE(s);
    EXPECT_FALSE(fed_t(1).getMinDelay(origin.data(), 1, &d));
}

// Chaining on one clock: the trajectory of x from 0.5 through DBMs that
// overlap, touch (strictly or not) or leave a gap.
TEST(FedDelay, ChainsThroughOverlappingAndTouchingDbmsAndStopsAtGaps) {
    struct Case {
        const char* name;
        fed_t fed;
        double maxDelay;  // the exact exit delay
        bool strict;      // whether the exit bound is strict
    };
    const std::vector<Case> cases = {
        {"one DBM, x <= 3", fedOf({dbmZone(2, {le(1, 0, 3)})}), 2.5, false},
        {"one DBM, x < 3", fedOf({dbmZone(2, {lt(1, 0, 3)})}), 2.5, true},
        {"overlapping", fedOf({dbmZone(2, {le(1, 0, 3)}), dbmZone(2, {le(0, 1, -2), lt(1, 0, 5)})}), 4.5, true},
        {"overlapping, listed the other way",
         fedOf({dbmZone(2, {le(0, 1, -2), le(1, 0, 5)}), dbmZone(2, {le(1, 0, 3)})}), 4.5, false},
        {"gap", fedOf({dbmZone(2, {le(1, 0, 2)}), dbmZone(2, {le(0, 1, -3), le(1, 0, 5)})}), 1.5, false},
        {"strict gap of one point", fedOf({dbmZone(2, {lt(1, 0, 2)}), dbmZone(2, {lt(0, 1, -2), le(1, 0, 5)})}), 1.5,
         true},
        {"x < 2 then 2 <= x", fedOf({dbmZone(2, {lt(1, 0, 2)}), dbmZone(2, {le(0, 1, -2), le(1, 0, 5)})}), 4.5,
         false},
        {"x <= 2 then 2 < x", fedOf({dbmZone(2, {le(1, 0, 2)}), dbmZone(2, {lt(0, 1, -2), lt(1, 0, 5)})}), 4.5, true},
        {"through a single point", fedOf({dbmZone(2, {lt(0, 1, -2), le(1, 0, 4)}), dbmZone(2, {lt(1, 0, 2)}),
                                             dbmZone(2, {le(0, 1, -2), le(1, 0, 2)})}),
         3.5, false},
        {"three in a row, last first",
         fedOf({dbmZone(2, {le(0, 1, -4), le(1, 0, 6)}), dbmZone(2, {le(0, 1, -2), lt(1, 0, 4)}),
                   dbmZone(2, {le(1, 0, 2)})}),
         5.5, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Delays r = delaysOf(c.fed, {0, 0.5});
        ASSERT_TRUE(r.ok);
        EXPECT_EQ(r.minDelay, 0);
        EXPECT_EQ(r.maxVal, c.maxDelay);
        EXPECT_EQ(r.maxStrict, c.strict);
        if (c.strict) {
            EXPECT_LT(r.maxDelay, c.maxDelay);
            EXPECT_GE(r.maxDelay, c.maxDelay - 1.5 * EPS);
        } else {
            EXPECT_NEAR(r.maxDelay, c.maxDelay, 1e-12);
        }
    }
}

TEST(FedDelay, UnboundedNeverEnteredAndPartialPairs) {
    // Entering x > 1 strictly and never leaving.
    fed_t f = fedOf({dbmZone(2, {lt(0, 1, -1)})});
    Delays r = delaysOf(f, {0, 0});
    ASSERT_TRUE(r.ok);
    EXPECT_GT(r.minDelay, 1);
    EXPECT_EQ(r.minVal, 1);
    EXPECT_TRUE(r.minStrict);
    EXPECT_EQ(r.maxDelay, HUGE_VAL);
    EXPECT_EQ(r.maxVal, HUGE_VAL);
    EXPECT_TRUE(r.maxStrict);

    // Never entered: false, maxDelay 0 and the max pair (0, false).
    fed_t g = fedOf({dbmZone(2, {le(1, 0, 1)})});
    r = delaysOf(g, {0, 2});
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.maxDelay, 0);
    EXPECT_EQ(r.maxVal, 0);
    EXPECT_FALSE(r.maxStrict);
    r = delaysOf(fed_t(2), {0, 2});
    EXPECT_FALSE(r.ok);

    // Only the max pair: it keeps (minDelay, false) without the exact entry.
    fed_t h = fedOf({dbmZone(2, {lt(0, 1, -1), lt(1, 0, 3)})});
    std::vector<double> p = {0, 0};
    double minD, maxD, maxV = -1;
    bool maxS = true;
    ASSERT_TRUE(h.getDelay(p.data(), 2, &minD, &maxD, nullptr, nullptr, &maxV, &maxS));
    EXPECT_EQ(maxV, minD);
    EXPECT_FALSE(maxS);
    EXPECT_LT(maxD, 3);
    EXPECT_GE(maxD, 3 - 1.5 * EPS);
}

// A stopped clock keeps its value: its own upper bound does not end the
// stay, its bound against a moving clock does.
TEST(FedDelay, StoppedClocksBoundTheStayThroughDiagonals) {
    // x1 <= 2, x2 <= 4, x2 - x1 <= 3 from (x1, x2) = (1, 1).
    fed_t f = fedOf({dbmZone(3, {le(1, 0, 2), le(2, 0, 4), le(2, 1, 3)})});
    uint32_t stopX1[1] = {0}, stopX2[1] = {0};
    bits_set(stopX1, 1);
    bits_set(stopX2, 2);
    Delays r = delaysOf(f, {0, 1, 1});
    EXPECT_EQ(r.maxVal, 1);  // x1 reaches 2
    r = delaysOf(f, {0, 1, 1}, stopX1);
    EXPECT_EQ(r.maxVal, 3);  // x2 - x1 reaches 3 (x2 = 4 too)
    r = delaysOf(fedOf({dbmZone(3, {le(1, 0, 2), le(2, 0, 4), le(2, 1, 2)})}), {0, 1, 1}, stopX1);
    EXPECT_EQ(r.maxVal, 2);  // x2 - x1 reaches 2 before x2 reaches 4
    r = delaysOf(f, {0, 1, 1}, stopX2);
    EXPECT_EQ(r.maxVal, 1);  // x1 reaches 2; x2's bound does not matter
}

// The exact trajectory on a fine grid: random federations with integer
// bounds, points on the half grid, delays on the quarter grid. Membership
// only changes at half-grid delays, so the quarter grid decides the entry
// and the exit and whether they are strict.
TEST(FedDelay, MatchesTheTrajectoryOnAGrid) {
    std::mt19937 rng(4711);
    const int64_t SCALE = 4, HORIZON = 30 * SCALE;  // every bound is crossed before the horizon
    for (uint32_t dim : {2u, 3u, 4u}) {
        for (int round = 0; round < 200; ++round) {
            fed_t f = randomFed(rng, dim, 1 + round % 4, 4);
            uint32_t stopped[1] = {0};
            bool withStop = dim >= 3 && round % 3 == 0;
            if (withStop) bits_set(stopped, 1 + round % 2);
            std::uniform_int_distribution<int> half(0, 10);
            for (int k = 0; k < 8; ++k) {
                const Start s = drawStart(rng, half, dim, SCALE);
                auto inAt = [&](int64_t t) { return holdsAfter(f, s.p, t, SCALE, withStop ? stopped : nullptr); };
                Delays r = delaysOf(f, s.point, withStop ? stopped : nullptr);
                int64_t t = 0;
                while (t <= HORIZON && !inAt(t)) ++t;
                SCOPED_TRACE(testing::Message() << "dim " << dim << " round " << round << " point " << k);
                if (t > HORIZON) {
                    EXPECT_FALSE(r.ok);
                    continue;
                }
                ASSERT_TRUE(r.ok);
                double entry = (t % 2 == 0 ? t : t - 1) / (double)SCALE;
                EXPECT_EQ(r.minVal, entry);
                EXPECT_EQ(r.minStrict, t % 2 == 1);
                while (t <= HORIZON && inAt(t)) ++t;
                if (t > HORIZON) {
                    EXPECT_EQ(r.maxDelay, HUGE_VAL);
                    continue;
                }
                bool strict = t % 2 == 0;
                double exit = (strict ? t : t - 1) / (double)SCALE;
                EXPECT_EQ(r.maxVal, exit);
                EXPECT_EQ(r.maxStrict, strict);
                if (strict) {
                    EXPECT_LT(r.maxDelay, exit);
                    EXPECT_GE(r.maxDelay, exit - 1.5 * EPS);
                } else {
                    EXPECT_NEAR(r.maxDelay, exit, 1e-9);
                }
            }
        }
    }
}

TEST(FedBackDelay, OneDbmChainsAndGaps) {
    struct Case {
        const char* name;
        fed_t fed;
        std::vector<double> point;
        double back;
    };
    const std::vector<Case> cases = {
        {"x >= 3 from 5", fedOf({dbmZone(2, {le(0, 1, -3)})}), {0, 5}, 2},
        {"x > 3 from 5", fedOf({dbmZone(2, {lt(0, 1, -3)})}), {0, 5}, 1.5},
        {"in no DBM", fedOf({dbmZone(2, {le(0, 1, -3)})}), {0, 2}, 0},
        {"empty federation", fed_t(2), {0, 2}, 0},
        {"the nearest lower bound of two clocks", fedOf({dbmZone(3, {le(0, 1, -1), le(0, 2, -3)})}), {0, 4, 5}, 2},
        {"3 < x <= 6 back into 1 <= x <= 3",
         fedOf({dbmZone(2, {lt(0, 1, -3), le(1, 0, 6)}), dbmZone(2, {le(0, 1, -1), le(1, 0, 3)})}), {0, 5}, 4},
        {"3 <= x back into 1 <= x < 3", fedOf({dbmZone(2, {le(0, 1, -3)}), dbmZone(2, {le(0, 1, -1), lt(1, 0, 3)})}),
         {0, 5}, 4},
        {"three in a row", fedOf({dbmZone(2, {le(0, 1, -4)}), dbmZone(2, {le(1, 0, 2)}),
                                     dbmZone(2, {le(0, 1, -1), le(1, 0, 5)})}),
         {0, 7}, 7},
        {"a gap stops the walk", fedOf({dbmZone(2, {le(0, 1, -4)}), dbmZone(2, {le(0, 1, -1), le(1, 0, 3)})}),
         {0, 7}, 3},
        {"a DBM the trajectory misses",
         fedOf({dbmZone(3, {le(0, 1, -2)}), dbmZone(3, {le(1, 0, 2), le(0, 2, -1), le(2, 1, 0)})}), {0, 3, 5}, 1},
        {"dimension 1", fed_t(1), {0}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.fed.possibleBackDelay(c.point.data(), (uint32_t)c.point.size()), c.back);
    }
}

// The backward trajectory on a fine grid, as for the forward one. Where the
// walk ends on a non-strict bound the result is the exact back delay; on a
// strict one the last DBM's value is 0.5 less.
TEST(FedBackDelay, ReachesTheEndOfTheBackwardTrajectoryOnAGrid) {
    std::mt19937 rng(1234);
    const int64_t SCALE = 4;
    for (uint32_t dim : {2u, 3u, 4u}) {
        for (int round = 0; round < 200; ++round) {
            fed_t f = randomFed(rng, dim, 1 + round % 5, 4);
            std::uniform_int_distribution<int> half(0, 12);
            for (int k = 0; k < 8; ++k) {
                const Start s = drawStart(rng, half, dim, SCALE);
                auto inAt = [&](int64_t t) { return holdsAfter(f, s.p, -t, SCALE); };
                SCOPED_TRACE(testing::Message() << "dim " << dim << " round " << round << " point " << k);
                double back = f.possibleBackDelay(s.point.data(), dim);
                if (!inAt(0)) {
                    EXPECT_EQ(back, 0);
                    continue;
                }
                int64_t t = 0;
                while (inAt(t)) ++t;
                bool strict = t % 2 == 0;
                double exact = (strict ? t : t - 1) / (double)SCALE;
                if (strict) {
                    EXPECT_GE(back, exact - 0.5);
                    EXPECT_LT(back, exact);
                } else {
                    EXPECT_NEAR(back, exact, 1e-9);
                }
            }
        }
    }
}

TEST(FedBackDelay, MaxBackDelayIsTheLargestOverTheDbmsCapped) {
    fed_t f = fedOf({dbmZone(2, {le(0, 1, -3)}), dbmZone(2, {le(0, 1, -1)})});
    std::vector<double> p = {0, 5};
    double r = -1;
    EXPECT_TRUE(f.getMaxBackDelay(p.data(), 2, &r, 100));
    EXPECT_EQ(r, 4);
    EXPECT_TRUE(f.getMaxBackDelay(p.data(), 2, &r, 2.5));
    EXPECT_EQ(r, 2.5);
    EXPECT_FALSE(fed_t(2).getMaxBackDelay(p.data(), 2, &r, 100));
    EXPECT_EQ(r, 0);
}

TEST(FedValuation, FirstDbmOrOutOfRange) {
    fed_t f = fedOf({dbmZone(2, {le(0, 1, -3), le(1, 0, 4)}), dbmZone(2, {le(1, 0, 1)})});
    Valuation<double> v(2);
    f.getValuation(v);
    EXPECT_TRUE(f.begin()->contains(v));

    try {
        fed_t(2).getValuation(v);
        FAIL() << "no exception";
    } catch (const std::out_of_range& e) {
        EXPECT_STREQ(e.what(), "No clock valuation for empty federations");
    }
    // A fixed clock outside the first DBM, even though the second holds it.
    v[1] = 0.5;
    bool freeC[2] = {false, false};
    EXPECT_THROW(f.getValuation(v, freeC), std::out_of_range);
}

TEST(FedBounds, ExtremeBoundsOverTheDbms) {
    fed_t f = fedOf({dbmZone(3, {le(1, 0, 3), lt(0, 1, -2), le(2, 1, 1), le(0, 2, -2)}), dbmZone(3, {lt(1, 0, 5), le(0, 2, -1)})});
    EXPECT_EQ(f.getMaxUpper(1), lt(5));
    EXPECT_EQ(f.getMaxUpper(2), ENCB_INF);
    EXPECT_EQ(f.getMaxLower(1), ENCB_LEQ_ZERO);
    EXPECT_EQ(f.getMaxLower(2), le(-1));
    EXPECT_EQ(fed_t(3).getMaxUpper(1), INT32_MIN);
    EXPECT_EQ(fed_t(3).getMaxLower(1), INT32_MIN);

    // Cost clock 2: value(x1 <= u) - value(x1 - x2 <= c) per DBM.
    fed_t costs = fedOf({dbmZone(3, {le(1, 0, 3), le(1, 2, 1)}), dbmZone(3, {le(1, 0, 6), le(1, 2, 2)}),
                            dbmZone(3, {le(0, 1, -1)})});
    EXPECT_EQ(costs.getUpperMinimumCost(2), 4);
    EXPECT_EQ(fedOf({dbmZone(3, {le(0, 1, -1)})}).getUpperMinimumCost(2), BOUND_VALUE_INF);
    EXPECT_EQ(fed_t(3).getUpperMinimumCost(2), -BOUND_VALUE_INF);
}

TEST(FedBounds, MaxOnZeroRestrictsToTheAxisAndLeavesOtherHoldersAlone) {
    // x2 > 0 everywhere in the first DBM: it vanishes on the axis of x1.
    fed_t f = fedOf({dbmZone(3, {lt(0, 2, 0), le(1, 0, 7)}), dbmZone(3, {le(1, 0, 4), le(2, 0, 3)}),
                        dbmZone(3, {lt(1, 0, 2), le(0, 1, -1)})});
    fed_t other = f;
    std::vector<dbm_t> before = dbmsOf(other);
    EXPECT_EQ(f.maxOnZero(1), 4);
    EXPECT_EQ(f.size(), 2u);
    EXPECT_TRUE(f.OK());
    for (const dbm_t& d : f) EXPECT_EQ(d(2, 0), ENCB_LEQ_ZERO);
    EXPECT_EQ(dbmsOf(other).size(), 3u);
    for (size_t k = 0; k < before.size(); ++k) EXPECT_TRUE(dbmsOf(other)[k] == before[k]);
    EXPECT_EQ(other.begin()->getRecord(), before[0].getRecord());

    fed_t unbounded = fedOf({dbmZone(3, {le(2, 0, 3)})});
    EXPECT_EQ(unbounded.maxOnZero(1), BOUND_VALUE_INF);
    fed_t gone = fedOf({dbmZone(3, {lt(0, 2, -1)})});
    EXPECT_EQ(gone.maxOnZero(1), 0);
    EXPECT_TRUE(gone.isEmpty());
}

TEST(FedText, DisjunctionOfTheDbmTexts) {
    IndexedClockAccessor x;
    EXPECT_EQ(fed_t(3).toString(x), "false");
    dbm_t a = dbmZone(2, {le(0, 1, -2), le(1, 0, 5)}), b = dbmZone(2, {lt(1, 0, 1)});
    EXPECT_EQ(fedOf({a}).toString(x), a.toString(x));
    EXPECT_EQ(fedOf({a, b}).toString(x), "(2<=x1 && x1<=5) || (x1<1)");
    fed_t all(2);
    all.setInit();
    EXPECT_EQ(all.toString(IndexedClockAccessor("y")), "true");
}
