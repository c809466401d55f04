// Fuzz target for the function layer.
//
// The input decodes into a dimension (2 to 6), a largest bound value, two
// zones z and w, and a sequence of operations on them. Each result is checked
// against the point oracle (fuzz_oracle.h) computed from the operation's
// input: the points of the result must be exactly those the operation should
// give (a superset where the operation only promises one), and every result
// must be closed. A result found empty must hold no point and carry its mark.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "dbm/closure.h"
#include "dbm/constraints.h"
#include "dbm/delay.h"
#include "dbm/extrapolation.h"
#include "dbm/intersection.h"
#include "dbm/mingraph.h"
#include "dbm/mingraph_read.h"
#include "dbm/mingraph_write.h"
#include "dbm/point.h"
#include "dbm/relation.h"
#include "dbm/relax.h"
#include "dbm/shape.h"
#include "dbm/update.h"
#include "fuzz_input.h"
#include "fuzz_oracle.h"

namespace {

using namespace kelvo_fuzz;

// Operations decoded from one input at most.
constexpr int kMaxSteps = 32;

// The vector owns the encoder's buffer, which is why the allocator needs no deallocate. The call
// count lets encoding() insist on a single allocation; a second one would reassign the vector and
// could leave the first pointer dangling.
struct Words {
    std::vector<int32_t> words;
    uint32_t calls = 0;
    static int32_t* allocate(uint32_t size, void* context) {
        auto* self = static_cast<Words*>(context);
        ++self->calls;
        // The fill pattern makes untouched words recognisable: encoding() looks for it in the
        // words before the offset.
        self->words.assign(size, (int32_t)0xA5A5A5A5u);
        return self->words.data();
    }
    // The allocator carries the address of this object, so the object must stay in place and
    // outlive each use of the allocator.
    allocator_t get() {
        allocator_t a;
        a.context = this;
        a.allocate = &Words::allocate;
        a.deallocate = nullptr;
        return a;
    }
};

// z is the working zone that one operation hands to the next, and w is the second operand,
// replaced only by newZones(). The library calls work in place on z in most cases, so the methods
// copy it first and give the copy to the oracle. Later operations rely on z being closed and
// non-empty, so an empty result is never carried on.
class DbmFuzz : Space {
public:
    // The base is built first because randomZone() needs dim and maxValue. The zones are then read
    // in a fixed order, z before w; swapping them would change what a stored input means.
    explicit DbmFuzz(Input& in) : Space(in), in(in) {
        z = randomZone();
        w = randomZone();
    }

    void run() {
        for (int step = 0; step < kMaxSteps && !in.done(); ++step) {
            // The cases name 0 to 16, so the default takes the remaining value 17. Renumbering the
            // cases changes the meaning of existing inputs.
            switch (in.below(18)) {
                case 0: constrainOne(); break;
                case 1: constrainMany(); break;
                case 2: constrainClock(); break;
                case 3: close(); break;
                case 4: up(); break;
                case 5: down(); break;
                case 6: stopped(); break;
                case 7: free(); break;
                case 8: update(); break;
                case 9: relax(); break;
                case 10: tighten(); break;
                case 11: intersect(); break;
                case 12: relation(); break;
                case 13: extrapolate(); break;
                case 14: minimalGraph(); break;
                case 15: encoding(); break;
                case 16: decodeDamaged(); break;
                default: newZones(); break;
            }
        }
    }

private:
    Input& in;
    Matrix z, w;

    // Cells are stored row by row: the bound on xi - xj is at i * dim + j. In dimension 3, cell
    // (1, 2) is at index 5.
    const int32_t* m(const Matrix& x) const { return x.data(); }

    // The qualified name is needed because this member hides the namespace function of the same
    // name.
    Matrix randomZone() { return kelvo_fuzz::randomZone(in, dim, maxValue); }

    // Both signs are needed: a bound on x0 - xj is a negated lower bound, so xj >= 3 is written as
    // -3.
    encbound_t randomBound() { return in.bound(-maxValue, maxValue); }

    // Checks that result holds exactly the points expected says.
    template <class Expected>
    void expectPoints(const char* what, const Matrix& result, const Matrix& input, Expected expected) {
        // The comparison is an equality, so a point lost and a point gained both fail. Coordinates
        // are multiplied by grid.scale, which lets integers stand for fractions: at scale 2,
        // coordinate 3 means 1.5, a value that can tell a strict bound from the next weak one.
        for (const Point& p : grid.points)
            FUZZ_CHECK(pointIn(m(result), dim, p, grid.scale) == expected(p), what, dim, m(input), m(result));
    }

    // Checks that result holds at least the points required says.
    template <class Required>
    void expectSuperset(const char* what, const Matrix& result, const Matrix& input, Required required) {
        // Points of the result that are not required are ignored, so this catches only lost
        // points. It serves operations that may enlarge the zone, such as the convex union and
        // extrapolation.
        for (const Point& p : grid.points)
            if (required(p))
                FUZZ_CHECK(pointIn(m(result), dim, p, grid.scale), what, dim, m(input), m(result));
    }

    // Checks that no point satisfies expected (the operation found the zone empty).
    template <class Expected>
    void expectNoPoint(const char* what, const Matrix& input, Expected expected) {
        // This covers the grid points only; a wrongly emptied zone that holds no grid point goes
        // unnoticed.
        for (const Point& p : grid.points) FUZZ_CHECK(!expected(p), what, dim, m(input));
    }

