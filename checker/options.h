// The options of a check, as kelvo-reach's command line gives them, with
// the names of their values: a plain struct with no dependency on the
// stages, so that the public header (api.h) and the driver (run.h) share it.
//
// What each option means, and which combinations are refused for which
// model, is said where they are resolved (run.h).
#ifndef KELVO_CHECKER_OPTIONS_H
#define KELVO_CHECKER_OPTIONS_H

#include <cstdint>
#include <stdexcept>
#include <string>

#include "model_error.h"

namespace checker {

// The graph searched: the zone graph or the local-time zone graph.
enum class Algorithm { Zones, Local };

// The abstraction of the zones after each step (zone_graph.h).
enum class Extrapolation { None, M, MPlus, LU, LUPlus };

// How a stored zone covers a new one (passed.h). The command line names
// None, Inclusion, Union and ALU; ALU then becomes aLU or aM by the bounds
// of the extrapolation, and Sync is the covering of the local-time graph.
enum class Cover { None, Inclusion, Union, ALU, AM, Sync };

enum class Order { BFS, DFS, RW };  // waiting.h describes them

// The command line, model-independent.
struct RunOptions {
    std::string model = "-";  // path, "-" for standard input
    std::string labels;       // -l as given: names separated by ',' or ':'
    Algorithm algorithm = Algorithm::Zones;
    bool haveLabels = false;
    std::string query;        // -q as given (query.h)
    bool haveQuery = false;
    bool deadlock = false;    // --deadlock: the goal is a deadlock (with -l and -q if given)
    Extrapolation extrapolation = Extrapolation::LUPlus;
    bool extrapolationGiven = false;
    bool globalBounds = false;
    Cover cover = Cover::Inclusion;  // ALU stands for -c alu: -e picks aLU or aM
    bool coverGiven = false;
    Order order = Order::BFS;
    bool all = false;
    bool json = false, trace = false, quiet = false, progress = false;
    bool concreteTrace = false;  // --trace=concrete (trace is set too)
    std::string dot;          // --dot FILE, empty when not wanted
    bool keepGraph = false;   // keep the explored graph even without trace or dot
    uint64_t maxVisited = 0;    // --max-states: stop after this many visited states (0: no limit)
    uint64_t maxMemoryMiB = 0;  // --max-memory: stop beyond this resident memory (0: no limit)
    double timeLimit = 0;       // --time-limit: stop after this many seconds of search (0: no limit)
    uint32_t threads = 1;       // -j: workers of the search; 0 for every core the process may use
    // Not an option of the programs: whether a model with diagonal
    // constraints may be extrapolated on split zones (checker/diagonal.h,
    // argued for reachability); kelvo-live clears it.
    bool splitDiagonals = true;
};

// The names of the options' values. The parsers accept any case ("lu+",
// "BFS"); the names returned are the canonical ones, as printed in reports.
const char* algorithmName(Algorithm a);  // zones, local
const char* extrapolationName(Extrapolation e);
const char* coverName(Cover c);  // none, inclusion, union, aLU, aM
const char* orderName(Order o);
bool parseAlgorithm(const std::string& text, Algorithm* out);
// Returns: whether text names an extrapolation (none, M, M+, LU, LU+), a
// covering (none, inclusion, union, alu) or an order (bfs, dfs, rw); *out is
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

}  // namespace checker

#endif  // KELVO_CHECKER_OPTIONS_H
