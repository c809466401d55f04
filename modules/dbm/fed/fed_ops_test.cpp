// Zone operations lifted to federations, constraining, convex hulls and the
// operations that rebuild the DBMs.
#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <vector>

#include "dbm/allocator.h"
#include "dbm/extrapolation.h"
#include "dbm/fed/fed.h"
#include "dbm/fed/fed_test_support.h"

using namespace dbm;
using kelvo_test::dbmsOf;
using kelvo_test::fedOf;
using kelvo_test::fedPoints;
using kelvo_test::nodeCount;
using kelvo_test::randomFed;
using kelvo_test::notation::dbmZone;

namespace {

// What another holder of a record sees: the words and the matrices.
struct Snapshot {
    // Equal words mean the DBMs of the holder still refer to the same records, so a replaced
    // record shows even when its matrix is equal.
    std::vector<uintptr_t> words;
    // A write in place through a shared record leaves every word as it was, so only the compared
    // cells can reveal it.
    std::vector<kelvo_test::Matrix> cells;
    explicit Snapshot(const fed_t& f) : words(kelvo_test::wordsOf(f)), cells(kelvo_test::matricesOf(f)) {}
    bool operator==(const Snapshot& o) const { return words == o.words && cells == o.cells; }
};

// The handles returned share the records of f, so a caller that changes one must go through the
// ptr_ operations, which have to leave the record of the other holders alone. The order is
// reversed because that is how the tests expect a federation to come out when it has to copy a
// shared list before writing.
std::vector<dbm_t> reversedCopy(const fed_t& f) {
    std::vector<dbm_t> v = dbmsOf(f);
    return {v.rbegin(), v.rend()};
}

}  // namespace

