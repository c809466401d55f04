// Reproducers of faults found by fuzzing (fuzz/dbm_fuzz.cpp) in the
// intersection test.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "dbm/closure.h"
#include "dbm/dbm_t.h"
#include "dbm/fed/fed.h"
#include "dbm/intersection.h"
#include "dbm/test_oracle.h"

namespace {

using kelvo_test::Matrix;
using kelvo_test::notation::dbmZone;
using kelvo_test::notation::le;
using kelvo_test::notation::zone;

// a: x1 = x4, x3 - x2 >= 2; b: x1 = x3, x2 = x4. Together x3 = x1 = x4 = x2,
// which contradicts x3 - x2 >= 2, but the contradiction is a cycle that
// passes from one zone to the other four times: the pairwise filter
// dbm_mayIntersect cannot see it, dbm_haveIntersection and the class-layer
// tests built on it must. The same zones in dimension 70 take the heap
// scratch path.
TEST(IntersectionRegression, HaveIntersectionFindsACycleThroughBothZonesTwice) {
    const std::vector<constraint_t> ca = {le(1, 4, 0), le(4, 1, 0), le(2, 3, -2)};
    const std::vector<constraint_t> cb = {le(1, 3, 0), le(3, 1, 0), le(2, 4, 0), le(4, 2, 0)};
    for (uint32_t dim : {5u, 70u}) {
        const Matrix a = zone(dim, ca), b = zone(dim, cb);
        Matrix both = a;
        ASSERT_FALSE(dbm_intersection(both.data(), b.data(), dim));
        EXPECT_TRUE(dbm_mayIntersect(a.data(), b.data(), dim)) << dim;
        EXPECT_FALSE(dbm_haveIntersection(a.data(), b.data(), dim)) << dim;
        EXPECT_FALSE(dbm_haveIntersection(b.data(), a.data(), dim)) << dim;
    }
    const dbm::dbm_t da = dbmZone(5, ca), db = dbmZone(5, cb);
    EXPECT_FALSE(da.intersects(db));
    EXPECT_FALSE(da.intersects(db.getDBM(), 5));
    EXPECT_FALSE(dbm::fed_t(da).intersects(db));
    EXPECT_FALSE(dbm::fed_t(da).intersects(dbm::fed_t(db)));
    // Subtraction only filters with the pairwise test; taking away a zone
    // disjoint from a still leaves a.
    dbm::fed_t f(da);
    f -= db;
    EXPECT_EQ(f.exactRelation(da), REL_EQUAL);
}

}  // namespace
