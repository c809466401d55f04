// Federation subtraction: the cutting step, every operand kind of -=, the
// static subtractions, subtractDown and the emptiness tests, against the grid
// oracle on random small federations.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <random>
#include <vector>

#include "base/bitstring.h"
#include "dbm/closure.h"
#include "dbm/fed/fed.h"
#include "dbm/fed/fed_test_support.h"
#include "dbm/fed/internal/subtract.h"
#include "dbm/gen.h"
#include "dbm/intersection.h"
#include "dbm/mingraph.h"
#include "dbm/relation.h"
#include "dbm/test_oracle.h"

using dbm::dbm_t;
using dbm::dbmlist_t;
using dbm::fdbm_t;
using dbm::fed_t;
using namespace kelvo_test;
using kelvo_test::notation::dbmZone;
using kelvo_test::notation::interval;
using kelvo_test::notation::le;
using kelvo_test::notation::lt;

namespace {

// Checks the pieces of one cut: closed, non-empty, pairwise disjoint, at most
// count of them, and together exactly M - S on the grid.
void expectTiling(const dbmlist_t& pieces, const dbm_t& M, const dbm_t& S, uint32_t count,
                  const std::vector<Point>& grid) {
    uint32_t dim = M.getDimension();
    std::vector<const fdbm_t*> nodes;
    for (const fdbm_t* n = pieces.head; n != nullptr; n = n->next) nodes.push_back(n);
    ASSERT_EQ(nodes.size(), pieces.size);
    EXPECT_LE(pieces.size, count);
    for (size_t a = 0; a < nodes.size(); ++a) {
        const dbm_t& p = nodes[a]->dbmt;
        ASSERT_FALSE(p.isEmpty());
        EXPECT_TRUE(p.OK());
        EXPECT_TRUE(dbm_isClosed(p.getDBM(), dim));
        EXPECT_FALSE(dbm_isEmpty(p.getDBM(), dim));
        for (size_t b = a + 1; b < nodes.size(); ++b)
            EXPECT_FALSE(dbm_haveIntersection(p.getDBM(), nodes[b]->dbmt.getDBM(), dim));
    }
    for (const Point& pt : grid) {
        bool inPieces = false;
        for (const fdbm_t* n : nodes) inPieces = inPieces || inZone(n->dbmt, pt);
        ASSERT_EQ(inPieces, inZone(M, pt) && !inZone(S, pt));
    }
}

}  // namespace

TEST(InternSubtract, PiecesTileTheDifference) {
    std::mt19937 rng(20261222);
    for (const GridCase& c : gridCases()) {
        SCOPED_TRACE(c.dim);
        std::vector<Point> grid = gridOf(c);
        uint32_t nbWords = bits_words(c.dim * c.dim);
        for (int trial = 0; trial < 60; ++trial) {
            dbm_t M = randomZone(rng, c), S = randomZone(rng, c);
            Matrix before(M.getDBM(), M.getDBM() + c.dim * c.dim);

            // The cleaned graph of the raw matrix and the record's own graph
            // give the same pieces.
            std::vector<uint32_t> bits(nbWords);
            uint32_t count = dbm_analyzeForMinDBM(S.getDBM(), c.dim, bits.data());
            count = dbm_cleanBitMatrix(S.getDBM(), c.dim, bits.data(), count);
            if (count == 0) continue;
            uint32_t cachedCount = 0;
            const uint32_t* cached = S.getMinGraph(&cachedCount);

            dbmlist_t a = dbm::internSubtract(fdbm_t::create(M, nullptr), S.getDBM(), c.dim, bits.data(),
                                              nbWords, count);
            dbmlist_t b =
                dbm::internSubtract(fdbm_t::create(M, nullptr), S.getDBM(), c.dim, cached, nbWords, cachedCount);
            expectTiling(a, M, S, count, grid);
            ASSERT_EQ(a.size, b.size);
            for (const fdbm_t *x = a.head, *y = b.head; x != nullptr; x = x->next, y = y->next)
                EXPECT_TRUE(x->dbmt == y->dbmt);

            // The cut node shared M's record: M itself is untouched.
            EXPECT_TRUE(M == before.data());
            a.removeAll();
            b.removeAll();
        }
    }
}