// Every per-DBM operation equals the dbm_t operation applied to each DBM of
// the writer's (reversed) copy; the other holder sees no change.
TEST(FedLifted, PerDbmOperationsMatchTheDbmOperation) {
    // One operation in two forms that must agree: on a whole federation and on a single DBM. Both
    // get the dimension, since some operations pick their second clock from it.
    struct Op {
        const char* name;
        std::function<void(fed_t&, uint32_t)> onFed;
        std::function<void(dbm_t&, uint32_t)> onDbm;
        bool writableRecords;  // every DBM ends with a private, non-interned record
    };
    // Bit 1 is set, so clock 1 is the stopped one. The three arrays are static so that the lambdas
    // with an empty capture list can still name them.
    static const uint32_t stopped[1] = {1u << 1};
    // Indexed by clock. The largest dimension tested is 5, which reads entries 0 to 4.
    static const int32_t bounds[6] = {0, 3, 2, 4, 1, 2};
    // Clock 2 has no lower bound at all, so from dimension 3 on the LU operations also meet
    // BOUND_NONE.
    static const int32_t lower[6] = {0, 2, BOUND_NONE, 3, 1, 0};
    // The highest clock. In dimension 2 this is clock 1, so an operation on clock 1 and the last
    // clock names the same clock twice; the per-DBM forms below treat that case apart.
    const auto last = [](uint32_t dim) { return dim - 1; };
    const std::vector<Op> ops = {
        {"up", [](fed_t& f, uint32_t) { f.up(); }, [](dbm_t& d, uint32_t) { d.ptr_up(); }, false},
        {"upStop", [](fed_t& f, uint32_t) { f.upStop(stopped); },
         [](dbm_t& d, uint32_t) { d.ptr_upStop(stopped); }, false},
        {"upStop(null)", [](fed_t& f, uint32_t) { f.upStop(nullptr); }, [](dbm_t& d, uint32_t) { d.ptr_up(); },
         false},
        {"down", [](fed_t& f, uint32_t) { f.down(); }, [](dbm_t& d, uint32_t) { d.ptr_down(); }, false},
        {"downStop", [](fed_t& f, uint32_t) { f.downStop(stopped); },
         [](dbm_t& d, uint32_t) { d.ptr_downStop(stopped); }, false},
        {"downStop(null)", [](fed_t& f, uint32_t) { f.downStop(nullptr); },
         [](dbm_t& d, uint32_t) { d.ptr_down(); }, false},
        {"freeClock", [](fed_t& f, uint32_t) { f.freeClock(1); }, [](dbm_t& d, uint32_t) { d.ptr_freeClock(1); },
         false},
        {"freeUp", [=](fed_t& f, uint32_t n) { f.freeUp(last(n)); },
         [=](dbm_t& d, uint32_t n) { d.ptr_freeUp(last(n)); }, false},
        {"freeDown", [](fed_t& f, uint32_t) { f.freeDown(1); }, [](dbm_t& d, uint32_t) { d.ptr_freeDown(1); },
         false},
        {"freeAllUp", [](fed_t& f, uint32_t) { f.freeAllUp(); }, [](dbm_t& d, uint32_t) { d.ptr_freeAllUp(); },
         false},
        {"freeAllDown", [](fed_t& f, uint32_t) { f.freeAllDown(); },
         [](dbm_t& d, uint32_t) { d.ptr_freeAllDown(); }, false},
        {"updateValue", [](fed_t& f, uint32_t) { f.updateValue(1, 2); },
         [](dbm_t& d, uint32_t) { d.ptr_updateValue(1, 2); }, false},
        {"updateClock", [=](fed_t& f, uint32_t n) { f.updateClock(1, last(n)); },
         [=](dbm_t& d, uint32_t n) {
             // In dimension 2 the call is updateClock(1, 1), which assigns a clock to itself. The
             // federation must stay as it is, so the DBM form does nothing.
             if (last(n) != 1) d.ptr_updateClock(1, last(n));
         },
         false},
        {"updateIncrement", [](fed_t& f, uint32_t) { f.updateIncrement(1, 2); },
         [](dbm_t& d, uint32_t) { d.ptr_updateIncrement(1, 2); }, true},
        {"update", [=](fed_t& f, uint32_t n) { f.update(last(n), 1, 3); },
         [=](dbm_t& d, uint32_t n) {
             // With two different clocks this is an assignment with offset 3. In dimension 2 it
             // becomes x1 := x1 + 3, which for a single DBM is an increment and not a copy from
             // another clock.
             if (last(n) != 1)
                 d.ptr_update(last(n), 1, 3);
             else
                 d.ptr_updateIncrement(1, 3);
         },
         false},
        {"update(x,y,0)", [=](fed_t& f, uint32_t n) { f.update(last(n), 1, 0); },
         [=](dbm_t& d, uint32_t n) {
             // An offset of 0 reduces the update to a plain clock copy, and in dimension 2 to no
             // change at all.
             if (last(n) != 1) d.ptr_updateClock(last(n), 1);
         },
         false},
        {"relaxUpClock", [](fed_t& f, uint32_t) { f.relaxUpClock(1); },
         [](dbm_t& d, uint32_t) { d.ptr_relaxUpClock(1); }, false},
        {"relaxDownClock", [=](fed_t& f, uint32_t n) { f.relaxDownClock(last(n)); },
         [=](dbm_t& d, uint32_t n) { d.ptr_relaxDownClock(last(n)); }, false},
        {"relaxAll", [](fed_t& f, uint32_t) { f.relaxAll(); }, [](dbm_t& d, uint32_t) { d.ptr_relaxAll(); },
         false},
        {"tightenUp", [](fed_t& f, uint32_t) { f.tightenUp(); }, [](dbm_t& d, uint32_t) { d.ptr_tightenUp(); },
         false},
        {"tightenDown", [](fed_t& f, uint32_t) { f.tightenDown(); },
         [](dbm_t& d, uint32_t) { d.ptr_tightenDown(); }, false},
        {"swapClocks", [=](fed_t& f, uint32_t n) { f.swapClocks(1, last(n)); },
         [=](dbm_t& d, uint32_t n) { d.ptr_swapClocks(1, last(n)); }, false},
        {"extrapolateMaxBounds", [](fed_t& f, uint32_t) { f.extrapolateMaxBounds(bounds); },
         [](dbm_t& d, uint32_t n) { dbm_extrapolateMaxBounds(d.ptr_makeWritable(), n, bounds); }, true},
        {"diagonalExtrapolateMaxBounds", [](fed_t& f, uint32_t) { f.diagonalExtrapolateMaxBounds(bounds); },
         [](dbm_t& d, uint32_t n) { dbm_diagonalExtrapolateMaxBounds(d.ptr_makeWritable(), n, bounds); },
         true},
        {"extrapolateLUBounds", [](fed_t& f, uint32_t) { f.extrapolateLUBounds(lower, bounds); },
         [](dbm_t& d, uint32_t n) { dbm_extrapolateLUBounds(d.ptr_makeWritable(), n, lower, bounds); }, true},
        {"diagonalExtrapolateLUBounds", [](fed_t& f, uint32_t) { f.diagonalExtrapolateLUBounds(lower, bounds); },
         [](dbm_t& d, uint32_t n) { dbm_diagonalExtrapolateLUBounds(d.ptr_makeWritable(), n, lower, bounds); },
         true},
    };

    // The seed is fixed, so a failure comes back with the same federations on the next run.
    std::mt19937 rng(21);
    for (const Op& op : ops) {
        for (uint32_t dim = 2; dim <= 5; ++dim) {
            for (int round = 0; round < 4; ++round) {
                fed_t original = randomFed(rng, dim, 3);
                original.intern();  // the writers must un-intern what they write
                // Taken after interning, so that the comparison below sees only what the operation
                // does.
                const Snapshot before(original);
                // Both handles now hold one record, so every operation starts from a shared
                // federation and has to copy before it writes.
                fed_t f = original;
                op.onFed(f, dim);
                // The writer's copy is reversed; a shortcut that changes
                // nothing keeps the shared record and its order.
                std::vector<dbm_t> expect = f.ifed() == original.ifed() ? dbmsOf(original)
                                                                         : reversedCopy(original);
                // These handles still share their records with original, so the snapshot check
                // below covers the DBM operations as well as the federation ones.
                for (dbm_t& d : expect) op.onDbm(d, dim);
                // The comparison goes position by position: a right set of DBMs in another order
                // fails.
                EXPECT_TRUE(dbmsOf(f) == expect) << op.name << " dim " << dim;
                EXPECT_TRUE(Snapshot(original) == before) << op.name;
                EXPECT_TRUE(f.OK(true)) << op.name;
                // The stored size must match the number of nodes really linked in the list.
                EXPECT_EQ(f.size(), nodeCount(f));
                // The expected DBMs were made writable on their own and original keeps the old
                // records, so nothing else in the test may hold the records of f and each count
                // must be exactly 1.
                if (op.writableRecords)
                    for (const dbm_t& d : f) {
                        EXPECT_EQ(d.getRecord()->refCount, 1u) << op.name;
                        EXPECT_FALSE(d.getRecord()->isInterned()) << op.name;
                    }
            }
        }
    }
}