    // The point checks cannot replace this one: a cell looser than the closure would make it
    // leaves the set of points unchanged, yet it breaks the operations that expect a closed zone
    // next.
    void expectClosed(const char* what, const Matrix& result, const Matrix& input) {
        FUZZ_CHECK(isClosedNonEmpty(m(result), dim), what, dim, m(input), m(result));
    }

    bool hasEmptyDiagonal(const Matrix& x) const {
        // A diagonal cell bounds xk - xk, which is 0, so any bound below "<= 0" cannot be met and
        // marks the zone as empty.
        for (uint32_t k = 0; k < dim; ++k)
            if (x[k * dim + k] < ENCB_LEQ_ZERO) return true;
        return false;
    }

    // A result that should be closed and hold exactly expected; an empty
    // result (ok false) should hold nothing and carry a negative diagonal
    // cell (cell (0, 0) at -1 when markAtOrigin). Continues with the result
    // when it is non-empty, else with the input.
    template <class Expected>
    void settle(const char* what, bool ok, Matrix& x, const Matrix& before, Expected expected,
                bool markAtOrigin) {
        if (ok) {
            expectClosed(what, x, before);
            expectPoints(what, x, before, expected);
        } else {
            expectNoPoint(what, before, expected);
            if (markAtOrigin)
                FUZZ_CHECK(x[0] == -1, "empty result without mark at (0, 0)", dim, m(before), m(x));
            else
                FUZZ_CHECK(hasEmptyDiagonal(x), "empty result without mark", dim, m(before), m(x));
            // An emptied matrix is no valid operand for the next step, so the run goes on from the
            // zone as it was.
            x = before;
        }
    }

    void constrainOne() {
        uint32_t i = in.clock(dim), j = in.clock(dim);
        // A constraint on the diagonal is avoided by taking the next clock, wrapping to 0: in
        // dimension 3, i = j = 2 becomes i = 2, j = 0. As dim is at least 2, the two always differ
        // afterwards.
        if (i == j) j = (i + 1) % dim;
        encbound_t b = randomBound();
        const Matrix before = z;
        bool ok = dbm_constrain1(z.data(), dim, i, j, b);
        settle("dbm_constrain1", ok, z, before, [&](const Point& p) {
            return pointIn(m(before), dim, p, grid.scale) && satisfies(b, p[i] - p[j], grid.scale);
        }, true);
    }

    // Three routes must agree with the same oracle: single constraints followed by one partial
    // closure, the array form, and the array form with a clock table.
    void constrainMany() {
        uint32_t n = 1 + in.below(4);
        uint32_t how = in.below(3);
        std::vector<constraint_t> cs;
        for (uint32_t c = 0; c < n; ++c) {
            uint32_t i = in.clock(dim), j = in.clock(dim);
            if (i == j) j = (i + 1) % dim;
            cs.push_back(constraint_make(i, j, randomBound()));
        }
        // For the indexed form the constraints name clocks through a
        // permutation of 1 .. dim - 1.
        std::vector<uint32_t> table(dim);
        // The table starts as the identity, so the oracle below can look up each clock through it
        // in all three forms.
        for (uint32_t k = 0; k < dim; ++k) table[k] = k;
        if (how == 2)
            for (uint32_t k = dim - 1; k > 1; --k) std::swap(table[k], table[1 + in.below(k)]);
        const Matrix before = z;
        bool ok;
        // A direct contradiction leaves -1 at (0, 0); one the closure finds
        // leaves the failing diagonal cell.
        const bool markAtOrigin = false;
        if (how == 0) {
            // dbm_constrain is given this set to record the clocks it touched, one bit per clock,
            // and dbm_closex closes over them once all constraints are in. One word is enough, as
            // dim is at most 6.
            uint32_t touched[1] = {0};
            ok = true;
            for (const constraint_t& c : cs)
                if (!dbm_constrain(z.data(), dim, c.i, c.j, c.bound, touched)) {
                    ok = false;
                    break;
                }
            if (ok) {
                ok = dbm_closex(z.data(), dim, touched);
            } else {
                z[0] = -1;  // dbm_constrain leaves no mark of its own
            }
        } else if (how == 1) {
            ok = dbm_constrainN(z.data(), dim, cs.data(), n);
        } else {
            ok = dbm_constrainIndexedN(z.data(), dim, table.data(), cs.data(), n);
        }
        settle("constraining with several constraints", ok, z, before, [&](const Point& p) {
            if (!pointIn(m(before), dim, p, grid.scale)) return false;
            for (const constraint_t& c : cs)
                if (!satisfies(c.bound, p[table[c.i]] - p[table[c.j]], grid.scale)) return false;
            return true;
        }, markAtOrigin);
    }

    void constrainClock() {
        uint32_t k = in.clock(dim, 1);
        int32_t v = in.range(0, maxValue);
        const Matrix before = z;
        bool ok = dbm_constrainClock(z.data(), dim, k, v);
        settle("dbm_constrainClock", ok, z, before, [&](const Point& p) {
            // The value is scaled to match the grid: at scale 2, v = 3 is compared with coordinate
            // 6.
            return pointIn(m(before), dim, p, grid.scale) && p[k] == v * grid.scale;
        }, true);
    }