TEST(InternSubtract, ZoneAroundAHoleInDimension2) {
    // [0, 10] minus [3, 5]: the piece above 5 is cut first (the wider cell),
    // the node keeps [0, 3).
    dbm_t M = interval(0, 10), S = interval(3, 5);
    uint32_t count = 0;
    const uint32_t* bits = S.getMinGraph(&count);
    dbmlist_t pieces = dbm::internSubtract(fdbm_t::create(M, nullptr), S.getDBM(), 2, bits, 1, count);
    ASSERT_EQ(pieces.size, 2u);
    EXPECT_TRUE(pieces.head->dbmt == interval(0, 3, false, true));
    EXPECT_TRUE(pieces.head->next->dbmt == interval(5, 10, true, false));
    pieces.removeAll();
}

// The choice of the next cut decides how many pieces come out. Each case
// below gives one piece more if one rule of the choice is changed: the
// unbounded cells first, the cells implied through a third clock last, the
// first of equal scores, and the swap of the last candidate into the place of
// a removed one (which changes the order examined next).
TEST(InternSubtract, ChoiceOrderDecidesThePieceCount) {
    const int32_t INF = ENCB_INF;
    struct Case {
        const char* rule;
        uint32_t dim;
        Matrix M, S;
        uint32_t pieces;
    } cases[] = {
        {"unbounded cells first", 4,
         {1, -1, 1, 1, INF, 1, 7, 7, INF, INF, 1, INF, INF, -1, 1, 1},
         {1, 1, 1, 1, 9, 1, 3, 9, 7, 5, 1, 7, 1, 1, 1, 1}, 3},
        {"implied cells last", 4,
         {1, 1, -1, 1, INF, 1, INF, INF, 3, 3, 1, 3, INF, 7, INF, 1},
         {1, -1, -3, -7, 5, 1, -1, -5, 7, 3, 1, -3, 11, 7, 5, 1}, 3},
        {"first of equal scores", 3, {1, 1, 1, 7, 1, 7, 7, 7, 1}, {1, 1, -3, INF, 1, 3, INF, INF, 1}, 1},
        {"swap with the last", 4,
         {1, 1, 1, 1, INF, 1, 5, INF, INF, INF, 1, INF, 1, 1, 1, 1},
         {1, -2, -4, -4, 7, 1, 2, 2, 9, 3, 1, 1, INF, INF, INF, 1}, 3},
        {"swap, then the first of equal scores", 3, {1, 1, 1, 3, 1, 3, 9, 7, 1}, {1, 1, -1, 5, 1, -1, 7, 5, 1}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rule);
        ASSERT_TRUE(dbm_isClosed(c.M.data(), c.dim) && dbm_isClosed(c.S.data(), c.dim));
        dbm_t M(c.M.data(), c.dim), S(c.S.data(), c.dim);
        std::vector<uint32_t> bits(bits_words(c.dim * c.dim));
        uint32_t count = dbm_analyzeForMinDBM(S.getDBM(), c.dim, bits.data());
        count = dbm_cleanBitMatrix(S.getDBM(), c.dim, bits.data(), count);
        dbmlist_t pieces = dbm::internSubtract(fdbm_t::create(M, nullptr), S.getDBM(), c.dim, bits.data(),
                                               (uint32_t)bits.size(), count);
        EXPECT_EQ(pieces.size, c.pieces);
        expectTiling(pieces, M, S, count, gridOf({c.dim, 3, false, 10}));
        pieces.removeAll();
    }
}

// ---- operator-= and the static subtractions against the oracle ----------------

