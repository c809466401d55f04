// A zone-graph reachability checker for Fischer's mutual-exclusion protocol.
//
// N processes share the variable id (0 = free) and each owns one clock x_i
// (clock i of the DBMs; clock 0 is the reference clock). Process i moves
//
//   A    -> req   when id == 0,                        x_i := 0
//   req  -> wait  when x_i <= d,          id := i,     x_i := 0
//   wait -> req   when id == 0,                        x_i := 0
//   wait -> cs    when x_i > k and id == i
//   cs   -> A                             id := 0
//
// and may stay in req only while x_i <= d. A process thus writes id at most d
// time units after it saw it free and enters cs only after waiting more than
// k; with k >= d no two processes are ever in cs together, with k < d they
// can be (--broken swaps k and d to show it).
//
// The checker explores the symbolic state space the way a timed-automata model
// checker does. A symbolic state is a discrete state (the locations and id,
// packed in one 64-bit key) with a zone (dbm_t). The passed list maps each
// discrete state to the federation (fed_t) of the zones stored for it; a new
// zone is dropped when the federation covers it, otherwise it replaces the
// stored zones it includes and goes on the waiting list (breadth first, so a
// violation comes with a shortest trace). Successors constrain by the guard,
// reset, apply the target invariants, let time pass, apply the invariants
// again and extrapolate (diagonal extrapolation; classical on request) by the
// max bounds (or LU bounds) of the target state, in which the clocks of
// processes in A and cs are inactive. Stored zones
// are interned, so equal zones of different discrete states share one record,
// and the waiting list shares the records of the passed list.
#include <getopt.h>
#include <sys/resource.h>

#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <string>
#include <unordered_map>
#include <vector>

#include "dbm/allocator.h"
#include "dbm/clock_accessor.h"
#include "dbm/constraints.h"
#include "dbm/dbm_t.h"
#include "dbm/extrapolation.h"
#include "dbm/fed/fed.h"
#include "dbm/valuation.h"
#include "hash/compute.h"

namespace {

using dbm::dbm_t;
using dbm::fed_t;

enum Location : uint32_t { IDLE = 0, REQ = 1, WAIT = 2, CS = 3 };
const char* const locationNames[] = {"A", "req", "wait", "cs"};

// Discrete state: id in the low ID_BITS bits, then two bits per process for
// its location (process i at bits ID_BITS + 2 (i - 1)).
constexpr uint32_t ID_BITS = 5;
constexpr uint32_t MAX_PROCESSES = 24;  // id <= 24 fits ID_BITS; 5 + 48 bits
using Key = uint64_t;

uint32_t idOf(Key s) { return (uint32_t)(s & ((1u << ID_BITS) - 1)); }
Location locationOf(Key s, uint32_t i) { return (Location)((s >> (ID_BITS + 2 * (i - 1))) & 3); }
Key withId(Key s, uint32_t id) { return (s & ~(Key)((1u << ID_BITS) - 1)) | id; }
Key withLocation(Key s, uint32_t i, Location l) {
    const uint32_t shift = ID_BITS + 2 * (i - 1);
    return (s & ~((Key)3 << shift)) | ((Key)l << shift);
}

struct KeyHash {
    size_t operator()(Key s) const noexcept {
        const uint32_t words[2] = {(uint32_t)s, (uint32_t)(s >> 32)};
        return hash_computeU32(words, 2, 0);
    }
};

enum class Extrapolation { MAX, DIAGONAL_MAX, LU, DIAGONAL_LU, NONE };
// How the passed list covers a new zone: by one stored zone, by their union,
// or by the aLU abstraction of one stored zone (zones then not extrapolated).
enum class Inclusion { DBM, EXACT, ALU };

struct Options {
    uint32_t n = 5;
    int32_t k = 2;
    int32_t d = 1;
    bool broken = false;
    Extrapolation extrapolation = Extrapolation::DIAGONAL_MAX;
    Inclusion inclusion = Inclusion::EXACT;
    bool intern = true;
    bool globalBounds = false;
    bool quiet = false;  // no progress lines
};

// One symbolic state that was added to the passed list, for the trace.
struct TraceNode {
    Key state;
    uint32_t parent;   // index of the predecessor; itself for the initial state
    uint8_t process;   // the process that moved (0 for the initial state)
};

struct Waiting {
    uint32_t node;
    dbm_t zone;
};

class Checker {
public:
    explicit Checker(const Options& o) : opt(o), dim(o.n + 1), lower(dim), upper(dim), point(dim) {
        passed.reserve(1024);
    }

