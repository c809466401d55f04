// The textual form of DBMs.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dbm/clock_accessor.h"
#include "dbm/dbm_t.h"

namespace {

using dbm::dbm_t;

// Builds the zone that the listed constraints cut out of the initial one. setInit has to come
// first, since a newly constructed dbm_t is empty, as the "false" case below shows. Constraints
// that contradict each other fail the expectation, and an empty list leaves the initial zone.
dbm_t zone(uint32_t dim, std::vector<constraint_t> cs) {
    dbm_t d(dim);
    d.setInit();
    EXPECT_TRUE(d.constrain(cs.data(), (uint32_t)cs.size()));
    return d;
}

// The last argument of encb_make is the strictness flag: 0 gives xi - xj <= v, 1 in lt gives xi -
// xj < v.
constraint_t le(uint32_t i, uint32_t j, int32_t v) { return constraint_make(i, j, encb_make(v, 0)); }
constraint_t lt(uint32_t i, uint32_t j, int32_t v) { return constraint_make(i, j, encb_make(v, 1)); }

TEST(DbmText, ConjunctionOfTheMinimalConstraints) {
    const dbm::IndexedClockAccessor x;
    dbm_t zero2(2);
    zero2.setZero();
    struct Case {
        dbm_t d;
        const char* text;
    } cases[] = {
        {dbm_t(2), "false"},
        {zone(2, {}), "true"},
        {zone(2, {le(0, 1, -2), le(1, 0, 5)}), "(2<=x1 && x1<=5)"},
        {zone(2, {lt(0, 1, -2), lt(1, 0, 5)}), "(2<x1 && x1<5)"},
        {zone(2, {le(0, 1, -2)}), "(2<=x1)"},
        {zone(2, {le(0, 1, -3), le(1, 0, 3)}), "(x1==3)"},
        {zero2, "(x1==0)"},
        {zone(3, {le(1, 2, 0), le(2, 1, 0)}), "(x1==x2)"},
        {zone(3, {le(1, 2, 3), le(2, 1, -3)}), "(3<=x1 && x1-x2==3)"},
        {zone(3, {lt(1, 2, 0)}), "(x1<x2)"},
        {zone(3, {lt(1, 2, 3)}), "(x1-x2<3)"},
        {zone(3, {le(1, 0, 4), le(2, 0, 4), le(0, 1, -1), le(0, 2, -1)}),
         "(1<=x1 && 1<=x2 && x1<=4 && x2<=4)"},
        {zone(3, {le(1, 0, 5), le(0, 1, -5), le(2, 0, 7)}), "(x1==5 && x2<=7)"},
    };
    for (const Case& c : cases) EXPECT_EQ(c.d.toString(x), c.text);

    // Printing reads a shared or interned record without writing it.
    dbm_t d = zone(2, {le(0, 1, -2), le(1, 0, 5)});
    // Done before the copy, so that the checks below cover a record that is interned and held by
    // two handles.
    d.ptr_intern();
    dbm_t shared = d;
    // The accessor's prefix replaces x in the clock names; the constraints stay the same.
    EXPECT_EQ(shared.toString(dbm::IndexedClockAccessor("y")), "(2<=y1 && y1<=5)");
    EXPECT_EQ(shared.getRecord(), d.getRecord());
    EXPECT_TRUE(d.getRecord()->isInterned());
}

}  // namespace
