// What the two cycle searches (ndfs.h, scc.h) take and give, the clock of
// their progress lines, and the state both keep.
#ifndef KELVO_LIVENESS_CYCLE_SEARCH_H
#define KELVO_LIVENESS_CYCLE_SEARCH_H

#include <chrono>
#include <cstdint>
#include <functional>

#include "expander.h"
#include "lasso.h"
#include "product.h"
#include "search.h"
#include "stop.h"
#include "store.h"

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
    // The limits and interruption of the run (checker/stop.h), or null:
    // polled every StopCondition::POLL_EVERY visited states, and by the
    // successor cursors every POLL_EVERY transitions tried.
    checker::StopCondition* stop = nullptr;
};

struct CycleStats {
    bool cycle = false;
    bool truncated = false;       // stopped before an answer (maxVisited, stop)
    checker::StopReason stop = checker::StopReason::None;  // why, when truncated
    uint64_t visited = 0;         // states expanded (by both searches of ndfs)
    uint64_t visitedRed = 0;      // of which by the red search (ndfs)
    uint64_t transitions = 0;     // successors computed
    uint64_t stored = 0;          // nodes in the store
    uint64_t subsumed = 0;        // successors taken as red because a red state covers them (ndfs)
    uint64_t discrete = 0;        // discrete states in the store
    double seconds = 0;
};

// Whether a search is to stop before it has an answer: the limit on
// visited states, or a reason recorded by the run's stop condition (by the
// search's own polls, or by a cursor that gave up because of one).
class Halt {
public:
    explicit Halt(const CycleOptions& options) : options_(options) {}
    // Called before a new state is visited. Returns: whether the search is
    // to stop; then stats is truncated with the reason.
    bool beforeVisit(CycleStats& stats) {
        if (options_.maxVisited != 0 && stats.visited >= options_.maxVisited) {
            if (options_.stop != nullptr) options_.stop->request(checker::StopReason::States);
            return record(stats, checker::StopReason::States);
        }
        if (options_.stop == nullptr) return false;
        if ((++polls_ & (checker::StopCondition::POLL_EVERY - 1)) == 0) options_.stop->poll();
        return stopped(stats);
    }
    // Called when a state's successors ran out: they may have run out
    // because a cursor saw a stop. Returns: whether the search is to stop.
    bool stopped(CycleStats& stats) {
        return options_.stop != nullptr && options_.stop->stopped() && record(stats, options_.stop->reason());
    }

    // Called when an allocation of the search failed: the search stops as
    // at a limit, with the counts so far.
    void outOfMemory(CycleStats& stats) {
        if (options_.stop != nullptr) options_.stop->request(checker::StopReason::OutOfMemory);
        record(stats, checker::StopReason::OutOfMemory);
    }

private:
    static bool record(CycleStats& stats, checker::StopReason why) {
        stats.truncated = true;
        stats.stop = why;
        return true;
    }
    const CycleOptions& options_;
    uint64_t polls_ = 0;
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

// The part of a cycle search that both searches have: the graph and the
// options, the store of the states met and the expander that fills it, the
// test of the limits, the lasso found, the counts and the progress clock.
// Not copyable: the test of the limits and the clock refer to the options.
class CycleSearch {
public:
    CycleSearch(const CycleSearch&) = delete;
    CycleSearch& operator=(const CycleSearch&) = delete;

    // After run(): the lasso of the cycle found (empty when none was, or
    // when it was proven by covering), and the states met.
    const Lasso& lasso() const { return lasso_; }
    const Store& store() const { return store_; }

protected:
    CycleSearch(LiveGraph& graph, const CycleOptions& options)
        : graph_(graph),
          options_(options),
          store_(graph.stateSize()),
          expander_(graph, store_, options_.stop),
          halt_(options_),
          progress_(options_.progress) {}
    ~CycleSearch() = default;

    // The end of a run: fills in the counts of the store and the time.
    // Returns: the run's statistics.
    CycleStats finish() {
        stats_.stored = store_.size();
        stats_.discrete = store_.discreteCount();
        stats_.seconds = progress_.seconds();
        return stats_;
    }

    LiveGraph& graph_;
    CycleOptions options_;
    Store store_;
    Expander expander_;
    Halt halt_;
    Lasso lasso_;
    CycleStats stats_;
    ProgressClock progress_;
};

}  // namespace liveness

#endif  // KELVO_LIVENESS_CYCLE_SEARCH_H
