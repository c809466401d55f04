// What the two cycle searches (ndfs.h, scc.h) take and give, and the
// progress line they print.
#ifndef KELVO_LIVENESS_CYCLE_SEARCH_H
#define KELVO_LIVENESS_CYCLE_SEARCH_H

#include <chrono>
#include <cstdint>

namespace liveness {

struct CycleOptions {
    // Nested search: prune by red states and find cycles through a state
    // that covers a cyan one (ndfs.h). Off: states are only told apart by equality.
    bool subsumption = true;
    // A lasso is wanted: cycles are then only reported where one is known
    // exactly, so the covering shortcut that proves a cycle without closing
    // it is left out.
    bool lasso = false;
    bool progress = false;     // a line on stderr once a second
    uint64_t maxVisited = 0;   // stop after this many visited states (0: no limit)
};

struct CycleStats {
    bool cycle = false;
    bool truncated = false;       // stopped by maxVisited
    uint64_t visited = 0;         // states expanded (by both searches of ndfs)
    uint64_t visitedRed = 0;      // of which by the red search (ndfs)
    uint64_t transitions = 0;     // successors computed
    uint64_t stored = 0;          // nodes in the store
    uint64_t subsumed = 0;        // successors taken as red because a red state covers them (ndfs)
    uint64_t discrete = 0;        // discrete states in the store
    double seconds = 0;
};

// Prints "[  t s] visited ..." on stderr at most once a second.
class Progress {
public:
    explicit Progress(bool on) : on_(on), start_(std::chrono::steady_clock::now()) {}
    // Called once per visited state; cheap unless a second went by.
    void tick(const CycleStats& stats, size_t stack) {
        if (!on_ || (stats.visited & 1023) != 0) return;
        report(stats, stack);
    }
    double seconds() const {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
    }

private:
    void report(const CycleStats& stats, size_t stack);
    bool on_;
    std::chrono::steady_clock::time_point start_;
    double next_ = 1.0;
};

}  // namespace liveness

#endif  // KELVO_LIVENESS_CYCLE_SEARCH_H
