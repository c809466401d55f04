#include "dbm/point.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "dbm/closure.h"
#include "dbm/test_oracle.h"

using kelvo_test::initDBM;
using kelvo_test::Matrix;

namespace {

// The zone of one clock with the single upper bound x1 < 3 or x1 <= 3.
Matrix upTo3(bool strict) {
    Matrix m = initDBM(2);
    EXPECT_TRUE(dbm_constrain1(m.data(), 2, 1, 0, encb_make(3, strict)));
    return m;
}

}  // namespace

TEST(Point, IntegerPointsOnABound) {
    const int32_t on3[2] = {0, 3}, on2[2] = {0, 2};
    EXPECT_FALSE(dbm_isPointIncluded(on3, upTo3(true).data(), 2));
    EXPECT_TRUE(dbm_isPointIncluded(on2, upTo3(true).data(), 2));
    EXPECT_TRUE(dbm_isPointIncluded(on3, upTo3(false).data(), 2));
}

// Extreme coordinates must not overflow the difference: an unbounded clock
// holds any non-negative value, a negative one is excluded by x1 >= 0.
TEST(Point, IntegerPointsFarOutDoNotOverflow) {
    const Matrix init = initDBM(3);
    const int32_t imax = std::numeric_limits<int32_t>::max(), imin = std::numeric_limits<int32_t>::min();
    const int32_t far[3] = {0, imax, 0}, both[3] = {0, imax, imax}, negative[3] = {0, imin, imax};
    EXPECT_TRUE(dbm_isPointIncluded(far, init.data(), 3));
    EXPECT_TRUE(dbm_isPointIncluded(both, init.data(), 3));
    EXPECT_FALSE(dbm_isPointIncluded(negative, init.data(), 3));
    const int32_t negRef[2] = {imin, imax};  // x1 - x0 far beyond x1 <= 3
    EXPECT_FALSE(dbm_isPointIncluded(negRef, upTo3(false).data(), 2));
}

TEST(Point, RealPointsUseTheTolerance) {
    struct Case {
        bool strict;
        double x1;
        int included;
    } cases[] = {
        {true, 3.0, 0},    {true, 2.999999999999999, 0}, {true, 2.9999, 1},
        {false, 3.0, 1},   {false, 3.000000000000005, 1}, {false, 3.0001, 0},
        {false, -1e-15, 1}, {false, -1e-13, 0},  // x1 >= 0 is non-strict too
    };
    for (const Case& c : cases) {
        const double p[2] = {0.0, c.x1};
        EXPECT_EQ(dbm_isRealPointIncluded(p, upTo3(c.strict).data(), 2), c.included)
            << (c.strict ? "x1 < 3 at " : "x1 <= 3 at ") << c.x1;
    }
}

TEST(Point, RealPointsThatAreNotNumbersAreInNoZone) {
    const Matrix init = initDBM(2);
    const double nan = std::numeric_limits<double>::quiet_NaN(), inf = HUGE_VAL;
    const double points[][2] = {{0.0, nan}, {nan, 1.0}, {0.0, inf}};
    for (const auto& p : points) EXPECT_FALSE(dbm_isRealPointIncluded(p, init.data(), 2)) << p[1];
}

// Integer points and real points of the grid of step 1/dim agree with the
// exact oracle (the rounding of k / dim stays far below the tolerance).
TEST(PointProperty, AgreesWithTheOracle) {
    std::mt19937 rng(31337);
    for (uint32_t dim = 1; dim <= 5; ++dim) {
        for (int t = 0; t < 20; ++t) {
            const Matrix m = kelvo_test::randomDBM(rng, dim, 3);
            kelvo_test::forEachPoint(dim, 1, 0, 4, [&](const kelvo_test::Point& p) {
                std::vector<int32_t> ip(p.begin(), p.end());
                ASSERT_EQ(dbm_isPointIncluded(ip.data(), m.data(), dim),
                          kelvo_test::pointIn(m.data(), dim, p, 1));
            });
            const int64_t scale = dim;
            kelvo_test::forEachPoint(dim, scale, 0, 3, [&](const kelvo_test::Point& p) {
                std::vector<double> rp(dim);
                for (uint32_t k = 0; k < dim; ++k) rp[k] = (double)p[k] / (double)scale;
                ASSERT_EQ(dbm_isRealPointIncluded(rp.data(), m.data(), dim),
                          kelvo_test::pointIn(m.data(), dim, p, scale));
            });
        }
    }
}
