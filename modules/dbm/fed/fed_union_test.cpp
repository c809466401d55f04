// Filtering unions: inclusion filters between lists, operator|=, unionWith,
// getBounded and getUnbounded.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "dbm/fed/fed.h"
#include "dbm/fed/fed_test_support.h"

using namespace dbm;
using kelvo_test::dbmsOf;
using kelvo_test::fedOf;
using kelvo_test::fedPoints;
using kelvo_test::nodeCount;
using kelvo_test::randomFed;
using kelvo_test::notation::dbmZone;
using kelvo_test::notation::interval;

namespace {

// Returns: whether no DBM of a is included in a DBM of b (other than itself
// when a and b are the same list).
bool noneIncluded(const std::vector<dbm_t>& a, const std::vector<dbm_t>& b, bool sameList) {
    for (size_t i = 0; i < a.size(); ++i)
        for (size_t j = 0; j < b.size(); ++j) {
            if (sameList && i == j) continue;
            if (a[i] <= b[j]) return false;
        }
    return true;
}

// Returns: whether some node of f holds d's very record.
bool holds(const fed_t& f, const dbm_t& d) {
    for (const dbm_t& e : f)
        if (e.getWord() == d.getWord()) return true;
    return false;
}

std::vector<bool> unionOf(std::vector<bool> a, const std::vector<bool>& b) {
    for (size_t k = 0; k < a.size(); ++k) a[k] = a[k] || b[k];
    return a;
}

}  // namespace

TEST(FedUnion, RemoveIncludedKeepsTheUnionAndNoIncludedPairs) {
    std::mt19937 rng(41);
    for (uint32_t dim = 2; dim <= 4; ++dim) {
        for (int round = 0; round < 15; ++round) {
            fed_t a = randomFed(rng, dim, rng() % 5, 3), b = randomFed(rng, dim, rng() % 5, 3);
            if (round % 4 == 0 && !a.isEmpty())  // an equal DBM in both lists
                b.append(fdbm_t::create(dbm_t(a.begin()->getDBM(), dim), nullptr));
            const std::vector<bool> before = unionOf(fedPoints(a), fedPoints(b));
            a.ifed()->dbmList.removeIncluded(b.ifed()->dbmList);
            EXPECT_EQ(unionOf(fedPoints(a), fedPoints(b)), before);
            EXPECT_TRUE(noneIncluded(dbmsOf(a), dbmsOf(b), false));
            EXPECT_TRUE(noneIncluded(dbmsOf(b), dbmsOf(a), false));
            EXPECT_TRUE(a.OK() && b.OK());
            EXPECT_EQ(a.size(), nodeCount(a));
            EXPECT_EQ(b.size(), nodeCount(b));
        }
    }
    // Of two equal DBMs the one in the other list survives.
    dbm_t x = interval(1, 3);
    fed_t a = fedOf({x}), b = fedOf({interval(1, 3)});
    const uintptr_t survivor = b.begin()->getWord();
    a.ifed()->dbmList.removeIncluded(b.ifed()->dbmList);
    EXPECT_TRUE(a.isEmpty());
    ASSERT_EQ(b.size(), 1u);
    EXPECT_EQ(b.begin()->getWord(), survivor);
}

// A union by operator|= (of each operand kind) never holds a DBM included
// in another and covers exactly the points of all operands.
TEST(FedUnion, FilteringUnionNeverKeepsAnIncludedDBM) {
    std::mt19937 rng(42);
    for (uint32_t dim = 2; dim <= 4; ++dim) {
        for (int kind = 0; kind < 3; ++kind) {
            fed_t u(dim);
            std::vector<bool> expect = fedPoints(u);
            for (int step = 0; step < 12; ++step) {
                // An operand federation free of included DBMs: an empty u takes
                // it as it is.
                fed_t add(dim);
                for (int k = 0; k < (kind == 2 ? 2 : 1); ++k) add |= *randomFed(rng, dim, 1, 3).begin();
                if (step % 5 == 4 && !u.isEmpty())  // re-add an equal DBM
                    add = fed_t(dbm_t(u.begin()->getDBM(), dim));
                expect = unionOf(expect, fedPoints(add));
                fed_t other = u;
                if (kind == 0)
                    u |= *add.begin();
                else if (kind == 1)
                    u |= add.begin()->getDBM();
                else
                    u |= add;
                ASSERT_EQ(fedPoints(u), expect) << dim << " " << kind << " " << step;
                EXPECT_TRUE(noneIncluded(dbmsOf(u), dbmsOf(u), true));
                EXPECT_TRUE(u.OK());
                EXPECT_EQ(u.size(), nodeCount(u));
            }
        }
    }
}

