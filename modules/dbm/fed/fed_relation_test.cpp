// Federation relations and inclusion tests: the exact relations agree with the
// grid oracle, the DBM-wise ones never claim a bit that the points deny, and
// the membership and constraint tests on the cases that matter.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "dbm/fed/fed.h"
#include "dbm/fed/fed_test_support.h"
#include "dbm/test_oracle.h"

using dbm::dbm_t;
using dbm::fdbm_t;
using dbm::fed_t;
using namespace kelvo_test;
using kelvo_test::notation::interval;

namespace {

// The bits of claimed that truth lacks.
int wrongBits(int claimed, int truth) { return claimed & ~truth; }

}  // namespace

TEST(FedRelation, ExactRelationsAgreeAndDBMWiseBitsAreSound) {
    // The fixed seed makes a failing trial repeatable.
    std::mt19937 rng(424242);
    for (const GridCase& c : gridCases()) {
        SCOPED_TRACE(c.dim);
        std::vector<Point> grid = gridOf(c);
        for (int trial = 0; trial < 30; ++trial) {
            fed_t F = randomFedOf(rng, c, 1 + rng() % 3);
            // Differently cut federations of the same set, and unrelated ones.
            fed_t G = (trial % 3 == 0) ? recut(F, randomZone(rng, c)) : randomFedOf(rng, c, 1 + rng() % 3);
            // In one trial of three d is a DBM of F itself, so the superset relation holds there
            // and a single DBM can prove it.
            dbm_t d = (trial % 3 == 1) ? *F.begin() : randomZone(rng, c);
            std::vector<bool> pf = pointsOf(F, grid), pg = pointsOf(G, grid), pd = pointsOf(d, grid);

            // The expected relations come from the grid points alone, independent of the code
            // under test.
            int fg = relationOf(pf, pg), fd = relationOf(pf, pd);
            EXPECT_EQ(F.exactRelation(G), fg);
            EXPECT_EQ(F.exactRelation(d), fd);
            EXPECT_EQ(F.exactRelation(d.getDBM(), c.dim), fd);
            // A missing bit is allowed, because relation() may fail to prove an inclusion, but a
            // bit that the points deny is not. With subset as 2 and superset as 1, claiming 2
            // where the truth is 3 gives 0, while claiming 3 where the truth is 2 gives 1.
            EXPECT_EQ(wrongBits(F.relation(G), fg), 0);
            EXPECT_EQ(wrongBits(F.relation(d), fd), 0);
            EXPECT_EQ(wrongBits(F.relation(d.getDBM(), c.dim), fd), 0);
            // The subset bit against one zone is exact.
            EXPECT_EQ(F.relation(d) & REL_SUBSET, fd & REL_SUBSET);
            EXPECT_EQ(F.le(d.getDBM(), c.dim), (fd & REL_SUBSET) != 0);
            EXPECT_EQ(F <= d, (fd & REL_SUBSET) != 0);
            // Checked in one direction: a false answer proves nothing when several DBMs of F cover
            // d together.
            if (F >= d || F.isSupersetEq(d.getDBM(), c.dim)) {
                EXPECT_NE(fd & REL_SUPERSET, 0);
            }

            // Intersection tests are exact.
            bool meetsG = false, meetsD = false;
            // Two sets meet here when they share a grid point, so the grid must be fine enough to
            // hit any non-empty intersection of the zones drawn.
            for (size_t k = 0; k < grid.size(); ++k) {
                meetsG = meetsG || (pf[k] && pg[k]);
                meetsD = meetsD || (pf[k] && pd[k]);
            }
            EXPECT_EQ(F.intersects(G), meetsG);
            EXPECT_EQ(F.intersects(d), meetsD);
            EXPECT_EQ(F.intersects(d.getDBM(), c.dim), meetsD);
            EXPECT_EQ(d.intersects(F), meetsD);
        }
    }
}

// The halves share the point 3, so their union is the whole of [0, 6], yet neither half holds it
// alone.
TEST(FedRelation, TwoDBMsTogetherEqualAZone) {
    dbm_t Z = interval(0, 6);
    fed_t halves = fedOf({interval(0, 3), interval(3, 6)});
    // Both halves lie in Z, which proves subset. Superset would need one half to hold Z, so that
    // bit stays clear until exactRelation() subtracts.
    EXPECT_EQ(halves.relation(Z), REL_SUBSET);
    EXPECT_EQ(halves.relation(Z.getDBM(), 2), REL_SUBSET);
    EXPECT_EQ(halves.exactRelation(Z), REL_EQUAL);
    EXPECT_EQ(halves.exactRelation(Z.getDBM(), 2), REL_EQUAL);
    EXPECT_FALSE(halves >= Z);

    // The same set cut in two ways: DBM by DBM nothing is known.
    fed_t thirds = fedOf({interval(0, 2), interval(2, 4), interval(4, 6)});
    // [0, 2] and [4, 6] fit into a half, but [2, 4] straddles 3 and fits into neither, and no half
    // fits into a third. Both bits are lost although the sets are equal.
    EXPECT_EQ(halves.relation(thirds), REL_DIFFERENT);
    EXPECT_EQ(halves.exactRelation(thirds), REL_EQUAL);
    EXPECT_EQ(thirds.exactRelation(halves), REL_EQUAL);

    // A point missing on one side.
    fed_t gap = fedOf({interval(0, 3, false, true), interval(3, 6, true, false)});
    // The gap is [0, 3) with (3, 6], so subtracting it from Z or from the halves leaves the single
    // point 3. That one point takes away equality.
    EXPECT_EQ(gap.exactRelation(Z), REL_SUBSET);
    EXPECT_EQ(gap.exactRelation(halves), REL_SUBSET);
    EXPECT_EQ(halves.exactRelation(gap), REL_SUPERSET);
}

