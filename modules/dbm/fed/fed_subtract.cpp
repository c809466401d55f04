// Federation subtraction: cutting a DBM along the minimal constraints of the
// subtracted zone (internSubtract), and the fed_t operations built on it.
//
// M - S for two zones is a union of at most k pieces, where k is the number of
// minimal constraints of S that cut M: the i-th piece is M with the first i - 1
// chosen constraints and the complement of the i-th. Which constraint is cut
// first decides how many constraints still cut what remains, so the choice
// order below (wide cells first, cells implied through a third clock last) is
// part of the behaviour, not a detail.
#include <cassert>

#include "base/bitstring.h"
#include "dbm/closure.h"
#include "dbm/fed/fed.h"
#include "dbm/internal/cpu.h"
#include "dbm/internal/scratch.h"
#include "dbm/fed/internal/subtract.h"
#include "dbm/intersection.h"
#include "dbm/mingraph.h"

namespace dbm {

namespace {

using internal::AVX2_MIN_LENGTH;

// Stack sizes of the scratch arrays: candidate cells, and the words of a
// minimal graph computed for a raw matrix (dimensions up to 45).
const uint32_t LOCAL_CANDIDATES = 128;
const uint32_t LOCAL_GRAPH_WORDS = 64;

// Scores of the choice among candidates, smaller first. A cell that M leaves
// unbounded is taken at once; a cell that a path through a third clock bounds
// tightly enough is taken last.
const int32_t SCORE_TAKE = (int32_t)0x80000002u;
const int32_t SCORE_LAST = (int32_t)0x7FFFFFFE;
const int32_t SCORE_NONE = (int32_t)0x7FFFFFFF;

// Candidates are packed cells: row in the high half-word, column in the low
// one (dimensions fit in 15 bits).
inline uint32_t packCell(uint32_t i, uint32_t j) { return (i << 16) | j; }
inline uint32_t cellRow(uint32_t c) { return c >> 16; }
inline uint32_t cellCol(uint32_t c) { return c & 0xFFFFu; }

// 32-bit signed subtraction that wraps instead of overflowing.
inline int32_t wrapSub(int32_t a, int32_t b) { return (int32_t)((uint32_t)a - (uint32_t)b); }
inline int32_t wrapAdd(int32_t a, int32_t b) { return (int32_t)((uint32_t)a + (uint32_t)b); }

// Returns: whether, for some clock k other than i and j, a path i -> k -> j
// through one bound of M and one of S has values that add up to less than
// the value of b (bb is b made non-strict).
inline bool tighterPathLoop(const int32_t* M, const int32_t* S, uint32_t dim, uint32_t i, uint32_t j,
                            int32_t bb) {
    for (uint32_t k = 0; k < dim; ++k) {
        if (k == i || k == j) continue;
        int32_t mik = M[i * dim + k], skj = S[k * dim + j];
        if (mik != ENCB_INF && skj != ENCB_INF && wrapSub(bb, wrapAdd(mik | 1, skj | 1)) >= 0)
            return true;
        int32_t sik = S[i * dim + k], mkj = M[k * dim + j];
        if (sik != ENCB_INF && mkj != ENCB_INF && wrapSub(bb, wrapAdd(mkj | 1, sik | 1)) >= 0)
            return true;
    }
    return false;
}

#if KELVO_HAVE_AVX2
// The same answer for larger dimensions, where it is rarely yes: the clocks
// are tested without branches, a block at a time.
KELVO_AVX2_ENTRY bool tighterPathAvx2(const int32_t* M, const int32_t* S, uint32_t dim, uint32_t i,
                                         uint32_t j, int32_t bb) {
    const uint32_t BLOCK = 16;
    const int32_t* mi = M + i * dim;
    const int32_t* si = S + i * dim;
    for (uint32_t k0 = 0; k0 < dim; k0 += BLOCK) {
        uint32_t end = k0 + BLOCK < dim ? k0 + BLOCK : dim;
        int found = 0;
        for (uint32_t k = k0; k < end; ++k) {
            int32_t mik = mi[k], skj = S[k * dim + j], sik = si[k], mkj = M[k * dim + j];
            int other = (k != i) & (k != j);
            found |= other & (mik != ENCB_INF) & (skj != ENCB_INF) & (wrapSub(bb, wrapAdd(mik | 1, skj | 1)) >= 0);
            found |= other & (sik != ENCB_INF) & (mkj != ENCB_INF) & (wrapSub(bb, wrapAdd(mkj | 1, sik | 1)) >= 0);
        }
        if (found) return true;
    }
    return false;
}
#endif

bool hasTighterPath(const int32_t* M, const int32_t* S, uint32_t dim, uint32_t i, uint32_t j, int32_t bb) {
    return KELVO_DISPATCH(dim >= AVX2_MIN_LENGTH, tighterPathAvx2(M, S, dim, i, j, bb),
                          tighterPathLoop(M, S, dim, i, j, bb));
}

// Moves the pieces of one cut DBM into the result: first both lists lose the
// DBMs that a DBM of the other includes, then they are joined, the shorter
// list walked.
void joinPieces(dbmlist_t& result, dbmlist_t& pieces) {
    result.removeIncluded(pieces);
    result.append(pieces);
}

// Returns: the number of minimal constraints of the closed matrix S, trivial
// ones left out, and their cells in bits (bits_words(dim * dim) words).
uint32_t minimalGraphOf(const int32_t* S, uint32_t dim, uint32_t* bits) {
    return dbm_cleanBitMatrix(S, dim, bits, dbm_analyzeForMinDBM(S, dim, bits));
}

// Returns: a new record holding the pieces. If it cannot be made, the pieces
// are released and the exception passed on.
ifed_t* recordOf(uint32_t dim, dbmlist_t& pieces) {
    try {
        return ifed_t::create(dim, pieces.size, pieces.head);
    } catch (...) {
        pieces.removeAll();
        throw;
    }
}

// Replaces every DBM of list that meets S by its pieces outside S, joined as
// joinPieces does. graph(&count) is called once, at the first DBM that meets
// S, and returns the minimal graph of S (bits_words(dim * dim) words) with
// its number of constraints in count; a count of 0 means S holds every
// valuation, and the list is left empty. If an exception is thrown the list
// is left empty, not holding part of a result. Preconditions (not checked):
// dim >= 2; S is closed and non-empty and stays valid during the call.
template <class Graph>
void subtractFromList(dbmlist_t& list, const int32_t* S, uint32_t dim, Graph graph) {
    fdbm_t* rest = list.head;
    list = dbmlist_t();
    dbmlist_t result;
    const uint32_t* bits = nullptr;
    uint32_t count = 0;

    try {
        while (rest != nullptr) {
            fdbm_t* node = rest;
            rest = rest->next;
            if (!dbm_mayIntersect(node->dbmt.getDBM(), S, dim)) {
                result.push(node);
                continue;
            }
            if (bits == nullptr) {
                bits = graph(&count);
                if (count == 0) {
                    // S is every valuation: nothing is left.
                    node->remove();
                    fdbm_t::removeAll(rest);
                    result.removeAll();
                    return;
                }
            }
            dbmlist_t pieces = internSubtract(node, S, dim, bits, bits_words(dim * dim), count);
            joinPieces(result, pieces);
        }
    } catch (...) {
        fdbm_t::removeAll(rest);
        result.removeAll();
        throw;
    }
    list = result;
}

}  // namespace

dbmlist_t internSubtract(fdbm_t* node, const int32_t* S, uint32_t dim, const uint32_t* bits,
                         uint32_t nbWords, uint32_t nbConstraints) {
    assert(!node->dbmt.isEmpty() && node->dbmt.getDimension() == dim);
    assert(nbConstraints >= 1);
    dbmlist_t result;
    const int32_t* M = node->dbmt.getDBM();
    int32_t* writable = nullptr; // M once the node's record may be written

    try {
        internal::Scratch<uint32_t, LOCAL_CANDIDATES> cand(nbConstraints);
        uint32_t n = 0;

        // The constraints of S that cut M, in increasing bit order.
        uint32_t seen = 0;
        for (uint32_t w = 0; w < nbWords && seen < nbConstraints; ++w) {
            for (uint32_t word = bits[w]; word != 0 && seen < nbConstraints; word &= word - 1) {
                uint32_t k = (w << 5) + (uint32_t)__builtin_ctz(word);
                ++seen;
                if (S[k] < M[k]) {
                    uint32_t i = k / dim;
                    cand[n++] = packCell(i, k - i * dim);
                }
            }
        }

        while (n != 0) {
            // One pass: drop candidates that stopped cutting, stop when M
            // has left S altogether, and choose the next cut.
            int32_t best = SCORE_NONE;
            uint32_t bestPos = 0;
            for (uint32_t c = 0; c < n;) {
                uint32_t i = cellRow(cand[c]), j = cellCol(cand[c]);
                int32_t b = S[i * dim + j];
                if (encb_negate(b) >= M[j * dim + i]) {
                    // M lies in the complement of this constraint of S.
                    result.push(node);
                    return result;
                }
                int32_t mij = M[i * dim + j];
                if (b >= mij) {
                    cand[c] = cand[--n]; // the last one is examined next
                    continue;
                }
                if (best > SCORE_TAKE) {
                    int32_t score = best;
                    if (mij == ENCB_INF) {
                        score = SCORE_TAKE;
                    } else {
                        // The path test only decides between SCORE_LAST and
                        // the plain score: skipped when neither beats best.
                        int32_t bb = b | 1;
                        int32_t plain = wrapSub(bb, mij);
                        if (best == SCORE_NONE || plain < best)
                            score = hasTighterPath(M, S, dim, i, j, bb) ? SCORE_LAST : plain;
                    }
                    if (score < best) {
                        best = score;
                        bestPos = c;
                    }
                }
                ++c;
            }
            if (n == 0) break; // every candidate stopped cutting: M is in S

            uint32_t i = cellRow(cand[bestPos]), j = cellCol(cand[bestPos]);
            cand[bestPos] = cand[--n];
            int32_t b = S[i * dim + j];
            if (b >= M[i * dim + j]) continue;

            if (n == 0) {
                // The last cut: what remains of M is the last piece.
                if (writable == nullptr) writable = node->dbmt.ptr_makeWritable();
                writable[j * dim + i] = encb_negate(b);
                dbm_closeij(writable, dim, j, i);
                result.push(node);
                return result;
            }

            // The piece outside the constraint ...
            fdbm_t* piece = fdbm_t::create(result.head);
            result.head = piece;
            ++result.size;
            int32_t* p = piece->dbmt.setNew(dim);
            internal::copyCells(p, M, dim * dim);
            p[j * dim + i] = encb_negate(b);
            dbm_closeij(p, dim, j, i);

            // ... and the rest of M inside it.
            if (writable == nullptr) writable = node->dbmt.ptr_makeWritable();
            M = writable;
            writable[i * dim + j] = b;
            dbm_closeij(writable, dim, i, j);
        }
    } catch (...) {
        // A node whose record was not given yet holds the empty handle, which
        // releases nothing.
        result.removeAll();
        node->remove();
        throw;
    }

    node->remove();
    return result;
}

// ---- fed_t: subtraction ------------------------------------------------------

void fed_t::ptr_subtract(const int32_t* S, uint32_t dim) {
    assertDimension(dim);
    assert(!isShared() && !isEmpty());
    dbmlist_t& list = ifedPtr->dbmList;
    if (dim <= 1) {
        list.removeAll();
        return;
    }

    // S may be the matrix of a DBM of this very list, whose node can be
    // released below and its record reused for a piece: hold the record.
    dbm_t holder;
    for (const fdbm_t* node = list.head; node != nullptr; node = node->next) {
        if (node->dbmt.getDBM() == S) {
            holder = node->dbmt;
            break;
        }
    }

    internal::Scratch<uint32_t, LOCAL_GRAPH_WORDS> bits(bits_words(dim * dim));
    subtractFromList(list, S, dim, [&](uint32_t* count) -> const uint32_t* {
        *count = minimalGraphOf(S, dim, bits.get());
        return bits.get();
    });
}

void fed_t::ptr_subtract(const dbm_t& d) {
    assertDimension(d.getDimension());
    assert(!isShared() && !isEmpty() && !d.isEmpty());
    // d may be a handle in this very list, whose node can be released below:
    // keep the record (and its minimal graph) alive for the whole call.
    const dbm_t s(d);
    dbmlist_t& list = ifedPtr->dbmList;
    uint32_t dim = getDimension();
    if (dim <= 1) {
        list.removeAll();
        return;
    }

    subtractFromList(list, s.getDBM(), dim, [&](uint32_t* count) { return s.getMinGraph(count); });
}

fed_t& fed_t::operator-=(const int32_t* S) {
    if (isEmpty()) return *this;
    if (getDimension() <= 1) {
        setEmpty();
        return *this;
    }
    makeWritable();
    ptr_subtract(S, getDimension());
    assertOK();
    return *this;
}

fed_t& fed_t::operator-=(const dbm_t& d) {
    assertDimension(d.getDimension());
    if (isEmpty() || d.isEmpty()) return *this;
    if (getDimension() <= 1) {
        setEmpty();
        return *this;
    }
    makeWritable();
    ptr_subtract(d);
    assertOK();
    return *this;
}

fed_t& fed_t::operator-=(const fed_t& other) {
    assertDimension(other.getDimension());
    if (ifedPtr == other.ifedPtr) {
        setEmpty();
        return *this;
    }
    if (other.size() == 1) return *this -= other.ifedPtr->head()->dbmt;
    if (isEmpty() || other.isEmpty()) return *this;
    makeWritable();
    for (const fdbm_t* e = other.ifedPtr->head(); e != nullptr && !isEmpty(); e = e->next)
        ptr_subtract(e->dbmt);
    assertOK();
    return *this;
}

fed_t& fed_t::subtractDown(const int32_t* S) {
    if (isEmpty()) return *this;
    if (!canSkipSubtract(S, getDimension())) {
        makeWritable();
        ptr_subtract(S, getDimension());
    }
    return down();
}

fed_t& fed_t::subtractDown(const dbm_t& d) {
    assertDimension(d.getDimension());
    if (isEmpty()) return *this;
    if (!d.isEmpty() && !canSkipSubtract(d.getDBM(), getDimension())) {
        makeWritable();
        ptr_subtract(d);
    }
    return down();
}

fed_t& fed_t::subtractDown(const fed_t& other) {
    assertDimension(other.getDimension());
    if (isEmpty()) return *this;
    if (!other.isEmpty()) {
        // other may be this very handle: holding its record makes the list
        // below a private copy, and keeps the list being read intact.
        const fed_t keep(other);
        makeWritable();
        for (const fdbm_t* e = keep.ifedPtr->head(); e != nullptr; e = e->next) {
            if (canSkipSubtract(e->dbmt.getDBM(), getDimension())) continue;
            ptr_subtract(e->dbmt);
            if (isEmpty()) return *this;
        }
    }
    return down();
}

fed_t fed_t::subtract(const dbm_t& a, const int32_t* S) {
    uint32_t dim = a.getDimension();
    if (a.isEmpty() || dim <= 1) return fed_t(dim);
    if (!dbm_mayIntersect(a.getDBM(), S, dim)) return fed_t(a);

    uint32_t nbWords = bits_words(dim * dim);
    internal::Scratch<uint32_t, LOCAL_GRAPH_WORDS> bits(nbWords);
    uint32_t count = minimalGraphOf(S, dim, bits.get());
    if (count == 0) return fed_t(dim);

    dbmlist_t pieces = internSubtract(fdbm_t::create(a, nullptr), S, dim, bits.get(), nbWords, count);
    return fed_t(recordOf(dim, pieces));
}

fed_t fed_t::subtract(const dbm_t& a, const dbm_t& b) {
    uint32_t dim = a.getDimension();
    if (a.isEmpty() || dim <= 1 || a.getWord() == b.getWord()) return fed_t(dim);
    if (b.isEmpty() || !dbm_mayIntersect(a.getDBM(), b.getDBM(), dim)) return fed_t(a);

    uint32_t count = 0;
    const uint32_t* bits = b.getMinGraph(&count);
    dbmlist_t pieces =
        internSubtract(fdbm_t::create(a, nullptr), b.getDBM(), dim, bits, bits_words(dim * dim), count);
    return fed_t(recordOf(dim, pieces));
}

fed_t fed_t::subtract(const int32_t* a, const int32_t* S, uint32_t dim) {
    if (dim <= 1) return fed_t(dim);
    if (!dbm_mayIntersect(a, S, dim)) return fed_t(a, dim);

    uint32_t nbWords = bits_words(dim * dim);
    internal::Scratch<uint32_t, LOCAL_GRAPH_WORDS> bits(nbWords);
    uint32_t count = minimalGraphOf(S, dim, bits.get());
    if (count == 0) return fed_t(dim);

    dbmlist_t pieces =
        internSubtract(fdbm_t::create(dbm_t(a, dim), nullptr), S, dim, bits.get(), nbWords, count);
    return fed_t(recordOf(dim, pieces));
}

bool fed_t::canSkipSubtract(const int32_t* S, uint32_t dim) const {
    assertDimension(dim);
    for (const fdbm_t* node = ifedPtr->head(); node != nullptr; node = node->next) {
        const int32_t* P = node->dbmt.getDBM();
        uint32_t i = 1;
        while (i < dim && P[i * dim] > S[i * dim]) ++i;
        if (i == dim) return true;
    }
    return false;
}

}  // namespace dbm