TEST(FedUnion, FilteringUnionCases) {
    const dbm_t a = interval(0, 2), b = interval(4, 6), inA = interval(1, 2);
    // An equal DBM replaces the old one in front; size unchanged.
    fed_t f = fedOf({b, a});
    dbm_t equal = interval(4, 6);
    f |= equal;
    ASSERT_EQ(f.size(), 2u);
    EXPECT_EQ(f.begin()->getWord(), equal.getWord());

    // A DBM strictly included in one of them: the same DBMs, private record.
    fed_t g = fedOf({b, a}), shared = g;
    g |= inA;
    EXPECT_NE(g.ifed(), shared.ifed());
    EXPECT_EQ(g.size(), 2u);
    EXPECT_FALSE(holds(g, inA));

    // An empty federation shares the other's record; empty operands change
    // nothing.
    fed_t e(2), full = fedOf({b, a});
    e |= full;
    EXPECT_EQ(e.ifed(), full.ifed());
    fed_t h = fedOf({a});
    ifed_t* rec = h.ifed();
    h |= fed_t(2);
    h |= dbm_t(2);
    h |= h;
    EXPECT_EQ(h.ifed(), rec);
    EXPECT_EQ(h.size(), 1u);

    // A DBM that includes several: they go, it comes in.
    fed_t k = fedOf({b, interval(2, 3), interval(0, 1)});
    k |= interval(0, 3);
    EXPECT_EQ(k.size(), 2u);
}

// The argument's node is removed on the way (it equals the argument); the
// argument must still be what is added back, not the released node's handle.
TEST(FedUnion, UnionWithADBMOfItsOwnListKeepsThatDBM) {
    const dbm_t a = interval(0, 2), b = interval(4, 6);
    fed_t self = fedOf({b, a});
    self |= *self.begin();
    EXPECT_EQ(self.size(), 2u);
    EXPECT_TRUE(self.OK());
    EXPECT_TRUE(holds(self, a) && holds(self, b));
    self |= self.begin()->getDBM();
    EXPECT_EQ(self.size(), 2u);
    EXPECT_TRUE(self.OK());
    EXPECT_EQ(kelvo_test::fedPoints(self), kelvo_test::fedPoints(fedOf({b, a})));
}

TEST(FedUnion, RemoveIncludedInAMatrix) {
    const dbm_t a = interval(0, 2), b = interval(4, 6), c = interval(1, 5);
    fed_t f = fedOf({c, b, a});
    // Equal to one DBM: that one goes, true.
    EXPECT_TRUE(f.removeIncludedIn(c.getDBM(), 2));
    EXPECT_EQ(f.size(), 2u);
    // Strictly inside one DBM: false, nothing removed.
    fed_t g = fedOf({b, a});
    EXPECT_FALSE(g.removeIncludedIn(interval(1, 2).getDBM(), 2));
    EXPECT_EQ(g.size(), 2u);
    // Including everything: all go.
    EXPECT_TRUE(g.removeIncludedIn(interval(0, 9).getDBM(), 2));
    EXPECT_TRUE(g.isEmpty());
}

TEST(FedUnion, UnionWithMovesTheFilteredArgument) {
    const dbm_t a = interval(0, 1), b = interval(2, 3), c = interval(5, 6);
    fed_t f = fedOf({b, a});
    dbm_t b2 = interval(2, 3);
    fed_t g = fedOf({c, b2});
    f.unionWith(g);
    EXPECT_EQ(f.size(), 3u);
    EXPECT_TRUE(g.isEmpty());
    EXPECT_EQ(g.getDimension(), 2u);
    EXPECT_TRUE(holds(f, b2));  // the argument's copy survives
    EXPECT_FALSE(holds(f, b));
    EXPECT_TRUE(f.OK());

    // An empty argument changes and copies nothing, even when shared.
    fed_t s = fedOf({a}), s2 = s, none(2);
    s.unionWith(none);
    EXPECT_EQ(s.ifed(), s2.ifed());

    // The handle itself as the argument: nothing changes.
    s.unionWith(s);
    EXPECT_EQ(s.size(), 1u);

    // Two handles of one record: one copy of each DBM is left.
    fed_t p = fedOf({b, a}), q = p;
    p.unionWith(q);
    EXPECT_EQ(p.size(), 2u);
    EXPECT_TRUE(q.isEmpty());

    // Reduced operands give a reduced union with the union's points.
    std::mt19937 rng(43);
    for (int round = 0; round < 10; ++round) {
        fed_t x(3), y(3);
        for (int k = 0; k < 4; ++k) {
            x |= *randomFed(rng, 3, 1, 3).begin();
            y |= *randomFed(rng, 3, 1, 3).begin();
        }
        const std::vector<bool> expect = unionOf(fedPoints(x), fedPoints(y));
        x.unionWith(y);
        EXPECT_EQ(fedPoints(x), expect);
        EXPECT_TRUE(noneIncluded(dbmsOf(x), dbmsOf(x), true));
        EXPECT_EQ(x.size(), nodeCount(x));
    }
}

TEST(FedUnion, BoundedAndUnboundedParts) {
    const dbm_t a = interval(0, 2), b = interval(1, 2);
    const dbm_t open = dbmZone(2, {constraint_make(0, 1, encb_make(-3, false))});  // x1 >= 3
    fed_t f = fedOf({open, b, a});
    fed_t bounded = f.getBounded(), unbounded = f.getUnbounded();
    EXPECT_EQ(bounded.size(), 1u);  // b is included in a and filtered out
    EXPECT_TRUE(holds(bounded, a));
    ASSERT_EQ(unbounded.size(), 1u);
    EXPECT_TRUE(holds(unbounded, open));
    EXPECT_EQ(f.size(), 3u);

    fed_t none = fedOf({a}).getUnbounded();
    EXPECT_TRUE(none.isEmpty());
    EXPECT_EQ(none.getDimension(), 2u);
}
