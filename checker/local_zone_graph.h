// The local-time zone graph of the system: the zone graph in which each
// process's time passes on its own (dbm/localtime.h).
//
// A symbolic state is a discrete state (discrete_semantics.h) with a local-time zone:
// one reference clock per process (index p for process p), then, when some
// integer variable is used by more than one process, one reference clock of
// the variables' own; then the offset of each model clock (clock k of the
// model at index refCount() + k - 1). Each clock belongs to the one process
// whose guards, invariants and updates use it, and its value is its offset
// minus that process's reference clock.
//
// The successor of (s, Z) by a transition is: Z with the reference clocks of
// the processes taking part made equal (and the variables' one with them when
// an edge of the transition uses a shared variable), constrained by the
// guards, the clock assignments in order, the target invariants; then each
// process whose location is neither committed nor urgent lets its own time
// pass, and the target invariants again. A zone with no synchronised
// valuation is dropped: a run of the ordinary semantics, taken in the order
// of its time, only meets zones with one, so no reachable state is lost.
// Zones are not extrapolated; the search covers a zone by another of the same
// discrete state under sync-subsumption (dbm_isSyncSubsetEqALU) with the
// local clock bounds of the state, which keeps it finite.
//
// The synchronised valuations of a reached state are states of the ordinary
// zone graph, and every state of it is reached so: a target is reachable in
// this graph exactly when it is in the ordinary one.
//
// Where the graph is unsound: a clock used by two processes (its offset would
// need two reference clocks), an invariant that reads a variable that another
// process uses (another process's step would move it at its own time), and
// diagonal constraints (the LU simulation ignores them). unsupported() says
// which, before the graph is built. Shared variables otherwise are sound:
// every step that uses one synchronises with the variables' reference clock,
// as if the variables were a process that takes part in it, so the steps on
// them happen in the order of their times.
#ifndef KELVO_CHECKER_LOCAL_ZONE_GRAPH_H
#define KELVO_CHECKER_LOCAL_ZONE_GRAPH_H

#include <cstdint>
#include <string>
#include <vector>

#include "clockbounds.h"
#include "dbm/dbm_t.h"
#include "discrete_semantics.h"
#include "zone_graph.h"

namespace checker {

class LocalZoneGraph final : public SymbolicGraph {
public:
    // Returns: why the local-time graph is unsound for sys ("" when it is
    // sound): a clock used by two processes, an invariant reading a shared
    // variable, or a diagonal constraint, with the names involved.
    static std::string unsupported(const System& sys);

    // Preconditions: unsupported(sys) is empty (throws std::invalid_argument
    // with its text otherwise).
    explicit LocalZoneGraph(const System& sys);

    // The dimension of the local-time zones and their reference clocks.
    uint32_t dim() const override { return dim_; }
    uint32_t refCount() const override { return refs_; }
    // Whether the variables have a reference clock of their own (some
    // variable is used by more than one process).
    bool hasVariableClock() const { return variableClock_; }

    // Writes the local clock bounds of state, indexed as the zones' variables
    // (entries of the reference clocks 0), into lower and upper (dim() each).
    void bounds(const int32_t* state, int32_t* lower, int32_t* upper) const override;

    // Returns: the ordinary zone (dimension System::dim) of the synchronised
    // valuations of zone; the empty handle when there are none.
    dbm::dbm_t synchronisedZone(const dbm::dbm_t& zone) const { return zone.synchronisedZone(refs_); }

    // Returns: whether the steps (each its edges) a and b are dependent: they
    // share a process, or both use shared variables.
    bool dependent(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b) const;

    // Orders the steps of a run of this graph from the initial discrete state
    // init into a run of the ordinary zone graph ordinary (on the same
    // system, without extrapolation): an order that keeps every two dependent
    // steps as they were and in which each step leaves a non-empty exact
    // zone. One exists when the run ends in a synchronisable zone (the order
    // of the steps' times); it is found by a depth-first search that tries
    // the steps in their order first and skips an order whose zone is
    // included in one already known to lead nowhere. order gets the indices
    // of steps. Returns: false when no order was found within budget
    // successor computations. Throws RunError as ordinary does.
    bool resynchronise(ZoneGraph& ordinary, const int32_t* init, const std::vector<std::vector<uint32_t>>& steps,
                       std::vector<uint32_t>& order, uint64_t budget = 1000000) const;

private:
    bool initialZone(const int32_t* state, dbm::dbm_t& zone, std::vector<dbm::dbm_t>& pieces) override;
    bool successor(const int32_t* state, const dbm::dbm_t& zone, const uint32_t* edges, uint32_t n, int32_t* target,
                   dbm::dbm_t& next, std::vector<dbm::dbm_t>& pieces) override;
    // The local-time form of an ordinary constraint.
    constraint_t local(const constraint_t& c) const;
    bool constrainAll(dbm::dbm_t& zone, const std::vector<constraint_t>& cs);
    // Sets clocks_ to the reference clocks whose time may pass in state: of
    // each process in a location neither committed nor urgent, and the
    // variables' one.
    void delayingClocks(const int32_t* state);
    bool finish(const int32_t* target, dbm::dbm_t& zone);
    // Whether at (a part of zone, the zone of state) has valuations from
    // which local delays within zone reach a synchronised one.
    bool canSynchronise(const int32_t* state, const dbm::dbm_t& zone, const dbm::dbm_t& at);

    ClockBounds bounds_;
    uint32_t processes_, refs_, dim_;
    bool variableClock_ = false;
    std::vector<uint32_t> owner_;       // by model clock: its process's reference clock; entry 0 unused
    std::vector<bool> edgeShares_;      // by edge: uses a variable that another process uses
    MachineBuffers step_;
    std::vector<uint32_t> clocks_;
    std::vector<constraint_t> local_;   // scratch: translated constraints
    mutable std::vector<int32_t> lower_, upper_;
};

}  // namespace checker

#endif  // KELVO_CHECKER_LOCAL_ZONE_GRAPH_H
