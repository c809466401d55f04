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

VALUE cFed_possibleBackDelay(VALUE self, VALUE point) {
    delays_t d = delay_query(self, point, Qundef,
                             [](const dbm::fed_t& f, const double* p, uint32_t dim, double, double* t,
                                double*) { *t = f.possibleBackDelay(p, dim); });
    return DBL2NUM(d.lo);
}

// The smallest delay that takes the point into the federation; the
// operation's own result (whether there is one) is not used: without one,
// the delay it leaves is returned as it is.
VALUE cFed_getMinDelay(VALUE self, VALUE point) {
    delays_t d = delay_query(self, point, Qundef,
                             [](const dbm::fed_t& f, const double* p, uint32_t dim, double, double* t,
                                double*) { f.getMinDelay(p, dim, t, nullptr, nullptr, nullptr); });
    return DBL2NUM(d.lo);
}

VALUE cFed_getMaxBackDelay(VALUE self, VALUE point, VALUE max) {
    delays_t d = delay_query(self, point, max,
                             [](const dbm::fed_t& f, const double* p, uint32_t dim, double m, double* t,
                                double*) { f.getMaxBackDelay(p, dim, t, m); });
    return DBL2NUM(d.lo);
}

// [smallest delay to enter, largest delay to stay in] the federation.
VALUE cFed_getDelay(VALUE self, VALUE point) {
    delays_t d =
        delay_query(self, point, Qundef,
                    [](const dbm::fed_t& f, const double* p, uint32_t dim, double, double* lo, double* hi) {
                        f.getDelay(p, dim, lo, hi, nullptr, nullptr, nullptr, nullptr, nullptr);
                    });
    return rb_assoc_new(DBL2NUM(d.lo), DBL2NUM(d.hi));
}

}  // namespace kelvo_ruby