TEST(FedSubtract, EveryOperandKindAgreesWithPoints) {
    std::mt19937 rng(7);
    for (const GridCase& c : gridCases()) {
        SCOPED_TRACE(c.dim);
        std::vector<Point> grid = gridOf(c);
        for (int trial = 0; trial < 25; ++trial) {
            fed_t F = randomFedOf(rng, c, 1 + rng() % 4);
            fed_t other = randomFedOf(rng, c, 1 + rng() % 3);
            dbm_t S = *other.begin();
            std::vector<bool> pf = pointsOf(F, grid);
            std::vector<Matrix> fBefore = matricesOf(F);

            fed_t byMatrix = F;
            byMatrix -= S.getDBM();
            EXPECT_TRUE(byMatrix.OK());
            EXPECT_EQ(pointsOf(byMatrix, grid), minus(pf, pointsOf(S, grid)));

            fed_t byDBM = F;
            byDBM -= S;
            EXPECT_TRUE(byDBM.OK());
            EXPECT_EQ(pointsOf(byDBM, grid), minus(pf, pointsOf(S, grid)));

            fed_t byFed = F;
            byFed -= other;
            EXPECT_TRUE(byFed.OK());
            EXPECT_EQ(pointsOf(byFed, grid), minus(pf, pointsOf(other, grid)));

            // The federation that shared its record with the three saw nothing.
            EXPECT_EQ(matricesOf(F), fBefore);

            dbm_t A = *F.begin();
            std::vector<bool> diff = minus(pointsOf(A, grid), pointsOf(S, grid));
            fed_t s1 = fed_t::subtract(A, S.getDBM());
            fed_t s2 = fed_t::subtract(A, S);
            fed_t s3 = fed_t::subtract(A.getDBM(), S.getDBM(), c.dim);
            for (const fed_t* s : {&s1, &s2, &s3}) {
                EXPECT_TRUE(s->OK());
                EXPECT_EQ(s->getDimension(), c.dim);
                EXPECT_EQ(pointsOf(*s, grid), diff);
            }
        }
    }
}

TEST(FedSubtract, SpecialOperands) {
    fed_t F(2);
    F.append(fdbm_t::create(interval(0, 4), nullptr));
    F.append(fdbm_t::create(interval(6, 9), nullptr));

    struct Case {
        const char* name;
        fed_t result;
        uint32_t size;
    };
    fed_t one(2);
    one.append(fdbm_t::create(interval(2, 7), nullptr));
    fed_t viaDBM = F;
    viaDBM -= interval(2, 7);
    fed_t viaOneDBMFed = F;
    viaOneDBMFed -= one;
    fed_t self = F;
    self -= self;
    fed_t sharing = F, alias = F;
    sharing -= alias;
    fed_t whole = F;
    whole -= interval(0, -1);  // every valuation
    fed_t wholeRaw = F;
    wholeRaw -= interval(0, -1).getDBM();
    fed_t includer = F;
    includer -= interval(0, 9);
    fed_t disjoint = F;
    disjoint -= interval(10, 12);
    fed_t emptyArg = F;
    emptyArg -= dbm_t(2);
    emptyArg -= fed_t(2);

    EXPECT_EQ(viaDBM.size(), 2u);
    EXPECT_EQ(pointsOf(viaDBM, gridOf({2, 9, false, 12})), pointsOf(viaOneDBMFed, gridOf({2, 9, false, 12})));
    EXPECT_TRUE(self.isEmpty());
    EXPECT_TRUE(sharing.isEmpty());
    EXPECT_EQ(alias.size(), 2u);
    EXPECT_TRUE(whole.isEmpty());
    EXPECT_TRUE(wholeRaw.isEmpty());
    EXPECT_TRUE(includer.isEmpty());
    EXPECT_EQ(matricesOf(disjoint).size(), 2u);
    EXPECT_TRUE(disjoint.has(interval(0, 4)) && disjoint.has(interval(6, 9)));
    EXPECT_EQ(emptyArg.ifed(), F.ifed());  // nothing to subtract: still shared

    // Dimension 1: the only zone is the one point, so anything removes it.
    fed_t d1(1);
    d1.setInit();
    fed_t d1b = d1;
    d1 -= *d1b.begin();
    EXPECT_TRUE(d1.isEmpty());
    d1b -= d1b.begin()->getDBM();
    EXPECT_TRUE(d1b.isEmpty());
}

TEST(FedSubtract, StaticSubtractionEdgeCases) {
    dbm_t a = interval(1, 5);
    EXPECT_TRUE(fed_t::subtract(a, a).isEmpty());
    fed_t keep = fed_t::subtract(a, dbm_t(2));
    ASSERT_EQ(keep.size(), 1u);
    EXPECT_EQ(keep.begin()->getWord(), a.getWord());  // shares a's record
    fed_t apart = fed_t::subtract(a, interval(7, 8));
    ASSERT_EQ(apart.size(), 1u);
    EXPECT_EQ(apart.begin()->getWord(), a.getWord());
    EXPECT_TRUE(fed_t::subtract(dbm_t(3), interval(1, 2).getDBM()).isEmpty());
    EXPECT_EQ(fed_t::subtract(dbm_t(3), interval(1, 2).getDBM()).getDimension(), 3u);
    EXPECT_TRUE(fed_t::subtract(a, interval(0, -1).getDBM()).isEmpty());
    EXPECT_TRUE(fed_t::subtract(a.getDBM(), interval(0, -1).getDBM(), 2).isEmpty());
    fed_t raw = fed_t::subtract(a.getDBM(), interval(7, 8).getDBM(), 2);
    ASSERT_EQ(raw.size(), 1u);
    EXPECT_NE(raw.begin()->getWord(), a.getWord());  // a fresh copy
    EXPECT_TRUE(*raw.begin() == a);
}

