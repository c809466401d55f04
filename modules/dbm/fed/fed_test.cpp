// The fed_t handle: sharing, copy on write, whole values and list operations.
#include "dbm/fed/fed.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <iterator>
#include <random>
#include <type_traits>
#include <utility>
#include <vector>

#include "dbm/allocator.h"
#include "dbm/update.h"
#include "dbm/fed/fed_test_support.h"

using namespace dbm;
using kelvo_test::dbmsOf;
using kelvo_test::nodeCount;
using kelvo_test::randomFed;
using kelvo_test::wordsOf;

namespace {

std::vector<uintptr_t> reversed(std::vector<uintptr_t> w) { return {w.rbegin(), w.rend()}; }

dbm_t initDBM(uint32_t dim) {
    dbm_t d(dim);
    d.setInit();
    return d;
}

void expectConsistent(const fed_t& f) {
    EXPECT_TRUE(f.OK());
    EXPECT_EQ(f.size(), nodeCount(f));
}

}  // namespace

TEST(FedHandle, NewFederationIsEmptyWithItsDimension) {
    fed_t f(4);
    EXPECT_TRUE(f.isEmpty());
    EXPECT_EQ(f.size(), 0u);
    EXPECT_EQ(f.getDimension(), 4u);
    EXPECT_EQ(f.ifed()->refCount, 1u);
    EXPECT_EQ(fed_t().getDimension(), 1u);
    expectConsistent(f);
}

TEST(FedHandle, CopiesShareAndAssignmentIsSelfSafe) {
    std::mt19937 rng(1);
    fed_t f = randomFed(rng, 3, 3);
    ifed_t* rec = f.ifed();
    {
        fed_t g = f;
        EXPECT_EQ(g.ifed(), rec);
        EXPECT_EQ(rec->refCount, 2u);
        fed_t h(2);
        h = g;
        EXPECT_EQ(rec->refCount, 3u);
    }
    EXPECT_EQ(rec->refCount, 1u);
    fed_t& alias = f;
    f = alias;
    EXPECT_EQ(rec->refCount, 1u);
    EXPECT_EQ(f.size(), 3u);
}

// Each changing operation that has nothing to change still copies a shared
// record: the writer gets the same DBMs in reverse order, the other holder
// keeps its record, one reference less.
TEST(FedCopyOnWrite, CopyComesOutReversedAndTheOtherHolderKeepsItsRecord) {
    std::mt19937 rng(2);
    fed_t f = randomFed(rng, 3, 4);
    const std::vector<uintptr_t> words = wordsOf(f);
    ifed_t* rec = f.ifed();
    fed_t g = f;
    g.removeEmpty();
    EXPECT_NE(g.ifed(), rec);
    EXPECT_EQ(f.ifed(), rec);
    EXPECT_EQ(rec->refCount, 1u);
    EXPECT_EQ(wordsOf(f), words);
    EXPECT_EQ(wordsOf(g), reversed(words));  // same records, reverse order
    expectConsistent(f);
    expectConsistent(g);
    // An unshared record is not copied again.
    ifed_t* own = g.ifed();
    g.makeWritable();
    EXPECT_EQ(g.ifed(), own);
}

TEST(FedWholeValues, SetEmptyAndSetDimension) {
    std::mt19937 rng(3);
    // Shared and already empty: nothing happens.
    fed_t e(3), e2 = e;
    e.setEmpty();
    EXPECT_EQ(e.ifed(), e2.ifed());
    EXPECT_EQ(e.ifed()->refCount, 2u);

    // Shared and non-empty: the writer leaves, the other holder keeps all.
    fed_t f = randomFed(rng, 3, 3), g = f;
    f.setEmpty();
    EXPECT_TRUE(f.isEmpty());
    EXPECT_EQ(f.getDimension(), 3u);
    EXPECT_EQ(g.size(), 3u);
    EXPECT_EQ(g.ifed()->refCount, 1u);

    // setDimension empties even with the same dimension, shared or not.
    g.setDimension(3);
    EXPECT_TRUE(g.isEmpty());
    EXPECT_EQ(g.getDimension(), 3u);
    fed_t h = randomFed(rng, 2, 2), h2 = h;
    h.setDimension(5);
    EXPECT_EQ(h.getDimension(), 5u);
    EXPECT_TRUE(h.isEmpty());
    EXPECT_EQ(h2.size(), 2u);
    EXPECT_EQ(h2.getDimension(), 2u);
}

