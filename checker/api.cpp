/*
 * Turns model text into a loaded system, runs searches on it and hands back verdicts, statistics,
 * traces and graphs. Model::prepare resolves options into a plan, Check::run carries it out and
 * fills a Result, and the Result's methods read what the run left. These objects share their data
 * through reference-counted pointers, so a Result keeps its model alive after the caller drops the
 * Model. A search's zones belong to the storage created for that run, so code that touches them
 * installs that storage with a StorageScope first. Model::initial and Model::successors instead
 * step through zone graphs held by the model, without a search.
 */
#include "api.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "dbm/storage.h"
#include "model_input.h"
#include "passed.h"
#include "report.h"
#include "run.h"
#include "system.h"
#include "trace_report.h"

namespace checker {

// The loaded system, its names, and the zone graphs of the stepping
// interface (made on first use, one per extrapolation).
struct ModelData {
    std::string file;
    System sys;
    std::vector<std::string> processes, clocks;
    std::vector<EdgeInfo> edges;
    mutable std::unique_ptr<ZoneGraph> graphs[5];
    mutable SuccessorCursor cursor;  // scratch of successors()

    // The enumerator's number is the index into graphs, so each Extrapolation must have a value
    // from 0 to 4. Later calls with the same extrapolation get the same graph back.
    ZoneGraph& graph(Extrapolation e) const {
        std::unique_ptr<ZoneGraph>& g = graphs[(int)e];
        if (!g) g.reset(new ZoneGraph(sys, e, false));
        return *g;
    }
};

// Pairs a resolved plan with the model it was resolved for. run() works on a copy of the plan, so
// one check can be run again.
struct CheckData {
    std::shared_ptr<const ModelData> model;
    Plan plan;
};

// The search's storage outlives every zone of the run: the run goes first,
// with the storage installed, then the storage. A search that kept no graph
// leaves only its counts and settings: nothing later reads its passed store
// or its zones, so they go, storage and all, as soon as it ends.
struct ResultData {
    // Declared first and so destroyed last: the run below was made from this model's System.
    std::shared_ptr<const ModelData> model;
    std::unique_ptr<dbm::Storage> storage;  // the search's zones (and those of its graph); null once dropped
    CheckRun run;  // with keptGraph, whole; otherwise stats, settings and deadlock alone
    Statistics statistics;
    bool keptGraph = false;
    bool localTime = false;  // the search was on the local-time zone graph
    bool hasTests = false;   // it had goal tests (-q, --deadlock)

