// kelvo-reach-mpi: kelvo-reach with the search spread over the ranks of an
// MPI job (mpirun -np P kelvo-reach-mpi [options] MODEL). The discrete
// states are partitioned among the workers of all ranks (P ranks of -j T
// threads each) by the partitioned search of checker/parallel.h, whose
// batches cross ranks through MpiTransport (mpi_transport.h).
//
// Every rank parses the options and resolves them against the model (rank 0
// reads it and sends its text to the others), so all take the same
// decisions; only rank 0 prints messages, the report and the verdict, and
// every rank exits with the same status, as kelvo-reach's: 0 not reachable,
// 1 reachable, 2 an error in the model, the options, the input or the output
// (or a fault of the model met by any rank's search), 3 stopped at a limit
// or by SIGINT / SIGTERM before an answer. One rank runs kelvo-reach itself
// (runReach, checker/reach_cli.h).
#include <mpi.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "api.h"
#include "cli.h"
#include "reach_cli.h"
#include "dbm/allocator.h"
#include "local_zone_graph.h"
#include "model_input.h"
#include "mpi_search.h"
#include "report.h"
#include "run.h"
#include "system.h"
#include "zone_graph.h"

namespace {

using namespace checker;
using kelvo_mpi::RankSearch;
using kelvo_mpi::searchOverRanks;

const char* const INTRO =
        "The search runs on the P ranks of an MPI job, each owning a share of the\n"
        "discrete states (with -j N, N threads per rank); rank 0 prints the sums of\n"
        "the counts and the verdict, and progress lines with its own counts. With\n"
        "more than one rank: breadth first only, no --dot, --trace gathers the run\n"
        "from the ranks that hold its states, and the limits apply to each rank.\n"
        "One rank runs kelvo-reach's search. In the environment, KELVO_MPI_ZONES\n"
        "chooses the form of the zones sent between ranks (auto: matrices within a\n"
        "host, minimal graphs between hosts; matrix, copy, graph), and\n"
        "KELVO_MPI_PROFILE=1 has every rank write where its transport's time went.\n";

// Rank 0's model text (readModelText, model_input.h), sent to every rank.
// Returns: "" when it was read, else why it was not, the same on every rank.
std::string shareModel(const std::string& path, std::string* text, int rank) {
    std::string why;
    if (rank == 0 && !readModelText(path, text, &why) && why.empty()) why = "cannot be read";
    // The reason's length (0: read), the reason, the text's length, the text.
    unsigned long long size = why.size();
    MPI_Bcast(&size, 1, MPI_UNSIGNED_LONG_LONG, 0, MPI_COMM_WORLD);
    if (size != 0) {
        why.resize((size_t)size);
        MPI_Bcast(&why[0], (int)size, MPI_CHAR, 0, MPI_COMM_WORLD);
        return why;
    }
    size = text->size();
    MPI_Bcast(&size, 1, MPI_UNSIGNED_LONG_LONG, 0, MPI_COMM_WORLD);
    text->resize((size_t)size);
    // In pieces below INT_MAX bytes (a model is at most MAX_MODEL_BYTES).
    const size_t piece = (size_t)1 << 30;
    for (size_t at = 0; at < text->size(); at += piece) {
        const size_t n = std::min(piece, text->size() - at);
        MPI_Bcast(&(*text)[at], (int)n, MPI_CHAR, 0, MPI_COMM_WORLD);
    }
    return "";
}

// The MPI figures go to the settings, so that the text and the JSON report
// both carry them.
std::string fixed(double v) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", v);
    return text;
}

// optionError() (cli.h) on rank 0. Returns: 2.
int refuse(const Tool& t, const std::string& message) { return t.print ? optionError(t.name.c_str(), message) : 2; }

