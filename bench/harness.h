// Timing for the side-by-side benchmark.
//
// An operation is measured on a batch of fresh inputs: prepare(k) readies
// input slot k outside the clock (a copy of a zone, say), run(k) performs the
// operation on it. One untimed pass warms caches and predictors and sizes the
// batch so that one sample lasts a few microseconds; samples are taken until
// the time budget is spent (at least three unless one operation alone exceeds
// the budget), and the median of the per-operation times is the result.
//
// Operations of the peer library that may take minutes run in a forked child
// under a wall-clock cap, so that a run that does not finish is reported as
// such instead of stalling the table.
#ifndef KELVO_BENCH_HARNESS_H
#define KELVO_BENCH_HARNESS_H

#include <cstddef>
#include <functional>
#include <string>

namespace bench {

struct Budget {
    double seconds;     // timed work per measurement
    std::size_t maxBatch;
};

// Returns: the median nanoseconds per operation.
double measure(const Budget& budget, const std::function<void(std::size_t)>& prepare,
               const std::function<void(std::size_t)>& run);

// The outcome of a capped measurement.
struct Capped {
    enum Kind { DONE, OVER_CAP, FAILED } kind;
    double ns;          // when DONE
    std::string error;  // when FAILED
};

// Runs body in a forked child that is killed after capSeconds of wall time.
// body returns the measured nanoseconds, or throws std::runtime_error to
// report a failure (for instance results that disagree).
// Returns: DONE with the figure, OVER_CAP if the child was stopped, FAILED
// with the child's message otherwise.
Capped runCapped(double capSeconds, const std::function<double()>& body);

}  // namespace bench

#endif  // KELVO_BENCH_HARNESS_H
