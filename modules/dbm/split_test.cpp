#include "dbm/split.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "dbm/closure.h"
#include "dbm/extrapolation.h"
#include "dbm/test_oracle.h"

using kelvo_test::forEachPoint;
using kelvo_test::Matrix;
using kelvo_test::Point;
using kelvo_test::pointIn;
using kelvo_test::randomDBM;
using kelvo_test::notation::le;
using kelvo_test::notation::lt;

namespace {

constexpr int32_t MAX_BOUND = 4;

// Whether the valuation p / scale satisfies c, decided on the point itself.
bool satisfies(const Point& p, int64_t scale, constraint_t c) {
    const int64_t d = p[c.i] - p[c.j], v = (int64_t)encb_value(c.bound) * scale;
    return encb_isStrict(c.bound) ? d < v : d <= v;
}

// A random constraint xi - xj (<, <=) c, i != j, with |c| small enough to
// cut the random zones.
constraint_t randomConstraint(std::mt19937& rng, uint32_t dim) {
    std::uniform_int_distribution<uint32_t> clock(0, dim - 1);
    std::uniform_int_distribution<int32_t> value(-MAX_BOUND, MAX_BOUND);
    uint32_t i = clock(rng), j = clock(rng);
    while (j == i) j = clock(rng);
    const int32_t v = value(rng);
    return (rng() & 1) ? lt(i, j, v) : le(i, j, v);
}

// The decision of c over the grid points of the zone: 1 all, -1 none, 0 some.
int pointDecision(const int32_t* m, uint32_t dim, constraint_t c) {
    bool some = false, all = true;
    forEachPoint(dim, dim, 0, MAX_BOUND + 1, [&](const Point& p) {
        if (!pointIn(m, dim, p, dim)) return;
        if (satisfies(p, dim, c))
            some = true;
        else
            all = false;
    });
    return all ? 1 : some ? 0 : -1;
}

struct Case {
    Matrix zone;
    std::vector<constraint_t> cs;
};

// Random bounded zones (every point on the grid) of dimensions 2 to 4 with one to four random constraints each.
std::vector<std::pair<uint32_t, Case>> cases() {
    std::mt19937 rng(2018);
    std::vector<std::pair<uint32_t, Case>> out;
    for (uint32_t dim = 2; dim <= 4; ++dim)
        for (int k = 0; k < 40; ++k) {
            Case c{randomDBM(rng, dim, MAX_BOUND, true, true), {}};
            const uint32_t n = 1 + rng() % 4;
            for (uint32_t m = 0; m < n; ++m) c.cs.push_back(randomConstraint(rng, dim));
            out.push_back({dim, c});
        }
    return out;
}

}  // namespace

TEST(Split, DecisionMatchesThePoints) {
    for (const auto& [dim, c] : cases())
        for (const constraint_t& k : c.cs)
            ASSERT_EQ(dbm_decision(c.zone.data(), dim, k), pointDecision(c.zone.data(), dim, k))
                    << kelvo_test::show(c.zone, dim);
}

// x1 in [1, 3]: x1 - 0 < 2 splits it into [1, 2) and [2, 3]; x1 <= 5 and
// x1 < 1 are decided, and then nothing changes.
TEST(Split, SplitByOneConstraintByHand) {
    Matrix m = kelvo_test::notation::zone(2, {le(1, 0, 3), le(0, 1, -1)});
    Matrix other(4, 7);
    const Matrix saved = m;
    EXPECT_EQ(dbm_splitBy(m.data(), 2, le(1, 0, 5), other.data()), 0);
    EXPECT_EQ(dbm_splitBy(m.data(), 2, lt(1, 0, 1), other.data()), 0);
    EXPECT_EQ(m, saved);
    EXPECT_EQ(other, Matrix(4, 7));
    ASSERT_EQ(dbm_splitBy(m.data(), 2, lt(1, 0, 2), other.data()), 1);
    EXPECT_EQ(m, kelvo_test::notation::zone(2, {lt(1, 0, 2), le(0, 1, -1)}));
    EXPECT_EQ(other, kelvo_test::notation::zone(2, {le(1, 0, 3), le(0, 1, -2)}));
}

