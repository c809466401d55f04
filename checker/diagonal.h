// Diagonal constraints (x - y < c in a guard or an invariant) under the
// bound-based extrapolations: the zone graph splits each successor zone
// along the diagonal constraints of the model, so that every piece decides
// each of them, extrapolates each piece, and constrains the extrapolated
// piece back by the piece's decisions (dbm/split.h). This class gathers the
// constraints to split along and says when the scheme applies.
//
// Why this is sound. Let Lq, Uq be the clock bounds of a state q
// (clockbounds.h), where a diagonal constraint g: x - y ~ c counts as a
// lower and an upper bound |c| + K on both x and y at its location, K the
// largest |k| of an assignment x := k in the model. Call g relevant at q
// when some path from q reaches a test of g without assigning x or y; then
// the bound analysis gives Lq and Uq at least |c| + K on x and y. Relate v to
// v' at q when v is LU-simulated by v' with Lq, Uq (for every clock z:
// v'(z) = v(z), or Lq(z) < v'(z) < v(z), or Uq(z) < v(z) < v'(z)) and v, v'
// satisfy the same relevant diagonal constraints. This relation is a
// simulation:
//   - a delay d keeps both parts (the per-clock conditions shift alike and a
//     difference does not change under delay);
//   - a guard or invariant: its non-diagonal constraints pass by the LU
//     simulation, its diagonal ones are relevant, hence agree;
//   - an assignment x := k: the LU part holds on the new clock values, bounds
//     at the target are at most those at the source on the clocks not
//     assigned; a relevant g = x - y ~ c at the target with y not assigned
//     becomes the comparison k - y ~ c of y with a constant of magnitude at
//     most |c| + K <= Lq(y), Uq(y), which LU-simulated valuations then decide
//     alike (the three cases of the per-clock condition, both ways); with
//     both assigned g is a constant; with neither it was relevant at q.
// It is transitive, so a zone graph whose abstraction W of an exact zone Z
// keeps W within { v | v related to some v' in Z } reaches exactly the
// locations of the timed automaton. Each extrapolation here (M, M+, LU,
// LU+: all below Extra+ LU with these bounds) keeps an extrapolated piece
// within the LU-simulation closure of the piece; constraining it back by the
// piece's decisions on the relevant diagonal constraints makes every
// valuation of it agree with the piece's valuations on them, so the
// abstraction keeps within the closure of the relation. The search ends
// because each extrapolation takes finitely many values and the constraints
// restored are drawn from a finite set.
//
// A diagonal constraint whose clocks' bounds in q are below |c| + K is not
// relevant at q (the contrapositive above), so the split at q leaves it
// out: pieces only split where the future can still tell them apart.
//
// Not covered, and refused by unsupported(): a clock assigned from another
// clock (x := y + t turns x - z ~ c into y - z ~ c - t, a constraint of no
// fixed set); diagonal terms or assigned constants whose values the domains
// do not bound; more than MAX_CONSTRAINTS constraints to split along.
#ifndef KELVO_CHECKER_DIAGONAL_H
#define KELVO_CHECKER_DIAGONAL_H

#include <cstdint>
#include <string>
#include <vector>

#include "system.h"

namespace checker {

// Returns: the largest |k| of a clock assignment x := k (from another clock
// too) in sys, at most CLOCK_CONSTANT_LIMIT.
int64_t largestAssignedConstant(const System& sys);

// Returns: the bound that the diagonal atom a gives each of its clocks: the
// largest |c| of its term plus assigned, at most CLOCK_CONSTANT_LIMIT.
int64_t diagonalBound(const ClockAtom& a, int64_t assigned);

class DiagonalConstraints {
public:
    static constexpr size_t MAX_CONSTRAINTS = 4096;

    // Returns: "" when the split scheme above applies to sys, otherwise why
    // not (naming the line of the text at fault where there is one). A
    // model without diagonal constraints gives "".
    static std::string unsupported(const System& sys);

    // Gathers the diagonal constraints of sys: for each diagonal atom, each
    // of its clock pairs and each value of its term, the constraint (one of
    // xi - xj <= c, xi - xj < c and its negation, taken with i < j).
    // Preconditions (not checked): unsupported(sys) is "".
    explicit DiagonalConstraints(const System& sys);

    // Writes into out (cleared first) the constraints that may be relevant
    // in a state whose clock bounds are lower and upper (dim entries each).
    void relevant(const int32_t* lower, const int32_t* upper, std::vector<constraint_t>& out) const;

    size_t size() const { return constraints_.size(); }

private:
    struct Entry {
        constraint_t constraint;
        int32_t need;  // the bound both clocks have where it is relevant
    };
    std::vector<Entry> constraints_;
};

}  // namespace checker

#endif  // KELVO_CHECKER_DIAGONAL_H
