// Intersection and timed predecessor of KELVO::Fed, in both forms: & /
// intersection! and predt / predt!, each with a Fed or a Matrix operand.
#include "binding.h"
#include "boundary.h"
#include "dbm/fed/fed.h"
#include "fed_args.h"
#include "fed_object.h"
#include "fed_pair.h"
#include "methods.h"

namespace kelvo_ruby {

namespace {

struct intersection_t {
    template <typename Operand>
    void operator()(dbm::fed_t& f, const Operand& other) const {
        f &= other;
    }
};

// The predecessor of the receiver avoiding the bad states, with no
// restriction of the pasts.
struct predt_t {
    template <typename Operand>
    void operator()(dbm::fed_t& f, const Operand& bad) const {
        f.predt(bad, nullptr);
    }
};

}  // namespace

/*
 * call-seq:
 *   fed & other   -> new_fed
 *
 * The intersection of the receiver and other (a Fed or a KELVO::Matrix of
 * the same dimension). Raises TypeError for any other operand and
 * ArgumentError "incompatible dimensions (a and b)" for one of another
 * dimension.
 *
 *   (KELVO::Fed.zero(2).up & KELVO::Fed.init(2).constrain!(1, 0, 3, false)).formula(["x"])   # => "(x<=3)"
 */
VALUE cFed_const_intersection(VALUE self, VALUE other) { return run_operand(self, false, other, intersection_t()); }

/*
 * call-seq:
 *   fed.intersection!(other)   -> fed
 *
 * #& on the receiver itself. FrozenError when it is frozen.
 */
VALUE cFed_self_intersection(VALUE self, VALUE other) { return run_operand(self, true, other, intersection_t()); }

/*
 * call-seq:
 *   fed.predt(bad)   -> new_fed
 *
 * The timed predecessor avoiding bad (a Fed or a KELVO::Matrix of the same
 * dimension): the valuations from which some delay reaches the receiver
 * without passing through bad on the way. The step of backward
 * reachability for safety games and timed CTL. Operand errors as for #&.
 */
VALUE cFed_const_predt(VALUE self, VALUE bad) { return run_operand(self, false, bad, predt_t()); }

/*
 * call-seq:
 *   fed.predt!(bad)   -> fed
 *
 * #predt on the receiver itself. FrozenError when it is frozen.
 */
VALUE cFed_self_predt(VALUE self, VALUE bad) { return run_operand(self, true, bad, predt_t()); }

}  // namespace kelvo_ruby