// Operations that cannot change a federation keep even a shared record.
TEST(FedLifted, NoChangeShortcutsKeepTheSharedRecord) {
    std::mt19937 rng(22);
    // Bits 0, 1 and 2 are set, which fits the dimension 3 of the federations below.
    const uint32_t bits[1] = {0x7};
    // Left without values on purpose: a resize between equal bit sets does not touch the table.
    uint32_t table[32];
    const std::vector<std::pair<const char*, std::function<void(fed_t&)>>> cases = {
        {"updateClock(x, x)", [](fed_t& f) { f.updateClock(2, 2); }},
        {"updateIncrement(x, 0)", [](fed_t& f) { f.updateIncrement(1, 0); }},
        {"update(x, x, 0)", [](fed_t& f) { f.update(1, 1, 0); }},
        {"resize with equal bits", [&](fed_t& f) { f.resize(bits, bits, 1, table); }},
        {"convexHull of one DBM", [](fed_t& f) { f.convexHull(); }},
    };
    for (const auto& c : cases) {
        // A single DBM is needed for the hull case, which has nothing to merge only then.
        fed_t f = randomFed(rng, 3, 1), g = f;
        c.second(g);
        EXPECT_EQ(g.ifed(), f.ifed()) << c.first;
        // f and g are the two holders. Had g taken its own copy, the count on the record of f
        // would have dropped to 1.
        EXPECT_EQ(f.ifed()->refCount, 2u) << c.first;
    }
}

