// dbm_t queries: delays, valuations, the cost bound, the axis restriction and
// drift widening.
#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>
#include <string>
#include <vector>

#include "base/bitstring.h"
#include "base/doubles.h"
#include "dbm/dbm_t.h"
#include "dbm/test_oracle.h"

namespace {

using dbm::dbm_t;
using dbm::Valuation;
using kelvo_test::notation::dbmZone;
using kelvo_test::notation::le;
using kelvo_test::notation::lt;

// In the constraint helpers, le(0, 1, -3) bounds x0 - x1 by -3, which says x1 >= 3. The cases go
// from a point inside, through closed and strict entries, to zones that cannot be reached by
// waiting.
TEST(DbmQueries, MinDelay) {
    double delay, val;
    bool strict;
    const double inside[2] = {0, 4};
    const double below[2] = {0, 1};
    dbm_t atLeast3 = dbmZone(2, {le(0, 1, -3)});
    EXPECT_TRUE(atLeast3.getMinDelay(inside, 2, &delay, &val, &strict));
    EXPECT_EQ(delay, 0);
    EXPECT_EQ(val, 0);
    EXPECT_FALSE(strict);

    // From 1 the bound at 3 is reached after (0 - 1) + 3 = 2, and the closed bound lets that delay
    // be returned unadjusted.
    EXPECT_TRUE(atLeast3.getMinDelay(below, 2, &delay, &val, &strict));
    EXPECT_EQ(delay, 2);
    EXPECT_EQ(val, 2);
    EXPECT_FALSE(strict);

    dbm_t above3 = dbmZone(2, {lt(0, 1, -3)});
    EXPECT_TRUE(above3.getMinDelay(below, 2, &delay, &val, &strict));
    // The returned delay lies just past the bound, while val stays at the exact limit 2 and the
    // strict flag tells the two apart.
    EXPECT_EQ(delay, base_addEpsilon(2, 2e-6));
    EXPECT_GT(delay, 2);
    EXPECT_EQ(val, 2);
    EXPECT_TRUE(strict);

    // Already past the zone: no delay leads in.
    dbm_t atMost3 = dbmZone(2, {le(1, 0, 3)});
    const double past[2] = {0, 5};
    EXPECT_FALSE(atMost3.getMinDelay(past, 2, &delay, &val, &strict));
    EXPECT_EQ(delay, HUGE_VAL);

    // Stopped clocks do not advance: x1 >= 3 and x2 <= 1, from (1, 0).
    dbm_t both = dbmZone(3, {le(0, 1, -3), le(2, 0, 1)});
    const double start[3] = {0, 1, 0};
    // With both clocks moving, x1 reaches 3 when x2 is 2, which breaks x2 <= 1. Stopping clock 2
    // removes that conflict.
    EXPECT_FALSE(both.getMinDelay(start, 3, &delay));
    uint32_t stopped = 0;
    bits_set(&stopped, 2);
    EXPECT_TRUE(both.getMinDelay(start, 3, &delay, nullptr, nullptr, &stopped));
    EXPECT_EQ(delay, 2);

    // An empty zone yields false with an infinite, strict delay.
    EXPECT_FALSE(dbm_t(2).getMinDelay(below, 2, &delay, &val, &strict));
    EXPECT_EQ(delay, HUGE_VAL);
    EXPECT_TRUE(strict);
}

// A moving clock gains on a stopped one, so the zone can be entered through
// a diagonal bound against the stopped clock alone; the entry is the latest
// of the lower limits the point has to pass.
TEST(DbmQueries, MinDelayWithStoppedClockEntersThroughDiagonalBound) {
    uint32_t stopX2 = 0;
    bits_set(&stopX2, 2);
    const double start[3] = {0, 0, 5};
    // Each case gives the exact entry limit and whether it is strict; the expected delay is
    // derived from these two.
    struct Case {
        dbm_t zone;
        double val;
        bool strict;
    } cases[] = {
        {dbmZone(3, {le(2, 1, -3)}), 8, false},  // x1 - x2 >= 3
        {dbmZone(3, {lt(2, 1, -3)}), 8, true},  // x1 - x2 > 3
        {dbmZone(3, {le(2, 1, -3), le(0, 1, -10)}), 10, false},  // and x1 >= 10
        {dbmZone(3, {le(2, 1, -3), le(0, 1, -6)}), 8, false},  // and x1 >= 6
    };
    // From x1 = 0 and x2 = 5, x1 - x2 >= 3 needs x1 = 8. Adding x1 >= 10 makes 8 fail the
    // membership probe and leaves 10. Adding x1 >= 6 offers the earlier candidate 6, which fails
    // because x1 - x2 would be just 1.
    for (const Case& c : cases) {
        double delay, val;
        bool strict;
        SCOPED_TRACE(c.val);
        ASSERT_TRUE(c.zone.getMinDelay(start, 3, &delay, &val, &strict, &stopX2));
        EXPECT_EQ(val, c.val);
        EXPECT_EQ(strict, c.strict);
        EXPECT_EQ(delay, c.strict ? base_addEpsilon(c.val, 2e-6) : c.val);
        // All clocks moving, x1 - x2 stays -5: never inside.
        EXPECT_FALSE(c.zone.getMinDelay(start, 3, &delay));
    }
}

// Forward delays are limited by upper bounds and backward delays by lower bounds. In both
// directions a strict bound costs one epsilon.
TEST(DbmQueries, MaxDelayAndMaxBackDelay) {
    double delay, val;
    bool strict;
    const double at2[2] = {0, 2};
    dbm_t unbounded = dbmZone(2, {le(0, 1, -1)});
    // The zone has no upper bound on x1, so the delay stays infinite and the call still succeeds.
    EXPECT_TRUE(unbounded.getMaxDelay(at2, 2, &delay, &val, &strict));
    EXPECT_EQ(delay, HUGE_VAL);

    EXPECT_TRUE(dbmZone(2, {le(1, 0, 5)}).getMaxDelay(at2, 2, &delay, &val, &strict));
    EXPECT_EQ(delay, 3);
    EXPECT_FALSE(strict);
    // The room is 5 - 2 = 3. The strict bound shortens the returned delay, and val keeps the 3.
    EXPECT_TRUE(dbmZone(2, {lt(1, 0, 5)}).getMaxDelay(at2, 2, &delay, &val, &strict));
    EXPECT_EQ(delay, base_subtractEpsilon(3, 2e-6));
    EXPECT_EQ(val, 3);
    EXPECT_TRUE(strict);
    const double at6[2] = {0, 6};
    // At 6 the point is already above x1 <= 5, so no delay exists, not even 0.
    EXPECT_FALSE(dbmZone(2, {le(1, 0, 5)}).getMaxDelay(at6, 2, &delay));
    uint32_t stopped = 2;  // clock 1 stopped: its bound does not count
    EXPECT_TRUE(dbmZone(2, {le(1, 0, 5)}).getMaxDelay(at6, 2, &delay, nullptr, nullptr, &stopped));
    EXPECT_EQ(delay, HUGE_VAL);

    // A zone with just the reference clock puts no limit on going back, so the cap 7.5 comes back
    // unchanged.
    dbm_t one(1);
    one.setInit();
    const double origin[1] = {0};
    EXPECT_TRUE(one.getMaxBackDelay(origin, 1, &delay, 7.5));
    EXPECT_EQ(delay, 7.5);

    const double at4[2] = {0, 4};
    // From 4 down to x1 >= 1 is 3, below the cap of 10. The next call caps the same distance at 2.
    EXPECT_TRUE(dbmZone(2, {le(0, 1, -1)}).getMaxBackDelay(at4, 2, &delay, 10));
    EXPECT_EQ(delay, 3);
    EXPECT_TRUE(dbmZone(2, {le(0, 1, -1)}).getMaxBackDelay(at4, 2, &delay, 2));
    EXPECT_EQ(delay, 2);
    EXPECT_TRUE(dbmZone(2, {lt(0, 1, -1)}).getMaxBackDelay(at4, 2, &delay, 10));
    EXPECT_EQ(delay, base_subtractEpsilon(3, 2e-6));
    const double at1[2] = {0, 1};
    // The point rests on its lower bound, so the distance is 0, which counts as failure.
    EXPECT_FALSE(dbmZone(2, {le(0, 1, -1)}).getMaxBackDelay(at1, 2, &delay, 10));
    EXPECT_FALSE(dbm_t(2).getMaxBackDelay(at4, 2, &delay, 10));
    EXPECT_EQ(delay, HUGE_VAL);
}

// The table covers the ways a value is picked: midpoint, closed lower bound, next integer, and
// next integer equal to a closed upper bound.
TEST(DbmQueries, ValuationChoice) {
    struct Case {
        std::vector<constraint_t> cs;
        double x1;
    } cases[] = {
        {{lt(0, 1, -1), lt(1, 0, 2)}, 1.5},  // 1 < x1 < 2
        {{le(0, 1, -1)}, 1},                 // x1 >= 1
        {{lt(0, 1, -1), le(1, 0, 3)}, 2},    // 1 < x1 <= 3
        {{lt(0, 1, -1), le(1, 0, 2)}, 2},    // 1 < x1 <= 2: the upper bound
    };
    // The reference entry must be 0 after the call, whatever the valuation held before.
    for (const Case& c : cases) {
        Valuation<double> v(2, -1);
        dbmZone(2, c.cs).getValuation(v);
        EXPECT_EQ(v[0], 0);
        EXPECT_EQ(v[1], c.x1);
    }

    // Later clocks respect the values chosen before them: x1 - x2 >= 1.
    dbm_t d = dbmZone(3, {le(2, 1, -1), le(1, 0, 5)});
    Valuation<double> v(3);
    // Clock 1 takes its closed lower bound 1. That leaves x2 <= 1 - 1 = 0, so clock 2 can take
    // nothing but 0.
    d.getValuation(v);
    EXPECT_EQ(v[1], 1);
    EXPECT_EQ(v[2], 0);
    EXPECT_TRUE(d.contains(v));

    // A fixed clock: x2 <= x1 with x1 = 0.5 given.
    bool freeC[3] = {false, false, true};
    Valuation<double> w(3);
    w[1] = 0.5;
    // Clock 1 keeps the given 0.5, and clock 2 may lie between 0 and 0.5, so it takes the lower
    // end. Its flag is cleared once it has a value.
    dbmZone(3, {le(2, 1, 0), le(1, 0, 2)}).getValuation(w, freeC);
    EXPECT_EQ(w[1], 0.5);
    EXPECT_EQ(w[2], 0);
    EXPECT_FALSE(freeC[2]);

    // A fixed clock outside the zone leaves no valuation.
    bool freeD[3] = {false, false, true};
    Valuation<double> out(3);
    out[1] = 5;
    try {
        // x1 = 5 violates x1 <= 2. Clock 2 still receives a value, and the final membership test
        // is what turns the contradiction into the exception.
        dbmZone(3, {le(2, 1, 0), le(1, 0, 2)}).getValuation(out, freeD);
        ADD_FAILURE() << "no exception";
    } catch (const std::out_of_range& e) {
        EXPECT_EQ(std::string(e.what()), "Clock valuation");
    }
    // Emptiness is reported with its own message, before the valuation is touched.
    try {
        dbm_t(2).getValuation(v);
        ADD_FAILURE() << "no exception";
    } catch (const std::out_of_range& e) {
        EXPECT_EQ(std::string(e.what()), "No clock valuation for empty DBMs");
    }
}

// The zone is x1 <= 5, x2 <= 3 and x1 - x2 <= 4; the checks below read their expected values from
// it.
TEST(DbmQueries, PointsOverlapCostAndConstrainedBy) {
    dbm_t d = dbmZone(3, {le(1, 0, 5), le(2, 0, 3), le(1, 2, 4)});
    EXPECT_TRUE(d.contains(Valuation<int32_t>(3, 0)));
    EXPECT_FALSE(d.contains(Valuation<int32_t>(4, 0)));  // wrong dimension
    // x1 = 6 breaks x1 <= 5, although x1 - x2 = 4 just meets the diagonal bound.
    const int32_t p[3] = {0, 6, 2};
    EXPECT_FALSE(d.contains(p, 3));
    EXPECT_TRUE(d.hasZero());
    EXPECT_FALSE(dbmZone(3, {lt(0, 1, 0)}).hasZero());
    EXPECT_FALSE(dbm_t(3).hasZero());
    // x1 >= 5 meets x1 <= 5 in the single value 5. The strict form on the next line excludes that
    // value, and the overlap is gone.
    EXPECT_TRUE(d.intersects(dbmZone(3, {le(0, 1, -5)})));
    EXPECT_FALSE(d.intersects(dbmZone(3, {lt(0, 1, -5)})));
    EXPECT_FALSE(d.intersects(dbm_t(3)));

    // Clock 1 contributes 5 - 4 = 1 and the cost clock itself 3 - 0 = 3, and the larger wins.
    EXPECT_EQ(d.getUpperMinimumCost(2), 3);
    EXPECT_EQ(dbmZone(3, {le(0, 1, -2)}).getUpperMinimumCost(1), BOUND_VALUE_INF);
    EXPECT_EQ(dbm_t(3).getUpperMinimumCost(1), -BOUND_VALUE_INF);

    // The bound already in place adds nothing. One encoding step lower is tighter and therefore
    // constrains.
    EXPECT_FALSE(d.isConstrainedBy(1, 0, d(1, 0)));
    EXPECT_TRUE(d.isConstrainedBy(1, 0, d(1, 0) - 1));
    EXPECT_FALSE(dbm_t(3).isConstrainedBy(1, 0, ENCB_LEQ_ZERO));
}

TEST(DbmQueries, IntersectionAxis) {
    // Dimension 3, the only constraint x2 > x1.
    dbm_t d = dbmZone(3, {lt(1, 2, 0)});
    dbm_t onAxis1 = d;
    // On axis 1 clock 2 must be 0, but x2 > x1 with x1 >= 0 implies x2 > 0, so nothing is left.
    EXPECT_FALSE(onAxis1.intersectionAxis(1));
    EXPECT_TRUE(onAxis1.isEmpty());
    dbm_t onAxis2 = d;
    // On axis 2 clock 1 becomes 0 and x2 > x1 turns into x2 > 0. One cell is tightened here, so
    // this takes the single-cell closure.
    EXPECT_TRUE(onAxis2.intersectionAxis(2));
    EXPECT_TRUE(onAxis2 == dbmZone(3, {le(1, 0, 0), lt(0, 2, 0)}));
    EXPECT_TRUE(onAxis2.OK());
    EXPECT_TRUE(d == dbmZone(3, {lt(1, 2, 0)}));  // the other holder is untouched
    EXPECT_FALSE(dbm_t(3).intersectionAxis(1));
}

TEST(DbmQueries, DriftWidenWidensEveryBoundByOneUnit) {
    dbm_t d = dbmZone(2, {le(1, 0, 3), le(0, 1, -2)});
    // The second handle shares the record, so its unchanged bound later shows that widening worked
    // on a private copy.
    dbm_t held = d;
    d.driftWiden();
    EXPECT_EQ(d(1, 0), encb_make(4, 1));   // x1 < 4
    EXPECT_EQ(d(0, 1), encb_make(-2, 1));  // x1 > 2
    EXPECT_EQ(held(1, 0), encb_make(3, 0));
    // An upper bound that is already strict has nothing to step to and keeps its value 3.
    dbm_t strict = dbmZone(2, {lt(1, 0, 3)});
    strict.driftWiden();
    EXPECT_EQ(strict(1, 0), encb_make(3, 1));  // strict bounds stay
    EXPECT_EQ(strict(0, 1), ENCB_LT_ZERO);
}

}  // namespace
