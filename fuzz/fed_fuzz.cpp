// Fuzz target for the class layer: sequences of dbm::fed_t operations.
//
// The input decodes into a dimension (2 to 6), a largest bound value, four
// federation handles that share records with one another, and a sequence of
// operations on them. After each step:
//  - the changed handle holds exactly the points the operation should give,
//    decided by the point oracle (fuzz_oracle.h) from the DBMs it held before
//    (at least those points where the operation only promises a superset);
//  - the other handles hold the very same DBMs as before; after an operation
//    that works on a shared record in place (reductions, interning) the
//    handles sharing it hold the same points;
//  - every record passes its invariant checker and size is the list length.
#include <algorithm>
#include <cstdint>
#include <vector>

#include "dbm/closure.h"
#include "dbm/constraints.h"
#include "dbm/dbm_t.h"
#include "dbm/fed/fed.h"
#include "dbm/update.h"
#include "fuzz_input.h"
#include "fuzz_oracle.h"

namespace {

using namespace kelvo_fuzz;
using dbm::dbm_t;
using dbm::fdbm_t;
using dbm::fed_t;

constexpr int kMaxSteps = 24;
constexpr uint32_t kHandles = 4;
// DBMs per federation at most: a handle with more (subtractions can produce
// many) gets a fresh federation, so that the checks stay cheap.
constexpr uint32_t kMaxDBMs = 12;

using Zones = std::vector<Matrix>;

// What the other handles may see after an operation on one of them.
enum class Others {
    unchanged,          // the same DBMs in the same order
    samePointsIfShared  // holders of the target's record keep their points
};

// The base Space is built from the input first, so dim, maxValue and the point grid are fixed
// before the first handle is made. Each step then runs in three stages: snapshot every handle,
// apply one operation whose own method compares the target with the snapshot, and check the
// remaining handles. The expectations read the snapshots in before and not the live handles,
// because an operation may change its target, empty its argument, or have both be the same handle.
class FedFuzz : Space {
public:
    // All handles exist as empty federations before the second loop fills them. A handle copies
    // only from a lower index, so its source is already filled, and handle 0 always gets a
    // federation of its own.
    explicit FedFuzz(Input& in) : Space(in), in(in) {
        for (uint32_t k = 0; k < kHandles; ++k) h.emplace_back(dim);
        for (uint32_t k = 0; k < kHandles; ++k) {
            if (k > 0 && in.flag())
                h[k] = h[in.below(k)];
            else
                h[k] = randomFed();
        }
    }

    // The loop ends at kMaxSteps or when the input runs out, whichever comes first. Here a is the
    // target and b the argument; they may be equal, so each operation has to cope with a
    // federation combined with itself.
    void run() {
        for (int step = 0; step < kMaxSteps && !in.done(); ++step) {
            uint32_t a = in.below(kHandles), b = in.below(kHandles);
            // All four snapshots come before the operation, since an operation on one handle could
            // wrongly show through another that shares its record.
            for (uint32_t k = 0; k < kHandles; ++k) before[k] = zonesOf(h[k]);
            // Sharing has to be noted now: the operation may give the target a record of its own,
            // and comparing the records afterwards would no longer tell who shared with it.
            for (uint32_t k = 0; k < kHandles; ++k) records[k] = h[k].ifed();
            Others others = Others::unchanged;
            // kHandles is one past the last index, so it matches no handle in checkOthers unless
            // unite stores the emptied one here.
            uint32_t moved = kHandles;  // a handle an operation empties
            switch (in.below(14)) {
                case 0: share(a, b); break;
                case 1: h[a] = randomFed(); break;
                case 2: unite(a, b, moved); break;
                case 3: convexUnion(a, b); break;
                case 4: constrain(a); break;
                case 5: delay(a); break;
                case 6: freeOrUpdate(a); break;
                case 7: relaxOrTighten(a); break;
                case 8: extrapolate(a); break;
                case 9: others = Others::samePointsIfShared; intern(a); break;
                case 10: subtract(a, b); break;
                case 11: intersectOrPredt(a, b); break;
                case 12: others = Others::samePointsIfShared; reduce(a); break;
                default: relation(a, b); break;
            }
            // This must come before the loop below, which may replace an oversized handle by a
            // random federation; a replaced handle would no longer match its snapshot.
            checkOthers(a, moved, others);
            for (uint32_t k = 0; k < kHandles; ++k) {
                FUZZ_CHECK(h[k].OK(true), "fed_t::OK", dim);
                uint32_t n = 0;
                for (auto it = h[k].begin(); it != h[k].end(); ++it) ++n;
                FUZZ_CHECK(n == h[k].size(), "size differs from the list length", dim);
                // The replacement needs no snapshot update, because the next step takes new ones
                // before it does anything.
                if (h[k].size() > kMaxDBMs) h[k] = randomFed();
            }
        }
    }

private:
    Input& in;
    std::vector<fed_t> h;
    // Deep copies of the matrices, so they stay usable when an operation changes or releases the
    // records they came from. They are refilled at each step and not modified within it.
    Zones before[kHandles];
    // Used only to compare identities, never followed, so a record that has gone away during the
    // operation does no harm here.
    const dbm::ifed_t* records[kHandles];

