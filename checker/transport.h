// The exchange of successors between the workers of the partitioned search
// (parallel.h), kept behind a small interface so that the workers may be the
// threads of one process (ThreadTransport below) or the ranks of a cluster.
//
// Rounds. Over a Transport the search runs in rounds, one per breadth-first
// level. In the expansion phase of a round every worker expands its nodes of
// the level and sends each successor whose discrete state another worker
// owns to that owner, in batches, taking meanwhile the batches that reach it
// (so that a successor may cover a node of the level before it is expanded,
// as with one thread); then every worker calls sync(). In the delivery phase
// every worker takes the batches sent to it that are left and offers them to
// its store; then sync() again, whose sum says whether another round is
// needed. Nobody sends in the delivery phase.
//
// Without rounds. ThreadTransport also serves a search that has no rounds
// (parallel.h): the workers send and receive whenever they like and call
// idle() when they have nothing left to do; it detects the end of the search
// by counting (see ThreadTransport).
//
// A batch is plain data, the same for threads and ranks: records back to
// back in words (int32), each record
//   word 0         the parent's worker (NO_WORKER for an initial state)
//   word 1         the parent's node in that worker's store
//   word 2         n, the number of edges of the transition (0 when the
//                  search keeps no graph)
//   n words        the edges (discrete_semantics.h: edge ids, as int32)
//   stateSize      the discrete state
//   dim * dim      the zone: a closed, non-empty DBM (dbm/constraints.h)
// so a zone crosses as plain words and never as a handle of the sender's
// storage (dbm/storage.h).
#ifndef KELVO_CHECKER_TRANSPORT_H
#define KELVO_CHECKER_TRANSPORT_H

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "sum_barrier.h"

namespace checker {

// The parent worker of an initial state in a batch record.
constexpr uint32_t NO_WORKER = UINT32_MAX;

struct Batch {
    std::vector<int32_t> words;  // the records
    uint32_t records = 0;        // how many
    uint32_t from = 0;           // the sender (set by send)
    uint32_t level = 0;          // without rounds: the breadth-first level of every record
    bool empty() const { return records == 0; }
    void clear() {
        words.clear();
        records = 0;
    }
};

class Transport {
public:
    virtual ~Transport() = default;

    // Returns: the number of workers.
    virtual uint32_t workers() const = 0;

    // Hands batch to worker to (from != to) and leaves batch empty. Called
    // by worker from in the expansion phase only.
    virtual void send(uint32_t from, uint32_t to, Batch& batch) = 0;

    // Calls take(batch) on every batch sent to worker to and not taken yet,
    // each sender's batches in the order sent, then forgets them. Called by
    // worker to only, in either phase: in the delivery phase it takes every
    // batch of the round's expansion phase that is left.
    template <class Take>
    void receive(uint32_t to, Take&& take) {
        std::vector<Batch>& in = collect(to);
        for (const Batch& b : in) take(b);
        giveBack(to, in);
    }

    // Returns: whether batches may be waiting for worker to (a cheap test,
    // for the expansion phase; false negatives only for batches sent after
    // the last sync).
    virtual bool mayHaveBatches(uint32_t to) const = 0;

    // Ends a phase for worker: returns once every worker called it, with the
    // sum of the values they passed. Every send before the sync that ends an
    // expansion phase is seen by the receive that follows it.
    virtual uint64_t sync(uint32_t worker, uint64_t value) = 0;

    // A request to stop as soon as possible, seen by every worker within the
    // expansion of one node. It does not end the round: the workers still
    // meet at both syncs (the decision to stop travels in the sums).
    virtual void requestStop() = 0;
    virtual bool stopRequested() const = 0;

protected:
    // The batches sent to worker to and not yet taken, in the order
    // receive() gives them.
    virtual std::vector<Batch>& collect(uint32_t to) = 0;
    // Takes back what collect(to) returned, once read (and leaves it empty):
    // a transport may reuse the memory of the batches.
    virtual void giveBack(uint32_t, std::vector<Batch>& batches) { batches.clear(); }
};

// The workers as threads of one process: one queue per ordered pair of
// workers, locked only by its sender and its receiver (no lock is shared by
// more than two workers), with a count of the batches waiting that the
// receiver reads without the lock; sync() is a barrier with a sum. The
// memory of a batch read goes back to its queue, where the sender takes it
// for its next batch (the two threads do not keep passing memory to each
// other's heap).
//
// Without rounds, the end of the search is found by one count, work: the
// workers that are not idle plus the batches sent and not yet taken (a batch
// of expansion tasks counts as a batch until its taker is done with it). It
// starts at the number of workers (all busy). send() adds one before the
// batch is queued, the receiver subtracts the batches it takes, and a worker
// that has nothing to expand and nothing left to send subtracts one for
// itself in idle(), adding it back before it takes a batch. Every step keeps
// work at least the number of busy workers plus the batches in the queues
// (a batch is counted before it is queued and uncounted only by its
// receiver after that receiver counts itself busy again), so work reaches
// zero only when every worker is idle and no batch is queued. Then nobody
// can send again (only a busy worker sends, and an idle one becomes busy
// only by taking a batch): the search is complete, and the worker whose
// subtraction reached zero tells the others.
class ThreadTransport : public Transport {
public:
    explicit ThreadTransport(uint32_t workers);

