// The textual form of DBMs.
#include <gtest/gtest.h>

#include <random>
#include <regex>
#include <string>
#include <vector>

#include "dbm/clock_accessor.h"
#include "dbm/dbm_t.h"
#include "dbm/test_oracle.h"

namespace {

using dbm::dbm_t;

dbm_t zone(uint32_t dim, std::vector<constraint_t> cs) {
    dbm_t d(dim);
    d.setInit();
    EXPECT_TRUE(d.constrain(cs.data(), (uint32_t)cs.size()));
    return d;
}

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
    d.ptr_intern();
    dbm_t shared = d;
    EXPECT_EQ(shared.toString(dbm::IndexedClockAccessor("y")), "(2<=y1 && y1<=5)");
    EXPECT_EQ(shared.getRecord(), d.getRecord());
    EXPECT_TRUE(d.getRecord()->isInterned());
}

// Reads a text written with IndexedClockAccessor back into constraints.
std::vector<constraint_t> parse(const std::string& text) {
    std::vector<constraint_t> cs;
    if (text == "true") return cs;
    EXPECT_EQ(text.front(), '(');
    EXPECT_EQ(text.back(), ')');
    std::string body = text.substr(1, text.size() - 2) + " && ";
    static const std::regex lower("(-?\\d+)(<=|<)x(\\d+)"), fixed("x(\\d+)==(-?\\d+)"),
        equal("x(\\d+)==x(\\d+)"), fixedDiff("x(\\d+)-x(\\d+)==(-?\\d+)"),
        order("x(\\d+)(<=|<)x(\\d+)"), upper("x(\\d+)(<=|<)(-?\\d+)"),
        diff("x(\\d+)-x(\\d+)(<=|<)(-?\\d+)");
    auto u = [](const std::string& s) { return (uint32_t)std::stoul(s); };
    auto v = [](const std::string& s) { return (int32_t)std::stol(s); };
    auto strict = [](const std::string& s) { return s == "<"; };
    for (size_t at = 0, next; (next = body.find(" && ", at)) != std::string::npos; at = next + 4) {
        std::string t = body.substr(at, next - at);
        std::smatch m;
        if (std::regex_match(t, m, lower)) {
            cs.push_back(constraint_make(0, u(m[3]), encb_make(-v(m[1]), strict(m[2]))));
        } else if (std::regex_match(t, m, fixed)) {
            cs.push_back(constraint_make(u(m[1]), 0, encb_make(v(m[2]), 0)));
            cs.push_back(constraint_make(0, u(m[1]), encb_make(-v(m[2]), 0)));
        } else if (std::regex_match(t, m, equal)) {
            cs.push_back(constraint_make(u(m[1]), u(m[2]), ENCB_LEQ_ZERO));
            cs.push_back(constraint_make(u(m[2]), u(m[1]), ENCB_LEQ_ZERO));
        } else if (std::regex_match(t, m, fixedDiff)) {
            cs.push_back(constraint_make(u(m[1]), u(m[2]), encb_make(v(m[3]), 0)));
            cs.push_back(constraint_make(u(m[2]), u(m[1]), encb_make(-v(m[3]), 0)));
        } else if (std::regex_match(t, m, order)) {
            cs.push_back(constraint_make(u(m[1]), u(m[3]), encb_make(0, strict(m[2]))));
        } else if (std::regex_match(t, m, upper)) {
            cs.push_back(constraint_make(u(m[1]), 0, encb_make(v(m[3]), strict(m[2]))));
        } else if (std::regex_match(t, m, diff)) {
            cs.push_back(constraint_make(u(m[1]), u(m[2]), encb_make(v(m[4]), strict(m[3]))));
        } else {
            ADD_FAILURE() << "unreadable constraint " << t << " in " << text;
        }
    }
    return cs;
}

TEST(DbmText, TextOfRandomZonesReadsBackToTheSameZone) {
    std::mt19937 rng(7);
    const dbm::IndexedClockAccessor x;
    for (int round = 0; round < 400; ++round) {
        uint32_t dim = 2 + round % 4;
        kelvo_test::Matrix m = kelvo_test::randomDBM(rng, dim, 5, true, round % 2 == 0);
        dbm_t d(m.data(), dim);
        std::string text = d.toString(x);
        dbm_t back = zone(dim, parse(text));
        ASSERT_TRUE(back == d) << text;
    }
}

}  // namespace
