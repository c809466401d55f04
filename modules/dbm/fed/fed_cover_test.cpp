// The covering search behind exact inclusion in a union, on zones whose
// least point lies on a strict bound or inside the cover while the cover
// leaves a gap elsewhere: the cases a quick refutation by one point of the
// zone would get wrong if it took the point carelessly. The random agreement
// with the grid oracle is in fed_subtract_test.cpp.
#include <gtest/gtest.h>

#include <vector>

#include "dbm/fed/fed.h"
#include "dbm/fed/fed_test_support.h"

namespace {

using dbm::dbm_t;
using dbm::fdbm_t;
using dbm::fed_t;
using namespace kelvo_test::notation;

fed_t unionOf(const std::vector<dbm_t>& dbms) {
    fed_t f(dbms.front().getDimension());
    for (const dbm_t& d : dbms) f.append(fdbm_t::create(d, nullptr));
    return f;
}

struct Case {
    const char* what;
    dbm_t zone;
    std::vector<dbm_t> cover;
    bool covered;
};

TEST(FedCoverSearch, StrictBoundsAndGapsAwayFromTheLeastPoint) {
    const Case table[] = {
        // The least point x = 2 is a strict bound; just above it lies
        // outside both DBMs.
        {"just above a strict lower bound", interval(2, 4, true, false),
         {interval(0, 2), interval(3, 5)}, false},
        {"same zone, covered", interval(2, 4, true, false), {interval(0, 2), interval(2, 5, true, false)}, true},
        // x = 2 itself lies in neither DBM, but it is not in the zone.
        {"covered above a strict bound", interval(2, 4, true, false),
         {interval(2, 3, true, false), interval(3, 5)}, true},
        // The least point x = 0 lies in the first DBM; the gap 1 < x < 2 is
        // found by the search.
        {"least point covered, gap elsewhere", interval(0, 3), {interval(0, 1), interval(2, 3)}, false},
        {"least point covered, no gap", interval(0, 3), {interval(0, 1), interval(1, 3)}, true},
        // Two clocks: the least point (1, 0) lies on the diagonal that
        // splits the cover; x1 - x2 <= 1 and x1 - x2 > 1 cover the zone.
        {"diagonal halves", dbmZone(3, {le(0, 1, -1), le(1, 0, 3), le(2, 0, 3)}),
         {dbmZone(3, {le(1, 2, 1)}), dbmZone(3, {lt(2, 1, -1)})}, true},
        {"diagonal halves with a strict gap", dbmZone(3, {le(0, 1, -1), le(1, 0, 3), le(2, 0, 3)}),
         {dbmZone(3, {lt(1, 2, 1)}), dbmZone(3, {lt(2, 1, -1)})}, false},
    };
    for (const Case& c : table) {
        const fed_t f = unionOf(c.cover);
        const uint32_t dim = c.zone.getDimension();
        EXPECT_EQ(c.zone.isSubtractionEmpty(f), c.covered) << c.what;
        EXPECT_EQ(fed_t::isSubtractionEmpty(c.zone.getDBM(), dim, f), c.covered) << c.what;
        EXPECT_EQ(fed_t(c.zone).isSubtractionEmpty(f), c.covered) << c.what;
        fed_t rest(c.zone);
        rest -= f;
        EXPECT_EQ(rest.isEmpty(), c.covered) << c.what;
    }
}

}  // namespace
