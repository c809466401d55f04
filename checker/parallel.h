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
// Two ways to run. With a Transport of the caller's (the ranks of
// kelvo-reach-mpi) the search runs in rounds with a barrier between them;
// with the workers given as a count, on the threads of this process, it runs
// without rounds: each worker goes on as long as it has nodes, and the levels
// are kept apart by counting instead of a barrier.
//
// Order with rounds. The search runs in level-synchronous rounds
// (transport.h): round r expands exactly the nodes stored in round r - 1,
// each worker its own, and all the successors of round r are stored before
// round r + 1 begins. That is the breadth-first order of the one-thread
// search except within a level. A successor stored while its level is
// expanded removes the nodes it covers, also those of the level not yet
// expanded; so that remote successors do that too, batches are handed over
// after every few nodes and each worker takes the batches that reached it
// after every node, instead of only between the phases. Those that arrive
// late leave a few nodes visited that one thread would have skipped.
//
// Termination with rounds. The rounds end when the sum passed to the sync
// that closes a delivery phase is zero (no worker stored a node for the next
// level) or carries a worker's stop (labels reached, limit, fault). This is
// exact: the sync that closes an expansion phase orders every send of the
// round before every receive, nothing is sent during delivery, so after the
// second sync no batch is in flight and the workers' next levels are all
// there is left. Every worker sees the same sum, so all leave after the same
// round. A stop is also requested on the transport, which the others check
// before each node: they leave their expansion within one node's successors.
//
// Order without rounds. Every successor carries its breadth-first level (its
// parent's plus one; a batch holds one level). A worker expands its nodes
// lowest level first, in the order stored within a level, and takes the
// batches that reached it before every node. A level book counts, by level
// and over all workers, the successors open (made, and neither covered when
// offered nor expanded or dropped as a removed node) and those unoffered
// (sent and not yet offered to the owner's store). A worker begins level L
// only when the successors of level L - A are all offered and none of level
// L - A - 1 is open (A = LEVELS_AHEAD in parallel.cpp, 0 or 1). With A = 0
// that is the order of the rounds: every node of L - 1 expanded and every
// successor of L stored or covered before any node of L is expanded, so the
// counts of visited and stored states are those of the rounds; with A = 1 a
// worker may expand level L while level L - 1 is finished elsewhere, which
// saves the wait at the end of each level for a few more visited nodes.
// Why the two counts suffice: once a node of level L exists, nothing below
// L - A - 1 is open. Its parent, of level L - 1, was expanded after the book
// showed level L - A - 2 closed, and closed levels stay closed, since only
// the expansion of the level below makes successors of a level (induction
// on L). So the open levels lie within A + 2 consecutive ones, the book
// keeps them in a ring of 8 cells without two sharing one, and a waiting
// worker never waits on a level above its own. A worker applies its changes
// to the open counts after each node, those that count its successors
// before the one that drops the node, and before every batch it sends; the
// owner drops the count of a covered successor before its batch's unoffered
// count. So a count never reads zero while a successor it counts is still
// being made, and a wait ends: the lowest level with open successors is
// always free to begin, and the batches are taken even by a waiting worker.
//
// Sharing the expansion without rounds. The owner of a discrete state must
// store all its zones, but any worker may expand a node: a model with few
// discrete states and many zones each (dining philosophers, critical region)
// would leave most workers idle while the owners of its largest states work.
// So a worker that has at least 2 * TASK_NODES nodes left in its level while
// others are idle or wait for a level, and no tasks are already waiting,
// hands TASK_NODES of them to the transport as expansion tasks (each node's
// id, state and zone); an idle or waiting worker takes them, expands them as
// their owner would (the successors name the owner's node as parent) and
// drops their open counts after. A task is expanded even if a later zone of
// its owner covered it meanwhile, which costs a few visits and no
// correctness: its successors meet the owner's store like any other.
//
// Termination without rounds. ThreadTransport counts the busy workers and
// the batches in flight (transport.h gives the argument): the search ends
// when that count drops to zero, that is, when no worker has a node left and
// no batch is on its way, and a stop request wakes every worker at once;
// each leaves within one node's successors.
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
    struct LevelBook;
    void work(Worker& w);
    // This process's worker w; nullptr for another process's.
    const Worker* local(uint32_t w) const {
        return w >= first_ && w - first_ < workers_.size() ? workers_[w - first_].get() : nullptr;
    }

    const System& sys_;
    SearchOptions options_;
    std::unique_ptr<ThreadTransport> ownTransport_;  // the threads' transport, unless given one
    Transport& transport_;
    ThreadTransport* threads_ = nullptr;  // ownTransport_: the search runs without rounds
    std::unique_ptr<LevelBook> levels_;   // without rounds: the successors of each level not yet done
    uint32_t first_ = 0;
    std::atomic<uint64_t> visitedTotal_{0};  // with maxVisited: the nodes visited by all workers
    std::vector<std::unique_ptr<Worker>> workers_;
};

}  // namespace checker

#endif  // KELVO_CHECKER_PARALLEL_H