    // Runs the search. Returns: whether a state with two processes in cs is
    // reachable; then badNode is its trace node.
    bool run();

    void printReport(bool violated, double seconds) const;

private:
    const Options opt;
    const uint32_t dim;
    mutable std::vector<int32_t> lower, upper;  // scratch bound arrays
    dbm::Valuation<double> point;                 // scratch valuation

    std::unordered_map<Key, fed_t, KeyHash> passed;
    std::deque<Waiting> waiting;
    std::vector<TraceNode> trace;
    uint32_t badNode = 0;
    dbm_t badZone;

    uint64_t explored = 0;   // symbolic states taken from the waiting list
    uint64_t generated = 0;  // non-empty successors computed
    uint64_t covered = 0;    // successors dropped because the passed list covers them
    uint64_t exactCovered = 0;  // of those, covered only by the union of zones
    uint64_t aluCovered = 0;    // of those, covered only by the aLU abstraction of a zone
    uint64_t replaced = 0;   // stored zones dropped for a larger one
    uint64_t stale = 0;      // of those, dropped while still waiting
    size_t peakWaiting = 0;

    bool applyInvariants(dbm_t& z, Key s) const;
    void setBounds(Key s) const;
    void extrapolate(dbm_t& z, Key s) const;
    bool isCovered(const dbm_t& z, Key s, const fed_t& f, uint32_t* includedInZ);
    bool isStillPassed(const Waiting& w) const;
    bool add(Key s, dbm_t z, uint32_t parent, uint32_t process);
    bool successor(const Waiting& from, uint32_t process, Key target, const constraint_t* guard, bool reset);
    void printTrace() const;
    std::string stateText(Key s) const;
};

// Every process in req keeps x_i <= d. Returns: whether z stays non-empty.
bool Checker::applyInvariants(dbm_t& z, Key s) const {
    for (uint32_t i = 1; i < dim; ++i)
        if (locationOf(s, i) == REQ && !z.constrain(i, 0, encb_make(opt.d, 0))) return false;
    return true;
}

// The bounds clock x_i is compared with in the discrete state s. Process i
// resets x_i on every edge into req and wait and reads it only there, so in A
// and cs the clock is inactive (BOUND_NONE: the extrapolation frees it). In
// req it meets the upper bound d (invariant and guard), in wait the lower
// bound k. A clock that meets no bound of a kind there has BOUND_NONE for that
// kind: a bound 0 would still be a bound, and would keep the LU abstraction
// almost as fine as the zones themselves. With --global-bounds every clock has max bound
// max(k, d) (L = k, U = d) in every state, as without the liveness analysis.
void Checker::setBounds(Key s) const {
    lower[0] = upper[0] = 0;
    const bool lu = opt.extrapolation == Extrapolation::LU || opt.extrapolation == Extrapolation::DIAGONAL_LU ||
                    opt.inclusion == Inclusion::ALU;
    const int32_t kd = opt.k > opt.d ? opt.k : opt.d;
    for (uint32_t i = 1; i < dim; ++i) {
        if (opt.globalBounds) {
            lower[i] = lu ? opt.k : kd;
            upper[i] = lu ? opt.d : kd;
            continue;
        }
        switch (locationOf(s, i)) {
            case IDLE:
            case CS: lower[i] = upper[i] = BOUND_NONE; break;
            case REQ:
                lower[i] = lu ? BOUND_NONE : opt.d;
                upper[i] = opt.d;
                break;
            case WAIT:
                lower[i] = opt.k;
                upper[i] = lu ? BOUND_NONE : opt.k;
                break;
        }
    }
}

void Checker::extrapolate(dbm_t& z, Key s) const {
    if (opt.extrapolation == Extrapolation::NONE) return;
    setBounds(s);
    // The extrapolations come from the function layer; ptr_makeWritable is
    // the handle's copy-on-write gate for writing its matrix in place.
    int32_t* m = z.ptr_makeWritable();
    switch (opt.extrapolation) {
        case Extrapolation::MAX: dbm_extrapolateMaxBounds(m, dim, upper.data()); break;
        case Extrapolation::DIAGONAL_MAX: dbm_diagonalExtrapolateMaxBounds(m, dim, upper.data()); break;
        case Extrapolation::LU: dbm_extrapolateLUBounds(m, dim, lower.data(), upper.data()); break;
        case Extrapolation::DIAGONAL_LU:
            dbm_diagonalExtrapolateLUBounds(m, dim, lower.data(), upper.data());
            break;
        case Extrapolation::NONE: break;
    }
}

// Whether the zones stored in f for the discrete state s cover z: first zone
// by zone, then by their union (exact inclusion) or by the aLU abstraction
// of one of them with the LU bounds of s (aLU covering: the zones are exact,
// never extrapolated, and aLU(Z') is not a zone, but z is included in it iff
// the O(dim^2) test of dbm_isSubsetEqALU says so). *includedInZ counts the
// stored zones that z includes; the stored zones never include one another,
// so a zone covered by a single stored zone includes none.
bool Checker::isCovered(const dbm_t& z, Key s, const fed_t& f, uint32_t* includedInZ) {
    *includedInZ = 0;
    for (const dbm_t& stored : f) {
        const relation_t r = z.relation(stored);
        if (r & REL_SUBSET) return true;
        *includedInZ += r == REL_SUPERSET;
    }
    if (opt.inclusion == Inclusion::ALU) {
        if (f.size() == 0) return false;
        setBounds(s);
        if (!f.isCoveredALU(z, lower.data(), upper.data())) return false;
        ++aluCovered;
        return true;
    }
    if (opt.inclusion != Inclusion::EXACT || f.size() < 2) return false;
    // Most zones that no single stored zone includes are new ground: one of
    // their points outside every stored zone settles it without subtracting.
    z.getValuation(point);
    if (z.contains(point) && !f.contains(point.data(), dim)) return false;
    if (!z.isSubtractionEmpty(f)) return false;
    ++exactCovered;
    return true;
}

// A waiting zone is explored only while its discrete state's federation still
// holds its very record; a larger zone that replaced it covers its successors.
bool Checker::isStillPassed(const Waiting& w) const {
    const fed_t& f = passed.find(trace[w.node].state)->second;
    for (const dbm_t& stored : f)
        if (stored.getRecord() == w.zone.getRecord()) return true;
    return false;
}

// Adds the symbolic state (s, z) unless the passed list covers it. Returns:
// whether it is a violation (two processes in cs).
bool Checker::add(Key s, dbm_t z, uint32_t parent, uint32_t process) {
    auto slot = passed.try_emplace(s, dim).first;
    fed_t& f = slot->second;
    uint32_t includedInZ;
    if (isCovered(z, s, f, &includedInZ)) {
        ++covered;
        return false;
    }
    if (opt.intern) z.intern();
    if (opt.inclusion == Inclusion::ALU && f.size() > 0) {
        // z covers, by aLU, every stored zone included in aLU(z): those go,
        // as the zones z includes go under the other inclusions.
        setBounds(s);
        for (fed_t::iterator it = f.beginMutable(); !it.null();) {
            if (it->isSubsetEqALU(z, lower.data(), upper.data())) {
                it.remove();
                ++replaced;
            } else {
                ++it;
            }
        }
    } else if (includedInZ > 0) {
        f.removeIncludedIn(z.getDBM(), dim);
        replaced += includedInZ;
    }
    f.append(dbm::fdbm_t::create(z, nullptr));  // shares z's record
    const uint32_t node = (uint32_t)trace.size();
    trace.push_back({s, parent == UINT32_MAX ? node : parent, (uint8_t)process});

    uint32_t inCs = 0;
    for (uint32_t i = 1; i < dim; ++i) inCs += locationOf(s, i) == CS;
    if (inCs >= 2) {
        badNode = node;
        badZone = z;
        return true;
    }
    waiting.push_back({node, std::move(z)});
    if (waiting.size() > peakWaiting) peakWaiting = waiting.size();
    return false;
}

// The successor of from by the edge of process into target: guard (a clock
// constraint or none), reset of the process's clock, invariants, delay,
// invariants, extrapolation. Returns: whether it is a violation.
bool Checker::successor(const Waiting& from, uint32_t process, Key target, const constraint_t* guard,
                        bool reset) {
    dbm_t z = from.zone;  // shares the record until the first real change
    if (guard != nullptr && !z.constrain(*guard)) return false;
    if (reset) z.updateValue(process, 0);
    if (!applyInvariants(z, target)) return false;
    z.up();
    if (!applyInvariants(z, target)) return false;
    extrapolate(z, target);
    ++generated;
    return add(target, std::move(z), from.node, process);
}

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point t0) {
    return std::chrono::duration<double>(Clock::now() - t0).count();
}