    // Closure of a matrix with raw changes: a zone tightened without closure
    // (closed again by dbm_close, dbm_closex, dbm_close1 passes or
    // dbm_closeij), or an arbitrary matrix (dbm_close).
    void close() {
        uint32_t how = in.below(5);
        // The changes go into a copy, so z stays closed if this case returns early or the closure
        // finds the matrix empty.
        Matrix raw = z;
        uint32_t touched[1] = {0};
        uint32_t lastI = 0, lastJ = 0, changes = 0;
        if (how == 4) {
            for (uint32_t k = 0; k < dim * dim; ++k)
                raw[k] = in.flag() ? ENCB_INF : randomBound();
            // An arbitrary matrix still needs a neutral diagonal; a random negative cell there
            // would mark it as empty before the closure starts.
            for (uint32_t k = 0; k < dim; ++k) raw[k * dim + k] = ENCB_LEQ_ZERO;
        } else {
            // dbm_closeij repairs the effect of a single changed cell, so form 3 draws just one
            // constraint.
            uint32_t n = 1 + in.below(how == 3 ? 1 : 4);
            for (uint32_t c = 0; c < n; ++c) {
                uint32_t i = in.clock(dim), j = in.clock(dim);
                if (i == j) continue;
                encbound_t b = randomBound();
                // Only real tightenings are applied. Loosening a cell would leave the other cells
                // holding bounds derived from the old one, and the partial closures, which look
                // only at touched clocks, could not repair that.
                if (b >= raw[i * dim + j]) continue;
                raw[i * dim + j] = b;
                // Both ends of the changed cell are recorded, since new shorter paths run through
                // either: a change to cell (1, 3) sets bits 1 and 3, the value 10.
                touched[0] |= (1u << i) | (1u << j);
                lastI = i;
                lastJ = j;
                ++changes;
            }
        }
        if (how == 3) {
            // dbm_closeij: one tightened cell, consistent with its transpose.
            encbound_t back = raw[lastJ * dim + lastI];
            // A negative sum of a cell and its transpose is a contradiction: xi - xj <= 2 with xj
            // - xi <= -3 adds up to -1. This call gives no verdict on emptiness, so such input is
            // left out, as is a draw that changed nothing.
            if (changes != 1 || (back != ENCB_INF && encb_add(raw[lastI * dim + lastJ], back) < ENCB_LEQ_ZERO))
                return;
        }
        Matrix x = raw;
        bool ok = true, markAtOrigin = true;
        switch (how) {
            case 0:
            case 4: ok = dbm_close(x.data(), dim); break;
            case 1:
                ok = dbm_closex(x.data(), dim, touched);
                markAtOrigin = false;
                break;
            case 2:
                // Each touched clock gets its own pass, and the loop stops at the first one that
                // reports an empty zone, so that the mark it left is what settle() examines.
                for (uint32_t k = 0; k < dim && ok; ++k)
                    if (touched[0] & (1u << k)) ok = dbm_close1(x.data(), dim, k);
                break;
            default: dbm_closeij(x.data(), dim, lastI, lastJ); break;
        }
        const Matrix input = raw;
        settle("closure", ok, x, input, [&](const Point& p) { return pointIn(m(input), dim, p, grid.scale); },
               markAtOrigin);
        if (ok) {
            FUZZ_CHECK(dbm_isClosed(m(x), dim), "dbm_isClosed of a closed matrix", dim, m(x));
            // Form 4 can bring in a zone where clocks take negative values. This is why down(),
            // free() and extrapolate() test isValidRow0 before calls that need non-negative
            // clocks.
            z = x;
        }
    }

    void up() {
        const Matrix before = z;
        dbm_up(z.data(), dim);
        expectClosed("dbm_up", z, before);
        expectPoints("dbm_up", z, before, [&](const Point& p) { return inUp(m(before), dim, p, grid.scale); });
    }

    void down() {
        if (!isValidRow0(m(z), dim)) return;
        const Matrix before = z;
        // dbm_downFrom(j0) is the past when no clock below j0 has a lower
        // bound to drop, as the handle class calls it.
        uint32_t from = 1;
        if (in.flag())
            while (from < dim && z[from] > ENCB_LT_ZERO) ++from;
        if (from == dim) return;
        // Only a start at clock 1 covers all clocks, so only then can the plain dbm_down stand in
        // for dbm_downFrom.
        if (from == 1 && in.flag())
            dbm_down(z.data(), dim);
        else
            dbm_downFrom(z.data(), dim, from);
        expectClosed("dbm_downFrom", z, before);
        expectPoints("dbm_downFrom", z, before, [&](const Point& p) { return inDown(m(before), dim, p, grid.scale); });
    }

