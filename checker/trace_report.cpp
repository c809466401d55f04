/*
 * Turns the run to a reached state into text or JSON, and produces the checked concrete run that
 * goes with it. Small helpers render one piece of a state or step each, and the two writers join
 * those pieces state by state. Both writers rely on the run's parallel arrays: state k has its
 * zone or clock values at index k, while the step into it is transition k - 1. A concrete run has
 * to be obtained and stored in the traced run before writing, since the writers only format what
 * they are given.
 */
#include "trace_report.h"

#include <stdexcept>

#include "dbm/clock_accessor.h"
#include "dbm/zone_text.h"
#include "model_error.h"

namespace checker {

namespace {

// Lets the zone printing code ask for clock names by index. It keeps a reference, so the System
// must outlive it.
class ModelClocks : public dbm::ClockAccessor {
public:
    explicit ModelClocks(const System& sys) : sys_(sys) {}
    std::string nameOfClock(uint32_t i) const override { return sys_.clockNames[i]; }

private:
    const System& sys_;
};

std::string valueText(const Rational& r) { return r.text(); }
// JSON has no fractions, so 3 is written as a bare 3 but 5/2 as the string "5/2".
std::string valueJson(const Rational& r) { return r.isInteger() ? r.text() : "\"" + r.text() + "\""; }

// Index 0 is the zone's reference clock, not one of the model's, so the loop starts at 1. With dim
// 3 it prints clocks 1 and 2, and v must have an entry for each index below dim.
std::string clocksText(const System& sys, const std::vector<Rational>& v) {
    std::string text;
    for (uint32_t i = 1; i < sys.dim; ++i) text += (i > 1 ? " " : "") + sys.clockNames[i] + "=" + valueText(v[i]);
    return text;
}

// The first entries of a state, one per process, are indices into the system-wide location table,
// not positions within the process.
std::string locationsJson(const System& sys, const int32_t* state) {
    std::string out = "[";
    for (size_t p = 0; p < sys.processes.size(); ++p)
        out += std::string(p ? ", " : "") + "{\"process\": " + jsonString(sys.processes[p].name) +
               ", \"location\": " + jsonString(sys.locations[state[p]].name) + "}";
    return out + "]";
}

std::string integersJson(const System& sys, const int32_t* state) {
    std::string out = "{";
    // The integer cells follow the location entries: with 3 processes, cell 0 is state[3].
    const int32_t* values = state + sys.processes.size();
    for (size_t a = 0; a < sys.cellNames.size(); ++a)
        out += std::string(a ? ", " : "") + jsonString(sys.cellNames[a]) + ": " + std::to_string(values[a]);
    return out + "}";
}

std::string edgesJson(const System& sys, const std::vector<uint32_t>& edges) {
    std::string out = "[";
    for (size_t k = 0; k < edges.size(); ++k) {
        const Edge& e = sys.edges[edges[k]];
        out += std::string(k ? ", " : "") + "{\"process\": " + jsonString(sys.processes[e.process].name) +
               ", \"from\": " + jsonString(sys.locations[e.source].name) +
               ", \"to\": " + jsonString(sys.locations[e.target].name) +
               ", \"event\": " + jsonString(sys.events[e.event]) + ", \"line\": " + std::to_string(e.position.line) +
               "}";
    }
    return out + "]";
}

std::string zoneJson(const dbm::dbm_t& zone, const ModelClocks& clocks) {
    std::string out = "[";
    const std::vector<std::string> cs = dbm::readableConstraints(zone, clocks);
    for (size_t k = 0; k < cs.size(); ++k) out += (k ? ", " : "") + jsonString(cs[k]);
    return out + "]";
}

std::string clocksJson(const System& sys, const std::vector<Rational>& v) {
    std::string out = "{";
    for (uint32_t i = 1; i < sys.dim; ++i)
        out += std::string(i > 1 ? ", " : "") + jsonString(sys.clockNames[i]) + ": " + valueJson(v[i]);
    return out + "}";
}

}  // namespace

std::string locationsText(const System& sys, const int32_t* state) {
    std::string text;
    for (size_t p = 0; p < sys.processes.size(); ++p) {
        if (p) text += ' ';
        text += sys.processes[p].name + ":" + sys.locations[state[p]].name;
    }
    return text;
}

std::string integersText(const System& sys, const int32_t* state) {
    std::string text;
    const int32_t* values = state + sys.processes.size();
    for (size_t a = 0; a < sys.cellNames.size(); ++a) {
        if (a) text += ' ';
        text += sys.cellNames[a] + "=" + std::to_string(values[a]);
    }
    return text;
}

namespace {

// Takes a bare array and a count, so it serves both count-prefixed transitions and a trace's plain
// vectors.
std::string transitionText(const System& sys, const uint32_t* edges, uint32_t n) {
    std::string text;
    for (uint32_t k = 0; k < n; ++k) {
        if (k) text += ' ';
        text += sys.edgeText(edges[k]);
    }
    return text;
}

}  // namespace

// The first element is the count: {2, 7, 9} prints edges 7 and 9.
std::string edgesText(const System& sys, const uint32_t* edges) { return transitionText(sys, edges + 1, edges[0]); }

std::string zoneText(const System& sys, const dbm::dbm_t& zone) {
    return dbm::readableZone(zone, ModelClocks(sys));
}

std::string jsonString(const std::string& s) {
    std::string out = "\"";
    for (char c : s) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if ((unsigned char)c < 32) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\u%04x", (unsigned)(unsigned char)c);
            out += buf;
        } else {
            out += c;
        }
    }
    return out + "\"";
}

