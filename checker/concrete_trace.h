// Concrete counterexamples: a run of clock valuations and delays, exact in
// rationals, along a symbolic run of the zone graph.
//
// The clock part of a symbolic run (ClockRun) is what the zone graph applies
// (zone_graph.h): from the zero valuation, the invariants of the initial
// locations; in each state the delay (none where time cannot pass) and the
// invariants again; then per step the clock guards, the clock assignments in
// order (x = y + t with t < 0 only where y >= -t) and the target invariants.
//
// concreteRun first retimes the run: the times of its steps are the
// unknowns of difference constraints (each clock's value is the time since
// its last reset, shifted by copies), every guard, invariant and delay one
// constraint; strict ones are made tighter by 1/K, K = 1, 2, 4, ..., and the
// earliest solution is taken: the run that waits least, on the coarsest grid
// that allows it (integers when the constraints leave room).
//
// backwardConcreteRun, its fallback (for a run too long for the retiming's
// bound of work), picks the valuations backwards. With E_k the exact set of
// valuations on entering state k and Z_k the exact zone after its delay, it
// takes a point w_n of the last zone (within a goal zone if one is given),
// then for k = n .. 0 the delay d_k such that u_k = w_k - d_k lies in E_k,
// and a point w_{k-1} of Z_{k-1} under the guards of step k whose
// assignments give u_k. Each set is exact (a zone, or a zone with some
// clocks fixed to rational values), so that every choice has a completion
// and no search is needed. Each value is the low end of its interval when
// that is in, else the smallest integer inside, else a point of a grid of
// step 2^-k near the middle (k grows only when needed).
//
// replay checks a concrete run on the model itself: each transition is one
// the discrete semantics offers (discrete_semantics.h), its integer guards and updates
// run by the model's code lead to the next discrete state, and the clock
// guards, assignments and invariants hold at the chosen values in exact
// arithmetic, without zones.
#ifndef KELVO_CHECKER_CONCRETE_TRACE_H
#define KELVO_CHECKER_CONCRETE_TRACE_H

#include <cstdint>
#include <string>
#include <vector>

#include "bytecode.h"
#include "dbm/dbm_t.h"
#include "rational.h"
#include "system.h"

namespace checker {

// One discrete step as the zone graph applies it to clocks.
struct ClockStep {
    std::vector<constraint_t> guard;      // on the valuation after the delay in the source
    std::vector<ClockAssign> assigns;     // in order
    std::vector<constraint_t> invariant;  // of the target locations
    bool targetDelays = true;             // time may pass in the target
};

// The clock part of a symbolic run over dim - 1 clocks.
struct ClockRun {
    uint32_t dim = 1;
    std::vector<constraint_t> initialInvariant;
    bool initialDelays = true;
    std::vector<ClockStep> steps;
};

// A concrete run: per state k (0 .. steps), the valuation on entering it
// (dim entries, entry 0 the reference clock, 0) and the time spent in it
// before the next step (after the last state: before the chosen point).
struct ConcreteRun {
    std::vector<std::vector<Rational>> entry;
    std::vector<Rational> delay;

    // Returns: the valuation in state k after its delay.
    std::vector<Rational> afterDelay(size_t k) const;
};

// Returns: a concrete run along run whose last valuation (after the last
// delay) lies in goal, or anywhere in the last zone when goal is null.
// Throws: std::logic_error when run has no such concrete run (its zones
// become empty: not a run of the zone graph); std::overflow_error when a
// value needs more than 64-bit rationals.
// Preconditions (not checked): the clock indices of run are below run.dim,
// and so is goal's dimension.
ConcreteRun concreteRun(const ClockRun& run, const dbm::dbm_t* goal = nullptr);
// Returns, throws: as concreteRun, by the backward choice alone.
ConcreteRun backwardConcreteRun(const ClockRun& run, const dbm::dbm_t* goal = nullptr);

// The discrete part of a symbolic run: states[0] an initial discrete state
// and transitions[k] (its edges in process order) leading from states[k] to
// states[k + 1].
struct DiscreteRun {
    std::vector<std::vector<int32_t>> states;
    std::vector<std::vector<uint32_t>> transitions;
};

// Returns: the clock part of run, evaluating its guards, updates and
// invariants by the model's code. Throws std::logic_error when a step is
// disabled or does not lead to the next state, RunError on a fault of the
// model.
ClockRun clockRunOf(const System& sys, const DiscreteRun& run);

// Returns: an empty string when concrete is a run of the model along run
// (see above), otherwise what fails, naming the step.
std::string replay(const System& sys, const DiscreteRun& run, const ConcreteRun& concrete);

}  // namespace checker

#endif  // KELVO_CHECKER_CONCRETE_TRACE_H
