/* Stepping a double just past a bound. */
#ifndef KELVO_BASE_DOUBLES_H
#define KELVO_BASE_DOUBLES_H

#include "base/export.h"

KELVO_BEGIN_C

/* Returns: value + e for the first e of epsilon, 2 epsilon, 4 epsilon, ...
 * that makes the sum compare greater than value; value itself if it is
 * infinite; NaN if value is NaN.
 * Preconditions (not checked): epsilon > 0 (callers pass 2e-6 or 2e-12). */
KELVO_API double base_addEpsilon(double value, double epsilon);

/* The mirror image of base_addEpsilon: the first value - e below value. */
KELVO_API double base_subtractEpsilon(double value, double epsilon);

KELVO_END_C

#endif /* KELVO_BASE_DOUBLES_H */
