#include "mpi_search.h"

#include <algorithm>
#include <new>
#include <stdexcept>

#include "local_zone_graph.h"
#include "mpi_transport.h"
#include "parallel.h"
#include "stop.h"
#include "zone_graph.h"

namespace kelvo_mpi {

using namespace checker;

namespace {

// The run to the node reached, gathered from the ranks that hold its steps:
// the rank of each node sends it to all, so that every rank follows the
// parent references; the reached node is the one of the lowest worker that
// reached one. Collective. Returns: the run, initial state first (empty when
// no worker reached the labels).
std::vector<RunStep> gatherRun(const ParallelSearch& search, const MpiTransport& t, uint32_t cells, MPI_Comm comm) {
    std::vector<RunStep> run;
    const NodeRef mine = search.reached();
    unsigned first = mine.worker, lowest = NO_WORKER;
    MPI_Allreduce(&first, &lowest, 1, MPI_UNSIGNED, MPI_MIN, comm);
    if (lowest == NO_WORKER) return run;
    NodeRef at{lowest, mine.worker == lowest ? mine.node : NO_NODE};
    // A step as words: the parent (worker, node), the size of the state, the
    // state, the zone, the edges (count first).
    std::vector<int32_t> words;
    for (;;) {
        const int owner = (int)t.rankOf(at.worker);
        if ((int)t.rank() == owner) {
            const PassedStore& store = search.store(at.worker);
            const NodeRef parent = search.parentOf(at);
            const int32_t* s = store.state(store.stateOf(at.node));
            const int32_t* z = store.zoneOf(at.node);
            const uint32_t* e = search.edgesOf(at);
            words.assign({(int32_t)parent.worker, (int32_t)parent.node, (int32_t)store.stateSize()});
            words.insert(words.end(), s, s + store.stateSize());
            words.insert(words.end(), z, z + cells);
            words.insert(words.end(), e, e + 1 + e[0]);
        }
        int size = (int)words.size();
        MPI_Bcast(&size, 1, MPI_INT, owner, comm);
        words.resize((size_t)size);
        MPI_Bcast(words.data(), size, MPI_INT, owner, comm);
        const NodeRef parent{(uint32_t)words[0], (uint32_t)words[1]};
        const int32_t* s = &words[3];
        const int32_t* z = s + words[2];
        const int32_t* e = z + cells;
        RunStep step;
        step.state.assign(s, z);
        step.zone.assign(z, e);
        for (const int32_t* x = e; x != words.data() + words.size(); ++x) step.edges.push_back((uint32_t)*x);
        run.push_back(std::move(step));
        if (parent.worker == at.worker && parent.node == at.node) break;
        at = parent;
    }
    std::reverse(run.begin(), run.end());
    return run;
}

// The counts of a rank, summed (or, for the flags and the time, maxed) on
// rank 0.
enum { VISITED, STORED, COVERED, TRANSITIONS, DISCRETE, DISABLED, RSS, ZONES, ZONE_WORDS, SUMS };
enum { REACHABLE, TRUNCATED, MICROSECONDS, MAXES };
// The first rank's stop reason and disabled edge: the lowest (rank, value).
enum { STOP_AT, DISABLED_AT, FIRSTS };
constexpr int PER_WORKER = 7;

}  // namespace

RankSearch searchOverRanks(const System& sys, const Plan& plan, const std::string& file, MPI_Comm comm,
                           const RankOptions& how) {
    int rank = 0, ranks = 1;
    MPI_Comm_rank(comm, &rank);
    MPI_Comm_size(comm, &ranks);
    RankSearch out;
    // As runCheck does for threads: each worker has a graph of its own, and
    // every worker polls one stop condition (of this rank).
    const ParallelSearch::GraphMaker makeGraph = [&]() -> std::unique_ptr<SymbolicGraph> {
        if (plan.algorithm == Algorithm::Local) return std::unique_ptr<SymbolicGraph>(new LocalZoneGraph(sys));
        return std::unique_ptr<SymbolicGraph>(new ZoneGraph(sys, plan.extrapolation, plan.globalBounds, plan.queryAtoms));
    };
    uint32_t dim, stateSize;
    {
        const std::unique_ptr<SymbolicGraph> graph = makeGraph();
        dim = graph->dim();
        stateSize = graph->stateSize();
    }
    const uint32_t cells = dim * dim;
    StopCondition stop(plan.maxMemoryBytes, plan.timeLimit, plan.interrupt);
    SearchOptions options = plan.search;
    options.stop = &stop;
    MpiTransport transport(comm, plan.threads, stateSize, dim, how.zones, how.profile, how.messageBytes);
    ParallelSearch search(sys, makeGraph, options, transport, transport.firstWorker(), transport.localWorkers());
    SearchStats& mine = out.stats;
    int failed = 0;
    try {
        mine = search.run();
    } catch (const RunError& e) {
        failed = 1;
        out.failure = formatDiagnostic(file, e.diagnostic());
        out.diagnostic = true;
    } catch (const std::bad_alloc&) {
        failed = 1;
        out.failure = "rank " + std::to_string(rank) + ": out of memory";
    } catch (const std::exception& e) {
        failed = 1;
        out.failure = "rank " + std::to_string(rank) + ": " + e.what();
    }
    transport.finish();
    int anyFailed = 0;
    MPI_Allreduce(&failed, &anyFailed, 1, MPI_INT, MPI_MAX, comm);
    out.failed = anyFailed != 0;
    if (out.failed) return out;

    if (plan.search.keepGraph) out.run = gatherRun(search, transport, cells, comm);
    if (how.checkStores) {
        int ok = search.OK() ? 1 : 0, all = 0;
        MPI_Allreduce(&ok, &all, 1, MPI_INT, MPI_MIN, comm);
        out.consistent = all != 0;
    }

    unsigned long long sums[SUMS] = {mine.visited, mine.stored, mine.covered, mine.transitions, mine.discrete,
                                     mine.disabledSteps, (unsigned long long)maxRssKiB(), transport.zonesSent(),
                                     transport.zoneWordsSent()};
    unsigned long long maxes[MAXES] = {mine.reachable, mine.truncated, (unsigned long long)(mine.seconds * 1e6)};
    const unsigned long long none = ~0ULL;
    unsigned long long firsts[FIRSTS] = {
            mine.stop == StopReason::None ? none : ((unsigned long long)rank << 32 | (unsigned)mine.stop),
            mine.disabledSteps == 0 ? none : ((unsigned long long)rank << 32 | mine.disabledEdge)};
    unsigned long long sum[SUMS], max[MAXES], first[FIRSTS];
    MPI_Reduce(sums, sum, SUMS, MPI_UNSIGNED_LONG_LONG, MPI_SUM, 0, comm);
    MPI_Reduce(maxes, max, MAXES, MPI_UNSIGNED_LONG_LONG, MPI_MAX, 0, comm);
    MPI_Reduce(firsts, first, FIRSTS, MPI_UNSIGNED_LONG_LONG, MPI_MIN, 0, comm);
    // The workers' counts, in the order of the workers (rank by rank).
    std::vector<unsigned long long> per;
    for (const WorkerStats& w : mine.workers)
        per.insert(per.end(), {w.visited, w.stored, w.covered, w.transitions, w.discrete, w.sent, w.received});
    std::vector<unsigned long long> all(rank == 0 ? per.size() * (size_t)ranks : 0);
    MPI_Gather(per.data(), (int)per.size(), MPI_UNSIGNED_LONG_LONG, all.data(), (int)per.size(),
               MPI_UNSIGNED_LONG_LONG, 0, comm);
    if (rank != 0) return out;

    SearchStats& stats = out.stats;
    stats.visited = sum[VISITED];
    stats.stored = sum[STORED];
    stats.covered = sum[COVERED];
    stats.transitions = sum[TRANSITIONS];
    stats.discrete = sum[DISCRETE];
    stats.disabledSteps = sum[DISABLED];
    stats.stop = first[STOP_AT] == none ? StopReason::None : (StopReason)(first[STOP_AT] & 0xffffffffu);
    stats.disabledEdge = first[DISABLED_AT] == none ? UINT32_MAX : (uint32_t)(first[DISABLED_AT] & 0xffffffffu);
    stats.reachable = max[REACHABLE] != 0;
    stats.truncated = max[TRUNCATED] != 0;
    stats.seconds = (double)max[MICROSECONDS] / 1e6;
    stats.workers.clear();
    for (size_t k = 0; k + PER_WORKER <= all.size(); k += PER_WORKER)
        stats.workers.push_back(WorkerStats{all[k], all[k + 1], all[k + 2], all[k + 3], all[k + 4], all[k + 5],
                                            all[k + 6]});
    out.rssKiB = (long)sum[RSS];
    out.zonesSent = sum[ZONES];
    out.zoneWords = sum[ZONE_WORDS];
    return out;
}

}  // namespace kelvo_mpi
