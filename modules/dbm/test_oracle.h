// Test support (tests only): random closed DBMs and an exact point oracle.
//
// Points are clock valuations on a grid of step 1/scale: a point is an array
// of dim integers p, p[0] = 0, standing for the valuation x_i = p[i] / scale.
// Membership is decided from the matrix cells directly, in exact integer
// arithmetic, without calling into the library. A grid of step 1/dim is fine
// enough to tell apart any two different zones of dimension dim with integer
// bounds (half-integer points are not: 1 < x1 < 2, 0 < x1 - x2 < 1 holds none).
#ifndef KELVO_DBM_TEST_ORACLE_H
#define KELVO_DBM_TEST_ORACLE_H

#include <cstdint>
#include <functional>
#include <random>
#include <vector>

#include "dbm/closure.h"
#include "dbm/constraints.h"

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
    // A constraint that would empty the zone is skipped (the matrix is put
    // back), so large dimensions need no retries.
    Matrix m = initDBM(dim);
    if (dim <= 1) return m;
    Matrix saved = m;
    auto add = [&](uint32_t i, uint32_t j, int32_t bound) {
        saved = m;
        if (!dbm_constrain1(m.data(), dim, i, j, bound)) m = saved;
    };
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

}  // namespace kelvo_test

#endif  // KELVO_DBM_TEST_ORACLE_H
