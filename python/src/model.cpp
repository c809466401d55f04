// The checker in Python: kelvo.Model, its states, edges and results, on the
// library's public API (checker/api.h).
//
// Order of every method, as in the rest of the binding: convert and check
// every argument first (Python code may run), then call the checker with no
// Python code in between, then build the Python values of the answer.
//
// The search runs with the GIL released from start to end: Check::run keeps
// its zones in a storage of the class layer of its own, so the
// interpreter's other threads, and the zones of kelvo.Zone, go on beside it
// in the process-wide storage; several searches may run at once. While a
// search runs on the main thread, a handler of its own replaces Python's for
// SIGINT and asks the search to stop (at its next poll, within a few hundred
// states); once the search has returned, the GIL is back and every C++ scope
// of the search has closed, the interruption is handed to Python
// (PyErr_SetInterrupt), whose handler raises KeyboardInterrupt as it would
// have. The model stays usable. The other methods run with the GIL held,
// which keeps the stepping scratch of a model to one thread at a time.
//
// Errors: the checker's exceptions become Python errors in one translator
// (registered by bind_model), after pybind11 has caught them above the
// method's frames: LoadError and RunError raise kelvo.ModelError (with file,
// line, column and message; str() is the command line's message), and
// OptionError ValueError.
#include "model.h"

#include <pybind11/stl.h>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <vector>

#include "checker/api.h"
#include "values.h"

