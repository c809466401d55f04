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

KELVO_FED_PAIR(intersection, (VALUE self, VALUE other), run_operand(self, changing, other, intersection_t()))
KELVO_FED_PAIR(predt, (VALUE self, VALUE bad), run_operand(self, changing, bad, predt_t()))

}  // namespace kelvo_ruby
