// A zone written for people reading a trace or a graph: its minimal
// constraint set over named clocks, with equal clocks grouped and
// differences turned so that their constants read positive.
//
// dbm_t::toString writes every cell of the minimal graph on its own
// (`(x==y && y==z && z==x)`, `u-s<=-4`) and stays as it is for the bindings
// that document it; this is the writer of the model checker's trace, its DOT
// graph and its JSON, where a zone is read rather than parsed.
//
// The constraints, in this order:
//   - for each class of clocks whose differences are fixed (dbm/mingraph.h),
//     by its smallest clock: the clocks of equal value as one chain
//     `x == y == z`, ending in the value when the class holds the reference
//     clock (`x == y == 3`); otherwise, between the smallest clocks of two
//     groups of consecutive offsets, `z - x == 2` (the larger first);
//   - the other cells of the minimal graph without the trivial lower bounds,
//     by pair of clocks (reference clock first): a clock's bounds as
//     `2 <= x`, `x < 5` or `2 <= x < 5` when it has both; a difference as
//     `x <= y` or `x < y` when its bound is 0, otherwise with its constant
//     positive when one side is (`x - y <= 3`, `4 <= s - u`), and both of its
//     bounds in one range (`1 <= x - y < 3`, turned to `1 <= y - x <= 2`
//     when the difference is never positive; `-1 < x - y < 2` when it
//     changes sign).
// Operators have a space on each side. Conjoined, the constraints give back
// the zone: constraining the initial zone (all clocks non-negative) by them
// and closing yields the same DBM.
#ifndef KELVO_DBM_ZONE_TEXT_H
#define KELVO_DBM_ZONE_TEXT_H

#include <cstdint>
#include <string>
#include <vector>

#include "base/export.h"
#include "dbm/clock_accessor.h"
#include "dbm/dbm_t.h"

namespace dbm {

// Returns: the constraints of the zone, in the order above, with the clocks
// 1 .. dim - 1 named by names; no constraint when the zone holds every
// non-negative valuation; the single text "false" when it is empty.
// Preconditions (not checked): dbm closed (an empty one may be in any state
// that dbm_isEmpty recognises); dim >= 1.
KELVO_API std::vector<std::string> readableConstraints(const int32_t* dbm, uint32_t dim,
                                                       const ClockAccessor& names);
KELVO_API std::vector<std::string> readableConstraints(const dbm_t& zone, const ClockAccessor& names);

// Returns: the constraints joined by " && "; "true" when there is none,
// "false" for an empty zone.
KELVO_API std::string readableZone(const int32_t* dbm, uint32_t dim, const ClockAccessor& names);
KELVO_API std::string readableZone(const dbm_t& zone, const ClockAccessor& names);

}  // namespace dbm

#endif  // KELVO_DBM_ZONE_TEXT_H