namespace kelvo_py {

namespace {

PyObject* model_error_type = nullptr;  // kelvo.ModelError, made once by bind_model

// The file of the model of the call in progress, for the message of a
// RunError (which knows the position only).
thread_local std::string current_file;

struct Edge {
    uint32_t id;
    checker::EdgeInfo info;
};

struct Model {
    checker::Model m;
    py::tuple edges;   // Edge objects, by edge id
    py::tuple clocks;  // the clock names, by DBM index - 1
};

struct State {
    checker::State s;
    checker::Extrapolation extrapolation;
    py::object model;  // the Model it belongs to
};

struct Result {
    checker::Result r;
    py::object model;
    int trace;  // 0 none, 1 symbolic, 2 concrete
};

const char* const EXTRAPOLATIONS = "none, M, M+, LU or LU+";

std::string to_string(py::handle value, const char* what) {
    if (!py::isinstance<py::str>(value)) raise(PyExc_TypeError, "%s must be a str", what);
    return value.cast<std::string>();
}

checker::Extrapolation to_extrapolation(py::handle value) {
    const std::string text = to_string(value, "extrapolation");
    checker::Extrapolation e;
    if (!checker::parseExtrapolation(text, &e))
        raise(PyExc_ValueError, "unknown extrapolation '%s' (%s)", text.c_str(), EXTRAPOLATIONS);
    return e;
}

// The labels as -l takes them: a str ("a,b") or an iterable of str.
std::string to_labels(py::handle value) {
    if (py::isinstance<py::str>(value)) return value.cast<std::string>();
    const py::tuple items = to_tuple(value, "labels must be a str or an iterable of str");
    std::string list;
    for (py::handle item : items) {
        const std::string label = to_string(item, "each label");
        if (label.find_first_of(",:") != std::string::npos)
            raise(PyExc_ValueError, "a label has no ',' or ':' in it: '%s'", label.c_str());
        list += (list.empty() ? "" : ",") + label;
    }
    return list;
}

uint64_t to_count(py::handle value, const char* what) {
    bool overflow = false;
    const long long v = to_integer(value, &overflow);
    if (overflow || v < 1) raise(PyExc_ValueError, "%s must be a positive whole number", what);
    return (uint64_t)v;
}

py::object fraction(const checker::Value& v) {
    // Kept for the life of the process (never destroyed after the interpreter).
    static py::object* make = new py::object(py::module_::import("fractions").attr("Fraction"));
    if (v.den == 1) return py::int_(v.num);
    return (*make)(v.num, v.den);
}

py::dict locations_of(const checker::State& s, const checker::Model& m) {
    py::dict d;
    const std::vector<std::string>& processes = m.processes();
    for (uint32_t p = 0; p < processes.size(); ++p) d[py::str(processes[p])] = py::str(s.location(p));
    return d;
}

py::dict integers_of(const checker::State& s, const checker::Model& m) {
    py::dict d;
    const std::vector<std::string>& names = m.integers();
    const size_t at = m.processes().size();
    for (size_t a = 0; a < names.size(); ++a) d[py::str(names[a])] = py::int_(s.discrete()[at + a]);
    return d;
}

py::tuple edges_of(const std::vector<uint32_t>& ids, const Model& model) {
    py::tuple t(ids.size());
    for (size_t k = 0; k < ids.size(); ++k) t[k] = model.edges[ids[k]];
    return t;
}

py::object make_model(checker::Model m) {
    Model model{std::move(m), py::tuple(), py::tuple()};
    const size_t n = model.m.edgeCount();
    model.edges = py::tuple(n);
    for (uint32_t e = 0; e < n; ++e) model.edges[e] = py::cast(Edge{e, model.m.edge(e)});
    model.clocks = py::cast(model.m.clocks());
    return py::cast(std::move(model));
}

Model& model_of(py::handle model) { return model.cast<Model&>(); }

// ---- Interruption ----

// The stop request of the search running on the main thread, set by
// on_interrupt.
std::atomic<bool> interrupted{false};

extern "C" void on_interrupt(int) { interrupted.store(true, std::memory_order_relaxed); }

// Puts on_interrupt in place of the current SIGINT handler for its scope, on
// the main thread only (where Python delivers KeyboardInterrupt, and where
// one search at most runs at a time). Makes no call into the interpreter: it
// lives while the GIL is released.
class InterruptScope {
public:
    explicit InterruptScope(bool mainThread) : active_(mainThread) {
        interrupted.store(false, std::memory_order_relaxed);
        if (!active_) return;
        // A SIGINT that Python ignores stays ignored, and one left to its
        // default action (signal.SIG_DFL) still ends the process.
        active_ = sigaction(SIGINT, nullptr, &saved_) == 0 && saved_.sa_handler != SIG_IGN &&
                  saved_.sa_handler != SIG_DFL;
        if (!active_) return;
        struct sigaction action = {};
        action.sa_handler = on_interrupt;
        sigemptyset(&action.sa_mask);
        active_ = sigaction(SIGINT, &action, nullptr) == 0;
    }
    ~InterruptScope() {
        if (active_) sigaction(SIGINT, &saved_, nullptr);
    }
    InterruptScope(const InterruptScope&) = delete;
    InterruptScope& operator=(const InterruptScope&) = delete;