// The pieces partition the zone, each is closed, non-empty and decides
// every constraint; the zone split stays as it was for its other holders.
TEST(Split, PiecesPartitionTheZoneAndDecideEveryConstraint) {
    for (const auto& [dim, c] : cases()) {
        const dbm::dbm_t zone = kelvo_test::notation::dbmZone(dim, {});
        const dbm::dbm_t z(c.zone.data(), dim);
        const dbm::dbm_t holder = z;
        std::vector<dbm::dbm_t> pieces(1, zone);  // appended after what is there
        dbm::splitByConstraints(z, c.cs.data(), (uint32_t)c.cs.size(), pieces);
        ASSERT_GE(pieces.size(), 2u);
        ASSERT_EQ(pieces[0], zone);
        ASSERT_LE(pieces.size() - 1, 1u << c.cs.size());
        EXPECT_EQ(z, holder);
        EXPECT_EQ(std::vector<int32_t>(z.getDBM(), z.getDBM() + dim * dim), c.zone);
        for (size_t p = 1; p < pieces.size(); ++p) {
            ASSERT_FALSE(pieces[p].isEmpty());
            ASSERT_TRUE(dbm_isClosed(pieces[p].getDBM(), dim));
            for (const constraint_t& k : c.cs) {
                const int d = dbm_decision(pieces[p].getDBM(), dim, k);
                ASSERT_NE(d, 0);
                ASSERT_EQ(d, pointDecision(pieces[p].getDBM(), dim, k));
            }
        }
        forEachPoint(dim, dim, 0, MAX_BOUND + 1, [&](const Point& pt) {
            int in = 0;
            for (size_t p = 1; p < pieces.size(); ++p) in += pointIn(pieces[p].getDBM(), dim, pt, dim);
            ASSERT_EQ(in, pointIn(c.zone.data(), dim, pt, dim) ? 1 : 0);
        });
    }
}

// A zone that decides every constraint is its own single piece, sharing its
// record; an empty zone has none.
TEST(Split, DecidedZoneIsKeptAndEmptyZoneHasNoPiece) {
    const dbm::dbm_t z = kelvo_test::notation::dbmZone(3, {le(1, 0, 2), le(2, 1, 0)});
    const constraint_t cs[] = {le(2, 1, 1), lt(1, 2, -3)};
    std::vector<dbm::dbm_t> pieces;
    dbm::splitByConstraints(z, cs, 2, pieces);
    ASSERT_EQ(pieces.size(), 1u);
    EXPECT_EQ(pieces[0].getDBM(), z.getDBM());
    pieces.clear();
    dbm::splitByConstraints(dbm::dbm_t(3), cs, 2, pieces);
    EXPECT_TRUE(pieces.empty());
}

// An extrapolated piece constrained back by the piece's decisions holds
// exactly its points that decide the constraints as the piece does; it
// still includes the piece. Function and class forms agree.
TEST(Split, ConstrainAsDecidedKeepsThePieceDecisions) {
    for (const auto& [dim, c] : cases()) {
        const dbm::dbm_t z(c.zone.data(), dim);
        std::vector<dbm::dbm_t> pieces;
        dbm::splitByConstraints(z, c.cs.data(), (uint32_t)c.cs.size(), pieces);
        const std::vector<int32_t> max(dim, 1);
        for (const dbm::dbm_t& piece : pieces) {
            const int32_t* pm = piece.getDBM();
            Matrix wide(pm, pm + dim * dim);
            dbm_extrapolateMaxBounds(wide.data(), dim, max.data());
            Matrix back = wide;
            ASSERT_EQ(dbm_constrainAsDecided(back.data(), dim, pm, c.cs.data(), (uint32_t)c.cs.size()), 1);
            ASSERT_TRUE(dbm_isClosed(back.data(), dim));
            dbm::dbm_t cls(wide.data(), dim);
            const dbm::dbm_t holder = cls;
            ASSERT_TRUE(dbm::constrainAsDecided(cls, piece, c.cs.data(), (uint32_t)c.cs.size()));
            EXPECT_EQ(std::vector<int32_t>(cls.getDBM(), cls.getDBM() + dim * dim), back);
            EXPECT_EQ(std::vector<int32_t>(holder.getDBM(), holder.getDBM() + dim * dim), wide);
            forEachPoint(dim, dim, 0, MAX_BOUND + 1, [&](const Point& pt) {
                bool want = pointIn(wide.data(), dim, pt, dim);
                for (const constraint_t& k : c.cs) {
                    const int d = dbm_decision(pm, dim, k);
                    if (d != 0) want = want && (satisfies(pt, dim, k) == (d > 0));
                }
                ASSERT_EQ(pointIn(back.data(), dim, pt, dim), want);
                if (pointIn(pm, dim, pt, dim)) {
                    ASSERT_TRUE(want);
                }
            });
        }
    }
}
