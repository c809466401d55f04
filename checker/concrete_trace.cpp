#include "concrete_trace.h"

#include <algorithm>
#include <stdexcept>

#include "model_error.h"
#include "discrete_semantics.h"

namespace checker {

namespace {

// A bound of a rational DBM: x_i - x_j < value or <= value, or none.
struct Bound {
    Rational value;
    bool strict = false;
    bool infinite = true;
};

Bound finite(const Rational& v, bool strict) { return Bound{v, strict, false}; }

bool tighter(const Bound& a, const Bound& b) {
    if (a.infinite) return false;
    if (b.infinite) return true;
    return a.value < b.value || (a.value == b.value && a.strict && !b.strict);
}

Bound sum(const Bound& a, const Bound& b) {
    if (a.infinite || b.infinite) return Bound{};
    return finite(a.value + b.value, a.strict || b.strict);
}

// The values picked along a run lie on a grid of step 1 / den, den a power
// of two that grows only when an interval holds no grid point, so that the
// values of a long run keep one small denominator (picking each value on its
// own, even the simplest one, lets the denominators of the clocks that meet
// in later constraints multiply).
class Grid {
public:
    // Returns: a value of the interval from low to high (no end when high is
    // null), each end in it as the flags say: low when it is in; else the
    // smallest integer in it; else the grid point nearest its middle, the
    // grid refined until one is inside.
    // Throws: std::logic_error for an empty interval, std::overflow_error
    // when the grid becomes finer than 2^-40.
    Rational pick(const Rational& low, bool lowIn, const Rational* high, bool highIn) {
        auto inside = [&](const Rational& v) {
            return (low < v || (lowIn && low == v)) && (high == nullptr || v < *high || (highIn && v == *high));
        };
        if (high != nullptr && (*high < low || (*high == low && !(lowIn && highIn))))
            throw std::logic_error("an empty interval of values");
        if (lowIn) return low;
        const Rational next = Rational(low.floor()) + 1;
        if (inside(next)) return next;
        const Rational middle = (low + *high) / 2;
        for (;;) {
            const int64_t m = (middle * den_ + Rational::of(1, 2)).floor();
            for (int64_t c : {m, m - 1, m + 1}) {
                const Rational v = Rational::of(c, den_);
                if (inside(v)) return v;
            }
            if (den_ >= (int64_t)1 << 40) throw std::overflow_error("the clock values need a grid finer than 2^-40");
            den_ *= 2;
        }
    }

private:
    int64_t den_ = 1;
};

// A DBM over rational bounds, kept closed: the zone of the library with some
// clocks fixed to rational values, from which a point is picked one clock
// at a time.
class RationalZone {
public:
    explicit RationalZone(const dbm::dbm_t& zone) : dim_(zone.getDimension()), cells_(dim_ * dim_) {
        const int32_t* m = zone.getDBM();
        for (uint32_t k = 0; k < dim_ * dim_; ++k)
            if (m[k] != ENCB_INF) cells_[k] = finite(encb_value(m[k]), encb_isStrict(m[k]));
    }

    // Adds x_i - x_j bounded by b and closes (through i and j, the only
    // clocks whose cells changed). Returns: false when the zone became empty.
    bool constrain(uint32_t i, uint32_t j, const Bound& b) {
        if (!tighter(b, at(i, j))) return true;
        at(i, j) = b;
        return pass(i) && pass(j);
    }

    // Fixes x_i to v. Returns: false when that empties the zone.
    bool fix(uint32_t i, const Rational& v) {
        return constrain(i, 0, finite(v, false)) && constrain(0, i, finite(-v, false));
    }

    // Returns: a value that x_i takes in the zone, on grid.
    Rational pick(uint32_t i, Grid& grid) const {
        const Bound& low = at(0, i);  // -x_i
        const Bound& high = at(i, 0);
        const Rational lowValue = low.infinite ? Rational(0) : -low.value;
        return grid.pick(lowValue, low.infinite || !low.strict, high.infinite ? nullptr : &high.value, !high.strict);
    }

