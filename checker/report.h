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

namespace checker {

// The pieces of a state and a step as the reports print them, for the other
// tools on these stages: "P:loc Q:loc", "a=1 b[0]=2" (empty without
// integers), "P:src->dst@event (line N)" for the transition whose edge count
// and edges start at edges, and s as a JSON string with its quotes.
std::string locationsText(const System& sys, const int32_t* state);
std::string integersText(const System& sys, const int32_t* state);
std::string edgesText(const System& sys, const uint32_t* edges);
std::string jsonString(const std::string& s);

// Extra `KEY value` pairs printed after the counts (options in force).
using Settings = std::vector<std::pair<std::string, std::string>>;

// Writes the statistics; with a trace (reachable, trace wanted) the run to
// the reached node too: as text before the counts, as "TRACE" in JSON. The
// zones of the run are recomputed exactly along its edges (the stored zones
// may be extrapolated). Throws RunError as the search does.
void writeReport(FILE* out, const Search& search, ZoneGraph& graph, const SearchStats& stats,
                 const Settings& settings, bool json, bool trace, long maxRssKiB);

// Writes the explored graph. Returns: false when the file cannot be written.
bool writeDot(const std::string& path, const Search& search, const ZoneGraph& graph);

}  // namespace checker

#endif  // KELVO_CHECKER_REPORT_H
