// kelvo-reach: reachability of labels in a network of timed automata read
// from a model file (or standard input), on the zone graph of the library.
// Exit status: 0 the labels are not reachable, 1 they are, 2 an error in the
// model or the options.
#include <getopt.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>

#include "base/version.h"
#include "dbm/allocator.h"
#include "report.h"
#include "run.h"
#include "system.h"

namespace {

using namespace checker;

const char* const USAGE =
        "usage: kelvo-reach [options] [MODEL]\n"
        "Reads a network of timed automata (MODEL, or standard input when MODEL is\n"
        "missing or '-') and answers whether a state whose locations carry all the\n"
        "given labels is reachable.\n"
        "\n"
        "  -l, --labels L1,L2     the labels to reach, all in one state (L1:L2 works too;\n"
        "                         without -l: explore everything); a label that no\n"
        "                         location carries is an error\n"
        "  -e, --extrapolation E  none, M, M+, LU or LU+ (default LU+); with diagonal\n"
        "                         constraints in the model only none is sound: it is\n"
        "                         then the default (with a note) and the others are\n"
        "                         refused\n"
        "      --global-bounds    the same clock bounds in every state instead of the\n"
        "                         bounds local to each tuple of locations\n"
        "  -c, --cover C          none, inclusion, union or alu (default inclusion): how\n"
        "                         a stored zone covers a new one (equal, including, the\n"
        "                         union of the stored zones including, or its LU\n"
        "                         abstraction including; alu does not extrapolate the\n"
        "                         zones and takes the bounds of -e: LU/LU+ for aLU,\n"
        "                         M/M+ for aM; refused with diagonal constraints)\n"
        "  -s, --search S         bfs or dfs (default bfs)\n"
        "      --all              explore everything even once the labels are reached\n"
        "  -j, --threads N        search with N threads (default 1; 0: every core the\n"
        "                         process may use), each owning a share of the\n"
        "                         discrete states; breadth first only, no --dot\n"
        "      --json             the statistics as one JSON object\n"
        "      --trace            print a symbolic run to the reached state\n"
        "      --trace=concrete   print a concrete run instead: the clock values and the\n"
        "                         delays, exact, replayed on the model (with --json:\n"
        "                         CONCRETE_TRACE besides TRACE)\n"
        "      --dot FILE         write the explored graph in Graphviz DOT to FILE\n"
        "      --quiet            no progress lines\n"
        "      --progress         progress lines on stderr even when it is not a terminal\n"
        "  -h, --help             this text\n"
        "      --version          the version of kelvo-reach\n"
        "\n"
        "The values of -e, -c and -s may be written in any case (lu+, BFS).\n"
        "Output: REACHABLE true|false, then one 'KEY value' per line (VISITED_STATES,\n"
        "STORED_STATES, COVERED_STATES, VISITED_TRANSITIONS, RUNNING_TIME_SECONDS,\n"
        "MEMORY_MAX_RSS in KiB, ...).\n"
        "Exit status: 0 not reachable, 1 reachable, 2 error in the model or options.\n";

// More workers than this are surely a typing mistake.
const unsigned long MAX_THREADS = 1024;

int optionError(const std::string& message) {
    std::fprintf(stderr, "kelvo-reach: %s\n(kelvo-reach --help lists the options)\n", message.c_str());
    return 2;
}

// Returns: -1 when the options are fine, else the exit status.
int parseOptions(int argc, char** argv, RunOptions& o) {
    enum { GLOBAL = 256, ALL, JSON, TRACE, DOT, QUIET, PROGRESS, VERSION };
    static const struct option longOptions[] = {
            {"labels", required_argument, nullptr, 'l'},
            {"extrapolation", required_argument, nullptr, 'e'},
            {"global-bounds", no_argument, nullptr, GLOBAL},
            {"cover", required_argument, nullptr, 'c'},
            {"search", required_argument, nullptr, 's'},
            {"all", no_argument, nullptr, ALL},
            {"threads", required_argument, nullptr, 'j'},
            {"json", no_argument, nullptr, JSON},
            {"trace", optional_argument, nullptr, TRACE},
            {"dot", required_argument, nullptr, DOT},
            {"quiet", no_argument, nullptr, QUIET},
            {"progress", no_argument, nullptr, PROGRESS},
            {"help", no_argument, nullptr, 'h'},
            {"version", no_argument, nullptr, VERSION},
            {nullptr, 0, nullptr, 0}};
    opterr = 0;
    optind = 1;
    int c;
    while ((c = getopt_long(argc, argv, ":l:e:c:s:j:h", longOptions, nullptr)) != -1) {
        const std::string arg = optarg ? optarg : "";
        switch (c) {
            case 'l':
                o.labels = arg;
                o.haveLabels = true;
                break;
            case 'e':
                if (!parseExtrapolation(arg, &o.extrapolation))
                    return optionError("unknown extrapolation '" + arg + "' (none, M, M+, LU or LU+)");
                o.extrapolationGiven = true;
                break;
            case GLOBAL: o.globalBounds = true; break;
            case 'c':
                if (!parseCover(arg, &o.cover))
                    return optionError("unknown covering '" + arg + "' (none, inclusion, union or alu)");
                break;
            case 's':
                if (!parseOrder(arg, &o.order)) return optionError("unknown search order '" + arg + "' (bfs or dfs)");
                break;
            case ALL: o.all = true; break;
            case 'j': {
                char* end = nullptr;
                errno = 0;
                const unsigned long n = std::strtoul(arg.c_str(), &end, 10);
                if (arg.empty() || !std::isdigit((unsigned char)arg[0]) || *end != '\0' || errno != 0 ||
                    n > MAX_THREADS)
                    return optionError("bad thread count '" + arg + "' (0 to " + std::to_string(MAX_THREADS) +
                                       "; 0: every core)");
                o.threads = (uint32_t)n;
                break;
            }
            case JSON: o.json = true; break;
            case TRACE:
                if (optarg != nullptr && arg != "symbolic" && arg != "concrete")
                    return optionError("unknown trace '" + arg + "' (--trace, --trace=symbolic or --trace=concrete)");
                o.trace = true;
                o.concreteTrace = arg == "concrete";
                break;
            case DOT: o.dot = arg; break;
            case QUIET: o.quiet = true; break;
            case PROGRESS: o.progress = true; break;
            case 'h': std::fputs(USAGE, stdout); return 0;
            case VERSION: std::puts("kelvo-reach " KELVO_VERSION_STRING); return 0;
            case ':': return optionError(std::string("option '") + argv[optind - 1] + "' needs a value");
            default: return optionError(std::string("unknown option '") + argv[optind - 1] + "'");
        }
    }
    if (optind < argc) o.model = argv[optind++];
    if (optind < argc) return optionError(std::string("more than one model file ('") + argv[optind] + "')");
    return -1;
}

bool readAll(const std::string& path, std::string* text) {
    std::ostringstream buffer;
    if (path == "-") {
        buffer << std::cin.rdbuf();
        *text = buffer.str();
        return !std::cin.bad();
    }
    struct stat st;
    if (stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
        errno = EISDIR;
        return false;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    buffer << in.rdbuf();
    *text = buffer.str();
    return !in.bad();
}

int check(const RunOptions& o) {
    const std::string file = o.model == "-" ? "<stdin>" : o.model;
    std::string text;
    if (!readAll(o.model, &text)) {
        std::fprintf(stderr, "kelvo-reach: cannot read '%s': %s\n", o.model.c_str(), std::strerror(errno));
        return 2;
    }
    System sys;
    try {
        sys = loadSystem(text);
    } catch (const ModelError& e) {
        std::fprintf(stderr, "%s\n", formatDiagnostic(file, e.diagnostic()).c_str());
        return 2;
    }
    for (const Diagnostic& w : sys.warnings) std::fprintf(stderr, "%s\n", formatDiagnostic(file, w).c_str());

    Plan plan;
    try {
        plan = resolve(o, sys);
    } catch (const OptionError& e) {
        if (e.at.line != 0) {
            std::fprintf(stderr, "%s\n", formatDiagnostic(file, e.diagnostic()).c_str());
            return 2;
        }
        if (e.optionHint) return optionError(e.what());
        std::fprintf(stderr, "kelvo-reach: %s\n", e.what());
        return 2;
    }
    for (const Diagnostic& d : plan.notes) std::fprintf(stderr, "%s\n", formatDiagnostic(file, d).c_str());
    if (!o.quiet && (o.progress || isatty(STDERR_FILENO))) plan.search.progress = progressPrinter(stderr);

    // The DOT file is written after the search: find out first that it can be.
    if (!o.dot.empty()) {
        FILE* f = std::fopen(o.dot.c_str(), "w");
        if (f == nullptr) {
            std::fprintf(stderr, "kelvo-reach: cannot write '%s': %s\n", o.dot.c_str(), std::strerror(errno));
            return 2;
        }
        std::fclose(f);
    }
    CheckRun run;
    try {
        run = runCheck(sys, plan);
        writeReport(stdout, *run.search, *run.graph, run.stats, run.settings, o.json, o.trace, maxRssKiB(),
                    o.concreteTrace);
    } catch (const RunError& e) {
        std::fprintf(stderr, "%s\n", formatDiagnostic(file, e.diagnostic()).c_str());
        return 2;
    }
    if (!o.dot.empty() && !writeDot(o.dot, *run.search, *run.graph)) {
        std::fprintf(stderr, "kelvo-reach: cannot write '%s'\n", o.dot.c_str());
        return 2;
    }
    return run.stats.reachable ? 1 : 0;
}

}  // namespace

int main(int argc, char** argv) {
    RunOptions o;
    const int status = parseOptions(argc, argv, o);
    if (status >= 0) return status;
    int result;
    try {
        result = check(o);
    } catch (const std::bad_alloc&) {
        std::fprintf(stderr, "kelvo-reach: out of memory\n");
        result = 2;
    }
    std::fflush(stdout);
    dbm::cleanUp();
    return result;
}
