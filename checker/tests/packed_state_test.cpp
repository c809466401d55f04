// Packed discrete states: every state of its domains comes back unpacked as
// it was, equal states and only they pack to equal bytes, and a state outside
// a domain is refused.
#include <gtest/gtest.h>

#include <cstdlib>
#include <set>
#include <stdexcept>
#include <vector>

#include "packed_state.h"
#include "system.h"

namespace {

using checker::StatePacking;

struct Domains {
    const char* what;
    std::vector<int32_t> low, high;
    // The sizes come from giving an entry the fewest bits that number its values, then rounding
    // the sum up to bytes. In "across bytes" the spans of 7, 64 and 41 values take 3, 6 and 6
    // bits, so 15 bits fill 2 bytes; a domain of one value takes no bits.
    uint32_t bytes;  // the packed size
};

const Domains DOMAINS[] = {
        {"nothing", {}, {}, 0},
        {"one value", {5}, {5}, 0},
        {"one bit each", {0, 0, 0}, {1, 1, 1}, 1},
        {"exactly a byte", {0, 0}, {15, 15}, 1},
        {"across bytes", {0, -3, 100}, {6, 60, 140}, 2},
        {"negative", {-1000, -1}, {-990, 0}, 1},
        {"across words", {0, 0, 0, 0, 0}, {(1 << 30) - 1, 7, (1 << 20), 1, 1}, 7},
        {"whole int32", {INT32_MIN, 0, INT32_MIN}, {INT32_MAX, 2, INT32_MAX}, 9},
        {"wide and narrow", {0, INT32_MIN, 0, -5}, {3, INT32_MAX - 1, 65535, 5}, 7},
};

// Needs low <= high. The span is taken in 64 bits because the whole int32 domain has 4294967296
// values, which no 32-bit type can count.
int32_t draw(int32_t low, int32_t high) {
    const uint64_t span = (uint64_t)((int64_t)high - low) + 1;
    const uint64_t r = ((uint64_t)std::rand() << 31 ^ (uint64_t)std::rand() << 11 ^ (uint64_t)std::rand()) % span;
    // The ends of a domain are where a packing breaks first.
    const int pick = std::rand() % 4;
    // The sum is formed in 64 bits too, since r can exceed INT32_MAX before a negative low brings
    // it back into range.
    return pick == 0 ? low : pick == 1 ? high : (int32_t)((int64_t)low + (int64_t)r);
}

TEST(StatePacking, RoundTripsAndComparesAsTheEntriesDo) {
    std::srand(7);
    for (const Domains& d : DOMAINS) {
        const StatePacking packing(d.low, d.high);
        ASSERT_EQ(packing.bytes(), d.bytes) << d.what;
        const size_t n = d.low.size();
        std::set<std::vector<int32_t>> states;
        std::set<std::vector<uint8_t>> packed;
        for (int k = 0; k < 300; ++k) {
            std::vector<int32_t> s(n), back(n, 12345);
            for (size_t e = 0; e < n; ++e) s[e] = draw(d.low[e], d.high[e]);
            // A guard byte after the packed ones stays untouched.
            std::vector<uint8_t> bytes(packing.bytes() + 1, 0xA5);
            ASSERT_TRUE(packing.pack(s.data(), bytes.data())) << d.what;
            EXPECT_EQ(bytes.back(), 0xA5) << d.what;
            bytes.pop_back();
            packing.unpack(bytes.data(), back.data());
            ASSERT_EQ(back, s) << d.what;
            states.insert(s);
            packed.insert(bytes);
        }
        // The round trip shows that different states have different bytes; equal sizes add that a
        // state drawn twice packed to the same bytes both times.
        EXPECT_EQ(states.size(), packed.size()) << d.what;
    }
}

TEST(StatePacking, RefusesAStateOutsideItsDomainsAndEmptyDomains) {
    // Offsets 0 to 4 need three bits, which could also hold 5, so refusing 5 takes a check against
    // the bound and not just against the width.
    const StatePacking packing({0, -3}, {4, 3});
    std::vector<uint8_t> bytes(packing.bytes());
    const int32_t fine[2] = {4, -3}, above[2] = {5, 0}, below[2] = {0, -4};
    EXPECT_TRUE(packing.pack(fine, bytes.data()));
    EXPECT_FALSE(packing.pack(above, bytes.data()));
    EXPECT_FALSE(packing.pack(below, bytes.data()));
    EXPECT_THROW(StatePacking({1}, {0}), std::invalid_argument);
    EXPECT_THROW(StatePacking({0, 0}, {1}), std::invalid_argument);
}

TEST(StatePacking, DomainsOfAModelAreItsLocationsAndVariableBounds) {
    const checker::System sys = checker::loadSystem(
            "system:s\n"
            "event:a\n"
            "int:1:-2:9:0:i\n"
            "int:2:0:1:1:v\n"
            "process:P\n"
            "location:P:l0{initial:}\n"
            "location:P:l1\n"
            "location:P:l2\n"
            "process:Q\n"
            "location:Q:m0{initial:}\n"
            "edge:P:l0:l1:a\n");
    std::vector<int32_t> low, high;
    checker::stateDomains(sys, low, high);
    // Process entries come first, then the variables. Location ids run on across processes: P has
    // 0 to 2 and Q only 3, so Q's low and high are both 3. The array v gives two entries.
    EXPECT_EQ(low, (std::vector<int32_t>{0, 3, -2, 0, 0}));
    EXPECT_EQ(high, (std::vector<int32_t>{2, 3, 9, 1, 1}));
}

}  // namespace
