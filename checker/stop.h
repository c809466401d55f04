// Stopping a search before it is complete: its limits (time, memory) and
// its interruption (SIGINT, SIGTERM, or a caller's request), as one object
// that the search polls.
//
// A StopCondition is shared by every search of one run (one per thread of a
// threaded search): the first reason seen is kept, and from then on every
// poll of every holder reports it. Polling is cheap but not free (a clock
// read, and now and then the process's resident memory): a search polls
// every POLL_EVERY states or transitions, not at each one.
//
// The limit on visited states is not here: a search counts its own states
// and stops exactly at the limit (SearchOptions::maxVisited), then records
// StopReason::States so that the report names it like the others.
#ifndef KELVO_CHECKER_STOP_H
#define KELVO_CHECKER_STOP_H

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>

namespace checker {

enum class StopReason : int {
    None = 0,
    States,     // the limit on visited states
    Memory,     // the limit on resident memory
    Time,       // the time limit
    Interrupt,  // SIGINT or SIGTERM, or request(Interrupt)
    OutOfMemory,  // an allocation of the search failed (std::bad_alloc)
};

// Returns: the reason as words for a message ("the time limit", ...);
// "" for None.
const char* stopReasonText(StopReason r);

class StopCondition {
public:
    // How often a search polls, in states or transitions (a power of 2).
    static constexpr uint64_t POLL_EVERY = 256;

    // maxMemoryBytes: limit on the resident memory of the process (0: none);
    // seconds: time limit from now (0: none). Preconditions (not checked):
    // seconds >= 0.
    // interrupt: when not null, a flag of the caller's that poll() reads
    // like the interruption flag (for a library caller with a signal
    // handler of its own); it must outlive the condition.
    explicit StopCondition(uint64_t maxMemoryBytes = 0, double seconds = 0,
                           const std::atomic<bool>* interrupt = nullptr);

    // Returns: whether some reason to stop was seen. Any thread.
    bool stopped() const { return reason_.load(std::memory_order_relaxed) != (int)StopReason::None; }
    StopReason reason() const { return (StopReason)reason_.load(std::memory_order_relaxed); }

    // Records r unless a reason is already recorded. Any thread.
    void request(StopReason r);

    // Checks the interruption flag, the clock and (at most every 10 ms) the
    // resident memory against the limits, recording the first reason met.
    // Returns: stopped(). Any thread; several at once read the memory more
    // often, which is harmless.
    bool poll();

    // Installs handlers of SIGINT and SIGTERM that set the process-wide
    // interruption flag which every poll() reads (async-signal-safe: one
    // store to a sig_atomic_t). A second signal of the same kind ends the
    // process at once with its default action, for a run that does not come
    // back to poll (a long load, a long report). Returns: false when a handler cannot be installed.
    static bool catchSignals();

    // Sets the process-wide interruption flag, as a signal does.
    static void interruptAll();

private:
    using Clock = std::chrono::steady_clock;
    std::atomic<int> reason_{(int)StopReason::None};
    uint64_t maxMemory_;                // bytes; 0: no limit
    bool timed_;
    Clock::time_point deadline_;
    std::atomic<int64_t> nextMemoryCheck_{0};  // in Clock ticks since its epoch
    const std::atomic<bool>* interrupt_;       // the caller's flag, or null
};

// Address space held back while a search runs and given back when it ends:
// a search stopped by a failed allocation then still has room to report
// what it found. The pages are mapped but never touched, so they take no
// resident memory; under a cap on the address space (ulimit -v) they are
// what the report gets to use.
class MemoryReserve {
public:
    explicit MemoryReserve(size_t bytes = (size_t)8 << 20);
    ~MemoryReserve();
    MemoryReserve(const MemoryReserve&) = delete;
    MemoryReserve& operator=(const MemoryReserve&) = delete;

private:
    void* pages_;  // null when the mapping failed
    size_t bytes_;
};

// Returns: the resident memory of the process in bytes (Linux: from
// /proc/self/statm), or its peak resident memory where that is unknown; 0
// when neither is known.
uint64_t residentBytes();

}  // namespace checker

#endif  // KELVO_CHECKER_STOP_H
