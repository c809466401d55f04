// Reproducers of faults found by fuzzing (fuzz/dbm_fuzz.cpp) in the
// intersection test, kept disabled until the fault is fixed.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "dbm/closure.h"
#include "dbm/intersection.h"
#include "dbm/test_oracle.h"

namespace {

using kelvo_test::Matrix;

constraint_t le(uint32_t i, uint32_t j, int32_t v) { return constraint_make(i, j, encb_make(v, 0)); }

Matrix zone(uint32_t dim, const std::vector<constraint_t>& cs) {
    Matrix m = kelvo_test::initDBM(dim);
    EXPECT_TRUE(dbm_constrainN(m.data(), dim, cs.data(), (uint32_t)cs.size()));
    return m;
}

// a: x1 = x4, x3 - x2 >= 2; b: x1 = x3, x2 = x4. Together x3 = x1 = x4 = x2,
// which contradicts x3 - x2 >= 2, but the contradiction is a cycle that
// passes from one zone to the other four times; the pairwise test of
// dbm_haveIntersection only sees cycles of one cell from each zone, and
// answers that the zones meet.
TEST(IntersectionRegression, DISABLED_HaveIntersectionMissesACycleThroughBothZonesTwice) {
    const uint32_t dim = 5;
    const Matrix a = zone(dim, {le(1, 4, 0), le(4, 1, 0), le(2, 3, -2)});
    const Matrix b = zone(dim, {le(1, 3, 0), le(3, 1, 0), le(2, 4, 0), le(4, 2, 0)});
    Matrix both = a;
    ASSERT_FALSE(dbm_intersection(both.data(), b.data(), dim));
    EXPECT_FALSE(dbm_haveIntersection(a.data(), b.data(), dim));
}

}  // namespace