    static const int32_t* m(const Matrix& x) { return x.data(); }

    // Copies the dim * dim cells of each DBM, 9 for dimension 3, in list order. Empty DBMs are
    // left out, so two lists that differ only in empty DBMs compare as equal.
    Zones zonesOf(const fed_t& f) const {
        Zones zs;
        for (const dbm_t& d : f)
            if (!d.isEmpty()) zs.emplace_back(d(), d() + dim * dim);
        return zs;
    }

    // Membership in a union: one zone holding the point is enough, and an empty list holds no
    // point. Points are in units of 1 / grid.scale, which is why the scale goes along.
    bool inZones(const Zones& zs, const Point& p) const {
        for (const Matrix& z : zs)
            if (pointIn(m(z), dim, p, grid.scale)) return true;
        return false;
    }

    // The pointers lead into the given zones and are valid only while those vectors stay alive and
    // unchanged. Callers pass entries of before, which last through the step.
    static std::vector<const int32_t*> pointers(const Zones& zs) {
        std::vector<const int32_t*> v;
        for (const Matrix& z : zs) v.push_back(z.data());
        return v;
    }

    // Whether the grid holds every point of the zones: it is enumerated and
    // they lie in its box, so that a difference between two federations
    // shows on it.
    bool completeFor(const Zones& zs) const {
        // The size a full grid would have, with clock 0 left out because it is the reference. With
        // lo 0, hi 3 and scale 2 each clock takes 7 values, so dimension 3 needs 49 points. Any
        // other number of points means that the grid is not the full enumeration.
        double count = 1;
        for (uint32_t k = 1; k < dim; ++k) count *= (double)((grid.hi - grid.lo) * grid.scale + 1);
        if (count != (double)grid.points.size()) return false;
        for (const Matrix& z : zs)
            if (!isValidRow0(m(z), dim) || !boundedBy(m(z), dim, grid.hi)) return false;
        return true;
    }

    // Guards the operations that are tried only on zones without negative clocks: down,
    // extrapolation, predt and subtractDown. An empty list passes.
    bool allValid(const Zones& zs) const {
        for (const Matrix& z : zs)
            if (!isValidRow0(m(z), dim)) return false;
        return true;
    }

    // The qualified name is needed: inside the class a plain randomZone would find this member and
    // not the namespace function.
    Matrix randomZone() { return kelvo_fuzz::randomZone(in, dim, maxValue); }

    // Starts from the initial zone, the zero zone, one random zone or nothing, then adds up to
    // three random zones, either as an allocated fdbm_t or through |=. The result stays well below
    // kMaxDBMs, so a replacement made in run does not itself need replacing.
    fed_t randomFed() {
        fed_t f(dim);
        switch (in.below(4)) {
            case 0: f.setInit(); break;
            case 1: f.setZero(); break;
            case 2: {
                Matrix z = randomZone();
                f = fed_t(z.data(), dim);
                break;
            }
            default: break;
        }
        uint32_t n = in.below(4);
        for (uint32_t k = 0; k < n; ++k) {
            Matrix z = randomZone();
            if (in.flag())
                f.append(fdbm_t::create(dbm_t(z.data(), dim), nullptr));
            else
                f |= z.data();
        }
        return f;
    }