    // Delay and past with stopped clocks: at least every point the stopped
    // delay reaches; exactly the plain delay with no clock stopped.
    void stopped() {
        // The same choice is kept twice, as a vector for the oracle and as a bit set for the
        // library; the two must stay in step.
        std::vector<bool> stop(dim, false);
        uint32_t bits[1] = {0};
        bool any = false;
        for (uint32_t k = 1; k < dim; ++k)
            if (in.flag()) {
                stop[k] = true;
                bits[0] |= 1u << k;
                any = true;
            }
        const Matrix before = z;
        bool past = in.flag();
        if (past && !isValidRow0(m(z), dim)) return;
        // The direction leads from a result point back to the source zone, so it is opposite to
        // the operation: -1 undoes a delay, 1 undoes a step into the past.
        std::vector<int> dir = delayDirection(dim, past ? 1 : -1, &stop);
        if (past)
            dbm_down_stop(z.data(), dim, bits);
        else
            dbm_up_stop(z.data(), dim, bits);
        const char* what = past ? "dbm_down_stop" : "dbm_up_stop";
        expectClosed(what, z, before);
        auto reached = [&](const Point& p) {
            // Going back in time ends where a clock would drop below 0, so points with negative
            // coordinates do not count as reached by the past.
            return (!past || nonNegative(p)) && lineMeets(m(before), dim, p, dir, grid.scale, true);
        };
        if (any)
            expectSuperset(what, z, before, reached);
        else
            expectPoints(what, z, before, reached);
    }

    void free() {
        uint32_t how = in.below(5);
        uint32_t k = in.clock(dim, 1);
        // Giving a clock the lower bound xk >= 0 only frees it when it
        // could not be negative before: the operations that do so keep the
        // matrix closed on valid zones only.
        if ((how == 0 || how == 2 || how == 4) && !isValidRow0(m(z), dim)) return;
        const Matrix before = z;
        const int32_t* b = m(before);
        const int64_t s = grid.scale;
        switch (how) {
            case 0:
                dbm_freeClock(z.data(), dim, k);
                // The expected set drops every cell in row and column k and keeps the rest. This
                // is exact because the input is closed: whatever clock k implied between two other
                // clocks is already written in their own cell.
                expectPoints("dbm_freeClock", z, before, [&](const Point& p) {
                    return p[k] >= 0 && pointInKept(b, dim, p, s, [&](uint32_t i, uint32_t j) { return i != k && j != k; });
                });
                break;
            case 1:
                dbm_freeUp(z.data(), dim, k);
                // Row k holds the upper bounds on xk and on its differences to other clocks; only
                // these are dropped.
                expectPoints("dbm_freeUp", z, before, [&](const Point& p) {
                    return pointInKept(b, dim, p, s, [&](uint32_t i, uint32_t) { return i != k; });
                });
                break;
            case 2:
                dbm_freeDown(z.data(), dim, k);
                // Column k holds the lower bounds on xk. They are dropped, but xk >= 0 takes their
                // place.
                expectPoints("dbm_freeDown", z, before, [&](const Point& p) {
                    return p[k] >= 0 && pointInKept(b, dim, p, s, [&](uint32_t, uint32_t j) { return j != k; });
                });
                break;
            case 3:
                dbm_freeAllUp(z.data(), dim);
                FUZZ_CHECK(dbm_isFreedAllUp(m(z), dim), "dbm_isFreedAllUp after dbm_freeAllUp", dim, m(z));
                expectPoints("dbm_freeAllUp", z, before, [&](const Point& p) {
                    return pointInKept(b, dim, p, s, [](uint32_t i, uint32_t) { return i == 0; });
                });
                break;
            default: {
                // The test must run before the change, since it predicts the first cell that
                // dbm_freeAllDown will alter. It returns 0 when no cell will change.
                uint32_t first = dbm_testFreeAllDown(b, dim);
                dbm_freeAllDown(z.data(), dim);
                if (first == 0) {
                    FUZZ_CHECK(z == before, "dbm_testFreeAllDown: no change announced", dim, b, m(z));
                } else {
                    // The cell is packed with the row in the low 16 bits and the column in the
                    // high ones: 0x00020001 is cell (1, 2), index 5 in dimension 3. If nothing
                    // changed, the scan ends at dim * dim, which matches no cell, so the check
                    // fails.
                    uint32_t i = first & 0xFFFF, j = first >> 16;
                    uint32_t firstChanged = 0;
                    while (firstChanged < dim * dim && z[firstChanged] == before[firstChanged]) ++firstChanged;
                    FUZZ_CHECK(i * dim + j == firstChanged, "dbm_testFreeAllDown: wrong first cell", dim, b, m(z));
                }
                expectPoints("dbm_freeAllDown", z, before, [&](const Point& p) {
                    return nonNegative(p) && pointInKept(b, dim, p, s, [](uint32_t, uint32_t j) { return j == 0; });
                });
                break;
            }
        }
        expectClosed("free", z, before);
    }