    ResultData() = default;
    ResultData(const ResultData&) = delete;
    ResultData& operator=(const ResultData&) = delete;
    // Member order alone would destroy run before storage, but without the storage installed.
    // Assigning an empty CheckRun releases the zones inside the scope; storage itself goes after
    // this body. A null storage means Check::run has already dropped both.
    ~ResultData() {
        if (!storage) return;
        dbm::StorageScope in(*storage);
        run = CheckRun();
    }
};

// An unreadable file has no position to report and its text already names the file, so that text
// is used bare. Any other diagnostic is formatted together with the file name.
LoadError::LoadError(const std::string& file, const Diagnostic& d, bool unreadable)
    : std::runtime_error(unreadable ? d.text : formatDiagnostic(file, d)),
      file_(file),
      diagnostic_(d),
      unreadable_(unreadable) {}

namespace {

// Every access to shared data goes through here, so a default-constructed object throws
// std::logic_error, for instance "an empty model", instead of dereferencing null.
template <class T>
const T& dataOf(const std::shared_ptr<T>& d, const char* what) {
    if (!d) throw std::logic_error(std::string("an empty ") + what);
    return *d;
}

Value valueOf(const Rational& r) { return Value{r.num(), r.den()}; }

}  // namespace

// ---- State ----

const std::string& State::location(uint32_t p) const {
    // The discrete vector starts with one location index per process, and these index the
    // system-wide location table. p is not checked: it must be below the number of processes,
    // since the cells after that hold integers.
    return dataOf(model_, "state").sys.locations[(size_t)discrete_[p]].name;
}

const std::string& State::location(const std::string& process) const {
    const ModelData& m = dataOf(model_, "state");
    for (uint32_t p = 0; p < m.processes.size(); ++p)
        if (m.processes[p] == process) return location(p);
    throw std::out_of_range("no process '" + process + "'");
}

// Integer cells follow the process locations in the order of cellNames. With 2 processes, the
// integer at position 1 is read from discrete_[3].
int32_t State::integer(const std::string& name) const {
    const ModelData& m = dataOf(model_, "state");
    for (size_t a = 0; a < m.sys.cellNames.size(); ++a)
        if (m.sys.cellNames[a] == name) return discrete_[m.processes.size() + a];
    throw std::out_of_range("no integer '" + name + "'");
}

std::string State::locationsText() const { return checker::locationsText(dataOf(model_, "state").sys, discrete_.data()); }
std::string State::integersText() const { return checker::integersText(dataOf(model_, "state").sys, discrete_.data()); }
std::string State::zoneText() const { return checker::zoneText(dataOf(model_, "state").sys, zone_); }

// The hash of the discrete part is fed into the zone's hash, so locations, integers and zone all
// count towards the result.
uint32_t State::hash() const {
    return zone_.hash(discreteStateHash(discrete_.data(), (uint32_t)discrete_.size()));
}

// ---- Model ----

Model Model::fromText(const std::string& text, const std::string& name) {
    std::shared_ptr<ModelData> d(new ModelData);
    d->file = name;
    try {
        d->sys = loadSystem(text);
    } catch (const ModelError& e) {
        // The parser's error knows only the position in the text; the name is added here so that
        // the message can say which model it is about.
        throw LoadError(name, e.diagnostic(), false);
    }
    const System& sys = d->sys;
    for (const Process& p : sys.processes) d->processes.push_back(p.name);
    // Entry 0 is skipped because index 0 of a DBM stands for the constant zero, not for a clock of
    // the model. This needs clockNames to hold at least that entry.
    d->clocks.assign(sys.clockNames.begin() + 1, sys.clockNames.end());
    // Entry e describes sys.edges[e], so an index into the system's edges is also a valid argument
    // of edge().
    for (uint32_t e = 0; e < sys.edges.size(); ++e) {
        const Edge& edge = sys.edges[e];
        EdgeInfo info;
        info.process = sys.processes[edge.process].name;
        info.source = sys.locations[edge.source].name;
        info.target = sys.locations[edge.target].name;
        info.event = sys.events[edge.event];
        info.line = edge.position.line;
        info.text = sys.edgeText(e);
        d->edges.push_back(std::move(info));
    }
    // From here on the data is reached only through the Model; the tables are complete before it
    // is handed out.
    Model m;
    m.data_ = std::move(d);
    return m;
}

Model Model::load(const std::string& path) {
    // Only the displayed name changes for standard input; the reader below still gets "-".
    const std::string file = path == "-" ? "<stdin>" : path;
    std::string text, why;
    if (!readModelText(path, &text, &why))
        throw LoadError(file, Diagnostic{Severity::Error, Position{}, "cannot read '" + file + "': " + why}, true);
    return fromText(text, file);
}

const std::string& Model::file() const { return dataOf(data_, "model").file; }
const std::string& Model::name() const { return dataOf(data_, "model").sys.name; }
const std::vector<Diagnostic>& Model::warnings() const { return dataOf(data_, "model").sys.warnings; }
const std::vector<std::string>& Model::processes() const { return dataOf(data_, "model").processes; }
const std::vector<std::string>& Model::clocks() const { return dataOf(data_, "model").clocks; }
const std::vector<std::string>& Model::integers() const { return dataOf(data_, "model").sys.cellNames; }
const std::vector<std::string>& Model::labels() const { return dataOf(data_, "model").sys.labels; }
size_t Model::edgeCount() const { return dataOf(data_, "model").edges.size(); }
// e is not checked and must be below edgeCount().
const EdgeInfo& Model::edge(uint32_t e) const { return dataOf(data_, "model").edges[e]; }

Check Model::prepare(const RunOptions& options) const {
    const ModelData& m = dataOf(data_, "model");
    std::shared_ptr<CheckData> c(new CheckData);
    // The check shares the model's data, so it stays usable after the Model object is gone.
    c->model = data_;
    c->plan = resolve(options, m.sys);
    Check check;
    check.data_ = std::move(c);
    return check;
}

Result Model::check(const RunOptions& options) const { return prepare(options).run(); }

std::vector<State> Model::initial(Extrapolation e) const {
    const ModelData& m = dataOf(data_, "model");
    Successors out;
    ZoneGraph& g = m.graph(e);
    g.initial(out);
    std::vector<State> states;
    states.reserve(out.size());
    // All discrete states lie in one flat array, stateSize() cells each: with a size of 3, state 2
    // starts at cell 6. The zones are moved out, as the local out is not used again.
    for (size_t k = 0; k < out.size(); ++k)
        states.push_back(State(data_, &out.states[k * g.stateSize()], g.stateSize(), std::move(out.zones[k])));
    return states;
}

std::vector<Successor> Model::successors(const State& s, Extrapolation e) const {
    const ModelData& m = dataOf(data_, "model");
    // Models are compared by identity, not by content: a state from a second load of the same text
    // is refused, and so is an empty state. States of a trace carry the model that was checked, so
    // they are accepted.
    if (s.model_ != data_) throw std::invalid_argument("a state of another model");
    ZoneGraph& g = m.graph(e);
    std::vector<Successor> out;
    SuccessorCursor& c = m.cursor;
    g.first(s.discrete_.data(), s.zone_, c);
    while (g.next(c)) {
        // The transition is an array that starts with its own length: 2, 5, 7 means the two edges
        // 5 and 7.
        const uint32_t* t = c.transition();
        // The zone is moved out of the cursor, so it must not be read there again before next()
        // has set it for the following successor.
        out.push_back(Successor{std::vector<uint32_t>(t + 1, t + 1 + t[0]),
                                State(data_, c.state(), g.stateSize(), std::move(c.zone))});
    }
    return out;
}

// ---- Check ----

const std::vector<Diagnostic>& Check::notes() const { return dataOf(data_, "check").plan.notes; }

Result Check::run(const RunHooks& hooks) const {
    const CheckData& c = dataOf(data_, "check");
    std::shared_ptr<ResultData> r(new ResultData);
    r->model = c.model;
    // The goal tests keep scratch: each run takes clones, so that runs of one
    // check on several threads share nothing that they change.
    Plan plan = c.plan;
    // Copying the plan copied only the pointers to the tests. The clones replace them in this copy
    // and leave those of the shared check as they were.
    for (std::shared_ptr<StateTest>& t : plan.search.tests) t = t->clone();
    if (hooks.progress != nullptr) plan.search.progress = progressPrinter(hooks.progress);
    plan.interrupt = hooks.stop;
    r->storage.reset(new dbm::Storage);
    {
        // The storage must be installed before the search makes its first zone, and the scope ends
        // before anything below may drop the storage.
        dbm::StorageScope in(*r->storage);
        r->run = runCheck(c.model->sys, plan);
    }
    r->keptGraph = c.plan.search.keepGraph;
    r->localTime = plan.algorithm == Algorithm::Local;
    r->hasTests = !plan.search.tests.empty();
    if (!r->keptGraph) {
        {
            // These members can hold zones or refer to them, so they are released while the
            // storage is installed. stats, settings and deadlock stay for the Result's methods.
            dbm::StorageScope in(*r->storage);
            r->run.search.reset();
            r->run.parallel.reset();
            r->run.local.reset();
            r->run.graph.reset();
            r->run.stop.reset();
        }
        // Must follow the scope above, which uses the storage. The null pointer left here also
        // tells the destructor that nothing remains to release.
        r->storage.reset();
    }
    const SearchStats& s = r->run.stats;
    Statistics& st = r->statistics;
    st.visited = s.visited;
    st.stored = s.stored;
    st.covered = s.covered;
    st.transitions = s.transitions;
    st.discrete = s.discrete;
    st.disabledSteps = s.disabledSteps;
    st.seconds = s.seconds;
    // Read once and kept, so that later reports of the same result show the same figure.
    st.memoryKiB = maxRssKiB();
    st.workers.reserve(s.workers.size());
    for (const WorkerStats& w : s.workers)
        st.workers.push_back(WorkerStatistics{w.visited, w.stored, w.covered, w.transitions, w.discrete, w.sent,
                                              w.received});
    Result result;
    result.data_ = std::move(r);
    return result;
}

// ---- Result ----

bool Result::reachable() const { return dataOf(data_, "result").run.stats.reachable; }
// A false reachable() is a definite no only when this is true; after a truncated search, report()
// prints "unknown" instead.
bool Result::complete() const { return !dataOf(data_, "result").run.stats.truncated; }

std::string Result::stopReason() const {
    const SearchStats& s = dataOf(data_, "result").run.stats;
    return s.truncated ? stopReasonText(s.stop) : "";
}

std::vector<Diagnostic> Result::warnings() const {
    const ResultData& r = dataOf(data_, "result");
    const SearchStats& s = r.run.stats;
    std::vector<Diagnostic> out;
    // One edge is named as an example while the count covers the whole search, so the count may
    // include steps of other edges.
    if (s.disabledSteps != 0) {
        const System& sys = r.model->sys;
        out.push_back(Diagnostic{Severity::Warning, sys.edges[s.disabledEdge].updateAt,
                                 "the update of " + sys.describeEdge(s.disabledEdge) +
                                         " stores a value outside its variable's domain, which disables the step; "
                                         "DISABLED_STEPS " + std::to_string(s.disabledSteps) +
                                         " counts the steps disabled so"});
    }
    // No initial state at all is allowed by the semantics, but it makes every
    // answer "not reachable" (and "no deadlock"), which a modelling fault
    // should not pass for.
    if (!s.truncated && s.visited == 0) {
        const System& sys = r.model->sys;
        Position at;
        // Points at the first initial location that has an invariant, which need not be the one
        // that fails. Without such a location, the position stays at its default.
        for (const Location& l : sys.locations)
            if (l.initial && l.hasInvariant) {
                at = l.invariantAt;
                break;
            }
        out.push_back(Diagnostic{Severity::Warning, at,
                                 "the invariants of the initial locations do not hold at the start (clocks 0, "
                                 "integers at their initial values): the model has no initial state, so nothing "
                                 "is reachable"});
    }
    return out;
}

bool catchInterrupts() { return StopCondition::catchSignals(); }
const Statistics& Result::statistics() const { return dataOf(data_, "result").statistics; }
const std::vector<std::pair<std::string, std::string>>& Result::settings() const {
    return dataOf(data_, "result").run.settings;
}

std::vector<std::pair<std::string, std::string>> Result::report() const {
    const ResultData& r = dataOf(data_, "result");
    const Statistics& s = r.statistics;
    char seconds[32];
    std::snprintf(seconds, sizeof seconds, "%.6f", s.seconds);
    // A goal that was found wins over truncation: a search cut short after reaching it gives
    // "true" with COMPLETE "false". Only a truncated search without a goal gives "unknown". A
    // deadlock check changes the key, not the values.
    std::vector<std::pair<std::string, std::string>> lines = {
            {r.run.deadlock ? "DEADLOCK" : "REACHABLE", r.run.stats.reachable ? "true" : r.run.stats.truncated ? "unknown" : "false"},
            {"COMPLETE", r.run.stats.truncated ? "false" : "true"},
            {"VISITED_STATES", std::to_string(s.visited)},
            {"STORED_STATES", std::to_string(s.stored)},
            {"COVERED_STATES", std::to_string(s.covered)},
            {"VISITED_TRANSITIONS", std::to_string(s.transitions)},
            {"DISCRETE_STATES", std::to_string(s.discrete)},
            {"DISABLED_STEPS", std::to_string(s.disabledSteps)},
            {"RUNNING_TIME_SECONDS", seconds},
            {"MEMORY_MAX_RSS", std::to_string(s.memoryKiB)},
            {"STORE_DISCRETE_BYTES", std::to_string(r.run.stats.discreteBytes)},
            {"STORE_ZONE_BYTES", std::to_string(r.run.stats.zoneBytes)},
    };
    lines.insert(lines.end(), r.run.settings.begin(), r.run.settings.end());
    return lines;
}

std::vector<TraceStep> Result::trace(bool concrete) const {
    const ResultData& r = dataOf(data_, "result");
    std::vector<TraceStep> steps;
    // Tested before the graph is asked for, so an unreachable goal gives an empty trace even when
    // no graph was kept.
    if (!r.run.stats.reachable) return steps;
    // Without a kept graph, run.search has been reset, so this test has to come before the pointer
    // is used below.
    if (!r.keptGraph)
        throw std::logic_error("the search kept no graph: ask for a trace (RunOptions::trace or keepGraph)");
    if (r.run.search->reachedNode() == NO_NODE) return steps;
    // The run is traced in the search's storage; its zones leave it as
    // matrices, and become zones of the caller's storage below.
    std::vector<std::vector<int32_t>> zones;
    // One dimension serves all the matrices, since every zone of a run has the same clocks.
    uint32_t dim = 0;
    {
        dbm::StorageScope in(*r.storage);
        const TracedRun t = tracedRun(*r.run.search, *r.run.graph, concrete, r.run.local.get());
        const uint32_t n = r.run.graph->stateSize();
        for (size_t k = 0; k < t.run.states.size(); ++k) {
            TraceStep step;
            // State k is entered by transition k - 1, so a run of 3 states has 2 transitions and
            // its first step lists no edges.
            if (k) step.edges = t.run.transitions[k - 1];
            step.state.model_ = r.model;
            step.state.discrete_.assign(t.run.states[k].data(), t.run.states[k].data() + n);
            dim = t.zones[k].getDimension();
            // Copies the dim * dim cells of the matrix. The product is taken in size_t so that it
            // cannot wrap at 32 bits.
            zones.emplace_back(t.zones[k].getDBM(), t.zones[k].getDBM() + (size_t)dim * dim);
            // Follows what the traced run reports, not the argument; otherwise clocks stays empty
            // and delay keeps its default.
            if (t.concrete) {
                for (const Rational& v : t.values.entry[k]) step.clocks.push_back(valueOf(v));
                step.delay = valueOf(t.values.delay[k]);
            }
            steps.push_back(std::move(step));
        }
    }
    // Runs after the scope has closed, so these zones do not depend on the result's storage. Each
    // round above added one step and one matrix, so index k pairs them.
    for (size_t k = 0; k < steps.size(); ++k) steps[k].state.zone_ = dbm::dbm_t(zones[k].data(), dim);
    return steps;
}

void Result::writeReport(FILE* out, bool json, bool trace, bool concrete) const {
    const ResultData& r = dataOf(data_, "result");
    // The storage is null in this case, so this branch must return before the StorageScope below.
    // The report is then written from the counts and settings alone.
    if (!r.keptGraph) {
        // The trace walks the parents of the reached node, which only a kept
        // graph has.
        if (trace && r.run.stats.reachable)
            throw std::logic_error("the search kept no graph: ask for a trace (RunOptions::trace or keepGraph)");
        checker::writeReport(out, r.model->sys, r.run.stats, r.run.settings, json, r.statistics.memoryKiB,
                             r.run.deadlock, nullptr, r.hasTests);
        return;
    }
    dbm::StorageScope in(*r.storage);
    checker::writeReport(out, *r.run.search, *r.run.graph, r.run.stats, r.run.settings, json, trace,
                         r.statistics.memoryKiB, concrete, r.run.local.get(), r.run.deadlock);
}

bool Result::writeDot(const std::string& path) const {
    const ResultData& r = dataOf(data_, "result");
    // Tested first because keeping the graph would not help here: a local-time search has no DOT
    // graph either way.
    if (r.localTime) throw std::logic_error("no DOT graph of a search on the local-time zone graph");
    if (!r.keptGraph) throw std::logic_error("the search kept no graph: ask for a DOT file or keepGraph");
    dbm::StorageScope in(*r.storage);
    return checker::writeDot(path, *r.run.search, *r.run.graph);
}

// Refuses the same cases as the overload with a path, but returns nothing, so the caller has to
// check the stream for write errors.
void Result::writeDot(FILE* out) const {
    const ResultData& r = dataOf(data_, "result");
    if (r.localTime) throw std::logic_error("no DOT graph of a search on the local-time zone graph");
    if (!r.keptGraph) throw std::logic_error("the search kept no graph: ask for a DOT file or keepGraph");
    dbm::StorageScope in(*r.storage);
    checker::writeDot(out, *r.run.search, *r.run.graph);
}

}  // namespace checker