    // Returns: a point of the zone, picking the clocks in order.
    std::vector<Rational> point(Grid& grid) {
        std::vector<Rational> p(dim_);
        for (uint32_t i = 1; i < dim_; ++i) {
            p[i] = pick(i, grid);
            if (!fix(i, p[i])) throw std::logic_error("a point of a closed zone left it empty");
        }
        return p;
    }

    const Bound& at(uint32_t i, uint32_t j) const { return cells_[i * dim_ + j]; }

private:
    Bound& at(uint32_t i, uint32_t j) { return cells_[i * dim_ + j]; }

    // One pass of the closure through clock k. Returns: false when empty.
    bool pass(uint32_t k) {
        for (uint32_t a = 0; a < dim_; ++a) {
            if (at(a, k).infinite) continue;
            for (uint32_t b = 0; b < dim_; ++b) {
                const Bound s = sum(at(a, k), at(k, b));
                if (tighter(s, at(a, b))) at(a, b) = s;
            }
            const Bound& d = at(a, a);
            if (d.value < 0 || (d.value == 0 && d.strict)) return false;
        }
        return true;
    }

    uint32_t dim_;
    std::vector<Bound> cells_;
};

bool constrainAll(dbm::dbm_t& z, const std::vector<constraint_t>& cs) {
    for (const constraint_t& c : cs)
        if (!z.constrain(c)) return false;
    return !z.isEmpty();
}

// The clock assignments of a step as a map from the valuation before them:
// after them, x_i = pre[source[i]] + offset[i] (source 0: the constant
// offset), and each copy x = y + t with t < 0 needs the current y >= -t,
// that is pre[need.clock] >= need.value.
struct Preimage {
    std::vector<uint32_t> source;
    std::vector<int64_t> offset;
    struct Need {
        uint32_t clock;
        int64_t value;
    };
    std::vector<Need> needs;

