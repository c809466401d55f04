// The readable text of zones: worked zones against their expected text, and
// on random zones the round trip: the printed constraints, read back by a
// parser of this test, give the same DBM.
#include "dbm/zone_text.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "dbm/closure.h"
#include "dbm/gen.h"
#include "dbm/test_oracle.h"

namespace {

using kelvo_test::Matrix;
using kelvo_test::notation::le;
using kelvo_test::notation::lt;
using kelvo_test::notation::zone;

// Clocks named x, y, z, u, s, then c5, c6, ...
class Names : public dbm::ClockAccessor {
public:
    std::string nameOfClock(uint32_t i) const override {
        static const char* first[] = {"", "x", "y", "z", "u", "s"};
        return i < 6 ? first[i] : "c" + std::to_string(i);
    }
};

uint32_t clockOf(const std::string& name) {
    static const std::map<std::string, uint32_t> first = {{"x", 1}, {"y", 2}, {"z", 3}, {"u", 4}, {"s", 5}};
    auto it = first.find(name);
    if (it != first.end()) return it->second;
    EXPECT_EQ(name[0], 'c') << name;
    return (uint32_t)std::stoul(name.substr(1));
}

TEST(ZoneText, WorkedZones) {
    const Names n;
    struct Case {
        const char* name;
        uint32_t dim;
        std::vector<constraint_t> cs;
        const char* text;
    } cases[] = {
        {"no clock", 1, {}, "true"},
        {"no constraint", 3, {}, "true"},
        {"both bounds of a clock in one range", 2, {le(0, 1, -2), lt(1, 0, 5)}, "2 <= x < 5"},
        {"a strict lower bound alone", 2, {lt(0, 1, 0)}, "0 < x"},
        {"a value", 2, {le(0, 1, -3), le(1, 0, 3)}, "x == 3"},
        {"equal clocks in one chain", 4, {le(1, 2, 0), le(2, 1, 0), le(2, 3, 0), le(3, 2, 0)}, "x == y == z"},
        {"equal clocks with their value", 4,
         {le(1, 0, 0), le(2, 1, 0), le(1, 2, 0), le(3, 0, 7)}, "x == y == 0 && z <= 7"},
        {"two values in one class", 4, {le(1, 0, 2), le(0, 1, -2), le(2, 0, 2), le(0, 2, -2), le(3, 0, 5), le(0, 3, -5)},
         "x == y == 2 && z == 5"},
        {"a fixed difference with the larger clock first", 3, {le(1, 2, -3), le(2, 1, 3)}, "y - x == 3"},
        {"chains apart by fixed differences", 5,
         {le(1, 3, 0), le(3, 1, 0), le(2, 1, 2), le(1, 2, -2), le(4, 2, 1), le(2, 4, -1)},
         "x == z && y - x == 2 && u - y == 1"},
        {"a positive difference first", 6, {le(4, 5, -4)}, "4 <= s - u"},
        {"a difference bounded above", 3, {lt(1, 2, 3)}, "x - y < 3"},
        {"an order of clocks", 3, {lt(1, 2, 0)}, "x < y"},
        {"an order, the other way", 3, {le(2, 1, 0)}, "y <= x"},
        {"a range of a positive difference", 3, {le(2, 1, -1), lt(1, 2, 3)}, "1 <= x - y < 3"},
        {"a range of a negative difference, turned", 3, {le(1, 2, -1), lt(2, 1, 3)}, "1 <= y - x < 3"},
        {"a range across zero", 3, {lt(1, 2, 2), lt(2, 1, 1)}, "-1 < x - y < 2"},
        {"a range from zero", 3, {le(2, 1, 0), le(1, 2, 3)}, "0 <= x - y <= 3"},
        {"clock bounds before differences", 3, {le(1, 0, 4), le(2, 1, 0)}, "x <= 4 && y <= x"},
        {"a class with bounds on its smallest clock", 4,
         {le(2, 3, 0), le(3, 2, 0), le(0, 2, -3), le(2, 0, 4), le(1, 2, -2)}, "y == z && 3 <= y <= 4 && 2 <= y - x"},
    };
    for (const Case& c : cases) {
        Matrix m = zone(c.dim, c.cs);
        EXPECT_EQ(dbm::readableZone(m.data(), c.dim, n), c.text) << c.name;
    }
    EXPECT_EQ(dbm::readableZone(dbm::dbm_t(3), n), "false");
    EXPECT_EQ(dbm::readableConstraints(dbm::dbm_t(3), n), std::vector<std::string>{"false"});
    dbm::dbm_t zero(3);
    zero.setZero();
    EXPECT_EQ(dbm::readableConstraints(zero, n), std::vector<std::string>{"x == y == 0"});
}

// A term of a constraint: a number, a clock or a difference of two clocks,
// as the coefficients of x_i (index 0 holds the constant).
using Term = std::map<uint32_t, int64_t>;

Term readTerm(std::istringstream& in) {
    std::string word;
    in >> word;
    Term t;
    if (word == "-" || std::isdigit((unsigned char)word[0]) || word[0] == '-') {
        t[0] = std::stoll(word);
        return t;
    }
    t[clockOf(word)] += 1;
    const std::streampos at = in.tellg();
    std::string op;
    if (in >> op && op == "-") {
        in >> word;
        t[clockOf(word)] -= 1;
    } else {
        in.clear();
        in.seekg(at);
    }
    return t;
}

// Constrains m by the chain "t0 op t1 op t2 ..." read from text.
void applyChain(Matrix& m, uint32_t dim, const std::string& text) {
    std::istringstream in(text);
    Term left = readTerm(in);
    std::string op;
    while (in >> op) {
        ASSERT_TRUE(op == "<" || op == "<=" || op == "==") << text;
        Term right = readTerm(in);
        // left - right op 0, as x_i - x_j op v
        std::map<uint32_t, int64_t> sum = left;
        for (auto [k, c] : right) sum[k] -= c;
        uint32_t i = 0, j = 0;
        int64_t v = 0;
        for (auto [k, c] : sum) {
            if (k == 0) v = -c;
            else if (c == 1) i = k;
            else if (c == -1) j = k;
            else ASSERT_EQ(c, 0) << text;
        }
        if (op == "==") {
            dbm_constrain1(m.data(), dim, i, j, encb_make((int32_t)v, 0));
            dbm_constrain1(m.data(), dim, j, i, encb_make((int32_t)-v, 0));
        } else {
            dbm_constrain1(m.data(), dim, i, j, encb_make((int32_t)v, op == "<"));
        }
        left = right;
    }
}

// Random zones of every shape gen.h draws: the printed constraints, and no
// other, rebuild the zone from the initial one; none of them says nothing.
TEST(ZoneText, ConstraintsReadBackToTheSameZone) {
    const Names n;
    std::srand(2024);
    for (uint32_t dim = 1; dim <= 7; ++dim)
        for (int round = 0; round < 300; ++round) {
            Matrix m(dim * dim);
            dbm_generate(m.data(), dim, 30);
            const std::vector<std::string> cs = dbm::readableConstraints(m.data(), dim, n);
            Matrix back = kelvo_test::initDBM(dim);
            for (const std::string& c : cs) {
                ASSERT_NE(c, "false");
                Matrix before = back;
                applyChain(back, dim, c);
                EXPECT_NE(before, back) << "a constraint that says nothing: " << c;
            }
            ASSERT_EQ(back, m) << dbm::readableZone(m.data(), dim, n) << "\n" << kelvo_test::show(m, dim);
        }
}

}  // namespace
