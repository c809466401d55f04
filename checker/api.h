// The checker as a library: a model loaded from a file or a text, a check of
// it with kelvo-reach's options, its result as data (verdict, statistics,
// trace), and a stepping interface over the model's zone graph.
//
// This is the one installed header of the library kelvo::checker (with
// options.h and model_error.h, which it includes); the stages behind it stay
// private. Every type here is a value that shares its model: a Model, a
// State or a Result may be copied freely and outlives the objects it came
// from.
//
// Threads: a search (Check::run) keeps its zones in a storage of the class
// layer of its own (dbm/storage.h), made for it on the calling thread and
// kept by its Result: it may run beside other threads' use of the library,
// other searches included, and several threads may run one Check at once.
// Everything else works on the storage installed on the calling thread (the
// process-wide one unless the caller installed its own): the stepping
// methods of a Model and the States they give, and the zones of a trace,
// follow the rule of that storage (one thread at a time). A Result, and its
// copies, is used by one thread at a time; the trace's zones are copied out
// of the search's storage into the caller's.
//
// Errors: loading throws LoadError (a fault of the text, with its position,
// or a file that cannot be read); preparing a check throws OptionError
// (options.h) for options the model rules out; running one, and stepping,
// throw RunError (model_error.h) for a fault met on the way (an index out
// of its array, a value out of its domain, a division by zero).
#ifndef KELVO_CHECKER_API_H
#define KELVO_CHECKER_API_H

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "dbm/dbm_t.h"
#include "model_error.h"
#include "options.h"