    uint32_t workers() const override { return workers_; }
    void send(uint32_t from, uint32_t to, Batch& batch) override;
    bool mayHaveBatches(uint32_t to) const override {
        return waiting_[to].count.load(std::memory_order_acquire) != 0;
    }
    uint64_t sync(uint32_t worker, uint64_t value) override;
    void requestStop() override;
    bool stopRequested() const override { return stop_.load(std::memory_order_relaxed); }

    // Without rounds: worker has nothing to expand and has sent everything it
    // holds. Waits (spinning briefly, then asleep) until a batch reaches it,
    // the search is complete, or a stop is requested.
    // Returns: true when a batch is waiting (the worker is busy again and
    // receives it); false when the search is over (complete, or stopped:
    // stopRequested() tells) and the worker should leave.
    bool idle(uint32_t worker);
    // Returns: whether idle() found the search complete.
    bool complete() const { return complete_.load(std::memory_order_acquire); }
    // Without rounds: waits (spinning briefly, then asleep) until a batch
    // reaches worker, a stop is requested, or ready() holds. A worker that
    // makes ready() of another worker true calls wakeAsleep() after.
    template <class Ready>
    void wait(uint32_t worker, Ready&& ready) {
        Waiting& w = waiting_[worker];
        auto done = [&] {
            return w.count.load(std::memory_order_seq_cst) != 0 || stop_.load(std::memory_order_relaxed) ||
                   tasksWaiting() || ready();
        };
        hungry_.fetch_add(1, std::memory_order_relaxed);
        uint32_t spin = 0;
        for (; spin < IDLE_SPINS && !done(); ++spin) pause();
        if (spin == IDLE_SPINS) {
            std::unique_lock<std::mutex> lock(w.mutex);
            w.asleep.store(true, std::memory_order_seq_cst);
            w.wake.wait(lock, done);
            w.asleep.store(false, std::memory_order_relaxed);
        }
        hungry_.fetch_sub(1, std::memory_order_relaxed);
    }
    // Wakes the workers asleep in wait() or idle().
    void wakeAsleep();

    // Without rounds, expansion tasks: nodes that their owner hands to any
    // worker with nothing to do (see parallel.h), in batches of their own
    // kind, counted in work like batches until the taker is done with them.
    // Returns: the workers idle or waiting now (a hint).
    uint32_t hungry() const { return hungry_.load(std::memory_order_relaxed); }
    // Returns: whether a batch of tasks waits (a hint).
    bool tasksWaiting() const { return taskCount_.load(std::memory_order_seq_cst) != 0; }
    // Queues tasks (and leaves it empty) and wakes the sleepers. By a busy
    // worker.
    void offerTasks(Batch& tasks);
    // Takes a batch of tasks into out, if one waits. By a busy worker, which
    // calls tasksDone() once it has expanded them.
    bool takeTasks(Batch& out);
    void tasksDone() { work_.fetch_sub(1, std::memory_order_acq_rel); }

protected:
    std::vector<Batch>& collect(uint32_t to) override;
    void giveBack(uint32_t to, std::vector<Batch>& batches) override;

private:
    struct alignas(64) Queue {
        std::mutex mutex;
        std::vector<Batch> batches;
        std::vector<Batch> spare;  // read batches, emptied, for the sender to fill again
        std::atomic<uint32_t> pending{0};  // batches.size(), read without the lock
    };
    struct alignas(64) Waiting {
        std::atomic<uint32_t> count{0};  // batches in the receiver's queues
        // An idle receiver asleep: the senders wake it.
        std::atomic<bool> asleep{false};
        std::mutex mutex;
        std::condition_variable wake;
    };
    void wakeAll();
    static void pause();
    // An idle or waiting worker polls this many times, with a pause between,
    // before it goes to sleep: the next batch usually comes within
    // microseconds, and waking a sleeper costs the sender a system call.
    static constexpr uint32_t IDLE_SPINS = 2000;

    uint32_t workers_;
    std::unique_ptr<Queue[]> queues_;         // [to * workers + from]
    std::unique_ptr<Waiting[]> waiting_;      // by receiver
    std::vector<std::vector<Batch>> merged_;  // per receiver: what collect() took
    std::atomic<bool> stop_{false};

    // Without rounds (see above).
    alignas(64) std::atomic<uint64_t> work_;
    std::atomic<bool> complete_{false};
    alignas(64) std::atomic<uint32_t> hungry_{0};
    std::atomic<uint32_t> taskCount_{0};  // tasks_.size()
    std::mutex taskMutex_;
    std::vector<Batch> tasks_;

    alignas(64) SumBarrier barrier_;
};

}  // namespace checker

#endif  // KELVO_CHECKER_TRANSPORT_H
