// The search of kelvo-reach-mpi on the ranks of a communicator: the
// partitioned search (checker/parallel.h) of this rank's workers over an
// MpiTransport (mpi_transport.h), with the figures of all ranks brought to
// rank 0 and, for a trace, the run to the reached state gathered from the
// ranks that hold its nodes (parent references name a worker, hence a rank,
// and a node of its store).
#ifndef KELVO_MPI_MPI_SEARCH_H
#define KELVO_MPI_MPI_SEARCH_H

#include <mpi.h>

#include <cstdint>
#include <string>
#include <vector>

#include "mpi_transport.h"
#include "run.h"
#include "search.h"
#include "system.h"

namespace kelvo_mpi {

struct RankSearch {
    // Whether some rank failed (a fault of the model met by its search, out
    // of memory, a message that does not decode); failure: this rank's own
    // message, empty when it did not fail: the diagnostic of the fault of
    // the model (diagnostic set), or "rank R: " and what went wrong.
    bool failed = false;
    bool diagnostic = false;
    std::string failure;
    // On rank 0: the sums of the counts over the ranks (reachable and
    // truncated: any rank's; seconds: the longest; the stop reason and the
    // first disabled edge: the lowest rank's that has one), with the counts
    // of every worker in stats.workers; on the other ranks: their own.
    checker::SearchStats stats;
    // On rank 0, when the plan keeps the graph and the labels were reached:
    // the run to the reached node, initial state first.
    std::vector<checker::RunStep> run;
    // On rank 0: the peak resident memory of all ranks (summed, KiB), and
    // the zones sent between ranks with the 32-bit words of their encodings.
    long rssKiB = 0;
    uint64_t zonesSent = 0, zoneWords = 0;
    // With how.checkStores: whether every worker's store and graph are
    // consistent (ParallelSearch::OK) on every rank.
    bool consistent = true;
};

// How the ranks search besides the plan.
struct RankOptions {
    ZonePolicy zones = ZonePolicy::Auto;  // the forms of the zones in messages (MpiTransport)
    bool profile = false;                 // each rank writes its transport's profile to stderr
    uint32_t messageBytes = 0;            // the largest message (MpiTransport; 0: its default)
    bool checkStores = false;  // check every worker's store after the search (RankSearch::consistent)
};

// Runs plan's search on sys with plan.threads workers per rank of comm.
// Collective over comm; every rank passes the same sys and plan. file: the
// model's name in the messages of faults.
// Precondition (not checked): plan.search.order is BFS; the MPI library
// was initialised with MPI_THREAD_SERIALIZED when plan.threads > 1.
RankSearch searchOverRanks(const checker::System& sys, const checker::Plan& plan, const std::string& file,
                           MPI_Comm comm, const RankOptions& how = RankOptions());

}  // namespace kelvo_mpi

#endif  // KELVO_MPI_MPI_SEARCH_H
