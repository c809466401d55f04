// The covering search behind exact inclusion in a union, where a witness
// point of the zone refutes before any cut: zones whose witness decides and
// zones whose witness lies in the cover although the cover leaves a gap
// elsewhere, so the search must still run. The random agreement with the
// grid oracle is in fed_subtract_test.cpp.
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

TEST(FedCoverSearch, WitnessRefutesOnlyWhatItMay) {
    const Case table[] = {
        // The least point x = 2 is a strict bound: the witness steps just
        // above it, outside both DBMs.
        {"witness above a strict lower bound", interval(2, 4, true, false),
         {interval(0, 2), interval(3, 5)}, false},
        {"same zone, covered", interval(2, 4, true, false), {interval(0, 2), interval(2, 5, true, false)}, true},
        // x = 2 itself lies in neither DBM: a witness on the strict bound
        // would refute wrongly.
        {"covered above a strict bound", interval(2, 4, true, false),
         {interval(2, 3, true, false), interval(3, 5)}, true},
        // The witness x = 0 lies in the first DBM; the gap 1 < x < 2 is found
        // by the search.
        {"witness covered, gap elsewhere", interval(0, 3), {interval(0, 1), interval(2, 3)}, false},
        {"witness covered, no gap", interval(0, 3), {interval(0, 1), interval(1, 3)}, true},
        // Two clocks: the witness (1, 0) sits on the corner that neither
        // half holds strictly inside; x1 - x2 <= 1 and x1 - x2 > 1 cover it.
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