bool Checker::run() {
    const Clock::time_point t0 = Clock::now();
    double nextProgress = 1.0;

    dbm_t init(dim);
    init.setZero();
    init.up();
    extrapolate(init, 0);
    if (add(0, init, UINT32_MAX, 0)) return true;

    // Guards: x_i <= d on req -> wait, x_i > k (0 - x_i < -k) on wait -> cs.
    std::vector<constraint_t> leqD(dim), gtK(dim);
    for (uint32_t i = 1; i < dim; ++i) {
        leqD[i] = constraint_make(i, 0, encb_make(opt.d, 0));
        gtK[i] = constraint_make(0, i, encb_make(-opt.k, 1));
    }

    while (!waiting.empty()) {
        const Waiting w = std::move(waiting.front());
        waiting.pop_front();
        if (!isStillPassed(w)) {
            ++stale;
            continue;
        }
        ++explored;
        if (!opt.quiet && (explored & 1023) == 0 && secondsSince(t0) >= nextProgress) {
            std::fprintf(stderr, "[%5.1f s] explored %" PRIu64 ", discrete %zu, waiting %zu\n",
                         secondsSince(t0), explored, passed.size(), waiting.size());
            nextProgress += 1.0;
        }

        const Key s = trace[w.node].state;
        const uint32_t id = idOf(s);
        for (uint32_t i = 1; i < dim; ++i) {
            bool bad = false;
            switch (locationOf(s, i)) {
                case IDLE:
                    if (id == 0) bad = successor(w, i, withLocation(s, i, REQ), nullptr, true);
                    break;
                case REQ:
                    bad = successor(w, i, withId(withLocation(s, i, WAIT), i), &leqD[i], true);
                    break;
                case WAIT:
                    if (id == 0) bad = successor(w, i, withLocation(s, i, REQ), nullptr, true);
                    if (!bad && id == i) bad = successor(w, i, withLocation(s, i, CS), &gtK[i], false);
                    break;
                case CS:
                    bad = successor(w, i, withId(withLocation(s, i, IDLE), 0), nullptr, false);
                    break;
            }
            if (bad) return true;
        }
    }
    return false;
}

