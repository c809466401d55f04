/*
 * Implements the command-line front end of the reachability search: the help text, the translation
 * of arguments into RunOptions, and a run from loading the model to the exit status. The options
 * filled by parseReachOptions() drive runReach(), which loads a Model, prepares a Check from it
 * and runs that into a Result. Diagnostics go to standard error and the report to standard output,
 * unless the DOT graph takes standard output. prepareCheck() is a separate path for model text
 * already in memory, and stops once the system and its plan are ready.
 */
#include "reach_cli.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "api.h"
#include "cli.h"
#include "stop.h"

namespace checker {

// The tool supplies the synopsis, the intro and its name; the rest is fixed text around
// LIMITS_HELP. Defaults, accepted values and exit statuses are spelled out by hand, so a change to
// the cases in parseReachOptions() or to the returns of runReach() has to be repeated here.
std::string usageText(const Tool& t) {
    return "usage: " + t.synopsis + "\n" +
        "Reads a network of timed automata (MODEL, or standard input when MODEL is\n"
        "missing or '-') and answers whether a state whose locations carry all the\n"
        "given labels is reachable.\n" +
           t.intro +
        "\n"
        "  -l, --labels L1,L2     the labels to reach, all in one state (L1:L2 works too;\n"
        "                         without -l: explore everything); a label that no\n"
        "                         location carries is an error\n"
        "  -q, --query EXPR       the goal formula to reach (with -l: both must hold):\n"
        "                         P.loc (process P in location loc), @label, integer\n"
        "                         expressions over the variables (id == 0, a[1] > 2),\n"
        "                         clock constraints (x > 2, x - y <= 3, x != 1), with\n"
        "                         !, &&, || and parentheses; a state satisfies it when\n"
        "                         some valuation of its zone does\n"
        "      --deadlock         the goal is a deadlock (where -l and -q hold, if\n"
        "                         given): a valuation from which no step is enabled now\n"
        "                         or after any delay the invariants allow; takes -e M+\n"
        "                         by default, refuses LU and LU+; prints DEADLOCK\n"
        "                         instead of REACHABLE\n"
        "  -a, --algorithm A      zones or local (default zones): the zone graph, or the\n"
        "                         local-time zone graph (each process's time passes on\n"
        "                         its own, covering by sync-subsumption with local LU\n"
        "                         bounds; not with -e, -c, --global-bounds, --dot;\n"
        "                         its trace is put in an order of the ordinary\n"
        "                         semantics; refused for clocks used by two processes,\n"
        "                         invariants on shared variables and diagonal\n"
        "                         constraints; shared variables synchronise the steps\n"
        "                         that use them)\n"
        "  -e, --extrapolation E  none, M, M+, LU or LU+ (default LU+); with diagonal\n"
        "                         constraints in the model each zone is split along\n"
        "                         them before the extrapolation, so that every piece\n"
        "                         decides each one (a note says so); where a clock is\n"
        "                         assigned from a clock only none is sound: it is then\n"
        "                         the default (with a note) and the others are refused\n"
        "      --global-bounds    the same clock bounds in every state instead of the\n"
        "                         bounds local to each tuple of locations\n"
        "  -c, --cover C          none, inclusion, union or alu (default inclusion): how\n"
        "                         a stored zone covers a new one (equal, including, the\n"
        "                         union of the stored zones including, or its LU\n"
        "                         abstraction including; alu covers the zones\n"
        "                         extrapolated by -e with the abstraction of its bounds:\n"
        "                         LU/LU+ for aLU, M/M+ for aM; refused with diagonal\n"
        "                         constraints)\n"
        "  -s, --search S         bfs, dfs or rw: ranking and waiting, which expands\n"
        "                         larger zones ahead of those they cover (default bfs)\n"
        "      --all              explore everything even once the labels are reached\n"
        "  -j, --threads N        search with N threads (default 1; 0: every core the\n"
        "                         process may use), each owning a share of the\n"
        "                         discrete states; with -s bfs only, and no --dot\n"
        "      --json             the statistics as one JSON object\n"
        "      --trace            print a symbolic run to the reached state\n"
        "      --trace=concrete   print a concrete run instead: the clock values and the\n"
        "                         delays, exact, replayed on the model (with --json:\n"
        "                         CONCRETE_TRACE besides TRACE)\n"
        "      --dot FILE         write the explored graph in Graphviz DOT to FILE (not\n"
        "                         the model's own file); --dot - writes it to standard\n"
        "                         output and the report to standard error\n" +
           LIMITS_HELP +
        "      --version          the version of " + t.name + "\n"
        "\n"
        "The values of -a, -e, -c and -s may be written in any case (lu+, BFS).\n"
        "Output: REACHABLE true|false, then one 'KEY value' per line (VISITED_STATES,\n"
        "STORED_STATES, COVERED_STATES, VISITED_TRANSITIONS, RUNNING_TIME_SECONDS,\n"
        "MEMORY_MAX_RSS in KiB, ...).\n"
        "A search stopped by a limit, SIGINT or SIGTERM prints the statistics so far\n"
        "with COMPLETE false (REACHABLE unknown unless the labels were reached);\n"
        "COMPLETE true otherwise. A second SIGINT or SIGTERM ends the run at once.\n"
        "Exit status: 0 not reachable (no deadlock), 1 reachable (a deadlock), 2 error\n"
        "in the model, the query (query:1:COLUMN: ...), the options,\n"
        "the input or the output (out of memory too), 3 stopped before an answer.\n";
}

namespace {

// More workers than this are surely a typing mistake.
const uint64_t MAX_THREADS = 1024;

}  // namespace

// Scanning is left to parseCommandLine(), whose result is passed on unchanged; this function
// contributes the table of its own options and the handler that stores them in o. Each option is
// judged alone here: a combination such as -j with --dot is not examined at this point.
int parseReachOptions(int argc, char** argv, const Tool& t, RunOptions& o) {
    // Options without a letter need a numeric code to be told apart in the switch; the codes run
    // on from FIRST_OWN_OPTION.
    enum { ALL = FIRST_OWN_OPTION, TRACE, DOT, DEADLOCK };
    // The flag pointers are null, so getopt reports an option by the code in its last field. The
    // table holds nothing that depends on the call, which is why it can be static.
    static const std::vector<struct option> own = {
            {"query", required_argument, nullptr, 'q'},
            {"deadlock", no_argument, nullptr, DEADLOCK},
            {"algorithm", required_argument, nullptr, 'a'},
            {"cover", required_argument, nullptr, 'c'},
            {"search", required_argument, nullptr, 's'},
            {"all", no_argument, nullptr, ALL},
            {"threads", required_argument, nullptr, 'j'},
            {"trace", optional_argument, nullptr, TRACE},
            {"dot", required_argument, nullptr, DOT}};
    // An empty result accepts the option; any other text is the error message. The handler writes
    // straight into o, so options accepted earlier stay stored when a later one is refused. value
    // may be null, and a std::string must not be built from a null pointer, hence the copy into
    // arg.
    auto handle = [&o](int c, const char* value) -> std::string {
        const std::string arg = value ? value : "";
        switch (c) {
            case 'q':
                o.query = arg;
                // Kept apart from the text, so that a query given as an empty string still counts
                // as given.
                o.haveQuery = true;
                break;
            case DEADLOCK: o.deadlock = true; break;
            case 'a':
                if (!parseAlgorithm(arg, &o.algorithm)) return "unknown algorithm '" + arg + "' (zones or local)";
                break;
            case 'c':
                if (!parseCover(arg, &o.cover)) return "unknown covering '" + arg + "' (none, inclusion, union or alu)";
                // Records that the covering was chosen explicitly, which the value alone cannot
                // show when it equals the default.
                o.coverGiven = true;
                break;
            case 's':
                if (!parseOrder(arg, &o.order)) return "unknown search order '" + arg + "' (bfs, dfs or rw)";
                break;
            case ALL: o.all = true; break;
            case 'j': {
                uint64_t n = 0;
                // "0" is accepted before parseCount() is consulted and leaves n at 0, the request
                // for every core. Otherwise 1024 passes and 1025 is refused; the bound also makes
                // the narrowing to 32 bits below lossless.
                if (arg != "0" && (!parseCount(arg, &n) || n > MAX_THREADS))
                    return "-j takes a number of threads from 0 (every core) to " + std::to_string(MAX_THREADS) +
                           ", not '" + arg + "'";
                o.threads = (uint32_t)n;
                break;
            }
            case TRACE:
                // A plain --trace comes with a null value and passes as symbolic, whereas
                // "--trace=" comes with an empty, non-null value and is refused.
                if (value != nullptr && arg != "symbolic" && arg != "concrete")
                    return "unknown trace '" + arg + "' (--trace, --trace=symbolic or --trace=concrete)";
                o.trace = true;
                // Assigned rather than only set, so the last occurrence decides: --trace=concrete
                // followed by --trace asks for the symbolic run.
                o.concreteTrace = arg == "concrete";
                break;
            case DOT: o.dot = arg; break;
        }
        return "";
    };
    // All five letters take an argument, hence the colon after each. A new short option needs its
    // letter here as well as a case in the handler, and a row in the table if it has a long form.
    return parseCommandLine(argc, argv, CommandLine{t.name.c_str(), usageText(t), t.print}, own, "q:a:c:s:j:", handle,
                            o);
}

namespace {

// Returns: whether the files at a and b are one file (the same device and
// inode); false when either does not exist.
bool sameFile(const std::string& a, const std::string& b) {
    // stat() follows symbolic links, so a link to the model counts as the model, as do two
    // spellings of one path such as "m" and "./m".
    struct stat sa, sb;
    return stat(a.c_str(), &sa) == 0 && stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

}  // namespace

// Returns the exit status described in the usage text. Each stage prints its own diagnostics
// before the next begins, so warnings about the model appear even if the options are then refused.
int runReach(const Tool& t, const RunOptions& o) {
    Model model;
    try {
        model = Model::load(o.model);
    } catch (const LoadError& e) {
        // The tool's name is put in front only when the input could not be read; other load errors
        // are printed as their text stands.
        std::fprintf(stderr, "%s%s%s\n", e.unreadable() ? t.name.c_str() : "", e.unreadable() ? ": " : "", e.what());
        return 2;
    }
    const std::string& file = model.file();
    for (const Diagnostic& w : model.warnings()) std::fprintf(stderr, "%s\n", formatDiagnostic(file, w).c_str());

    Check check;
    try {
        check = model.prepare(o);
    } catch (const OptionError& e) {
        return reportOptionError(t.name.c_str(), file, e);
    }
    for (const Diagnostic& d : check.notes()) std::fprintf(stderr, "%s\n", formatDiagnostic(file, d).c_str());
    RunHooks hooks;
    if (wantProgress(o)) hooks.progress = stderr;

    // The DOT file is written after the search: find out first that it can be.
    const bool dotToStdout = o.dot == "-";
    // Has to come before the trial opening below, since mode "w" would empty the model file. A
    // model of "-" is standard input and not a file of that name, so there is nothing to compare.
    if (!o.dot.empty() && !dotToStdout && o.model != "-" && sameFile(o.dot, o.model)) {
        std::fprintf(stderr, "%s: --dot '%s' is the model file; give another file\n", t.name.c_str(), o.dot.c_str());
        return 2;
    }
    if (!o.dot.empty() && !dotToStdout) {
        // Opening for writing creates the file or empties an existing one, so it stays empty if
        // the run then fails with a RunError.
        FILE* f = std::fopen(o.dot.c_str(), "w");
        if (f == nullptr) {
            std::fprintf(stderr, "%s: cannot write '%s': %s\n", t.name.c_str(), o.dot.c_str(), std::strerror(errno));
            return 2;
        }
        std::fclose(f);
    }
    Result result;
    try {
        // The run and the report share one try block, so a RunError raised by either is printed as
        // a diagnostic and ends with status 2.
        result = check.run(hooks);
        // With the graph on standard output, the report goes to standard error.
        result.writeReport(dotToStdout ? stderr : stdout, o.json, o.trace, o.concreteTrace);
    } catch (const RunError& e) {
        std::fprintf(stderr, "%s\n", formatDiagnostic(file, e.diagnostic()).c_str());
        return 2;
    }
    // The graph follows the report and is written for a search that stopped early too.
    if (dotToStdout) {
        result.writeDot(stdout);
    } else if (!o.dot.empty() && !result.writeDot(o.dot)) {
        std::fprintf(stderr, "%s: cannot write '%s': %s\n", t.name.c_str(), o.dot.c_str(), std::strerror(errno));
        return 2;
    }
    for (const Diagnostic& w : result.warnings()) std::fprintf(stderr, "%s\n", formatDiagnostic(file, w).c_str());
    // An early stop is explained on standard error whatever the outcome, because a goal reached
    // before the stop still counts as an answer.
    if (!result.complete())
        std::fprintf(stderr, "%s: the search stopped at %s after %llu visited states; %s\n", t.name.c_str(),
                     result.stopReason().c_str(), (unsigned long long)result.statistics().visited,
                     result.reachable() ? "the labels were reached" : "the answer is unknown");
    // Out of memory is an error whatever the search had found.
    if (result.stopReason() == stopReasonText(StopReason::OutOfMemory)) return 2;
    // Tested before completeness: a search that hit a limit after reaching the goal returns 1, one
    // that hit it without reaching the goal returns 3, and only a complete search can return 0.
    if (result.reachable()) return 1;
    return result.complete() ? 0 : 3;
}

// Parses text into *sys, then resolves the options against it into *plan; file only serves to
// label the diagnostics. t.print silences the messages but does not change which step fails. When
// the options are refused, *sys has already been replaced while *plan has not been assigned.
int prepareCheck(const Tool& t, const RunOptions& o, const std::string& text, const std::string& file, System* sys,
                 Plan* plan) {
    try {
        *sys = loadSystem(text);
    } catch (const ModelError& e) {
        if (t.print) std::fprintf(stderr, "%s\n", formatDiagnostic(file, e.diagnostic()).c_str());
        return 2;
    }
    if (t.print)
        for (const Diagnostic& w : sys->warnings) std::fprintf(stderr, "%s\n", formatDiagnostic(file, w).c_str());
    try {
        *plan = resolve(o, *sys);
    } catch (const OptionError& e) {
        // With printing off the status 2 is returned directly, because reportOptionError() is the
        // step that would write the message.
        return t.print ? reportOptionError(t.name.c_str(), file, e) : 2;
    }
    if (t.print)
        for (const Diagnostic& d : plan->notes) std::fprintf(stderr, "%s\n", formatDiagnostic(file, d).c_str());
    // Means that the caller can go on. The value lies outside the exit statuses 0 to 3, so it
    // cannot be mistaken for a finished run.
    return -1;
}

}  // namespace checker