// Every constraining form equals ptr_constrain on each DBM with the emptied
// DBMs dropped, and returns whether a DBM is left.
TEST(FedLifted, ConstrainingDropsTheEmptiedDBMs) {
    std::mt19937 rng(23);
    std::uniform_int_distribution<int32_t> value(-3, 4);
    // Maps each clock to itself, so the forms that take a table must give the same result as those
    // that use the clock numbers directly.
    uint32_t identity[8];
    for (uint32_t k = 0; k < 8; ++k) identity[k] = k;
    for (uint32_t dim = 2; dim <= 5; ++dim) {
        for (int round = 0; round < 20; ++round) {
            // x is a real clock, never the reference clock. y is x moved on by 1 to dim - 1 places
            // modulo dim, so it differs from x but may be 0. In dimension 3 with x = 2, a move of
            // 1 gives y = 0 and a move of 2 gives y = 1.
            const uint32_t x = 1 + rng() % (dim - 1), y = (x + 1 + rng() % (dim - 1)) % dim;
            // The first constraint bounds a difference, or x alone when y is 0. The second is an
            // upper bound on x from 0 to 7. Strict and weak bounds both occur, and some draws
            // empty a DBM while others cut nothing.
            const constraint_t cs[2] = {constraint_make(x, y, encb_make(value(rng), rng() & 1)),
                                        constraint_make(x, 0, encb_make(value(rng) + 3, rng() & 1))};
            const int32_t v = value(rng) + 2;
            std::vector<constraint_t> vec(cs, cs + 2);
            // Both functions return whether something is left: the federation form for the whole
            // list, the DBM form for one DBM. The second result decides which DBMs enter the
            // expected list.
            struct Form {
                const char* name;
                std::function<bool(fed_t&)> onFed;
                std::function<bool(dbm_t&)> onDbm;
            } forms[] = {
                {"(x, y, b)", [&](fed_t& f) { return f.constrain(x, y, cs[0].bound); },
                 [&](dbm_t& d) { return d.ptr_constrain(x, y, cs[0].bound); }},
                {"(x, v)", [&](fed_t& f) { return f.constrain(x, v); },
                 [&](dbm_t& d) { return d.ptr_constrain(x, v); }},
                {"(cs, 1)", [&](fed_t& f) { return f.constrain(cs, 1); },
                 [&](dbm_t& d) { return d.ptr_constrain(cs[0].i, cs[0].j, cs[0].bound); }},
                {"(cs, 2)", [&](fed_t& f) { return f.constrain(cs, 2); },
                 [&](dbm_t& d) { return d.ptr_constrain(cs, 2); }},
                {"(table, cs, 2)", [&](fed_t& f) { return f.constrain(identity, cs, 2); },
                 [&](dbm_t& d) { return d.ptr_constrain(identity, cs, 2); }},
                {"(table, pointer_t)",
                 [&](fed_t& f) { return f.constrain(identity, pointer_t<constraint_t>(vec.data(), 2)); },
                 [&](dbm_t& d) { return d.ptr_constrain(identity, cs, 2); }},
                {"(table, vector)", [&](fed_t& f) { return f.constrain(identity, vec); },
                 [&](dbm_t& d) { return d.ptr_constrain(identity, cs, 2); }},
            };
            // Drawn once per round and constrained only through copies, so all the forms work on
            // the same input.
            fed_t original = randomFed(rng, dim, 4);
            for (const Form& form : forms) {
                const Snapshot before(original);
                std::vector<dbm_t> expect;
                // d is a copy of the handle, since ptr_constrain changes it. The reversed order
                // applies because f shares the record of original and has to be copied while it is
                // constrained.
                for (dbm_t d : reversedCopy(original))
                    if (form.onDbm(d)) expect.push_back(d);
                fed_t f = original;
                EXPECT_EQ(form.onFed(f), !expect.empty()) << form.name;
                EXPECT_TRUE(dbmsOf(f) == expect) << form.name;
                EXPECT_TRUE(f.OK()) << form.name;
                EXPECT_EQ(f.size(), nodeCount(f));
                EXPECT_TRUE(Snapshot(original) == before) << form.name;
            }
        }
    }
}

