// The delay queries of KELVO::Fed on a point (an Array of numbers, one per
// clock, the reference clock first): possible_back_delay, min_delay,
// max_back_delay and delay. None changes the federation.
#include <cstdint>

#include "binding.h"
#include "boundary.h"
#include "dbm/fed/fed.h"
#include "fed_args.h"
#include "fed_object.h"
#include "fed_pair.h"
#include "methods.h"

namespace kelvo_ruby {

namespace {

const char POINT_EXPECTED[] = "Array of Float expected";

struct delays_t {
    double lo, hi;
};

// Reads the point (and, when maxValue is not Qundef, the bound max), checks
// the receiver's dimension again and runs query(federation, point, dim, max,
// &lo, &hi). Returns: what the query wrote (0.0 where it wrote nothing).
template <typename Query>
delays_t delay_query(VALUE self, VALUE point, VALUE maxValue, Query&& query) {
    double lo = 0.0, hi = 0.0;
    run_point(self, point, POINT_EXPECTED, maxValue,
              [&](const dbm::fed_t& f, const double* p, uint32_t dim, double max) {
                  query(f, p, dim, max, &lo, &hi);
              });
    return delays_t{lo, hi};
}

}  // namespace

/*
 * call-seq:
 *   fed.possible_back_delay(point)   -> float
 *
 * How far back in time the valuation point can go while staying in the
 * federation, following it from zone to zone (0.0 when the point is in no
 * zone). A way back that ends on a strict bound counts up to 0.5 less. Point
 * errors as for #contains?, with the TypeError "Array of Float expected".
 */
VALUE cFed_possibleBackDelay(VALUE self, VALUE point) {
    delays_t d = delay_query(self, point, Qundef,
                             [](const dbm::fed_t& f, const double* p, uint32_t dim, double, double* t,
                                double*) { *t = f.possibleBackDelay(p, dim); });
    return DBL2NUM(d.lo);
}

/*
 * call-seq:
 *   fed.min_delay(point)   -> float
 *
 * The smallest delay that takes the valuation point into the federation;
 * Float::INFINITY when no delay does. Point errors as for
 * #possible_back_delay.
 *
 *   KELVO::Fed.init(2).constrain!(0, 1, -3, false).min_delay([0, 1.0])   # => 2.0
 */
VALUE cFed_getMinDelay(VALUE self, VALUE point) {
    delays_t d = delay_query(self, point, Qundef,
                             [](const dbm::fed_t& f, const double* p, uint32_t dim, double, double* t,
                                double*) { f.getMinDelay(p, dim, t, nullptr, nullptr, nullptr); });
    return DBL2NUM(d.lo);
}

/*
 * call-seq:
 *   fed.max_back_delay(point, max)   -> float
 *
 * How far back in time, at most max, the valuation point can go while staying
 * in the federation. Point errors as for #possible_back_delay; max is
 * converted to a Float first.
 */
VALUE cFed_getMaxBackDelay(VALUE self, VALUE point, VALUE max) {
    delays_t d = delay_query(self, point, max,
                             [](const dbm::fed_t& f, const double* p, uint32_t dim, double m, double* t,
                                double*) { f.getMaxBackDelay(p, dim, t, m); });
    return DBL2NUM(d.lo);
}

/*
 * call-seq:
 *   fed.delay(point)   -> [enter, leave]
 *
 * The smallest delay that takes the valuation point into the federation and
 * the largest that keeps it there, as two Floats ([Float::INFINITY, 0.0] when
 * no delay reaches the federation). Point errors as for #possible_back_delay.
 */
VALUE cFed_getDelay(VALUE self, VALUE point) {
    delays_t d =
        delay_query(self, point, Qundef,
                    [](const dbm::fed_t& f, const double* p, uint32_t dim, double, double* lo, double* hi) {
                        f.getDelay(p, dim, lo, hi, nullptr, nullptr, nullptr, nullptr, nullptr);
                    });
    return rb_assoc_new(DBL2NUM(d.lo), DBL2NUM(d.hi));
}

}  // namespace kelvo_ruby
