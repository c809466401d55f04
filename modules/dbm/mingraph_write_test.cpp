// The compact encodings: exact words of small zones in every form, the
// 16-bit threshold, counts of 1024 and more, the reserved words before the
// offset, and failed allocations.
#include "dbm/mingraph_write.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "base/bitstring.h"
#include "dbm/closure.h"
#include "dbm/mingraph.h"
#include "dbm/mingraph_read.h"
#include "dbm/test_oracle.h"

namespace {

using kelvo_test::Matrix;
using kelvo_test::RecordingAllocator;
using kelvo_test::notation::le;
using kelvo_test::notation::lt;
using kelvo_test::notation::zone;
using Words = std::vector<uint32_t>;

// Default number of reserved words. Being non-zero, it makes an encoder that ignores offset
// overwrite sentinels or return shifted words.
constexpr uint32_t kOffset = 3;

// Runs one encoder call with a recording allocator and returns the encoding.
// Checks that allocate ran once, that the words before offset kept the
// sentinel, and that the size agrees with the decoder's reading of the header.
template <class Encode>
Words encodeWith(uint32_t offset, Encode encode) {
    RecordingAllocator alloc;
    int32_t* out = encode(alloc.get(), offset);
    EXPECT_EQ(alloc.sizes.size(), 1u);
    // Stops before arrays[0] is read: a failed allocate records a size but adds no array. The
    // empty result makes the caller's own comparison fail too.
    if (out == nullptr || alloc.sizes.size() != 1) {
        ADD_FAILURE() << "no encoding";
        return {};
    }
    // The encoder must return the start of the allocation, reserved words included, not the start
    // of the encoding.
    EXPECT_EQ(out, alloc.arrays[0]->data());
    uint32_t total = alloc.sizes[0];
    EXPECT_GT(total, offset);
    for (uint32_t k = 0; k < offset; ++k) EXPECT_EQ(out[k], RecordingAllocator::kSentinel);
    EXPECT_EQ(dbm_getSizeOfMinDBM(out, offset), total - offset);
    // Copies the words out, because alloc owns the array and frees it on return.
    return Words(out + offset, out + total);
}

Words encode(const Matrix& m, uint32_t dim, bool minimize, bool try16, uint32_t offset = kOffset) {
    return encodeWith(offset, [&](allocator_t a, uint32_t off) {
        return dbm_writeToMinDBMWithOffset(m.data(), dim, minimize, try16, a, off);
    });
}

Words encodeAnalyzed(const Matrix& m, uint32_t dim, bool try16, uint32_t offset = kOffset) {
    // A fresh graph for each call, since the writer clears the trivial lower bounds in it.
    std::vector<uint32_t> bits(bits_words(dim * dim));
    uint32_t count = dbm_analyzeForMinDBM(m.data(), dim, bits.data());
    return encodeWith(offset, [&](allocator_t a, uint32_t off) {
        return dbm_writeAnalyzedDBM(m.data(), dim, bits.data(), count, try16, a, off);
    });
}

// Expected header for graph forms with a count below 1024; a larger count would be shifted out of
// the word. For example header(3, 5, 0, 2) is 0x00850003.
constexpr uint32_t header(uint32_t dim, uint32_t form, uint32_t w, uint32_t count) {
    return dim | form << 16 | w << 19 | count << 22;
}

constexpr uint32_t INF = ENCB_INF;
// Negative cells need an explicit conversion, because a braced list of uint32_t rejects them as
// narrowing. neg(-9) is 0xFFFFFFF7.
constexpr uint32_t neg(int32_t v) { return (uint32_t)v; }

struct Case {
    const char* name;
    uint32_t dim;
    std::vector<constraint_t> constraints;
    bool minimize, try16;
    Words words;
};

TEST(MinGraphWrite, ExactWordsOfEveryForm) {
    // A bound v is stored as 2v + 1, or 2v when strict, so x1 = 5 gives the cells -9 (0xFFF7) and
    // 11 (0x000B). In dim 3 these are cells 1 and 3, hence bit matrix 0xA. With 16-bit values both
    // graph forms take 3 words there against 4 for the copy, and the tie goes to the bit matrix.
    // In dim 10 the matrix alone takes 4 words, so couples win; the indices 0, 1, 1, 0 pack from
    // the low end into 0x0110.
    const std::vector<Case> cases = {
        {"dim 1", 1, {}, true, true, {1}},
        {"dim 1, copy", 1, {}, false, false, {1}},
        {"dim 2, x1 >= 0", 2, {}, true, true, {0x60002}},
        {"dim 2, x1 >= 0, copy", 2, {}, false, false, {0x60002}},
        {"dim 2, x1 = 5", 2, {le(1, 0, 5), le(0, 1, -5)}, true, false, {0x10002, 0x000BFFF7}},
        {"dim 2, 2 <= x1", 2, {le(0, 1, -2)}, false, false, {0x10002, 0x7FFEFFFD}},
        {"dim 2, x1 < 3", 2, {lt(1, 0, 3)}, true, true, {0x10002, 0x00060001}},
        {"dim 2, x1 <= 40000", 2, {le(1, 0, 40000)}, true, true, {2, 1, 80001}},
        {"initial dim 3", 3, {}, true, true, {0x60003}},
        {"initial dim 3, copy 16", 3, {}, false, true, {0x10003, 0x00010001, 0x7FFE7FFE, 0x7FFE7FFE}},
        {"initial dim 3, copy 32", 3, {}, false, false, {3, 1, 1, INF, INF, INF, INF}},
        {"x1 = 5, bit matrix 16", 3, {le(1, 0, 5), le(0, 1, -5)}, true, true,
         {header(3, 5, 0, 2), 0x000BFFF7, 0xA}},
        {"x1 = 5, bit matrix 32", 3, {le(1, 0, 5), le(0, 1, -5)}, true, false,
         {header(3, 4, 0, 2), neg(-9), 11, 0xA}},
        {"x1 <= 40000 is too large for 16 bits", 3, {le(1, 0, 40000)}, true, true,
         {header(3, 4, 0, 1), 80001, 0x8}},
        {"dim 10, couples 32, 4-bit indices", 10, {le(1, 0, 5), le(0, 1, -5)}, true, false,
         {header(10, 6, 0, 2), neg(-9), 11, 0x0110}},
        {"dim 10, couples 16", 10, {le(1, 0, 5), le(0, 1, -5)}, true, true,
         {header(10, 7, 0, 2), 0x000BFFF7, 0x0110}},
        // Three 16-bit values: the high half of the second value word is 0.
        {"dim 10, couples 16, odd count", 10, {le(1, 0, 5), le(0, 1, -5), le(2, 0, 3)}, true, true,
         {header(10, 7, 0, 3), 0x000BFFF7, 7, 0x00020110}},
        {"dim 20, 8-bit indices", 20, {le(1, 0, 5), le(0, 1, -5)}, true, false,
         {header(20, 6, 1, 2), neg(-9), 11, 0x00010100}},
        {"dim 300, 16-bit indices", 300, {le(1, 0, 5), le(0, 1, -5)}, true, false,
         {header(300, 6, 2, 2), neg(-9), 11, 0x00010000, 0x00000001}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Matrix m = zone(c.dim, c.constraints);
        // Offset 0 covers an encoding that starts at the first allocated word; kOffset must give
        // the same words.
        for (uint32_t offset : {0u, kOffset}) EXPECT_EQ(encode(m, c.dim, c.minimize, c.try16, offset), c.words);
        // The analysed writer gives the same words, except that it writes the
        // graph-less word for dim 1.
        if (c.minimize) {
            // The analysed writer tests for an empty graph before it looks for small dimensions,
            // so dim 1 gets the couples form code 6 in bits 16-18.
            Words expected = c.dim == 1 ? Words{0x60001} : c.words;
            EXPECT_EQ(encodeAnalyzed(m, c.dim, c.try16), expected);
        }
    }
}

// Values go to 16 bits exactly when dbm_getMaxRange is at most 32765: the
// magnitude of a bound b is b, or -b - 1 when negative.
TEST(MinGraphWrite, SixteenBitThreshold) {
    struct Bound {
        constraint_t c;
        encbound_t cell;
        bool in16;
    };
    // Cells on both sides of the limit. The cell -32766 has magnitude 32765 and still fits, while
    // -32767 has 32766 and does not. A positive 32766 is 0x7FFE, which the 16-bit copy form
    // reserves for ENCB_INF.
    const std::vector<Bound> bounds = {
        {lt(1, 0, 16382), 32764, true},    {le(1, 0, 16382), 32765, true},
        {lt(1, 0, 16383), 32766, false},   {le(0, 1, -16383), -32765, true},
        {lt(0, 1, -16383), -32766, true},  {le(0, 1, -16384), -32767, false},
    };
    for (const Bound& b : bounds) {
        SCOPED_TRACE(b.cell);
        // Dimension 3 is the smallest that avoids the separate writer for dimensions up to 2.
        Matrix m = zone(3, {b.c});
        ASSERT_EQ(m[b.c.i * 3 + b.c.j], b.cell);
        Words w = encode(m, 3, false, true);
        ASSERT_FALSE(w.empty());
        // With minimize off the result is a copy, whose header has nothing above the form bits, so
        // the upper half is the form itself: 1 for 16-bit values, 0 for 32-bit ones.
        EXPECT_EQ(w[0] >> 16, b.in16 ? 1u : 0u);
        Matrix back(9);
        ASSERT_TRUE(dbm_readFromMinDBM(back.data(), 3, (const int32_t*)w.data(), 0));
        EXPECT_EQ(back, m);
    }
}

// Graph sizes around 1024 in every graph form: from 1024 on the count goes
// to the second word and header bits 22-31 are 0.
TEST(MinGraphWrite, CountsOf1024AndMoreGoToTheirOwnWord) {
    struct Big {
        uint32_t dim, pairs;
        int32_t base;
        bool try16;
        uint32_t form, w;
    };
    // A base of 100000 gives cells of at least 200000, which forces 32-bit values even with try16
    // set; a base of 10 fits in 16 bits. Dimensions and counts are picked so that the expected
    // form is strictly smallest: for dim 40 with 1024 bounds the matrix form takes 2 + 1024 + 50 =
    // 1076 words, couples 1538 and the copy 1561.
    const std::vector<Big> bigs = {
        {40, 1023, 100000, true, 4, 0}, {40, 1024, 100000, true, 4, 0}, {40, 1400, 100000, false, 4, 0},
        {50, 1200, 10, true, 5, 0},     {200, 1100, 100000, true, 6, 1}, {200, 1100, 10, true, 7, 1},
        {300, 1100, 10, false, 6, 2},
    };
    // The fixed seed keeps runs repeatable. All cases draw from this one generator, so adding or
    // reordering cases changes the DBMs of those that follow.
    std::mt19937 rng(77);
    for (const Big& b : bigs) {
        SCOPED_TRACE(testing::Message() << "dim " << b.dim << ", " << b.pairs << " bounds");
        Matrix m = kelvo_test::tightDBM(rng, b.dim, b.pairs, b.base);
        Words w = encode(m, b.dim, true, b.try16);
        ASSERT_GE(w.size(), 2u);
        EXPECT_EQ(w[0] & 0xFFFF, b.dim);
        EXPECT_EQ((w[0] >> 16) & 7, b.form);
        EXPECT_EQ((w[0] >> 19) & 3, b.w);
        if (b.pairs >= 1024) {
            EXPECT_EQ(w[0] >> 21, 1u) << "bit 21 set, bits 22-31 clear";
            EXPECT_EQ(w[1], b.pairs);
        } else {
            // Shifting by 21 keeps bit 21 as the lowest bit, so 1023 must appear as 2046: the
            // count in bits 22-31 and bit 21 clear.
            EXPECT_EQ(w[0] >> 21, b.pairs << 1);
        }
        Matrix back(b.dim * b.dim);
        ASSERT_TRUE(dbm_readFromMinDBM(back.data(), b.dim, (const int32_t*)w.data(), 0));
        EXPECT_EQ(back, m);
        EXPECT_EQ(encodeAnalyzed(m, b.dim, b.try16), w);
    }
}

// The count is passed by value, so the caller's variable still says 4 afterwards although only two
// bits are left in the graph.
TEST(MinGraphWrite, AnalyzedWriterRemovesTrivialLowerBoundsFromCallersGraph) {
    Matrix m = zone(4, {le(1, 0, 5), le(0, 1, -5)});
    std::vector<uint32_t> bits(1);
    uint32_t count = dbm_analyzeForMinDBM(m.data(), 4, bits.data());
    ASSERT_EQ(count, 4u);  // (0, 1), (1, 0), (0, 2), (0, 3)
    RecordingAllocator alloc;
    ASSERT_NE(dbm_writeAnalyzedDBM(m.data(), 4, bits.data(), count, 1, alloc.get(), 0), nullptr);
    // Cell (i, j) is bit i * 4 + j, so the bounds (0, 1) and (1, 0) are bits 1 and 4; the trivial
    // bits 2 and 3 are gone.
    EXPECT_EQ(bits[0], (1u << 1) | (1u << 4));
}

// The graph forms read every clock as non-negative, so a lower bound looser
// than xi >= 0 would be lost: such zones are copied instead.
TEST(MinGraphWrite, LowerBoundBelowZeroIsNotLost) {
    // Starts from the initial zone and loosens row 0, which holds the lower bounds: x1 may go down
    // to -3 and x2 has no lower bound at all.
    Matrix m3 = kelvo_test::initDBM(3);
    m3[1] = encb_make(3, 0);  // x1 >= -3
    m3[2] = ENCB_INF;
    m3[3] = encb_make(5, 0);  // x1 <= 5
    ASSERT_TRUE(dbm_close(m3.data(), 3));
    Matrix m2 = {ENCB_LEQ_ZERO, encb_make(2, 0), ENCB_INF, ENCB_LEQ_ZERO};  // x1 >= -2
    // Off-diagonal cells in row-major order, low half first: 7 for x1 >= -3, then 0x7FFE for the
    // unbounded x2, then 11 for x1 <= 5.
    const Words copy3 = {0x10003, 0x7FFE0007, 0x7FFE000B, 0x7FFE7FFE};
    const Words copy2 = {0x10002, 0x7FFE0005};
    EXPECT_EQ(encode(m3, 3, true, true), copy3);
    EXPECT_EQ(encodeAnalyzed(m3, 3, true), copy3);
    EXPECT_EQ(encode(m2, 2, true, true), copy2);
    EXPECT_EQ(encodeAnalyzed(m2, 2, true), copy2);
}

TEST(MinGraphWrite, FailedAllocationReturnsNull) {
    // With minimize set, the zones reach the allocation of each writing path in turn: the dim 1
    // header, the single word and the copy of dim 2, the graph-less word, the bit matrix and the
    // couples. With it clear, the last three go through the copy form.
    const std::vector<std::pair<uint32_t, Matrix>> zones = {
        {1, zone(1, {})},
        {2, zone(2, {})},
        {2, zone(2, {le(1, 0, 5)})},
        {3, zone(3, {})},
        {3, zone(3, {le(1, 0, 5), le(2, 0, 4)})},
        {10, zone(10, {le(1, 0, 5)})},
    };
    for (const auto& [dim, m] : zones) {
        for (bool minimize : {false, true}) {
            RecordingAllocator alloc;
            alloc.fail = true;
            // The non-zero offset matters: a writer that added it before testing for NULL would
            // return a non-null pointer or write through it.
            EXPECT_EQ(dbm_writeToMinDBMWithOffset(m.data(), dim, minimize, 1, alloc.get(), 2), nullptr);
            // The allocator records the size before failing, so exactly one entry shows that the
            // encoder did not retry with another form.
            EXPECT_EQ(alloc.sizes.size(), 1u);
        }
    }
}

}  // namespace