// Regression: the subtracted DBM lived in the federation's own list, whose
// node is released while the subtraction still reads the DBM's matrix and
// minimal graph, and whose record was then reused for a piece.
TEST(FedSubtract, HandleFromTheFederationsOwnList) {
    fed_t F(2);
    F.append(fdbm_t::create(interval(0, 4), nullptr));
    F.append(fdbm_t::create(interval(2, 8), nullptr));
    F.append(fdbm_t::create(interval(3, 5), nullptr));
    const dbm_t& inside = *F.begin();  // [3, 5], a node of F's unshared list
    F -= inside;
    std::vector<Point> grid = gridOf({2, 9, false, 10});
    fed_t expected(2);
    expected.append(fdbm_t::create(interval(0, 3, false, true), nullptr));
    expected.append(fdbm_t::create(interval(5, 8, true, false), nullptr));
    EXPECT_EQ(pointsOf(F, grid), pointsOf(expected, grid));

    // The same with the raw matrix of that DBM.
    fed_t H(2);
    H.append(fdbm_t::create(interval(0, 4), nullptr));
    H.append(fdbm_t::create(interval(2, 8), nullptr));
    H.append(fdbm_t::create(interval(3, 5), nullptr));
    H -= H.begin()->getDBM();
    EXPECT_EQ(pointsOf(H, grid), pointsOf(expected, grid));

    // The same through subtractDown with the federation itself.
    fed_t G(2);
    G.append(fdbm_t::create(interval(0, 4), nullptr));
    G.append(fdbm_t::create(interval(2, 8), nullptr));
    G.subtractDown(G);
    EXPECT_TRUE(G.isEmpty());
}

// ---- subtractDown and canSkipSubtract ----------------------------------------

TEST(FedSubtract, SubtractDown) {
    dbm_t upTo5 = interval(0, 5);

    // An empty federation stays as it is: down() is not applied either.
    fed_t empty(2);
    fed_t emptyAlias = empty;
    empty.subtractDown(upTo5);
    EXPECT_EQ(empty.ifed(), emptyAlias.ifed());

    // Skipped: [2, oo) has every upper bound above S's; only down() runs.
    fed_t F(2);
    F.append(fdbm_t::create(interval(2, -1), nullptr));
    EXPECT_TRUE(F.canSkipSubtract(upTo5.getDBM(), 2));
    F.subtractDown(upTo5);
    ASSERT_EQ(F.size(), 1u);
    EXPECT_TRUE(*F.begin() == interval(0, -1));

    // Not skipped: [0, 4] has its upper bound below 5, and
    // ([0, 4] - [3, 5]).down() = [0, 3).
    dbm_t from3To5 = interval(3, 5);
    fed_t G(2);
    G.append(fdbm_t::create(interval(0, 4), nullptr));
    EXPECT_FALSE(G.canSkipSubtract(from3To5.getDBM(), 2));
    fed_t g1 = G, g2 = G, g3 = G;
    g1.subtractDown(from3To5);
    g2.subtractDown(from3To5.getDBM());
    // With a federation each DBM is tested on what is left: after [3, 5] the
    // rest [0, 3) reaches above 1, so [0, 1] is skipped.
    fed_t S(2);
    S.append(fdbm_t::create(interval(0, 1), nullptr));
    S.append(fdbm_t::create(from3To5, nullptr));
    g3.subtractDown(S);
    for (const fed_t* g : {&g1, &g2, &g3}) {
        ASSERT_EQ(g->size(), 1u);
        EXPECT_TRUE(*g->begin() == interval(0, 3, false, true));
    }

    // Removing everything through a federation returns at once.
    fed_t all(2);
    all.append(fdbm_t::create(interval(0, 9), nullptr));
    fed_t h = G;
    h.subtractDown(all);
    EXPECT_TRUE(h.isEmpty());
    EXPECT_FALSE(fed_t(2).canSkipSubtract(upTo5.getDBM(), 2));
}

