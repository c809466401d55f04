// The textual form of DBMs.
#include <gtest/gtest.h>

#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "dbm/clock_accessor.h"
#include "dbm/dbm_t.h"
#include "dbm/fed/fed.h"
#include "dbm/test_oracle.h"

namespace {

using dbm::dbm_t;
using kelvo_test::notation::dbmZone;
using kelvo_test::notation::le;
using kelvo_test::notation::lt;

// The expected strings fix the order of the constraints as well as their wording: in the bounded
// cases lower bounds come before upper ones. The case with both clocks in [1, 4] also shows that
// implied constraints stay out of the text: x1<=4 and 1<=x2 give x1-x2<=3, which is not printed.
TEST(DbmText, ConjunctionOfTheMinimalConstraints) {
    const dbm::IndexedClockAccessor x;
    dbm_t zero2(2);
    zero2.setZero();
    // le(i, j, v) bounds xi - xj by v, with index 0 standing for zero, so le(0, 1, -2) reads as
    // 2<=x1. In the x1-x2==3 case the text also has 3<=x1, which follows from x2 being at least 0.
    struct Case {
        dbm_t d;
        const char* text;
    } cases[] = {
        {dbm_t(2), "false"},
        {dbmZone(2, {}), "true"},
        {dbmZone(2, {le(0, 1, -2), le(1, 0, 5)}), "(2<=x1 && x1<=5)"},
        {dbmZone(2, {lt(0, 1, -2), lt(1, 0, 5)}), "(2<x1 && x1<5)"},
        {dbmZone(2, {le(0, 1, -2)}), "(2<=x1)"},
        {dbmZone(2, {le(0, 1, -3), le(1, 0, 3)}), "(x1==3)"},
        {zero2, "(x1==0)"},
        {dbmZone(3, {le(1, 2, 0), le(2, 1, 0)}), "(x1==x2)"},
        {dbmZone(3, {le(1, 2, 3), le(2, 1, -3)}), "(3<=x1 && x1-x2==3)"},
        {dbmZone(3, {lt(1, 2, 0)}), "(x1<x2)"},
        {dbmZone(3, {lt(1, 2, 3)}), "(x1-x2<3)"},
        {dbmZone(3, {le(1, 0, 4), le(2, 0, 4), le(0, 1, -1), le(0, 2, -1)}),
         "(1<=x1 && 1<=x2 && x1<=4 && x2<=4)"},
        {dbmZone(3, {le(1, 0, 5), le(0, 1, -5), le(2, 0, 7)}), "(x1==5 && x2<=7)"},
    };
    for (const Case& c : cases) EXPECT_EQ(c.d.toString(x), c.text);

    // Printing reads a shared or interned record without writing it.
    dbm_t d = dbmZone(2, {le(0, 1, -2), le(1, 0, 5)});
    // Interning comes before the copy, so both handles are expected to hold the same record. The
    // pointer comparison below would fail if printing gave the copy a record of its own.
    d.ptr_intern();
    dbm_t shared = d;
    EXPECT_EQ(shared.toString(dbm::IndexedClockAccessor("y")), "(2<=y1 && y1<=5)");
    EXPECT_EQ(shared.getRecord(), d.getRecord());
    EXPECT_TRUE(d.getRecord()->isInterned());
}

// The stream operators write the text over x1, x2, ...
TEST(DbmText, StreamsWriteTheIndexedText) {
    // The ';' marks where the text ends, so anything extra written after the zone shows up in the
    // comparison.
    auto streamed = [](const auto& v) {
        std::ostringstream os;
        os << v << ';';
        return os.str();
    };
    const dbm_t a = dbmZone(3, {le(0, 1, -2), le(1, 0, 5)}), b = dbmZone(3, {lt(2, 0, 1)});
    EXPECT_EQ(streamed(a), "(2<=x1 && x1<=5);");
    EXPECT_EQ(streamed(dbm_t(3)), "false;");
    dbm::fed_t f(a), g(b);
    // After this f prints both zones in order, each in its own parentheses, joined by " || ".
    f.appendEnd(g);
    EXPECT_EQ(streamed(f), "(2<=x1 && x1<=5) || (x2<1);");
    EXPECT_EQ(streamed(dbm::fed_t(3)), "false;");
}

// A cursor over one constraint of a text written with IndexedClockAccessor.
struct Reader {
    // Held by reference, so the string must outlive the reader; parse keeps it in a local declared
    // just before.
    const std::string& t;
    size_t at = 0;
    // Leaves the position alone on a mismatch, which lets callers try one token after another.
    bool eat(const char* s) {
        size_t n = std::char_traits<char>::length(s);
        if (t.compare(at, n, s) != 0) return false;
        at += n;
        return true;
    }
    bool atClock() const { return at < t.size() && t[at] == 'x'; }
    // std::stol stops at the first character that cannot belong to the number and reports the
    // length it used: on "3<=x1" it returns 3 and the position moves by 1. It also takes a leading
    // minus sign, and throws if there is no number.
    int32_t number() {
        size_t used = 0;
        int32_t v = (int32_t)std::stol(t.substr(at), &used);
        at += used;
        return v;
    }
    uint32_t clock() {
        EXPECT_TRUE(eat("x")) << t;
        return (uint32_t)number();
    }
    // "<=" or "<": returns whether it is strict.
    bool relation() {
        // The longer token has to be tried first: on "<=5", eating "<" would report a strict bound
        // and leave "=5" behind.
        if (eat("<=")) return false;
        EXPECT_TRUE(eat("<")) << t;
        return true;
    }
};

// Reads a text written with IndexedClockAccessor back into constraints.
std::vector<constraint_t> parse(const std::string& text) {
    std::vector<constraint_t> cs;
    // An unconstrained zone has no parentheses and gives an empty list. The text "false" is not
    // accepted; it fails the checks below.
    if (text == "true") return cs;
    EXPECT_EQ(text.front(), '(');
    EXPECT_EQ(text.back(), ')');
    // The added separator ends the last constraint like the others: "(x1==3)" becomes "x1==3 && ",
    // so the loop needs no special case for it.
    std::string body = text.substr(1, text.size() - 2) + " && ";
    // An equality is two non-strict bounds: x1-x2==3 becomes 3 in cell (1, 2) and -3 in cell (2,
    // 1).
    auto fix = [&](uint32_t i, uint32_t j, int32_t v) {
        cs.push_back(constraint_make(i, j, encb_make(v, 0)));
        cs.push_back(constraint_make(j, i, encb_make(-v, 0)));
    };
    for (size_t at = 0, next; (next = body.find(" && ", at)) != std::string::npos; at = next + 4) {
        std::string t = body.substr(at, next - at);
        Reader r{t};
        if (!r.atClock()) {  // a<=xj: a lower bound
            int32_t a = r.number();
            // Read in a statement of its own, because the relation must be consumed before the
            // clock and C++ does not fix the order in which arguments are evaluated.
            bool strict = r.relation();
            cs.push_back(constraint_make(0, r.clock(), encb_make(-a, strict)));
        } else {
            // Without a second clock j stays 0, so x1<=5 becomes a bound of 5 on cell (1, 0).
            uint32_t i = r.clock(), j = 0;
            if (r.eat("-")) j = r.clock();
            if (r.eat("==")) {
                if (r.atClock())
                    fix(i, r.clock(), 0);
                else
                    fix(i, j, r.number());
            } else {
                bool strict = r.relation();
                if (r.atClock())
                    cs.push_back(constraint_make(i, r.clock(), encb_make(0, strict)));
                else
                    cs.push_back(constraint_make(i, j, encb_make(r.number(), strict)));
            }
        }
        EXPECT_EQ(r.at, t.size()) << "unreadable constraint " << t << " in " << text;
    }
    return cs;
}

// Compares zones, not strings: a lost constraint, a wrong sign or a wrong strictness would read
// back as a different zone.
TEST(DbmText, TextOfRandomZonesReadsBackToTheSameZone) {
    std::mt19937 rng(7);
    const dbm::IndexedClockAccessor x;
    for (int round = 0; round < 400; ++round) {
        // Cycles through dimensions 2 to 5, 100 rounds each.
        uint32_t dim = 2 + round % 4;
        kelvo_test::Matrix m = kelvo_test::randomDBM(rng, dim, 5, true, round % 2 == 0);
        dbm_t d(m.data(), dim);
        std::string text = d.toString(x);
        dbm_t back = dbmZone(dim, parse(text));
        ASSERT_TRUE(back == d) << text;
    }
}

}  // namespace