    Preimage(uint32_t dim, const std::vector<ClockAssign>& assigns) : source(dim), offset(dim, 0) {
        for (uint32_t i = 0; i < dim; ++i) source[i] = i;
        for (const ClockAssign& a : assigns) {
            if (a.y != 0 && a.value < 0) needs.push_back({source[a.y], -(int64_t)a.value - offset[a.y]});
            source[a.x] = source[a.y];
            offset[a.x] = offset[a.y] + a.value;
        }
    }
};

void noRun(size_t step, const char* what) {
    throw std::logic_error("the symbolic run has no concrete run: " + std::string(what) + " at step " +
                           std::to_string(step));
}

}  // namespace

std::vector<Rational> ConcreteRun::afterDelay(size_t k) const {
    std::vector<Rational> v = entry[k];
    for (size_t i = 1; i < v.size(); ++i) v[i] = v[i] + delay[k];
    return v;
}

ConcreteRun backwardConcreteRun(const ClockRun& run, const dbm::dbm_t* goal) {
    const uint32_t dim = run.dim;
    const size_t n = run.steps.size();
    // Forward, the exact zones: guarded[k] the zone before the assignments
    // of step k (k >= 1), entered[k] the valuations on entering state k,
    // delayed[k] the zone after its delay.
    std::vector<dbm::dbm_t> guarded(n + 1), entered(n + 1), delayed(n + 1);
    auto finish = [&](size_t k, const std::vector<constraint_t>& inv, bool delays) {
        if (!constrainAll(entered[k], inv)) noRun(k, "the invariants hold nowhere");
        delayed[k] = entered[k];
        if (delays) {
            delayed[k].up();
            if (!constrainAll(delayed[k], inv)) noRun(k, "the invariants hold nowhere");
        }
    };
    entered[0] = dbm::dbm_t(dim);
    entered[0].setZero();
    finish(0, run.initialInvariant, run.initialDelays);
    for (size_t k = 1; k <= n; ++k) {
        const ClockStep& s = run.steps[k - 1];
        guarded[k] = delayed[k - 1];
        if (!constrainAll(guarded[k], s.guard)) noRun(k, "the guards hold nowhere");
        dbm::dbm_t z = guarded[k];
        for (const ClockAssign& a : s.assigns) {
            if (a.y == 0) {
                z.updateValue(a.x, a.value);
                continue;
            }
            if (a.value < 0 && !z.constrain(constraint_make(0, a.y, encb_make(a.value, 0))))
                noRun(k, "a clock copy would go negative");
            z.update(a.x, a.y, a.value);
        }
        entered[k] = z;
        finish(k, s.invariant, s.targetDelays);
    }

    // Backward, the points.
    ConcreteRun out;
    out.entry.resize(n + 1);
    out.delay.resize(n + 1);
    dbm::dbm_t last = delayed[n];
    if (goal != nullptr) {
        last &= *goal;
        if (last.isEmpty()) noRun(n, "the goal is outside the last zone");
    }
    Grid grid;
    std::vector<Rational> w = RationalZone(last).point(grid);
    for (size_t k = n + 1; k-- > 0;) {
        // The delay: w - d must lie in entered[k]. Only the bounds of single
        // clocks move with d (differences stay); low bounds -d, high d.
        const bool delays = k == 0 ? run.initialDelays : run.steps[k - 1].targetDelays;
        const int32_t* e = entered[k].getDBM();
        Bound low = finite(0, false), high = delays ? Bound{} : finite(0, false);
        for (uint32_t i = 1; i < dim; ++i) {
            const encbound_t up = e[i * dim], down = e[i];
            // w_i - d <= c: -d <= c - w_i
            if (up != ENCB_INF) {
                const Bound b = finite(Rational(encb_value(up)) - w[i], encb_isStrict(up));
                if (tighter(b, low)) low = b;
            }
            // -(w_i - d) <= c: d <= c + w_i
            if (down != ENCB_INF) {
                const Bound b = finite(Rational(encb_value(down)) + w[i], encb_isStrict(down));
                if (tighter(b, high)) high = b;
            }
        }
        const Rational d = grid.pick(-low.value, !low.strict, high.infinite ? nullptr : &high.value, !high.strict);
        out.delay[k] = d;
        std::vector<Rational>& u = out.entry[k];
        u = w;
        for (uint32_t i = 1; i < dim; ++i) u[i] = u[i] - d;
        if (k == 0) break;

        // The valuation before step k: in guarded[k], mapped onto u by the
        // assignments.
        const Preimage pre(dim, run.steps[k - 1].assigns);
        RationalZone z(guarded[k]);
        for (uint32_t i = 1; i < dim; ++i) {
            const Rational value = u[i] - pre.offset[i];
            if (pre.source[i] == 0) {
                if (value != 0) noRun(k, "a reset clock has another value");
            } else if (!z.fix(pre.source[i], value)) {
                noRun(k, "no valuation before the step gives the one after it");
            }
        }
        for (const Preimage::Need& need : pre.needs) {
            const bool ok = need.clock == 0 ? need.value <= 0 : z.constrain(0, need.clock, finite(-need.value, false));
            if (!ok) noRun(k, "a clock copy would go negative");
        }
        w = z.point(grid);
    }
    return out;
}

// ---- Retiming: the earliest run on the coarsest grid ------------------------
//
// A run is fixed by the times T_1 .. T_n of its steps and T_{n+1} of its
// last valuation (T_0 = 0). Each clock's value at time t is t - R, R its
// reset time: T_m + o for a reset (o = -c for x = c at step m) or a copy
// (x = y + c takes R_y - c). So every guard, invariant, goal constraint,
// delay and copy condition is a difference constraint T_a - T_b op w with an
// integer w. With each strict w made w - 1/K, the system has a solution on
// the grid 1/K as soon as K exceeds the strict edges of every cycle; the
// smallest T solving it (T_b = -dist(b, 0), shortest paths to T_0) is the
// run that waits least. K is tried as 1, 2, 4, ... so that the run is
// integral when it can be.

namespace {

struct TimeConstraint {
    uint32_t a, b;  // T_a - T_b
    int64_t w;
    bool strict;
};

class Retiming {
public:
    explicit Retiming(const ClockRun& run, const dbm::dbm_t* goal) : run_(run) {
        const uint32_t dim = run.dim;
        const size_t n = run.steps.size();
        std::vector<Reset> reset(dim, Reset{0, 0});
        auto clocks = [&](const std::vector<constraint_t>& cs, uint32_t at) {
            for (const constraint_t& c : cs) add(c, reset, at);
        };
        clocks(run.initialInvariant, 0);
        for (size_t k = 0; k <= n; ++k) {
            const uint32_t now = (uint32_t)k, next = (uint32_t)k + 1;
            const bool delays = k == 0 ? run.initialDelays : run.steps[k - 1].targetDelays;
            const std::vector<constraint_t>& inv = k == 0 ? run.initialInvariant : run.steps[k - 1].invariant;
            cs_.push_back({now, next, 0, false});  // no negative delay
            if (!delays) cs_.push_back({next, now, 0, false});
            clocks(inv, next);
            if (k == n) break;
            const ClockStep& s = run.steps[k];
            clocks(s.guard, next);
            for (const ClockAssign& a : s.assigns) {
                if (a.y == 0) {
                    reset[a.x] = Reset{next, -(int64_t)a.value};
                    continue;
                }
                // y >= -value at T_next: T_next - T_m - o >= -value
                if (a.value < 0) cs_.push_back({reset[a.y].at, next, -reset[a.y].offset + a.value, false});
                reset[a.x] = Reset{reset[a.y].at, reset[a.y].offset - a.value};
            }
            clocks(s.invariant, next);
        }
        if (goal != nullptr) {
            const int32_t* m = goal->getDBM();
            for (uint32_t i = 0; i < dim; ++i)
                for (uint32_t j = 0; j < dim; ++j)
                    if (i != j && m[i * dim + j] != ENCB_INF)
                        add(constraint_make(i, j, m[i * dim + j]), reset, (uint32_t)n + 1);
        }
    }