    // The target holds exactly (or, with superset, at least) the points
    // expected says.
    template <class Expected>
    void expectPoints(const char* what, uint32_t a, Expected expected, bool superset = false) {
        Zones now = zonesOf(h[a]);
        for (const Point& p : grid.points) {
            bool want = expected(p), got = inZones(now, p);
            // With superset only a wanted point that is missing fails; extra points pass. Without
            // it both directions must agree.
            FUZZ_CHECK(superset ? (!want || got) : want == got, what, dim);
        }
    }

    // The target holds every point of lower and only points of upper.
    template <class Lower, class Upper>
    void expectBetween(const char* what, uint32_t a, Lower lower, Upper upper) {
        // For operations whose exact result is left open. The check is two implications per point:
        // lower implies held, and held implies upper.
        Zones now = zonesOf(h[a]);
        for (const Point& p : grid.points) {
            bool got = inZones(now, p);
            FUZZ_CHECK((!lower(p) || got) && (!got || upper(p)), what, dim);
        }
    }

    void expectUnchangedPoints(const char* what, uint32_t a) {
        expectPoints(what, a, [&](const Point& p) { return inZones(before[a], p); });
    }

    // The target is skipped because the operation's own method has judged it. A handle named by
    // moved must be empty; the rest are held to their snapshots.
    void checkOthers(uint32_t a, uint32_t moved, Others others) {
        for (uint32_t k = 0; k < kHandles; ++k) {
            if (k == a) continue;
            if (k == moved) {
                FUZZ_CHECK(h[k].isEmpty(), "a moved federation is not empty", dim);
                continue;
            }
            // The looser check applies only to handles that had the target's record when the step
            // began. A handle with another record must still show identical matrices, even after a
            // reduction.
            if (others == Others::samePointsIfShared && records[k] == records[a]) {
                Zones now = zonesOf(h[k]);
                for (const Point& p : grid.points)
                    FUZZ_CHECK(inZones(now, p) == inZones(before[k], p), "a sharer saw its points change", dim);
            } else {
                // Compares the matrices cell by cell and in order, so a mere reordering or a
                // different split of the same points fails too.
                FUZZ_CHECK(zonesOf(h[k]) == before[k], "another holder saw a change", dim);
            }
        }
    }

    void share(uint32_t a, uint32_t b) {
        h[a] = h[b];
        // Self-assignment is exempt from isShared, since a handle that is the only holder of its
        // record remains so.
        FUZZ_CHECK(h[a].ifed() == h[b].ifed() && (a == b || h[a].isShared()), "copy does not share", dim);
        expectPoints("copy", a, [&](const Point& p) { return inZones(before[b], p); });
    }

    // Unions: |= keeps the handle's argument; unionWith and the appends move
    // the argument's DBMs and leave it empty.
    void unite(uint32_t a, uint32_t b, uint32_t& moved) {
        uint32_t how = in.below(6);
        // The four moving forms are replaced by |= when both handles are the same, so moved never
        // names the target.
        if (how >= 2 && a == b) how = 0;
        // Taken from the snapshot because a moving form leaves h[b] empty before the expectation
        // is evaluated. It is a copy because case 1 puts its own zone in its place.
        Zones other = before[b];
        switch (how) {
            case 0: h[a] |= h[b]; break;
            case 1: {
                Matrix z = randomZone();
                h[a] |= dbm_t(z.data(), dim);
                other = {z};
                break;
            }
            case 2: h[a].unionWith(h[b]); break;
            case 3: h[a].appendBegin(h[b]); break;
            case 4: h[a].appendEnd(h[b]); break;
            default: h[a].append(h[b]); break;
        }
        // Makes checkOthers demand that b is empty. Other handles that shared b's record are still
        // compared strictly, so the move must not empty them as well.
        if (how >= 2) moved = b;
        expectPoints("union", a, [&](const Point& p) { return inZones(before[a], p) || inZones(other, p); });
    }

