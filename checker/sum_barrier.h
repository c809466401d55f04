#ifndef KELVO_CHECKER_SUM_BARRIER_H
#define KELVO_CHECKER_SUM_BARRIER_H

#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace checker {

// A barrier of a fixed number of threads, used round after round, that sums
// a value over each round. The last thread to arrive turns the round's sum
// into the round's result and opens the next round; every thread of the
// round returns that result. A waiter reads the result before the next round
// can complete (that needs its own arrival), so the result it returns is its
// round's.
class SumBarrier {
public:
    explicit SumBarrier(uint32_t parties) : parties_(parties) {}

    // Adds value to this round's sum and waits until all parties have.
    // total(sum) gives the result; it runs on the last thread to arrive,
    // under the barrier's lock (no thread leaves the round or enters the next
    // one meanwhile), so it may do work of its own, such as a reduction with
    // other processes. Returns: total(the round's sum).
    template <class Total>
    uint64_t arrive(uint64_t value, Total&& total) {
        std::unique_lock<std::mutex> lock(mutex_);
        sum_ += value;
        if (++arrived_ == parties_) {
            result_ = total(sum_);
            sum_ = 0;
            arrived_ = 0;
            ++generation_;
            changed_.notify_all();
            return result_;
        }
        const uint64_t generation = generation_;
        changed_.wait(lock, [&] { return generation_ != generation; });
        return result_;
    }

    // Returns: the round's sum.
    uint64_t arrive(uint64_t value) {
        return arrive(value, [](uint64_t sum) { return sum; });
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    const uint32_t parties_;
    uint32_t arrived_ = 0;
    uint64_t generation_ = 0;
    uint64_t sum_ = 0, result_ = 0;
};

}  // namespace checker

#endif
