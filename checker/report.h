// Output of a search: the statistics as `KEY value` lines or as one JSON
// object, the symbolic run to the reached state, and the explored graph in
// Graphviz DOT.
#ifndef KELVO_CHECKER_REPORT_H
#define KELVO_CHECKER_REPORT_H

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "local_zone_graph.h"
#include "search.h"
#include "trace_report.h"  // the pieces of the texts, for the other tools too

namespace checker {

// Extra `KEY value` pairs printed after the counts (options in force).
using Settings = std::vector<std::pair<std::string, std::string>>;

// One `KEY value` line of a report. text: in JSON the value is a string;
// else it is written as it is (a number, true, false or null).
struct ReportLine {
    std::string key;
    std::string value;
    bool text;
};

// Writes lines as `KEY value` lines, or in JSON as the start of one object
// with a member for each line (`{"KEY": value, "KEY": "text"`), which the
// caller ends after its own members.
void writeReportLines(FILE* out, bool json, const std::vector<ReportLine>& lines);

// Writes the statistics (in JSON with the counts of each worker, "WORKERS",
// when the partitioned search ran): REACHABLE true, false, or unknown (null in JSON)
// when the search stopped early without reaching the labels; COMPLETE
// false when it stopped early (stats.truncated), else true; the counts and
// the settings. With a trace (reachable, trace wanted) the run to
// the reached node too (trace_report.h): as text before the counts, as
// "TRACE" in JSON; with concrete, the concrete run instead of the symbolic
// one in the text, and as "CONCRETE_TRACE" besides "TRACE" in JSON. The
// zones of the run are recomputed exactly along its edges (the stored zones
// may be extrapolated). Nothing is written when the trace fails. Throws
// RunError as the search does, and when no concrete run replays.
// local: the search ran on this local-time zone graph, and graph is the
// ordinary zone graph of the same system without extrapolation; the steps
// of the run are then put in an order of the ordinary semantics
// (LocalZoneGraph::resynchronise), and the trace is that ordinary run.
// With deadlock (a search of --deadlock) the verdict's key is DEADLOCK
// instead of REACHABLE. With goal tests (-q, --deadlock) the last zone of the
// trace is restricted to its valuations that pass them, and the concrete run
// ends in that part.
void writeReport(FILE* out, const Search& search, ZoneGraph& graph, const SearchStats& stats,
                 const Settings& settings, bool json, bool trace, long maxRssKiB, bool concrete = false,
                 const LocalZoneGraph* local = nullptr, bool deadlock = false);

// Writes the same report from a run traced beforehand (tracedRun): traced
// null for none; hasTests: the search had goal tests (the text's trace then
// ends in "a state where the query holds"). Needs no search: a caller that
// kept only the counts writes its report with it.
void writeReport(FILE* out, const System& sys, const SearchStats& stats, const Settings& settings, bool json,
                 long maxRssKiB, bool deadlock, const TracedRun* traced = nullptr, bool hasTests = false);

// Returns: the run to the reached node of search (which kept its graph)
// as writeReport shows it: exact zones, and the concrete run when asked.
// Throws RunError as writeReport.
TracedRun tracedRun(const Search& search, ZoneGraph& graph, bool concrete, const LocalZoneGraph* local = nullptr);

// Writes the explored graph, each node with its stored zone (possibly
// extrapolated). Returns: false when the file cannot be written.
bool writeDot(const std::string& path, const Search& search, const ZoneGraph& graph);
// Writes the explored graph to f (write errors stay in f's error flag).
void writeDot(FILE* f, const Search& search, const ZoneGraph& graph);

}  // namespace checker

#endif  // KELVO_CHECKER_REPORT_H
