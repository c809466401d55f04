/* The whole function layer on raw DBMs in one include: closure and
 * constraining, time elapse and resets, relations and intersection, points
 * and shape queries, extrapolation, local-time zones, minimal graphs and
 * their compact encoding, and random generation. The encoding is defined in
 * dbm/constraints.h. */
#ifndef KELVO_DBM_DBM_H
#define KELVO_DBM_DBM_H

#include "dbm/closure.h"
#include "dbm/constraints.h"
#include "dbm/delay.h"
#include "dbm/extrapolation.h"
#include "dbm/gen.h"
#include "dbm/intersection.h"
#include "dbm/localtime.h"
#include "dbm/mingraph.h"
#include "dbm/mingraph_read.h"
#include "dbm/mingraph_write.h"
#include "dbm/point.h"
#include "dbm/relation.h"
#include "dbm/relax.h"
#include "dbm/remap.h"
#include "dbm/shape.h"
#include "dbm/subsumption.h"
#include "dbm/update.h"

#endif /* KELVO_DBM_DBM_H */
