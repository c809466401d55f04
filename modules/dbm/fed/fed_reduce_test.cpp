// Reductions: every one keeps the set of valuations (grid oracle), never grows
// the list, works on a shared record in place; and the cases that show what
// each of them merges and what it must leave alone.
#include <gtest/gtest.h>

#include <functional>
#include <initializer_list>
#include <random>
#include <string>
#include <vector>

#include "dbm/fed/fed.h"
#include "dbm/fed/fed_test_support.h"
#include "dbm/relation.h"
#include "dbm/test_oracle.h"

using dbm::dbm_t;
using dbm::fdbm_t;
using dbm::fed_t;
using namespace kelvo_test;
using namespace kelvo_test::notation;

namespace {

// The box lo <= x1 <= hi1, lo2 <= x2 <= hi2 in dimension 3.
dbm_t box(int32_t lo1, int32_t hi1, int32_t lo2, int32_t hi2) {
    return dbmZone(3, {le(1, 0, hi1), le(0, 1, -lo1), le(2, 0, hi2), le(0, 2, -lo2)});
}

void mergeReduce(fed_t& f, uint32_t skip = 0, int level = 0) {
    f.ifed()->dbmList.mergeReduce(f.getDimension(), skip, level);
}

// Restores the global merge heuristic when a test ends.
struct RestrictedMergeGuard {
    ~RestrictedMergeGuard() { fed_t::heuristicMergeReduce(true); }
};

// Whether some DBM of f is included (cell-wise) in another DBM of f.
bool hasIncludedPair(const fed_t& f) {
    std::vector<dbm_t> v = dbmsOf(f);
    uint32_t dim = f.getDimension();
    for (size_t a = 0; a < v.size(); ++a)
        for (size_t b = 0; b < v.size(); ++b)
            if (a != b && dbm_isSubsetEq(v[a].getDBM(), v[b].getDBM(), dim)) return true;
    return false;
}

// Whether some DBM of f is covered by the union of the others.
bool hasCoveredDBM(const fed_t& f) {
    std::vector<dbm_t> v = dbmsOf(f);
    for (size_t a = 0; a < v.size() && v.size() > 1; ++a) {
        std::vector<dbm_t> others;
        for (size_t b = 0; b < v.size(); ++b)
            if (b != a) others.push_back(v[b]);
        if (v[a].isSubtractionEmpty(fedOf(others, f.getDimension()))) return true;
    }
    return false;
}

// A random federation of the case whose DBMs overlap, include one another,
// repeat, and come from cutting zones apart, so that every reduction has work.
fed_t messyFed(std::mt19937& rng, const GridCase& c) {
    fed_t f = randomFedOf(rng, c, 1 + rng() % 4);
    switch (rng() % 4) {
    case 0: f = recut(f, randomZone(rng, c)); break;
    case 1: {
        dbm_t hull(c.dim);
        hull += f;
        fed_t pieces(hull);
        pieces -= randomZone(rng, c);
        pieces -= randomZone(rng, c);
        f = recut(pieces, randomZone(rng, c));
        break;
    }
    case 2: f.append(fdbm_t::create(*f.begin(), nullptr)); break;
    default: break;
    }
    return f;
}

struct Reduction {
    std::string name;
    std::function<void(fed_t&)> run;
    std::function<bool(const fed_t&)> leftBehind;  // a fault the result must not show, or null
};

std::vector<Reduction> reductions() {
    auto onList = [](std::function<void(dbm::dbmlist_t&, uint32_t)> op) {
        return [op](fed_t& f) { op(f.ifed()->dbmList, f.getDimension()); };
    };
    return {
        {"reduce", onList([](dbm::dbmlist_t& l, uint32_t d) { l.reduce(d); }), hasIncludedPair},
        {"mergeReduce", onList([](dbm::dbmlist_t& l, uint32_t d) { l.mergeReduce(d); }), hasIncludedPair},
        {"mergeReduce skip 2", onList([](dbm::dbmlist_t& l, uint32_t d) { l.mergeReduce(d, 2); }), nullptr},
        {"mergeReduce level 1", onList([](dbm::dbmlist_t& l, uint32_t d) { l.mergeReduce(d, 0, 1); }),
         hasIncludedPair},
        {"mergeReduce level 2", onList([](dbm::dbmlist_t& l, uint32_t d) { l.mergeReduce(d, 0, 2); }),
         hasIncludedPair},
        {"mergeReduce unrestricted",
         [](fed_t& f) {
             RestrictedMergeGuard guard;
             fed_t::heuristicMergeReduce(false);
             mergeReduce(f);
         },
         hasIncludedPair},
        // The class-layer form the bindings call: the whole list at level 0.
        {"fed_t::mergeReduce", [](fed_t& f) { EXPECT_EQ(&f.mergeReduce(), &f); }, hasIncludedPair},
        {"expensiveReduce", [](fed_t& f) { f.expensiveReduce(); }, hasCoveredDBM},
        {"convexReduce", [](fed_t& f) { f.convexReduce(); }, nullptr},
        {"expensiveConvexReduce", [](fed_t& f) { f.expensiveConvexReduce(); }, nullptr},
        {"partitionReduce", [](fed_t& f) { f.partitionReduce(); }, nullptr},
    };
}

}  // namespace