TEST(FedLifted, ConstrainingToNothingLeavesAnEmptyFederationOfTheDimension) {
    std::mt19937 rng(24);
    fed_t f = randomFed(rng, 4, 3);
    // No clock value is negative, so this empties all three DBMs and the call must report that
    // none is left.
    EXPECT_FALSE(f.constrain(1, 0, encb_make(-1, false)));  // x1 <= -1
    EXPECT_TRUE(f.isEmpty());
    EXPECT_EQ(f.getDimension(), 4u);
    fed_t empty(3);
    EXPECT_FALSE(empty.constrain(1, 2));
    // An infinite bound cuts nothing, yet the result is still false: it tells whether the
    // federation has a DBM left, not whether the constraint removed one.
    const constraint_t none[1] = {constraint_make(1, 0, ENCB_INF)};
    EXPECT_FALSE(empty.constrain(none, 1));
}

// The first zone, x1 >= 1, has no upper bound to tighten and survives. The second becomes x1 >= 5
// and x1 < 5, which is empty, but its node stays in the list and still counts in the size. Code
// that calls a tighten operation must therefore call removeEmpty before it relies on every DBM
// being non-empty.
TEST(FedLifted, TightenLeavesEmptiedDBMsUntilRemoveEmpty) {
    // The point zone x1 = 5 has no room once its upper bound is strict.
    fed_t f = fedOf({dbmZone(2, {constraint_make(0, 1, encb_make(-1, false))}),
                     dbmZone(2, {constraint_make(1, 0, encb_make(5, false)),
                                 constraint_make(0, 1, encb_make(-5, false))})});
    f.tightenUp();
    EXPECT_EQ(f.size(), 2u);
    EXPECT_TRUE(f.hasEmpty());
    f.removeEmpty();
    EXPECT_EQ(f.size(), 1u);
    EXPECT_TRUE(f.OK());
}

TEST(FedHull, ConvexHullIsTheCellwiseMaximum) {
    std::mt19937 rng(25);
    for (uint32_t dim = 2; dim <= 5; ++dim) {
        fed_t f = randomFed(rng, dim, 3), other = f;
        const Snapshot before(f);
        // The cells are copied out before the hull is taken, starting from the first DBM, so the
        // maximum needs no neutral start value.
        std::vector<int32_t> hull(f.begin()->getDBM(), f.begin()->getDBM() + dim * dim);
        for (const dbm_t& d : f)
            for (uint32_t k = 0; k < dim * dim; ++k) hull[k] = std::max(hull[k], d.getDBM()[k]);
        f.convexHull();
        ASSERT_EQ(f.size(), 1u);
        // The maximum needs no closing step: if every matrix satisfies d(i,j) <= d(i,k) + d(k,j),
        // so does their cell-wise maximum. That is why the raw maximum can be compared directly.
        EXPECT_TRUE(*f.begin() == hull.data());
        for (const dbm_t& d : other) EXPECT_TRUE(d <= *f.begin());
        EXPECT_TRUE(Snapshot(other) == before);
        EXPECT_TRUE(f.OK());
    }
}

