// The transport of the partitioned search (checker/transport.h) over MPI: the
// workers are the threads of the ranks of a communicator, worker w on rank
// w / T as its thread w % T (T threads per rank).
//
// Batches between two workers of one rank stay in memory, as between the
// threads of ThreadTransport. A batch for another rank travels as one or
// more messages of at most MAX_MESSAGE_BYTES, sent with MPI_Isend. Message
// (int32 words):
//   records     as in transport.h, the zone in the message's zone form
//   trailer     the sending and the receiving worker, the number of
//               records, the zone form (TRAILER_WORDS words)
// The trailer comes last so that a message of matrices is, once its trailer
// is cut off, the batch itself: nothing to encode or decode. Zone forms
// (ZoneForm): the matrix as it stands; the encoder's copy form (the
// off-diagonal cells, in 16 bits when they fit); or its smallest form, the
// minimal graph mostly (dbm/mingraph_write.h: 28 bytes instead of 484 on
// Fischer 10, at the price of computing the graph on the way out and a
// closure on the way in). By default a rank sends matrices to the ranks of
// its own host, where a message is a copy through shared memory and the
// bytes cost less than the encoding, and minimal graphs to the other hosts.
//
// Receiving never blocks a search. Each rank keeps RECEIVES receives posted
// (MPI_Irecv, any source, buffers of MAX_MESSAGE_BYTES) and tests them, with
// its sends, whenever one of its workers hands over a batch and every few
// nodes a worker expands (mayHaveBatches), so that the successors reach
// their owners while the level is expanded, as the partitioned search wants,
// and a sender never waits for a receiver busy with its own nodes (nor the
// other way round, as a blocking receive of a large message would make it
// wait for a sender busy with its nodes: what used to stall the search).
//
// Rounds and termination. sync() is a barrier of the rank's threads and then
// a reduction over the ranks: every rank sends every other rank r one sync
// message of two words, the messages it sent to r since the last sync and
// the sum of its workers' values, and waits for the sync messages of all
// the others (a pair of ranks exchanges them in the order of the syncs,
// which MPI keeps between one sender and one receiver). Meanwhile it keeps
// taking the batch messages that arrive, and yields its core when there are
// none: a rank waiting for the slower ones does not spin on a core another
// process could use (MPI's own collectives spin inside the call; their
// non-blocking form took tens of milliseconds to complete here however often
// it was tested). Then each rank receives batch messages until it has
// received, in all, as many as the ranks have reported sending to it over
// all the syncs so far, and waits for its own sends to complete. This is
// counting termination in synchronous rounds, and it is exact, not a guess
// by time:
//   - every message counted by a sync was sent before its sender sent that
//     sync's messages, so it is in flight or received, and the receiver
//     waits for exactly that many: it cannot leave with one missing;
//   - no rank leaves a sync before every rank has entered it (it needs the
//     sync messages of all), and the search sends batches only in expansion
//     phases, so a sender's next batches follow the sync that closes a
//     delivery phase, which no rank leaves before every rank has finished
//     receiving the batches of the expansion phase before; since the counts
//     are totals, a batch received early (while polling in the next
//     expansion phase, or while waiting in the sync that closes a delivery
//     phase, where nothing is owed) only counts towards the sync that
//     follows it, where it was counted, and it cannot be taken for a batch
//     of an earlier phase still missing;
//   - so after the sync that closes an expansion phase every batch of that
//     phase is in its receiver's queues, which is what receive() requires,
//     and after the sync that closes a delivery phase no batch is in
//     flight: when the sum of the workers' values (the nodes stored for the
//     next round, checker/parallel.h) is zero, the search is over on every
//     rank, and every rank sees the same sum.
// A stop (labels reached, a fault) also travels as a one-word message to
// every other rank, so that their workers, which test stopRequested() before
// each node, leave their expansion within a few nodes instead of at the end
// of the round; those notices are counted apart, taken by a receive kept
// posted, and the last ones in flight by finish().
//
// Threads: every MPI call is made under one mutex, so the MPI library needs
// MPI_THREAD_SERIALIZED when a rank runs more than one thread.
//
// Profile: with profile set, the transport times what it does (encoding,
// decoding, the syncs and their parts) and finish() writes one line per rank
// to standard error.
#ifndef KELVO_MPI_MPI_TRANSPORT_H
#define KELVO_MPI_MPI_TRANSPORT_H

#include <mpi.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "transport.h"

namespace kelvo_mpi {

// How the zones of the records travel between ranks (see above).
enum class ZoneForm : int32_t { Matrix = 0, Copy = 1, MinimalGraph = 2 };

// The forms a run may ask for: Auto chooses per pair of ranks, matrices on
// one host and minimal graphs between hosts; the others force one form.
enum class ZonePolicy { Auto, Matrix, Copy, MinimalGraph };

// Reads a policy by its name: "auto", "matrix", "copy" or "graph".
// Returns: false, with *policy unchanged, for any other name.
bool zonePolicyFromName(const char* name, ZonePolicy* policy);

class MpiTransport : public checker::Transport {
public:
    // The largest message unless the constructor is given another (but never
    // too small for one record), and the trailer it ends with.
    static constexpr uint32_t MAX_MESSAGE_BYTES = 65536;
    static constexpr uint32_t TRAILER_WORDS = 4;
    // The receives kept posted.
    static constexpr uint32_t RECEIVES = 16;