// ---- Emptiness of differences ------------------------------------------------

TEST(FedSubtractionEmpty, AgreesWithPoints) {
    std::mt19937 rng(99);
    for (const GridCase& c : gridCases()) {
        SCOPED_TRACE(c.dim);
        std::vector<Point> grid = gridOf(c);
        for (int trial = 0; trial < 30; ++trial) {
            fed_t F = randomFedOf(rng, c, 1 + rng() % 3);
            // other covers F exactly, cut differently, plus maybe more; or is
            // random. Both outcomes occur.
            fed_t other = (trial % 2 == 0) ? recut(F, randomZone(rng, c)) : randomFedOf(rng, c, 1 + rng() % 3);
            if (trial % 4 == 0) other.append(fdbm_t::create(randomZone(rng, c), nullptr));
            std::vector<bool> pf = pointsOf(F, grid), po = pointsOf(other, grid);
            dbm_t S = *other.begin(), A = *F.begin();
            std::vector<bool> ps = pointsOf(S, grid), pa = pointsOf(A, grid);

            EXPECT_EQ(F.isSubtractionEmpty(other), subsetOf(pf, po));
            EXPECT_EQ(other.isSubtractionEmpty(F), subsetOf(po, pf));
            EXPECT_EQ(F.isSubtractionEmpty(S.getDBM(), c.dim), subsetOf(pf, ps));
            EXPECT_EQ(fed_t::isSubtractionEmpty(A.getDBM(), c.dim, other), subsetOf(pa, po));
            EXPECT_EQ(A.isSubtractionEmpty(other), subsetOf(pa, po));
        }
    }
}

TEST(FedSubtractionEmpty, ZoneCoveredOnlyByTwoDBMsTogether) {
    dbm_t Z = interval(0, 6);
    fed_t halves(2);
    halves.append(fdbm_t::create(interval(0, 3), nullptr));
    halves.append(fdbm_t::create(interval(3, 6), nullptr));
    fed_t gap(2);
    gap.append(fdbm_t::create(interval(0, 3, false, true), nullptr));
    gap.append(fdbm_t::create(interval(3, 6, true, false), nullptr));

    EXPECT_TRUE(fed_t::isSubtractionEmpty(Z.getDBM(), 2, halves));
    EXPECT_TRUE(Z.isSubtractionEmpty(halves));
    EXPECT_FALSE(fed_t::isSubtractionEmpty(Z.getDBM(), 2, gap));  // x1 = 3 is missing
    EXPECT_FALSE(Z.isSubtractionEmpty(gap));

    fed_t zf(2);
    zf.append(fdbm_t::create(Z, nullptr));
    EXPECT_TRUE(zf.isSubtractionEmpty(halves));
    EXPECT_TRUE(halves.isSubtractionEmpty(zf));
    EXPECT_FALSE(zf.isSubtractionEmpty(gap));

    // Empty operands.
    fed_t none(2);
    EXPECT_TRUE(none.isSubtractionEmpty(Z.getDBM(), 2));
    EXPECT_TRUE(none.isSubtractionEmpty(halves));
    EXPECT_FALSE(halves.isSubtractionEmpty(none));
    EXPECT_FALSE(fed_t::isSubtractionEmpty(Z.getDBM(), 2, none));
    EXPECT_TRUE(dbm_t(2).isSubtractionEmpty(none));
    EXPECT_FALSE(Z.isSubtractionEmpty(none));
    EXPECT_FALSE(halves.isSubtractionEmpty(interval(0, 2).getDBM(), 2));
    EXPECT_TRUE(halves.isSubtractionEmpty(Z.getDBM(), 2));
}