std::string Checker::stateText(Key s) const {
    std::string text;
    for (uint32_t i = 1; i < dim; ++i) {
        text += locationNames[locationOf(s, i)];
        text += ' ';
    }
    text += "id=" + std::to_string(idOf(s));
    return text;
}

void Checker::printTrace() const {
    std::vector<uint32_t> path;
    for (uint32_t n = badNode;; n = trace[n].parent) {
        path.push_back(n);
        if (trace[n].parent == n) break;
    }
    std::printf("trace (locations of P1 .. P%u, id):\n", opt.n);
    for (size_t p = path.size(); p-- > 0;) {
        const TraceNode& t = trace[path[p]];
        if (t.process == 0) {
            std::printf("  %-14s %s\n", "initial", stateText(t.state).c_str());
        } else {
            const Location from = locationOf(trace[t.parent].state, t.process);
            const Location to = locationOf(t.state, t.process);
            const std::string move =
                    "P" + std::to_string(t.process) + " " + locationNames[from] + "->" + locationNames[to];
            std::printf("  %-14s %s\n", move.c_str(), stateText(t.state).c_str());
        }
    }
    std::printf("zone of the last state: %s\n", badZone.toString(dbm::IndexedClockAccessor("x")).c_str());
}

void Checker::printReport(bool violated, double seconds) const {
    if (violated) {
        std::printf("verdict: mutual exclusion VIOLATED: two processes reach cs\n");
        printTrace();
    } else {
        std::printf("verdict: mutual exclusion holds: no two processes are ever in cs together\n");
    }
    uint64_t stored = 0;
    for (const auto& entry : passed) stored += entry.second.size();
    struct rusage usage;
    getrusage(RUSAGE_SELF, &usage);
    std::printf("discrete states:          %zu\n", passed.size());
    std::printf("symbolic states explored: %" PRIu64 "\n", explored);
    std::printf("symbolic states stored:   %" PRIu64 "\n", stored);
    if (opt.inclusion == Inclusion::ALU) {
        std::printf("successors generated:     %" PRIu64 " (covered by the passed list: %" PRIu64
                    ", of them by aLU only: %" PRIu64 ")\n",
                    generated, covered, aluCovered);
    } else {
        std::printf("successors generated:     %" PRIu64 " (covered by the passed list: %" PRIu64
                    ", of them by a union only: %" PRIu64 ")\n",
                    generated, covered, exactCovered);
    }
    std::printf("replaced by larger zones: %" PRIu64 " (while waiting: %" PRIu64 ")\n", replaced, stale);
    std::printf("peak waiting list:        %zu\n", peakWaiting);
    std::printf("time:                     %.3f s\n", seconds);
    std::printf("peak memory:              %.1f MiB\n", usage.ru_maxrss / 1024.0);
}