int searchRanks(const Tool& tool, const RunOptions& o, const std::string& file, const System& sys, const Plan& plan,
                const kelvo_mpi::RankOptions& how, int rank, int ranks) {
    const RankSearch result = searchOverRanks(sys, plan, file, MPI_COMM_WORLD, how);
    if (result.failed) {
        // Each rank that failed says why (a fault of the model is met by the
        // rank that owns its state).
        if (result.diagnostic)
            std::fprintf(stderr, "%s\n", result.failure.c_str());
        else if (!result.failure.empty())
            std::fprintf(stderr, "%s: %s\n", tool.name.c_str(), result.failure.c_str());
        return 2;
    }
    if (rank != 0) return 0;  // main() gives every rank rank 0's status
    const SearchStats& stats = result.stats;
    // The graphs of the report, as runCheck makes them.
    ZoneGraph graph(sys, plan.extrapolation, plan.globalBounds, plan.queryAtoms);
    std::unique_ptr<LocalZoneGraph> local;
    if (plan.algorithm == Algorithm::Local) local.reset(new LocalZoneGraph(sys));
    SymbolicGraph& searched = local ? (SymbolicGraph&)*local : graph;
    Settings settings = plan.settings;
    settings.push_back({"RANKS", std::to_string(ranks)});
    if (result.zonesSent != 0) {
        settings.push_back({"ZONES_SENT", std::to_string(result.zonesSent)});
        settings.push_back({"ZONE_BYTES_SENT", fixed(4.0 * (double)result.zoneWords / (double)result.zonesSent)});
        settings.push_back({"ZONE_BYTES_MATRIX", std::to_string(4 * searched.dim() * searched.dim())});
    }
    // The report reads the run from a search that holds it (as for threads).
    SearchOptions holder = plan.search;
    holder.cover = Cover::None;
    holder.keepGraph = true;
    holder.progress = nullptr;
    Search traced(searched, holder, result.run);
    try {
        writeReport(stdout, traced, graph, stats, settings, o.json, o.trace, result.rssKiB, o.concreteTrace,
                    local.get(), plan.deadlock);
    } catch (const RunError& e) {
        std::fprintf(stderr, "%s\n", formatDiagnostic(file, e.diagnostic()).c_str());
        return 2;
    }
    if (stats.disabledSteps != 0 && stats.disabledEdge < sys.edges.size())
        std::fprintf(stderr, "%s\n",
                     formatDiagnostic(file, Diagnostic{Severity::Warning, sys.edges[stats.disabledEdge].updateAt,
                                                       "the update of " + sys.describeEdge(stats.disabledEdge) +
                                                               " stores a value outside its variable's domain, "
                                                               "which disables the step; DISABLED_STEPS " +
                                                               std::to_string(stats.disabledSteps) +
                                                               " counts the steps disabled so"})
                             .c_str());
    if (stats.truncated)
        std::fprintf(stderr, "%s: the search stopped at %s after %llu visited states; %s\n", tool.name.c_str(),
                     stopReasonText(stats.stop), (unsigned long long)stats.visited,
                     stats.reachable ? "the labels were reached" : "the answer is unknown");
    if (stats.reachable) return 1;
    return stats.truncated ? 3 : 0;
}

int check(const Tool& tool, const RunOptions& o, int rank, int ranks, int threadLevel) {
    if (ranks == 1) return runReach(tool, o);
    const std::string file = o.model == "-" ? "<stdin>" : o.model;
    std::string text;
    const std::string why = shareModel(o.model, &text, rank);
    if (!why.empty()) {
        if (tool.print) std::fprintf(stderr, "%s: cannot read '%s': %s\n", tool.name.c_str(), file.c_str(), why.c_str());
        return 2;
    }
    System sys;
    Plan plan;
    const int status = prepareCheck(tool, o, text, file, &sys, &plan);
    if (status >= 0) return status;
    // What resolve() refuses with more than one thread, refused with more
    // than one rank too.
    if (o.order != Order::BFS)
        return refuse(tool, std::string("-s ") + orderName(o.order) +
                                    " searches with one worker only; use one rank and -j 1 (or -s bfs)");
    if (!o.dot.empty())
        return refuse(tool, "--dot writes the graph of a search with one worker only; use one rank and -j 1");
    if (plan.threads > 1 && threadLevel < MPI_THREAD_SERIALIZED)
        return refuse(tool, "this MPI library gives each rank one thread only; use -j 1");
    // KELVO_MPI_ZONES chooses the form of the zones in the messages
    // (MpiTransport); KELVO_MPI_PROFILE=1 has every rank write where its
    // transport's time went.
    kelvo_mpi::RankOptions how;
    const char* zones = std::getenv("KELVO_MPI_ZONES");
    if (zones != nullptr && !kelvo_mpi::zonePolicyFromName(zones, &how.zones))
        return refuse(tool, std::string("KELVO_MPI_ZONES is '") + zones + "'; use auto, matrix, copy or graph");
    const char* profile = std::getenv("KELVO_MPI_PROFILE");
    how.profile = profile != nullptr && std::strcmp(profile, "1") == 0;
    if (tool.print && !o.quiet && (o.progress || isatty(STDERR_FILENO))) plan.search.progress = progressPrinter(stderr);
    return searchRanks(tool, o, file, sys, plan, how, rank, ranks);
}

}  // namespace

int main(int argc, char** argv) {
    int provided = MPI_THREAD_SINGLE;
    MPI_Init_thread(&argc, &argv, MPI_THREAD_SERIALIZED, &provided);
    int rank = 0, ranks = 1;
    MPI_Comm_rank(MPI_COMM_WORLD, &rank);
    MPI_Comm_size(MPI_COMM_WORLD, &ranks);
    const Tool tool{"kelvo-reach-mpi", "mpirun -np P kelvo-reach-mpi [options] [MODEL]", INTRO, rank == 0};
    RunOptions o;
    int result = parseReachOptions(argc, argv, tool, o);
    if (result < 0) {
        if (!catchInterrupts() && rank == 0)
            std::fprintf(stderr, "kelvo-reach-mpi: note: SIGINT and SIGTERM will end the run without statistics\n");
        try {
            result = check(tool, o, rank, ranks, provided);
        } catch (const std::bad_alloc&) {
            std::fprintf(stderr, "kelvo-reach-mpi: rank %d: out of memory\n", rank);
            MPI_Abort(MPI_COMM_WORLD, 2);
        }
    }
    // Every rank exits with rank 0's status, whichever mpirun reports.
    if (rank == 0) result = checkedFlush(tool.name.c_str(), result);
    MPI_Bcast(&result, 1, MPI_INT, 0, MPI_COMM_WORLD);
    dbm::cleanUp();
    MPI_Finalize();
    return result;
}
