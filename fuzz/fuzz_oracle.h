// Fuzz support: the point oracle of the fuzz targets.
//
// Every check asks, for the points of a grid of step 1/scale in a box, whether
// the point lies in the zone an operation should produce, and decides that
// from the cells of the operation's input directly, in exact integer
// arithmetic (points are scaled by scale, as in dbm/test_oracle.h), without
// calling into the library. Grids with few points are enumerated; larger
// ones are sampled, half uniformly and half on or next to integer
// coordinates, where the strict and non-strict bounds differ.
#ifndef KELVO_FUZZ_FUZZ_ORACLE_H
#define KELVO_FUZZ_FUZZ_ORACLE_H

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <vector>

#include "dbm/constraints.h"
#include "dbm/test_oracle.h"
#include "fuzz_input.h"

namespace kelvo_fuzz {

using kelvo_test::Matrix;
using kelvo_test::Point;

// Prints the message and the matrices and aborts: the fuzzer keeps the input.
[[noreturn]] inline void fail(const char* what, uint32_t dim, const std::vector<const int32_t*>& ms) {
    std::fprintf(stderr, "oracle mismatch: %s (dim %u)\n", what, dim);
    for (const int32_t* m : ms) {
        if (m == nullptr) continue;
        for (uint32_t i = 0; i < dim; ++i) {
            for (uint32_t j = 0; j < dim; ++j) {
                int32_t b = m[i * dim + j];
                if (b == ENCB_INF)
                    std::fprintf(stderr, "   inf");
                else
                    std::fprintf(stderr, " %s%3d", encb_isStrict(b) ? "<" : "<=", encb_value(b));
            }
            std::fprintf(stderr, "\n");
        }
        std::fprintf(stderr, "\n");
    }
    std::abort();
}

#define FUZZ_CHECK(cond, what, dim, ...) \
    do {                                 \
        if (!(cond)) ::kelvo_fuzz::fail(what, dim, {__VA_ARGS__}); \
    } while (0)

// The points checked for one input.
struct Grid {
    uint32_t dim = 1;
    int64_t scale = 1;
    int64_t lo = 0, hi = 0;  // box, in clock units
    std::vector<Point> points;
};

// Returns: the grid of step 1/dim over [lo, hi]^(dim-1), every point when
// there are at most limit of them, else limit points drawn with seed.
inline Grid makeGrid(uint32_t dim, int64_t lo, int64_t hi, uint32_t seed, size_t limit) {
    Grid g;
    g.dim = dim;
    g.scale = dim;
    g.lo = lo;
    g.hi = hi;
    const int64_t side = (hi - lo) * g.scale + 1;
    double count = 1;
    for (uint32_t k = 1; k < dim; ++k) count *= (double)side;
    if (count <= (double)limit) {
        kelvo_test::forEachPoint(dim, g.scale, lo, hi, [&](const Point& p) { g.points.push_back(p); });
        return g;
    }
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int64_t> any(lo * g.scale, hi * g.scale);
    std::uniform_int_distribution<int64_t> integer(lo, hi);
    std::uniform_int_distribution<int64_t> nudge(-1, 1);
    for (size_t n = 0; n < limit; ++n) {
        Point p(dim, 0);
        for (uint32_t k = 1; k < dim; ++k) {
            if (n % 2 == 0) {
                p[k] = any(rng);
            } else {
                int64_t v = integer(rng) * g.scale + nudge(rng);
                p[k] = v < lo * g.scale ? lo * g.scale : v > hi * g.scale ? hi * g.scale : v;
            }
        }
        g.points.push_back(p);
    }
    return g;
}

// Returns: whether the scaled difference d satisfies the encoded bound b.
inline bool satisfies(encbound_t b, int64_t d, int64_t scale) {
    if (b == ENCB_INF) return true;
    int64_t v = (int64_t)encb_value(b) * scale;
    return encb_isStrict(b) ? d < v : d <= v;
}

// Returns: whether p satisfies every off-diagonal cell (i, j) of m for which
// keep(i, j) holds, each cell first passed through adjust(i, j, b).
template <class Keep, class Adjust>
bool pointInCells(const int32_t* m, uint32_t dim, const Point& p, int64_t scale, Keep keep, Adjust adjust) {
    for (uint32_t i = 0; i < dim; ++i)
        for (uint32_t j = 0; j < dim; ++j)
            if (i != j && keep(i, j) && !satisfies(adjust(i, j, m[i * dim + j]), p[i] - p[j], scale))
                return false;
    return true;
}

inline bool pointIn(const int32_t* m, uint32_t dim, const Point& p, int64_t scale) {
    return kelvo_test::pointIn(m, dim, p, scale);
}

// The zone m without the cells keep rejects: the bounds an operation drops.
template <class Keep>
bool pointInKept(const int32_t* m, uint32_t dim, const Point& p, int64_t scale, Keep keep) {
    return pointInCells(m, dim, p, scale, keep, [](uint32_t, uint32_t, encbound_t b) { return b; });
}

// Returns: the least value clock c takes in the closed, non-empty zone m (an
// infimum when its bound is strict): 0 for the reference clock, else the
// negated bound of cell (0, c), the tightest lower bound once closed.
inline int64_t leastValue(const int32_t* m, uint32_t c) { return c == 0 ? 0 : -(int64_t)encb_value(m[c]); }

// Returns: whether every clock of p (but the reference clock) is >= 0.
inline bool nonNegative(const Point& p) {
    for (size_t k = 1; k < p.size(); ++k)
        if (p[k] < 0) return false;
    return true;
}

// A set of reals t (scaled by the grid's scale): an interval whose ends are
// integers, each open or closed, or absent (unbounded on that side).
struct Interval {
    bool empty = false;
    bool hasLo = false, hasHi = false;
    int64_t lo = 0, hi = 0;
    bool loOpen = false, hiOpen = false;