    // Returns: whether a run was found into out, within a bound of work
    // linear in the constraints for all scales together.
    bool solve(ConcreteRun& out) const {
        uint64_t budget = 4000000 + 64 * (uint64_t)cs_.size();
        for (int64_t scale = 1; scale <= ((int64_t)1 << 20) && budget > 0; scale *= 2) {
            std::vector<int64_t> time;  // T_k * scale
            if (!earliest(scale, time, budget)) continue;
            out = ConcreteRun();
            const size_t n = run_.steps.size();
            std::vector<Rational> u(run_.dim, Rational(0));
            for (size_t k = 0; k <= n; ++k) {
                const Rational d = Rational::of(time[k + 1] - time[k], scale);
                out.entry.push_back(u);
                out.delay.push_back(d);
                if (k == n) break;
                for (uint32_t i = 1; i < run_.dim; ++i) u[i] = u[i] + d;
                for (const ClockAssign& a : run_.steps[k].assigns) u[a.x] = u[a.y] + a.value;
            }
            return true;
        }
        return false;
    }

private:
    struct Reset {
        uint32_t at;     // the step whose time it counts from
        int64_t offset;  // R = T_at + offset
    };

    // The constraint c of the clocks at time T_at.
    void add(const constraint_t& c, const std::vector<Reset>& reset, uint32_t at) {
        const int64_t w = encb_value(c.bound);
        const bool strict = encb_isStrict(c.bound);
        // x_i - x_j = R_j - R_i, with x_0 = 0 read as R_0 = T_at.
        const Reset ri = c.i == 0 ? Reset{at, 0} : reset[c.i], rj = c.j == 0 ? Reset{at, 0} : reset[c.j];
        // T_rj + o_j - T_ri - o_i op w
        cs_.push_back({rj.at, ri.at, w + ri.offset - rj.offset, strict});
    }