TEST(FedReduce, EveryReductionKeepsTheValuationsOfEveryHolder) {
    std::mt19937 rng(20081);
    for (const GridCase& c : gridCases()) {
        std::vector<Point> grid = gridOf(c);
        for (const Reduction& r : reductions()) {
            SCOPED_TRACE(r.name + " dim " + std::to_string(c.dim));
            for (int trial = 0; trial < 25; ++trial) {
                fed_t f = messyFed(rng, c);
                fed_t other = f;  // shares the record
                const std::vector<bool> before = pointsOf(f, grid);
                const uint32_t n = f.size();
                r.run(f);
                ASSERT_TRUE(f.OK());
                EXPECT_EQ(f.size(), nodeCount(f));
                EXPECT_LE(f.size(), n);
                EXPECT_EQ(f.isEmpty(), n == 0);
                for (const dbm_t& d : f) EXPECT_TRUE(d.OK());
                EXPECT_EQ(pointsOf(f, grid), before);
                // Worked in place: the other holder sees the same list.
                EXPECT_EQ(other.ifed(), f.ifed());
                EXPECT_EQ(pointsOf(other, grid), before);
                if (r.leftBehind) {
                    EXPECT_FALSE(r.leftBehind(f));
                }
            }
        }
    }
}

TEST(FedReduce, ReduceDropsIncludedAndKeepsTheFirstOfEqualDBMs) {
    dbm_t a = interval(0, 3), aCopy = interval(0, 3), b = interval(0, 5), c = interval(4, 6);
    fed_t equal = fedOf({a, aCopy});
    equal.ifed()->dbmList.reduce(2);
    ASSERT_EQ(equal.size(), 1u);
    EXPECT_EQ(equal.begin()->getWord(), a.getWord());

    for (fed_t f : {fedOf({a, b, c}), fedOf({b, a, c}), fedOf({c, a, b})}) {
        f.ifed()->dbmList.reduce(2);
        EXPECT_EQ(f.size(), 2u);
        EXPECT_TRUE(f.has(b));
        EXPECT_TRUE(f.has(c));
        EXPECT_FALSE(f.has(a));
    }
}

