/* Federation subtraction: cutting a DBM along the minimal constraints of the
 * subtracted zone (internSubtract), and the fed_t operations built on it.
 *
 * M - S for two zones is a union of at most k pieces, where k is the number of
 * minimal constraints of S that cut M: the i-th piece is M with the first i - 1
 * chosen constraints and the complement of the i-th. Which constraint is cut
 * first decides how many constraints still cut what remains, so the choice
 * order below (wide cells first, cells implied through a third clock last) is
 * part of the behaviour, not a detail. */
#include <assert.h>

#include <memory>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "base/bitstring.h"
#include "dbm/closure.h"
#include "dbm/fed/fed.h"
#include "dbm/internal/cpu.h"
#include "dbm/internal/scratch.h"
#include "dbm/fed/internal/subtract.h"
#include "dbm/intersection.h"
#include "dbm/mingraph.h"
#include "dbm/relation.h"

namespace dbm {

namespace {

#if KELVO_HAVE_AVX2
/* The AVX2 instances of the loops below: the generic loop inlined into a
 * function compiled for AVX2, chosen where dbm/internal/cpu.h allows. */
#define KELVO_SUBTRACT_AVX2 __attribute__((target("avx2"), flatten, noinline))
#endif
/* Shorter loops are faster in the baseline version, without the call. */
const uint32_t AVX2_MIN_LENGTH = 16;

/* Stack sizes of the scratch arrays: candidate cells, and the words of a
 * minimal graph computed for a raw matrix (dimensions up to 45). */
const uint32_t LOCAL_CANDIDATES = 128;
const uint32_t LOCAL_GRAPH_WORDS = 64;

/* Scores of the choice among candidates, smaller first. A cell that M leaves
 * unbounded is taken at once; a cell that a path through a third clock bounds
 * tightly enough is taken last. */
const int32_t SCORE_TAKE = (int32_t)0x80000002u;
const int32_t SCORE_LAST = (int32_t)0x7FFFFFFE;
const int32_t SCORE_NONE = (int32_t)0x7FFFFFFF;

/* Candidates are packed cells: row in the high half-word, column in the low
 * one (dimensions fit in 15 bits). */
inline uint32_t packCell(uint32_t i, uint32_t j) { return (i << 16) | j; }
inline uint32_t cellRow(uint32_t c) { return c >> 16; }
inline uint32_t cellCol(uint32_t c) { return c & 0xFFFFu; }

/* 32-bit signed subtraction that wraps instead of overflowing. */
inline int32_t wrapSub(int32_t a, int32_t b) { return (int32_t)((uint32_t)a - (uint32_t)b); }
inline int32_t wrapAdd(int32_t a, int32_t b) { return (int32_t)((uint32_t)a + (uint32_t)b); }

/* Returns: whether, for some clock k other than i and j, a path i -> k -> j
 * through one bound of M and one of S has values that add up to less than
 * the value of b (bb is b made non-strict). */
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
/* The same answer for larger dimensions, where it is rarely yes: the clocks
 * are tested without branches, a block at a time. */
KELVO_SUBTRACT_AVX2 bool tighterPathAvx2(const int32_t* M, const int32_t* S, uint32_t dim, uint32_t i,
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
#if KELVO_HAVE_AVX2
    if (dim >= AVX2_MIN_LENGTH && kelvo::internal::useAvx2()) return tighterPathAvx2(M, S, dim, i, j, bb);
#endif
    return tighterPathLoop(M, S, dim, i, j, bb);
}

/* Moves the pieces of one cut DBM into the result: first both lists lose the
 * DBMs that a DBM of the other includes, then they are joined, the shorter
 * list walked. */
void joinPieces(dbmlist_t& result, dbmlist_t& pieces) {
    result.removeIncluded(pieces);
    result.append(pieces);
}

/* Returns: the number of minimal constraints of the closed matrix S, trivial
 * ones left out, and their cells in bits (bits_words(dim * dim) words). */
uint32_t minimalGraphOf(const int32_t* S, uint32_t dim, uint32_t* bits) {
    return dbm_cleanBitMatrix(S, dim, bits, dbm_analyzeForMinDBM(S, dim, bits));
}

/* Returns: a new record holding the pieces. If it cannot be made, the pieces
 * are released and the exception passed on. */
ifed_t* recordOf(uint32_t dim, dbmlist_t& pieces) {
    try {
        return ifed_t::create(dim, pieces.size, pieces.head);
    } catch (...) {
        pieces.removeAll();
        throw;
    }
}

/* Replaces every DBM of list that meets S by its pieces outside S, joined as
 * joinPieces does. graph(&count) is called once, at the first DBM that meets
 * S, and returns the minimal graph of S (bits_words(dim * dim) words) with
 * its number of constraints in count; a count of 0 means S holds every
 * valuation, and the list is left empty. If an exception is thrown the list
 * is left empty, not holding part of a result. Preconditions (not checked):
 * dim >= 2; S is closed and non-empty and stays valid during the call. */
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
                    /* S is every valuation: nothing is left. */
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
    int32_t* writable = nullptr; /* M once the node's record may be written */