    // The earliest times, scaled: -(the shortest distances to T_0) with the
    // weights scaled, strict ones less one. Returns: false on a negative
    // cycle, an overflow, or when budget (relaxations left) runs out (the
    // backward choice then answers).
    bool earliest(int64_t scale, std::vector<int64_t>& dist, uint64_t& budget) const {
        const size_t nodes = run_.steps.size() + 2;
        const int64_t none = INT64_MAX;
        dist.assign(nodes, none);
        dist[0] = 0;
        for (size_t round = 0; round < nodes; ++round) {
            bool changed = false;
            for (const TimeConstraint& c : cs_) {
                if (c.a == c.b || dist[c.a] == none) continue;
                int64_t w;
                if (__builtin_mul_overflow(c.w, scale, &w)) return false;
                w -= c.strict;
                int64_t d;
                if (__builtin_add_overflow(dist[c.a], w, &d)) return false;
                if (d < dist[c.b]) {
                    dist[c.b] = d;
                    changed = true;
                }
                if (budget == 0) return false;
                --budget;
            }
            if (!changed) {
                // T_b = -dist[b]; a constraint on one time only must hold too.
                for (const TimeConstraint& c : cs_)
                    if (c.a == c.b && (c.w < 0 || (c.w == 0 && c.strict))) return false;
                for (int64_t& d : dist) d = -d;
                return true;
            }
        }
        return false;  // a negative cycle
    }

