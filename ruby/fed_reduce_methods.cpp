// The reductions of KELVO::Fed, changing form only: each rewrites the list
// of the receiver's federation record in place, without copy on write, so
// every Fed sharing the record sees the shorter list; none changes the set
// of valuations. Each returns the receiver.
#include "binding.h"
#include "boundary.h"
#include "dbm/fed/fed.h"
#include "fed_args.h"
#include "fed_object.h"
#include "fed_pair.h"
#include "methods.h"

namespace kelvo_ruby {

/*
 * call-seq:
 *   fed.merge_reduce!   -> fed
 *
 * Merges pairs of zones whose union is a zone. Changes the list in place, for
 * every Fed that shares it (they all see the same valuations, fewer zones);
 * FrozenError when the receiver is frozen.
 */
VALUE cFed_mergeReduce(VALUE self) {
    return run_pair(self, true, [](dbm::fed_t& f) { f.mergeReduce(); });
}

/*
 * call-seq:
 *   fed.convex_reduce!   -> fed
 *
 * Drops zones included in others, merges zones whose convex union adds no
 * valuation, and replaces groups of touching zones by their hull, or the hull
 * minus what it adds, when that takes fewer zones. In place, as
 * #merge_reduce!.
 */
VALUE cFed_convexReduce(VALUE self) {
    return run_pair(self, true, [](dbm::fed_t& f) { f.convexReduce(); });
}

/*
 * call-seq:
 *   fed.partition_reduce!   -> fed
 *
 * Splits the zones into groups that touch and applies #convex_reduce! and
 * #expensive_convex_reduce! to each group. In place, as #merge_reduce!.
 */
VALUE cFed_partitionReduce(VALUE self) {
    return run_pair(self, true, [](dbm::fed_t& f) { f.partitionReduce(); });
}

/*
 * call-seq:
 *   fed.expensive_reduce!   -> fed
 *
 * Removes every zone that the other zones cover together (an exact inclusion
 * test per zone, the costly part). In place, as #merge_reduce!.
 */
VALUE cFed_expensiveReduce(VALUE self) {
    return run_pair(self, true, [](dbm::fed_t& f) { f.expensiveReduce(); });
}

/*
 * call-seq:
 *   fed.expensive_convex_reduce!   -> fed
 *
 * Replaces the zones by H - (H - fed), H their convex hull, when that takes
 * fewer zones. In place, as #merge_reduce!.
 */
VALUE cFed_expensiveConvexReduce(VALUE self) {
    return run_pair(self, true, [](dbm::fed_t& f) { f.expensiveConvexReduce(); });
}

}  // namespace kelvo_ruby
