/*
 * Explores the system with a separate time per process and turns a run found that way back into an
 * ordinary one. An analysis of which process uses which clock and integer cell first rejects unfit
 * systems, then fixes the zone layout and the edges that touch shared cells. A successor
 * synchronises the reference clocks of its participants, applies guards and assignments, and ends
 * in finish, which adds invariants and delay. These steps hand data on through member buffers such
 * as step_, invariants_ and clocks_, so their order matters. resynchronise searches for an order
 * of the run's steps that the ordinary graph accepts.
 */
#include "local_zone_graph.h"

#include <algorithm>
#include <map>
#include <stdexcept>

namespace checker {

namespace {

// What one process's code uses: clock indices and integer addresses.
struct Uses {
    std::vector<bool> clocks, cells;
    Uses(uint32_t dim, uint32_t cellCount) : clocks(dim, false), cells(cellCount, false) {}
};

void markClocks(std::vector<bool>& clocks, uint32_t first, uint32_t count) {
    for (uint32_t k = first; k < first + count && k < clocks.size(); ++k)
        if (k != 0) clocks[k] = true;
}

// Marks the integer cells that the code p reads or writes.
void markCells(const Program& p, std::vector<bool>& cells) {
    const std::vector<int32_t>& code = p.code;
    auto mark = [&](int32_t first, int32_t count) {
        for (int32_t a = first; a < first + count; ++a)
            if (a >= 0 && (size_t)a < cells.size()) cells[(size_t)a] = true;
    };
    // Each case must skip exactly its opcode and operands, or an operand would be taken for an
    // opcode. An opcode not listed here is stepped over as one without operands.
    for (size_t pc = 0; pc < code.size();) {
        switch (code[pc]) {
            case OP_LOAD:
            case OP_STORE: mark(code[pc + 1], 1); pc += 2; break;
            case OP_LOAD_CELL:
            // The whole range counts as used, whichever cell a run touches: operands 5 and 3 mark
            // cells 5, 6 and 7.
            case OP_STORE_CELL: mark(code[pc + 1], code[pc + 2]); pc += 4; break;
            case OP_LOAD_LOCAL_CELL:
            case OP_STORE_LOCAL_CELL:
            case OP_CLOCK_CELL: pc += 4; break;
            case OP_PUSH:
            case OP_JZ:
            case OP_JNZ:
            case OP_JMP:
            case OP_LOOP:
            case OP_CONSTRAIN:
            case OP_LOAD_LOCAL:
            case OP_STORE_LOCAL: pc += 2; break;
            default: pc += 1; break;
        }
    }
}

void markGuard(const Guard& g, Uses& u) {
    for (const ClockAtom& a : g.atoms) {
        markClocks(u.clocks, a.xFirst, a.xCount);
        markClocks(u.clocks, a.yFirst, a.yCount);
    }
    for (const constraint_t& c : g.fixed) {
        markClocks(u.clocks, c.i, 1);
        markClocks(u.clocks, c.j, 1);
    }
    markCells(g.program, u.cells);
}

void markUpdate(const Update& up, Uses& u) {
    for (const ClockEffect& e : up.effects) {
        markClocks(u.clocks, e.xFirst, e.xCount);
        markClocks(u.clocks, e.yFirst, e.yCount);
    }
    for (const ClockAssign& a : up.fixed) {
        markClocks(u.clocks, a.x, 1);
        markClocks(u.clocks, a.y, 1);
    }
    markCells(up.program, u.cells);
}

// The uses of the whole system: per process, and per edge for the cells.
struct Analysis {
    std::vector<Uses> byProcess;
    std::vector<std::vector<bool>> edgeCells;  // by edge
    std::vector<std::vector<bool>> invariantCells;  // by location
};

Analysis analyse(const System& sys) {
    const uint32_t cells = sys.machine.variableCount;
    Analysis a;
    a.byProcess.assign(sys.processes.size(), Uses(sys.dim, cells));
    a.edgeCells.reserve(sys.edges.size());
    for (const Edge& e : sys.edges) {
        Uses u(sys.dim, cells);
        if (e.hasGuard) markGuard(e.guard, u);
        if (e.hasUpdate) markUpdate(e.update, u);
        Uses& p = a.byProcess[e.process];
        for (uint32_t k = 0; k < sys.dim; ++k) p.clocks[k] = p.clocks[k] || u.clocks[k];
        for (uint32_t c = 0; c < cells; ++c) p.cells[c] = p.cells[c] || u.cells[c];
        a.edgeCells.push_back(std::move(u.cells));
    }
    for (const Location& l : sys.locations) {
        Uses u(sys.dim, cells);
        if (l.hasInvariant) markGuard(l.invariant, u);
        Uses& p = a.byProcess[l.process];
        for (uint32_t k = 0; k < sys.dim; ++k) p.clocks[k] = p.clocks[k] || u.clocks[k];
        for (uint32_t c = 0; c < cells; ++c) p.cells[c] = p.cells[c] || u.cells[c];
        a.invariantCells.push_back(std::move(u.cells));
    }
    return a;
}

// Returns: by cell, how many processes use it.
std::vector<uint32_t> usersOfCells(const Analysis& a, uint32_t cells) {
    // A process that uses a cell on several edges counts once, as its uses were merged into one
    // flag.
    std::vector<uint32_t> users(cells, 0);
    for (const Uses& u : a.byProcess)
        for (uint32_t c = 0; c < cells; ++c) users[c] += u.cells[c];
    return users;
}

}  // namespace

std::string LocalZoneGraph::unsupported(const System& sys) {
    if (sys.hasDiagonals)
        return "the model has a diagonal constraint (line " + std::to_string(sys.firstDiagonal.line) +
               "), which the covering of the local-time zone graph ignores";
    const Analysis a = analyse(sys);
    for (uint32_t k = 1; k < sys.dim; ++k) {
        std::vector<uint32_t> users;
        for (uint32_t p = 0; p < a.byProcess.size(); ++p)
            if (a.byProcess[p].clocks[k]) users.push_back(p);
        if (users.size() > 1)
            return "clock " + sys.clockNames[k] + " is used by processes " + sys.processes[users[0]].name + " and " +
                   sys.processes[users[1]].name + ", but a clock of the local-time zone graph belongs to one process";
    }
    const uint32_t cells = sys.machine.variableCount;
    const std::vector<uint32_t> users = usersOfCells(a, cells);
    // The invariant itself makes its process a user of the cell, so a count above 1 means that a
    // different process uses it too.
    for (uint32_t l = 0; l < sys.locations.size(); ++l)
        for (uint32_t c = 0; c < cells; ++c)
            if (a.invariantCells[l][c] && users[c] > 1)
                return "the invariant of " + sys.describeLocation(l) + " reads " + sys.cellNames[c] +
                       ", which another process uses: the local-time zone graph needs invariants on the "
                       "process's own variables";
    return "";
}

LocalZoneGraph::LocalZoneGraph(const System& sys)
    : SymbolicGraph(sys), bounds_(sys), processes_((uint32_t)sys.processes.size()) {
    const std::string why = unsupported(sys);
    if (!why.empty()) throw std::invalid_argument(why);
    const Analysis a = analyse(sys);
    const uint32_t cells = sys.machine.variableCount;
    const std::vector<uint32_t> users = usersOfCells(a, cells);
    variableClock_ = std::any_of(users.begin(), users.end(), [](uint32_t n) { return n > 1; });
    // One reference clock exists even without processes, so refs_ - 1 cannot wrap. With 3
    // processes, a shared cell and 2 model clocks (sys.dim 3), refs_ is 4 and dim_ is 6, with the
    // model clocks at 4 and 5.
    refs_ = std::max<uint32_t>(processes_, 1) + (variableClock_ ? 1 : 0);
    dim_ = refs_ + sys.dim - 1;
    owner_.assign(sys.dim, 0);
    // unsupported has ruled out a second user, so at most one process sets each entry; a clock
    // that no process uses keeps owner 0.
    for (uint32_t p = 0; p < processes_; ++p)
        for (uint32_t k = 1; k < sys.dim; ++k)
            if (a.byProcess[p].clocks[k]) owner_[k] = p;
    edgeShares_.assign(sys.edges.size(), false);
    for (uint32_t e = 0; e < sys.edges.size(); ++e)
        for (uint32_t c = 0; c < cells && !edgeShares_[e]; ++c) edgeShares_[e] = a.edgeCells[e][c] && users[c] > 1;
    lower_.resize(sys.dim);
    upper_.resize(sys.dim);
}

// Clock 0 becomes the reference clock of the other clock's owner. With refs_ 4 and clock 2 owned
// by process 1, an upper bound of 5 on clock 2 becomes a bound of 5 on index 5 minus index 1.
// Between two model clocks only the indices shift, because their common reference cancels out.
constraint_t LocalZoneGraph::local(const constraint_t& c) const {
    const uint32_t shift = refs_ - 1;
    const uint32_t i = c.i == 0 ? owner_[c.j] : c.i + shift;
    const uint32_t j = c.j == 0 ? owner_[c.i] : c.j + shift;
    return constraint_make(i, j, c.bound);
}

bool LocalZoneGraph::constrainAll(dbm::dbm_t& zone, const std::vector<constraint_t>& cs) {
    if (zone.isEmpty()) return false;
    const int32_t* m = zone.getDBM();
    local_.clear();
    for (const constraint_t& c : cs) {
        const constraint_t l = local(c);
        // A bound no tighter than the zone's present entry cannot cut anything off, so it is
        // dropped before the costlier constrain.
        if (l.bound < m[l.i * dim_ + l.j]) local_.push_back(l);
    }
    if (local_.size() <= 4) {
        for (const constraint_t& c : local_)
            if (!zone.constrain(c)) return false;
        return true;
    }
    return zone.constrain(local_.data(), (uint32_t)local_.size());
}

// Overwrites clocks_, including the participants that successor stored there, so it may run only
// after they have been synchronised.
inline void LocalZoneGraph::delayingClocks(const int32_t* state) {
    clocks_.clear();
    const System& sys = system();
    for (uint32_t p = 0; p < processes_; ++p) {
        const Location& l = sys.locations[(size_t)state[p]];
        if (!l.committed && !l.urgent) clocks_.push_back(p);
    }
    if (variableClock_) clocks_.push_back(refs_ - 1);
}

// Expects invariants_ to hold the target's invariants already. They are applied before the delay,
// because the target must be entered within them, and again after it, because localUp lets clocks
// grow past them.
bool LocalZoneGraph::finish(const int32_t* target, dbm::dbm_t& zone) {
    const std::vector<constraint_t>& inv = invariants_.constraints;
    if (!constrainAll(zone, inv)) return false;
    delayingClocks(target);
    if (!clocks_.empty()) {
        zone.localUp(clocks_.data(), (uint32_t)clocks_.size());
        if (!constrainAll(zone, inv)) return false;
    }
    return zone.isSynchronisable(refs_);
}

bool LocalZoneGraph::canSynchronise(const int32_t* state, const dbm::dbm_t& zone, const dbm::dbm_t& at) {
    // The local delays from at stay within zone, which already holds every
    // delay its invariants allow.
    dbm::dbm_t probe = at;
    delayingClocks(state);
    probe.localUp(clocks_.data(), (uint32_t)clocks_.size());
    probe &= zone;
    return probe.isSynchronisable(refs_);
}

bool LocalZoneGraph::successor(const int32_t* state, const dbm::dbm_t& zone, const uint32_t* edges, uint32_t n,
                               int32_t* target, dbm::dbm_t& z, std::vector<dbm::dbm_t>&) {
    if (!discrete_.guards(state, edges, n, step_)) return false;
    z = zone;
    // Collects the reference clocks that must agree: edges of processes 0 and 2, one of them using
    // a shared cell, give 0, 2 and 3 when refs_ is 4.
    clocks_.clear();
    bool shares = false;
    for (uint32_t k = 0; k < n; ++k) {
        clocks_.push_back(system().edges[edges[k]].process);
        shares = shares || edgeShares_[edges[k]];
    }
    if (shares) clocks_.push_back(refs_ - 1);
    if (!z.synchronise(clocks_.data(), (uint32_t)clocks_.size())) return false;
    if (!constrainAll(z, step_.constraints)) return false;
    // A fault of the updates counts only on a step that some run of the
    // ordinary semantics takes: one from which the other processes can
    // catch up with the processes taking part. Checked only on a fault, as
    // it costs a closure.
    try {
        if (!discrete_.update(state, edges, n, target, step_, invariants_)) return false;
    } catch (const RunError&) {
        // No assignment has reached z yet, so it still holds the valuations from which the step
        // fires, and state is the source they belong to.
        if (canSynchronise(state, zone, z)) throw;
        return false;
    }
    const uint32_t shift = refs_ - 1;
    // Assignments run in list order, so x = 0 followed by y = x + 2 leaves y at 2. They come after
    // the guards, which concern the old values.
    for (const ClockAssign& a : step_.assigns) {
        if (a.y == 0) {
            // The offset becomes the owner's reference clock plus the value, so x = 3 reads as 3
            // once the reference is subtracted.
            z.localUpdate(a.x + shift, owner_[a.x], a.value);
            continue;
        }
        // x = y + t with t < 0 fires only where y >= -t, so x stays non-negative.
        if (a.value < 0 && !z.constrain(local(constraint_make(0, a.y, encb_make(a.value, 0))))) return false;
        // Both clocks belong to one process, as the assignment counts as a use of each. Their
        // offsets thus share a reference, and adding the value to y's offset gives x the right
        // value.
        z.localUpdate(a.x + shift, a.y + shift, a.value);
    }
    return finish(target, z);
}

bool LocalZoneGraph::initialZone(const int32_t* state, dbm::dbm_t& zone, std::vector<dbm::dbm_t>&) {
    return finish(state, zone);
}

// Entry 0 of the ordinary bounds is dropped and the rest moves up: clock k lands at refs_ + k - 1,
// so clock 1 goes to 4 when refs_ is 4. lower_ and upper_ are scratch, so calls on one graph must
// not overlap.
void LocalZoneGraph::bounds(const int32_t* state, int32_t* lower, int32_t* upper) const {
    bounds_.local(state, lower_.data(), upper_.data());
    std::fill(lower, lower + refs_, 0);
    std::fill(upper, upper + refs_, 0);
    std::copy(lower_.begin() + 1, lower_.end(), lower + refs_);
    std::copy(upper_.begin() + 1, upper_.end(), upper + refs_);
}

}  // namespace checker

