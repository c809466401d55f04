/*
 * Checks that both steppers land strictly past a finite value, keep infinities and give NaN for
 * unusable input.
 */
#include "base/doubles.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

TEST(Doubles, EpsilonSteps) {
    // Adding 1e-17 to 1.0 rounds back to 1.0, so epsilon doubles four times, to 1.6e-16, before
    // the sum reaches the next double.
    EXPECT_EQ(base_addEpsilon(1.0, 1e-17), std::nextafter(1.0, 2.0));
    EXPECT_EQ(base_subtractEpsilon(1.0, 1e-17), std::nextafter(1.0, 0.0));
    EXPECT_EQ(base_addEpsilon(5.0, 2e-6), 5.0 + 2e-6);
    EXPECT_EQ(base_subtractEpsilon(5.0, 2e-6), 5.0 - 2e-6);
    const double inf = HUGE_VAL;
    EXPECT_EQ(base_addEpsilon(inf, 2e-6), inf);
    EXPECT_EQ(base_subtractEpsilon(-inf, 2e-6), -inf);
    EXPECT_EQ(base_addEpsilon(-inf, 2e-6), -inf);
}

TEST(Doubles, NaNAndNonPositiveEpsilonGiveNaNInsteadOfLoopingForever) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    EXPECT_TRUE(std::isnan(base_addEpsilon(nan, 2e-6)));
    EXPECT_TRUE(std::isnan(base_subtractEpsilon(nan, 2e-6)));
    EXPECT_TRUE(std::isnan(base_addEpsilon(1.0, 0.0)));
    EXPECT_TRUE(std::isnan(base_subtractEpsilon(1.0, -1.0)));
}
