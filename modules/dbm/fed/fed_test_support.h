// Test support for the federation tests (tests only): random federations and
// their point sets on the grid of dbm/test_oracle.h.
#ifndef KELVO_DBM_FED_FED_TEST_SUPPORT_H
#define KELVO_DBM_FED_FED_TEST_SUPPORT_H

#include <cstdint>
#include <random>
#include <vector>

#include "dbm/fed/fed.h"
#include "dbm/test_oracle.h"

namespace kelvo_test {

// Returns: a federation of n random closed DBMs of dimension dim (bounds in
// [-maxBound, maxBound]); the DBMs may overlap or include one another.
inline dbm::fed_t randomFed(std::mt19937& rng, uint32_t dim, uint32_t n, int32_t maxBound = 4) {
    dbm::fed_t f(dim);
    for (uint32_t k = 0; k < n; ++k) {
        Matrix m = randomDBM(rng, dim, maxBound);
        f.append(dbm::fdbm_t::create(dbm::dbm_t(m.data(), dim), nullptr));
    }
    return f;
}

// Returns: the DBMs of f in list order.
inline std::vector<dbm::dbm_t> dbmsOf(const dbm::fed_t& f) {
    std::vector<dbm::dbm_t> v;
    for (const dbm::dbm_t& d : f) v.push_back(d);
    return v;
}

// Returns: the number of nodes of f's list (walked, not read from size).
inline uint32_t nodeCount(const dbm::fed_t& f) {
    uint32_t n = 0;
    for (const dbm::fdbm_t* node = f.ifed()->head(); node != nullptr; node = node->next) ++n;
    return n;
}

// Returns: for every grid point with clocks in [lo, hi] (step 1/dim), whether
// some DBM of the list holds it.
inline std::vector<bool> fedPoints(const std::vector<dbm::dbm_t>& dbms, uint32_t dim, int64_t lo = 0,
                                   int64_t hi = 5) {
    std::vector<bool> in;
    forEachPoint(dim, dim, lo, hi, [&](const Point& p) {
        bool hit = false;
        for (const dbm::dbm_t& d : dbms)
            if (!d.isEmpty() && pointIn(d.getDBM(), dim, p, dim)) {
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

}  // namespace kelvo_test

#endif  // KELVO_DBM_FED_FED_TEST_SUPPORT_H
