// The run to a reached state as the report shows it: symbolic (locations,
// integers, exact zone per state, the edges of each step) and, when asked,
// concrete (the clock values on entering each state and the delay spent in
// it), as text or as JSON.
//
// JSON: "TRACE" is an array of states, "CONCRETE_TRACE" another; each state
// is an object with
//   "edges"      (not in the first state) the step into it: an array of
//                {"process", "from", "to", "event", "line"};
//   "locations"  an array of {"process", "location"}, in process order;
//   "integers"   an object from each integer cell's name to its value;
//   "zone"       (TRACE) the zone's constraints (dbm/zone_text.h), an array
//                of strings, empty when it holds every valuation;
//   "clocks"     (CONCRETE_TRACE) an object from each clock's name to its
//                value on entering the state;
//   "delay"      (CONCRETE_TRACE) the time spent in the state before the
//                next step; in the last state, before the valuation that
//                reaches the goal.
// Values are JSON numbers when they are integers, "p/q" strings otherwise.
#ifndef KELVO_CHECKER_TRACE_REPORT_H
#define KELVO_CHECKER_TRACE_REPORT_H

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "concrete_trace.h"
#include "dbm/dbm_t.h"
#include "system.h"

namespace checker {

struct TracedRun {
    DiscreteRun run;
    std::vector<dbm::dbm_t> zones;  // the exact zone of each state
    bool concrete = false;          // values holds a replayed concrete run
    ConcreteRun values;
};

// Returns: a concrete run along run into goal (null: anywhere in the last
// zone), replayed on the model before it is returned. Throws RunError
// ("internal error: ...") when none is found or the replay fails, and when
// the values outgrow 64-bit rationals: a run that was not checked is never
// shown.
ConcreteRun replayedConcreteRun(const System& sys, const DiscreteRun& run, const dbm::dbm_t* goal = nullptr);

// Writes the symbolic run (and the concrete one, when there is one) as text;
// goal says what the last state reaches ("a state with the labels").
void writeTraceText(FILE* out, const System& sys, const TracedRun& t, const char* goal);

// Writes `, "TRACE": [...]` (and `, "CONCRETE_TRACE": [...]`) for inside the
// report's JSON object.
void writeTraceJson(FILE* out, const System& sys, const TracedRun& t);

// The pieces of a state and a step as the reports print them, for the DOT
// graph and the other tools on these stages: "P:loc Q:loc", "a=1 b[0]=2"
// (empty without integers), "P:src->dst@event (line N)" for the transition
// whose edge count and edges start at edges, the zone's readable text
// (dbm/zone_text.h) over the model's clock names, and s as a JSON string
// with its quotes.
std::string locationsText(const System& sys, const int32_t* state);
std::string integersText(const System& sys, const int32_t* state);
std::string edgesText(const System& sys, const uint32_t* edges);
std::string zoneText(const System& sys, const dbm::dbm_t& zone);
std::string jsonString(const std::string& s);

}  // namespace checker

#endif  // KELVO_CHECKER_TRACE_REPORT_H
