// Test support (tests only) for the DBM layer: an exact point oracle, random
// closed DBMs, a recording allocator, and a short notation for zones written
// by hand.
//
// Points are clock valuations on a grid of step 1/scale: a point is an array
// of dim integers p, p[0] = 0, standing for the valuation x_i = p[i] / scale.
// Membership is decided from the matrix cells directly, in exact integer
// arithmetic, without calling into the library. A grid of step 1/dim is fine
// enough to tell apart any two different zones of dimension dim with integer
// bounds (half-integer points are not: 1 < x1 < 2, 0 < x1 - x2 < 1 holds none).
#ifndef KELVO_DBM_TEST_ORACLE_H
#define KELVO_DBM_TEST_ORACLE_H

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "dbm/closure.h"
#include "dbm/constraints.h"
#include "dbm/dbm_t.h"
#include "dbm/mingraph_write.h"

namespace kelvo_test {

using Matrix = std::vector<int32_t>;
using Point = std::vector<int64_t>;

// Returns: whether the valuation p / scale satisfies every finite cell of the
// dim x dim matrix dbm (no closure needed; an empty matrix holds no point if it
// is closed).
inline bool pointIn(const int32_t* dbm, uint32_t dim, const Point& p, int64_t scale) {
    for (uint32_t i = 0; i < dim; ++i) {
        for (uint32_t j = 0; j < dim; ++j) {
            int32_t b = dbm[i * dim + j];
            if (b == ENCB_INF) continue;
            int64_t d = p[i] - p[j];
            int64_t v = (int64_t)encb_value(b) * scale;
            if (encb_isStrict(b) ? !(d < v) : !(d <= v)) return false;
        }
    }
    return true;
}

// Calls f for every point of the grid of step 1/scale with every clock in
// [lo, hi] (bounds in clock units); p[0] is always 0.
inline void forEachPoint(uint32_t dim, int64_t scale, int64_t lo, int64_t hi,
                         const std::function<void(const Point&)>& f) {
    Point p(dim, 0);
    if (dim <= 1) {
        f(p);
        return;
    }
    for (uint32_t k = 1; k < dim; ++k) p[k] = lo * scale;
    for (;;) {
        f(p);
        uint32_t k = 1;
        while (k < dim && p[k] == hi * scale) {
            p[k] = lo * scale;
            ++k;
        }
        if (k == dim) return;
        ++p[k];
    }
}

// Returns: the membership of every grid point (in forEachPoint order) in dbm.
inline std::vector<bool> pointSet(const int32_t* dbm, uint32_t dim, int64_t scale, int64_t lo,
                                  int64_t hi) {
    std::vector<bool> in;
    forEachPoint(dim, scale, lo, hi, [&](const Point& p) { in.push_back(pointIn(dbm, dim, p, scale)); });
    return in;
}

// Returns: the initial DBM of dimension dim.
inline Matrix initDBM(uint32_t dim) {
    Matrix m(dim * dim);
    dbm_init(m.data(), dim);
    return m;
}

// Adds the constraint (i, j, bound) to the closed matrix m unless it would
// empty the zone, in which case m is left as it was. The random generators
// below build on it, so that they never retry and never return an empty zone.
inline void constrainUnlessEmptied(Matrix& m, uint32_t dim, uint32_t i, uint32_t j, int32_t bound) {
    Matrix saved = m;
    if (!dbm_constrain1(m.data(), dim, i, j, bound)) m.swap(saved);
}

// Returns: a random closed, non-empty DBM of dimension dim whose finite
// bounds have values in [-maxBound, maxBound] (upper bounds of clocks in
// [0, maxBound]). About half of the bounds are strict when withStrict is set.
// Every clock gets an upper bound when bounded is set.
inline Matrix randomDBM(std::mt19937& rng, uint32_t dim, int32_t maxBound, bool withStrict = true,
                        bool bounded = false) {
    std::uniform_int_distribution<int32_t> value(-maxBound, maxBound);
    std::uniform_int_distribution<int32_t> upper(0, maxBound);
    std::uniform_int_distribution<uint32_t> clock(0, dim > 0 ? dim - 1 : 0);
    std::bernoulli_distribution strict(withStrict ? 0.5 : 0.0);
    // A constraint that would empty the zone is skipped, so large dimensions
    // need no retries.
    Matrix m = initDBM(dim);
    if (dim <= 1) return m;
    auto add = [&](uint32_t i, uint32_t j, int32_t bound) { constrainUnlessEmptied(m, dim, i, j, bound); };
    if (bounded) {
        // x_k < 0 would be skipped and leave the clock unbounded.
        for (uint32_t k = 1; k < dim; ++k) {
            int32_t v = upper(rng);
            add(k, 0, encb_make(v, v > 0 && strict(rng)));
        }
    }
    uint32_t n = clock(rng) + dim;
    for (uint32_t c = 0; c < n; ++c) {
        uint32_t i = clock(rng), j = clock(rng);
        if (i == j) continue;
        int32_t v = (j == 0) ? upper(rng) : value(rng);
        add(i, j, encb_make(v, strict(rng)));
    }
    return m;
}

// Returns: a random closed, non-empty DBM of dimension dim made of n random
// constraints with values in [-maxBound, maxBound] (clock upper bounds in
// [0, maxBound]), about half of them strict; a constraint that would empty
// the zone is left out. The DBM is valid unless mayBeNegative is set, which
// starts from the zone of all valuations instead of the initial one.
inline Matrix randomClosedDBM(std::mt19937& rng, uint32_t dim, uint32_t n, int32_t maxBound,
                              bool mayBeNegative = false) {
    Matrix m = initDBM(dim);
    if (mayBeNegative)
        for (uint32_t k = 1; k < dim; ++k) m[k] = ENCB_INF;
    if (dim < 2) return m;
    std::uniform_int_distribution<int32_t> value(-maxBound, maxBound);
    std::uniform_int_distribution<uint32_t> clock(0, dim - 1);
    std::bernoulli_distribution strict(0.5);
    for (uint32_t c = 0; c < n; ++c) {
        uint32_t i = clock(rng), j = clock(rng);
        if (i == j) continue;
        int32_t v = value(rng);
        if (j == 0 && v < 0) v = -v;
        constrainUnlessEmptied(m, dim, i, j, encb_make(v, strict(rng)));
    }
    return m;
}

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

// Returns: the cells of the dim x dim matrix m, one row a line ("inf", "<v",
// "<=v"), for failure messages.
inline std::string show(const Matrix& m, uint32_t dim) {
    std::ostringstream s;
    for (uint32_t i = 0; i < dim; ++i) {
        for (uint32_t j = 0; j < dim; ++j) {
            int32_t b = m[i * dim + j];
            s << ' ';
            if (b == ENCB_INF)
                s << "inf";
            else
                s << (encb_isStrict(b) ? "<" : "<=") << encb_value(b);
        }
        s << '\n';
    }
    return s.str();
}

// An allocator_t that fills every array it hands out with kSentinel, so that
// words an encoder leaves alone can be told from words it writes, and records
// every call.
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

// A short notation for bounds, constraints and zones written by hand. It has
// a namespace of its own (`using namespace kelvo_test::notation;`) so that a
// test pulling in all of kelvo_test keeps its own short names.
namespace notation {

constexpr int32_t INF = ENCB_INF;

// The encoded bounds <= v and < v.
inline int32_t le(int32_t v) { return encb_make(v, 0); }
inline int32_t lt(int32_t v) { return encb_make(v, 1); }

// The constraints xi - xj <= v and xi - xj < v.
inline constraint_t le(uint32_t i, uint32_t j, int32_t v) { return constraint_make(i, j, le(v)); }
inline constraint_t lt(uint32_t i, uint32_t j, int32_t v) { return constraint_make(i, j, lt(v)); }

// Returns: the initial zone of dimension dim restricted by the constraints,
// as a closed matrix; a failed expectation if they empty it.
inline Matrix zone(uint32_t dim, const std::vector<constraint_t>& cs) {
    Matrix m = initDBM(dim);
    EXPECT_TRUE(dbm_constrainN(m.data(), dim, cs.data(), (uint32_t)cs.size()));
    return m;
}

// Returns: the same zone as a dbm_t, built through dbm_t::constrain.
inline dbm::dbm_t dbmZone(uint32_t dim, const std::vector<constraint_t>& cs) {
    dbm::dbm_t d(dim);
    d.setInit();
    EXPECT_TRUE(d.constrain(cs.data(), (uint32_t)cs.size()));
    return d;
}

// Returns: the DBM of dimension 2 with lo <= x1 <= hi (hi < 0: no upper
// bound), from its cells as they are.
inline dbm::dbm_t interval(int32_t lo, int32_t hi, bool strictLo = false, bool strictHi = false) {
    Matrix m = initDBM(2);
    m[1] = encb_make(-lo, strictLo);
    if (hi >= 0) m[2] = encb_make(hi, strictHi);
    return dbm::dbm_t(m.data(), 2);
}

}  // namespace notation

}  // namespace kelvo_test

#endif  // KELVO_DBM_TEST_ORACLE_H