namespace checker {

bool LocalZoneGraph::dependent(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b) const {
    const System& sys = system();
    bool sharesA = false, sharesB = false;
    for (uint32_t e : a) sharesA = sharesA || edgeShares_[e];
    for (uint32_t e : b) sharesB = sharesB || edgeShares_[e];
    if (sharesA && sharesB) return true;
    for (uint32_t e : a)
        for (uint32_t f : b)
            if (sys.edges[e].process == sys.edges[f].process) return true;
    return false;
}

namespace {

// Depth-first search with undo: done and order change together, and budget counts the successor
// computations left for the whole search. If steps 0 and 1 are independent and starting with 0
// leads nowhere, 1 is tried first and the order may become 1, 0.
struct Resynchroniser {
    const LocalZoneGraph& local;
    ZoneGraph& ordinary;
    const std::vector<std::vector<uint32_t>>& steps;
    std::vector<uint32_t>& order;
    uint64_t budget;
    uint32_t n;
    std::vector<bool> done;
    // By set of steps done: zones from which no order of the rest worked.
    std::map<std::vector<bool>, std::vector<dbm::dbm_t>> dead;

    bool known(const dbm::dbm_t& zone) const {
        // The set of done steps is enough as the key. Dependent steps keep their order, so every
        // order of the same set reaches the same discrete state and only the zones differ.
        const auto it = dead.find(done);
        if (it == dead.end()) return false;
        for (const dbm::dbm_t& d : it->second)
            if (zone.relation(d) & REL_SUBSET) return true;
        return false;
    }