// Larger dimensions and covers cut into many pieces, where the grid cannot go:
// every form of the test agrees with subtracting the cover and looking at what
// is left. The cover is the difference with the subtrahend plus the subtrahend
// (a union that covers the minuend only together), maybe less one DBM, maybe
// in reverse order.
TEST(FedSubtractionEmpty, AgreesWithSubtractionOnLargeCovers) {
    std::srand(2024);
    int outcomes[2] = {0, 0};
    for (uint32_t dim : {6u, 12u, 20u, 30u}) {
        SCOPED_TRACE(dim);
        for (int trial = 0; trial < 12; ++trial) {
            Matrix a(dim * dim), b(dim * dim), inner(dim * dim);
            ASSERT_TRUE(dbm_generate(a.data(), dim, 100));
            dbm_generateSubset(inner.data(), a.data(), dim);
            dbm_generateSuperset(b.data(), inner.data(), dim);
            fed_t minuend(a.data(), dim), subtrahend(dim);
            if (trial % 2 == 0) minuend |= b.data();
            for (const Matrix* m : {&a, &b}) {
                Matrix s(dim * dim);
                dbm_generateSubset(s.data(), m->data(), dim);
                subtrahend |= s.data();
            }
            fed_t cover = minuend;
            cover -= subtrahend;
            fed_t kept = subtrahend;
            cover.append(kept);

            std::vector<dbm_t> dbms = dbmsOf(cover);
            if (trial % 3 == 1 && dbms.size() > 1) dbms.erase(dbms.begin() + std::rand() % dbms.size());
            if (trial % 3 == 2) std::reverse(dbms.begin(), dbms.end());
            cover = fedOf(dbms, dim);

            fed_t left = minuend;
            left -= cover;
            const dbm_t first = *minuend.begin();
            fed_t leftOfFirst(first);
            leftOfFirst -= cover;
            ++outcomes[left.isEmpty() ? 1 : 0];

            EXPECT_EQ(minuend.isSubtractionEmpty(cover), left.isEmpty());
            EXPECT_EQ(first.isSubtractionEmpty(cover), leftOfFirst.isEmpty());
            EXPECT_EQ(fed_t::isSubtractionEmpty(first.getDBM(), dim, cover), leftOfFirst.isEmpty());
            EXPECT_EQ(minuend.exactRelation(cover) & REL_SUBSET, left.isEmpty() ? REL_SUBSET : 0);
        }
    }
    EXPECT_GT(outcomes[0], 0);
    EXPECT_GT(outcomes[1], 0);
}

// A box tiled by 18 x 18 unit squares given in a shuffled order: covered; a
// square missing, or one square without its upper edge, leaves a hole. Many
// DBMs, candidates and waiting pieces at once.
TEST(FedSubtractionEmpty, BoxTiledByManySquares) {
    const int32_t side = 18;
    auto square = [](int32_t x, int32_t y, bool openTop) {
        return dbmZone(3, {le(0, 1, -x), le(1, 0, x + 1), le(0, 2, -y),
                           openTop ? lt(2, 0, y + 1) : le(2, 0, y + 1)});
    };
    const dbm_t box = dbmZone(3, {le(1, 0, side), le(2, 0, side)});
    std::vector<dbm_t> squares;
    for (int32_t x = 0; x < side; ++x)
        for (int32_t y = 0; y < side; ++y) squares.push_back(square(x, y, false));
    std::mt19937 rng(7);
    std::shuffle(squares.begin(), squares.end(), rng);

    fed_t boxFed(box);
    fed_t tiled = fedOf(squares, 3);
    EXPECT_TRUE(box.isSubtractionEmpty(tiled));
    EXPECT_TRUE(boxFed.isSubtractionEmpty(tiled));
    EXPECT_TRUE(fed_t::isSubtractionEmpty(box.getDBM(), 3, tiled));
    EXPECT_TRUE(tiled.isSubtractionEmpty(boxFed));

    std::vector<dbm_t> holed = squares;
    holed.erase(holed.begin() + 100);
    EXPECT_FALSE(box.isSubtractionEmpty(fedOf(holed, 3)));
    EXPECT_FALSE(boxFed.isSubtractionEmpty(fedOf(holed, 3)));

    // The top square of column 9 without its upper edge: the points with
    // y = 18 and x in [9, 10] are missing; the box without its top edge is
    // still covered.
    std::vector<dbm_t> open = squares;
    for (dbm_t& d : open)
        if (d == square(9, side - 1, false)) d = square(9, side - 1, true);
    EXPECT_FALSE(box.isSubtractionEmpty(fedOf(open, 3)));
    EXPECT_TRUE(dbmZone(3, {le(1, 0, side), lt(2, 0, side)}).isSubtractionEmpty(fedOf(open, 3)));
}
