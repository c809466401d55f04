// Two-clock pictures: known pictures worked by hand, the range and scale,
// and the pixels of points.
#include "dbm/fed/drawing.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "dbm/fed/fed.h"
#include "dbm/test_oracle.h"

namespace {

using dbm::fed_t;
using dbm::picture_line_t;
using dbm::zone_picture_t;
using kelvo_test::notation::dbmZone;
using kelvo_test::notation::le;
using kelvo_test::notation::lt;

using Lines = std::vector<std::vector<int64_t>>;

Lines lines(const picture_line_t* l, uint32_t n) {
    Lines out;
    for (uint32_t k = 0; k < n; ++k) out.push_back({l[k].x1, l[k].y1, l[k].x2, l[k].y2});
    return out;
}

struct Drawn {
    Lines guides, polygon, edges, labels;
};

// The picture of the zone d on clocks 1 (x) and 2 (y), border 10, 120 by 120.
Drawn draw(const dbm::dbm_t& d) {
    const fed_t f(d);
    const dbm::picture_scale_t sc = dbm::pictureScale(f, 1, 2, 10, 120, 120);
    zone_picture_t p;
    dbm::drawZone(d, 1, 2, sc, &p);
    Drawn out;
    out.guides = lines(p.guides, p.guideCount);
    out.edges = lines(p.edges, p.edgeCount);
    for (const auto& v : p.polygon) out.polygon.push_back({v.x, v.y});
    for (uint32_t k = 0; k < p.labelCount; ++k) out.labels.push_back({p.labels[k].x, p.labels[k].y, p.labels[k].value});
    return out;
}

TEST(Drawing, BoxGivesTheWorkedGeometry) {
    // 1 <= x <= 3, 2 <= y <= 4; range 6, so 20 pixels per unit.
    const Drawn d = draw(dbmZone(3, {le(0, 1, -1), le(1, 0, 3), le(0, 2, -2), le(2, 0, 4)}));
    EXPECT_EQ(d.polygon, (Lines{{30, 80}, {70, 80}, {70, 80}, {70, 40}, {30, 40}, {30, 40}}));
    EXPECT_EQ(d.guides, (Lines{{30, 40, 30, 120}, {70, 40, 70, 120}, {10, 80, 70, 80}, {10, 40, 70, 40},
                               {30, 120, 70, 80}, {10, 60, 30, 40}}));
    EXPECT_EQ(d.edges, (Lines{{30, 80, 30, 40}, {70, 80, 70, 40}, {30, 80, 70, 80}, {70, 40, 30, 40},
                              {70, 80, 70, 80}, {30, 40, 30, 40}}));
    EXPECT_EQ(d.labels, (Lines{{30, 120, 1}, {70, 120, 3}, {0, 80, 2}, {0, 40, 4}, {30, 120, 1}, {0, 60, 3}}));
}

TEST(Drawing, AbsentUpperBoundsEndOneUnitBeyondThePicture) {
    // x - y <= 2, y - x <= 1, neither clock bounded: range 6, scale 20, and
    // the absent bounds become 120 / 20 + 1 = 7 time units.
    const Drawn d = draw(dbmZone(3, {le(1, 2, 2), le(2, 1, 1)}));
    EXPECT_EQ(d.polygon, (Lines{{10, 120}, {50, 120}, {150, 20}, {150, -20}, {130, -20}, {10, 100}}));
    EXPECT_EQ(d.guides, (Lines{{10, 100, 10, 120}, {10, 120, 50, 120}, {50, 120, 150, 20}, {10, 100, 130, -20}}));
    EXPECT_EQ(d.edges, (Lines{{10, 120, 10, 100}, {10, 120, 50, 120}, {50, 120, 150, 20}, {130, -20, 10, 100}}));
    EXPECT_EQ(d.labels, (Lines{{10, 120, 0}, {0, 120, 0}, {50, 120, 2}, {0, 100, 1}}));

    // No bound at all: the zone fills the plot up to its right and top edges.
    const Drawn all = draw(dbmZone(3, {}));
    EXPECT_EQ(all.polygon, (Lines{{10, 120}, {130, 120}, {130, 120}, {130, 0}, {10, 0}, {10, 0}}));
    EXPECT_EQ(all.edges, (Lines{{10, 120, 10, 0}, {10, 120, 130, 120}}));
}

TEST(Drawing, StrictBoundsHaveNoEdge) {
    // 1 < x < 3, 2 <= y < 4: the closure makes both diagonals strict, so
    // only the bottom side, the lower bound of y, is an edge.
    const Drawn d = draw(dbmZone(3, {lt(0, 1, -1), lt(1, 0, 3), le(0, 2, -2), lt(2, 0, 4)}));
    ASSERT_EQ(d.edges.size(), 1u);
    EXPECT_EQ(d.edges[0], (std::vector<int64_t>{d.polygon[0][0], d.polygon[0][1], d.polygon[1][0], d.polygon[1][1]}));
}

TEST(Drawing, RangeAndScale) {
    struct Case {
        fed_t fed;
        int64_t range;
    } cases[] = {
        {fed_t(3), 6},  // empty
        {fed_t(dbmZone(3, {le(1, 0, 50), le(2, 0, 20)})), 60},
        {fed_t(dbmZone(3, {le(2, 0, 50)})), 60},
        // Neither clock bounded: 1.2 times the larger diagonal magnitude.
        {fed_t(dbmZone(3, {le(1, 2, 30), le(2, 1, 10)})), 43},
        {fed_t(dbmZone(3, {lt(1, 2, -3), le(2, 1, 30)})), 43},
    };
    for (const Case& c : cases) EXPECT_EQ(dbm::drawingRange(c.fed, 1, 2), c.range);

    // Several DBMs: the largest extent of all.
    fed_t several(dbmZone(3, {le(1, 0, 50)}));
    several |= dbmZone(3, {le(0, 1, -60), le(1, 0, 100)});
    EXPECT_EQ(dbm::drawingRange(several, 1, 2), 120);

    // The smaller of the two ratios wins: range 6, 240 / 6 and 60 / 6.
    const dbm::picture_scale_t sc = dbm::pictureScale(fed_t(dbmZone(3, {})), 1, 2, 0, 240, 60);
    EXPECT_EQ(sc.s, 10.0);
    EXPECT_EQ(sc.xInf, 25);
    EXPECT_EQ(sc.yInf, 7);
}

TEST(Drawing, PointPixels) {
    int64_t px = 0, py = 0;
    ASSERT_TRUE(dbm::pointPixel(10, 20.0 * 2.49, +1, &px));
    ASSERT_TRUE(dbm::pointPixel(120, 20.0 * 2.51, -1, &py));
    EXPECT_EQ(px, 59);  // truncated, not rounded
    EXPECT_EQ(py, 70);
    picture_line_t cross[2];
    dbm::pointCross(px, py, cross);
    EXPECT_EQ(lines(cross, 2), (Lines{{54, 65, 64, 75}, {54, 75, 64, 65}}));

    for (double bad : {std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
                       std::nan(""), 1e300, std::ldexp(1.0, 62)}) {
        int64_t pixel = 7;
        EXPECT_FALSE(dbm::pointPixel(0, bad, +1, &pixel)) << bad;
        EXPECT_EQ(pixel, 7);
    }
    EXPECT_TRUE(dbm::pointPixel(0, std::ldexp(1.0, 62) - 1024.0, -1, &px));
}

}  // namespace