namespace checker {

// A model that did not load: what() is the message as kelvo-reach prints
// it, "FILE:LINE:COLUMN: TEXT" for a fault of the text, "cannot read 'PATH':
// REASON" for a file that cannot be read (unreadable() then; the position
// is line 0).
class LoadError : public std::runtime_error {
public:
    LoadError(const std::string& file, const Diagnostic& d, bool unreadable);
    const std::string& file() const { return file_; }
    const Diagnostic& diagnostic() const { return diagnostic_; }
    bool unreadable() const { return unreadable_; }

private:
    std::string file_;
    Diagnostic diagnostic_;
    bool unreadable_;
};

// One edge of the model, as traces name it.
struct EdgeInfo {
    std::string process, source, target, event;
    uint32_t line = 0;  // of its declaration
    std::string text;   // "P:source->target@event (line N)"
};

// An exact rational clock value or delay: num / den, den >= 1, lowest terms.
struct Value {
    int64_t num = 0, den = 1;
};

struct ModelData;  // the loaded system and its graphs (api.cpp)

// A symbolic state: a discrete state (the location of each process, then
// the integer cells) and a zone over the model's clocks (index k is
// Model::clocks()[k - 1]).
class State {
public:
    State() = default;
    // The flat discrete state: processes().size() location ids, then the
    // integer cells in the order of Model::integers().
    const std::vector<int32_t>& discrete() const { return discrete_; }
    const dbm::dbm_t& zone() const { return zone_; }
    // Returns: the name of the location of process p (an index into
    // Model::processes()). Precondition (not checked): p in range.
    const std::string& location(uint32_t p) const;
    // Returns: the location of the process named so. Throws
    // std::out_of_range for an unknown name.
    const std::string& location(const std::string& process) const;
    // Returns: the value of the integer cell named so ("n", "a[2]"). Throws
    // std::out_of_range for an unknown name.
    int32_t integer(const std::string& name) const;
    // Returns: "P:loc Q:loc" and "a=1 b[0]=2" as the reports print them.
    std::string locationsText() const;
    std::string integersText() const;
    // Returns: the zone's constraints over the clock names ("x<=3 && y<x").
    std::string zoneText() const;
    bool operator==(const State& other) const { return discrete_ == other.discrete_ && zone_ == other.zone_; }
    // Returns: a hash of the discrete state and the zone, the search's hash
    // of the discrete state (the one its passed store and its partition of
    // the states use) carried into the zone's: equal states hash equal.
    uint32_t hash() const;

private:
    friend class Model;
    friend class Result;
    State(std::shared_ptr<const ModelData> model, const int32_t* discrete, uint32_t size, dbm::dbm_t zone)
        : model_(std::move(model)), discrete_(discrete, discrete + size), zone_(std::move(zone)) {}
    std::shared_ptr<const ModelData> model_;
    std::vector<int32_t> discrete_;
    dbm::dbm_t zone_;
};

// A step of the zone graph: the edges taken (ids into Model::edge(), in
// process order) and the state reached.
struct Successor {
    std::vector<uint32_t> edges;
    State state;
};

// One state of a trace: the step into it (no edges in the first), the state
// with its exact zone, and for a concrete trace the clock values on
// entering it (by clock index, entry 0 the reference clock) and the time
// spent in it before the next step.
struct TraceStep {
    std::vector<uint32_t> edges;
    State state;
    std::vector<Value> clocks;  // concrete traces only
    Value delay;                // concrete traces only
};

// The counts of one worker of a search with more than one thread, as
// kelvo-reach --json reports them (WORKERS).
struct WorkerStatistics {
    uint64_t visited = 0;      // VISITED_STATES
    uint64_t stored = 0;       // STORED_STATES
    uint64_t covered = 0;      // COVERED_STATES
    uint64_t transitions = 0;  // VISITED_TRANSITIONS
    uint64_t discrete = 0;     // DISCRETE_STATES: those the worker owns
    uint64_t sent = 0;         // SENT: successors handed to other workers
    uint64_t received = 0;     // RECEIVED: successors taken from other workers
};

// The counts of a search, as kelvo-reach reports them.
struct Statistics {
    uint64_t visited = 0;      // VISITED_STATES
    uint64_t stored = 0;       // STORED_STATES
    uint64_t covered = 0;      // COVERED_STATES
    uint64_t transitions = 0;  // VISITED_TRANSITIONS
    uint64_t discrete = 0;     // DISCRETE_STATES
    uint64_t disabledSteps = 0;  // DISABLED_STEPS: steps an update disabled by leaving a domain
    double seconds = 0;        // RUNNING_TIME_SECONDS
    long memoryKiB = 0;        // MEMORY_MAX_RSS: peak of the process when the search ended
    // With more than one thread: the counts of each worker, by worker id
    // (the counts above are their sums); empty for a one-thread search.
    std::vector<WorkerStatistics> workers;
};

struct ResultData;

// What a check found. The search's graph is kept when the options asked for
// a trace or a DOT file, or set keepGraph, and with it the search's passed
// store and storage of the class layer, until the last copy of the Result
// goes; otherwise they go when the search ends, and the Result holds the
// counts and the settings alone.
class Result {
public:
    bool reachable() const;
    // Returns: false when the search stopped early: a limit of the options
    // (maxVisited, maxMemoryMiB, timeLimit) or an interruption
    // (catchInterrupts(), RunHooks::stop).
    bool complete() const;
    // Returns: what stopped the search early, in words ("the time limit");
    // empty when complete().
    std::string stopReason() const;
    // Returns: warnings about the model that the search found: the first
    // edge whose update disabled steps by storing a value outside a
    // variable's domain, with the count (Statistics::disabledSteps); a
    // model without an initial state (its initial invariants fail).
    std::vector<Diagnostic> warnings() const;
    const Statistics& statistics() const;
    // Returns: the options in force as the report names them (EXTRAPOLATION
    // LU+, COVER inclusion, ...).
    const std::vector<std::pair<std::string, std::string>>& settings() const;
    // Returns: every line of the report as KEY and value: REACHABLE (DEADLOCK
    // for RunOptions::deadlock), the counts, then the settings.
    std::vector<std::pair<std::string, std::string>> report() const;
    // Returns: the run to the reached state with exact zones (concrete:
    // with clock values and delays, replayed on the model); empty when
    // nothing was reached. Throws std::logic_error when the graph was not
    // kept, RunError as the command line's --trace does. The zones are made
    // in the storage installed on the calling thread.
    std::vector<TraceStep> trace(bool concrete = false) const;
    // Writes kelvo-reach's report to out: KEY value lines (json: one JSON
    // object), with the trace when asked and reached. Throws as trace()
    // (then before writing anything).
    void writeReport(FILE* out, bool json, bool trace, bool concrete = false) const;
    // Writes the explored graph in Graphviz DOT. Returns: false when the file
    // cannot be written. Throws std::logic_error when the graph was not kept
    // or the search was on the local-time graph.
    bool writeDot(const std::string& path) const;
    // Writes the explored graph to out (write errors stay in out's error
    // flag). Throws as writeDot(path).
    void writeDot(FILE* out) const;

private:
    friend class Check;
    std::shared_ptr<ResultData> data_;
};

// How a check runs: progress lines (one a second, kelvo-reach's form) to
// progress when not null; the search stops early (Result::complete() false)
// once *stop becomes true, which it reads every few hundred states (set it
// from any thread or from a signal handler).
struct RunHooks {
    FILE* progress = nullptr;
    const std::atomic<bool>* stop = nullptr;
};

// Installs handlers of SIGINT and SIGTERM that stop every running check at
// its next poll (it then returns a Result that is not complete()); a second
// signal of the same kind ends the process. Returns: false when a handler
// cannot be installed.
bool catchInterrupts();

struct CheckData;

// A check resolved against a model and ready to run: the options checked,
// the labels found, the notes for the user made.
class Check {
public:
    // Returns: notes for the user about the options in force (the model's
    // diagonal constraints turning extrapolation off, ...).
    const std::vector<Diagnostic>& notes() const;
    // Runs the search, on the calling thread (and with -j on threads of its
    // own), in a storage of the class layer made for it: it touches no zone
    // of the caller's storage, and may run on several threads at once.
    // Throws RunError.
    Result run(const RunHooks& hooks = RunHooks()) const;

private:
    friend class Model;
    std::shared_ptr<const CheckData> data_;
};

class Model {
public:
    // Returns: the model in the file at path ("-": standard input); file()
    // is path, or "<stdin>". The path must name a regular file or a pipe,
    // and every input must be text (no NUL byte) of at most 256 MiB: a
    // device, a directory or a larger file is refused (LoadError,
    // unreadable()) before it is read. Throws LoadError.
    static Model load(const std::string& path);
    // Returns: the model that text declares; name is the file name of its
    // messages. Throws LoadError.
    static Model fromText(const std::string& text, const std::string& name = "<string>");

