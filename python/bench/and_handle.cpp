// The C++ side of python/bench/intersection.py: the time of the handle
// operation a & b (dbm::dbm_t) on the pairs of zones the script writes to
// standard input, so that both sides intersect the same zones.
//
// Input: dim and the number of pairs, then for each pair the dim * dim
// encoded cells of a and then of b, all as decimal integers. Output: one
// line, the nanoseconds per a & b in the fastest of 15 rounds (the least
// disturbed by other work on the machine).
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "dbm/dbm_t.h"

int main() {
    unsigned dim = 0, pairs = 0;
    if (std::scanf("%u %u", &dim, &pairs) != 2 || dim < 1 || dim > 64 || pairs < 1) return 2;
    std::vector<dbm::dbm_t> as, bs;
    std::vector<int32_t> cells(dim * dim);
    for (unsigned p = 0; p < 2 * pairs; ++p) {
        for (int32_t& c : cells) {
            if (std::scanf("%d", &c) != 1) return 2;
        }
        (p % 2 ? bs : as).emplace_back(cells.data(), dim);
    }
    const unsigned iterations = 50000;
    std::vector<double> rounds;
    uintptr_t sink = 0;
    for (int r = 0; r < 15; ++r) {
        auto start = std::chrono::steady_clock::now();
        for (unsigned k = 0; k < iterations; ++k) {
            const unsigned p = k % pairs;
            dbm::dbm_t c = as[p] & bs[p];
            sink += c.getWord();
        }
        auto ns = std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count();
        rounds.push_back(ns / iterations);
    }
    std::printf("%.1f\n", *std::min_element(rounds.begin(), rounds.end()));
    return sink == 1 ? 1 : 0;  // keeps the results alive
}
