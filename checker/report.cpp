/*
 * Turns a finished search into what the user reads: a report as text or JSON, and the explored
 * graph in DOT. For a trace, the parent links are walked back from the reached node, the zones are
 * recomputed along that path (after reordering the steps for a local-time search), and the last
 * zone is narrowed to the goal before a concrete run is replayed. The report is then written from
 * the counts and this finished run, without going back to the search. The DOT writer is separate
 * and shows the zones as stored.
 */
#include "report.h"

#include <cinttypes>

#include "trace_report.h"

namespace checker {

namespace {

// A root is its own parent, which is what ends the walk. The nodes are collected backwards and
// reversed on return: with parents 5 -> 2 -> 0 the loop gathers 5, 2, 0 and the result is 0, 2, 5.
std::vector<uint32_t> pathTo(const Search& search, uint32_t node) {
    std::vector<uint32_t> path;
    for (uint32_t n = node;; n = search.parentOf(n)) {
        path.push_back(n);
        if (search.parentOf(n) == n) break;
    }
    return std::vector<uint32_t>(path.rbegin(), path.rend());
}

}  // namespace

// The exact zones along path: the stored zones are extrapolated, but every
// run of the abstract graph is a run of the exact one with the same edges.
std::vector<dbm::dbm_t> exactZones(const Search& search, ZoneGraph& graph, const std::vector<uint32_t>& path) {
    std::vector<dbm::dbm_t> zones(path.size());
    // Receives the discrete state that exactSuccessor computes; it is not read here, because each
    // step starts from the state the search stored for the path node.
    std::vector<int32_t> target(graph.stateSize());
    for (size_t k = 0; k < path.size(); ++k) {
        const uint32_t n = path[k];
        bool ok;
        if (k == 0) {
            ok = graph.exactInitial(search.stateOf(n), zones[0]);
        } else {
            // An entry of the edge arena is a count followed by that many edge ids: 2, 7, 9 means
            // that edges 7 and 9 are taken together in one step.
            const uint32_t* edges = &search.edgeArena()[search.edgeAtOf(n)];
            ok = graph.exactSuccessor(search.stateOf(path[k - 1]), zones[k - 1], edges + 1, edges[0], target.data(),
                                      zones[k]);
        }
        if (!ok) zones[k] = search.zoneOf(n);  // not expected: show the stored zone
    }
    return zones;
}

// The run of the local-time graph to the reached node as a run of the
// ordinary semantics: its steps reordered, the states and exact zones
// recomputed along the new order.
void resynchronisedRun(const Search& search, ZoneGraph& graph, const LocalZoneGraph& local,
                       const std::vector<uint32_t>& path, TracedRun& t) {
    // steps[k - 1] holds the edges that lead into path[k]; the root has no incoming step, so the
    // loop starts at 1.
    std::vector<std::vector<uint32_t>> steps;
    for (size_t k = 1; k < path.size(); ++k) {
        const uint32_t* e = &search.edgeArena()[search.edgeAtOf(path[k])];
        steps.emplace_back(e + 1, e + 1 + e[0]);
    }
    // Filled with indices into steps, not with node numbers.
    std::vector<uint32_t> order;
    const int32_t* init = search.stateOf(path[0]);
    if (!local.resynchronise(graph, init, steps, order))
        throw RunError("internal error: the local-time run has no order of the ordinary semantics");
    const uint32_t size = graph.stateSize();
    t.run.states.emplace_back(init, init + size);
    t.zones.emplace_back();
    graph.exactInitial(init, t.zones[0]);
    // Another order passes through other discrete states, so those stored along path cannot be
    // reused: each state comes from the exact successor of the one before it.
    std::vector<int32_t> target(size);
    for (uint32_t k : order) {
        dbm::dbm_t next;
        graph.exactSuccessor(t.run.states.back().data(), t.zones.back(), steps[k].data(), (uint32_t)steps[k].size(),
                             target.data(), next);
        // The state and the zone are appended only after the call, which reads the current last
        // ones; both lists must grow together so that zone k belongs to state k.
        t.run.states.push_back(target);
        t.run.transitions.push_back(steps[k]);
        t.zones.push_back(next);
    }
}

// The run to the reached node: its discrete states, transitions and exact
// zones, and the concrete run along it when wanted.
TracedRun tracedRun(const Search& search, ZoneGraph& graph, bool concrete, const LocalZoneGraph* local) {
    TracedRun t;
    const std::vector<uint32_t> path = pathTo(search, search.reachedNode());
    const uint32_t size = graph.stateSize();
    if (local != nullptr) {
        resynchronisedRun(search, graph, *local, path, t);
    } else {
        // Only nodes after the root add a transition, so a path of three nodes gives three states
        // and two transitions.
        for (size_t k = 0; k < path.size(); ++k) {
            const int32_t* s = search.stateOf(path[k]);
            t.run.states.emplace_back(s, s + size);
            if (k) {
                const uint32_t* e = &search.edgeArena()[search.edgeAtOf(path[k])];
                t.run.transitions.emplace_back(e + 1, e + 1 + e[0]);
            }
        }
        t.zones = exactZones(search, graph, path);
    }
    if (search.hasTests()) {
        // The exact zone holds a valuation that passes the tests whenever
        // the stored one does (query.h, deadlock.h): end the run there.
        const dbm::fed_t part = search.goalPart(t.run.states.back().data(), t.zones.back());
        // The part is a union of zones and a trace shows a single one, so the first is taken. An
        // empty part leaves the whole zone in place.
        if (!part.isEmpty()) t.zones.back() = *part.begin();
    }
    if (concrete) {
        // Must follow the narrowing above, since the last zone is handed over as the place where
        // the concrete run has to end.
        t.values = replayedConcreteRun(graph.system(), t.run, search.hasTests() ? &t.zones.back() : nullptr);
        t.concrete = true;
    }
    return t;
}

void writeReport(FILE* out, const Search& search, ZoneGraph& graph, const SearchStats& stats,
                 const Settings& settings, bool json, bool trace, long maxRssKiB, bool concrete,
                 const LocalZoneGraph* local, bool deadlock) {
    const bool withTrace = trace && stats.reachable;
    TracedRun traced;
    // Traced before any output, so that an exception from here leaves out untouched.
    if (withTrace) traced = tracedRun(search, graph, concrete, local);
    writeReport(out, graph.system(), stats, settings, json, maxRssKiB, deadlock, withTrace ? &traced : nullptr,
                search.hasTests());
}

void writeReport(FILE* out, const System& sys, const SearchStats& stats, const Settings& settings, bool json,
                 long maxRssKiB, bool deadlock, const TracedRun* traced, bool hasTests) {
    const char* const verdict = deadlock ? "DEADLOCK" : "REACHABLE";
    const bool withTrace = traced != nullptr;
    char seconds[32];
    std::snprintf(seconds, sizeof seconds, "%.6f", stats.seconds);
    // A search stopped early that did not reach the labels has no answer.
    const char* reachable = stats.reachable ? "true" : !stats.truncated ? "false" : json ? "null" : "unknown";
    // A false flag leaves the value unquoted in JSON. This is why an open verdict is null there: a
    // bare unknown would not be valid JSON.
    std::vector<ReportLine> lines = {
            {verdict, reachable, false},
            {"COMPLETE", stats.truncated ? "false" : "true", false},
            {"VISITED_STATES", std::to_string(stats.visited), false},
            {"STORED_STATES", std::to_string(stats.stored), false},
            {"COVERED_STATES", std::to_string(stats.covered), false},
            {"VISITED_TRANSITIONS", std::to_string(stats.transitions), false},
            {"DISCRETE_STATES", std::to_string(stats.discrete), false},
            {"DISABLED_STEPS", std::to_string(stats.disabledSteps), false},
            {"RUNNING_TIME_SECONDS", seconds, false},
            {"MEMORY_MAX_RSS", std::to_string(maxRssKiB), false},
            // The passed store's own bytes (0 from the partitioned search).
            {"STORE_DISCRETE_BYTES", std::to_string(stats.discreteBytes), false},
            {"STORE_ZONE_BYTES", std::to_string(stats.zoneBytes), false},
    };
    // Settings are quoted in JSON even when they look like numbers: THREADS with 4 becomes
    // "THREADS": "4".
    for (const auto& s : settings) lines.push_back({s.first, s.second, true});
    if (!json) {
        if (withTrace)
            writeTraceText(out, sys, *traced,
                           deadlock                ? "a deadlock"
                           : hasTests              ? "a state where the query holds"
                                                   : "a state with the labels");
        writeReportLines(out, false, lines);
        return;
    }
    writeReportLines(out, true, lines);
    // The object opened by writeReportLines is still open here, hence the leading comma.
    if (!stats.workers.empty()) {
        std::fprintf(out, ", \"WORKERS\": [");
        for (size_t w = 0; w < stats.workers.size(); ++w) {
            const WorkerStats& c = stats.workers[w];
            std::fprintf(out,
                         "%s{\"VISITED_STATES\": %" PRIu64 ", \"STORED_STATES\": %" PRIu64
                         ", \"COVERED_STATES\": %" PRIu64 ", \"VISITED_TRANSITIONS\": %" PRIu64
                         ", \"DISCRETE_STATES\": %" PRIu64 ", \"SENT\": %" PRIu64 ", \"RECEIVED\": %" PRIu64 "}",
                         w ? ", " : "", c.visited, c.stored, c.covered, c.transitions, c.discrete, c.sent, c.received);
        }
        std::fprintf(out, "]");
    }
    if (withTrace) writeTraceJson(out, sys, *traced);
    std::fprintf(out, "}\n");
}

// In JSON the first line opens the brace, so the list must not be empty if the caller is to close
// the object. COMPLETE true (not text) and SEARCH bfs (text) give {"COMPLETE": true, "SEARCH":
// "bfs".
void writeReportLines(FILE* out, bool json, const std::vector<ReportLine>& lines) {
    for (size_t k = 0; k < lines.size(); ++k) {
        const ReportLine& l = lines[k];
        if (json)
            std::fprintf(out, "%s%s: %s", k ? ", " : "{", jsonString(l.key).c_str(),
                         l.text ? jsonString(l.value).c_str() : l.value.c_str());
        else
            std::fprintf(out, "%s %s\n", l.key.c_str(), l.value.c_str());
    }
}

bool writeDot(const std::string& path, const Search& search, const ZoneGraph& graph) {
    FILE* f = std::fopen(path.c_str(), "w");
    if (f == nullptr) return false;
    writeDot(f, search, graph);
    // The error flag has to be read before fclose, after which the stream is gone.
    const bool written = !std::ferror(f);
    // fclose comes first in the condition so that the file is closed even after a failed write. It
    // also flushes the buffer, so a full disk may show up only here.
    return std::fclose(f) == 0 && written;
}

void writeDot(FILE* f, const Search& search, const ZoneGraph& graph) {
    const System& sys = graph.system();
    // Applied to the texts but not to the \n separators between them: doubling their backslash
    // would print it instead of breaking the line.
    auto escape = [](const std::string& s) {
        std::string out;
        for (char c : s) {
            if (c == '"' || c == '\\') out += '\\';
            out += c;
        }
        return out;
    };
    std::fprintf(f, "digraph %s {\n  node [shape=box, fontname=monospace];\n", jsonString(sys.name).c_str());
    for (uint32_t k = 0; k < search.nodeCount(); ++k) {
        const int32_t* s = search.stateOf(k);
        std::string label = locationsText(sys, s);
        const std::string ints = integersText(sys, s);
        if (!ints.empty()) label += "\\n" + ints;
        const dbm::dbm_t zone = search.zoneOf(k);
        // An empty stored zone marks a node whose zone was dropped during the search.
        label += "\\n" + escape(zone.isEmpty() ? std::string("(removed)") : zoneText(sys, zone));
        std::fprintf(f, "  n%u [label=\"%s\"%s];\n", k, label.c_str(), search.isStored(k) ? "" : ", style=dotted");
        // A node that is its own parent is a root; it gets an arrow from a small point to mark it
        // as initial.
        if (search.parentOf(k) == k) std::fprintf(f, "  init%u [shape=point]; init%u -> n%u;\n", k, k, k);
    }
    // Dashed arcs are those that end in a covering node rather than in a newly explored one.
    for (const Arc& a : search.arcs())
        std::fprintf(f, "  n%u -> n%u [label=\"%s\"%s];\n", a.from, a.to,
                     escape(edgesText(sys, &search.edgeArena()[a.edgeAt])).c_str(), a.covering ? ", style=dashed" : "");
    std::fprintf(f, "}\n");
}

}  // namespace checker