// Two rules are fixed for the DBM-wise and the exact relations alike: two empty operands of one
// dimension are equal, and different dimensions give REL_DIFFERENT even when both sides are empty.
TEST(FedRelation, EmptyOperandsAndDimensions) {
    fed_t none(2), none3(3);
    fed_t some = fedOf({interval(1, 2)});
    dbm_t e2(2), e3(3);
    struct Case {
        const char* what;
        int got, want;
    } cases[] = {
        {"empty vs empty", none.relation(fed_t(2)), REL_EQUAL},
        {"empty vs some", none.relation(some), REL_SUBSET},
        {"some vs empty", some.relation(none), REL_SUPERSET},
        {"exact empty vs empty", none.exactRelation(fed_t(2)), REL_EQUAL},
        {"exact empty vs some", none.exactRelation(some), REL_SUBSET},
        {"exact some vs empty", some.exactRelation(none), REL_SUPERSET},
        {"empty vs empty handle", none.relation(e2), REL_EQUAL},
        {"empty vs handle", none.relation(interval(1, 2)), REL_SUBSET},
        {"some vs empty handle", some.relation(e2), REL_SUPERSET},
        {"exact empty vs empty handle", none.exactRelation(e2), REL_EQUAL},
        {"exact some vs empty handle", some.exactRelation(e2), REL_SUPERSET},
        {"empty vs matrix", none.relation(interval(1, 2).getDBM(), 2), REL_SUBSET},
        {"exact empty vs matrix", none.exactRelation(interval(1, 2).getDBM(), 2), REL_SUBSET},
        {"dims, both empty", none.relation(none3), REL_DIFFERENT},
        {"exact dims, both empty", none.exactRelation(none3), REL_DIFFERENT},
        {"dims, empty handle", none.relation(e3), REL_DIFFERENT},
        {"exact dims, empty handle", none.exactRelation(e3), REL_DIFFERENT},
        {"dims, matrix", some.relation(initDBM(3).data(), 3), REL_DIFFERENT},
        {"exact dims, matrix", some.exactRelation(initDBM(3).data(), 3), REL_DIFFERENT},
        {"same record", some.relation(fed_t(some)), REL_EQUAL},
    };
    // The label is printed on failure, since the loop would otherwise not tell which row went
    // wrong.
    for (const Case& c : cases) EXPECT_EQ(c.got, c.want) << c.what;

    // The inclusion operators and the matrix forms must agree with the table: the empty federation
    // is inside any zone and holds no non-empty one.
    EXPECT_TRUE(none <= interval(1, 2));
    EXPECT_FALSE(some <= e2);
    EXPECT_TRUE(some >= e2);
    EXPECT_FALSE(none >= interval(1, 2));
    EXPECT_TRUE(none.le(interval(1, 2).getDBM(), 2));
    EXPECT_FALSE(none.isSupersetEq(interval(1, 2).getDBM(), 2));
}

TEST(FedRelation, IntersectsAndContains) {
    // The set is [0, 2] with (5, 7]; the open end at 5 is what the boundary cases below rely on.
    fed_t F = fedOf({interval(0, 2), interval(5, 7, true, false)});
    fed_t none(2);
    // Operands sharing a record are answered without comparing DBMs, but an empty federation must
    // still not meet itself.
    EXPECT_TRUE(F.intersects(F));
    EXPECT_FALSE(none.intersects(none));
    EXPECT_FALSE(F.intersects(none));
    EXPECT_FALSE(F.intersects(dbm_t(2)));
    EXPECT_FALSE(dbm_t(2).intersects(F));
    EXPECT_FALSE(interval(1, 2).intersects(none));
    EXPECT_FALSE(F.intersects(interval(3, 5)));  // 5 itself is not in (5, 7]
    EXPECT_TRUE(F.intersects(interval(3, 6)));

    // The closed ends 0, 2 and 7 are in, the open end 5 is out and 8 lies beyond. The integer and
    // the real form must agree on each of them.
    struct Case {
        int32_t x;
        double r;
        bool in;
    } cases[] = {{0, 0.0, true}, {2, 2.0, true}, {5, 5.0, false}, {7, 7.0, true}, {8, 8.0, false}};
    for (const Case& c : cases) {
        // Entry 0 is the reference clock and stays 0; the value under test is clock 1.
        int32_t ip[2] = {0, c.x};
        double rp[2] = {0.0, c.r};
        EXPECT_EQ(F.contains(ip, 2), c.in) << c.x;
        EXPECT_EQ(F.contains(rp, 2), c.in) << c.r;
    }
    // A point between integers, just inside the open end, can be given to the real form alone.
    double between[2] = {0.0, 5.5};
    EXPECT_TRUE(F.contains(between, 2));
    EXPECT_FALSE(none.contains(between, 2));
}