void usage(FILE* out) {
    std::fprintf(out,
                 "usage: fischer [N] [options]\n"
                 "Checks mutual exclusion in Fischer's protocol with N processes (default 5).\n"
                 "Exit status: 0 when it holds, 1 when the checker finds a violation, 2 on a bad argument.\n"
                 "  -k K              a process waits more than K before entering cs (default 2)\n"
                 "  -d D              a process writes id within D after seeing it free (default 1)\n"
                 "  --broken          swap k and d (the protocol is then wrong when k > d)\n"
                 "  --lu              extrapolate by LU bounds instead of max bounds\n"
                 "  --classical       classical extrapolation instead of the diagonal one, which\n"
                 "                    also drops the diagonals of clocks above their bound\n"
                 "  --global-bounds   the same bounds for every clock in every state (no inactive clocks)\n"
                 "  --dbm-inclusion   cover a zone only by a single stored zone, not by their union\n"
                 "  --alu             no extrapolation; cover a zone by the aLU abstraction of a single\n"
                 "                    stored zone with the state's LU bounds\n"
                 "  --no-intern       do not intern the stored zones\n"
                 "  --quiet           no progress lines on stderr\n"
                 "  -h, --help        this text\n");
}

bool parseInt(const char* text, long lo, long hi, long* out) {
    char* end = nullptr;
    long v = std::strtol(text, &end, 10);
    if (end == text || *end != '\0' || v < lo || v > hi) return false;
    *out = v;
    return true;
}

