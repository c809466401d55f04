// Goal formulas of kelvo-reach -q: a condition on a symbolic state, over its
// locations, labels, integer variables and clocks.
//
// Syntax: the expressions of the model format (syntax.h), with `!`, `&&`,
// `||` and parentheses as connectives between atoms:
//   P.loc          process P is in location loc (the process name and the
//                  location name joined by '.'; as names may contain '.',
//                  every split is tried);
//   @cs            some process is in a location carrying the label cs;
//   an integer expression over the variables (non-zero: true), e.g.
//                  `id == 0`, `a[1] > 2`, `n`;
//   a clock constraint `x OP t` or `x - y OP t`, OP one of == < <= >= > !=,
//                  t an integer term (evaluated in the discrete state).
// `!=` on clocks stands for `!(... == ...)`.
//
// Meaning: (s, Z) satisfies the formula when some valuation of Z does. The
// discrete atoms are evaluated first; the clock part is then computed
// exactly as the federation Z ∩ [[formula]](s): `&&` intersects, `||` unites,
// `!` subtracts from the set it is applied within (dbm::fed_t), so negated
// and disjunctive clock conditions are exact unions of zones.
//
// Soundness on extrapolated zones: the clock constraints of the formula are
// handed to the clock-bound analysis (ClockBounds) as constraints of every
// location, so that the bounds of each clock in the formula are at least its
// constants. An abstract zone then only holds valuations simulated by exact
// reachable ones (LU or M simulation), and a non-diagonal constraint with
// constants within the bounds holds at the simulating valuation whenever it
// holds at the simulated one: a symbolic state of the abstract graph
// satisfies the formula iff a reachable concrete state does. Diagonal
// constraints (x - y) are not preserved by the extrapolations: a formula
// with one is run like a model with diagonals (no extrapolation).
#ifndef KELVO_CHECKER_QUERY_H
#define KELVO_CHECKER_QUERY_H

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "dbm/fed/fed.h"
#include "search.h"
#include "system.h"

namespace checker {

// Returns: " (did you mean 'a', 'b' or 'c'?)": the names of candidates
// nearest to name by edit distance, at most three, in their order; empty
// when there are no candidates.
std::string didYouMean(const std::string& name, const std::vector<std::string>& candidates);

class Query : public StateTest {
public:
    // Compiles text against sys (which must outlive the query). Throws
    // ModelError at the position in text (line 1, columns from 1) of the first
    // fault: syntax, an unknown name, a location the process does not have, a
    // label no location carries, a type error.
    Query(const std::string& text, const System& sys);

    // The clock constraints of the formula, as the bound analysis takes them.
    const std::vector<ClockAtom>& clockAtoms() const { return clockAtoms_; }
    bool hasClocks() const { return !clockAtoms_.empty(); }
    bool hasDiagonal() const { return hasDiagonal_; }
    Position diagonalAt() const { return diagonalAt_; }

    // decide() and restrict() throw RunError for a fault of the formula's
    // code in a state (an index outside its array, a division by zero, an
    // overflow): its text is "query:1:COLUMN: ..." at the atom that ran,
    // and it has no position in the model.
    int decide(const int32_t* state) override;
    dbm::fed_t restrict(const int32_t* state, const dbm::fed_t& zones) override;
    std::shared_ptr<StateTest> clone() const override { return std::make_shared<Query>(*this); }

    // Returns: whether the tables are consistent (every node's operands and
    // atoms exist, the clock flags agree with the atoms).
    bool OK() const;

private:
    enum class Op { And, Or, Not, Label, Location, Integer, Clock };
    struct Node {
        Op op;
        uint32_t a = 0, b = 0;  // operands (And, Or: both; Not: a)
        uint32_t id = 0;        // Label: label id; Location: location; Integer, Clock: guard index
        bool clocks = false;    // the subformula has a clock atom
    };

    uint32_t build(std::unique_ptr<Expr>& e);
    uint32_t add(Node n);
    bool discrete(uint32_t node, const int32_t* state);
    dbm::fed_t within(uint32_t node, const int32_t* state, const dbm::fed_t& set);
    void loadMemory(const int32_t* state);
    // Returns: e, a fault of atom's code, as "query:1:COLUMN: ..." at the atom.
    RunError atomFault(uint32_t atom, const RunError& e) const;

    const System& sys_;
    MachineContext context_;  // the model's, with what the formula's code adds
    std::vector<Node> nodes_;
    std::vector<Guard> guards_;
    std::vector<Position> atomAt_;  // of each guard's atom in the formula
    std::vector<ClockAtom> clockAtoms_;
    std::vector<size_t> labelColumns_;  // 1-based columns of the formula's '@'
    bool hasDiagonal_ = false;
    Position diagonalAt_;
    uint32_t root_ = 0;
    std::vector<int32_t> memory_;  // scratch: the integer variables of a state
    MachineBuffers buffers_;       // scratch: the clock constraints of an atom
    std::vector<uint32_t> pending_;  // scratch of decide()
};

}  // namespace checker

#endif  // KELVO_CHECKER_QUERY_H