    try {
        internal::Scratch<uint32_t, LOCAL_CANDIDATES> cand(nbConstraints);
        uint32_t n = 0;

        /* The constraints of S that cut M, in increasing bit order. */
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
            /* One pass: drop candidates that stopped cutting, stop when M
             * has left S altogether, and choose the next cut. */
            int32_t best = SCORE_NONE;
            uint32_t bestPos = 0;
            for (uint32_t c = 0; c < n;) {
                uint32_t i = cellRow(cand[c]), j = cellCol(cand[c]);
                int32_t b = S[i * dim + j];
                if (encb_negate(b) >= M[j * dim + i]) {
                    /* M lies in the complement of this constraint of S. */
                    result.push(node);
                    return result;
                }
                int32_t mij = M[i * dim + j];
                if (b >= mij) {
                    cand[c] = cand[--n]; /* the last one is examined next */
                    continue;
                }
                if (best > SCORE_TAKE) {
                    int32_t score = best;
                    if (mij == ENCB_INF) {
                        score = SCORE_TAKE;
                    } else {
                        /* The path test only decides between SCORE_LAST and
                         * the plain score: skipped when neither beats best. */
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
            if (n == 0) break; /* every candidate stopped cutting: M is in S */

            uint32_t i = cellRow(cand[bestPos]), j = cellCol(cand[bestPos]);
            cand[bestPos] = cand[--n];
            int32_t b = S[i * dim + j];
            if (b >= M[i * dim + j]) continue;

            if (n == 0) {
                /* The last cut: what remains of M is the last piece. */
                if (writable == nullptr) writable = node->dbmt.ptr_makeWritable();
                writable[j * dim + i] = encb_negate(b);
                dbm_closeij(writable, dim, j, i);
                result.push(node);
                return result;
            }

            /* The piece outside the constraint ... */
            fdbm_t* piece = fdbm_t::create(result.head);
            result.head = piece;
            ++result.size;
            int32_t* p = piece->dbmt.setNew(dim);
            internal::copyCells(p, M, dim * dim);
            p[j * dim + i] = encb_negate(b);
            dbm_closeij(p, dim, j, i);

            /* ... and the rest of M inside it. */
            if (writable == nullptr) writable = node->dbmt.ptr_makeWritable();
            M = writable;
            writable[i * dim + j] = b;
            dbm_closeij(writable, dim, i, j);
        }
    } catch (...) {
        /* A node whose record was not given yet holds the empty handle, which
         * releases nothing. */
        result.removeAll();
        node->remove();
        throw;
    }

    node->remove();
    return result;
}

/* ---- fed_t: subtraction ------------------------------------------------------ */

void fed_t::ptr_subtract(const int32_t* S, uint32_t dim) {
    assert(!isShared() && !isEmpty());
    dbmlist_t& list = ifedPtr->dbmList;
    if (dim <= 1) {
        list.removeAll();
        return;
    }

    /* S may be the matrix of a DBM of this very list, whose node can be
     * released below and its record reused for a piece: hold the record. */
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
    assert(!isShared() && !isEmpty() && !d.isEmpty());
    /* d may be a handle in this very list, whose node can be released below:
     * keep the record (and its minimal graph) alive for the whole call. */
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
    if (isEmpty()) return *this;
    if (!d.isEmpty() && !canSkipSubtract(d.getDBM(), getDimension())) {
        makeWritable();
        ptr_subtract(d);
    }
    return down();
}

fed_t& fed_t::subtractDown(const fed_t& other) {
    if (isEmpty()) return *this;
    if (!other.isEmpty()) {
        /* other may be this very handle: holding its record makes the list
         * below a private copy, and keeps the list being read intact. */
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
    for (const fdbm_t* node = ifedPtr->head(); node != nullptr; node = node->next) {
        const int32_t* P = node->dbmt.getDBM();
        uint32_t i = 1;
        while (i < dim && P[i * dim] > S[i * dim]) ++i;
        if (i == dim) return true;
    }
    return false;
}

/* ---- Emptiness of differences ------------------------------------------------ */

namespace {

/* A stack of trivially copyable T: on the stack up to LOCAL elements, on the
 * heap beyond. Growth failure throws the allocator's exception and leaves
 * the content as it was. */
template <class T, uint32_t LOCAL>
class GrowStack {
public:
    GrowStack() : data_(local_), size_(0), capacity_(LOCAL) {}
    GrowStack(const GrowStack&) = delete;
    GrowStack& operator=(const GrowStack&) = delete;

    uint32_t size() const { return size_; }
    T& operator[](uint32_t i) { return data_[i]; }
    void push(const T& v) {
        if (size_ == capacity_) grow();
        data_[size_++] = v;
    }
    T pop() { return data_[--size_]; }
    /* Drops the elements from n on (n <= size()). */
    void truncate(uint32_t n) { size_ = n; }

private:
    void grow() {
        std::unique_ptr<T[]> bigger(new T[2 * (size_t)capacity_]);
        for (uint32_t k = 0; k < size_; ++k) bigger[k] = data_[k];
        heap_.swap(bigger);
        data_ = heap_.get();
        capacity_ *= 2;
    }

    T local_[LOCAL];
    std::unique_ptr<T[]> heap_;
    T* data_;
    uint32_t size_, capacity_;
};

/* Stack sizes of the covering search: DBMs of the cover, candidates, DBMs
 * waiting to be examined, and the cells of one matrix (dimensions up to
 * 24). */
const uint32_t LOCAL_COVER = 64;
const uint32_t LOCAL_SLICES = 256;
const uint32_t LOCAL_PENDING = 64;
const uint32_t LOCAL_CELLS = 24 * 24;

/* Returns: the number of cells where C bounds more tightly than D; 0
 * exactly when the closed DBM D is included in C. */
inline uint32_t tighterCellsLoop(const int32_t* D, const int32_t* C, uint32_t cells) {
    uint32_t n = 0;
    for (uint32_t k = 0; k < cells; ++k) n += C[k] < D[k] ? 1u : 0u;
    return n;
}

#if KELVO_HAVE_AVX2
KELVO_SUBTRACT_AVX2 uint32_t tighterCellsAvx2(const int32_t* D, const int32_t* C, uint32_t cells) {
    return tighterCellsLoop(D, C, cells);
}
#endif

uint32_t tighterCells(const int32_t* D, const int32_t* C, uint32_t cells) {
#if KELVO_HAVE_AVX2
    if (cells >= AVX2_MIN_LENGTH && kelvo::internal::useAvx2()) return tighterCellsAvx2(D, C, cells);
#endif
    return tighterCellsLoop(D, C, cells);
}

/* Returns: dbm_mayIntersect(D, C) for the closed non-empty DBMs C and D,
 * given DT, the transpose of D, as one pass over the cells of both matrices
 * in the same order, so that it vectorises: false when a cell (i, j) with
 * C_ij + D_ji <= 1 (a negative cycle through one cell of each) proves them
 * disjoint. The diagonal never does, nor, for values in the encoding's
 * range, an absent bound. True may be wrong for zones that only a longer
 * cycle separates; the search below relies on false answers only. */
inline bool meetsLoop(const int32_t* C, const int32_t* DT, uint32_t cells) {
    const uint32_t BLOCK = 64;
    for (uint32_t k0 = 0; k0 < cells; k0 += BLOCK) {
        uint32_t end = k0 + BLOCK < cells ? k0 + BLOCK : cells;
        int disjoint = 0;
        for (uint32_t k = k0; k < end; ++k) disjoint |= (C[k] != ENCB_INF) & (DT[k] <= encb_negate(C[k]));
        if (disjoint) return false;
    }
    return true;
}

#if KELVO_HAVE_AVX2
KELVO_SUBTRACT_AVX2 bool meetsAvx2(const int32_t* C, const int32_t* DT, uint32_t cells) {
    return meetsLoop(C, DT, cells);
}
#endif

bool meets(const int32_t* C, const int32_t* DT, uint32_t cells) {
#if KELVO_HAVE_AVX2
    if (cells >= AVX2_MIN_LENGTH && kelvo::internal::useAvx2()) return meetsAvx2(C, DT, cells);
#endif
    return meetsLoop(C, DT, cells);
}

/* For a piece P of a DBM D that meets C (meets), given the nc cells where
 * P is tighter than D (cell, the transposed cell, and the bounds now in P
 * and before in D): returns whether P still meets C in the same sense; when
 * it does, *released receives the number of those cells where C was tighter
 * than D and is no tighter than P. Cells where P equals D decide neither. */
inline bool meetsTightenedLoop(const int32_t* C, const uint32_t* cell, const uint32_t* cellT,
                               const int32_t* now, const int32_t* before, uint32_t nc, uint32_t* released) {
    const uint32_t BLOCK = 32;
    uint32_t n = 0;
    for (uint32_t t0 = 0; t0 < nc; t0 += BLOCK) {
        uint32_t end = t0 + BLOCK < nc ? t0 + BLOCK : nc;
        int disjoint = 0;
        for (uint32_t t = t0; t < end; ++t) {
            int32_t ck = C[cell[t]], ct = C[cellT[t]];
            n += (uint32_t)((ck >= now[t]) & (ck < before[t]));
            disjoint |= (ct != ENCB_INF) & (now[t] <= encb_negate(ct));
        }
        if (disjoint) return false;
    }
    *released = n;
    return true;
}

#if KELVO_HAVE_AVX2
KELVO_SUBTRACT_AVX2 bool meetsTightenedAvx2(const int32_t* C, const uint32_t* cell, const uint32_t* cellT,
                                            const int32_t* now, const int32_t* before, uint32_t nc,
                                            uint32_t* released) {
    return meetsTightenedLoop(C, cell, cellT, now, before, nc, released);
}
#endif

bool meetsTightened(const int32_t* C, const uint32_t* cell, const uint32_t* cellT, const int32_t* now,
                    const int32_t* before, uint32_t nc, uint32_t* released) {
#if KELVO_HAVE_AVX2
    if (nc >= AVX2_MIN_LENGTH && kelvo::internal::useAvx2())
        return meetsTightenedAvx2(C, cell, cellT, now, before, nc, released);
#endif
    return meetsTightenedLoop(C, cell, cellT, now, before, nc, released);
}

/* Whether a union of DBMs (the cover) includes given DBMs: a depth-first
 * search that cuts them with internSubtract, and stops at the first piece
 * found outside the cover.
 *
 * Each DBM D waiting to be examined comes with its candidates: the DBMs of
 * the cover that meets() does not prove disjoint from it, each with the
 * number of cells where it bounds more tightly than D (never 0: that one
 * would include D). D is cut by the
 * candidate with the fewest such cells (the first of those with equally
 * few), which tends to cut off few pieces. The pieces lie inside D and
 * outside that candidate, so a piece's candidates are among the others and
 * its counts at most theirs. Both follow from the cells the piece tightened
 * with respect to D alone: a cell left as it was neither separates a
 * candidate from the piece nor changes whether the candidate is tighter
 * there. A piece with a count of 0 is covered; a piece left without
 * candidates lies outside the cover, which ends the search. (A candidate
 * that does not really meet a DBM only costs a cut: internSubtract then
 * returns pieces that together are that DBM.)
 *
 * The candidates of the waiting DBMs are slices of one array: a DBM's slice
 * lies below the slices of the DBMs pushed after it, so it outlives them. */
class CoverSearch {
public:
    /* Preconditions (not checked): dim >= 2; the n >= 1 DBMs of the list
     * cover are non-empty, valid, of dimension dim, and stay valid during
     * the search. */
    CoverSearch(const fdbm_t* cover, uint32_t n, uint32_t dim)
        : dim_(dim), nbWords_(bits_words(dim * dim)), n_(n), handle_(n), matrix_(n), bits_(n), count_(n),
          copy_(dim * dim), changed_(dim * dim), changedT_(dim * dim), now_(dim * dim), before_(dim * dim) {
        uint32_t k = 0;
        for (const fdbm_t* c = cover; c != nullptr; c = c->next, ++k) {
            handle_[k] = &c->dbmt;
            matrix_[k] = c->dbmt.getDBM();
            bits_[k] = nullptr;
        }
        n_ = k;
    }
    ~CoverSearch() { releasePending(); }

    /* Returns: whether the cover includes d, a non-empty valid DBM of
     * dimension dim. Failure: the allocator's exception (every piece made
     * is released); the search can be used again. */
    bool covers(const dbm_t& d);

private:
    struct Candidate {
        uint32_t index; /* in the cover */
        uint32_t cuts;  /* cells where it is tighter than the DBM examined */
    };
    struct Pending {
        fdbm_t* node;
        uint32_t from, to; /* its candidates: cand_[from .. to) */
    };

    /* The minimal graph of the index-th DBM of the cover, fetched once. */
    const uint32_t* bitsOf(uint32_t index) {
        if (bits_[index] == nullptr) bits_[index] = handle_[index]->getMinGraph(&count_[index]);
        return bits_[index];
    }
    void releasePending() {
        while (pending_.size() != 0) pending_.pop().node->remove();
    }
    /* Pushes the candidates of the piece P of the DBM in copy_, found among
     * those of D in cand_[from .. to) but the one at skip. Returns: 1 if one
     * of them includes P (nothing pushed), 2 if none meets P, 0 otherwise. */
    int candidatesOfPiece(const int32_t* P, uint32_t from, uint32_t to, uint32_t skip);

    uint32_t dim_, nbWords_, n_;
    internal::Scratch<const dbm_t*, LOCAL_COVER> handle_;
    internal::Scratch<const int32_t*, LOCAL_COVER> matrix_;
    internal::Scratch<const uint32_t*, LOCAL_COVER> bits_;
    internal::Scratch<uint32_t, LOCAL_COVER> count_;
    internal::Scratch<int32_t, LOCAL_CELLS> copy_;     /* the DBM being cut, or its transpose */
    internal::Scratch<uint32_t, LOCAL_CELLS> changed_;  /* cells a piece tightened */
    internal::Scratch<uint32_t, LOCAL_CELLS> changedT_; /* their transposed cells */
    internal::Scratch<int32_t, LOCAL_CELLS> now_;       /* their bounds in the piece */
    internal::Scratch<int32_t, LOCAL_CELLS> before_;    /* and in the DBM it came from */
    GrowStack<Candidate, LOCAL_SLICES> cand_;
    GrowStack<Pending, LOCAL_PENDING> pending_;
};

int CoverSearch::candidatesOfPiece(const int32_t* P, uint32_t from, uint32_t to, uint32_t skip) {
    const int32_t* D = copy_.get();
    uint32_t nc = 0;
    for (uint32_t i = 0; i < dim_; ++i) {
        uint32_t j = 0, row = i * dim_;
#ifdef __SSE2__
        /* Four cells at a time: most are left as they were. */
        for (; j + 4 <= dim_; j += 4) {
            __m128i lt = _mm_cmplt_epi32(_mm_loadu_si128((const __m128i*)(P + row + j)),
                                         _mm_loadu_si128((const __m128i*)(D + row + j)));
            for (int m = _mm_movemask_ps(_mm_castsi128_ps(lt)); m != 0; m &= m - 1) {
                uint32_t jj = j + (uint32_t)__builtin_ctz((unsigned)m);
                changed_[nc] = row + jj;
                changedT_[nc] = jj * dim_ + i;
                ++nc;
            }
        }
#endif
        for (; j < dim_; ++j) {
            if (P[row + j] < D[row + j]) {
                changed_[nc] = row + j;
                changedT_[nc] = j * dim_ + i;
                ++nc;
            }
        }
    }
    for (uint32_t t = 0; t < nc; ++t) {
        now_[t] = P[changed_[t]];
        before_[t] = D[changed_[t]];
    }
    uint32_t start = cand_.size();
    for (uint32_t c = from; c < to; ++c) {
        if (c == skip) continue;
        Candidate e = cand_[c];
        uint32_t released = 0;
        if (!meetsTightened(matrix_[e.index], changed_.get(), changedT_.get(), now_.get(), before_.get(), nc,
                            &released))
            continue;
        e.cuts -= released;
        if (e.cuts == 0) {
            cand_.truncate(start);
            return 1;
        }
        cand_.push(e);
    }
    return cand_.size() == start ? 2 : 0;
}

bool CoverSearch::covers(const dbm_t& d) {
    releasePending();
    cand_.truncate(0);
    const int32_t* D = d.getDBM();
    int32_t* DT = copy_.get();
    for (uint32_t i = 0; i < dim_; ++i)
        for (uint32_t j = 0; j < dim_; ++j) DT[j * dim_ + i] = D[i * dim_ + j];
    for (uint32_t index = 0; index < n_; ++index) {
        uint32_t cuts = tighterCells(D, matrix_[index], dim_ * dim_);
        if (cuts == 0) return true;
        if (meets(matrix_[index], DT, dim_ * dim_)) cand_.push(Candidate{index, cuts});
    }
    if (cand_.size() == 0) return false;
    {
        fdbm_t* node = fdbm_t::create(d, nullptr);
        try {
            pending_.push(Pending{node, 0, cand_.size()});
        } catch (...) {
            node->remove();
            throw;
        }
    }

    dbmlist_t pieces; /* pieces not yet pushed, released on failure */
    try {
        while (pending_.size() != 0) {
            Pending p = pending_.pop();
            cand_.truncate(p.to); /* the slices above belonged to DBMs done with */
            uint32_t best = p.from;
            for (uint32_t c = p.from + 1; c < p.to; ++c)
                if (cand_[c].cuts < cand_[best].cuts) best = c;
            uint32_t chosen = cand_[best].index;
            bitsOf(chosen);
            internal::copyCells(copy_.get(), p.node->dbmt.getDBM(), dim_ * dim_);
            pieces = internSubtract(p.node, matrix_[chosen], dim_, bits_[chosen], nbWords_, count_[chosen]);
            uint32_t waiting = pending_.size();
            while (pieces.head != nullptr) {
                fdbm_t* q = pieces.head;
                uint32_t start = cand_.size();
                int verdict = candidatesOfPiece(q->dbmt.getDBM(), p.from, p.to, best);
                if (verdict == 2) {
                    pieces.removeAll();
                    releasePending();
                    return false;
                }
                if (verdict == 0) pending_.push(Pending{q, start, cand_.size()});
                pieces.head = q->next;
                --pieces.size;
                if (verdict == 1) q->remove();
            }
            /* D's slice is no longer needed: its pieces' slices take its
             * place, so that a chain of single pieces does not pile up. */
            uint32_t shift = p.to - p.from;
            for (uint32_t c = p.to; c < cand_.size(); ++c) cand_[c - shift] = cand_[c];
            cand_.truncate(cand_.size() - shift);
            for (uint32_t w = waiting; w < pending_.size(); ++w) {
                pending_[w].from -= shift;
                pending_[w].to -= shift;
            }
        }
    } catch (...) {
        pieces.removeAll();
        releasePending();
        throw;
    }
    return true;
}

/* Returns: whether the union of the n DBMs of the list cover includes every
 * DBM of the list first. Preconditions as for CoverSearch. */
bool coversAll(const fdbm_t* first, const fdbm_t* cover, uint32_t n, uint32_t dim) {
    CoverSearch search(cover, n, dim);
    for (; first != nullptr; first = first->next)
        if (!search.covers(first->dbmt)) return false;
    return true;
}

}  // namespace

bool fed_t::isSubtractionEmpty(const int32_t* S, uint32_t dim) const {
    for (const fdbm_t* node = ifedPtr->head(); node != nullptr; node = node->next)
        if (!dbm_isSubsetEq(node->dbmt.getDBM(), S, dim)) return false;
    return true;
}

bool fed_t::isSubtractionEmpty(const fed_t& other) const {
    if (isEmpty() || ifedPtr == other.ifedPtr) return true;
    if (other.isEmpty()) return false;
    if (size() == 1) return ifedPtr->head()->dbmt.isSubtractionEmpty(other);

    /* Every DBM inside other's first one settles it without subtracting. */
    uint32_t dim = getDimension();
    const int32_t* first = other.ifedPtr->head()->dbmt.getDBM();
    const fdbm_t* node = ifedPtr->head();
    while (node != nullptr && dbm_isSubsetEq(node->dbmt.getDBM(), first, dim)) node = node->next;
    if (node == nullptr) return true;
    if (other.size() == 1) return false;

    /* The DBMs before node are inside other's first one. */
    return coversAll(node, other.ifedPtr->head(), other.size(), dim);
}

bool fed_t::isSubtractionEmpty(const int32_t* S, uint32_t dim, const fed_t& fed) {
    if (fed.isEmpty()) return false;
    if (dim <= 1) return true;
    for (const fdbm_t* node = fed.ifedPtr->head(); node != nullptr; node = node->next)
        if (dbm_isSubsetEq(S, node->dbmt.getDBM(), dim)) return true;
    if (fed.size() == 1) return false;

    CoverSearch search(fed.ifedPtr->head(), fed.size(), dim);
    return search.covers(dbm_t(S, dim));
}

bool dbm_t::isSubtractionEmpty(const fed_t& f) const {
    if (isEmpty()) return true;
    if (f.isEmpty()) return false;
    uint32_t dim = getDimension();
    for (fed_t::const_iterator it = f.begin(); !it.null(); ++it)
        if (dbm_isSubsetEq(getDBM(), it->getDBM(), dim)) return true;
    if (f.size() == 1) return false;

    CoverSearch search(f.begin().getNode(), f.size(), dim);
    return search.covers(*this);
}

}  // namespace dbm