    const std::string& file() const;
    const std::string& name() const;  // of the system declaration
    // Warnings about the model found while it loaded.
    const std::vector<Diagnostic>& warnings() const;
    // Names: processes, clocks (DBM index k is clocks()[k - 1]), integer
    // cells ("a", "b[0]"), labels, events.
    const std::vector<std::string>& processes() const;
    const std::vector<std::string>& clocks() const;
    const std::vector<std::string>& integers() const;
    const std::vector<std::string>& labels() const;
    size_t edgeCount() const;
    // Precondition (not checked): e < edgeCount().
    const EdgeInfo& edge(uint32_t e) const;

    // Returns: the check of options on this model (options.model is not
    // read). Throws OptionError.
    Check prepare(const RunOptions& options) const;
    // Returns: prepare(options).run().
    Result check(const RunOptions& options) const;

    // The zone graph for stepping, with extrapolation e (None: exact zones)
    // and the local clock bounds, as the search with -e e computes it.
    // Returns: the initial symbolic states (one per combination of initial
    // locations whose invariants hold). Throws RunError.
    std::vector<State> initial(Extrapolation e = Extrapolation::LUPlus) const;
    // Returns: the successors of s in the graph of extrapolation e, in the
    // search's order. Throws RunError; std::invalid_argument for a state of
    // another model.
    std::vector<Successor> successors(const State& s, Extrapolation e = Extrapolation::LUPlus) const;

private:
    std::shared_ptr<ModelData> data_;
};

}  // namespace checker

#endif  // KELVO_CHECKER_API_H
