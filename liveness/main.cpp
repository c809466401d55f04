// kelvo-live: is there an infinite run of a network of timed automata that
// visits accepting states infinitely often (an accepting cycle of the zone
// graph)? The answer comes with a lasso as its certificate.
// Exit status: 0 no accepting cycle, 1 one was found, 2 an error in the
// model, the options, the input or the output, 3 the search stopped at a
// limit or on SIGINT / SIGTERM before an answer.
#include <cstdio>
#include <memory>
#include <string>

#include "cli.h"
#include "dbm/allocator.h"
#include "lasso.h"
#include "model_input.h"
#include "ndfs.h"
#include "nonzeno.h"
#include "product.h"
#include "report.h"
#include "run.h"
#include "scc.h"
#include "system.h"
#include "zone_graph.h"

namespace {

using namespace checker;
using namespace liveness;

// A std::string and not a plain literal, because LIMITS_HELP is joined in between the two halves
// when the program starts.
const std::string USAGE =
        "usage: kelvo-live [options] [MODEL]\n"
        "Reads a network of timed automata (MODEL, or standard input when MODEL is\n"
        "missing or '-') and answers whether it has an infinite run that visits the\n"
        "accepting states infinitely often (an accepting cycle of the zone graph).\n"
        "\n"
        "  -l, --labels L1,L2     the accepting labels (L1:L2 works too), required: a\n"
        "                         label that no location carries is an error\n"
        "  -a, --algorithm A      ndfs (default): nested depth-first search, accepting\n"
        "                         states carry all the labels at once; scc: Couvreur's\n"
        "                         SCC search, generalised: each label somewhere on the\n"
        "                         cycle\n"
        "  -e, --extrapolation E  none, M, M+, LU or LU+ (default LU+); with diagonal\n"
        "                         constraints in the model only none is sound: it is\n"
        "                         then the default (with a note) and the others are\n"
        "                         refused\n"
        "      --global-bounds    the same clock bounds in every state\n"
        "      --non-zeno         only cycles along which time diverges count (one\n"
        "                         clock and one flag more: see the README)\n"
        "      --no-subsumption   ndfs: tell states apart by equality only\n"
        "      --trace            print a lasso: the stem, then the cycle\n"
        "      --json             the statistics as one JSON object (with --trace the\n"
        "                         lasso as TRACE, in kelvo-reach's form, and CYCLE_FROM)\n" +
        std::string(LIMITS_HELP) +
        "      --version          the version\n"
        "\n"
        "Output: CYCLE true|false, then one 'KEY value' per line (VISITED_STATES,\n"
        "VISITED_TRANSITIONS, STORED_STATES, RUNNING_TIME_SECONDS, MEMORY_MAX_RSS in\n"
        "KiB, the settings).\n"
        "A search stopped by a limit, SIGINT or SIGTERM prints the statistics so far\n"
        "with CYCLE unknown and COMPLETE false (CYCLE true when it found one first);\n"
        "COMPLETE true otherwise. A second SIGINT or SIGTERM ends the run at once.\n"
        "Exit status: 0 no accepting cycle, 1 one was found, 2 error in the model, the\n"
        "options, the input or the output (out of memory too), 3 stopped before an\n"
        "answer.\n";

// Picks the search class in check() and, with it, what several labels mean: all of them in one
// state, or each somewhere on the cycle.
enum class Algorithm { Ndfs, Scc };

// The options that kelvo-reach has too (model, -l, -e, --global-bounds,
// --json, --trace, --quiet, --progress) are the driver's (run.h), resolved
// by its rules; the rest are the liveness searches'.
struct Options {
    RunOptions run;
    Algorithm algorithm = Algorithm::Ndfs;
    bool nonZeno = false, subsumption = true;
};

const char* const PROGRAM = "kelvo-live";

// Returns: -1 when the options are fine, else the exit status.
int parseOptions(int argc, char** argv, Options& o) {
    // Codes for the long options that have no letter, counted up from FIRST_OWN_OPTION to stay
    // apart from the driver's.
    enum { NONZENO = FIRST_OWN_OPTION, NOSUB, TRACE };
    static const std::vector<struct option> own = {
            {"algorithm", required_argument, nullptr, 'a'},
            {"non-zeno", no_argument, nullptr, NONZENO},
            {"no-subsumption", no_argument, nullptr, NOSUB},
            {"trace", no_argument, nullptr, TRACE}};
    // Takes one of the options in own. The text returned is the error, and an empty one means that
    // the option was accepted.
    auto handle = [&o](int c, const char* value) -> std::string {
        // An option without an argument may come with a null value, from which a std::string must
        // not be built.
        const std::string arg = value ? value : "";
        switch (c) {
            case 'a':
                if (arg == "ndfs") {
                    o.algorithm = Algorithm::Ndfs;
                } else if (arg == "scc") {
                    o.algorithm = Algorithm::Scc;
                } else {
                    return "unknown algorithm '" + arg + "' (ndfs or scc)";
                }
                break;
            case NONZENO: o.nonZeno = true; break;
            case NOSUB: o.subsumption = false; break;
            case TRACE: o.run.trace = true; break;
        }
        return "";
    };
    const int status = parseCommandLine(argc, argv, CommandLine{PROGRAM, USAGE}, own, "a:", handle, o.run);
    // A status of 0 or more ends the run here, before the labels are asked for.
    if (status >= 0) return status;
    // Without labels every state would be accepting, and the answer that of
    // "is there an infinite run", which a forgotten -l should not give.
    if (!o.run.haveLabels) return optionError(PROGRAM, "give the accepting labels with -l");
    return -1;
}

// Runs the whole job, from reading the model to printing the report, and returns the exit status.
// Errors in the input, the model, the options or the run are printed here and give 2; a
// std::bad_alloc that the search does not absorb goes on to main().
int check(const Options& options) {
    const RunOptions& o = options.run;
    const std::string file = o.model == "-" ? "<stdin>" : o.model;
    std::string text, why;
    if (!readModelText(o.model, &text, &why)) {
        std::fprintf(stderr, "kelvo-live: cannot read '%s': %s\n", file.c_str(), why.c_str());
        return 2;
    }
    System sys;
    try {
        sys = loadSystem(text);
    } catch (const ModelError& e) {
        std::fprintf(stderr, "%s\n", formatDiagnostic(file, e.diagnostic()).c_str());
        return 2;
    }
    // Warnings and notes go to standard error, which leaves standard output to the report and the
    // lasso.
    for (const Diagnostic& w : sys.warnings) std::fprintf(stderr, "%s\n", formatDiagnostic(file, w).c_str());

    // The driver's rules: which extrapolation the model allows, the labels.
    Plan plan;
    try {
        // Changed on a copy, so that options stays as the user gave it.
        RunOptions live = o;
        live.splitDiagonals = false;  // the split of diagonal zones is argued for reachability only
        plan = resolve(live, sys);
        // parseOptions() only saw that -l was given; whether it names a label shows once the list
        // is resolved against the model.
        if (o.haveLabels && plan.search.labels.empty()) throw OptionError("-l names no label", Position{}, true);
        if (plan.search.labels.size() > MAX_LABELS)
            throw OptionError("at most " + std::to_string(MAX_LABELS) + " different labels", Position{}, true);
    } catch (const OptionError& e) {
        return reportOptionError(PROGRAM, file, e);
    }
    for (const Diagnostic& d : plan.notes) std::fprintf(stderr, "%s\n", formatDiagnostic(file, d).c_str());
    const std::vector<uint32_t>& labels = plan.search.labels;

    uint32_t tickClock = 0;
    // Has to come before the zone graph is built from sys, so that the graph is made with the tick
    // clock already in the system.
    if (options.nonZeno) tickClock = addTickClock(sys);
    ZoneGraph zoneGraph(sys, plan.extrapolation, plan.globalBounds);
    // The graph is handed a plain pointer, null without --non-zeno. tick is declared before graph
    // and so is destroyed after it.
    std::unique_ptr<Tick> tick;
    if (options.nonZeno) tick.reset(new Tick(sys, tickClock));
    LiveGraph graph(zoneGraph, labels, tick.get());

    // Shared by address with the search and its cursors, so it must outlive both; it does, being
    // declared before them.
    StopCondition stop(plan.maxMemoryBytes, plan.timeLimit);
    CycleOptions co;
    co.maxVisited = plan.search.maxVisited;
    co.stop = &stop;
    // Forced off for scc, so that the SUBSUMPTION line below says none there even without
    // --no-subsumption.
    co.subsumption = options.subsumption && options.algorithm == Algorithm::Ndfs;
    // With --trace a cycle has to be closed exactly, so the search gives up the covering shortcut
    // and SUBSUMPTION reads red instead of red+cyan.
    co.lasso = o.trace;
    if (wantProgress(o)) co.progress = progressPrinter(stderr);
    CycleStats stats;
    // Declared outside the try because the report reads the lasso and the store from the search
    // object after the run. One of the two is set, according to the algorithm, and the other stays
    // null.
    std::unique_ptr<Ndfs> ndfs;
    std::unique_ptr<Scc> scc;
    try {
        if (options.algorithm == Algorithm::Ndfs) {
            ndfs.reset(new Ndfs(graph, co));
            stats = ndfs->run();
        } else {
            scc.reset(new Scc(graph, co));
            stats = scc->run();
        }
    } catch (const RunError& e) {
        std::fprintf(stderr, "%s: error: %s\n", file.c_str(), e.what());
        return 2;
    }
    const Lasso& lasso = ndfs ? ndfs->lasso() : scc->lasso();
    const Store& store = ndfs ? ndfs->store() : scc->store();

    std::string labelText;
    for (uint32_t id : labels) labelText += (labelText.empty() ? "" : ",") + sys.labels[id];
    char seconds[32];
    std::snprintf(seconds, sizeof seconds, "%.6f", stats.seconds);
    // A search stopped early that found no cycle has no answer.
    const char* cycle = stats.cycle ? "true" : !stats.truncated ? "false" : o.json ? "null" : "unknown";
    // The last field is true for names and other text, and false for numbers, true, false and
    // null. CYCLE can be the word unknown only in the text form, since JSON gets null there.
    const std::vector<ReportLine> lines = {
            {"CYCLE", cycle, false},
            {"COMPLETE", stats.truncated ? "false" : "true", false},
            {"VISITED_STATES", std::to_string(stats.visited), false},
            {"VISITED_TRANSITIONS", std::to_string(stats.transitions), false},
            {"STORED_STATES", std::to_string(stats.stored), false},
            {"DISCRETE_STATES", std::to_string(stats.discrete), false},
            {"RED_VISITED_STATES", std::to_string(stats.visitedRed), false},
            {"SUBSUMED_STATES", std::to_string(stats.subsumed), false},
            {"RUNNING_TIME_SECONDS", seconds, false},
            {"MEMORY_MAX_RSS", std::to_string(maxRssKiB()), false},
            {"ALGORITHM", options.algorithm == Algorithm::Ndfs ? "ndfs" : "scc", true},
            {"ACCEPTING",
             options.algorithm == Algorithm::Ndfs ? "all-labels-in-one-state" : "each-label-on-the-cycle", true},
            {"LABELS", labelText.empty() ? "-" : labelText, true},
            {"EXTRAPOLATION", extrapolationName(plan.extrapolation), true},
            {"CLOCK_BOUNDS", plan.globalBounds ? "global" : "local", true},
            {"SUBSUMPTION", co.subsumption ? (co.lasso ? "red" : "red+cyan") : "none", true},
            {"NON_ZENO", options.nonZeno ? "true" : "false", false},
    };
    // A cycle can be known without a lasso: when memory runs out while the nested search builds
    // one, cycle stays true but the lasso is emptied.
    const bool withLasso = o.trace && stats.cycle && !lasso.empty();
    // The JSON object is still open after writeReportLines(), so the lasso's keys can follow
    // before the brace is printed. In the text form the lasso comes first and the statistics last.
    if (o.json) {
        writeReportLines(stdout, true, lines);
        if (withLasso) writeLasso(stdout, lasso, store, graph, true);
        std::printf("}\n");
    } else {
        if (withLasso) writeLasso(stdout, lasso, store, graph, false);
        writeReportLines(stdout, false, lines);
    }
    if (stats.truncated)
        std::fprintf(stderr, "kelvo-live: the search stopped at %s after %llu visited states; %s\n",
                     stopReasonText(stats.stop), (unsigned long long)stats.visited,
                     stats.cycle ? "an accepting cycle was found" : "the answer is unknown");
    if (stats.stop == StopReason::OutOfMemory) return 2;  // an error whatever was found
    // Tested before truncated, because a cycle is an answer even if the search was also stopped; 3
    // is left for a stop without one.
    if (stats.cycle) return 1;
    return stats.truncated ? 3 : 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (!standardStreamsOpen(PROGRAM)) return 2;
    Options o;
    const int status = parseOptions(argc, argv, o);
    // Reached for a refused command line as well as for an option that ends the run at once; what
    // was printed is still flushed, and a failure there can change the status.
    if (status >= 0) return checkedFlush(PROGRAM, status);
    // Done before check(), so that a signal during the reading of the model is already caught.
    if (!StopCondition::catchSignals())
        std::fprintf(stderr, "kelvo-live: note: SIGINT and SIGTERM will end the run without statistics\n");
    int result;
    try {
        // The nested search turns a failed allocation in its main loop into a truncated result;
        // the handler below is for the others, such as those while the model is loaded or the
        // report is made.
        result = check(o);
    } catch (const std::bad_alloc&) {
        std::fprintf(stderr, "kelvo-live: out of memory\n");
        result = 2;
    }
    result = checkedFlush(PROGRAM, result);
    // Kept after check(), whose return has destroyed the graph, the stores and their zones, so
    // none of them is in use during the clean-up.
    dbm::cleanUp();
    return result;
}
