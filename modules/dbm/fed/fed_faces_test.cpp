// Boundary faces: toUpperBounds / toLowerBounds against their definition on
// the grid, and the small cases that fix what a face is.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "dbm/fed/fed.h"
#include "dbm/fed/fed_test_support.h"
#include "dbm/test_oracle.h"

using dbm::dbm_t;
using dbm::fed_t;
using namespace kelvo_test;
using kelvo_test::notation::interval;

namespace {

// Whether grid point p lies on a face of d at a non-strict upper (lower)
// bound: in d, with some clock exactly at that bound.
bool onFace(const dbm_t& d, const Point& p, bool upper) {
    const uint32_t dim = d.getDimension();
    if (!inZone(d, p)) return false;
    for (uint32_t i = 1; i < dim; ++i) {
        const int32_t b = upper ? d(i, 0) : d(0, i);
        if (encb_isStrict(b)) continue;
        const int64_t at = (int64_t)encb_value(b) * dim;
        if (upper ? p[i] == at : p[i] == -at) return true;
    }
    return false;
}

// The faces by their definition: on a face of some DBM, and, when there are
// several DBMs, inside none of them with its bounds on that side made strict.
std::vector<bool> facesByDefinition(const fed_t& f, const std::vector<Point>& grid, bool upper) {
    std::vector<dbm_t> open;
    for (const dbm_t& d : f) {
        dbm_t o = d;
        if (upper)
            o.tightenUp();
        else
            o.tightenDown();
        open.push_back(o);
    }
    std::vector<bool> in;
    for (const Point& p : grid) {
        bool face = false;
        for (const dbm_t& d : f) face = face || onFace(d, p, upper);
        if (face && f.size() > 1)
            for (const dbm_t& o : open) face = face && !inZone(o, p);
        in.push_back(face);
    }
    return in;
}

}  // namespace

TEST(FedFaces, AgreeWithTheDefinitionAndLeaveTheFederationAlone) {
    std::mt19937 rng(5150);
    for (const GridCase& c : gridCases()) {
        SCOPED_TRACE(c.dim);
        std::vector<Point> grid = gridOf(c);
        for (int trial = 0; trial < 30; ++trial) {
            fed_t f = randomFedOf(rng, c, 1 + rng() % 4);
            fed_t other = f;
            dbm::ifed_t* record = f.ifed();
            const std::vector<bool> before = pointsOf(f, grid);
            const uint32_t n = f.size();
            for (bool upper : {true, false}) {
                SCOPED_TRACE(upper ? "upper" : "lower");
                fed_t faces = upper ? f.toUpperBounds() : f.toLowerBounds();
                ASSERT_TRUE(faces.OK());
                EXPECT_EQ(faces.getDimension(), c.dim);
                EXPECT_EQ(pointsOf(faces, grid), facesByDefinition(f, grid, upper));
            }
            EXPECT_EQ(f.ifed(), record);
            EXPECT_EQ(f.size(), n);
            EXPECT_EQ(pointsOf(f, grid), before);
            EXPECT_EQ(pointsOf(other, grid), before);
        }
    }
}

TEST(FedFaces, SmallCases) {
    // x <= 3 has the face x = 3; x < 3 has none.
    fed_t closed(interval(0, 3));
    fed_t up = closed.toUpperBounds();
    ASSERT_EQ(up.size(), 1u);
    EXPECT_TRUE(up.has(interval(3, 3)));
    EXPECT_TRUE(fed_t(interval(0, 3, false, true)).toUpperBounds().isEmpty());
    EXPECT_TRUE(fed_t(interval(2, -1)).toUpperBounds().isEmpty());  // no upper bound

    // The face x = 3 lies inside x < 5: only x = 5 remains.
    fed_t two = fedOf({interval(0, 3), interval(0, 5)}, 2);
    fed_t top = two.toUpperBounds();
    ASSERT_EQ(top.size(), 1u);
    EXPECT_TRUE(top.has(interval(5, 5)));

    // Lower faces of the initial zone: every clock at 0.
    Matrix init2 = initDBM(2);
    fed_t low = fed_t(init2.data(), 2).toLowerBounds();
    ASSERT_EQ(low.size(), 1u);
    EXPECT_TRUE(low.has(interval(0, 0)));
    Matrix init3 = initDBM(3);
    fed_t low3 = fed_t(init3.data(), 3).toLowerBounds();
    std::vector<Point> grid = gridOf({3, 2, false, 3});
    std::vector<bool> axes;
    for (const Point& p : grid) axes.push_back(p[1] == 0 || p[2] == 0);
    EXPECT_EQ(pointsOf(low3, grid), axes);
    // x > 2 has no lower face.
    EXPECT_TRUE(fed_t(interval(2, 4, true)).toLowerBounds().isEmpty());

    // An empty federation is returned itself; dimension 1 has no faces.
    fed_t empty(3);
    EXPECT_EQ(empty.toUpperBounds().ifed(), empty.ifed());
    EXPECT_EQ(empty.toLowerBounds().ifed(), empty.ifed());
    Matrix one = initDBM(1);
    fed_t point(one.data(), 1);
    EXPECT_TRUE(point.toUpperBounds().isEmpty());
    EXPECT_EQ(point.toUpperBounds().getDimension(), 1u);
}
