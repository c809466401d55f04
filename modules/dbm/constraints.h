/* The representation shared by the whole library.
 *
 * Encoded bound (encbound_t). A bound on a clock difference xi - xj is one
 * signed 32-bit word: xi - xj <= v is stored as 2v + 1, xi - xj < v as 2v.
 * Bit 0 is the non-strict flag and the value is the word shifted right
 * arithmetically by one. Compared as signed integers, a smaller word is a
 * tighter bound, and for equal values the strict form is the tighter one, so
 * the minimum of two bounds is their integer minimum.
 *
 * Value range. ENCB_INF (0x7FFFFFFE) is the absent bound. Finite values lie
 * strictly between -BOUND_VALUE_INF and BOUND_VALUE_INF; bound arithmetic is
 * plain 32-bit arithmetic, so callers keep values small enough that the sum
 * of two encoded bounds fits (the Ruby binding checks values where they enter).
 *
 * DBM. A difference bound matrix of dimension dim (>= 1, the clocks plus the
 * reference clock 0, whose value is always zero) is dim * dim encoded bounds
 * in row-major order: cell (i, j), at index i * dim + j, bounds xi - xj. Row 0
 * holds the lower bounds (cell (0, j) bounds -xj), column 0 the upper bounds.
 *   - closed: b_ij <= b_ik + b_kj (encb_add) for all i, j, k with finite
 *     terms; the diagonal of a closed non-empty DBM is all ENCB_LEQ_ZERO.
 *   - empty: some diagonal cell is below ENCB_LEQ_ZERO. Once a function has
 *     found a DBM empty the rest of its content is meaningless; each function
 *     states the mark it leaves (most often -1 in cell (0, 0)).
 *   - valid: closed, not empty, and no cell of row 0 above ENCB_LEQ_ZERO.
 * Unless a function says otherwise it takes closed, non-empty DBMs.
 *
 * Booleans of the function layer are int results, 1 for true and 0 for false.
 * The function layer never checks clock indices against the dimension and
 * never allocates heap memory. */
#ifndef KELVO_DBM_CONSTRAINTS_H
#define KELVO_DBM_CONSTRAINTS_H

#include <stdint.h>

#include "base/export.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef int32_t encbound_t;

enum {
    /* The absent bound. */
    ENCB_INF = 0x7FFFFFFE,
    /* The largest finite bound, ENCB_INF - 1: code that takes every word
     * above it as absent tests "<= ENCB_MAX_FINITE" (where a cell is known
     * to be exactly ENCB_INF when absent, "!= ENCB_INF" is enough). */
    ENCB_MAX_FINITE = 0x7FFFFFFD,
    /* xi - xj <= 0 and xi - xj < 0. */
    ENCB_LEQ_ZERO = 1,
    ENCB_LT_ZERO = 0
};

/* The value part of ENCB_INF and the largest bound value. */
#define BOUND_VALUE_INF ((int32_t)0x3FFFFFFF)
/* The mark of an absent bound in clock-bound arrays (extrapolations). */
#define BOUND_NONE ((int32_t)-0x3FFFFFFF)

/* Relation codes of two zones a and b. Bit 0: a includes b; bit 1: a is
 * included in b; both: equal. */
typedef enum {
    REL_DIFFERENT = 0,
    REL_SUPERSET = 1,
    REL_SUBSET = 2,
    REL_EQUAL = 3
} relation_t;

/* One difference constraint xi - xj bounded by bound. Arrays are contiguous
 * records of three 32-bit words in this order. */
typedef struct {
    uint32_t i;
    uint32_t j;
    encbound_t bound;
} constraint_t;

/* Returns: the encoded bound of value v, strict (< v) or not (<= v). */
static inline encbound_t encb_make(int32_t v, int strict) {
    return (encbound_t)(((uint32_t)v << 1) | (strict ? 0u : 1u));
}

/* Returns: the value part of b (arithmetic shift right by one). */
static inline int32_t encb_value(encbound_t b) { return b >> 1; }

/* Returns: 1 if b is a strict bound (bit 0 clear), else 0. */
static inline int encb_isStrict(encbound_t b) { return (b & 1) == 0; }

/* Returns: the bound of the sum of two constraints: the values add and the
 * sum is non-strict only if both terms are.
 * Preconditions (not checked): both terms finite and the sum in range. */
static inline encbound_t encb_add(encbound_t a, encbound_t b) {
    return a + b - ((a | b) & 1);
}

/* Returns: the bound of the complement: !(x <= v) is -x < -v and
 * !(x < v) is -x <= -v. */
static inline encbound_t encb_negate(encbound_t b) { return 1 - b; }

/* Returns: b made non-strict (b | 1) or strict (b & ~1). */
static inline encbound_t encb_weak(encbound_t b) { return b | 1; }
static inline encbound_t encb_strict(encbound_t b) { return b & ~1; }

/* Returns: the constraint xi - xj bounded by bound. */
static inline constraint_t constraint_make(uint32_t i, uint32_t j, encbound_t bound) {
    constraint_t c;
    c.i = i;
    c.j = j;
    c.bound = bound;
    return c;
}

#ifdef __cplusplus
}
#endif

#endif /* KELVO_DBM_CONSTRAINTS_H */
