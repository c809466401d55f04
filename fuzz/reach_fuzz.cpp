// Fuzz target for kelvo-reach's stages: any input is read as a model file,
// checked, and, when it loads, searched under every covering with a small
// limit on states, and on the local-time zone graph when it is sound for the
// model; a model with diagonal constraints is also searched exactly (-e
// none) against the searches on split zones; where two searches both
// finish, their verdicts must agree; a reached state's concrete trace must
// replay. Then one of three checks of goal formulas (over the model's names,
// picked by a generator seeded with the input) and deadlocks: a formula that
// is one label behaves as -l with that label (same verdict and counts); a
// formula's verdict does not depend on the extrapolation and covering; a
// deadlock search gives one answer under -e none and -e M+. Nothing may
// crash, hang or leak: a bad model must end in ModelError, a fault met
// during the search in RunError, a formula or an option the model rules out
// in OptionError.
//
// Limits that keep one input fast (they bound the work, not the behaviour
// under test): those of fuzz_model.h, at most 16 clocks and 300 visited
// states a search (100 for the formulas and deadlocks).
// One search of each input runs on two threads (the partitioned search).
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

#include "fuzz_model.h"
#include "model_error.h"
#include "options.h"
#include "run.h"
#include "system.h"

namespace {

using namespace checker;

// The options of a search for labels, stopped after 300 visited states.
RunOptions boundedSearch(const std::string& labels) {
    RunOptions o;
    o.haveLabels = true;
    o.labels = labels;
    o.maxVisited = 300;
    return o;
}

void searchAll(const System& sys, const std::string& labels) {
    const Cover covers[] = {Cover::None, Cover::Inclusion, Cover::Union, Cover::ALU};
    int verdict = -1;  // of the inclusion search, when it finished
    int exact = -1;    // of the search without extrapolation, for diagonal constraints
    const bool split = sys.hasDiagonals && DiagonalConstraints::unsupported(sys).empty();
    if (split) {
        RunOptions o = boundedSearch(labels);
        o.extrapolation = Extrapolation::None;
        o.extrapolationGiven = true;
        try {
            const CheckRun run = runCheck(sys, o);
            if (!run.search->OK()) __builtin_trap();
            if (!run.stats.truncated) exact = run.stats.reachable;
        } catch (const RunError&) {
            return;
        }
    }
    for (size_t k = 0; k < 4; ++k) {
        // aLU covering is refused with diagonal constraints, and so is M
        // where the zones cannot be split.
        if (sys.hasDiagonals && (k == 3 || (k == 0 && !split))) continue;
        RunOptions o = boundedSearch(labels);
        o.cover = covers[k];
        o.order = k == 1 ? Order::DFS : k == 3 ? Order::RW : Order::BFS;
        o.keepGraph = k == 2;
        o.globalBounds = k == 1;
        // Without -e the driver splits the zones of a model with diagonal
        // constraints before LU+, or picks none where it cannot split.
        if (k == 0) {
            o.extrapolation = Extrapolation::M;
            o.extrapolationGiven = true;
        }
        try {
            const CheckRun run = runCheck(sys, o);
            const Search& search = *run.search;
            if (!search.OK() || (run.stats.reachable && search.reachedNode() >= search.nodeCount())) __builtin_trap();
            if (k == 1 && !run.stats.truncated) verdict = run.stats.reachable;
            if (exact >= 0 && !run.stats.truncated && exact != (int)run.stats.reachable) __builtin_trap();
            // The kept graph gives the traces: a concrete one that does not
            // replay is a fault of the checker, never of the model.
            if (k == 2 && run.stats.reachable) {
                FILE* sink = std::fopen("/dev/null", "w");
                try {
                    writeReport(sink, search, *run.graph, run.stats, run.settings, true, true, 0, true);
                } catch (const RunError& e) {
                    if (std::string(e.what()).rfind("internal error", 0) == 0) __builtin_trap();
                }
                std::fclose(sink);
            }
        } catch (const RunError&) {
            return;  // the same fault would stop every search
        }
    }
    {
        // The partitioned search with two workers: its stores consistent and,
        // when both searches completed, the verdict of one thread.
        RunOptions o = boundedSearch(labels);
        o.threads = 2;
        o.keepGraph = sys.labels.size() % 2 == 0;
        try {
            const CheckRun run = runCheck(sys, o);
            if (!run.parallel || !run.parallel->OK() || !run.search->OK()) __builtin_trap();
            if (!run.stats.truncated && verdict >= 0 && verdict != (int)run.stats.reachable) __builtin_trap();
        } catch (const RunError&) {
        }
    }
    if (!LocalZoneGraph::unsupported(sys).empty()) return;
    RunOptions o = boundedSearch(labels);
    o.algorithm = Algorithm::Local;
    o.order = sys.locations.size() % 2 ? Order::RW : Order::BFS;
    try {
        const CheckRun run = runCheck(sys, o);
        if (!run.search->OK()) __builtin_trap();
        if (!run.stats.truncated && verdict >= 0 && verdict != (int)run.stats.reachable) __builtin_trap();
    } catch (const RunError&) {
    }
}

// A small deterministic generator (splitmix64) seeded with the input, so
// that a crash replays from its input alone.
struct Pick {
    uint64_t state;
    uint64_t next() {
        uint64_t z = (state += 0x9e3779b97f4a7c15ull);
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
        return z ^ (z >> 31);
    }
    uint32_t below(size_t n) { return n == 0 ? 0 : static_cast<uint32_t>(next() % n); }
};

// Returns: a formula of at most depth connectives over the names of sys:
// P.loc, @label, an integer cell against a small constant, a clock (or a
// difference of two) against one; sometimes an unknown name or a broken
// text, which must end in OptionError.
std::string randomQuery(const System& sys, Pick& pick, int depth) {
    static const char* const ops[] = {"<", "<=", "==", ">=", ">", "!="};
    const uint32_t r = pick.below(depth > 0 ? 9 : 6);
    const std::string op = ops[pick.below(6)];
    const std::string c = std::to_string(static_cast<int>(pick.below(7)) - 1);
    switch (r) {
    case 0: {
        const Location& l = sys.locations[pick.below(sys.locations.size())];
        return sys.processes[l.process].name + "." + l.name;
    }
    case 1:
        if (!sys.labels.empty()) return "@" + sys.labels[pick.below(sys.labels.size())];
        return "@nolabel";
    case 2:
        if (!sys.cellNames.empty()) return sys.cellNames[pick.below(sys.cellNames.size())] + " " + op + " " + c;
        return "1";
    case 3:
    case 4:
        if (sys.dim > 1) {
            std::string x = sys.clockNames[1 + pick.below(sys.dim - 1)];
            if (r == 4 && sys.dim > 2) x += " - " + sys.clockNames[1 + pick.below(sys.dim - 1)];
            return x + " " + op + " " + c;
        }
        return "0";
    case 5:
        return pick.below(8) == 0 ? "(" : pick.below(2) ? "true" : "no_such_name";
    case 6:
        return "!(" + randomQuery(sys, pick, depth - 1) + ")";
    default:
        return "(" + randomQuery(sys, pick, depth - 1) + (r == 7 ? " && " : " || ") +
               randomQuery(sys, pick, depth - 1) + ")";
    }
}

// Runs o on sys. Returns: 0 or 1, the verdict of a finished search; -1
// when it stopped at the limit; -2 when the options or the model refused it.
// *out gets the counts.
int verdictOf(const System& sys, const RunOptions& o, SearchStats* out = nullptr) {
    try {
        const CheckRun run = runCheck(sys, o);
        if (!run.search->OK()) __builtin_trap();
        if (out) *out = run.stats;
        return run.stats.truncated ? -1 : static_cast<int>(run.stats.reachable);
    } catch (const OptionError&) {
        return -2;
    } catch (const RunError&) {
        return -2;
    }
}

void searchGoals(const System& sys, uint64_t seed) {
    Pick pick{seed};
    RunOptions base;
    base.maxVisited = 100;
    base.order = Order::BFS;
    // One of the three checks per input, to keep the executions per second
    // near those of the searches above.
    const uint32_t check = pick.below(3);
    // A label as a formula is the label of -l: the same search, state for state.
    if (check == 0 && !sys.labels.empty()) {
        const std::string label = sys.labels[pick.below(sys.labels.size())];
        RunOptions l = base, q = base;
        l.haveLabels = true;
        l.labels = label;
        q.haveQuery = true;
        q.query = "@" + label;
        SearchStats a, b;
        const int va = verdictOf(sys, l, &a), vb = verdictOf(sys, q, &b);
        if (va != vb) __builtin_trap();
        if (va >= -1 && (a.visited != b.visited || a.stored != b.stored)) __builtin_trap();
    }
    // A formula's verdict under extrapolation is that of exact zones.
    if (check == 1) {
        const uint32_t k = pick.below(2);
        RunOptions q = base;
        q.haveQuery = true;
        q.query = randomQuery(sys, pick, 2);
        q.extrapolation = Extrapolation::None;
        q.extrapolationGiven = true;
        const int exact = verdictOf(sys, q);
        q.extrapolation = k ? Extrapolation::LUPlus : Extrapolation::M;
        q.cover = k ? Cover::ALU : Cover::Union;
        q.order = k ? Order::DFS : Order::RW;
        const int abstracted = verdictOf(sys, q);
        // Both finished: the abstraction must not change the answer.
        if (exact >= 0 && abstracted >= 0 && exact != abstracted) __builtin_trap();
    }
    if (check != 2) return;
    // A deadlock, with or without a formula, under none and M+.
    RunOptions d = base;
    d.deadlock = true;
    if (pick.below(2)) {
        d.haveQuery = true;
        d.query = randomQuery(sys, pick, 1);
    }
    d.extrapolation = Extrapolation::None;
    d.extrapolationGiven = true;
    const int exact = verdictOf(sys, d);
    d.extrapolation = Extrapolation::MPlus;
    d.cover = pick.below(2) ? Cover::Inclusion : Cover::ALU;
    const int abstracted = verdictOf(sys, d);
    if (exact >= 0 && abstracted >= 0 && exact != abstracted) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    kelvo_fuzz::withSmallModel(data, size, 17, [data, size](const System& sys) {
        // Search for the first label and for all of them together.
        std::string all;
        for (uint32_t l : kelvo_fuzz::firstLabels(sys, 64)) all += (l ? "," : "") + sys.labels[l];
        searchAll(sys, sys.labels.empty() ? std::string() : sys.labels[0]);
        if (sys.labels.size() > 1) searchAll(sys, all);
        uint64_t seed = 1469598103934665603ull;  // FNV-1a of the input
        for (size_t k = 0; k < size; ++k) seed = (seed ^ data[k]) * 1099511628211ull;
        searchGoals(sys, seed);
    });
    return 0;
}
