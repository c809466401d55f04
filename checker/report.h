// Output of a search: the statistics as `KEY value` lines or as one JSON
// object, the symbolic run to the reached state, and the explored graph in
// Graphviz DOT.
#ifndef KELVO_CHECKER_REPORT_H
#define KELVO_CHECKER_REPORT_H

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "search.h"
#include "trace_report.h"  // the pieces of the texts, for the other tools too

namespace checker {

// Extra `KEY value` pairs printed after the counts (options in force).
using Settings = std::vector<std::pair<std::string, std::string>>;

// Writes the statistics (in JSON with the counts of each worker, "WORKERS",
// when the partitioned search ran); with a trace (reachable, trace wanted) the run to
// the reached node too (trace_report.h): as text before the counts, as
// "TRACE" in JSON; with concrete, the concrete run instead of the symbolic
// one in the text, and as "CONCRETE_TRACE" besides "TRACE" in JSON. The
// zones of the run are recomputed exactly along its edges (the stored zones
// may be extrapolated). Nothing is written when the trace fails. Throws
// RunError as the search does, and when no concrete run replays.
void writeReport(FILE* out, const Search& search, ZoneGraph& graph, const SearchStats& stats,
                 const Settings& settings, bool json, bool trace, long maxRssKiB, bool concrete = false);

// Writes the explored graph, each node with its stored zone (possibly
// extrapolated). Returns: false when the file cannot be written.
bool writeDot(const std::string& path, const Search& search, const ZoneGraph& graph);

}  // namespace checker

#endif  // KELVO_CHECKER_REPORT_H