    // Convex unions: one DBM holding at least every point of both.
    void convexUnion(uint32_t a, uint32_t b) {
        // convexHull works on the target alone, while += also takes in b; the expectation below
        // adds b's points only for the second form.
        bool hull = in.flag();
        if (hull)
            h[a].convexHull();
        else
            h[a] += h[b];
        // Zero DBMs are allowed, for a union of nothing.
        FUZZ_CHECK(h[a].size() <= 1, "convex union of more than one DBM", dim);
        expectPoints("convex union", a, [&](const Point& p) {
            return inZones(before[a], p) || (!hull && inZones(before[b], p));
        }, true);
    }

    // Covers the three overloads: a single difference bound, a clock equal to a value, and an
    // array of one to three bounds that must all hold together.
    void constrain(uint32_t a) {
        uint32_t how = in.below(3);
        std::vector<constraint_t> cs;
        uint32_t n = how == 2 ? 1 + in.below(3) : 1;
        for (uint32_t c = 0; c < n; ++c) {
            uint32_t i = in.clock(dim), j = in.clock(dim);
            // A difference of a clock with itself is avoided by moving j to the next clock,
            // wrapping to the reference: in dimension 4, i = j = 3 gives j = 0. As dim is at least
            // 2, j then always differs from i.
            if (i == j) j = (i + 1) % dim;
            cs.push_back(constraint_make(i, j, in.bound(-maxValue, maxValue)));
        }
        uint32_t x = in.clock(dim, 1);
        int32_t v = in.range(0, maxValue);
        bool ok;
        if (how == 0)
            ok = h[a].constrain(cs[0].i, cs[0].j, cs[0].bound);
        else if (how == 1)
            ok = h[a].constrain(x, v);
        else
            ok = h[a].constrain(cs.data(), n);
        // The returned flag has to say whether any points are left, also when the target was empty
        // from the start.
        FUZZ_CHECK(ok == !h[a].isEmpty(), "constrain: result and emptiness disagree", dim);
        expectPoints("constrain", a, [&](const Point& p) {
            if (!inZones(before[a], p)) return false;
            // Grid coordinates are scaled and v is not: with scale 2, the value 3 is matched by
            // the coordinate 6.
            if (how == 1) return p[x] == v * grid.scale;
            for (const constraint_t& c : cs)
                if (!satisfies(c.bound, p[c.i] - p[c.j], grid.scale)) return false;
            return true;
        });
    }

    void delay(uint32_t a) {
        uint32_t how = in.below(3);
        // down is tried only on zones without negative clocks; otherwise the step turns into up.
        if (how == 1 && !allValid(before[a])) how = 0;
        const int64_t s = grid.scale;
        if (how == 0) {
            h[a].up();
            expectPoints("up", a, [&](const Point& p) {
                for (const Matrix& z : before[a])
                    if (inUp(m(z), dim, p, s)) return true;
                return false;
            });
        } else if (how == 1) {
            h[a].down();
            expectPoints("down", a, [&](const Point& p) {
                for (const Matrix& z : before[a])
                    if (inDown(m(z), dim, p, s)) return true;
                return false;
            });
        } else {
            std::vector<bool> stop(dim, false);
            // The same set of stopped clocks in two forms: stop for the oracle, bits for the
            // library. Bit k stands for clock k, so stopping clocks 1 and 3 gives 2 + 8 = 10. One
            // word is enough because dim is at most 6.
            uint32_t bits[1] = {0};
            for (uint32_t k = 1; k < dim; ++k)
                if (in.flag()) {
                    stop[k] = true;
                    bits[0] |= 1u << k;
                }
            std::vector<int> dir = delayDirection(dim, -1, &stop);
            h[a].upStop(bits);
            // Only a lower limit is checked: every point reachable from some zone with the stopped
            // clocks held must be there, and further points are accepted.
            expectPoints("upStop", a, [&](const Point& p) {
                for (const Matrix& z : before[a])
                    if (lineMeets(m(z), dim, p, dir, s, true)) return true;
                return false;
            }, true);
        }
    }

