// Test support for the subtraction and relation tests (tests only): random
// federations in a box that the grid oracle of dbm/test_oracle.h covers, and
// the point sets of federations, differences and unions on that grid.
#ifndef KELVO_DBM_FED_FED_GRID_TEST_SUPPORT_H
#define KELVO_DBM_FED_FED_GRID_TEST_SUPPORT_H

#include <cstdint>
#include <random>
#include <vector>

#include "dbm/fed/fed.h"
#include "dbm/test_oracle.h"

namespace kelvo_test {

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
    Matrix m = randomDBM(rng, c.dim, c.maxBound, true, c.bounded);
    return dbm::dbm_t(m.data(), c.dim);
}

// Returns: a federation of the given DBMs, in this list order.
inline dbm::fed_t fedOf(const std::vector<dbm::dbm_t>& dbms, uint32_t dim) {
    dbm::fed_t f(dim);
    for (size_t k = dbms.size(); k-- > 0;) f.append(dbm::fdbm_t::create(dbms[k], nullptr));
    return f;
}

// Returns: a federation of n random DBMs of the case (they may overlap).
inline dbm::fed_t randomFedOf(std::mt19937& rng, const GridCase& c, uint32_t n) {
    std::vector<dbm::dbm_t> dbms;
    for (uint32_t k = 0; k < n; ++k) dbms.push_back(randomZone(rng, c));
    return fedOf(dbms, c.dim);
}

// Returns: whether some DBM of f holds the grid point p / dim.
inline bool inFed(const dbm::fed_t& f, const Point& p) {
    uint32_t dim = f.getDimension();
    for (const dbm::dbm_t& d : f)
        if (!d.isEmpty() && pointIn(d.getDBM(), dim, p, dim)) return true;
    return false;
}

inline bool inZone(const dbm::dbm_t& d, const Point& p) {
    return !d.isEmpty() && pointIn(d.getDBM(), d.getDimension(), p, d.getDimension());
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

#endif  // KELVO_DBM_FED_FED_GRID_TEST_SUPPORT_H
