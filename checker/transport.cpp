#include "transport.h"

#include <thread>
#include <utility>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

namespace checker {

void ThreadTransport::pause() {
#if defined(__x86_64__) || defined(__i386__)
    _mm_pause();
#else
    std::this_thread::yield();
#endif
}

ThreadTransport::ThreadTransport(uint32_t workers)
    : workers_(workers),
      queues_(new Queue[(size_t)workers * workers]),
      waiting_(new Waiting[workers]),
      merged_(workers),
      work_(workers),
      barrier_(workers) {}

void ThreadTransport::send(uint32_t from, uint32_t to, Batch& batch) {
    Queue& q = queues_[(size_t)to * workers_ + from];
    batch.from = from;
    Batch next;
    // Counted before it is queued: see the class comment.
    work_.fetch_add(1, std::memory_order_relaxed);
    {
        std::lock_guard<std::mutex> lock(q.mutex);
        q.batches.push_back(std::move(batch));
        q.pending.store((uint32_t)q.batches.size(), std::memory_order_relaxed);
        if (!q.spare.empty()) {
            next = std::move(q.spare.back());
            q.spare.pop_back();
        }
    }
    Waiting& w = waiting_[to];
    w.count.fetch_add(1, std::memory_order_seq_cst);
    // Pairs with the sleeper, which sets asleep before it tests count.
    if (w.asleep.load(std::memory_order_seq_cst)) {
        std::lock_guard<std::mutex> lock(w.mutex);
        w.wake.notify_one();
    }
    batch = std::move(next);
}

// At most this many read batches wait for their sender in a queue; more
// are freed. One is enough for the sender's next batch (it fills one at a
// time), and with a queue per pair of workers each spare costs memory
// workers^2 times over.
static const size_t SPARE_BATCHES = 1;

void ThreadTransport::giveBack(uint32_t to, std::vector<Batch>& batches) {
    for (size_t k = 0; k < batches.size();) {
        const uint32_t from = batches[k].from;
        Queue& q = queues_[(size_t)to * workers_ + from];
        std::lock_guard<std::mutex> lock(q.mutex);
        for (; k < batches.size() && batches[k].from == from; ++k)
            if (q.spare.size() < SPARE_BATCHES) {
                batches[k].clear();
                q.spare.push_back(std::move(batches[k]));
            }
    }
    batches.clear();
}

std::vector<Batch>& ThreadTransport::collect(uint32_t to) {
    std::vector<Batch>& out = merged_[to];
    out.clear();
    uint32_t taken = 0;
    for (uint32_t from = 0; from < workers_; ++from) {
        Queue& q = queues_[(size_t)to * workers_ + from];
        if (q.pending.load(std::memory_order_relaxed) == 0) continue;  // a batch sent meanwhile waits for the next call
        std::lock_guard<std::mutex> lock(q.mutex);
        for (Batch& b : q.batches) out.push_back(std::move(b));
        taken += (uint32_t)q.batches.size();
        q.batches.clear();
        q.pending.store(0, std::memory_order_relaxed);
    }
    if (taken != 0) {
        waiting_[to].count.fetch_sub(taken, std::memory_order_relaxed);
        // The receiver is busy while it receives: work stays above zero.
        work_.fetch_sub(taken, std::memory_order_acq_rel);
    }
    return out;
}

bool ThreadTransport::idle(uint32_t worker) {
    if (work_.fetch_sub(1, std::memory_order_acq_rel) == 1) {
        complete_.store(true, std::memory_order_release);
        wakeAll();
        return false;
    }
    Waiting& w = waiting_[worker];
    for (;;) {
        wait(worker, [&] { return complete_.load(std::memory_order_acquire); });
        if (w.count.load(std::memory_order_acquire) != 0) {
            // A batch waits, so work is at least one and the search is not
            // over.
            work_.fetch_add(1, std::memory_order_relaxed);
            return true;
        }
        if (complete() || stopRequested()) return false;
        // Tasks wait: counted busy again before taking them (as for a
        // batch, under the lock that keeps them counted meanwhile).
        std::lock_guard<std::mutex> lock(taskMutex_);
        if (!tasks_.empty()) {
            work_.fetch_add(1, std::memory_order_relaxed);
            return true;
        }
    }
}

void ThreadTransport::offerTasks(Batch& tasks) {
    work_.fetch_add(1, std::memory_order_relaxed);
    {
        std::lock_guard<std::mutex> lock(taskMutex_);
        tasks_.push_back(std::move(tasks));
        taskCount_.store((uint32_t)tasks_.size(), std::memory_order_seq_cst);
    }
    tasks = Batch();
    wakeAsleep();
}

bool ThreadTransport::takeTasks(Batch& out) {
    if (!tasksWaiting()) return false;
    std::lock_guard<std::mutex> lock(taskMutex_);
    if (tasks_.empty()) return false;
    out = std::move(tasks_.back());
    tasks_.pop_back();
    taskCount_.store((uint32_t)tasks_.size(), std::memory_order_seq_cst);
    return true;
}

void ThreadTransport::requestStop() {
    if (stop_.exchange(true, std::memory_order_relaxed)) return;
    wakeAll();
}

void ThreadTransport::wakeAsleep() {
    for (uint32_t k = 0; k < workers_; ++k)
        if (waiting_[k].asleep.load(std::memory_order_seq_cst)) {
            std::lock_guard<std::mutex> lock(waiting_[k].mutex);
            waiting_[k].wake.notify_one();
        }
}

void ThreadTransport::wakeAll() {
    for (uint32_t k = 0; k < workers_; ++k) {
        std::lock_guard<std::mutex> lock(waiting_[k].mutex);
        waiting_[k].wake.notify_all();
    }
}

uint64_t ThreadTransport::sync(uint32_t, uint64_t value) { return barrier_.arrive(value); }

}  // namespace checker