    // Each expectation describes one zone before the operation, and any extends it to the whole
    // federation. The frees are expressed by which cells of the matrix still bind the point. k and
    // src are never the reference clock.
    void freeOrUpdate(uint32_t a) {
        uint32_t how = in.below(8);
        uint32_t k = in.clock(dim, 1), src = in.clock(dim, 1);
        int32_t v = in.range(-maxValue - 1, maxValue);
        const int64_t s = grid.scale;
        // Ignores every cell in row k or column k, so the point's value for clock k no longer
        // matters. This describes the zone with clock k projected away, which relies on the matrix
        // being closed: its other cells already carry what followed through k.
        auto without = [&](const Matrix& z, const Point& p) {
            return pointInKept(m(z), dim, p, s, [&](uint32_t i, uint32_t j) { return i != k && j != k; });
        };
        auto any = [&](auto f) {
            // f is captured by value because it is a parameter of any and is gone once the
            // returned lambda is called.
            return [&, f](const Point& p) {
                for (const Matrix& z : before[a])
                    if (f(z, p)) return true;
                return false;
            };
        };
        // The resets refuse, as a careful caller (the Ruby binding) does, a
        // value that could make a clock of some DBM negative, before anything
        // changes: the refusal must come exactly when the least value of the
        // source clock (0 for updateValue) plus v is below 0 in some DBM.
        if (how == 3 || how == 5) {
            // updateValue sets the clock to v itself, which is the reference clock's 0 plus v, so
            // clock 0 serves as its source.
            const uint32_t from = how == 3 ? 0 : src;
            bool allowed = true, expected = true;
            for (const dbm_t& d : h[a])
                allowed = allowed && dbm_updateKeepsNonNegative(d(), dim, from, v) != 0;
            // For example, a least source value of 2 with v = -3 gives -1 and must be refused,
            // while v = -2 gives 0 and is allowed. One refusing DBM refuses the whole federation.
            for (const Matrix& z : before[a]) expected = expected && leastValue(m(z), from) + v >= 0;
            FUZZ_CHECK(allowed == expected, "reset refusal", dim);
            // Nothing has been changed yet, so the step ends with the target untouched; run still
            // checks the other handles.
            if (!allowed) return;
        }
        switch (how) {
            case 0:
                h[a].freeClock(k);
                expectPoints("freeClock", a, any([&](const Matrix& z, const Point& p) { return p[k] >= 0 && without(z, p); }));
                break;
            case 1:
                h[a].freeUp(k);
                expectPoints("freeUp", a, any([&](const Matrix& z, const Point& p) {
                    // Dropping row k removes the upper bounds on clock k, also those relative to
                    // other clocks; column k, with its lower bounds, still binds.
                    return pointInKept(m(z), dim, p, s, [&](uint32_t i, uint32_t) { return i != k; });
                }));
                break;
            case 2:
                h[a].freeAllDown();
                expectPoints("freeAllDown", a, any([&](const Matrix& z, const Point& p) {
                    // Only column 0, the upper bounds against the reference, still binds. The
                    // lower bounds are gone, so clocks must be kept from going below zero
                    // separately.
                    return nonNegative(p) && pointInKept(m(z), dim, p, s, [](uint32_t, uint32_t j) { return j == 0; });
                }));
                break;
            case 6:
                h[a].freeDown(k);
                expectPoints("freeDown", a, any([&](const Matrix& z, const Point& p) {
                    // The mirror of freeUp: column k goes and row k stays, with 0 as the new floor
                    // for the clock.
                    return p[k] >= 0 && pointInKept(m(z), dim, p, s, [&](uint32_t, uint32_t j) { return j != k; });
                }));
                break;
            case 7:
                h[a].freeAllUp();
                expectPoints("freeAllUp", a, any([&](const Matrix& z, const Point& p) {
                    // Only row 0, the lower bounds against the reference, still binds.
                    return pointInKept(m(z), dim, p, s, [](uint32_t i, uint32_t) { return i == 0; });
                }));
                break;
            case 3:
                h[a].updateValue(k, v);
                expectPoints("updateValue", a, any([&](const Matrix& z, const Point& p) { return p[k] == v * s && without(z, p); }));
                break;
            case 4:
                h[a].updateClock(k, src);
                expectPoints("updateClock", a, any([&](const Matrix& z, const Point& p) {
                    // Copying a clock to itself changes nothing, so the whole zone applies. The
                    // general formula would ignore the bounds on k and accept too many points.
                    return k == src ? pointIn(m(z), dim, p, s) : p[k] == p[src] && without(z, p);
                }));
                break;
            default:
                h[a].update(k, src, v);
                expectPoints("update", a, any([&](const Matrix& z, const Point& p) {
                    // Adding v to a clock shifts the zone, so the point is shifted back and looked
                    // up in the old zone. With v = 2 and scale 2, coordinate 9 is looked up at 5.
                    if (k == src) {
                        Point q = p;
                        q[k] -= v * s;
                        return pointIn(m(z), dim, q, s);
                    }
                    return p[k] == p[src] + v * s && without(z, p);
                }));
                break;
        }
        // On valid zones (no clock can be negative) the frees and the
        // accepted resets give valid zones.
        bool valid = true;
        // Judged on the snapshot: if some zone allowed negative clocks beforehand, the check below
        // does not apply.
        for (const Matrix& z : before[a]) valid = valid && isValidRow0(m(z), dim);
        for (const dbm_t& d : h[a])
            FUZZ_CHECK(!valid || d.isEmpty() || isValidRow0(d(), dim), "a clock became negative", dim, d());
    }