TEST(FedHull, ConvexUnions) {
    std::mt19937 rng(26);
    const uint32_t dim = 3;
    const kelvo_test::Matrix ma = kelvo_test::randomDBM(rng, dim, 4), mb = kelvo_test::randomDBM(rng, dim, 4);
    dbm_t a(ma.data(), dim), b(mb.data(), dim);
    // The reference result is built on a copy, so a keeps its own matrix for the cases below.
    dbm_t ab = a;
    ab += b;

    // An empty federation with an empty handle stays empty.
    fed_t empty(dim);
    empty += dbm_t(dim);
    EXPECT_TRUE(empty.isEmpty());

    // Two federations of one DBM each give their cell-wise maximum; the
    // argument is not changed.
    fed_t fa(a), fb(b);
    fa += fb;
    ASSERT_EQ(fa.size(), 1u);
    EXPECT_TRUE(*fa.begin() == ab);
    EXPECT_EQ(fb.size(), 1u);
    // The same word, not just an equal matrix: the argument still refers to the record it shares
    // with b.
    EXPECT_EQ(fb.begin()->getWord(), b.getWord());

    // With a DBM, a matrix, and on an empty federation.
    fed_t f1(a);
    f1 += b;
    EXPECT_TRUE(*f1.begin() == ab);
    fed_t f2(a);
    f2 += mb.data();
    EXPECT_TRUE(*f2.begin() == ab);
    fed_t f3(dim);
    f3 += b;
    // An empty federation has nothing to merge with and takes the handle itself, so the record is
    // shared with b and not copied.
    EXPECT_EQ(f3.begin()->getWord(), b.getWord());
    fed_t f4(dim);
    f4 += mb.data();
    // A bare matrix carries no record to share, so here only the values can be compared.
    EXPECT_TRUE(*f4.begin() == b);
    fed_t f5(dim);
    f5 += fed_t(b);
    EXPECT_TRUE(*f5.begin() == b);

    // Federation of several DBMs with a federation of several DBMs.
    fed_t many = randomFed(rng, dim, 3), more = randomFed(rng, dim, 2);
    // Starts as an empty handle, so the first addition gives the first DBM and the later ones
    // widen it.
    dbm_t expect(dim);
    for (const dbm_t& d : many) expect += d;
    for (const dbm_t& d : more) expect += d;
    many += more;
    ASSERT_EQ(many.size(), 1u);
    EXPECT_TRUE(*many.begin() == expect);
    EXPECT_EQ(more.size(), 2u);

    // dbm_t += fed_t: an empty handle takes the hull, an empty federation
    // changes nothing.
    dbm_t h(dim);
    h += more;
    dbm_t hh(dim);
    for (const dbm_t& d : more) hh += d;
    EXPECT_TRUE(h == hh);
    dbm_t keep = a;
    keep += fed_t(dim);
    // The word is compared to show that adding an empty federation does not even replace the
    // record.
    EXPECT_EQ(keep.getWord(), a.getWord());

    // A DBM of the federation's own list as the argument.
    fed_t self = randomFed(rng, dim, 3);
    // Computed before the call, because the separate DBMs of self are gone afterwards.
    dbm_t selfHull(dim);
    for (const dbm_t& d : self) selfHull += d;
    // The argument is the second DBM of the list being collapsed, so its matrix must be taken into
    // account before its node is released.
    self += *++self.begin();
    EXPECT_TRUE(*self.begin() == selfHull);
}

TEST(FedHull, MakeUnboundedFromTakesTheTightestLowerBounds) {
    std::mt19937 rng(27);
    const uint32_t dim = 4;
    fed_t f = randomFed(rng, dim, 3);
    // Clock 2 has no lower bound here, so what is expected in its column comes from the DBMs of f
    // wherever they bound it.
    const int32_t low[dim] = {0, 1, BOUND_NONE, 0};
    dbm_t r = f.makeUnboundedFrom(low);
    // The result for the array alone; every cell outside row 0 must stay equal to it.
    dbm_t base = dbm_t::makeUnbounded(low, dim);
    for (uint32_t i = 0; i < dim; ++i) {
        for (uint32_t j = 0; j < dim; ++j) {
            int32_t expect = base(i, j);
            // Cell (0, j) bounds 0 - xj from above, so a smaller cell is a higher lower bound.
            // With x1 >= 1 from the array and x1 >= 3 from a DBM, the bounds are -1 and -3, and
            // the minimum keeps x1 >= 3.
            if (i == 0 && j >= 1)
                for (const dbm_t& d : f) expect = std::min(expect, d(0, j));
            EXPECT_EQ(r(i, j), expect) << i << "," << j;
        }
    }
    EXPECT_TRUE(r.OK());
}

