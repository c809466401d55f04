#include "hash/compute.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

std::vector<uint32_t> iota32(uint32_t n) {
    std::vector<uint32_t> v(n);
    for (uint32_t i = 0; i < n; ++i) v[i] = i;
    return v;
}

struct Case {
    std::vector<uint32_t> data;
    uint32_t init;
    uint32_t expected;
};

// Reference values of the lookup2 family. Together they reach every branch of
// the word hash (empty, short last triple, remainder of two triples, a full
// block of nine and a block plus remainder) and a main-loop pass, a halfword
// remainder and a byte remainder of each kind that has a lone lane.
TEST(HashCompute, WordValues) {
    const Case cases[] = {
        {{}, 5, 5},
        {{1}, 0, 0xAF93DEA3u},
        {{1, 2, 3, 4}, 7, 0xB709453Au},
        {iota32(10), 0, 0x235CEB3Au},
        {iota32(9), 3, 0xEE8B9CEDu},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.expected, hash_computeU32(c.data.data(), (uint32_t)c.data.size(), c.init))
            << "length " << c.data.size() << " init " << c.init;
    }
}

TEST(HashCompute, HalfwordValues) {
    const Case cases[] = {
        {{1, 2, 3}, 0, 0x82E62890u},
        {iota32(7), 5, 0x26920337u},
        {{}, 9, 9},
    };
    for (const Case& c : cases) {
        std::vector<uint16_t> h(c.data.begin(), c.data.end());
        EXPECT_EQ(c.expected, hash_computeU16(h.data(), (uint32_t)h.size(), c.init))
            << "length " << h.size();
    }
}

TEST(HashCompute, ByteValues) {
    const Case cases[] = {
        {{1, 2, 3}, 0, 0xE9598FCEu},
        {iota32(11), 0, 0xCF5F0141u},
        {iota32(7), 9, 0xC7EFC03Au},
        {{0}, 0, 0x6477F51Fu},
        {{}, 4, 4},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> b(c.data.begin(), c.data.end());
        EXPECT_EQ(c.expected, hash_computeU8(b.data(), (uint32_t)b.size(), c.init))
            << "length " << b.size();
    }
}

// For every length up to 40, flipping any one element changes each hash (a
// lane that is skipped or read twice would show up as a collision), and the
// byte hash reads an odd address like an aligned one.
TEST(HashCompute, EveryElementCountsAndAlignmentDoesNot) {
    uint32_t words[40];
    uint16_t halves[40];
    uint8_t bytes[40], shifted[41];
    for (uint32_t i = 0; i < 40; ++i) {
        words[i] = i * 2654435761u;
        halves[i] = (uint16_t)(i * 7919 + 3);
        bytes[i] = shifted[i + 1] = (uint8_t)(i * 37 + 11);
    }
    for (uint32_t n = 1; n <= 40; ++n) {
        const uint32_t h32 = hash_computeU32(words, n, 1);
        const uint32_t h16 = hash_computeU16(halves, n, 1);
        const uint32_t h8 = hash_computeU8(bytes, n, 1);
        EXPECT_EQ(h8, hash_computeU8(shifted + 1, n, 1)) << n;
        for (uint32_t k = 0; k < n; ++k) {
            words[k] ^= 0x80000000u;
            halves[k] ^= 0x8000;
            bytes[k] ^= 0x80;
            EXPECT_NE(h32, hash_computeU32(words, n, 1)) << "word " << k << " of " << n;
            EXPECT_NE(h16, hash_computeU16(halves, n, 1)) << "halfword " << k << " of " << n;
            EXPECT_NE(h8, hash_computeU8(bytes, n, 1)) << "byte " << k << " of " << n;
            words[k] ^= 0x80000000u;
            halves[k] ^= 0x8000;
            bytes[k] ^= 0x80;
        }
    }
}

}  // namespace