TEST(FedWholeValues, AssignADbm) {
    std::mt19937 rng(4);
    // The empty handle of dimension 4 gives an empty federation of dimension 4.
    fed_t f = randomFed(rng, 2, 3);
    f = dbm_t(4);
    EXPECT_TRUE(f.isEmpty());
    EXPECT_EQ(f.getDimension(), 4u);

    // A handle of the federation's own list, held only by the list.
    fed_t g = randomFed(rng, 3, 3);
    auto it = g.begin();
    ++it;
    const uintptr_t word = it->getWord();
    ASSERT_EQ(it->getRecord()->refCount, 1u);
    g = *it;
    EXPECT_EQ(g.size(), 1u);
    EXPECT_EQ(wordsOf(g), std::vector<uintptr_t>{word});
    EXPECT_EQ(g.begin()->getRecord()->refCount, 1u);
    expectConsistent(g);

    // Shared: a new record; the other holder keeps its DBMs.
    fed_t h = randomFed(rng, 3, 2), h2 = h;
    dbm_t d = initDBM(5);
    h = d;
    EXPECT_EQ(h.getDimension(), 5u);
    EXPECT_EQ(wordsOf(h), std::vector<uintptr_t>{d.getWord()});
    EXPECT_EQ(h2.size(), 2u);
    EXPECT_EQ(h2.getDimension(), 3u);
    expectConsistent(h);
}

TEST(FedWholeValues, AssignAMatrixMakesAFreshRecord) {
    std::mt19937 rng(5);
    const kelvo_test::Matrix m = kelvo_test::randomDBM(rng, 3, 5);
    for (uint32_t n : {0u, 1u, 3u}) {
        for (bool shared : {false, true}) {
            fed_t f = randomFed(rng, 3, n);
            fed_t other = shared ? f : fed_t(3);
            const std::vector<uintptr_t> before = wordsOf(other);
            f = m.data();
            ASSERT_EQ(f.size(), 1u);
            EXPECT_TRUE(*f.begin() == m.data());
            EXPECT_EQ(f.begin()->getRecord()->refCount, 1u);
            EXPECT_FALSE(f.begin()->getRecord()->isInterned());
            EXPECT_EQ(wordsOf(other), before);
            expectConsistent(f);
        }
    }
    // A matrix of the federation's own list.
    fed_t g = randomFed(rng, 3, 3);
    const dbm_t second = *++g.begin();
    g = second.getDBM();
    ASSERT_EQ(g.size(), 1u);
    EXPECT_TRUE(*g.begin() == second);
}

TEST(FedWholeValues, SetInitAndSetZeroKeepAnEqualSharedRecord) {
    for (uint32_t dim : {1u, 3u}) {
        fed_t f(dim);
        f.setInit();
        ASSERT_EQ(f.size(), 1u);
        EXPECT_TRUE(*f.begin() == initDBM(dim));
        fed_t g = f;
        g.setInit();
        EXPECT_EQ(g.ifed(), f.ifed());  // no copy on write

        fed_t z(dim);
        z.setZero();
        ASSERT_EQ(z.size(), 1u);
        dbm_t zero(dim);
        zero.setZero();
        EXPECT_TRUE(*z.begin() == zero);
        fed_t z2 = z;
        z2.setZero();
        EXPECT_EQ(z2.ifed(), z.ifed());

        if (dim >= 2) {  // the zero zone is not the initial one and vice versa
            z2.setInit();
            EXPECT_NE(z2.ifed(), z.ifed());
            EXPECT_TRUE(*z2.begin() == initDBM(dim));
            EXPECT_TRUE(*z.begin() == zero);
        }
    }
    // Dimension 1 shares the one-dimension DBM.
    fed_t one(1);
    one.setInit();
    EXPECT_EQ(one.begin()->getWord(), dbm_allocator.dbm1.getWord());
}

