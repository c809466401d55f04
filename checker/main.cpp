// kelvo-reach: reachability of labels in a network of timed automata read
// from a model file (or standard input), on the zone graph of the library.
// Exit status: 0 the labels are not reachable, 1 they are, 2 an error in the
// model or the options.
#include <getopt.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>

#include "dbm/allocator.h"
#include "report.h"
#include "search.h"
#include "system.h"
#include "zone_graph.h"

namespace {

using namespace checker;

const char* const USAGE =
        "usage: kelvo-reach [options] [MODEL]\n"
        "Reads a network of timed automata (MODEL, or standard input when MODEL is\n"
        "missing or '-') and answers whether a state whose locations carry all the\n"
        "given labels is reachable.\n"
        "\n"
        "  -l, --labels L1,L2     the labels to reach, all in one state (L1:L2 works too;\n"
        "                         without -l: explore everything)\n"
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
        "      --json             the statistics as one JSON object\n"
        "      --trace            print a symbolic run to the reached state\n"
        "      --trace=concrete   print a concrete run instead: the clock values and the\n"
        "                         delays, exact, replayed on the model (with --json:\n"
        "                         CONCRETE_TRACE besides TRACE)\n"
        "      --dot FILE         write the explored graph in Graphviz DOT to FILE\n"
        "      --quiet            no progress lines\n"
        "      --progress         progress lines on stderr even when it is not a terminal\n"
        "  -h, --help             this text\n"
        "\n"
        "Output: REACHABLE true|false, then one 'KEY value' per line (VISITED_STATES,\n"
        "STORED_STATES, COVERED_STATES, VISITED_TRANSITIONS, RUNNING_TIME_SECONDS,\n"
        "MEMORY_MAX_RSS in KiB, ...).\n"
        "Exit status: 0 not reachable, 1 reachable, 2 error in the model or options.\n";

struct Options {
    std::string model = "-";
    std::string labels;
    bool haveLabels = false;
    Extrapolation extrapolation = Extrapolation::LUPlus;
    bool extrapolationGiven = false;
    std::string extrapolationName = "LU+";
    bool globalBounds = false;
    Cover cover = Cover::Inclusion;
    std::string coverName = "inclusion";
    Order order = Order::BFS;
    bool all = false, json = false, trace = false, concreteTrace = false, quiet = false, progress = false;
    std::string dot;
};

int optionError(const std::string& message) {
    std::fprintf(stderr, "kelvo-reach: %s\n(kelvo-reach --help lists the options)\n", message.c_str());
    return 2;
}

// Returns: -1 when the options are fine, else the exit status.
int parseOptions(int argc, char** argv, Options& o) {
    enum { GLOBAL = 256, ALL, JSON, TRACE, DOT, QUIET, PROGRESS };
    static const struct option longOptions[] = {
            {"labels", required_argument, nullptr, 'l'},
            {"extrapolation", required_argument, nullptr, 'e'},
            {"global-bounds", no_argument, nullptr, GLOBAL},
            {"cover", required_argument, nullptr, 'c'},
            {"search", required_argument, nullptr, 's'},
            {"all", no_argument, nullptr, ALL},
            {"json", no_argument, nullptr, JSON},
            {"trace", optional_argument, nullptr, TRACE},
            {"dot", required_argument, nullptr, DOT},
            {"quiet", no_argument, nullptr, QUIET},
            {"progress", no_argument, nullptr, PROGRESS},
            {"help", no_argument, nullptr, 'h'},
            {nullptr, 0, nullptr, 0}};
    opterr = 0;
    optind = 1;
    int c;
    while ((c = getopt_long(argc, argv, ":l:e:c:s:h", longOptions, nullptr)) != -1) {
        const std::string arg = optarg ? optarg : "";
        switch (c) {
            case 'l':
                o.labels = arg;
                o.haveLabels = true;
                break;
            case 'e': {
                static const std::pair<const char*, Extrapolation> names[] = {
                        {"none", Extrapolation::None}, {"M", Extrapolation::M}, {"M+", Extrapolation::MPlus},
                        {"LU", Extrapolation::LU}, {"LU+", Extrapolation::LUPlus}};
                bool found = false;
                for (const auto& n : names)
                    if (arg == n.first) {
                        o.extrapolation = n.second;
                        found = true;
                    }
                if (!found) return optionError("unknown extrapolation '" + arg + "' (none, M, M+, LU or LU+)");
                o.extrapolationGiven = true;
                o.extrapolationName = arg;
                break;
            }
            case GLOBAL: o.globalBounds = true; break;
            case 'c':
                if (arg == "none") {
                    o.cover = Cover::None;
                } else if (arg == "inclusion") {
                    o.cover = Cover::Inclusion;
                } else if (arg == "union") {
                    o.cover = Cover::Union;
                } else if (arg == "alu") {
                    o.cover = Cover::ALU;
                } else {
                    return optionError("unknown covering '" + arg + "' (none, inclusion, union or alu)");
                }
                o.coverName = arg;
                break;
            case 's':
                if (arg == "bfs") {
                    o.order = Order::BFS;
                } else if (arg == "dfs") {
                    o.order = Order::DFS;
                } else {
                    return optionError("unknown search order '" + arg + "' (bfs or dfs)");
                }
                break;
            case ALL: o.all = true; break;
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

long maxRssKiB() {
    struct rusage usage;
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

int check(const Options& o) {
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

    Extrapolation extrapolation = o.extrapolation;
    std::string extrapolationName = o.extrapolationName;
    if (sys.hasDiagonals && o.cover != Cover::ALU) {
        const std::string at = file + ":" + std::to_string(sys.firstDiagonal.line) + ":" +
                               std::to_string(sys.firstDiagonal.column) + ": ";
        if (o.extrapolationGiven && extrapolation != Extrapolation::None) {
            std::fprintf(stderr,
                         "%sthe model has diagonal constraints, for which extrapolation %s is not sound; "
                         "use -e none\n",
                         at.c_str(), o.extrapolationName.c_str());
            return 2;
        }
        if (!o.extrapolationGiven)
            std::fprintf(stderr,
                         "%snote: the model has diagonal constraints; the zones are not extrapolated "
                         "(the bound-based extrapolations are not sound for them)\n",
                         at.c_str());
        extrapolation = Extrapolation::None;
        extrapolationName = "none";
    }

    SearchOptions so;
    so.cover = o.cover;
    if (o.cover == Cover::ALU) {
        // The zones stay exact; the bounds of -e serve the covering test.
        if (sys.hasDiagonals) {
            std::fprintf(stderr,
                         "%s:%u:%u: the model has diagonal constraints, for which aLU covering is not sound; "
                         "use -c inclusion or -c union\n",
                         file.c_str(), sys.firstDiagonal.line, sys.firstDiagonal.column);
            return 2;
        }
        if (o.extrapolation == Extrapolation::None)
            return optionError("-c alu takes its bounds from -e LU, LU+, M or M+, not none");
        so.maxBounds = o.extrapolation == Extrapolation::M || o.extrapolation == Extrapolation::MPlus;
        extrapolationName = "none";
        extrapolation = Extrapolation::None;
    }
    so.order = o.order;
    so.all = o.all;
    so.keepGraph = o.trace || !o.dot.empty();
    so.progress = !o.quiet && (o.progress || isatty(STDERR_FILENO));
    if (o.haveLabels) {
        size_t start = 0;
        for (size_t i = 0; i <= o.labels.size(); ++i) {
            // `:` too, as in the `#labels=L1:L2` line of generated models.
            if (i < o.labels.size() && o.labels[i] != ',' && o.labels[i] != ':') continue;
            std::string label = o.labels.substr(start, i - start);
            start = i + 1;
            while (!label.empty() && label.front() == ' ') label.erase(0, 1);
            while (!label.empty() && label.back() == ' ') label.pop_back();
            if (label.empty()) continue;
            const int32_t id = sys.labelId(label);
            if (id < 0) {
                std::fprintf(stderr, "kelvo-reach: note: no location carries the label '%s'\n", label.c_str());
                so.impossibleLabel = true;
            } else {
                so.labels.push_back((uint32_t)id);
            }
        }
        if (so.labels.size() > 64) return optionError("at most 64 different labels");
    }

    // The DOT file is written after the search: find out first that it can be.
    if (!o.dot.empty()) {
        FILE* f = std::fopen(o.dot.c_str(), "w");
        if (f == nullptr) {
            std::fprintf(stderr, "kelvo-reach: cannot write '%s': %s\n", o.dot.c_str(), std::strerror(errno));
            return 2;
        }
        std::fclose(f);
    }
    ZoneGraph graph(sys, extrapolation, o.globalBounds);
    Search search(graph, so);
    SearchStats stats;
    try {
        stats = search.run();
    } catch (const RunError& e) {
        std::fprintf(stderr, "%s\n", formatDiagnostic(file, e.diagnostic()).c_str());
        return 2;
    }
    const Settings settings = {{"EXTRAPOLATION", extrapolationName},
                               {"CLOCK_BOUNDS", o.globalBounds ? "global" : "local"},
                               {"COVER", o.cover == Cover::ALU ? (so.maxBounds ? "aM" : "aLU") : o.coverName},
                               {"SEARCH", o.order == Order::BFS ? "bfs" : "dfs"}};
    try {
        writeReport(stdout, search, graph, stats, settings, o.json, o.trace, maxRssKiB(), o.concreteTrace);
    } catch (const RunError& e) {
        std::fprintf(stderr, "%s\n", formatDiagnostic(file, e.diagnostic()).c_str());
        return 2;
    }
    if (!o.dot.empty() && !writeDot(o.dot, search, graph)) {
        std::fprintf(stderr, "kelvo-reach: cannot write '%s'\n", o.dot.c_str());
        return 2;
    }
    return stats.reachable ? 1 : 0;
}

}  // namespace

int main(int argc, char** argv) {
    Options o;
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
