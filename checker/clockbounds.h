// The fifth stage: clock bounds for the extrapolations, by static analysis.
//
// For each location l of each process and each clock x, L(l, x) is the
// largest constant that x is compared with from below (x > c, x >= c, x == c)
// and U(l, x) from above (x < c, x <= c, x == c) in the invariant of l, in
// the guards of the edges out of l, and, propagated backwards along an edge
// l -> l', in L(l', x) and U(l', x) unless the edge's update surely resets x.
// An update x := y + t on an edge of process P hands the bound c of x at l',
// and the largest bound of x at any location of a process other than P, to y
// at l as c - t: clocks are shared, so whichever location another process is
// in after the step may compare x (P itself is at l', whose bound covers what
// P compares x with later). The
// least fixpoint of these rules is what the analysis computes. A term that
// depends on variables counts with the largest value its domains allow.
// Clocks that meet no bound of a kind have BOUND_NONE (dbm/constraints.h),
// which the extrapolations take as inactive: a bound 0 would still be a bound.
//
// A cycle of copies whose offsets add up to a rise (z := y on one edge,
// y := z - 1 on the next) has no least fixpoint below the constant limit:
// the bounds of its clocks, and of the clocks copied into them, are
// CLOCK_CONSTANT_LIMIT (bytecode.h) at once, so that these clocks are in
// effect not extrapolated; unbounded() lists them. The analysis finds such
// cycles in a number of rounds polynomial in the model's size.
//
// The bound of a tuple of locations is the maximum over its processes'
// locations (local bounds); global bounds are the maximum over every location.
// Constraints handed in as those of every location (a goal formula's) are
// added to each location before the fixpoint.
// A diagonal constraint x - y ~ c gives both x and y a lower and an upper
// bound |c| + K, K the largest constant assigned to a clock, which the split
// of diagonal.h needs for its soundness.
#ifndef KELVO_CHECKER_CLOCKBOUNDS_H
#define KELVO_CHECKER_CLOCKBOUNDS_H

#include <cstdint>
#include <vector>

#include "system.h"

namespace checker {

class ClockBounds {
public:
    // everywhere: clock constraints that count as those of every location
    // (a goal formula's, so that the bounds cover its constants).
    explicit ClockBounds(const System& sys, const std::vector<ClockAtom>& everywhere = {});

    // Writes the local bounds of the location tuple locations (one per
    // process) into lower and upper (dim entries each; entry 0 is 0).
    void local(const int32_t* locations, int32_t* lower, int32_t* upper) const;

    // Writes the global bounds.
    void global(int32_t* lower, int32_t* upper) const;

    // Returns: the bounds of one location (dim entries).
    const int32_t* lowerOf(uint32_t location) const { return &lower_[(size_t)location * dim_]; }
    const int32_t* upperOf(uint32_t location) const { return &upper_[(size_t)location * dim_]; }

    // Returns: the clocks that a rising cycle of copies leaves without a
    // finite bound (their bounds are CLOCK_CONSTANT_LIMIT somewhere), in
    // increasing order; empty for most models.
    const std::vector<uint32_t>& unbounded() const { return unbounded_; }

    // Returns: an edge whose update takes part in such a cycle (UINT32_MAX
    // when unbounded() is empty), to point the user to.
    uint32_t risingEdge() const { return risingEdge_; }

private:
    const System& sys_;
    uint32_t dim_;
    uint32_t processes_;
    std::vector<int32_t> lower_, upper_;  // location-major, dim entries per location
    // By location: the clocks it bounds with their bounds, the only entries
    // local() needs (a location mostly bounds a clock or two).
    struct Entry {
        uint32_t clock;
        int32_t lower, upper;
    };
    std::vector<Entry> entries_;
    std::vector<uint32_t> entryAt_;  // by location, and one past the last
    std::vector<uint32_t> unbounded_;
    uint32_t risingEdge_ = UINT32_MAX;
};

}  // namespace checker

#endif  // KELVO_CHECKER_CLOCKBOUNDS_H
