// Fuzz target for kelvo-reach's stages: any input is read as a model file,
// checked, and, when it loads, searched under every covering with a small
// limit on states, and on the local-time zone graph when it is sound for the
// model; a model with diagonal constraints is also searched exactly (-e
// none) against the searches on split zones; where two searches both
// finish, their verdicts must agree; a
// reached state's concrete trace must replay. Nothing may crash, hang or leak: a bad model must end in
// ModelError, a fault met during the search in RunError.
//
// Limits that keep one input fast (they bound the work, not the behaviour
// under test): at most 16 clocks, 256 integer cells, 2000 transitions of a
// sync vector out of any tuple of locations, 300 visited states a search.
// One search of each input runs on two threads (the partitioned search).
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "dbm/allocator.h"
#include "model_error.h"
#include "run.h"
#include "system.h"

namespace {

using namespace checker;

// An upper bound on the transitions one sync vector makes out of a tuple of
// locations: the product over its constraints of the most edges with the
// event out of one location (plus one for a weak constraint left out).
bool syncsAreSmall(const System& sys) {
    for (const Sync& s : sys.syncs) {
        uint64_t product = 1;
        for (const SyncConstraint& c : s.constraints) {
            uint64_t most = 0;
            for (uint32_t l : sys.processes[c.process].locations) {
                uint64_t n = 0;
                for (uint32_t e : sys.locations[l].edges) n += sys.edges[e].event == c.event;
                if (n > most) most = n;
            }
            product *= most + (c.weak ? 1 : 0);
            if (product > 2000) return false;
        }
    }
    return true;
}

void searchAll(const System& sys, const std::string& labels) {
    const Cover covers[] = {Cover::None, Cover::Inclusion, Cover::Union, Cover::ALU};
    int verdict = -1;  // of the inclusion search, when it finished
    int exact = -1;    // of the search without extrapolation, for diagonal constraints
    const bool split = sys.hasDiagonals && DiagonalConstraints::unsupported(sys).empty();
    if (split) {
        RunOptions o;
        o.extrapolation = Extrapolation::None;
        o.extrapolationGiven = true;
        o.haveLabels = true;
        o.labels = labels;
        o.maxVisited = 300;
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
        RunOptions o;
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
        o.haveLabels = true;
        o.labels = labels;
        o.maxVisited = 300;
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
        RunOptions o;
        o.threads = 2;
        o.keepGraph = sys.labels.size() % 2 == 0;
        o.haveLabels = true;
        o.labels = labels;
        o.maxVisited = 300;
        try {
            const CheckRun run = runCheck(sys, o);
            if (!run.parallel || !run.parallel->OK() || !run.search->OK()) __builtin_trap();
            if (!run.stats.truncated && verdict >= 0 && verdict != (int)run.stats.reachable) __builtin_trap();
        } catch (const RunError&) {
        }
    }
    if (!LocalZoneGraph::unsupported(sys).empty()) return;
    RunOptions o;
    o.algorithm = Algorithm::Local;
    o.order = sys.locations.size() % 2 ? Order::RW : Order::BFS;
    o.haveLabels = true;
    o.labels = labels;
    o.maxVisited = 300;
    try {
        const CheckRun run = runCheck(sys, o);
        if (!run.search->OK()) __builtin_trap();
        if (!run.stats.truncated && verdict >= 0 && verdict != (int)run.stats.reachable) __builtin_trap();
    } catch (const RunError&) {
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 8192) return 0;
    const std::string text(reinterpret_cast<const char*>(data), size);
    {
        System sys;
        try {
            sys = loadSystem(text);
        } catch (const ModelError& e) {
            if (e.position.line == 0 || e.position.column == 0) __builtin_trap();  // every error has a place
            return 0;
        }
        if (sys.dim <= 17 && sys.machine.variableCount <= 256 && syncsAreSmall(sys)) {
            // Search for the first label and for all of them together.
            std::string all;
            for (uint32_t l = 0; l < sys.labels.size() && l < 64; ++l) all += (l ? "," : "") + sys.labels[l];
            searchAll(sys, sys.labels.empty() ? std::string() : sys.labels[0]);
            if (sys.labels.size() > 1) searchAll(sys, all);
        }
    }
    dbm::cleanUp();
    return 0;
}
