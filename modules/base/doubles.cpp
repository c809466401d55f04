#include "base/doubles.h"

#include <cmath>

// The doubling ends once value + e differs from value, which needs a positive
// finite epsilon and a finite value; NaN input and a non-positive epsilon
// would loop forever, so they give NaN at once.
double base_addEpsilon(double value, double epsilon) {
    if (std::isinf(value)) return value;
    if (std::isnan(value) || !(epsilon > 0.0)) return std::nan("");
    for (;;) {
        double r = value + epsilon;
        if (r > value) return r;
        epsilon *= 2.0;
    }
}

double base_subtractEpsilon(double value, double epsilon) {
    if (std::isinf(value)) return value;
    if (std::isnan(value) || !(epsilon > 0.0)) return std::nan("");
    for (;;) {
        double r = value - epsilon;
        if (r < value) return r;
        epsilon *= 2.0;
    }
}
