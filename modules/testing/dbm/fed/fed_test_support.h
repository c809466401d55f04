// Test support for the federation tests (tests only): random federations,
// federations of given DBMs, and their point sets on the grid of
// dbm/test_oracle.h.
#ifndef KELVO_DBM_FED_FED_TEST_SUPPORT_H
#define KELVO_DBM_FED_FED_TEST_SUPPORT_H

#include <cstdint>
#include <initializer_list>
#include <random>
#include <vector>

#include "dbm/fed/fed.h"
#include "dbm/test_oracle.h"

namespace kelvo_test {

// Returns: a random closed, non-empty DBM of dimension dim (bounds in
// [-maxBound, maxBound], see randomDBM).
inline dbm::dbm_t randomZone(std::mt19937& rng, uint32_t dim, int32_t maxBound, bool bounded = false) {
    Matrix m = randomDBM(rng, dim, maxBound, true, bounded);
    return dbm::dbm_t(m.data(), dim);
}

// Returns: a federation of n random closed DBMs of dimension dim (bounds in
// [-maxBound, maxBound]), each appended in turn; the DBMs may overlap or
// include one another.
inline dbm::fed_t randomFed(std::mt19937& rng, uint32_t dim, uint32_t n, int32_t maxBound = 4) {
    dbm::fed_t f(dim);
    for (uint32_t k = 0; k < n; ++k) f.append(dbm::fdbm_t::create(randomZone(rng, dim, maxBound), nullptr));
    return f;
}

// Returns: a federation of the given DBMs, in this list order.
inline dbm::fed_t fedOf(const std::vector<dbm::dbm_t>& dbms, uint32_t dim) {
    dbm::fed_t f(dim);
    for (size_t k = dbms.size(); k-- > 0;) f.append(dbm::fdbm_t::create(dbms[k], nullptr));
    return f;
}

// Returns: the same, of the dimension of the first DBM.
// Preconditions (not checked): dbms is not empty.
inline dbm::fed_t fedOf(std::initializer_list<dbm::dbm_t> dbms) {
    return fedOf(std::vector<dbm::dbm_t>(dbms), dbms.begin()->getDimension());
}

// Returns: the DBMs of f in list order.
inline std::vector<dbm::dbm_t> dbmsOf(const dbm::fed_t& f) {
    std::vector<dbm::dbm_t> v;
    for (const dbm::dbm_t& d : f) v.push_back(d);
    return v;
}

// Returns: the handle words of f's DBMs in list order (which records it holds).
inline std::vector<uintptr_t> wordsOf(const dbm::fed_t& f) {
    std::vector<uintptr_t> w;
    for (const dbm::dbm_t& d : f) w.push_back(d.getWord());
    return w;
}

// Returns: the matrices of f's DBMs in list order, to compare a federation
// before and after. Preconditions (not checked): no DBM of f is empty.
inline std::vector<Matrix> matricesOf(const dbm::fed_t& f) {
    std::vector<Matrix> v;
    for (const dbm::dbm_t& d : f) v.emplace_back(d.getDBM(), d.getDBM() + d.getDimension() * d.getDimension());
    return v;
}

// Returns: the number of nodes of f's list (walked, not read from size).
inline uint32_t nodeCount(const dbm::fed_t& f) {
    uint32_t n = 0;
    for (const dbm::fdbm_t* node = f.ifed()->head(); node != nullptr; node = node->next) ++n;
    return n;
}

// Returns: whether the DBM d holds the grid point p / dim.
inline bool inZone(const dbm::dbm_t& d, const Point& p) {
    return !d.isEmpty() && pointIn(d.getDBM(), d.getDimension(), p, d.getDimension());
}

// Returns: whether some DBM of f holds the grid point p / dim.
inline bool inFed(const dbm::fed_t& f, const Point& p) {
    for (const dbm::dbm_t& d : f)
        if (inZone(d, p)) return true;
    return false;
}

// Returns: whether some DBM of f holds the point p / scale (a finer grid than
// the one of dimension dim, for walks along trajectories).
inline bool inFed(const dbm::fed_t& f, const Point& p, int64_t scale) {
    for (const dbm::dbm_t& d : f)
        if (!d.isEmpty() && pointIn(d.getDBM(), d.getDimension(), p, scale)) return true;
    return false;
}

// Returns: for every grid point with clocks in [lo, hi] (step 1/dim), whether
// some DBM of the list holds it.
inline std::vector<bool> fedPoints(const std::vector<dbm::dbm_t>& dbms, uint32_t dim, int64_t lo = 0,
                                   int64_t hi = 5) {
    std::vector<bool> in;
    forEachPoint(dim, dim, lo, hi, [&](const Point& p) {
        bool hit = false;
        for (const dbm::dbm_t& d : dbms)
            if (inZone(d, p)) {
                hit = true;
                break;
            }
        in.push_back(hit);
    });
    return in;
}

inline std::vector<bool> fedPoints(const dbm::fed_t& f, int64_t lo = 0, int64_t hi = 5) {
    return fedPoints(dbmsOf(f), f.getDimension(), lo, hi);
}

// A family of random federations and the grid that decides their point sets.
// Bounded zones lie in [0, maxBound] on every clock; unbounded ones are
// generated only in dimensions small enough for a box that reaches past every
// vertex (clocks up to hi, well beyond dim * maxBound).
struct GridCase {
    uint32_t dim;
    int32_t maxBound;  // bound values in [-maxBound, maxBound]
    bool bounded;      // every clock of every DBM bounded by maxBound
    int64_t hi;        // the grid covers every clock in [0, hi], step 1/dim
};

// The cases of the property tests: dimensions 2 to 5 with small bounds.
inline std::vector<GridCase> gridCases() {
    return {{2, 4, false, 10}, {3, 3, false, 8}, {3, 3, true, 3}, {4, 3, true, 3}, {5, 2, true, 2}};
}

// The grid of a case: every point, in forEachPoint order.
inline std::vector<Point> gridOf(const GridCase& c) {
    std::vector<Point> grid;
    forEachPoint(c.dim, c.dim, 0, c.hi, [&](const Point& p) { grid.push_back(p); });
    return grid;
}

// Returns: a random closed, non-empty DBM of the case.
inline dbm::dbm_t randomZone(std::mt19937& rng, const GridCase& c) {
    return randomZone(rng, c.dim, c.maxBound, c.bounded);
}

// Returns: a federation of n random DBMs of the case (they may overlap), in
// the order they were drawn.
inline dbm::fed_t randomFedOf(std::mt19937& rng, const GridCase& c, uint32_t n) {
    std::vector<dbm::dbm_t> dbms;
    for (uint32_t k = 0; k < n; ++k) dbms.push_back(randomZone(rng, c));
    return fedOf(dbms, c.dim);
}

// Returns: the membership of every grid point in f.
inline std::vector<bool> pointsOf(const dbm::fed_t& f, const std::vector<Point>& grid) {
    std::vector<bool> in;
    in.reserve(grid.size());
    for (const Point& p : grid) in.push_back(inFed(f, p));
    return in;
}

inline std::vector<bool> pointsOf(const dbm::dbm_t& d, const std::vector<Point>& grid) {
    std::vector<bool> in;
    in.reserve(grid.size());
    for (const Point& p : grid) in.push_back(inZone(d, p));
    return in;
}

// Returns: a and not b, point by point.
inline std::vector<bool> minus(const std::vector<bool>& a, const std::vector<bool>& b) {
    std::vector<bool> r(a.size());
    for (size_t k = 0; k < a.size(); ++k) r[k] = a[k] && !b[k];
    return r;
}

// Returns: a and b, point by point.
inline std::vector<bool> both(const std::vector<bool>& a, const std::vector<bool>& b) {
    std::vector<bool> r(a.size());
    for (size_t k = 0; k < a.size(); ++k) r[k] = a[k] && b[k];
    return r;
}

// Returns: whether every point of a is in b.
inline bool subsetOf(const std::vector<bool>& a, const std::vector<bool>& b) {
    for (size_t k = 0; k < a.size(); ++k)
        if (a[k] && !b[k]) return false;
    return true;
}

inline bool noPoint(const std::vector<bool>& a) {
    for (bool x : a)
        if (x) return false;
    return true;
}

// Returns: the relation code of two point sets (bit 0: a includes b, bit 1: a
// is included in b).
inline int relationOf(const std::vector<bool>& a, const std::vector<bool>& b) {
    return (subsetOf(b, a) ? REL_SUPERSET : 0) | (subsetOf(a, b) ? REL_SUBSET : 0);
}

// Returns: a federation with the same valuations as f but cut differently:
// the parts of f outside and inside the zone x, kept apart.
inline dbm::fed_t recut(const dbm::fed_t& f, const dbm::dbm_t& x) {
    dbm::fed_t out = f;
    out -= x;
    for (const dbm::dbm_t& d : f) {
        dbm::dbm_t in = d;
        in &= x;
        if (!in.isEmpty()) out.append(dbm::fdbm_t::create(in, nullptr));
    }
    return out;
}

}  // namespace kelvo_test

#endif  // KELVO_DBM_FED_FED_TEST_SUPPORT_H