    bool active() const { return active_; }

private:
    bool active_;
    struct sigaction saved_ = {};
};

bool on_main_thread() {
    static py::object* threading = new py::object(py::module_::import("threading"));
    return threading->attr("current_thread")().is(threading->attr("main_thread")());
}

struct Outcome {
    checker::Result result;
    bool interrupted = false;  // SIGINT stopped the search
};

// Prepares and runs the check of options on model with the GIL released and,
// on the main thread, on_interrupt answering SIGINT. Nothing here touches a
// Python object: the search keeps its zones in a storage of its own
// (Check::run), so the interpreter's other threads, and their zones, run
// beside it. The handler is back and the GIL taken again when it returns or
// throws.
Outcome run_released(const checker::Model& model, const checker::RunOptions& options, bool mainThread) {
    Outcome out;
    py::gil_scoped_release release;
    InterruptScope scope(mainThread);
    checker::RunHooks hooks;
    if (scope.active()) hooks.stop = &interrupted;
    out.result = model.prepare(options).run(hooks);
    out.interrupted = scope.active() && interrupted.load(std::memory_order_relaxed);
    return out;
}

// ---- Result ----

// A count of the report as Python sees it: true / false / unknown as bool
// or None, numbers as int or float.
py::object report_value(const std::string& v) {
    if (v == "true") return py::bool_(true);
    if (v == "false") return py::bool_(false);
    if (v == "unknown") return py::none();
    if (!v.empty() && v.find_first_not_of("0123456789") == std::string::npos) return py::int_(std::stoull(v));
    if (!v.empty() && v.find_first_not_of("0123456789.") == std::string::npos) return py::float_(std::stod(v));
    return py::str(v);
}

py::dict stats_of(const checker::Result& r) {
    const std::vector<std::pair<std::string, std::string>> lines = r.report();
    const size_t counts = lines.size() - r.settings().size();  // the settings come last, as str
    py::dict d;
    for (size_t k = 0; k < lines.size(); ++k)
        d[py::str(lines[k].first)] = k < counts ? report_value(lines[k].second) : py::str(lines[k].second);
    d["RUNNING_TIME_SECONDS"] = py::float_(r.statistics().seconds);
    // A search with more than one thread: the counts of each worker, as
    // --json's WORKERS.
    const std::vector<checker::WorkerStatistics>& workers = r.statistics().workers;
    if (!workers.empty()) {
        py::list list;
        for (const checker::WorkerStatistics& w : workers) {
            py::dict c;
            c["VISITED_STATES"] = py::int_(w.visited);
            c["STORED_STATES"] = py::int_(w.stored);
            c["COVERED_STATES"] = py::int_(w.covered);
            c["VISITED_TRANSITIONS"] = py::int_(w.transitions);
            c["DISCRETE_STATES"] = py::int_(w.discrete);
            c["SENT"] = py::int_(w.sent);
            c["RECEIVED"] = py::int_(w.received);
            list.append(std::move(c));
        }
        d["WORKERS"] = std::move(list);
    }
    return d;
}

py::object trace_of(const Result& result) {
    if (result.trace == 0 || !result.r.reachable()) return py::none();
    const Model& model = model_of(result.model);
    current_file = model.m.file();
    const std::vector<checker::TraceStep> steps = result.r.trace(result.trace == 2);
    static py::object* step_type = new py::object(py::module_::import("kelvo._checking").attr("TraceStep"));
    py::list out;
    for (const checker::TraceStep& t : steps) {
        py::object values = py::none(), delay = py::none();
        if (result.trace == 2) {
            py::dict v;
            for (size_t k = 1; k < t.clocks.size(); ++k) v[model.clocks[k - 1]] = fraction(t.clocks[k]);
            values = std::move(v);
            delay = fraction(t.delay);
        }
        py::object state = py::cast(State{t.state, checker::Extrapolation::None, result.model});
        out.append((*step_type)(edges_of(t.edges, model), locations_of(t.state, model.m), integers_of(t.state, model.m),
                             Zone{t.state.zone()}, model.clocks, state, values, delay));
    }
    return std::move(out);
}

std::string dot_of(const Result& result) {
    char* text = nullptr;
    size_t size = 0;
    FILE* out = open_memstream(&text, &size);
    if (out == nullptr) throw std::runtime_error("cannot make a stream for the DOT text");
    try {
        result.r.writeDot(out);
    } catch (...) {
        std::fclose(out);
        std::free(text);
        throw;
    }
    const bool ok = !std::ferror(out);
    std::fclose(out);
    std::string dot(text, size);
    std::free(text);
    if (!ok) throw std::runtime_error("cannot write the DOT text");
    return dot;
}

// ---- Model ----

// The options of reach(), every argument converted and checked; *traceKind
// as Result::trace.
checker::RunOptions run_options(py::handle labels, py::handle query, bool deadlock, py::handle extrapolation,
                                py::handle cover, py::handle search, py::handle algorithm, bool globalBounds, bool all,
                                py::handle trace, py::handle maxStates, py::handle maxMemory, py::handle timeLimit,
                                py::handle threads, int* traceKind) {
    checker::RunOptions o;
    if (!query.is_none()) {
        o.query = to_string(query, "query");
        o.haveQuery = true;
    }
    o.deadlock = deadlock;
    if (!labels.is_none()) {
        o.labels = to_labels(labels);
        o.haveLabels = true;
    }
    if (!extrapolation.is_none()) {
        o.extrapolation = to_extrapolation(extrapolation);
        o.extrapolationGiven = true;
    }
    if (!cover.is_none()) {
        const std::string text = to_string(cover, "cover");
        if (!checker::parseCover(text, &o.cover))
            raise(PyExc_ValueError, "unknown covering '%s' (none, inclusion, union or alu)", text.c_str());
        o.coverGiven = true;
    }
    {
        const std::string text = to_string(search, "search");
        if (!checker::parseOrder(text, &o.order))
            raise(PyExc_ValueError, "unknown search order '%s' (bfs, dfs or rw)", text.c_str());
        const std::string a = to_string(algorithm, "algorithm");
        if (!checker::parseAlgorithm(a, &o.algorithm))
            raise(PyExc_ValueError, "unknown algorithm '%s' (zones or local)", a.c_str());
    }
    o.globalBounds = globalBounds;
    o.all = all;
    if (trace.is(py::bool_(true)) || (py::isinstance<py::str>(trace) && trace.cast<std::string>() == "symbolic"))
        *traceKind = 1;
    else if (py::isinstance<py::str>(trace) && trace.cast<std::string>() == "concrete")
        *traceKind = 2;
    else if (trace.is(py::bool_(false)) || trace.is_none())
        *traceKind = 0;
    else
        raise(PyExc_ValueError, "trace is True, False, 'symbolic' or 'concrete'");
    o.trace = *traceKind != 0;
    o.keepGraph = o.trace;
    if (!maxStates.is_none()) o.maxVisited = to_count(maxStates, "max_states");
    {
        bool overflow = false;
        const long long n = to_integer(threads, &overflow);
        if (overflow || n < 0 || n > 1024)
            raise(PyExc_ValueError, "threads is a number of threads from 0 (every core) to 1024");
        o.threads = (uint32_t)n;
    }
    if (!maxMemory.is_none()) {
        o.maxMemoryMiB = to_count(maxMemory, "max_memory");
        if (o.maxMemoryMiB > ((uint64_t)1 << 40)) raise(PyExc_ValueError, "max_memory is at most 2**40 MiB");
    }
    if (!timeLimit.is_none()) {
        if (!py::isinstance<py::int_>(timeLimit) && !py::isinstance<py::float_>(timeLimit))
            raise(PyExc_TypeError, "time_limit must be a number of seconds");
        const double t = timeLimit.cast<double>();
        if (!(t > 0) || t > 3.2e9) raise(PyExc_ValueError, "time_limit must be a positive number of seconds");
        o.timeLimit = t;
    }
    return o;
}

py::object reach(py::object self, py::object labels, py::object query, bool deadlock, py::object extrapolation,
                 py::object cover, py::object search, py::object algorithm, bool globalBounds, bool all,
                 py::object trace, py::object maxStates, py::object maxMemory, py::object timeLimit,
                 py::object threads) {
    // A Ctrl-C that came before the call stops it before the search.
    if (PyErr_CheckSignals() != 0) throw py::error_already_set();
    const bool mainThread = on_main_thread();
    int traceKind = 0;
    Outcome done;
    {
        const checker::RunOptions o =
                run_options(labels, query, deadlock, extrapolation, cover, search, algorithm, globalBounds, all,
                            trace, maxStates, maxMemory, timeLimit, threads, &traceKind);
        const Model& model = model_of(self);
        current_file = model.m.file();
        done = run_released(model.m, o, mainThread);
    }
    const bool wasInterrupted = done.interrupted;
    const py::object out = py::cast(Result{std::move(done.result), self, traceKind});
    // Every C++ scope of the search has closed: Python's own handler raises
    // KeyboardInterrupt (or does what it was set to do; a handler that does
    // not raise gets the search that stopped early).
    if (wasInterrupted) {
        PyErr_SetInterrupt();
        if (PyErr_CheckSignals() != 0) throw py::error_already_set();
    }
    return out;
}

py::list initial(py::object self, py::object extrapolation) {
    const checker::Extrapolation e = to_extrapolation(extrapolation);
    const Model& model = model_of(self);
    current_file = model.m.file();
    const std::vector<checker::State> states = model.m.initial(e);
    py::list out;
    for (const checker::State& s : states) out.append(py::cast(State{s, e, self}));
    return out;
}

py::list successors(py::object self, const State& state) {
    if (!state.model.is(self)) raise(PyExc_ValueError, "a state of another model");
    const Model& model = model_of(self);
    current_file = model.m.file();
    std::vector<checker::Successor> next = model.m.successors(state.s, state.extrapolation);
    py::list out(next.size());
    for (size_t k = 0; k < next.size(); ++k)
        out[k] = py::make_tuple(edges_of(next[k].edges, model),
                                py::cast(State{std::move(next[k].state), state.extrapolation, self}));
    return out;
}

std::string repr_state(const State& s) {
    std::string text = "<State " + s.s.locationsText();
    const std::string ints = s.s.integersText();
    if (!ints.empty()) text += " | " + ints;
    return text + " | " + s.s.zoneText() + ">";
}

size_t hash_state(const State& s) { return s.s.hash(); }

// Raises the translation of a checker exception; pybind11 calls it after
// the method's frames have unwound.
void translate(std::exception_ptr p) {
    auto model_error = [](const std::string& file, const checker::Diagnostic& d, const std::string& text) {
        PyObject* e = PyObject_CallFunction(model_error_type, "s", text.c_str());
        if (e == nullptr) return;  // the call's error stays set
        PyObject_SetAttrString(e, "file", py::str(file).ptr());
        PyObject_SetAttrString(e, "line", py::int_(d.position.line).ptr());
        PyObject_SetAttrString(e, "column", py::int_(d.position.column).ptr());
        PyObject_SetAttrString(e, "message", py::str(d.text).ptr());
        PyErr_SetObject(model_error_type, e);
        Py_DECREF(e);
    };
    try {
        if (p) std::rethrow_exception(p);
    } catch (const checker::LoadError& e) {
        model_error(e.file(), e.diagnostic(), e.what());
    } catch (const checker::RunError& e) {
        model_error(current_file, e.diagnostic(), checker::formatDiagnostic(current_file, e.diagnostic()));
    } catch (const checker::OptionError& e) {
        const std::string text =
                e.at.line != 0 ? std::string("line ") + std::to_string(e.at.line) + ": " + e.what() : e.what();
        PyErr_SetString(PyExc_ValueError, text.c_str());
    } catch (const std::logic_error& e) {
        PyErr_SetString(PyExc_ValueError, e.what());
    }
}

}  // namespace

void bind_model(py::module_& m) {
    model_error_type = PyErr_NewExceptionWithDoc(
            "kelvo.ModelError",
            "A fault of a model: of its text, found while it loads, or met while a search runs (an index\n"
            "out of its array, a value out of its domain). Attributes: file, line and column (line 0: no\n"
            "place of the text), message; str() is the command line's message, FILE:LINE:COLUMN: TEXT.",
            PyExc_Exception, nullptr);
    if (model_error_type == nullptr) throw py::error_already_set();
    m.attr("ModelError") = py::handle(model_error_type);
    py::register_exception_translator(translate);

    py::class_<Edge>(m, "Edge", "An edge of a model, as a step of a trace names it.")
            .def_property_readonly("id", [](const Edge& e) { return e.id; }, "Its number in the model.")
            .def_property_readonly("process", [](const Edge& e) { return e.info.process; }, "The process it belongs to.")
            .def_property_readonly("source", [](const Edge& e) { return e.info.source; }, "The source location.")
            .def_property_readonly("target", [](const Edge& e) { return e.info.target; }, "The target location.")
            .def_property_readonly("event", [](const Edge& e) { return e.info.event; }, "Its event.")
            .def_property_readonly("line", [](const Edge& e) { return e.info.line; }, "The line of its declaration.")
            .def("__str__", [](const Edge& e) { return e.info.text; })
            .def("__repr__", [](const Edge& e) { return "<Edge " + e.info.text + ">"; });

    py::class_<State>(m, "State",
                      "A symbolic state of a model: the location of each process, the integers and a zone.\n\n"
                      "Made by Model.initial() and Model.successors(), or found in a trace; a value\n"
                      "(equal states compare and hash equal).")
            .def_property_readonly("locations", [](const State& s) { return locations_of(s.s, model_of(s.model).m); },
                                   "A dict from each process's name to its location's name.")
            .def_property_readonly("integers", [](const State& s) { return integers_of(s.s, model_of(s.model).m); },
                                   "A dict from each integer's name (a[2] for arrays) to its value.")
            .def_property_readonly("zone", [](const State& s) { return Zone{s.s.zone()}; },
                                   "The zone, a kelvo.Zone: clock k is clocks[k - 1].")
            .def_property_readonly("clocks", [](const State& s) { return model_of(s.model).clocks; },
                                   "The clock names, by zone index - 1.")
            .def_property_readonly("discrete", [](const State& s) { return py::cast(s.s.discrete()); },
                                   "The flat discrete state: location ids, then the integers, a list of int.")
            .def_property_readonly("model", [](const State& s) { return s.model; }, "The Model of the state.")
            .def_property_readonly("extrapolation",
                                   [](const State& s) { return checker::extrapolationName(s.extrapolation); },
                                   "The extrapolation of the zone graph it belongs to.")
            .def("__eq__",
                 [](const State& a, py::object b) {
                     if (!py::isinstance<State>(b)) return false;
                     const State& o = b.cast<const State&>();
                     return a.model.is(o.model) && a.s == o.s;
                 })
            .def("__hash__", hash_state)
            .def("__repr__", repr_state);

    py::class_<Result> result(m, "Result",
                              "What a search found: the verdict, its statistics and the trace.\n\n"
                              "In a notebook it shows as a table (_repr_html_).");
    result.def_property_readonly("reachable", [](const Result& r) { return r.r.reachable(); },
                                 "Whether a state with all the labels is reachable.")
            .def_property_readonly("complete", [](const Result& r) { return r.r.complete(); },
                                   "False when the search stopped early (a limit, Ctrl-C).")
            .def_property_readonly("stop_reason", [](const Result& r) { return r.r.stopReason(); },
                                   "What stopped the search early, in words ('the time limit'); '' when complete.")
            .def_property_readonly(
                    "warnings",
                    [](const Result& r) {
                        std::vector<std::string> w;
                        const std::string file = model_of(r.model).m.file();
                        for (const checker::Diagnostic& d : r.r.warnings()) w.push_back(checker::formatDiagnostic(file, d));
                        return w;
                    },
                    "Warnings the search found (steps disabled by a value out of its domain), as the\n"
                    "command line prints them.")
            .def_property_readonly("stats", [](const Result& r) { return stats_of(r.r); },
                                   "The command line's report as a dict: REACHABLE, VISITED_STATES, ...,\n"
                                   "COMPLETE, then the settings (EXTRAPOLATION, COVER, ...) as str; with threads\n"
                                   "above 1, WORKERS: a list of each worker's counts (VISITED_STATES, ...,\n"
                                   "SENT, RECEIVED), as kelvo-reach --json.")
            .def_property_readonly("trace", trace_of,
                                   "The run to the reached state, a list of TraceStep; None when nothing\n"
                                   "was reached or no trace was asked for. Computed on each access.")
            .def_property_readonly("model", [](const Result& r) { return r.model; }, "The Model searched.")
            .def("to_dot", dot_of, "The explored graph in Graphviz DOT (needs trace; not with algorithm='local').")
            .def("__repr__", [](const Result& r) {
                return std::string("<Result reachable=") + (r.r.reachable() ? "True" : "False") +
                       " visited=" + std::to_string(r.r.statistics().visited) + ">";
            });

    py::class_<Model>(m, "Model",
                      "A network of timed automata in the model format, ready to check and to step through.\n\n"
                      "Model.load(path) and Model.from_text(text) make one; reach() searches it and\n"
                      "initial() / successors() step through its zone graph.")
            .def_static(
                    "load",
                    [](py::object path) {
                        const std::string p = py::str(py::module_::import("os").attr("fspath")(path));
                        return make_model(checker::Model::load(p));
                    },
                    py::arg("path"), "The model in the file at path. Raises ModelError (also for a file that cannot be read).")
            .def_static(
                    "from_text",
                    [](py::object text, py::object name) {
                        const std::string t = to_string(text, "text"), n = to_string(name, "name");
                        return make_model(checker::Model::fromText(t, n));
                    },
                    py::arg("text"), py::arg("name") = "<string>",
                    "The model that text declares; name stands for the file in messages. Raises ModelError.")
            .def_property_readonly("name", [](const Model& s) { return s.m.name(); }, "The system's name.")
            .def_property_readonly("file", [](const Model& s) { return s.m.file(); }, "The file of its messages.")
            .def_property_readonly("processes", [](const Model& s) { return py::tuple(py::cast(s.m.processes())); },
                                   "The process names, in declaration order.")
            .def_property_readonly("clocks", [](const Model& s) { return s.clocks; },
                                   "The clock names: zone index k is clocks[k - 1].")
            .def_property_readonly("integers", [](const Model& s) { return py::tuple(py::cast(s.m.integers())); },
                                   "The integer names, a[2] for a cell of an array.")
            .def_property_readonly("labels", [](const Model& s) { return py::tuple(py::cast(s.m.labels())); },
                                   "The labels that locations carry.")
            .def_property_readonly("edges", [](const Model& s) { return s.edges; }, "Every Edge, by id.")
            .def_property_readonly(
                    "warnings",
                    [](const Model& s) {
                        std::vector<std::string> w;
                        for (const checker::Diagnostic& d : s.m.warnings())
                            w.push_back(checker::formatDiagnostic(s.m.file(), d));
                        return w;
                    },
                    "The warnings of the load, as the command line prints them.")
            .def("reach", reach, py::arg("labels") = py::none(), py::kw_only(), py::arg("query") = py::none(),
                 py::arg("deadlock") = false, py::arg("extrapolation") = py::none(), py::arg("cover") = py::none(), py::arg("search") = "bfs",
                 py::arg("algorithm") = "zones", py::arg("global_bounds") = false, py::arg("all") = false,
                 py::arg("trace") = true, py::arg("max_states") = py::none(), py::arg("max_memory") = py::none(),
                 py::arg("time_limit") = py::none(), py::arg("threads") = 1,
                 "Searches for a state whose locations carry all the labels, as kelvo-reach -l does\n"
                 "(no labels: explores everything), and that satisfies the goal formula query (-q) and\n"
                 "is a deadlock (deadlock=True, --deadlock) when given. The options are the command\n"
                 "line's: extrapolation\n"
                 "(none, M, M+, LU, LU+; default LU+, none for a model with diagonal constraints), cover\n"
                 "(none, inclusion, union, alu), search (bfs, dfs, rw), algorithm (zones, local),\n"
                 "global_bounds, all, max_states, max_memory (MiB), time_limit (seconds), threads (-j;\n"
                 "0: every core); trace: True or 'symbolic', 'concrete', or False (no\n"
                 "graph kept). The search runs with the GIL released: other threads go on beside it\n"
                 "(other searches too); Ctrl-C stops it and raises KeyboardInterrupt. Raises\n"
                 "ValueError for options the model rules out, ModelError for a fault met while\n"
                 "searching.")
            .def("initial", initial, py::arg("extrapolation") = "LU+",
                 "The initial symbolic states, in the zone graph of the extrapolation ('none': exact zones).")
            .def("successors", successors, py::arg("state"),
                 "The successors of state in its zone graph: a list of (edges, state), edges a tuple of\n"
                 "Edge in process order.")
            .def("__repr__", [](const Model& s) { return "<Model " + s.m.name() + ">"; });
}

}  // namespace kelvo_py
