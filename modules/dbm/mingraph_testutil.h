// Test support (tests only) for the compact encodings: a recording allocator
// and DBMs whose minimal graph has a chosen size.
#ifndef KELVO_DBM_MINGRAPH_TESTUTIL_H
#define KELVO_DBM_MINGRAPH_TESTUTIL_H

#include <algorithm>
#include <cstdint>
#include <memory>
#include <random>
#include <utility>
#include <vector>

#include "dbm/closure.h"
#include "dbm/mingraph_write.h"
#include "dbm/test_oracle.h"

namespace kelvo_test {

// Fills every array it hands out with kSentinel, so that words an encoder
// leaves alone can be told from words it writes, and records every call.
struct RecordingAllocator {
    static constexpr int32_t kSentinel = (int32_t)0xA5A5A5A5u;

    std::vector<std::unique_ptr<std::vector<int32_t>>> arrays;
    std::vector<uint32_t> sizes;  // one entry per call of allocate
    bool fail = false;

    static int32_t* allocate(uint32_t size, void* context) {
        auto* self = static_cast<RecordingAllocator*>(context);
        self->sizes.push_back(size);
        if (self->fail) return nullptr;
        self->arrays.push_back(std::make_unique<std::vector<int32_t>>(size, kSentinel));
        return self->arrays.back()->data();
    }

    allocator_t get() {
        allocator_t a;
        a.context = this;
        a.allocate = &RecordingAllocator::allocate;
        a.deallocate = nullptr;
        return a;
    }
};

// Returns: a valid DBM of dimension dim whose minimal graph, trivial lower
// bounds left out, is exactly `pairs` random bounds xi - xj (i, j >= 1) with
// values in [base, base + base / 2]: the sum of two of them is never as tight
// as one, and no clock has an upper bound, so closure leaves them all.
// Preconditions: dim >= 3 when pairs > 0, pairs <= (dim - 1) * (dim - 2),
// base >= 2.
inline Matrix tightDBM(std::mt19937& rng, uint32_t dim, uint32_t pairs, int32_t base) {
    std::vector<std::pair<uint32_t, uint32_t>> cells;
    for (uint32_t i = 1; i < dim; ++i)
        for (uint32_t j = 1; j < dim; ++j)
            if (i != j) cells.push_back({i, j});
    std::shuffle(cells.begin(), cells.end(), rng);
    std::uniform_int_distribution<int32_t> value(base, base + base / 2);
    std::bernoulli_distribution strict(0.5);
    Matrix m = initDBM(dim);
    for (uint32_t k = 0; k < pairs; ++k)
        m[cells[k].first * dim + cells[k].second] = encb_make(value(rng), strict(rng));
    dbm_close(m.data(), dim);
    return m;
}

// Returns: a random closed, non-empty DBM of dimension dim made of n random
// constraints with values in [-maxBound, maxBound] (clock upper bounds in
// [0, maxBound]), about half of them strict; a constraint that would empty
// the zone is left out, so large dimensions cost no retries. The DBM is valid
// unless mayBeNegative is set, which starts from the zone of all valuations
// instead of the initial one.
inline Matrix randomClosedDBM(std::mt19937& rng, uint32_t dim, uint32_t n, int32_t maxBound,
                              bool mayBeNegative = false) {
    Matrix m = initDBM(dim);
    if (mayBeNegative)
        for (uint32_t k = 1; k < dim; ++k) m[k] = ENCB_INF;
    if (dim < 2) return m;
    std::uniform_int_distribution<int32_t> value(-maxBound, maxBound);
    std::uniform_int_distribution<uint32_t> clock(0, dim - 1);
    std::bernoulli_distribution strict(0.5);
    Matrix t;
    for (uint32_t c = 0; c < n; ++c) {
        uint32_t i = clock(rng), j = clock(rng);
        if (i == j) continue;
        int32_t v = value(rng);
        if (j == 0 && v < 0) v = -v;
        t = m;
        if (dbm_constrain1(t.data(), dim, i, j, encb_make(v, strict(rng)))) m.swap(t);
    }
    return m;
}

}  // namespace kelvo_test

#endif  // KELVO_DBM_MINGRAPH_TESTUTIL_H
