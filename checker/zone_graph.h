// The sixth stage: the zone graph of the system, on the library's dbm_t.
//
// A symbolic state is a discrete state (discrete_semantics.h) with a zone over the
// model's clocks (DBM index i is System::clockNames[i]). The successor of
// (s, Z) by a transition is: Z constrained by the guards, the clock
// assignments in order, the target invariants; then, unless a target
// location is committed or urgent, the delay and the target invariants again;
// then the extrapolation by the clock bounds of the target (clockbounds.h),
// local to its location tuple or global. Empty results are dropped. A model
// with diagonal constraints is split before the extrapolation (diagonal.h):
// one transition may then give several successors, the pieces of the zone
// along the diagonal constraints, each extrapolated and constrained back by
// its decisions.
// Initial states are the initial discrete states with the zero zone under the
// same invariant / delay / invariant / extrapolation steps.
#ifndef KELVO_CHECKER_ZONE_GRAPH_H
#define KELVO_CHECKER_ZONE_GRAPH_H

#include <cstdint>
#include <vector>

#include <memory>

#include "clockbounds.h"
#include "dbm/dbm_t.h"
#include "diagonal.h"
#include "discrete_semantics.h"
#include "options.h"
#include "symbolic_graph.h"

namespace checker {

// Extrapolation is declared in options.h.

class ZoneGraph final : public SymbolicGraph {
public:
    // queryAtoms: clock constraints of a goal formula, which the clock bounds
    // must cover (ClockBounds).
    ZoneGraph(const System& sys, Extrapolation extrapolation, bool globalBounds,
              const std::vector<ClockAtom>& queryAtoms = {});

    uint32_t dim() const override { return dim_; }

    // Writes the clock bounds that the extrapolation uses in state.
    void bounds(const int32_t* state, int32_t* lower, int32_t* upper) const override;

    // The exact zone (no extrapolation) of the initial discrete state state.
    // Returns: false when its invariants leave no valuation.
    bool exactInitial(const int32_t* state, dbm::dbm_t& zone);

    // The exact successor of (state, zone) by the transition edges[0 .. n):
    // its discrete state into target (stateSize() entries), its zone into
    // next. Returns: false when the transition is disabled or the zone empty.
    // Throws RunError as successors().
    bool exactSuccessor(const int32_t* state, const dbm::dbm_t& zone, const uint32_t* edges, uint32_t n,
                        int32_t* target, dbm::dbm_t& next);

private:
    bool initialZone(const int32_t* state, dbm::dbm_t& zone, std::vector<dbm::dbm_t>& pieces) override;
    bool successor(const int32_t* state, const dbm::dbm_t& zone, const uint32_t* edges, uint32_t n, int32_t* target,
                   dbm::dbm_t& next, std::vector<dbm::dbm_t>& pieces) override;
    // Finishes a zone in target: invariants, delay, invariants, and the
    // extrapolation when abstract. Returns: false when it became empty.
    bool finish(const int32_t* target, dbm::dbm_t& zone, bool abstract = true);
    // The successor by one transition, as successors() computes it.
    bool step(const int32_t* state, const dbm::dbm_t& zone, const uint32_t* edges, uint32_t n, int32_t* target,
              dbm::dbm_t& next, bool abstract);
    void extrapolate(const int32_t* target, dbm::dbm_t& zone);
    // Throws RunError when the copy a of the step's edges would shift a bound
    // of z out of the range the bound arithmetic keeps.
    void checkCopyRange(const dbm::dbm_t& z, const ClockAssign& a, const uint32_t* edges, uint32_t n) const;
    // With diagonal constraints: splits the exact zone in target along the
    // relevant ones, extrapolates each piece and constrains it back; zone
    // becomes the first piece, the others are appended to rest.
    void splitAndExtrapolate(const int32_t* target, dbm::dbm_t& zone, std::vector<dbm::dbm_t>& rest);

    ClockBounds bounds_;
    Extrapolation extrapolation_;
    bool global_;
    uint32_t dim_;
    MachineBuffers step_;
    std::vector<int32_t> lower_, upper_, max_;
    std::vector<constraint_t> tight_;  // scratch of constrainAll
    std::unique_ptr<DiagonalConstraints> diagonals_;  // set when a model with them is extrapolated
    std::vector<constraint_t> deciding_;              // scratch of splitAndExtrapolate
    std::vector<dbm::dbm_t> split_;                   // scratch of splitAndExtrapolate
};

}  // namespace checker

#endif  // KELVO_CHECKER_ZONE_GRAPH_H