// A bad command line: the message, then where to look. Returns: the exit
// status for it.
int badUsage(const char* message, const char* arg) {
    if (message != nullptr) std::fprintf(stderr, "fischer: %s%s%s\n", message, arg ? " " : "", arg ? arg : "");
    std::fprintf(stderr, "Try 'fischer --help'.\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    Options opt;
    bool lu = false, diagonal = true;
    enum { BROKEN = 256, LU, CLASSICAL, GLOBAL_BOUNDS, DBM_INCLUSION, ALU, NO_INTERN, QUIET };
    static const option longOptions[] = {
            {"broken", no_argument, nullptr, BROKEN},
            {"lu", no_argument, nullptr, LU},
            {"classical", no_argument, nullptr, CLASSICAL},
            {"global-bounds", no_argument, nullptr, GLOBAL_BOUNDS},
            {"dbm-inclusion", no_argument, nullptr, DBM_INCLUSION},
            {"alu", no_argument, nullptr, ALU},
            {"no-intern", no_argument, nullptr, NO_INTERN},
            {"quiet", no_argument, nullptr, QUIET},
            {"help", no_argument, nullptr, 'h'},
            {nullptr, 0, nullptr, 0},
    };
    int c;
    while ((c = getopt_long(argc, argv, "k:d:h", longOptions, nullptr)) != -1) {
        long v;
        switch (c) {
            case 'k':
            case 'd':
                if (!parseInt(optarg, 0, 1000000, &v)) {
                    return badUsage(c == 'k' ? "-k needs an integer in 0 .. 1000000, not" :
                                               "-d needs an integer in 0 .. 1000000, not", optarg);
                }
                (c == 'k' ? opt.k : opt.d) = (int32_t)v;
                break;
            case BROKEN: opt.broken = true; break;
            case LU: lu = true; break;
            case CLASSICAL: diagonal = false; break;
            case GLOBAL_BOUNDS: opt.globalBounds = true; break;
            case DBM_INCLUSION: opt.inclusion = Inclusion::DBM; break;
            case ALU: opt.inclusion = Inclusion::ALU; break;
            case NO_INTERN: opt.intern = false; break;
            case QUIET: opt.quiet = true; break;
            case 'h': usage(stdout); return 0;
            default: return badUsage(nullptr, nullptr);  // getopt_long said what was wrong
        }
    }
    if (optind < argc) {
        long v;
        if (!parseInt(argv[optind], 1, MAX_PROCESSES, &v)) {
            std::fprintf(stderr, "fischer: N is 1 .. %u, not %s\n", MAX_PROCESSES, argv[optind]);
            return badUsage(nullptr, nullptr);
        }
        opt.n = (uint32_t)v;
        if (optind + 1 < argc) return badUsage("one N only, not also", argv[optind + 1]);
    }
    if (opt.broken) std::swap(opt.k, opt.d);
    opt.extrapolation = lu ? (diagonal ? Extrapolation::DIAGONAL_LU : Extrapolation::LU)
                           : (diagonal ? Extrapolation::DIAGONAL_MAX : Extrapolation::MAX);
    if (opt.inclusion == Inclusion::ALU) opt.extrapolation = Extrapolation::NONE;

    static const char* const extrapolationNames[] = {"extrapolation by max bounds (classical)",
                                                     "extrapolation by max bounds",
                                                     "extrapolation by LU bounds (classical)",
                                                     "extrapolation by LU bounds", "no extrapolation"};
    static const char* const inclusionNames[] = {"DBM-wise", "exact", "aLU (LU bounds)"};
    std::printf("Fischer's protocol: N = %u, k = %d, d = %d%s; %s%s; %s inclusion\n", opt.n, opt.k, opt.d,
                opt.broken ? " (swapped)" : "", extrapolationNames[(int)opt.extrapolation],
                opt.globalBounds ? " (global)" : "", inclusionNames[(int)opt.inclusion]);

    const Clock::time_point t0 = Clock::now();
    bool violated;
    double seconds;
    {
        Checker checker(opt);
        violated = checker.run();
        seconds = secondsSince(t0);
        checker.printReport(violated, seconds);
    }
    dbm::cleanUp();
    return violated ? 1 : 0;
}