    void relaxOrTighten(uint32_t a) {
        uint32_t how = in.below(5);
        uint32_t k = in.clock(dim);
        const int64_t s = grid.scale;
        // Builds the expectation by changing cells as the oracle reads them: chosen finite bounds
        // become weak or strict, and the rest are read as they are. Weakening x < 3 to x <= 3 adds
        // the points at 3; the reverse removes them.
        auto cellsChanged = [&](auto chosen, bool weaken) {
            return [&, chosen, weaken](const Point& p) {
                for (const Matrix& z : before[a])
                    if (pointInCells(m(z), dim, p, s, [](uint32_t, uint32_t) { return true; },
                                     [&](uint32_t i, uint32_t j, encbound_t c) {
                                         // An infinite cell is no bound at all, so it has no weak
                                         // or strict form to switch to.
                                         if (c == ENCB_INF || !chosen(i, j)) return c;
                                         return weaken ? encb_weak(c) : encb_strict(c);
                                     }))
                        return true;
                return false;
            };
        };
        if (how == 0) {
            h[a].relaxAll();
            expectPoints("relaxAll", a, cellsChanged([](uint32_t, uint32_t) { return true; }, true));
        } else if (how == 1) {
            h[a].tightenUp();
            // Tightening can leave a DBM without points: a clock fixed at 3 gets x < 3 beside x >=
            // 3. Such DBMs are dropped before the target is inspected.
            h[a].removeEmpty();
            // Column 0 without the diagonal holds the upper bounds of the clocks; tightenDown uses
            // row 0, the lower bounds, in the same way.
            expectPoints("tightenUp", a, cellsChanged([](uint32_t i, uint32_t j) { return j == 0 && i != 0; }, false));
        } else if (how == 3) {
            h[a].relaxUpClock(k);
            expectPoints("relaxUpClock", a, cellsChanged([k](uint32_t i, uint32_t) { return i == k; }, true));
        } else if (how == 4) {
            h[a].relaxDownClock(k);
            expectPoints("relaxDownClock", a, cellsChanged([k](uint32_t, uint32_t j) { return j == k; }, true));
        } else {
            h[a].tightenDown();
            h[a].removeEmpty();
            expectPoints("tightenDown", a, cellsChanged([](uint32_t i, uint32_t j) { return i == 0 && j != 0; }, false));
        }
    }

