/*
 * Turns the diagonal atoms of a system's guards and invariants into a sorted list of distinct
 * constraints, each with the clock bound from which it matters. The check for unsupported models
 * has to pass before construction, because the constructor loops over every value of every
 * diagonal term without a limit of its own. Both use the largest assigned constant, which raises
 * each bound. A query then filters the list by the bounds of one state and changes nothing in the
 * object.
 */
#include "diagonal.h"

#include <algorithm>

#include "dbm/constraints.h"

namespace checker {

namespace {

// The largest absolute value lies at an end of the interval: [-7, 3] gives 7.
int64_t magnitude(const Interval& i) { return std::max(i.high < 0 ? -i.high : i.high, i.low < 0 ? -i.low : i.low); }

// A result equal to the limit stands for anything at or above it, which is why unsupported() tests
// with >=.
int64_t clampBound(int64_t v) { return std::min<int64_t>(v, CLOCK_CONSTANT_LIMIT); }

// Calls f on every guard and invariant of sys with where it is written.
template <class F>
void forEachGuard(const System& sys, F f) {
    for (const Location& l : sys.locations) f(l.invariant, l.invariantAt);
    for (const Edge& e : sys.edges) f(e.guard, e.guardAt);
}

// Returns: the number of constraints the atom stands for, at most limit + 1.
uint64_t atomCount(const ClockAtom& a, uint64_t limit) {
    // The range is capped before the product. Two x clocks, three y clocks and a term in 0..9
    // count 60, or 120 for an equality. Pairs with x == y and duplicates count too, so the stored
    // list can be shorter.
    const uint64_t values = (uint64_t)std::min<int64_t>(a.term.high - a.term.low + 1, (int64_t)limit + 1);
    const uint64_t n = (uint64_t)a.xCount * a.yCount * values * (a.op == BinaryOp::Eq ? 2 : 1);
    return std::min<uint64_t>(n, limit + 1);
}

// The constraint x - y op c, or its negation when that puts the smaller
// index first: a zone decides a constraint exactly when it decides its
// negation, so one of the two stands for both.
void addConstraint(std::vector<constraint_t>& out, uint32_t x, uint32_t y, bool strict, int64_t c) {
    // For x = 3, y = 1 and x - y <= 5, the negation is x - y > 5, so the entry becomes clock 1
    // minus clock 3 < -5.
    constraint_t k = constraint_make(x, y, encb_make((int32_t)c, strict));
    if (x > y) k = constraint_make(y, x, encb_negate(k.bound));
    out.push_back(k);
}

}  // namespace

int64_t largestAssignedConstant(const System& sys) {
    int64_t k = 0;
    for (const Edge& e : sys.edges)
        for (const ClockEffect& f : e.update.effects)
            k = std::max({k, f.offsetLow < 0 ? -f.offsetLow : f.offsetLow,
                          f.offsetHigh < 0 ? -f.offsetHigh : f.offsetHigh});
    return clampBound(k);
}

// A term in [2, 5] with assigned 1 gives 6, which covers the need of each constraint the atom
// expands to (3 to 6).
int64_t diagonalBound(const ClockAtom& a, int64_t assigned) { return clampBound(magnitude(a.term) + assigned); }

std::string DiagonalConstraints::unsupported(const System& sys) {
    if (!sys.hasDiagonals) return "";
    for (const Edge& e : sys.edges)
        for (const ClockEffect& f : e.update.effects)
            if (f.yCount != 0)
                return "the update at line " + std::to_string(e.updateAt.line) +
                       " assigns a clock from a clock, which moves diagonal constraints to constants of no "
                       "fixed set";
    const int64_t assigned = largestAssignedConstant(sys);
    if (assigned >= CLOCK_CONSTANT_LIMIT)
        return "a clock is assigned a value that the domains of its variables do not bound";
    std::string why;
    uint64_t total = 0;
    forEachGuard(sys, [&](const Guard& g, Position at) {
        for (const ClockAtom& a : g.atoms) {
            // An atom with yCount 0 has no second clock. Once why is set, the remaining atoms are
            // passed over, so the first problem found is the one reported.
            if (a.yCount == 0 || !why.empty()) continue;
            if (diagonalBound(a, assigned) >= CLOCK_CONSTANT_LIMIT) {
                why = "the diagonal constraint at line " + std::to_string(at.line) +
                      " has a term that the domains of its variables do not bound";
                continue;
            }
            // total is at most MAX_CONSTRAINTS here and an atom adds at most one more than that,
            // so the sum stays small.
            total += atomCount(a, MAX_CONSTRAINTS);
            if (total > MAX_CONSTRAINTS)
                why = "its diagonal constraints stand for more than " + std::to_string(MAX_CONSTRAINTS) +
                      " constraints over the clocks and the values of their terms (at line " +
                      std::to_string(at.line) + ")";
        }
    });
    return why;
}

DiagonalConstraints::DiagonalConstraints(const System& sys) {
    const int64_t assigned = largestAssignedConstant(sys);
    std::vector<constraint_t> cs;
    forEachGuard(sys, [&](const Guard& g, Position) {
        for (const ClockAtom& a : g.atoms) {
            if (a.yCount == 0) continue;
            for (uint32_t x = a.xFirst; x < a.xFirst + a.xCount; ++x)
                for (uint32_t y = a.yFirst; y < a.yFirst + a.yCount; ++y) {
                    // A clock minus itself is 0 in every state, so there is nothing to split
                    // along.
                    if (x == y) continue;
                    // Lower bounds are turned round to fit the upper-bound form: x - y > 3 becomes
                    // y - x < -3. An equality needs both directions.
                    for (int64_t c = a.term.low; c <= a.term.high; ++c) switch (a.op) {
                            case BinaryOp::Lt: addConstraint(cs, x, y, true, c); break;
                            case BinaryOp::Le: addConstraint(cs, x, y, false, c); break;
                            case BinaryOp::Gt: addConstraint(cs, y, x, true, -c); break;
                            case BinaryOp::Ge: addConstraint(cs, y, x, false, -c); break;
                            default:
                                addConstraint(cs, x, y, false, c);
                                addConstraint(cs, y, x, false, -c);
                                break;
                        }
                }
        }
    });
    // Sorting puts equal entries side by side for unique. Duplicates also come from opposite
    // tests: with x = 1 and y = 2, x - y <= 5 and x - y > 5 both end as the first.
    std::sort(cs.begin(), cs.end(), [](const constraint_t& a, const constraint_t& b) {
        if (a.i != b.i) return a.i < b.i;
        if (a.j != b.j) return a.j < b.j;
        return a.bound < b.bound;
    });
    cs.erase(std::unique(cs.begin(), cs.end(),
                         [](const constraint_t& a, const constraint_t& b) {
                             return a.i == b.i && a.j == b.j && a.bound == b.bound;
                         }),
             cs.end());
    // Where the constraint is relevant, the atom it came from gave both of
    // its clocks a bound at least |c| + K (diagonalBound).
    for (const constraint_t& c : cs) {
        // Negation only flips the sign of the constant, so |v| is still |c|: a constant of 5 with
        // assigned 2 needs 7.
        const int64_t v = encb_value(c.bound);
        constraints_.push_back(Entry{c, (int32_t)clampBound((v < 0 ? -v : v) + assigned)});
    }
}

void DiagonalConstraints::relevant(const int32_t* lower, const int32_t* upper, std::vector<constraint_t>& out) const {
    out.clear();
    for (const Entry& e : constraints_) {
        const uint32_t i = e.constraint.i, j = e.constraint.j;
        // All four bounds must reach the need: with need 7, bounds 9, 9, 7 and 6 leave the
        // constraint out.
        if (std::min({lower[i], upper[i], lower[j], upper[j]}) >= e.need) out.push_back(e.constraint);
    }
}

}  // namespace checker
