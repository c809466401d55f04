// The cutting step of federation subtraction, shared by the subtraction
// operations of fed_t (dbm/fed/fed.h) and their tests. Not part of the public
// interface.
#ifndef KELVO_DBM_FED_INTERNAL_SUBTRACT_H
#define KELVO_DBM_FED_INTERNAL_SUBTRACT_H

#include <cstdint>

#include "dbm/fed/ifed.h"

namespace dbm {

// Splits the DBM M of node into pairwise disjoint pieces whose union is
// M minus S, cutting M only along the constraints of bits that S bounds more
// tightly than M.
//
// bits is a minimal constraint graph of S (dbm_analyzeForMinDBM, cleaned or
// not: a cleaned-away trivial lower bound never cuts a valid DBM) with
// nbConstraints set bits; nbWords is its number of words and is only read as
// a bound of the scan.
//
// The node is taken over: on return it is either the first node of the
// result, holding what remained of M after the other pieces were cut off, or
// released. Every other piece is a new node holding a fresh, private record.
// Each piece is M with the constraints chosen before it and the complement of
// the constraint chosen for it, so the pieces are closed, non-empty and
// pairwise disjoint, and there are at most nbConstraints of them. When M does
// not meet S the result is the node alone, unchanged; when M is included in S
// the result is empty.
//
// Returns: the pieces, in reverse order of making.
// Preconditions (not checked): node holds a non-empty DBM of dimension dim;
// S is closed and non-empty; nbConstraints >= 1; S and bits do not lie in
// a record that only node holds (releasing the node would free them).
// Failure: on an allocation failure the node and the pieces made so far are
// released and the exception propagates.
dbmlist_t internSubtract(fdbm_t* node, const int32_t* S, uint32_t dim, const uint32_t* bits,
                         uint32_t nbWords, uint32_t nbConstraints);

}  // namespace dbm

#endif  // KELVO_DBM_FED_INTERNAL_SUBTRACT_H
