// The driver of a check: the options of kelvo-reach as data, their names,
// their resolution against a loaded system, and the run of the search.
//
// Resolution applies the soundness rules once, for the program, the tests and
// the fuzz target alike:
//   - a model with diagonal constraints is not extrapolated: without -e the
//     extrapolation becomes none (with a note), an -e other than none is an
//     error, and aLU / aM covering is an error;
//   - -c alu keeps the zones exact and takes its bounds from -e: LU or LU+
//     give aLU, M or M+ give aM, none is an error;
//   - more than one thread (-j) searches breadth first only and writes no
//     DOT graph (the partitioned search keeps no arcs): -s dfs and --dot are
//     errors then; -j 0 means every core the process may run on;
//   - every label of -l must be carried by some location: an unknown one is
//     an error naming the closest declared labels (a search for a label that
//     cannot occur would say "not reachable" for a typing mistake).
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
#include "zone_graph.h"

namespace checker {

// The command line, model-independent.
struct RunOptions {
    std::string model = "-";  // path, "-" for standard input
    std::string labels;       // -l as given: names separated by ',' or ':'
    bool haveLabels = false;
    Extrapolation extrapolation = Extrapolation::LUPlus;
    bool extrapolationGiven = false;
    bool globalBounds = false;
    Cover cover = Cover::Inclusion;  // ALU stands for -c alu: -e picks aLU or aM
    Order order = Order::BFS;
    bool all = false;
    bool json = false, trace = false, quiet = false, progress = false;
    bool concreteTrace = false;  // --trace=concrete (trace is set too)
    std::string dot;          // --dot FILE, empty when not wanted
    bool keepGraph = false;   // keep the explored graph even without trace or dot
    uint64_t maxVisited = 0;  // not an option of the program: a bound for tests and fuzzing
    uint32_t threads = 1;     // -j: workers of the search; 0 for every core the process may use
};

// The names of the options' values. The parsers accept any case ("lu+",
// "BFS"); the names returned are the canonical ones, as printed in reports.
const char* extrapolationName(Extrapolation e);
const char* coverName(Cover c);  // none, inclusion, union, aLU, aM
const char* orderName(Order o);
// Returns: whether text names an extrapolation (none, M, M+, LU, LU+), a
// covering (none, inclusion, union, alu) or an order (bfs, dfs); *out is
// set only then.
bool parseExtrapolation(const std::string& text, Extrapolation* out);
bool parseCover(const std::string& text, Cover* out);
bool parseOrder(const std::string& text, Order* out);

// Options that cannot be used with the model (or at all), placed at the
// model's text that rules them out when there is one. optionHint: the fault
// is in the options alone, so the message may point to --help.
class OptionError : public std::runtime_error {
public:
    OptionError(const std::string& text, Position at = Position{}, bool optionHint = false)
        : std::runtime_error(text), at(at), optionHint(optionHint) {}
    Diagnostic diagnostic() const { return Diagnostic{Severity::Error, at, what()}; }
    Position at;
    bool optionHint;
};

// The options resolved against a system.
struct Plan {
    Extrapolation extrapolation = Extrapolation::LUPlus;  // of the zone graph
    bool globalBounds = false;
    SearchOptions search;   // progress unset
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
    std::unique_ptr<ZoneGraph> graph;
    std::unique_ptr<Search> search;
    std::unique_ptr<ParallelSearch> parallel;
    SearchStats stats;
    Settings settings;
};

// Runs the search of plan on sys, which must outlive the result. Throws
// RunError on a fault of the model, or what plan.search.progress throws.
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