ConcreteRun replayedConcreteRun(const System& sys, const DiscreteRun& run, const dbm::dbm_t* goal) {
    ConcreteRun values;
    try {
        // Overflow is a limit of the arithmetic, so its message points to the symbolic run; a
        // logic error means the symbolic and concrete stages disagree. Exceptions of other types
        // pass through unchanged.
        values = concreteRun(clockRunOf(sys, run), goal);
    } catch (const std::overflow_error& e) {
        throw RunError(std::string("no concrete trace: ") + e.what() + " (--trace gives the symbolic run)");
    } catch (const std::logic_error& e) {
        throw RunError(std::string("internal error: no concrete trace along the symbolic one: ") + e.what());
    }
    // An empty string means the replay succeeded; otherwise it holds the reason for the failure.
    const std::string fault = replay(sys, run, values);
    if (!fault.empty()) throw RunError("internal error: the concrete trace does not replay: " + fault);
    return values;
}

void writeTraceText(FILE* out, const System& sys, const TracedRun& t, const char* goal) {
    const size_t n = t.run.states.size();
    const char* states = n == 1 ? "state" : "states";
    if (t.concrete)
        std::fprintf(out, "concrete trace to %s (%zu %s; replayed: ok):\n", goal, n, states);
    else
        std::fprintf(out, "trace to %s (%zu %s):\n", goal, n, states);
    for (size_t k = 0; k < n; ++k) {
        const int32_t* s = t.run.states[k].data();
        if (k) {
            const std::vector<uint32_t>& e = t.run.transitions[k - 1];
            std::fprintf(out, "  -- %s -->\n", transitionText(sys, e.data(), (uint32_t)e.size()).c_str());
        }
        std::string line = "  [" + std::to_string(k) + "] " + locationsText(sys, s);
        const std::string ints = integersText(sys, s);
        // The text is empty exactly when the model has no integer cells, and then the separator is
        // left out too.
        if (!ints.empty()) line += " | " + ints;
        // A concrete trace shows clock values in place of zones. Without clocks dim is 1, and
        // neither values nor a delay are printed.
        if (!t.concrete) {
            line += " | " + zoneText(sys, t.zones[k]);
        } else if (sys.dim > 1) {
            line += " | " + clocksText(sys, t.values.entry[k]);
            line += "\n      delay " + valueText(t.values.delay[k]);
            // After a zero delay the clocks equal the entry values just printed, so they are not
            // repeated.
            if (t.values.delay[k] != 0) line += ": " + clocksText(sys, t.values.afterDelay(k));
        }
        std::fprintf(out, "%s\n", line.c_str());
    }
}

void writeTraceJson(FILE* out, const System& sys, const TracedRun& t) {
    const ModelClocks clocks(sys);
    // The first pass writes the symbolic array and the second, made only when there is a concrete
    // run, the other. Zones are therefore needed here even for a concrete trace.
    for (int concrete = 0; concrete <= (t.concrete ? 1 : 0); ++concrete) {
        std::fprintf(out, ", \"%s\": [", concrete ? "CONCRETE_TRACE" : "TRACE");
        for (size_t k = 0; k < t.run.states.size(); ++k) {
            const int32_t* s = t.run.states[k].data();
            std::string item = k ? ", {" : "{";
            if (k) item += "\"edges\": " + edgesJson(sys, t.run.transitions[k - 1]) + ", ";
            item += "\"locations\": " + locationsJson(sys, s) + ", \"integers\": " + integersJson(sys, s);
            if (concrete)
                item += ", \"clocks\": " + clocksJson(sys, t.values.entry[k]) +
                        ", \"delay\": " + valueJson(t.values.delay[k]);
            else
                item += ", \"zone\": " + zoneJson(t.zones[k], clocks);
            std::fprintf(out, "%s}", item.c_str());
        }
        std::fprintf(out, "]");
    }
}

}  // namespace checker
