// Exact inclusion in a union of zones: whether a DBM, or every DBM of a
// federation, minus a federation is empty (isSubtractionEmpty), decided by a
// covering search that cuts the DBM with the subtraction step of
// fed_subtract.cpp (internSubtract) and stops at the first piece found
// outside the union.
#include <cassert>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "base/bitstring.h"
#include "dbm/fed/fed.h"
#include "dbm/fed/internal/subtract.h"
#include "dbm/internal/cpu.h"
#include "dbm/internal/scratch.h"
#include "dbm/relation.h"

namespace dbm {

namespace {

using internal::AVX2_MIN_LENGTH;

// Stack sizes of the covering search: DBMs of the cover, candidates, DBMs
// waiting to be examined, and the cells of one matrix (dimensions up to
// 24).
const uint32_t LOCAL_COVER = 64;
const uint32_t LOCAL_SLICES = 256;
const uint32_t LOCAL_PENDING = 64;
const uint32_t LOCAL_CELLS = 24 * 24;

// Returns: the number of cells where C bounds more tightly than D; 0
// exactly when the closed DBM D is included in C.
inline uint32_t tighterCellsLoop(const int32_t* D, const int32_t* C, uint32_t cells) {
    uint32_t n = 0;
    for (uint32_t k = 0; k < cells; ++k) n += C[k] < D[k] ? 1u : 0u;
    return n;
}

#if KELVO_HAVE_AVX2
KELVO_AVX2_ENTRY uint32_t tighterCellsAvx2(const int32_t* D, const int32_t* C, uint32_t cells) {
    return tighterCellsLoop(D, C, cells);
}
#endif

uint32_t tighterCells(const int32_t* D, const int32_t* C, uint32_t cells) {
    return KELVO_DISPATCH(cells >= AVX2_MIN_LENGTH, tighterCellsAvx2(D, C, cells),
                          tighterCellsLoop(D, C, cells));
}

// Returns: dbm_mayIntersect(D, C) for the closed non-empty DBMs C and D,
// given DT, the transpose of D, as one pass over the cells of both matrices
// in the same order, so that it vectorises: false when a cell (i, j) with
// C_ij + D_ji <= 1 (a negative cycle through one cell of each) proves them
// disjoint. The diagonal never does, nor, for values in the encoding's
// range, an absent bound. True may be wrong for zones that only a longer
// cycle separates; the search below relies on false answers only.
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
KELVO_AVX2_ENTRY bool meetsAvx2(const int32_t* C, const int32_t* DT, uint32_t cells) {
    return meetsLoop(C, DT, cells);
}
#endif

bool meets(const int32_t* C, const int32_t* DT, uint32_t cells) {
    return KELVO_DISPATCH(cells >= AVX2_MIN_LENGTH, meetsAvx2(C, DT, cells), meetsLoop(C, DT, cells));
}

// For a piece P of a DBM D that meets C (meets), given the nc cells where
// P is tighter than D (cell, the transposed cell, and the bounds now in P
// and before in D): returns whether P still meets C in the same sense; when
// it does, *released receives the number of those cells where C was tighter
// than D and is no tighter than P. Cells where P equals D decide neither.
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
KELVO_AVX2_ENTRY bool meetsTightenedAvx2(const int32_t* C, const uint32_t* cell, const uint32_t* cellT,
                                            const int32_t* now, const int32_t* before, uint32_t nc,
                                            uint32_t* released) {
    return meetsTightenedLoop(C, cell, cellT, now, before, nc, released);
}
#endif

bool meetsTightened(const int32_t* C, const uint32_t* cell, const uint32_t* cellT, const int32_t* now,
                    const int32_t* before, uint32_t nc, uint32_t* released) {
    return KELVO_DISPATCH(nc >= AVX2_MIN_LENGTH, meetsTightenedAvx2(C, cell, cellT, now, before, nc, released),
                          meetsTightenedLoop(C, cell, cellT, now, before, nc, released));
}

// Whether a union of DBMs (the cover) includes given DBMs: a depth-first
// search that cuts them with internSubtract, and stops at the first piece
// found outside the cover.
//
// Each DBM D waiting to be examined comes with its candidates: the DBMs of
// the cover that meets() does not prove disjoint from it, each with the
// number of cells where it bounds more tightly than D (never 0: that one
// would include D). D is cut by the
// candidate with the fewest such cells (the first of those with equally
// few), which tends to cut off few pieces. The pieces lie inside D and
// outside that candidate, so a piece's candidates are among the others and
// its counts at most theirs. Both follow from the cells the piece tightened
// with respect to D alone: a cell left as it was neither separates a
// candidate from the piece nor changes whether the candidate is tighter
// there. A piece with a count of 0 is covered; a piece left without
// candidates lies outside the cover, which ends the search. (A candidate
// that does not really meet a DBM only costs a cut: internSubtract then
// returns pieces that together are that DBM.)
//
// The candidates of the waiting DBMs are slices of one array: a DBM's slice
// lies below the slices of the DBMs pushed after it, so it outlives them.
class CoverSearch {
public:
    // Preconditions (not checked): dim >= 2; the n >= 1 DBMs of the list
    // cover are non-empty, valid, of dimension dim, and stay valid during
    // the search.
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