TEST(FedRelation, MembershipAndShapeQueries) {
    // The second argument -1 leaves b without an upper bound, so b is [4, oo).
    dbm_t a = interval(0, 2), b = interval(4, -1);
    fed_t F = fedOf({a, b});
    fed_t none(2);

    EXPECT_TRUE(F.has(interval(0, 2)));  // an equal DBM in another record
    EXPECT_TRUE(F.has(interval(0, 2).getDBM(), 2));
    EXPECT_FALSE(F.has(interval(0, 3)));
    // An empty handle is a member even of a federation without DBMs, provided that the dimension
    // matches.
    EXPECT_TRUE(none.has(dbm_t(2)));
    EXPECT_FALSE(none.has(dbm_t(3)));
    EXPECT_FALSE(F.has(initDBM(3).data(), 3));
    // F was built from the handle a, so they share a record. A fresh [0, 2] is equal in value but
    // has its own record.
    EXPECT_TRUE(F.hasSame(a));
    EXPECT_FALSE(F.hasSame(interval(0, 2)));

    // One DBM decides each answer for F: b makes it unbounded and a holds the zero point.
    EXPECT_TRUE(F.isUnbounded());
    EXPECT_FALSE(fedOf({a}).isUnbounded());
    EXPECT_TRUE(F.hasZero());
    EXPECT_FALSE(fedOf({b}).hasZero());
    EXPECT_FALSE(none.isUnbounded() || none.hasZero());

    // satisfies: x1 - x0 < 4 meets [0, 2]; x0 - x1 <= -4 (x1 >= 4) meets
    // [4, oo) on its boundary only.
    fed_t right = fedOf({b});
    // Cell (0, 1) of [4, oo) is itself <= -4, so the bound is met by the whole zone.
    EXPECT_TRUE(right.satisfies(0, 1, encb_make(-4, false)));
    EXPECT_FALSE(right.satisfies(1, 0, encb_make(4, true)));
    EXPECT_TRUE(right.satisfies(1, 0, encb_make(4, false)));
    // Here the DBM [0, 2] meets x1 < 4, although [4, oo) does not.
    EXPECT_TRUE(F.satisfies(1, 0, encb_make(4, true)));
    // Without a DBM there is no point to meet even the infinite bound.
    EXPECT_FALSE(none.satisfies(1, 0, ENCB_INF));

    // The infinite bound tightens nothing, x1 <= 1 cuts [0, 2], and x1 <= 2 merely repeats the
    // upper bound of [0, 2], so it does not count.
    EXPECT_FALSE(F.isConstrainedBy(1, 0, ENCB_INF));
    EXPECT_TRUE(F.isConstrainedBy(1, 0, encb_make(1, false)));
    EXPECT_FALSE(fedOf({a}).isConstrainedBy(1, 0, encb_make(2, false)));
}

TEST(FedRelation, RemoveIncludedIn) {
    std::mt19937 rng(5);
    GridCase c{3, 3, false, 8};
    for (int trial = 0; trial < 40; ++trial) {
        fed_t F = randomFedOf(rng, c, 1 + rng() % 4);
        fed_t other = (trial % 2 == 0) ? randomFedOf(rng, c, 1 + rng() % 3) : recut(F, randomZone(rng, c));
        // Adding a DBM of F to other guarantees trials in which at least one DBM must go.
        if (trial % 5 == 0) other.append(fdbm_t::create(*F.begin(), nullptr));
        // This second holder shares F's record, so the removal has to work on a private copy.
        fed_t before = F;
        uint32_t n0 = F.size();
        std::vector<dbm_t> kept;
        // The expected result goes DBM by DBM: p goes if a single q includes it, and stays if
        // several cover it only together.
        for (const dbm_t& p : F) {
            bool included = false;
            for (const dbm_t& q : other) included = included || p <= q;
            if (!included) kept.push_back(p);
        }
        F.removeIncludedIn(other);
        EXPECT_TRUE(F.OK());
        ASSERT_EQ(F.size(), kept.size());
        // The survivors must be the same records, not equal copies; with the size check above,
        // nothing else can remain.
        for (const dbm_t& p : kept) EXPECT_TRUE(F.hasSame(p));
        EXPECT_EQ(before.size(), n0);  // the holder of the old record saw nothing
    }

    fed_t F = fedOf({interval(0, 2), interval(3, 4)});
    fed_t alias = F;
    // The argument shares F's record, so F must end empty while alias keeps its two DBMs.
    F.removeIncludedIn(alias);
    EXPECT_TRUE(F.isEmpty());
    EXPECT_EQ(alias.size(), 2u);
    alias.removeIncludedIn(fed_t(2));
    EXPECT_EQ(alias.size(), 2u);
}