    void update() {
        uint32_t how = in.below(4);
        uint32_t k = in.clock(dim, 1);
        uint32_t src = in.clock(dim, 1);
        // The ranges reach below what a reset may write, so refused resets are drawn as well as
        // allowed ones.
        int32_t v = how == 0 ? in.range(-2, maxValue) : in.range(-maxValue - 1, 2);
        const Matrix before = z;
        const int32_t* b = m(before);
        // The resets that write a value require that no clock becomes
        // negative. The target tests that first, as a careful caller does,
        // and skips a reset the test refuses; the test must refuse exactly
        // when the least value of the source clock plus v is below 0.
        if (how != 1) {
            // The written value is the value of this clock plus v: clock 0, which is always 0, for
            // a plain value, k itself for an increment, and src for a copy with offset. With a
            // least value of 3, v = -3 is allowed and v = -4 is refused.
            const uint32_t from = how == 0 ? 0 : how == 2 ? k : src;
            const bool allowed = dbm_updateKeepsNonNegative(b, dim, from, v) != 0;
            FUZZ_CHECK(allowed == (leastValue(b, from) + v >= 0), "dbm_updateKeepsNonNegative", dim, b);
            if (!allowed) return;
        }
        const int64_t s = grid.scale;
        // A reset forgets the old value of k, but the relations between the other clocks must
        // survive.
        auto others = [&](const Point& p) {
            return pointInKept(b, dim, p, s, [&](uint32_t i, uint32_t j) { return i != k && j != k; });
        };
        // A result point is traced back to where it came from by undoing the shift: at scale 2
        // with v = -2, coordinate 4 came from 4 + 4 = 8.
        auto shifted = [&](const Point& p) {
            Point q = p;
            q[k] -= v * s;
            return pointIn(b, dim, q, s);
        };
        switch (how) {
            case 0:
                dbm_updateValue(z.data(), dim, k, v);
                expectPoints("dbm_updateValue", z, before, [&](const Point& p) { return p[k] == v * s && others(p); });
                break;
            case 1:
                dbm_updateClock(z.data(), dim, k, src);
                expectPoints("dbm_updateClock", z, before, [&](const Point& p) {
                    // Copying a clock to itself must change nothing, so the old relations of k
                    // have to hold too, which the general case would ignore.
                    return k == src ? pointIn(b, dim, p, s) : p[k] == p[src] && others(p);
                });
                break;
            case 2:
                dbm_updateIncrement(z.data(), dim, k, v);
                expectPoints("dbm_updateIncrement", z, before, shifted);
                break;
            default:
                dbm_update(z.data(), dim, k, src, v);
                expectPoints("dbm_update", z, before, [&](const Point& p) {
                    // With k equal to src the reset is an increment by v, and the old bounds on k
                    // move along instead of being dropped.
                    return k == src ? shifted(p) : p[k] == p[src] + v * s && others(p);
                });
                break;
        }
        expectClosed("update", z, before);
        FUZZ_CHECK(!isValidRow0(b, dim) || isValidRow0(m(z), dim), "a reset let a clock be negative", dim, b, m(z));
    }

    void relax() {
        uint32_t how = in.below(3);
        uint32_t k = in.clock(dim);
        const Matrix before = z;
        // This turns a choice of cells into the expected set: chosen finite cells are read as weak
        // bounds and the others as they stand. The parameter is captured by copy because it ends
        // with this call, while the returned predicate is used afterwards.
        auto weakened = [&](auto chosen) {
            return [&, chosen](const Point& p) {
                return pointInCells(m(before), dim, p, grid.scale, [](uint32_t, uint32_t) { return true; },
                                    [&](uint32_t i, uint32_t j, encbound_t c) {
                                        return c != ENCB_INF && chosen(i, j) ? encb_weak(c) : c;
                                    });
            };
        };
        if (how == 0) {
            dbm_relaxUpClock(z.data(), dim, k);
            expectPoints("dbm_relaxUpClock", z, before, weakened([&](uint32_t i, uint32_t) { return i == k; }));
        } else if (how == 1) {
            dbm_relaxDownClock(z.data(), dim, k);
            expectPoints("dbm_relaxDownClock", z, before, weakened([&](uint32_t, uint32_t j) { return j == k; }));
        } else {
            dbm_relaxAll(z.data(), dim);
            expectPoints("dbm_relaxAll", z, before, weakened([](uint32_t, uint32_t) { return true; }));
        }
        expectClosed("relaxation", z, before);
    }

    void tighten() {
        bool upper = in.flag();
        const Matrix before = z;
        bool ok = upper ? dbm_tightenUp(z.data(), dim) : dbm_tightenDown(z.data(), dim);
        // Making bounds strict can empty a zone: x1 <= 3 with x1 >= 3 has no point left once the
        // upper bound becomes x1 < 3. The upper bounds are the cells (i, 0), the lower bounds the
        // cells (0, j).
        settle(upper ? "dbm_tightenUp" : "dbm_tightenDown", ok, z, before, [&](const Point& p) {
            return pointInCells(m(before), dim, p, grid.scale, [](uint32_t, uint32_t) { return true; },
                                [&](uint32_t i, uint32_t j, encbound_t c) {
                                    bool chosen = upper ? (j == 0 && i != 0) : (i == 0 && j != 0);
                                    return c != ENCB_INF && chosen ? encb_strict(c) : c;
                                });
        }, false);
    }