    // Restricts to t > v (open) or t >= v.
    void above(int64_t v, bool open) {
        if (!hasLo || v > lo || (v == lo && open)) {
            hasLo = true;
            lo = v;
            loOpen = open;
        }
        settle();
    }
    // Restricts to t < v (open) or t <= v.
    void below(int64_t v, bool open) {
        if (!hasHi || v < hi || (v == hi && open)) {
            hasHi = true;
            hi = v;
            hiOpen = open;
        }
        settle();
    }
    void settle() {
        if (hasLo && hasHi && (lo > hi || (lo == hi && (loOpen || hiOpen)))) empty = true;
    }
};

// Returns: the set of t (t >= 0 when nonNegativeT) for which p + t * c lies
// in zone m; c has one coefficient in {-1, 0, 1} per clock, c[0] = 0.
inline Interval lineInterval(const int32_t* m, uint32_t dim, const Point& p, const std::vector<int>& c,
                             int64_t scale, bool nonNegativeT) {
    Interval t;
    if (nonNegativeT) t.above(0, false);
    for (uint32_t i = 0; i < dim && !t.empty; ++i) {
        for (uint32_t j = 0; j < dim && !t.empty; ++j) {
            encbound_t b = m[i * dim + j];
            if (i == j || b == ENCB_INF) continue;
            // (p_i - p_j) + a t bounded by v.
            int a = c[i] - c[j];
            int64_t v = (int64_t)encb_value(b) * scale;
            int64_t d = p[i] - p[j];
            bool open = encb_isStrict(b);
            if (a == 0) {
                if (!satisfies(b, d, scale)) t.empty = true;
            } else if (a == 1) {
                t.below(v - d, open);
            } else if (a == -1) {
                t.above(d - v, open);
            } else {
                std::abort();  // coefficients differ by at most 1
            }
        }
    }
    return t;
}

// Returns: whether some t in the allowed set puts p + t * c into m.
inline bool lineMeets(const int32_t* m, uint32_t dim, const Point& p, const std::vector<int>& c,
                      int64_t scale, bool nonNegativeT) {
    return !lineInterval(m, dim, p, c, scale, nonNegativeT).empty;
}

// The delay direction: every clock but the stopped ones (and clock 0) moves.
inline std::vector<int> delayDirection(uint32_t dim, int sign, const std::vector<bool>* stopped = nullptr) {
    std::vector<int> c(dim, 0);
    for (uint32_t k = 1; k < dim; ++k) c[k] = (stopped != nullptr && (*stopped)[k]) ? 0 : sign;
    return c;
}

// The direction that moves clock k alone.
inline std::vector<int> clockDirection(uint32_t dim, uint32_t k, int sign) {
    std::vector<int> c(dim, 0);
    c[k] = sign;
    return c;
}

// Returns: whether p is in the future of m (some delay back from p is in m).
inline bool inUp(const int32_t* m, uint32_t dim, const Point& p, int64_t scale) {
    return lineMeets(m, dim, p, delayDirection(dim, -1), scale, true);
}

// Returns: whether p is in the non-negative past of m.
inline bool inDown(const int32_t* m, uint32_t dim, const Point& p, int64_t scale) {
    return nonNegative(p) && lineMeets(m, dim, p, delayDirection(dim, 1), scale, true);
}

// Returns: whether p can delay into one of goods without passing through
// any of bads on the way (the end point included).
inline bool inPredt(const std::vector<const int32_t*>& goods, const std::vector<const int32_t*>& bads,
                    uint32_t dim, const Point& p, int64_t scale) {
    if (!nonNegative(p)) return false;
    const std::vector<int> up = delayDirection(dim, 1);
    // The delays allowed: [0, T) or [0, T], T the first delay that hits a bad zone.
    bool bounded = false, allowedAtT = true;
    int64_t T = 0;
    for (const int32_t* b : bads) {
        Interval ib = lineInterval(b, dim, p, up, scale, true);
        if (ib.empty) continue;
        if (!bounded || ib.lo < T) {
            bounded = true;
            T = ib.lo;
            allowedAtT = ib.loOpen;
        } else if (ib.lo == T) {
            allowedAtT = allowedAtT && ib.loOpen;
        }
    }
    for (const int32_t* g : goods) {
        Interval ig = lineInterval(g, dim, p, up, scale, true);
        if (ig.empty) continue;
        if (!bounded || ig.lo < T || (ig.lo == T && !ig.loOpen && allowedAtT)) return true;
    }
    return false;
}

// Returns: whether m is closed with an all-zero diagonal (non-empty), checked
// cell by cell against every path through a third clock.
inline bool isClosedNonEmpty(const int32_t* m, uint32_t dim) {
    for (uint32_t i = 0; i < dim; ++i)
        if (m[i * dim + i] != ENCB_LEQ_ZERO) return false;
    for (uint32_t k = 0; k < dim; ++k)
        for (uint32_t i = 0; i < dim; ++i) {
            encbound_t ik = m[i * dim + k];
            if (ik == ENCB_INF) continue;
            for (uint32_t j = 0; j < dim; ++j) {
                encbound_t kj = m[k * dim + j];
                // In 64 bits: a damaged matrix may hold any words.
                if (kj != ENCB_INF && (int64_t)m[i * dim + j] > (int64_t)ik + kj - ((ik | kj) & 1)) return false;
            }
        }
    return true;
}

// Returns: whether no clock of closed m can be negative (row 0 at most <= 0).
inline bool isValidRow0(const int32_t* m, uint32_t dim) {
    for (uint32_t j = 0; j < dim; ++j)
        if (m[j] > ENCB_LEQ_ZERO) return false;
    return true;
}

// Returns: whether every clock of m has an upper bound of at most hi, so
// that every point of m lies in a box [0, hi].
inline bool boundedBy(const int32_t* m, uint32_t dim, int64_t hi) {
    for (uint32_t i = 1; i < dim; ++i) {
        encbound_t b = m[i * dim];
        if (b == ENCB_INF || encb_value(b) > hi) return false;
    }
    return true;
}

// What a target draws first from its input: the dimension (2 to 6), the
// largest constant of its zones (1 to 4, 1 to 2 above dimension 3, so that
// the grids stay small) and the grid of points the checks ask about, of at
// most 1024 points when it is sampled.
struct Space {
    explicit Space(Input& in)
        : dim(2 + in.below(5)),
          maxValue(1 + (int32_t)in.below(dim <= 3 ? 4 : 2)),
          grid(makeGrid(dim, 0, maxValue + 1, in.word(), 1024)) {}

    uint32_t dim;
    int32_t maxValue;
    Grid grid;
};

}  // namespace kelvo_fuzz

#endif  // KELVO_FUZZ_FUZZ_ORACLE_H
