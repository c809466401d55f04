// The partitioned search: reachability over the zone graph with the discrete
// states split among workers (kelvo-reach -j N).
//
// Ownership. The owner of a discrete state is ownerOf(state): a worker chosen
// by the high bits of discreteStateHash (passed.h), whose low bits place the
// state in the owner's table. So every zone of a discrete state meets on its
// owner, and covering stays local and exact. Each worker has its own passed
// store, its own zone graph (successor scratch) and, on its thread, its own
// storage of the class layer (dbm/storage.h); the first runs on the calling
// thread with the storage the caller has. A successor owned by another worker
// goes to it as a record of a batch (transport.h): its matrix, never a handle.
//
// Order. The search runs in level-synchronous rounds (transport.h): round r
// expands exactly the nodes stored in round r - 1, each worker its own, and
// all the successors of round r are stored before round r + 1 begins. That is
// the breadth-first order of the one-thread search except within a level. A
// successor stored while its level is expanded removes the nodes it covers,
// also those of the level not yet expanded; so that remote successors do that
// too, batches are handed over after every few nodes and each worker takes
// the batches that reached it after every node, instead of only between the
// phases. Those that arrive late leave a few nodes visited that one thread
// would have skipped.
//
// Termination. The rounds end when the sum passed to the sync that closes a
// delivery phase is zero (no worker stored a node for the next level) or
// carries a worker's stop (labels reached, limit, fault). This is exact: the
// sync that closes an expansion phase orders every send of the round before
// every receive, nothing is sent during delivery, so after the second sync
// no batch is in flight and the workers' next levels are all there is left.
// Every worker sees the same sum, so all leave after the same round. A stop
// is also requested on the transport, which the others check before each
// node: they leave their expansion within one node's successors.
//
// Counts (SearchStats) are the sums over the workers, as the one-thread
// search counts them; maxVisited is shared (an atomic count), so is the stop
// condition (stop.h), which every worker polls; the progress callback is
// called by worker 0 with the sums so far. The goal tests of the options are
// cloned for each worker, on the calling thread.
#ifndef KELVO_CHECKER_PARALLEL_H
#define KELVO_CHECKER_PARALLEL_H

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "passed.h"
#include "search.h"
#include "system.h"
#include "transport.h"
#include "zone_graph.h"

namespace checker {

// A node of the partitioned search.
struct NodeRef {
    uint32_t worker = NO_WORKER;
    uint32_t node = NO_NODE;
};

class ParallelSearch {
public:
    // Makes the graph of one worker (called workers times, on the calling
    // thread): each worker computes successors with a graph of its own.
    using GraphMaker = std::function<std::unique_ptr<SymbolicGraph>()>;

    // workers >= 2; options.order must be BFS (not checked).
    ParallelSearch(const System& sys, const GraphMaker& makeGraph, const SearchOptions& options, uint32_t workers);
    // This process's share of a search whose workers live in several
    // processes (the ranks of kelvo-reach-mpi): it runs the workers first to
    // first + local - 1 of transport's, on threads of its own, and the
    // transport carries the batches to and from the others. transport
    // outlives the search; local >= 1, first + local <= transport.workers().
    ParallelSearch(const System& sys, const GraphMaker& makeGraph, const SearchOptions& options,
                   Transport& transport, uint32_t first, uint32_t local);
    ~ParallelSearch();
    ParallelSearch(const ParallelSearch&) = delete;
    ParallelSearch& operator=(const ParallelSearch&) = delete;

    // Runs the search (once); the counts are those of this process's
    // workers. Throws what a worker threw (RunError on a
    // fault of the model, what the progress callback throws): the first by
    // worker id; the other workers stop at the end of the round.
    SearchStats run();

    // The workers of the whole search, and those of this process.
    uint32_t workers() const { return transport_.workers(); }
    uint32_t firstWorker() const { return first_; }
    uint32_t localWorkers() const { return (uint32_t)workers_.size(); }
    // w, and the worker of a NodeRef below: one of this process's workers
    // (firstWorker() <= w < firstWorker() + localWorkers(), not checked).
    const WorkerStats& workerStats(uint32_t w) const;
    const PassedStore& store(uint32_t w) const;

    // After run(): the node that carries the labels (worker NO_WORKER when
    // none), from the lowest worker of this process that reached one.
    NodeRef reached() const;
    // With keepGraph: the node a node came from ({worker, node} itself for an
    // initial one; it may be another process's) and its transition (edge
    // count, then the edges).
    NodeRef parentOf(NodeRef n) const;
    const uint32_t* edgesOf(NodeRef n) const;
    // With keepGraph, after a run that reached the labels, when every worker
    // is this process's: the run to the reached node, initial state first.
    std::vector<RunStep> runToReached() const;

    // Returns: whether every worker's store is consistent (PassedStore::OK),
    // owns only its discrete states, and its parent references name nodes
    // that exist (checked for the parents of this process).
    bool OK() const;

    // Returns: the worker of workers that owns state (stateSize entries).
    static uint32_t ownerOf(const int32_t* state, uint32_t stateSize, uint32_t workers) {
        return (uint32_t)(((uint64_t)discreteStateHash(state, stateSize) * workers) >> 32);
    }

private:
    struct Worker;
    void work(Worker& w);
    // This process's worker w; nullptr for another process's.
    const Worker* local(uint32_t w) const {
        return w >= first_ && w - first_ < workers_.size() ? workers_[w - first_].get() : nullptr;
    }

    const System& sys_;
    SearchOptions options_;
    std::unique_ptr<ThreadTransport> ownTransport_;  // the threads' transport, unless given one
    Transport& transport_;
    uint32_t first_ = 0;
    std::atomic<uint64_t> visitedTotal_{0};  // with maxVisited: the nodes visited by all workers
    std::vector<std::unique_ptr<Worker>> workers_;
};

}  // namespace checker

#endif  // KELVO_CHECKER_PARALLEL_H