    // Whether every step before k that k depends on is done.
    bool ready(size_t k) const {
        for (size_t j = 0; j < k; ++j)
            if (!done[j] && local.dependent(steps[j], steps[k])) return false;
        return true;
    }

    bool search(const std::vector<int32_t>& state, const dbm::dbm_t& zone) {
        if (order.size() == steps.size()) return true;
        if (known(zone)) return false;
        std::vector<int32_t> target(n);
        for (size_t k = 0; k < steps.size(); ++k) {
            if (done[k] || !ready(k)) continue;
            // Returns without filing the zone as dead, because its remaining steps were not tried.
            if (budget == 0) return false;
            --budget;
            dbm::dbm_t next;
            if (!ordinary.exactSuccessor(state.data(), zone, steps[k].data(), (uint32_t)steps[k].size(), target.data(),
                                         next))
                continue;
            done[k] = true;
            order.push_back((uint32_t)k);
            if (search(target, next)) return true;
            order.pop_back();
            done[k] = false;
        }
        // done is back to its value at entry here, so the zone is filed under the set of steps it
        // was reached with.
        dead[done].push_back(zone);
        return false;
    }
};

}  // namespace

bool LocalZoneGraph::resynchronise(ZoneGraph& ordinary, const int32_t* init,
                                   const std::vector<std::vector<uint32_t>>& steps, std::vector<uint32_t>& order,
                                   uint64_t budget) const {
    order.clear();
    const uint32_t n = stateSize();
    std::vector<int32_t> state(init, init + n);
    dbm::dbm_t zone;
    if (!ordinary.exactInitial(state.data(), zone)) return false;
    Resynchroniser r{*this, ordinary, steps, order, budget, n, std::vector<bool>(steps.size(), false), {}};
    return r.search(state, zone);
}

}  // namespace checker