    void intersect() {
        uint32_t how = in.below(3);
        const Matrix before = z;
        const int64_t s = grid.scale;
        if (how == 0) {
            // The test has to run before dbm_intersection overwrites z. Its answer must match
            // exactly; a cautious yes for zones that do not meet would fail.
            bool meets = dbm_haveIntersection(m(z), m(w), dim);
            bool ok = dbm_intersection(z.data(), m(w), dim);
            FUZZ_CHECK(meets == ok, "dbm_haveIntersection disagrees with dbm_intersection", dim, m(before), m(w));
            settle("dbm_intersection", ok, z, before, [&](const Point& p) {
                return pointIn(m(before), dim, p, s) && pointIn(m(w), dim, p, s);
            }, false);
        } else if (how == 1) {
            // The result goes into its own matrix and is only checked; z carries on unchanged.
            Matrix x(dim * dim);
            bool ok = dbm_relaxedIntersection(x.data(), m(z), m(w), dim);
            // Both operands are weakened before they are intersected, so x1 < 3 and x1 >= 3 do
            // meet here, at 3.
            auto weak = [&](const Matrix& a, const Point& p) {
                return pointInCells(m(a), dim, p, s, [](uint32_t, uint32_t) { return true; },
                                    [](uint32_t, uint32_t, encbound_t c) { return c == ENCB_INF ? c : encb_weak(c); });
            };
            Matrix input = z;
            settle("dbm_relaxedIntersection", ok, x, input, [&](const Point& p) { return weak(z, p) && weak(w, p); },
                   false);
        } else {
            // The union of two zones need not be convex, so extra points are accepted: a hull of
            // [0, 1] and [3, 4] contains 2 as well.
            dbm_convexUnion(z.data(), m(w), dim);
            expectClosed("dbm_convexUnion", z, before);
            expectSuperset("dbm_convexUnion", z, before, [&](const Point& p) {
                return pointIn(m(before), dim, p, s) || pointIn(m(w), dim, p, s);
            });
        }
    }

    // Whether a includes b on the grid; complete when every point of b is in
    // the box and the grid is enumerated.
    bool includesOnGrid(const Matrix& a, const Matrix& b) const {
        for (const Point& p : grid.points)
            if (pointIn(m(b), dim, p, grid.scale) && !pointIn(m(a), dim, p, grid.scale)) return false;
        return true;
    }

    bool gridIsComplete(const Matrix& x) const {
        double count = 1;
        // A full grid has (hi - lo) * scale + 1 values for each clock but clock 0: from 0 to 4 at
        // scale 2 in dimension 3, that is 9 * 9 = 81 points. Any other number of points means the
        // box was not enumerated in full.
        for (uint32_t k = 1; k < dim; ++k) count *= (double)((grid.hi - grid.lo) * grid.scale + 1);
        return count == (double)grid.points.size() && isValidRow0(m(x), dim) && boundedBy(m(x), dim, grid.hi);
    }

    void relation() {
        int r = dbm_relation(m(z), m(w), dim);
        bool zInW = includesOnGrid(w, z), wInZ = includesOnGrid(z, w);
        // A claimed inclusion is refuted by one grid point, whatever the grid.
        FUZZ_CHECK(!(r & REL_SUBSET) || zInW, "dbm_relation: subset with a point outside", dim, m(z), m(w));
        FUZZ_CHECK(!(r & REL_SUPERSET) || wInZ, "dbm_relation: superset with a point outside", dim, m(z), m(w));
        // A missed inclusion can be judged only when the grid covers the included zone, so z is
        // tested here and w for the reverse direction.
        if (gridIsComplete(z))
            FUZZ_CHECK((r & REL_SUBSET) || !zInW, "dbm_relation: subset missed", dim, m(z), m(w));
        if (gridIsComplete(w))
            FUZZ_CHECK((r & REL_SUPERSET) || !wInZ, "dbm_relation: superset missed", dim, m(z), m(w));
        FUZZ_CHECK(dbm_isSubsetEq(m(z), m(w), dim) == ((r & REL_SUBSET) != 0), "dbm_isSubsetEq", dim, m(z), m(w));
        Matrix copy = z;
        FUZZ_CHECK(dbm_relation(m(z), m(copy), dim) == REL_EQUAL, "dbm_relation of a copy", dim, m(z));

        // Point inclusion: integer points, and real points on halves.
        std::vector<int32_t> ip(dim, 0);
        std::vector<double> rp(dim, 0.0);
        Point ipScaled(dim, 0), rpScaled(dim, 0);
        for (uint32_t k = 1; k < dim; ++k) {
            ip[k] = in.range(0, maxValue + 1);
            ipScaled[k] = ip[k];
            // The real point is drawn in half units, so the oracle gets an exact integer at scale
            // 2 while the library gets the double: 5 becomes 2.5. Values go past maxValue to reach
            // points outside the largest bounds.
            rpScaled[k] = in.range(0, 2 * maxValue + 2);
            rp[k] = (double)rpScaled[k] / 2;
        }
        FUZZ_CHECK(dbm_isPointIncluded(ip.data(), m(z), dim) == pointIn(m(z), dim, ipScaled, 1),
                   "dbm_isPointIncluded", dim, m(z));
        FUZZ_CHECK(dbm_isRealPointIncluded(rp.data(), m(z), dim) == pointIn(m(z), dim, rpScaled, 2),
                   "dbm_isRealPointIncluded", dim, m(z));
    }

