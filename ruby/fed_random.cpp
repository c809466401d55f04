// Fed.random: a federation of a few random DBMs, for experiments and tests
// written in Ruby. Randomness comes from the standard rand(), which the
// binding never seeds: the same generator state gives the same federation.
#include <cstdint>
#include <cstdlib>

#include "binding.h"
#include "boundary.h"
#include "convert.h"
#include "dbm/fed/fed.h"
#include "dbm/gen.h"
#include "fed_object.h"
#include "methods.h"

namespace kelvo_ruby {

namespace {

// The bound range of the generated DBMs (dbm_generate).
constexpr int32_t RANDOM_RANGE = 100;

}  // namespace

VALUE cFed_random(VALUE, VALUE dimValue) {
    const uint32_t dim = check_dim(dimValue);
    check_record_dim(dim);
    const int count = 1 + rand() % 5;
    VALUE obj = fed_new_empty(cFed, dim);
    dbm::fed_t* fed = fed_of(obj);
    guarded([&] {
        for (int k = 0; k < count; ++k) {
            dbm::dbm_t d;
            dbm_generate(d.setNew(dim), dim, RANDOM_RANGE);
            // The union drops DBMs included in others, so the result holds
            // between 1 and count DBMs.
            *fed |= d;
        }
    });
    return obj;
}

}  // namespace kelvo_ruby