TEST(FedReduce, MergeReduceJoinsTouchingIntervalsOnly) {
    struct Case {
        const char* what;
        dbm_t a, b;
        uint32_t size;  // after the reduction
    };
    const Case cases[] = {
        {"x<=3, 3<=x<=5", interval(0, 3), interval(3, 5), 1},
        {"x<=3, x>3", interval(0, 3), interval(3, -1, true), 1},
        {"x<3, 3<=x", interval(0, 3, false, true), interval(3, 5), 1},
        {"x<3, x>3 (a point missing)", interval(0, 3, false, true), interval(3, 5, true), 2},
        {"x<=3, x>=4 (a gap)", interval(0, 3), interval(4, 5), 2},
        {"x<=3 inside x<=5", interval(0, 3), interval(0, 5), 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fed_t f = fedOf({c.a, c.b});
        std::vector<bool> before = fedPoints(f, 0, 8);
        mergeReduce(f);
        EXPECT_EQ(f.size(), c.size);
        EXPECT_EQ(fedPoints(f, 0, 8), before);
    }
    fed_t f = fedOf({interval(0, 3), interval(3, 5)});
    f.mergeReduce();
    EXPECT_TRUE(f.has(interval(0, 5)));
}

// Two zones of dimension 4 whose union is convex but that share an equal pair
// of cells only in the row of x1: 0 <= x1 <= 1 in both, and the triangle
// 0 <= x3 <= x2 cut at x2 = 1.
TEST(FedReduce, MergeLevelsAndTheRestrictedHeuristic) {
    RestrictedMergeGuard guard;
    const dbm_t low = dbmZone(4, {le(1, 0, 1), le(2, 0, 1), le(3, 2, 0)});
    const dbm_t high = dbmZone(4, {le(1, 0, 1), le(2, 0, 2), le(0, 2, -1), le(3, 2, 0)});
    const dbm_t whole = dbmZone(4, {le(1, 0, 1), le(2, 0, 2), le(3, 2, 0)});
    struct Case {
        bool restricted;
        int level;
        uint32_t size;
    };
    for (const Case& c : {Case{true, 0, 2}, Case{true, 1, 1}, Case{true, 2, 1}, Case{false, 0, 1}}) {
        SCOPED_TRACE("restricted " + std::to_string(c.restricted) + " level " + std::to_string(c.level));
        fed_t::heuristicMergeReduce(c.restricted);
        EXPECT_EQ(dbm::restricted_merge, c.restricted);
        fed_t f = fedOf({low, high});
        mergeReduce(f, 0, c.level);
        ASSERT_EQ(f.size(), c.size);
        if (c.size == 1) {
            EXPECT_TRUE(f.has(whole));
        }
    }
}

TEST(FedReduce, MergeNeedsAnExactHullOrTheOtherDBMs) {
    // The unit square and the triangle under x2 = x1 - 1 share the bounds of
    // x2, but their hull holds (1.5, 1), which neither holds.
    const dbm_t square = box(0, 1, 0, 1);
    const dbm_t triangle = dbmZone(3, {le(0, 1, -1), le(1, 0, 2), le(2, 1, -1)});
    fed_t f = fedOf({square, triangle});
    mergeReduce(f, 0, 0);
    EXPECT_EQ(f.size(), 2u);
    mergeReduce(f, 0, 2);
    EXPECT_EQ(f.size(), 2u);

    // The segment x2 = 2 (0 <= x1 <= 4) and the part of the box [0, 4] x [0, 2]
    // under the diagonal share the bounds of x1; their hull, the box, also
    // holds 0 <= x1 < x2 < 2. A box that holds that piece whole lets level 1
    // merge them; two boxes that cover it only together need level 2. No
    // other pair shares an equal pair of cells.
    const dbm_t segment = dbmZone(3, {le(2, 0, 2), le(0, 2, -2), le(1, 0, 4)});
    const dbm_t under = dbmZone(3, {le(2, 1, 0), le(1, 0, 4), le(2, 0, 2)});
    const dbm_t whole = box(0, 4, 0, 2);
    struct Case {
        const char* what;
        std::vector<dbm_t> dbms;
        uint32_t size[3];  // after the reduction at levels 0, 1, 2
    };
    const Case cases[] = {
        {"one box covers", {segment, under, box(0, 2, 0, 3)}, {3, 2, 2}},
        {"two boxes cover", {segment, under, box(0, 1, 0, 3), box(1, 2, 1, 3)}, {4, 4, 3}},
    };
    for (const Case& c : cases) {
        for (int level : {0, 1, 2}) {
            SCOPED_TRACE(std::string(c.what) + " level " + std::to_string(level));
            fed_t g = fedOf(c.dbms, 3);
            std::vector<bool> before = fedPoints(g, 0, 5);
            mergeReduce(g, 0, level);
            EXPECT_EQ(fedPoints(g, 0, 5), before);
            EXPECT_EQ(g.size(), c.size[level]);
            EXPECT_EQ(g.has(whole), level > 0 && c.size[level] < c.dbms.size());
        }
    }
}

TEST(FedReduce, MergeReduceSkipMakesOnlyTheLaterDBMsCandidates) {
    // Two old pieces that would merge, and one new DBM elsewhere: with skip 2
    // the old pair is never looked at as a pair.
    fed_t f = fedOf({interval(0, 1), interval(1, 2), interval(5, 6)});
    mergeReduce(f, 2);
    EXPECT_EQ(f.size(), 3u);
    mergeReduce(f, 0);
    EXPECT_EQ(f.size(), 2u);

    // A new DBM including an old one removes it; one included in an old one goes.
    fed_t g = fedOf({interval(0, 1), interval(3, 4), interval(0, 2), interval(3, 3)});
    mergeReduce(g, 2);
    EXPECT_EQ(g.size(), 2u);
    EXPECT_TRUE(g.has(interval(0, 2)));
    EXPECT_TRUE(g.has(interval(3, 4)));

    // A skip past the end changes nothing.
    fed_t h = fedOf({interval(0, 1), interval(1, 2)});
    mergeReduce(h, 5);
    EXPECT_EQ(h.size(), 2u);
}

TEST(FedReduce, ExpensiveReduceDropsWhatTheOthersCoverTogether) {
    fed_t f = fedOf({interval(0, 2), interval(1, 4), interval(0, 4)});
    f.expensiveReduce();
    ASSERT_EQ(f.size(), 1u);
    EXPECT_TRUE(f.has(interval(0, 4)));

    // The middle DBM is covered only by its two neighbours together; the
    // neighbours themselves are left as they are, never merged.
    fed_t g = fedOf({interval(0, 2), interval(1, 3), interval(2, 4)});
    g.expensiveReduce();
    EXPECT_EQ(g.size(), 2u);
    EXPECT_TRUE(g.has(interval(0, 2)));
    EXPECT_TRUE(g.has(interval(2, 4)));

    // In dimension 3: a box covered by two overlapping boxes.
    fed_t h = fedOf({box(1, 3, 0, 2), box(0, 2, 0, 2), box(2, 4, 0, 2)});
    h.expensiveReduce();
    EXPECT_EQ(h.size(), 2u);
    EXPECT_FALSE(h.has(box(1, 3, 0, 2)));
}

// The 3 x 3 square cut in a pinwheel: four 2 x 1 blocks around a unit centre.
// No two of them have a convex union.
std::vector<dbm_t> pinwheel(int32_t shift) {
    const int32_t s = shift;
    return {box(s + 0, s + 2, 0, 1), box(s + 2, s + 3, 0, 2), box(s + 1, s + 3, 2, 3), box(s + 0, s + 1, 1, 3),
            box(s + 1, s + 2, 1, 2)};
}

TEST(FedReduce, ConvexReductionsJoinGroupsThatNoPairJoins) {
    fed_t merged = fedOf(pinwheel(0), 3);
    mergeReduce(merged, 0, 2);
    EXPECT_EQ(merged.size(), 5u);

    const dbm_t square = box(0, 3, 0, 3);
    for (const char* which : {"convex", "expensiveConvex", "partition"}) {
        SCOPED_TRACE(which);
        fed_t f = fedOf(pinwheel(0), 3);
        std::string w = which;
        if (w == "convex") f.convexReduce();
        if (w == "expensiveConvex") f.expensiveConvexReduce();
        if (w == "partition") f.partitionReduce();
        ASSERT_EQ(f.size(), 1u);
        EXPECT_TRUE(f.has(square));
    }

    // Two pinwheels far apart: the partition reduction treats them apart.
    std::vector<dbm_t> two = pinwheel(0), far = pinwheel(10);
    two.insert(two.begin() + 2, far.begin(), far.end());
    fed_t f = fedOf(two, 3);
    f.partitionReduce();
    ASSERT_EQ(f.size(), 2u);
    EXPECT_TRUE(f.has(square));
    EXPECT_TRUE(f.has(box(10, 13, 0, 3)));
}

TEST(FedReduce, ConvexReductionsLeaveAFederationWithAHoleAlone) {
    // A frame around the unit hole (1, 2) x (1, 2) in the 3 x 3 square:
    // the hull is not covered, and the cut into four blocks is already small.
    std::vector<dbm_t> frame = pinwheel(0);
    frame.pop_back();
    for (const char* which : {"convex", "expensiveConvex", "partition"}) {
        SCOPED_TRACE(which);
        fed_t f = fedOf(frame, 3);
        std::vector<bool> before = fedPoints(f, 0, 4);
        std::string w = which;
        if (w == "convex") f.convexReduce();
        if (w == "expensiveConvex") f.expensiveConvexReduce();
        if (w == "partition") f.partitionReduce();
        EXPECT_EQ(fedPoints(f, 0, 4), before);
        EXPECT_EQ(f.size(), 4u);
    }

    // Two intervals with a gap: the hull minus the gap is those two again.
    fed_t g = fedOf({interval(0, 1), interval(2, 3)});
    g.expensiveConvexReduce();
    EXPECT_EQ(g.size(), 2u);
}

TEST(FedReduce, SmallFederationsAreLeftAsTheyAre) {
    const dbm_t a = box(0, 1, 0, 1);
    for (const char* which : {"convex", "expensiveConvex", "partition", "expensive", "merge", "reduce"}) {
        SCOPED_TRACE(which);
        for (uint32_t n : {0u, 1u}) {
            fed_t f = n == 0 ? fed_t(3) : fed_t(a);
            fed_t other = f;
            std::string w = which;
            if (w == "convex") f.convexReduce();
            if (w == "expensiveConvex") f.expensiveConvexReduce();
            if (w == "partition") f.partitionReduce();
            if (w == "expensive") f.expensiveReduce();
            if (w == "merge") mergeReduce(f);
            if (w == "reduce") f.ifed()->dbmList.reduce(3);
            EXPECT_EQ(f.ifed(), other.ifed());
            EXPECT_EQ(f.size(), n);
            if (n == 1) {
                EXPECT_EQ(f.begin()->getWord(), a.getWord());
            }
        }
    }
    // The reductions return the federation for chaining.
    fed_t f(a);
    EXPECT_EQ(&f.convexReduce().expensiveReduce().partitionReduce().expensiveConvexReduce(), &f);
}

TEST(FedReduce, DimensionOneFederationsReduceToOneDBM) {
    Matrix m = initDBM(1);
    fed_t f = fedOf({dbm_t(m.data(), 1), dbm_t(m.data(), 1), dbm_t(m.data(), 1)});
    fed_t g = fedOf({dbm_t(m.data(), 1), dbm_t(m.data(), 1)});
    mergeReduce(f);
    EXPECT_EQ(f.size(), 1u);
    g.ifed()->dbmList.reduce(1);
    EXPECT_EQ(g.size(), 1u);
    fed_t k = fedOf({dbm_t(m.data(), 1), dbm_t(m.data(), 1), dbm_t(m.data(), 1)});
    k.convexReduce();
    EXPECT_EQ(k.size(), 1u);
    fed_t p = fedOf({dbm_t(m.data(), 1), dbm_t(m.data(), 1), dbm_t(m.data(), 1)});
    p.partitionReduce();
    EXPECT_EQ(p.size(), 1u);
}