    void extrapolate(uint32_t a) {
        if (!allValid(before[a])) return;
        uint32_t how = in.below(4);
        std::vector<int32_t> lower(dim, 0), upper(dim, 0);
        for (uint32_t k = 1; k < dim; ++k) {
            uint8_t c = in.byte();
            // One byte gives both bounds of a clock: its low three bits the lower, the next three
            // the upper. 0 means no bound and 1 to 7 become -1 to 5. For example 29 has 29 % 8 =
            // 5, so lower is 3, and 29 / 8 = 3, so upper is 1.
            lower[k] = c % 8 == 0 ? BOUND_NONE : (int32_t)(c % 8) - 2;
            upper[k] = (c / 8) % 8 == 0 ? BOUND_NONE : (int32_t)((c / 8) % 8) - 2;
        }
        switch (how) {
            case 0: h[a].extrapolateMaxBounds(lower.data()); break;
            case 1: h[a].diagonalExtrapolateMaxBounds(lower.data()); break;
            case 2: h[a].extrapolateLUBounds(lower.data(), upper.data()); break;
            default: h[a].diagonalExtrapolateLUBounds(lower.data(), upper.data()); break;
        }
        // Extrapolation may widen zones, so only the loss of a point counts as an error.
        expectPoints("extrapolation", a, [&](const Point& p) { return inZones(before[a], p); }, true);
    }

    void intern(uint32_t a) {
        h[a].intern();
        expectUnchangedPoints("intern", a);
    }

    void subtract(uint32_t a, uint32_t b) {
        uint32_t how = in.below(5);
        // The forms that take one DBM need a zone to subtract; with an empty b the step subtracts
        // the whole federation instead.
        if (before[b].empty() && (how == 1 || how == 2)) how = 0;
        // Copied from the snapshot, so the matrix passed to the library stays intact even when a
        // and b are the same handle and its record is being changed.
        const Zones sub = how == 1 || how == 2 ? Zones{before[b][0]} : before[b];
        auto expected = [&](const Point& p) { return inZones(before[a], p) && !inZones(sub, p); };
        switch (how) {
            case 0: h[a] -= h[b]; break;
            case 1: h[a] -= m(sub[0]); break;
            case 2: h[a] -= dbm_t(m(sub[0]), dim); break;
            case 3:
                // Only whole DBMs go: at least A - B stays, nothing beyond A.
                h[a].removeIncludedIn(h[b]);
                expectBetween("removeIncludedIn", a, expected, [&](const Point& p) { return inZones(before[a], p); });
                return;
            default:
                // The subtraction may be skipped before the past is taken:
                // at least A - B, nothing outside the past of A.
                if (!allValid(before[a]) || !allValid(before[b])) return;
                h[a].subtractDown(h[b]);
                expectBetween("subtractDown", a, expected, [&](const Point& p) {
                    for (const Matrix& z : before[a])
                        if (inDown(m(z), dim, p, grid.scale)) return true;
                    return false;
                });
                return;
        }
        expectPoints("subtraction", a, expected);
    }

    void intersectOrPredt(uint32_t a, uint32_t b) {
        uint32_t how = in.below(4);
        if (how == 0) {
            h[a] &= h[b];
            expectPoints("intersection", a, [&](const Point& p) { return inZones(before[a], p) && inZones(before[b], p); });
        } else if (how == 1) {
            Matrix z = randomZone();
            h[a] &= dbm_t(z.data(), dim);
            expectPoints("intersection with a DBM", a, [&](const Point& p) {
                return inZones(before[a], p) && pointIn(m(z), dim, p, grid.scale);
            });
        } else if (how == 2) {
            if (!allValid(before[a]) || !allValid(before[b])) return;
            const auto goods = pointers(before[a]);
            auto bads = pointers(before[b]);
            if (in.flag() && !bads.empty()) {
                // Cuts the oracle's list to the one zone handed to the library, so that both
                // answer the same question. When b has no zone, the federation overload is used.
                bads.resize(1);
                h[a].predt(dbm_t(bads[0], dim));
            } else {
                h[a].predt(h[b]);
            }
            expectPoints("predt", a, [&](const Point& p) {
                return inPredt(goods, bads, dim, p, grid.scale);
            });
        } else {
            // A question on three federations; nothing changes.
            uint32_t c = (b + 1) % kHandles;
            if (!allValid(before[b]) || !allValid(before[c])) return;
            const auto goods = pointers(before[b]), bads = pointers(before[c]);
            // Only a positive answer is tested, against every grid point of the target. A negative
            // answer is accepted without a check.
            if (h[a].isIncludedInPredt(h[b], h[c]))
                for (const Point& p : grid.points)
                    if (inZones(before[a], p))
                        FUZZ_CHECK(inPredt(goods, bads, dim, p, grid.scale), "isIncludedInPredt: a point outside", dim);
            expectUnchangedPoints("isIncludedInPredt", a);
        }
    }