TEST(FedList, MovingUnionsOrderTheListsAndEmptyTheArgument) {
    std::mt19937 rng(6);
    struct Case {
        const char* name;
        fed_t& (fed_t::*op)(fed_t&);
        bool otherFirstWhenShorter, otherFirstAlways;
    } cases[] = {{"append", &fed_t::append, true, false},
                 {"appendBegin", &fed_t::appendBegin, false, true},
                 {"appendEnd", &fed_t::appendEnd, false, false}};
    for (const Case& c : cases) {
        fed_t five = randomFed(rng, 3, 5), two = randomFed(rng, 3, 2);
        const std::vector<uintptr_t> w5 = wordsOf(five), w2 = wordsOf(two);
        (five.*c.op)(two);
        std::vector<uintptr_t> expect = (c.otherFirstWhenShorter || c.otherFirstAlways) ? w2 : w5;
        const std::vector<uintptr_t>& rest = (c.otherFirstWhenShorter || c.otherFirstAlways) ? w5 : w2;
        expect.insert(expect.end(), rest.begin(), rest.end());
        EXPECT_EQ(wordsOf(five), expect) << c.name;
        EXPECT_TRUE(two.isEmpty()) << c.name;
        EXPECT_EQ(two.getDimension(), 3u);
        expectConsistent(five);
        expectConsistent(two);

        // An empty argument copies nothing, even from a shared federation.
        fed_t shared = five, none(3);
        ifed_t* rec = five.ifed();
        (five.*c.op)(none);
        EXPECT_EQ(five.ifed(), rec) << c.name;
        EXPECT_EQ(rec->refCount, 2u);

        // The handle itself as the argument: nothing moves (no cycle).
        fed_t alone = randomFed(rng, 3, 2);
        (alone.*c.op)(alone);
        EXPECT_EQ(alone.size(), 2u) << c.name;
        expectConsistent(alone);

        // Two handles of one record: the argument's DBMs join the writer's.
        fed_t a = randomFed(rng, 3, 3), b = a;
        (a.*c.op)(b);
        EXPECT_EQ(a.size(), 6u) << c.name;
        EXPECT_TRUE(b.isEmpty());
        expectConsistent(a);
    }
}

TEST(FedList, AppendNodeAndRemoveThisDBM) {
    std::mt19937 rng(7);
    fed_t f = randomFed(rng, 3, 2), other = f;
    dbm_t d = initDBM(3);
    f.append(fdbm_t::create(d, nullptr));
    EXPECT_EQ(f.size(), 3u);
    EXPECT_EQ(other.size(), 2u);
    EXPECT_EQ(f.begin()->getWord(), d.getWord());

    // An equal DBM in another record is not the same DBM.
    dbm_t equal(d.getDBM(), 3);
    EXPECT_FALSE(f.removeThisDBM(equal));
    EXPECT_EQ(f.size(), 3u);
    EXPECT_TRUE(f.removeThisDBM(d));
    EXPECT_EQ(f.size(), 2u);
    for (uintptr_t w : wordsOf(f)) EXPECT_NE(w, d.getWord());
    expectConsistent(f);

    // Removing a DBM through a reference into the list itself.
    fed_t g = randomFed(rng, 3, 3);
    EXPECT_TRUE(g.removeThisDBM(*++g.begin()));
    EXPECT_EQ(g.size(), 2u);
    expectConsistent(g);
}

TEST(FedList, RemoveEmptyAndHasEmpty) {
    std::mt19937 rng(8);
    fed_t f = randomFed(rng, 3, 4);
    EXPECT_FALSE(f.hasEmpty());
    // A sole holder empties DBMs in place through the write iterator.
    int k = 0;
    for (fed_t::iterator it = f.beginMutable(); !it.null(); ++it, ++k)
        if (k % 2 == 0) it->setEmpty();
    EXPECT_TRUE(f.hasEmpty());
    EXPECT_EQ(f.size(), 4u);
    EXPECT_TRUE(f.OK(true));
    EXPECT_FALSE(f.OK(false));
    f.removeEmpty();
    EXPECT_FALSE(f.hasEmpty());
    EXPECT_EQ(f.size(), 2u);
    expectConsistent(f);
}

TEST(FedList, WriteAndReadHandNodesOverInOrder) {
    std::mt19937 rng(9);
    fed_t f = randomFed(rng, 3, 3), other = f;
    const std::vector<uintptr_t> words = wordsOf(f);
    fdbm_t* nodes[3];
    ASSERT_EQ(f.write(nodes), 3u);
    EXPECT_TRUE(f.isEmpty());
    std::vector<uintptr_t> written;
    for (fdbm_t* n : nodes) written.push_back(n->dbmt.getWord());
    EXPECT_EQ(written, reversed(words));  // the order of the private copy
    EXPECT_EQ(wordsOf(other), words);

    std::swap(nodes[0], nodes[2]);
    f.read(nodes, 3);
    EXPECT_EQ(wordsOf(f), words);
    expectConsistent(f);

    fed_t empty(3);
    EXPECT_EQ(empty.write(nodes), 0u);

    // read replaces a non-empty list.
    fed_t g = randomFed(rng, 3, 2);
    fdbm_t* one[1] = {fdbm_t::create(initDBM(3), nullptr)};
    g.read(one, 1);
    EXPECT_EQ(g.size(), 1u);
    expectConsistent(g);
}

