/* Inclusion relation of two zones and the relation codes' text.
 *
 * The relation codes (relation_t, REL_*) and the DBM encoding are defined in
 * dbm/constraints.h. Both arguments are closed DBMs of the same dimension;
 * for closed, non-empty DBMs the closed form is unique, so comparing cells
 * decides inclusion of the zones exactly. */
#ifndef KELVO_DBM_RELATION_H
#define KELVO_DBM_RELATION_H

#include <stdint.h>

#include "base/export.h"
#include "dbm/constraints.h"

KELVO_BEGIN_C

/* Returns: the relation of zone a with respect to zone b: REL_EQUAL,
 * REL_SUPERSET (a includes b), REL_SUBSET (a is included in b) or
 * REL_DIFFERENT. REL_EQUAL when dim <= 1 or a and b are the same array
 * (no cell is read then). The first and the last cell (diagonal) are not
 * compared.
 * Preconditions (not checked): a and b closed and non-empty; an unclosed
 * argument gives a cell-wise comparison, not the zones' relation. */
KELVO_API int dbm_relation(const int32_t* a, const int32_t* b, uint32_t dim);

/* Returns: 1 if zone a is included in zone b (cell-wise a <= b); 1 when
 * dim <= 1 or a and b are the same array. Cheaper than dbm_relation when only
 * this question matters.
 * Preconditions (not checked): as dbm_relation. */
KELVO_API int dbm_isSubsetEq(const int32_t* a, const int32_t* b, uint32_t dim);

/* Returns: the constant text of a relation code: "Different", "Superset",
 * "Subset", "Equal", and "Error" for any other value. */
KELVO_API const char* dbm_relation2string(int relation);

KELVO_END_C

#endif /* KELVO_DBM_RELATION_H */