TEST(FedRestructure, DriftWidenAddsTheWidenedCopiesFirst) {
    std::mt19937 rng(28);
    fed_t f = randomFed(rng, 3, 3);
    const std::vector<dbm_t> before = dbmsOf(f);
    f.driftWiden();
    // Three widened copies and the three DBMs they came from, with none merged away.
    ASSERT_EQ(f.size(), 6u);
    std::vector<dbm_t> expect;
    for (dbm_t d : before) expect.push_back(d.driftWiden());
    // The widened copies stand in the original order and the originals follow in reverse, so the
    // expected list takes the originals from the back.
    expect.insert(expect.end(), before.rbegin(), before.rend());
    EXPECT_TRUE(dbmsOf(f) == expect);
    EXPECT_TRUE(f.OK());
}

TEST(FedRestructure, ChangeClocksRebuildsEveryDBMAndFreesTheOldRecords) {
    std::mt19937 rng(29);
    // New clock 1 is old clock 2, new clock 2 is a new free clock, new clock
    // 3 is old clock 1.
    const uint32_t cols[4] = {0, 2, ~0u, 1};
    fed_t f = randomFed(rng, 3, 3);
    std::vector<dbm_t> expect;
    // The list of handles lives only as long as this loop. Afterwards f is again the only holder
    // of its old records, which the count of freed records below depends on.
    for (const dbm_t& d : dbmsOf(f)) {
        dbm_t e = d;
        e.changeClocks(cols, 4);
        expect.push_back(e);
    }
    // Read after the expected DBMs are built, so that the records they used on the way do not
    // enter the difference.
    const uint32_t freeBefore = dbm_allocator.freeCount(3);
    f.changeClocks(cols, 4);
    EXPECT_EQ(f.getDimension(), 4u);
    EXPECT_TRUE(dbmsOf(f) == expect);
    expect.clear();
    // One record of dimension 3 comes back for each of the three old DBMs.
    EXPECT_EQ(dbm_allocator.freeCount(3), freeBefore + 3);
    EXPECT_TRUE(f.OK());

    // To dimension 1: the shared one-dimension DBM; an empty federation only
    // takes the dimension.
    f.changeClocks(cols, 1);
    // With only the reference clock left, the three DBMs become the same one, so a single DBM
    // remains.
    ASSERT_EQ(f.size(), 1u);
    EXPECT_EQ(f.begin()->getWord(), dbm_allocator.dbm1.getWord());
    fed_t e(3);
    e.changeClocks(cols, 5);
    EXPECT_TRUE(e.isEmpty());
    EXPECT_EQ(e.getDimension(), 5u);
}

TEST(FedRestructure, ResizeMatchesTheDbmResize) {
    std::mt19937 rng(30);
    const uint32_t src[1] = {0x0F};  // clocks 0..3 active
    const uint32_t dst[1] = {0x35};  // keeps 0, 2; adds 4, 5
    fed_t f = randomFed(rng, 4, 3), other = f;
    const Snapshot before(other);
    // One entry for each bit of the single word that holds the clock set.
    uint32_t expectTable[32] = {}, table[32] = {};
    std::vector<dbm_t> expect;
    for (dbm_t d : reversedCopy(f)) {
        // The table depends only on the two bit sets, so each pass writes the same entries again.
        d.resize(src, dst, 1, expectTable);
        expect.push_back(d);
    }
    f.resize(src, dst, 1, table);
    EXPECT_EQ(f.getDimension(), 4u);
    EXPECT_TRUE(dbmsOf(f) == expect);
    // Only the clocks present in dst have an index to compare.
    for (uint32_t k : {0u, 2u, 4u, 5u}) EXPECT_EQ(table[k], expectTable[k]) << k;
    EXPECT_TRUE(Snapshot(other) == before);
    EXPECT_TRUE(f.OK());

    // Equal bits leave the table alone.
    uint32_t untouched[32];
    // The value 99 is a marker that no index can equal in a table for so few clocks, so any write
    // would show.
    for (uint32_t& t : untouched) t = 99;
    f.resize(dst, dst, 1, untouched);
    EXPECT_EQ(untouched[0], 99u);

    // Down to the reference clock only: dbm1 and table[0] = 0.
    const uint32_t only0[1] = {0x1};
    untouched[0] = 99;
    // The first resize left f on the clocks of dst, so dst is now the source set.
    f.resize(dst, only0, 1, untouched);
    ASSERT_EQ(f.size(), 1u);
    EXPECT_EQ(f.begin()->getWord(), dbm_allocator.dbm1.getWord());
    EXPECT_EQ(untouched[0], 0u);

    // An empty federation takes the dimension and the index table.
    fed_t e(4);
    e.resize(src, dst, 1, table);
    EXPECT_EQ(e.getDimension(), 4u);
    EXPECT_TRUE(e.isEmpty());
    // The clocks 0, 2, 4 and 5 get the indices 0, 1, 2 and 3 in that order, so clock 5 is found at
    // 3.
    EXPECT_EQ(table[5], 3u);
}