    void reduce(uint32_t a) {
        switch (in.below(6)) {
            case 0: h[a].expensiveReduce(); break;
            case 1: h[a].convexReduce(); break;
            case 2: h[a].expensiveConvexReduce(); break;
            case 3: h[a].partitionReduce(); break;
            // Works on the record's list directly and not through the handle, so other holders see
            // the new list. This is why run checks this group with samePointsIfShared.
            case 4: h[a].ifed()->dbmList.reduce(dim); break;
            default: {
                // skip runs from 0 up to and including the number of DBMs, so skipping the whole
                // list is covered too.
                uint32_t skip = in.below(h[a].size() + 1);
                int level = (int)in.below(3);
                fed_t::heuristicMergeReduce(in.flag());
                h[a].ifed()->dbmList.mergeReduce(dim, skip, level);
                // The switch is static and not tied to a handle, so it is put back to true lest
                // the choice carry over into later steps and inputs.
                fed_t::heuristicMergeReduce(true);
                break;
            }
        }
        expectUnchangedPoints("reduction", a);
    }

    // Relations and point queries; nothing changes.
    void relation(uint32_t a, uint32_t b) {
        std::vector<int32_t> ip(dim, 0);
        Point scaled(dim, 0);
        for (uint32_t k = 1; k < dim; ++k) {
            ip[k] = in.range(0, maxValue + 1);
            scaled[k] = ip[k];
        }
        bool inA = false;
        // These are whole-number points, so scale 1 is used here and not the grid's. Clock 0 keeps
        // the value 0, and the range reaches one past maxValue.
        for (const Matrix& z : before[a]) inA = inA || pointIn(m(z), dim, scaled, 1);
        FUZZ_CHECK(h[a].contains(ip.data(), dim) == inA, "contains", dim);
        // The grid can only refute inclusion: one point in a and not in b settles it, whereas
        // finding none proves something only if the grid is complete.
        bool aInB = true, bInA = true;
        for (const Point& p : grid.points) {
            bool pa = inZones(before[a], p), pb = inZones(before[b], p);
            if (pa && !pb) aInB = false;
            if (pb && !pa) bInA = false;
        }
        relation_t r = h[a].exactRelation(h[b]);
        FUZZ_CHECK(!(r & REL_SUBSET) || aInB, "exactRelation: subset with a point outside", dim);
        FUZZ_CHECK(!(r & REL_SUPERSET) || bInA, "exactRelation: superset with a point outside", dim);
        // Completeness is needed only for the left side, since any point that breaks the inclusion
        // lies in that federation.
        if (completeFor(before[a])) FUZZ_CHECK((r & REL_SUBSET) || !aInB, "exactRelation: subset missed", dim);
        if (completeFor(before[b])) FUZZ_CHECK((r & REL_SUPERSET) || !bInA, "exactRelation: superset missed", dim);
        relation_t s = h[a].relation(h[b]);
        // Every bit that relation sets must also be set by exactRelation; relation may leave bits
        // out.
        FUZZ_CHECK((s & r) == s, "relation claims more than exactRelation", dim);
        FUZZ_CHECK(h[a].isSubtractionEmpty(h[b]) == ((r & REL_SUBSET) != 0),
                   "isSubtractionEmpty disagrees with exactRelation", dim);
        bool common = false;
        for (const Point& p : grid.points) common = common || (inZones(before[a], p) && inZones(before[b], p));
        // Checked one way only: federations may meet in points that are not on the grid, so a
        // positive answer without a common grid point is no error.
        if (common) FUZZ_CHECK(h[a].intersects(h[b]), "intersects missed a common point", dim);
        expectUnchangedPoints("relation", a);
    }
};

}  // namespace

// Handles and snapshots are built anew for each input, so nothing held by FedFuzz passes from one
// input to the next.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Input in(data, size);
    FedFuzz(in).run();
    return 0;
}
