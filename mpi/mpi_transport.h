// The transport of the partitioned search (checker/transport.h) over MPI: the
// workers are the threads of the ranks of a communicator, worker w on rank
// w / T as its thread w % T (T threads per rank).
//
// Batches between two workers of one rank stay in memory, as between the
// threads of ThreadTransport. A batch for another rank is re-encoded into
// one message with the zones in the library's compact encoding
// (dbm/mingraph_write.h: the minimal graph, or the copy form in 16 bits),
// sent with MPI_Isend, and decoded back into the matrix form of
// transport.h by the receiver. Message (int32 words):
//   word 0, 1   the sending and the receiving worker
//   word 2      the number of records
//   records     as in transport.h, the zone replaced by its encoding
//               (dbm_getSizeOfMinDBM words)
// A rank receives (MPI_Iprobe) whenever one of its workers hands over a
// batch and every few nodes a worker expands (mayHaveBatches), so that the
// successors reach their owners while the level is expanded, as the
// partitioned search wants, and do not pile up.
//
// Rounds and termination. sync() is a barrier of the rank's threads and then
// one MPI_Allreduce over the ranks of (for each rank r: the batches this rank
// sent to r since the last sync; the sum of the workers' values). Each rank
// then receives batch messages until it has received, in all, as many as the
// ranks have reported sending to it over all the syncs so far, and waits for
// its own sends to complete. This is counting termination in synchronous
// rounds, and it is exact, not a guess by time:
//   - every batch counted by a sync was sent before its sender entered that
//     sync's reduction, so it is in flight or received, and the receiver
//     waits for exactly that many: it cannot leave with one missing;
//   - a batch sent after a sync is never needed by that sync: the search
//     sends only in expansion phases, so a sender's next batches follow the
//     sync that closes a delivery phase, which no rank leaves before every
//     rank has entered it, that is, has finished receiving the batches of
//     the expansion phase before; since the counts are totals, a batch
//     received early (while polling in the next expansion phase) only counts
//     towards the sync that follows it, where it was counted;
//   - so after the sync that closes an expansion phase every batch of that
//     phase is in its receiver's queues, which is what receive() requires,
//     and after the sync that closes a delivery phase no batch is in flight:
//     when the sum of the workers' values (the nodes stored for the next
//     round, checker/parallel.h) is zero, the search is over on every rank,
//     and every rank sees the same sum.
// A stop (labels reached, a fault) also travels as a one-word message to
// every other rank, so that their workers, which test stopRequested() before
// each node, leave their expansion within a few nodes instead of at the end
// of the round; those notices are counted apart and received by finish().
//
// Threads: every MPI call is made under one mutex, so the MPI library needs
// MPI_THREAD_SERIALIZED when a rank runs more than one thread.
#ifndef KELVO_MPI_MPI_TRANSPORT_H
#define KELVO_MPI_MPI_TRANSPORT_H

#include <mpi.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <vector>

#include "transport.h"

namespace kelvo_mpi {

class MpiTransport : public checker::Transport {
public:
    // threads: the workers of each rank (>= 1); stateSize, dim: the sizes of
    // the discrete states and zones of the records; minimalGraph: zones in
    // the smallest of the encoder's forms (its minimal graph, mostly),
    // otherwise in its copy form (the off-diagonal cells, in 16 bits when
    // they fit: larger, but neither the graph nor a closure to compute).
    // Collective over comm only in sync() and finish().
    MpiTransport(MPI_Comm comm, uint32_t threads, uint32_t stateSize, uint32_t dim, bool minimalGraph = true);
    ~MpiTransport() override;

    uint32_t workers() const override { return workers_; }
    bool mayHaveBatches(uint32_t to) const override;
    uint32_t rank() const { return rank_; }
    uint32_t ranks() const { return ranks_; }
    // The first worker of this rank, and how many it runs.
    uint32_t firstWorker() const { return rank_ * threads_; }
    uint32_t localWorkers() const { return threads_; }
    uint32_t rankOf(uint32_t worker) const { return worker / threads_; }

    void send(uint32_t from, uint32_t to, checker::Batch& batch) override;
    uint64_t sync(uint32_t worker, uint64_t value) override;
    void requestStop() override;
    bool stopRequested() const override;

    // Ends the use of the transport, collectively: receives the stop notices
    // still in flight and waits for every send. Call once, after the search.
    void finish();

    // The zones this rank sent to other ranks, and the words of their
    // encodings.
    uint64_t zonesSent() const { return zonesSent_; }
    uint64_t zoneWordsSent() const { return zoneWords_; }

protected:
    // Throws std::runtime_error for a message that does not decode.
    std::vector<checker::Batch>& collect(uint32_t to) override;

private:
    // Under mpi_: receives the batch messages and stop notices that have
    // arrived, and retires the sends once all have completed.
    void poll() const;
    void receiveOne(const MPI_Status& status) const;
    // Polls when the lock is free, every POLL_EVERY calls.
    void pollSometimes() const;
    // Under mpi_, by the last thread of the rank to arrive at a sync.
    uint64_t globalSync(uint64_t localSum);

    MPI_Comm comm_;
    uint32_t rank_, ranks_, threads_, workers_;
    uint32_t stateSize_, dim_;
    bool minimalGraph_;

    // By local receiver and sender, [local * workers + from]: the batches
    // not taken yet (a message of another rank still encoded), each queue
    // locked by its writers (the sender, or the thread that received the
    // message) and its reader; by local receiver, the batches waiting.
    struct alignas(64) Queue {
        std::mutex mutex;
        std::vector<checker::Batch> batches;
    };
    struct alignas(64) Waiting {
        std::atomic<uint32_t> count{0};
    };
    mutable std::vector<Queue> queues_;
    mutable std::vector<Waiting> waiting_;
    std::vector<std::vector<checker::Batch>> merged_;
    void enqueue(uint32_t from, uint32_t to, checker::Batch&& batch) const;

    // Guards every MPI call and the fields below it.
    mutable std::mutex mpi_;
    std::vector<uint64_t> sentTo_;              // batch messages sent to each rank since the last sync
    uint64_t owed_ = 0;                         // batch messages reported sent to this rank
    mutable uint64_t received_ = 0;             // and received
    mutable std::vector<std::vector<int32_t>> sendBuffers_;
    mutable std::vector<MPI_Request> sendRequests_;
    mutable size_t retired_ = 0;                // the sends before it have completed
    std::vector<uint64_t> reduce_, reduced_;
    uint64_t zonesSent_ = 0, zoneWords_ = 0;

    mutable std::atomic<bool> stop_{false};
    bool noticeSent_ = false;                   // this rank told the others to stop
    mutable uint64_t noticesReceived_ = 0;
    mutable std::atomic<uint32_t> polls_{0};
    std::vector<MPI_Request> noticeRequests_;
    int32_t notice_ = 0;

    // The barrier of the rank's threads.
    std::mutex barrier_;
    std::condition_variable changed_;
    uint32_t arrived_ = 0;
    uint64_t generation_ = 0;
    uint64_t sum_ = 0, result_ = 0;
};

}  // namespace kelvo_mpi

#endif  // KELVO_MPI_MPI_TRANSPORT_H