// The argument is 1 <= x1 <= 3 and lies inside both x1 < 8 and x1 <= 10. Cutting either DBM gives
// the argument itself, so a plain loop over the list would leave it there twice.
TEST(FedListIntersection, AnArgumentInsideSeveralSharedDBMsAppearsOnce) {
    const uint32_t dim = 2;
    dbm_t big = dbmZone(dim, {constraint_make(1, 0, encb_make(10, false))});
    dbm_t big2 = dbmZone(dim, {constraint_make(1, 0, encb_make(8, true))});
    dbm_t small = dbmZone(dim, {constraint_make(1, 0, encb_make(3, false)),
                                constraint_make(0, 1, encb_make(-1, false))});
    for (bool asHandle : {false, true}) {
        fed_t f = fedOf({big2, big});  // both records shared with the locals
        dbmlist_t& list = f.ifed()->dbmList;
        if (asHandle)
            list.intersection(small, dim);
        else
            list.intersection(small.getDBM(), dim);
        ASSERT_EQ(list.size, 1u);
        EXPECT_TRUE(list.head->dbmt == small);
        // Given as a handle, the argument's own record goes into the list. Given as a matrix, the
        // list has to hold a different record, so the words must differ.
        EXPECT_EQ(list.head->dbmt.getWord() == small.getWord(), asHandle);
        EXPECT_TRUE(f.OK());
    }
}

TEST(FedListIntersection, KeepsExactlyThePointsInsideTheArgument) {
    std::mt19937 rng(31);
    for (uint32_t dim = 2; dim <= 4; ++dim) {
        for (int round = 0; round < 10; ++round) {
            fed_t f = randomFed(rng, dim, 4);
            // The handles are kept until the end of the round, so the records they hold cannot be
            // written in place by the intersection.
            const std::vector<dbm_t> shared = dbmsOf(f);  // some records shared
            // On odd rounds the head gets a private record, so the list mixes one writable DBM
            // with shared ones.
            if (round % 2) f.ifed()->dbmList.head->dbmt.ptr_makeWritable();
            kelvo_test::Matrix m = kelvo_test::randomDBM(rng, dim, 4);
            // Sampled before the call, because the intersection works directly on the list of f.
            std::vector<bool> expect = fedPoints(f);
            const std::vector<bool> inM = kelvo_test::pointSet(m.data(), dim, dim, 0, 5);
            // Both vectors list the same grid in the same order, so a point is expected exactly
            // when both entries at its index are true.
            for (size_t k = 0; k < expect.size(); ++k) expect[k] = expect[k] && inM[k];
            // Rounds 0, 3, 6 and 9 pass a handle and the others a matrix. Since the head is
            // private on odd rounds, both forms meet a private head (3 and 9, or 1, 5 and 7) as
            // well as a list as it was drawn.
            if (round % 3 == 0)
                f.ifed()->dbmList.intersection(dbm_t(m.data(), dim), dim);
            else
                f.ifed()->dbmList.intersection(m.data(), dim);
            EXPECT_EQ(fedPoints(f), expect) << dim;
            EXPECT_TRUE(f.OK());
        }
    }
}