    void extrapolate() {
        if (!isValidRow0(m(z), dim)) return;
        uint32_t how = in.below(4);
        // Bounds larger than every value of the zone leave it as it is.
        int32_t largest = 0;
        for (int32_t c : z)
            if (c != ENCB_INF) largest = std::max(largest, std::abs(encb_value(c)));
        bool large = in.below(4) == 0;
        std::vector<int32_t> lower(dim, 0), upper(dim, 0);
        for (uint32_t k = 1; k < dim; ++k) {
            if (large) {
                lower[k] = largest + 1 + (int32_t)in.below(2);
                upper[k] = largest + 1 + (int32_t)in.below(2);
            } else {
                uint8_t c = in.byte();
                // One byte supplies both bounds through its two lowest base-8 digits. Digit 0
                // means no bound and 1 to 7 give -1 to 5: byte 29 has the digits 5 and 3, so lower
                // is 3 and upper is 1.
                lower[k] = c % 8 == 0 ? BOUND_NONE : (int32_t)(c % 8) - 2;
                upper[k] = (c / 8) % 8 == 0 ? BOUND_NONE : (int32_t)((c / 8) % 8) - 2;
            }
        }
        const Matrix before = z;
        switch (how) {
            case 0: dbm_extrapolateMaxBounds(z.data(), dim, lower.data()); break;
            case 1: dbm_diagonalExtrapolateMaxBounds(z.data(), dim, lower.data()); break;
            case 2: dbm_extrapolateLUBounds(z.data(), dim, lower.data(), upper.data()); break;
            default: dbm_diagonalExtrapolateLUBounds(z.data(), dim, lower.data(), upper.data()); break;
        }
        expectClosed("extrapolation", z, before);
        FUZZ_CHECK(isValidRow0(m(z), dim), "extrapolation: a clock can be negative", dim, m(before), m(z));
        // Extrapolation may only enlarge a zone, so every point of the input must still be there.
        expectSuperset("extrapolation", z, before, [&](const Point& p) { return pointIn(m(before), dim, p, grid.scale); });
        if (large) FUZZ_CHECK(z == before, "extrapolation with large bounds changed the zone", dim, m(before), m(z));
    }

    // The minimal graph: closing its cells alone gives back the zone, no
    // cell can be left out, and without the trivial lower bounds it gives
    // the zone back once clocks are known to be non-negative.
    void minimalGraph() {
        const uint32_t words = (dim * dim + 31) / 32;
        // The words start with all bits set, so a bit the analysis fails to clear shows up in the
        // count or beyond the matrix.
        uint32_t bits[2] = {0xFFFFFFFFu, 0xFFFFFFFFu};
        uint32_t count = dbm_analyzeForMinDBM(m(z), dim, bits);
        // Cell c is bit c % 32 of word c / 32. In dimension 6, cell (5, 2) is index 32, the first
        // bit of the second word.
        auto has = [&](uint32_t c) { return (bits[c / 32] >> (c % 32)) & 1u; };
        uint32_t set = 0;
        for (uint32_t c = 0; c < 32 * words; ++c) set += has(c);
        FUZZ_CHECK(set == count, "dbm_analyzeForMinDBM: count differs from the bits", dim, m(z));
        for (uint32_t c = dim * dim; c < 32 * words; ++c)
            FUZZ_CHECK(!has(c), "dbm_analyzeForMinDBM: bit beyond the matrix", dim, m(z));
        auto graphOnly = [&](bool nonNegativeBase) {
            Matrix g(dim * dim, ENCB_INF);
            for (uint32_t k = 0; k < dim; ++k) {
                g[k * dim + k] = ENCB_LEQ_ZERO;
                // g[k] is cell (0, k), so this gives each clock the lower bound 0. The kept cells
                // are copied in afterwards and replace it where the graph has a bound of its own.
                if (nonNegativeBase) g[k] = ENCB_LEQ_ZERO;
            }
            for (uint32_t c = 0; c < dim * dim; ++c)
                if (has(c)) g[c] = z[c];
            return g;
        };
        Matrix g = graphOnly(false);
        expectPoints("minimal graph", g, z, [&](const Point& p) { return pointIn(m(z), dim, p, grid.scale); });
        FUZZ_CHECK(dbm_close(g.data(), dim) && g == z, "minimal graph does not close back", dim, m(z), m(g));
        for (uint32_t c = 0; c < dim * dim; ++c) {
            // Dimension 2 always keeps cell (0, 1), even when it is infinite.
            if (!has(c) || (dim == 2 && c == 1)) continue;
            Matrix h = graphOnly(false);
            h[c] = ENCB_INF;
            // Without one cell the graph must close to a different matrix; getting z back would
            // mean the other cells already imply it. Dropping a bound cannot empty the zone, so
            // the closure must succeed.
            FUZZ_CHECK(dbm_close(h.data(), dim) && h != z, "minimal graph has a redundant cell", dim, m(z), m(h));
        }
        // This edits the bits in place, and both lambdas read them by reference, so the graph
        // built below is the cleaned one. It therefore has to come after the checks of the full
        // graph.
        uint32_t cleaned = dbm_cleanBitMatrix(m(z), dim, bits, count);
        set = 0;
        for (uint32_t c = 0; c < 32 * words; ++c) set += has(c);
        FUZZ_CHECK(set == cleaned, "dbm_cleanBitMatrix: count differs from the bits", dim, m(z));
        if (isValidRow0(m(z), dim)) {
            Matrix h = graphOnly(true);
            FUZZ_CHECK(dbm_close(h.data(), dim) && h == z, "cleaned graph does not close back", dim, m(z), m(h));
        }
    }