    const ClockRun& run_;
    std::vector<TimeConstraint> cs_;
};

// Returns: whether c runs run into goal on the clock semantics.
bool runs(const ClockRun& run, const ConcreteRun& c, const dbm::dbm_t* goal) {
    auto holds = [](const std::vector<constraint_t>& cs, const std::vector<Rational>& v) {
        for (const constraint_t& k : cs) {
            const Rational d = v[k.i] - v[k.j], b = encb_value(k.bound);
            if (encb_isStrict(k.bound) ? !(d < b) : !(d <= b)) return false;
        }
        return true;
    };
    const size_t n = run.steps.size();
    for (size_t k = 0; k <= n; ++k) {
        const bool delays = k == 0 ? run.initialDelays : run.steps[k - 1].targetDelays;
        const std::vector<constraint_t>& inv = k == 0 ? run.initialInvariant : run.steps[k - 1].invariant;
        if (c.delay[k] < 0 || (!delays && c.delay[k] != 0)) return false;
        std::vector<Rational> w = c.afterDelay(k);
        if (!holds(inv, c.entry[k]) || !holds(inv, w)) return false;
        for (const Rational& x : c.entry[k])
            if (x < 0) return false;
        if (k == n) {
            if (goal == nullptr) return true;
            const int32_t* m = goal->getDBM();
            const uint32_t dim = run.dim;
            for (uint32_t i = 0; i < dim; ++i)
                for (uint32_t j = 0; j < dim; ++j)
                    if (i != j && m[i * dim + j] != ENCB_INF &&
                        !holds({constraint_make(i, j, m[i * dim + j])}, w))
                        return false;
            return true;
        }
        if (!holds(run.steps[k].guard, w)) return false;
        for (const ClockAssign& a : run.steps[k].assigns) {
            w[a.x] = w[a.y] + a.value;
            if (w[a.x] < 0) return false;
        }
        if (w != c.entry[k + 1]) return false;
    }
    return true;
}

}  // namespace

ConcreteRun concreteRun(const ClockRun& run, const dbm::dbm_t* goal) {
    if (goal == nullptr || !goal->isEmpty()) {
        ConcreteRun retimed;
        try {
            if (Retiming(run, goal).solve(retimed) && runs(run, retimed, goal)) return retimed;
        } catch (const std::overflow_error&) {
            // the backward choice answers
        }
    }
    return backwardConcreteRun(run, goal);
}

// ---- The clock part of a run, from the model -------------------------------

ClockRun clockRunOf(const System& sys, const DiscreteRun& run) {
    DiscreteSemantics discrete(sys);
    MachineBuffers step, invariants;
    ClockRun out;
    out.dim = sys.dim;
    if (!discrete.invariantsOf(run.states[0].data(), invariants))
        throw std::logic_error("the initial state's invariants do not hold");
    out.initialInvariant = invariants.constraints;
    out.initialDelays = discrete.mayDelay(run.states[0].data());
    std::vector<int32_t> target(discrete.stateSize());
    for (size_t k = 0; k < run.transitions.size(); ++k) {
        const std::vector<uint32_t>& t = run.transitions[k];
        const int32_t* source = run.states[k].data();
        if (!discrete.guards(source, t.data(), (uint32_t)t.size(), step) ||
            !discrete.update(source, t.data(), (uint32_t)t.size(), target.data(), step, invariants))
            throw std::logic_error("step " + std::to_string(k + 1) + " of the run is disabled");
        if (target != run.states[k + 1])
            throw std::logic_error("step " + std::to_string(k + 1) + " of the run leads elsewhere");
        ClockStep s;
        s.guard = step.constraints;
        s.assigns = step.assigns;
        s.invariant = invariants.constraints;
        s.targetDelays = discrete.mayDelay(target.data());
        out.steps.push_back(std::move(s));
    }
    return out;
}

// ---- Replay ----------------------------------------------------------------

namespace {

// Returns: whether v satisfies every constraint of cs, exactly.
bool holds(const std::vector<constraint_t>& cs, const std::vector<Rational>& v) {
    for (const constraint_t& c : cs) {
        const Rational d = v[c.i] - v[c.j], bound = encb_value(c.bound);
        if (encb_isStrict(c.bound) ? !(d < bound) : !(d <= bound)) return false;
    }
    return true;
}

bool nonNegative(const std::vector<Rational>& v) {
    for (const Rational& x : v)
        if (x < 0) return false;
    return true;
}

}  // namespace

std::string replay(const System& sys, const DiscreteRun& run, const ConcreteRun& concrete) {
    const size_t n = run.transitions.size();
    if (run.states.size() != n + 1 || concrete.entry.size() != n + 1 || concrete.delay.size() != n + 1)
        return "the run and its values have different lengths";
    DiscreteSemantics discrete(sys);
    MachineBuffers step, invariants;
    std::vector<int32_t> initial, target(discrete.stateSize());
    std::vector<uint32_t> offered;

    discrete.initialStates(initial);
    bool isInitial = false;
    for (size_t at = 0; at < initial.size(); at += discrete.stateSize())
        isInitial = isInitial || std::equal(run.states[0].begin(), run.states[0].end(), initial.begin() + at);
    if (!isInitial) return "the first state is not an initial state";
    for (size_t k = 0; k <= n; ++k) {
        const std::string where = "state " + std::to_string(k);
        const std::vector<Rational>& u = concrete.entry[k];
        if (u.size() != sys.dim || u[0] != 0) return where + ": not a valuation of the model's clocks";
        if (k == 0)
            for (const Rational& x : u)
                if (x != 0) return "state 0: the clocks do not start at 0";
        if (concrete.delay[k] < 0) return where + ": a negative delay";
        const int32_t* state = run.states[k].data();
        if (concrete.delay[k] != 0 && !discrete.mayDelay(state))
            return where + ": time passes in a committed or urgent location";
        if (!discrete.invariantsOf(state, invariants)) return where + ": the invariants do not hold";
        std::vector<Rational> w = concrete.afterDelay(k);
        // The invariants are convex: holding on entry and after the delay,
        // they hold all along it.
        if (!nonNegative(u) || !holds(invariants.constraints, u) || !holds(invariants.constraints, w))
            return where + ": the invariants do not hold at the clock values";
        if (k == n) break;

        const std::vector<uint32_t>& t = run.transitions[k];
        const std::string at = "step " + std::to_string(k + 1);
        discrete.transitions(state, offered);
        bool isOffered = false;
        for (size_t p = 0; p < offered.size() && !isOffered; p += 1 + offered[p])
            isOffered = offered[p] == t.size() && std::equal(t.begin(), t.end(), offered.begin() + p + 1);
        if (!isOffered) return at + ": not a transition of its source state";
        if (!discrete.guards(state, t.data(), (uint32_t)t.size(), step))
            return at + ": the integer guards do not hold";
        if (!holds(step.constraints, w)) return at + ": the clock guards do not hold at the clock values";
        if (!discrete.update(state, t.data(), (uint32_t)t.size(), target.data(), step, invariants))
            return at + ": the update leaves a domain or a target invariant's integer part fails";
        if (target != run.states[k + 1]) return at + ": the update leads to another discrete state";
        for (const ClockAssign& a : step.assigns) {
            w[a.x] = w[a.y] + a.value;
            if (w[a.x] < 0) return at + ": a clock assignment makes a clock negative";
        }
        if (w != concrete.entry[k + 1]) return at + ": the clock assignments give other values";
    }
    return std::string();
}

}  // namespace checker
