// The driver of a check: the options of kelvo-reach as data, their names,
// their resolution against a loaded system, and the run of the search.
//
// Resolution applies the soundness rules once, for the program, the tests and
// the fuzz target alike:
//   - a model with diagonal constraints is extrapolated on zones split
//     along them (diagonal.h), with a note, and the report's DIAGONALS
//     setting says "split"; where the split does not apply
//     (DiagonalConstraints::unsupported) it is not extrapolated: without -e
//     the extrapolation becomes none (with a note saying why), an -e other
//     than none is an error. aLU / aM covering is an error with diagonal
//     constraints either way;
//   - -c alu keeps the zones exact and takes its bounds from -e: LU or LU+
//     give aLU, M or M+ give aM, none is an error;
//   - -a local (the local-time zone graph, local_zone_graph.h) covers by
//     sync-subsumption with the local LU bounds and extrapolates nothing:
//     -e, -c and --global-bounds are errors with it, and so is a model for
//     which it is unsound (LocalZoneGraph::unsupported); --dot is not
//     offered with it, and its trace is put back in an order of the
//     ordinary semantics (report.h);
//   - more than one thread (-j) searches breadth first only and writes no
//     DOT graph (the partitioned search keeps no arcs): other orders and
//     --dot are errors then; -j 0 means every core the process may run on;
//   - every label of -l must be carried by some location: an unknown one is
//     an error naming the closest declared labels (a search for a label that
//     cannot occur would say "not reachable" for a typing mistake);
//   - a goal formula (-q, query.h) is compiled against the model, its errors
//     placed at their column ("query:1:COL: ..."); one with a diagonal clock
//     constraint is run as a model with diagonals (no extrapolation);
//   - --deadlock (deadlock.h) takes M-based abstractions only: without -e the
//     extrapolation is M+, and -e LU / LU+ (and so aLU covering) is an error,
//     as an LU abstraction may add valuations that cannot act.
#ifndef KELVO_CHECKER_RUN_H
#define KELVO_CHECKER_RUN_H

#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "parallel.h"
#include "passed.h"
#include "report.h"
#include "search.h"
#include "system.h"
#include "local_zone_graph.h"
#include "options.h"
#include "zone_graph.h"

namespace checker {

// The options resolved against a system.
struct Plan {
    Algorithm algorithm = Algorithm::Zones;
    Extrapolation extrapolation = Extrapolation::LUPlus;  // of the zone graph
    bool globalBounds = false;
    std::vector<ClockAtom> queryAtoms;  // the goal formula's clock constraints, for the clock bounds
    bool deadlock = false;
    SearchOptions search;   // progress and stop unset
    uint64_t maxMemoryBytes = 0;  // limits of the run's StopCondition (0: none)
    double timeLimit = 0;
    const std::atomic<bool>* interrupt = nullptr;  // a caller's stop flag for the StopCondition (stop.h)
    uint32_t threads = 1;   // >= 1: above 1, the partitioned search (parallel.h)
    Settings settings;      // EXTRAPOLATION, CLOCK_BOUNDS, COVER, SEARCH (THREADS above 1) for the report
    std::vector<Diagnostic> notes;  // notes for the user, printed before the search
};

// Returns: the plan of options for sys. Throws OptionError.
Plan resolve(const RunOptions& options, const System& sys);

// Returns: the ids of the labels in list (names separated by ',' or ':',
// blanks around a name ignored, empty names skipped). Throws OptionError for
// a label no location carries, with the closest declared labels, and for more
// than 64 different labels.
std::vector<uint32_t> resolveLabels(const std::string& list, const System& sys);

// A search that ran: the graph and the search stay for the report. With more
// than one thread, parallel is the partitioned search and search holds only
// the run to the reached state when the graph was kept (Search's constructor
// from a run), so that the report reads it as it reads a one-thread search.
struct CheckRun {
    std::unique_ptr<StopCondition> stop;    // the limits of the plan, polled by the search
    std::unique_ptr<ZoneGraph> graph;       // searched, or (-a local) for the report
    std::unique_ptr<LocalZoneGraph> local;  // searched with -a local
    std::unique_ptr<Search> search;
    std::unique_ptr<ParallelSearch> parallel;
    SearchStats stats;
    Settings settings;
    bool deadlock = false;  // the goal was a deadlock: the verdict is DEADLOCK
};

// Runs the search of plan on sys, which must outlive the result, under a
// StopCondition with the plan's limits (the time limit counts from the
// call); SIGINT and SIGTERM stop it once StopCondition::catchSignals() ran.
// A stopped search has stats.truncated set and stats.stop saying why.
// Throws RunError on a fault of the model, or what plan.search.progress
// throws.
CheckRun runCheck(const System& sys, const Plan& plan);

// Returns: runCheck(sys, resolve(options, sys)), the notes dropped.
CheckRun runCheck(const System& sys, const RunOptions& options);

// Returns: a progress callback that writes one line per call to out: the
// time, the visited states and their rate since the last line, the stored
// states, the waiting list and the peak memory.
std::function<void(const Progress&)> progressPrinter(FILE* out);

// Returns: the number of cores the process may run on (its CPU affinity),
// at least 1.
uint32_t usableCores();

// Returns: the peak resident memory of the process, in KiB.
long maxRssKiB();

}  // namespace checker

#endif  // KELVO_CHECKER_RUN_H