    // Encoding and decoding give the zone back, with the size and dimension
    // the header announces; the words before the offset stay untouched.
    void encoding() {
        uint32_t how = in.below(3);
        bool minimize = in.flag(), try16 = in.flag();
        uint32_t offset = in.below(3);
        // Scaled up, the zone's values reach the limit of the 16-bit forms
        // (a positive factor keeps a closed DBM closed).
        static const int32_t factors[] = {1, 1, 1, 4096, 8191, 8192, 16383, 16384, 1 << 20};
        const int32_t factor = factors[in.below(9)];
        const Matrix saved = z;
        for (int32_t& c : z)
            if (c != ENCB_INF && c != ENCB_LEQ_ZERO) c = encb_make(encb_value(c) * factor, encb_isStrict(c));
        Words out;
        int32_t* enc;
        if (how == 2) {
            uint32_t bits[2] = {0, 0};
            uint32_t count = dbm_analyzeForMinDBM(m(z), dim, bits);
            enc = dbm_writeAnalyzedDBM(m(z), dim, bits, count, try16, out.get(), offset);
        } else {
            enc = dbm_writeToMinDBMWithOffset(m(z), dim, minimize, try16, out.get(), offset);
        }
        FUZZ_CHECK(enc == out.words.data() && out.calls == 1, "encoder: one allocation", dim, m(z));
        const uint32_t size = (uint32_t)out.words.size();
        for (uint32_t k = 0; k < offset; ++k)
            FUZZ_CHECK(enc[k] == (int32_t)0xA5A5A5A5u, "encoder wrote before the offset", dim, m(z));
        FUZZ_CHECK(dbm_getDimOfMinDBM(enc, offset) == dim, "encoded dimension", dim, m(z));
        // The announced size leaves out the offset, while the buffer includes it.
        FUZZ_CHECK(dbm_getSizeOfMinDBM(enc, offset) == size - offset, "encoded size", dim, m(z));
        Matrix back(dim * dim, 0);
        FUZZ_CHECK(dbm_readFromMinDBM(back.data(), dim, enc, offset) && back == z, "decoding gives another zone",
                   dim, m(z), m(back));
        // The matrix is large enough for dim + 1, so a decoder that wrongly accepts the encoding
        // still writes within it and the check can report it.
        Matrix other((dim + 1) * (dim + 1), 0);
        FUZZ_CHECK(!dbm_readFromMinDBM(other.data(), dim + 1, enc, offset), "decoding into another dimension",
                   dim, m(z));
        // The scaled values were only for the encoder; later operations need bounds that fit the
        // grid again.
        z = saved;
    }

    // A damaged encoding: the decoder must reject it or give a closed zone
    // (a copy form is taken as it stands), reading only the words the header
    // announces and writing only the matrix.
    void decodeDamaged() {
        Words out;
        std::vector<int32_t> enc;
        if (in.flag()) {
            dbm_writeToMinDBMWithOffset(m(z), dim, in.flag(), in.flag(), out.get(), 0);
            enc = out.words;
            uint32_t n = 1 + in.below(3);
            for (uint32_t c = 0; c < n; ++c) {
                uint32_t at = in.below((uint32_t)enc.size());
                uint32_t how = in.below(3);
                if (how == 0)
                    enc[at] ^= 1u << in.below(32);
                else if (how == 1)
                    enc[at] = (int32_t)in.word();
                else
                    enc[at] = (int32_t)((uint32_t)enc[at] + (uint32_t)in.range(-2, 2));
            }
        } else {
            uint32_t header = in.word();
            // Only the low 16 bits are narrowed, to a value from 1 to 7; the upper half, with the
            // form bits read below, stays as drawn.
            header = (header & ~0xFFFFu) | (1 + in.below(7));
            enc.push_back((int32_t)header);
            enc.push_back((int32_t)in.word());
        }
        // Size and dimension are queried before the full buffer exists, so at least two words are
        // provided for them.
        enc.resize(std::max<size_t>(enc.size(), 2), 0);
        uint32_t size = dbm_getSizeOfMinDBM(enc.data(), 0);
        uint32_t d = dbm_getDimOfMinDBM(enc.data(), 0);
        // Large announced values are skipped to keep the allocations small: at most 256 cells and
        // 4096 words.
        if (d > 16 || size > 4096) return;
        Matrix x(std::max<uint32_t>(d * d, 1), 0);
        if (size == 0) {
            FUZZ_CHECK(!dbm_readFromMinDBM(x.data(), d, enc.data(), 0), "decoder took a header of no size", d);
            return;
        }
        // Exactly the announced words, so that reading beyond them is caught.
        std::vector<int32_t> exact(size);
        // A longer announced size is filled up from the input, and a shorter one cuts the encoding
        // off.
        for (uint32_t k = 0; k < size; ++k) exact[k] = k < enc.size() ? enc[k] : (int32_t)in.word();
        uint32_t form = ((uint32_t)exact[0] >> 16) & 7;
        // The decoder call has to stay first in this condition: it is under test for every form,
        // while only graph forms must yield a closed zone.
        if (dbm_readFromMinDBM(x.data(), d, exact.data(), 0) && form >= MINDBM_FORM_BITMATRIX32 && d >= 2)
            FUZZ_CHECK(isClosedNonEmpty(m(x), d), "decoded graph form is not a closed zone", d, m(x));
    }

    void newZones() {
        switch (in.below(3)) {
            case 0: w = randomZone(); break;
            // The swap turns the result of earlier operations into the second operand; the copy
            // below gives the two-zone operations equal operands.
            case 1: std::swap(z, w); break;
            default: w = z; break;
        }
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The input object must outlive the fuzz object, which keeps a reference to it. Both are built
    // anew for each call, so no zone carries over from one input to the next.
    Input in(data, size);
    DbmFuzz(in).run();
    return 0;
}
