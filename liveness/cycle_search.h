// What the two cycle searches (ndfs.h, scc.h) take and give, and the clock
// of their progress lines.
#ifndef KELVO_LIVENESS_CYCLE_SEARCH_H
#define KELVO_LIVENESS_CYCLE_SEARCH_H

#include <chrono>
#include <cstdint>
#include <functional>

#include "search.h"

namespace liveness {

struct CycleOptions {
    // Nested search: prune by red states and find cycles through a state
    // that covers a cyan one (ndfs.h). Off: states are only told apart by equality.
    bool subsumption = true;
    // A lasso is wanted: cycles are then only reported where one is known
    // exactly, so the covering shortcut that proves a cycle without closing
    // it is left out.
    bool lasso = false;
    // Called about once a second with the counts so far (waiting: the depth
    // of the search stacks), as kelvo-reach's search does; empty: never.
    std::function<void(const checker::Progress&)> progress;
    uint64_t maxVisited = 0;  // stop after this many visited states (0: no limit)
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

// The time since a search began, and when to call its progress callback.
class ProgressClock {
public:
    explicit ProgressClock(const std::function<void(const checker::Progress&)>& report)
        : report_(report), start_(std::chrono::steady_clock::now()) {}
    // Called once per visited state; cheap unless a second went by.
    void tick(uint64_t visited, uint64_t stored, size_t stack) {
        if (!report_ || (visited & 1023) != 0) return;
        const double s = seconds();
        if (s < next_) return;
        report_(checker::Progress{s, visited, stored, stack, 0});
        next_ = s + 1.0;
    }
    double seconds() const {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
    }

private:
    const std::function<void(const checker::Progress&)>& report_;
    std::chrono::steady_clock::time_point start_;
    double next_ = 1.0;
};

}  // namespace liveness

#endif  // KELVO_LIVENESS_CYCLE_SEARCH_H
