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

// Merges pairs of DBMs whose union is convex, from the first position on.
VALUE cFed_mergeReduce(VALUE self) {
    return run_pair(self, true, [](dbm::fed_t& f) { f.ifed()->dbmList.mergeReduce(f.getDimension(), 0, 0); });
}

VALUE cFed_convexReduce(VALUE self) {
    return run_pair(self, true, [](dbm::fed_t& f) { f.convexReduce(); });
}

VALUE cFed_partitionReduce(VALUE self) {
    return run_pair(self, true, [](dbm::fed_t& f) { f.partitionReduce(); });
}

VALUE cFed_expensiveReduce(VALUE self) {
    return run_pair(self, true, [](dbm::fed_t& f) { f.expensiveReduce(); });
}

VALUE cFed_expensiveConvexReduce(VALUE self) {
    return run_pair(self, true, [](dbm::fed_t& f) { f.expensiveConvexReduce(); });
}

}  // namespace kelvo_ruby