    // threads: the workers of each rank (>= 1); stateSize, dim: the sizes of
    // the discrete states and zones of the records; policy: the zone forms;
    // messageBytes: the largest message (0: MAX_MESSAGE_BYTES; a small one
    // makes every batch travel in several messages, for the tests).
    // Collective over comm (it learns which ranks share a host) and in
    // sync() and finish().
    MpiTransport(MPI_Comm comm, uint32_t threads, uint32_t stateSize, uint32_t dim,
                 ZonePolicy policy = ZonePolicy::Auto, bool profile = false, uint32_t messageBytes = 0);
    ~MpiTransport() override;

    uint32_t workers() const override { return workers_; }
    bool mayHaveBatches(uint32_t to) const override;
    uint32_t rank() const { return rank_; }
    uint32_t ranks() const { return ranks_; }
    // The first worker of this rank, and how many it runs.
    uint32_t firstWorker() const { return rank_ * threads_; }
    uint32_t localWorkers() const { return threads_; }
    uint32_t rankOf(uint32_t worker) const { return worker / threads_; }
    // The form of the zones this rank sends to rank r.
    ZoneForm formTo(uint32_t r) const { return forms_[r]; }

    void send(uint32_t from, uint32_t to, checker::Batch& batch) override;
    uint64_t sync(uint32_t worker, uint64_t value) override;
    void requestStop() override;
    bool stopRequested() const override;

    // Ends the use of the transport, collectively: receives the stop notices
    // still in flight, waits for every send and withdraws the posted
    // receives. Call once, after the search.
    void finish();

    // The zones this rank sent to other ranks, and the words of their
    // encodings.
    uint64_t zonesSent() const { return zonesSent_; }
    uint64_t zoneWordsSent() const { return zoneWords_; }

protected:
    // Throws std::runtime_error for a message that does not decode.
    std::vector<checker::Batch>& collect(uint32_t to) override;
    void giveBack(uint32_t to, std::vector<checker::Batch>& batches) override;

private:
    // Under mpi_: takes the messages and stop notices that have arrived, and
    // retires the sends that have completed. Returns: how many requests
    // completed.
    uint32_t poll() const;
    // Under mpi_: the posted receive k of a batch message completed with
    // status.
    void received(uint32_t k, const MPI_Status& status) const;
    // Under mpi_: handles the count requests that completed (indices_,
    // statuses_).
    void completed(int count) const;
    // Under mpi_: posts receive k (NOTICE: the notice).
    void post(uint32_t k) const;
    // Polls when the lock is free, every POLL_EVERY calls.
    void pollSometimes() const;
    // Under mpi_, by the last thread of the rank to arrive at a sync.
    uint64_t globalSync(uint64_t localSum);
    // Under mpi_: sends words (a message with its trailer) to rank.
    void isend(std::vector<int32_t>&& words, uint32_t rank);
    // An empty buffer with room for words words, from the spares when there
    // is one.
    std::vector<int32_t> buffer(size_t words) const;
    void spare(std::vector<int32_t>&& words) const;

    MPI_Comm comm_;
    uint32_t rank_, ranks_, threads_, workers_;
    uint32_t stateSize_, dim_;
    uint32_t maxWords_;             // of a message, trailer included
    std::vector<ZoneForm> forms_;   // by rank

    // By local receiver and sender, [local * workers + from]: the batches
    // not taken yet (a message of another rank as received, trailer
    // included), each queue locked by its writers (the sender, or the thread
    // that received the message) and its reader; by local receiver, the
    // batches waiting.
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

    // Emptied buffers, for messages and the batches received.
    mutable std::mutex spareMutex_;
    mutable std::vector<std::vector<int32_t>> spares_;

    // Guards every MPI call and the fields below it.
    mutable std::mutex mpi_;
    std::vector<uint64_t> sentTo_;              // messages sent to each rank since the last sync
    uint64_t owed_ = 0;                         // messages reported sent to this rank
    mutable uint64_t received_ = 0;             // and received
    // Every request, tested together: the receives of batch messages
    // (RECEIVES of them, into receiveBuffers_), the receive of a stop notice
    // (NOTICE), then the sends not known to be complete, oldest first, with
    // their messages in sendBuffers_ (from FIRST_SEND on).
    static constexpr uint32_t NOTICE = RECEIVES, FIRST_SEND = RECEIVES + 1;
    mutable std::vector<MPI_Request> requests_;
    std::vector<std::unique_ptr<int32_t[]>> receiveBuffers_;
    mutable std::vector<std::vector<int32_t>> sendBuffers_;
    mutable int32_t noticeWord_ = 0;
    mutable std::vector<int> indices_;          // scratch of MPI_Testsome
    mutable std::vector<MPI_Status> statuses_;
    std::vector<uint64_t> syncIn_, syncOut_;    // by rank: the two words of a sync from and to it
    std::vector<MPI_Request> syncRequests_;
    uint64_t zonesSent_ = 0, zoneWords_ = 0;

    mutable std::atomic<bool> stop_{false};
    mutable std::atomic<bool> bad_{false};      // a message that did not fit its sender was dropped
    bool noticeSent_ = false;                   // this rank told the others to stop
    mutable uint64_t noticesReceived_ = 0;
    mutable std::atomic<uint32_t> polls_{0};
    std::vector<MPI_Request> noticeRequests_;
    int32_t notice_ = 0;

    checker::SumBarrier barrier_;  // of the rank's threads

    // The profile (seconds, counts), when asked for.
    bool profile_;
    std::atomic<uint64_t> encodeNs_{0}, decodeNs_{0};
    uint64_t syncNs_ = 0, reduceNs_ = 0, drainNs_ = 0, rounds_ = 0, messages_ = 0;
    double started_ = 0;
};

}  // namespace kelvo_mpi

#endif  // KELVO_MPI_MPI_TRANSPORT_H