TEST(FedList, InternSharesEqualDBMsWithoutCopyingTheRecord) {
    std::mt19937 rng(10);
    fed_t f = randomFed(rng, 3, 3);
    fed_t g(3);
    for (const dbm_t& d : f) g.append(fdbm_t::create(dbm_t(d.getDBM(), 3), nullptr));
    fed_t shared = g;
    ifed_t* rec = g.ifed();
    f.intern();
    g.intern();
    EXPECT_EQ(g.ifed(), rec);
    std::vector<uintptr_t> wf = wordsOf(f), wg = wordsOf(g);
    EXPECT_EQ(wf, reversed(wg));  // g was built in reverse order
    for (const dbm_t& d : g) EXPECT_TRUE(d.getRecord()->isInterned());
}

TEST(FedList, ToArrayListsTheMatricesInOrder) {
    std::mt19937 rng(12);
    fed_t f = randomFed(rng, 4, 3);
    const int32_t* out[3];
    f.toArray(out);
    int k = 0;
    for (const dbm_t& d : f) EXPECT_EQ(out[k++], d.getDBM());
}

TEST(FedIterators, VisitInListOrderAndEditThroughTheWriteIterator) {
    std::mt19937 rng(13);
    fed_t f = randomFed(rng, 3, 3), other = f;
    const std::vector<uintptr_t> words = wordsOf(f);

    std::vector<uintptr_t> seen;
    fed_t::const_iterator it = f.begin();
    for (; !it.null(); ++it) seen.push_back(it().getWord());
    EXPECT_EQ(seen, words);
    EXPECT_TRUE(it == fed_t::const_iterator::ENDI);
    EXPECT_TRUE(fed_t(2).begin() == fed_t::const_iterator::ENDI);

    // Write access copies on write first (reverse order), then edits.
    fed_t::iterator w = f.beginMutable();
    EXPECT_EQ(w->getWord(), words[2]);
    w.remove();  // drops words[2]
    EXPECT_EQ(w->getWord(), words[1]);
    w.insert(fdbm_t::create(initDBM(3), nullptr));
    ++w;
    fdbm_t* taken = w.extract();  // takes words[1]
    EXPECT_EQ(taken->dbmt.getWord(), words[1]);
    EXPECT_EQ(taken->next, nullptr);
    taken->remove();
    ++w;
    EXPECT_TRUE(w.null());
    EXPECT_TRUE(w == fed_t::iterator::ENDF);
    EXPECT_TRUE(w == f.endMutable());
    EXPECT_EQ(f.size(), 2u);
    expectConsistent(f);
    EXPECT_EQ(wordsOf(other), words);
}

TEST(FedIterators, WorkWithTheStandardAlgorithms) {
    static_assert(std::is_same<std::iterator_traits<fed_t::const_iterator>::iterator_category,
                               std::forward_iterator_tag>::value,
                  "read iterator");
    static_assert(std::is_same<std::iterator_traits<fed_t::iterator>::reference, dbm_t&>::value, "write iterator");
    std::mt19937 rng(17);
    fed_t f = randomFed(rng, 3, 4), other = f;
    const std::vector<uintptr_t> words = wordsOf(f);

    const std::vector<dbm_t> copied(f.begin(), f.end());
    ASSERT_EQ(copied.size(), words.size());
    for (size_t k = 0; k < copied.size(); ++k) EXPECT_EQ(copied[k].getWord(), words[k]);
    EXPECT_EQ(std::distance(f.begin(), f.end()), (std::ptrdiff_t)f.size());
    EXPECT_EQ(std::count_if(f.begin(), f.end(), [&](const dbm_t& d) { return d.getWord() == words[1]; }), 1);
    fed_t::const_iterator it = f.begin(), before = it++;
    EXPECT_EQ(before->getWord(), words[0]);
    EXPECT_EQ(it->getWord(), words[1]);
    EXPECT_EQ(std::find_if(f.begin(), f.end(), [](const dbm_t& d) { return d.isEmpty(); }), f.end());
    EXPECT_EQ(fed_t(3).begin(), fed_t(3).end());

    // The write iterator through std::for_each: copy on write first.
    std::for_each(f.beginMutable(), f.endMutable(), [](dbm_t& d) { d.up(); });
    EXPECT_TRUE(std::all_of(f.begin(), f.end(), [](const dbm_t& d) { return d(1, 0) == ENCB_INF; }));
    EXPECT_EQ(wordsOf(other), words);
    expectConsistent(f);
}