    // Returns: whether the cover includes d, a non-empty valid DBM of
    // dimension dim. Failure: the allocator's exception (every piece made
    // is released); the search can be used again.
    bool covers(const dbm_t& d);

private:
    struct Candidate {
        uint32_t index; // in the cover
        uint32_t cuts;  // cells where it is tighter than the DBM examined
    };
    struct Pending {
        fdbm_t* node;
        uint32_t from, to; // its candidates: cand_[from .. to)
    };

    // The minimal graph of the index-th DBM of the cover, fetched once.
    const uint32_t* bitsOf(uint32_t index) {
        if (bits_[index] == nullptr) bits_[index] = handle_[index]->getMinGraph(&count_[index]);
        return bits_[index];
    }
    void releasePending() {
        while (pending_.size() != 0) pending_.pop().node->remove();
    }
    // Pushes the candidates of the piece P of the DBM in copy_, found among
    // those of D in cand_[from .. to) but the one at skip. Returns: 1 if one
    // of them includes P (nothing pushed), 2 if none meets P, 0 otherwise.
    int candidatesOfPiece(const int32_t* P, uint32_t from, uint32_t to, uint32_t skip);

    uint32_t dim_, nbWords_, n_;
    internal::Scratch<const dbm_t*, LOCAL_COVER> handle_;
    internal::Scratch<const int32_t*, LOCAL_COVER> matrix_;
    internal::Scratch<const uint32_t*, LOCAL_COVER> bits_;
    internal::Scratch<uint32_t, LOCAL_COVER> count_;
    internal::Scratch<int32_t, LOCAL_CELLS> copy_;     // the DBM being cut, or its transpose
    internal::Scratch<uint32_t, LOCAL_CELLS> changed_;  // cells a piece tightened
    internal::Scratch<uint32_t, LOCAL_CELLS> changedT_; // their transposed cells
    internal::Scratch<int32_t, LOCAL_CELLS> now_;       // their bounds in the piece
    internal::Scratch<int32_t, LOCAL_CELLS> before_;    // and in the DBM it came from
    internal::GrowStack<Candidate, LOCAL_SLICES> cand_;
    internal::GrowStack<Pending, LOCAL_PENDING> pending_;
};

int CoverSearch::candidatesOfPiece(const int32_t* P, uint32_t from, uint32_t to, uint32_t skip) {
    const int32_t* D = copy_.get();
    uint32_t nc = 0;
    for (uint32_t i = 0; i < dim_; ++i) {
        uint32_t j = 0, row = i * dim_;
#ifdef __SSE2__
        // Four cells at a time: most are left as they were.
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

    dbmlist_t pieces; // pieces not yet pushed, released on failure
    try {
        while (pending_.size() != 0) {
            Pending p = pending_.pop();
            cand_.truncate(p.to); // the slices above belonged to DBMs done with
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
            // D's slice is no longer needed: its pieces' slices take its
            // place, so that a chain of single pieces does not pile up.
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

// Returns: whether the union of the n DBMs of the list cover includes every
// DBM of the list first. Preconditions as for CoverSearch.
bool coversAll(const fdbm_t* first, const fdbm_t* cover, uint32_t n, uint32_t dim) {
    CoverSearch search(cover, n, dim);
    for (; first != nullptr; first = first->next)
        if (!search.covers(first->dbmt)) return false;
    return true;
}

}  // namespace

bool fed_t::isSubtractionEmpty(const int32_t* S, uint32_t dim) const {
    assertDimension(dim);
    for (const fdbm_t* node = ifedPtr->head(); node != nullptr; node = node->next)
        if (!dbm_isSubsetEq(node->dbmt.getDBM(), S, dim)) return false;
    return true;
}

bool fed_t::isSubtractionEmpty(const fed_t& other) const {
    assertDimension(other.getDimension());
    if (isEmpty() || ifedPtr == other.ifedPtr) return true;
    if (other.isEmpty()) return false;
    if (size() == 1) return ifedPtr->head()->dbmt.isSubtractionEmpty(other);

    // Every DBM inside other's first one settles it without subtracting.
    uint32_t dim = getDimension();
    const int32_t* first = other.ifedPtr->head()->dbmt.getDBM();
    const fdbm_t* node = ifedPtr->head();
    while (node != nullptr && dbm_isSubsetEq(node->dbmt.getDBM(), first, dim)) node = node->next;
    if (node == nullptr) return true;
    if (other.size() == 1) return false;

    // The DBMs before node are inside other's first one.
    return coversAll(node, other.ifedPtr->head(), other.size(), dim);
}

bool fed_t::isSubtractionEmpty(const int32_t* S, uint32_t dim, const fed_t& fed) {
    fed.assertDimension(dim);
    if (fed.isEmpty()) return false;
    if (dim <= 1) return true;
    for (const fdbm_t* node = fed.ifedPtr->head(); node != nullptr; node = node->next)
        if (dbm_isSubsetEq(S, node->dbmt.getDBM(), dim)) return true;
    if (fed.size() == 1) return false;

    CoverSearch search(fed.ifedPtr->head(), fed.size(), dim);
    return search.covers(dbm_t(S, dim));
}

bool dbm_t::isSubtractionEmpty(const fed_t& f) const {
    assert(f.getDimension() == getDimension());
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
