#include "clockbounds.h"

#include <algorithm>

#include "dbm/constraints.h"
#include "diagonal.h"

namespace checker {

namespace {

// The cap is what ends the fixpoint: a cycle with x := x - 1 raises the bound of x in every sweep
// until it reaches the limit. The comparison relies on BOUND_NONE being less than every real
// bound.
void raise(int32_t* bound, int64_t value) {
    if (value < 0) return;  // a comparison with a negative constant does not depend on the clock
    if (value > CLOCK_CONSTANT_LIMIT) value = CLOCK_CONSTANT_LIMIT;
    if (*bound < value) *bound = (int32_t)value;
}

// assigned: the largest constant assigned to a clock, which a diagonal
// constraint's bound takes in (diagonal.h).
void addAtoms(const std::vector<ClockAtom>& atoms, int64_t assigned, int32_t* lower, int32_t* upper) {
    for (const ClockAtom& a : atoms) {
        if (a.yCount != 0) {
            const int64_t b = diagonalBound(a, assigned);
            for (uint32_t x = a.xFirst; x < a.xFirst + a.xCount; ++x) raise(&lower[x], b), raise(&upper[x], b);
            for (uint32_t y = a.yFirst; y < a.yFirst + a.yCount; ++y) raise(&lower[y], b), raise(&upper[y], b);
            continue;
        }
        for (uint32_t x = a.xFirst; x < a.xFirst + a.xCount; ++x) {
            if (a.op != BinaryOp::Gt && a.op != BinaryOp::Ge) raise(&upper[x], a.term.high);
            if (a.op != BinaryOp::Lt && a.op != BinaryOp::Le) raise(&lower[x], a.term.high);
        }
    }
}

// For x := y + 3 a bound 10 on x becomes 7 on y. A bound 2 becomes -1, which raise() drops, since
// y + 3 exceeds 2 for every y >= 0. Passing the smallest offset gives the largest bound.
int32_t carried(int32_t bound, int64_t offset) {
    return bound == BOUND_NONE ? BOUND_NONE : (int32_t)std::max<int64_t>(bound - offset, -1);
}

// The largest bound of each clock over the locations of every process, kept
// as the two largest of different processes, so that the largest over the
// processes other than a given one is at hand.
class Maxima {
public:
    explicit Maxima(uint32_t dim) : best_(dim, BOUND_NONE), second_(dim, BOUND_NONE), owner_(dim, UINT32_MAX) {}
    void raise(uint32_t x, int32_t value, uint32_t process) {
        if (owner_[x] == process) {
            best_[x] = std::max(best_[x], value);
        } else if (value > best_[x]) {
            second_[x] = best_[x];
            best_[x] = value;
            owner_[x] = process;
        } else {
            second_[x] = std::max(second_[x], value);
        }
    }
    // Returns: the largest bound of x at a location of a process other than process.
    int32_t otherThan(uint32_t x, uint32_t process) const { return owner_[x] == process ? second_[x] : best_[x]; }

private:
    std::vector<int32_t> best_, second_;
    std::vector<uint32_t> owner_;  // the process of best_
};

// Carries the bounds after the update of an edge of process back to before
// it (lower, upper in place). A copy x := y + t hands y the bound of x after
// it and also the bound of x at any location of another process (others):
// clocks are shared, so whichever location another process is in after the
// step may compare x, while the edge's own process is at the edge's target.
void backThroughUpdate(const Update& u, uint32_t process, int32_t* lower, int32_t* upper, const Maxima& otherLo,
                       const Maxima& otherUp, std::vector<int32_t>& pending) {
    for (size_t k = u.effects.size(); k-- > 0;) {
        const ClockEffect& e = u.effects[k];
        pending.clear();
        for (uint32_t x = e.xFirst; x < e.xFirst + e.xCount; ++x)
            for (uint32_t y = e.yFirst; y < e.yFirst + e.yCount; ++y) {
                pending.push_back((int32_t)y);
                pending.push_back(carried(std::max(lower[x], otherLo.otherThan(x, process)), e.offsetLow));
                pending.push_back(carried(std::max(upper[x], otherUp.otherThan(x, process)), e.offsetLow));
            }
        if (e.definite) lower[e.xFirst] = upper[e.xFirst] = BOUND_NONE;
        for (size_t i = 0; i < pending.size(); i += 3) {
            if (pending[i + 1] != BOUND_NONE) raise(&lower[pending[i]], pending[i + 1]);
            if (pending[i + 2] != BOUND_NONE) raise(&upper[pending[i]], pending[i + 2]);
        }
        // x := y + t with t < 0 is guarded by y >= -t (y >= 0 for t = 0 always holds).
        if (e.offsetLow < 0)
            for (uint32_t y = e.yFirst; y < e.yFirst + e.yCount; ++y) raise(&lower[y], -e.offsetLow);
    }
}

bool copies(const Update& u) {
    for (const ClockEffect& e : u.effects)
        if (e.yCount != 0) return true;
    return false;
}

}  // namespace

ClockBounds::ClockBounds(const System& sys, const std::vector<ClockAtom>& everywhere)
    : sys_(sys), dim_(sys.dim), processes_((uint32_t)sys.processes.size()) {
    const size_t n = sys.locations.size();
    const int64_t assigned = sys.hasDiagonals ? largestAssignedConstant(sys) : 0;
    lower_.assign(n * dim_, BOUND_NONE);
    upper_.assign(n * dim_, BOUND_NONE);
    for (size_t l = 0; l < n; ++l) {
        int32_t* lo = &lower_[l * dim_];
        int32_t* up = &upper_[l * dim_];
        addAtoms(sys.locations[l].invariant.atoms, assigned, lo, up);
        for (uint32_t e : sys.locations[l].edges) addAtoms(sys.edges[e].guard.atoms, assigned, lo, up);
        addAtoms(everywhere, assigned, lo, up);
    }
    // The maxima over the locations of each process so far, which the copies read.
    Maxima anyLo(dim_), anyUp(dim_);
    for (size_t l = 0; l < n; ++l)
        for (uint32_t x = 1; x < dim_; ++x) {
            anyLo.raise(x, lower_[l * dim_ + x], sys.locations[l].process);
            anyUp.raise(x, upper_[l * dim_ + x], sys.locations[l].process);
        }
    // One round carries the bounds back through every edge once; rising
    // (when given) marks the (location, clock) cells of each kind that rose.
    std::vector<int32_t> lo(dim_), up(dim_), pending;
    auto round = [&](std::vector<uint8_t>* rising) {
        bool changed = false;
        for (uint32_t edge = 0; edge < sys.edges.size(); ++edge) {
            const Edge& e = sys.edges[edge];
            std::copy_n(&lower_[(size_t)e.target * dim_], dim_, lo.begin());
            std::copy_n(&upper_[(size_t)e.target * dim_], dim_, up.begin());
            backThroughUpdate(e.update, e.process, lo.data(), up.data(), anyLo, anyUp, pending);
            const size_t at = (size_t)e.source * dim_;
            int32_t* slo = &lower_[at];
            int32_t* sup = &upper_[at];
            for (uint32_t x = 1; x < dim_; ++x) {
                if (lo[x] > slo[x]) {
                    slo[x] = lo[x];
                    anyLo.raise(x, lo[x], e.process);
                    changed = true;
                    if (rising != nullptr) (*rising)[2 * (at + x)] = 1;
                    if (rising != nullptr && risingEdge_ == UINT32_MAX && copies(e.update)) risingEdge_ = edge;
                }
                if (up[x] > sup[x]) {
                    sup[x] = up[x];
                    anyUp.raise(x, up[x], e.process);
                    changed = true;
                    if (rising != nullptr) (*rising)[2 * (at + x) + 1] = 1;
                    if (rising != nullptr && risingEdge_ == UINT32_MAX && copies(e.update)) risingEdge_ = edge;
                }
            }
        }
        return changed;
    };
    // The least fixpoint is a longest-path problem over the cells (location,
    // clock), the copies being arcs weighted by their offsets (a bound only
    // counts while it is not negative). Without a cycle of copies whose
    // offsets add up to a rise, the longest paths are simple: a round carries
    // every bound at least one arc further, so cells + 1 rounds reach the
    // fixpoint. Still rising after them, some cycle rises without end (once
    // by one unit a round up to CLOCK_CONSTANT_LIMIT: seconds of rounds).
    // Every cell on such a cycle rises within the next cells rounds; the
    // cells that rose are taken to the limit at once (no extrapolation for
    // those clocks), and the rounds start again: a cycle fed only by the
    // cells just raised may rise in turn. Each restart raises a cell more,
    // so the rounds stay polynomial in the model's size.
    const size_t cells = n * dim_ + dim_;
    std::vector<uint8_t> rising;
    while (true) {
        bool changed = true;
        for (size_t k = 0; changed && k <= cells; ++k) changed = round(nullptr);
        if (!changed) break;
        rising.assign(2 * n * dim_, 0);
        for (size_t k = 0; k < cells; ++k) round(&rising);
        for (size_t cell = 0; cell < n * dim_; ++cell) {
            const uint32_t x = (uint32_t)(cell % dim_);
            const uint32_t process = sys.locations[cell / dim_].process;
            if (rising[2 * cell]) anyLo.raise(x, lower_[cell] = CLOCK_CONSTANT_LIMIT, process);
            if (rising[2 * cell + 1]) anyUp.raise(x, upper_[cell] = CLOCK_CONSTANT_LIMIT, process);
            if ((rising[2 * cell] || rising[2 * cell + 1]) &&
                std::find(unbounded_.begin(), unbounded_.end(), x) == unbounded_.end())
                unbounded_.push_back(x);
        }
    }
    std::sort(unbounded_.begin(), unbounded_.end());
    for (size_t l = 0; l < n; ++l) lower_[l * dim_] = upper_[l * dim_] = 0;
    for (size_t l = 0; l < n; ++l) {
        entryAt_.push_back((uint32_t)entries_.size());
        for (uint32_t x = 1; x < dim_; ++x) {
            const int32_t lo = lower_[l * dim_ + x], up = upper_[l * dim_ + x];
            if (lo != BOUND_NONE || up != BOUND_NONE) entries_.push_back(Entry{x, lo, up});
        }
    }
    entryAt_.push_back((uint32_t)entries_.size());
}

void ClockBounds::local(const int32_t* locations, int32_t* lower, int32_t* upper) const {
    std::fill_n(lower, dim_, BOUND_NONE);
    std::fill_n(upper, dim_, BOUND_NONE);
    lower[0] = upper[0] = 0;
    const Entry* entries = entries_.data();
    for (uint32_t p = 0; p < processes_; ++p) {
        const uint32_t l = (uint32_t)locations[p];
        for (uint32_t k = entryAt_[l]; k < entryAt_[l + 1]; ++k) {
            const Entry& e = entries[k];
            lower[e.clock] = std::max(lower[e.clock], e.lower);
            upper[e.clock] = std::max(upper[e.clock], e.upper);
        }
    }
}

void ClockBounds::global(int32_t* lower, int32_t* upper) const {
    std::fill_n(lower, dim_, BOUND_NONE);
    std::fill_n(upper, dim_, BOUND_NONE);
    for (size_t l = 0; l < sys_.locations.size(); ++l)
        for (uint32_t x = 0; x < dim_; ++x) {
            lower[x] = std::max(lower[x], lower_[l * dim_ + x]);
            upper[x] = std::max(upper[x], upper_[l * dim_ + x]);
        }
    lower[0] = upper[0] = 0;
}

}  // namespace checker