// Operands of another dimension are a caller's error that release builds do
// not check; asserting builds stop at it instead of giving a result.
TEST(FedPreconditions, OperandsOfAnotherDimensionAssert) {
#ifdef NDEBUG
    GTEST_SKIP() << "assertions are off";
#else
    const fed_t f3(initDBM(3)), f4(initDBM(4));
    const dbm_t d3 = initDBM(3), d4 = initDBM(4);
    const int32_t point4[4] = {0, 1, 1, 1};
    const double real4[4] = {0, 1, 1, 1};
    const std::pair<const char*, std::function<void()>> cases[] = {
        {"fed &= dbm", [&] { fed_t(f3) &= d4; }},
        {"fed &= fed", [&] { fed_t(f3) &= f4; }},
        {"fed |= dbm", [&] { fed_t(f3) |= d4; }},
        {"fed |= fed", [&] { fed_t(f3) |= f4; }},
        {"fed += dbm", [&] { fed_t(f3) += d4; }},
        {"fed += fed", [&] { fed_t(f3) += f4; }},
        {"appendEnd", [&] { fed_t g = f4; fed_t(f3).appendEnd(g); }},
        {"unionWith", [&] { fed_t g = f4; fed_t(f3).unionWith(g); }},
        {"removeIncludedIn", [&] { fed_t(f3).removeIncludedIn(f4); }},
        {"predt", [&] { fed_t(f3).predt(d4); }},
        {"intersects", [&] { (void)f3.intersects(f4); }},
        {"fed <= dbm", [&] { (void)(f3 <= d4); }},
        {"contains", [&] { (void)f3.contains(point4, 4); }},
        {"contains real", [&] { (void)f3.contains(real4, 4); }},
        {"dbm &= dbm", [&] { dbm_t(d3) &= d4; }},
        {"dbm += dbm", [&] { dbm_t(d3) += d4; }},
        {"dbm += fed", [&] { dbm_t(d3) += f4; }},
        {"dbm intersects fed", [&] { (void)d3.intersects(f4); }},
        {"fed -= dbm", [&] { fed_t(f3) -= d4; }},
        {"fed -= fed", [&] { fed_t(f3) -= f4; }},
        {"subtractDown", [&] { fed_t(f3).subtractDown(d4); }},
        {"fed isSubtractionEmpty", [&] { (void)f3.isSubtractionEmpty(f4); }},
        {"dbm isSubtractionEmpty", [&] { (void)d3.isSubtractionEmpty(f4); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.first);
        EXPECT_DEATH(c.second(), "getDimension");
    }
    // The relations answer for another dimension instead.
    EXPECT_EQ(f3.relation(f4), REL_DIFFERENT);
    EXPECT_EQ(f3.relation(d4), REL_DIFFERENT);
    EXPECT_FALSE(f3.has(d4));
#endif
}

// A reset that would let a clock be negative gives no valid DBM; asserting
// builds stop at it in the function layer and in both handles, shared or not.
TEST(FedPreconditions, ResetsThatWouldMakeAClockNegativeAssert) {
#ifdef NDEBUG
    GTEST_SKIP() << "assertions are off";
#else
    fed_t zero2(2), zero3(3);
    zero2.setZero();
    zero3.setZero();
    zero3.updateValue(2, 3);  // x1 = 0, x2 = 3
    const dbm_t one = *zero3.begin();
    const std::pair<const char*, std::function<void()>> cases[] = {
        {"dbm_updateValue", [&] { dbm_t d = one; dbm_updateValue(d.ptr_makeWritable(), 3, 1, -3); }},
        {"dbm_updateIncrement", [&] { dbm_t d = one; dbm_updateIncrement(d.ptr_makeWritable(), 3, 1, -1); }},
        {"dbm_update", [&] { dbm_t d = one; dbm_update(d.ptr_makeWritable(), 3, 1, 2, -4); }},
        {"fed updateValue", [&] { fed_t(zero2).updateValue(1, -3); }},
        {"fed updateIncrement", [&] { fed_t(zero3).updateIncrement(1, -1); }},
        {"fed update", [&] { fed_t(zero3).update(1, 2, -4); }},
        {"shared dbm updateIncrement", [&] { dbm_t d = one; d.updateIncrement(2, -4); }},
        {"shared dbm update", [&] { dbm_t d = one; d.update(1, 1, -1); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.first);
        EXPECT_DEATH(c.second(), "");
    }
    // As far as the lower bounds allow, negative offsets are fine.
    fed_t f(zero3);
    f.update(1, 2, -3);
    f.updateIncrement(2, -3);
    EXPECT_TRUE(f.OK());
    EXPECT_TRUE(f.hasZero());
#endif
}
