/*
 * Writes the counts and the peak memory to standard error at most once a second, moving the next
 * due time on after each line.
 */
#include "cycle_search.h"

#include <sys/resource.h>

#include <cinttypes>
#include <cstdio>

namespace liveness {

void Progress::report(const CycleStats& stats, size_t stack) {
    const double s = seconds();
    if (s < next_) return;
    struct rusage usage;
    getrusage(RUSAGE_SELF, &usage);
    std::fprintf(stderr, "[%7.1f s] visited %" PRIu64 ", stored %" PRIu64 ", stack %zu, memory %ld KiB\n", s,
                 stats.visited, stats.stored, stack, usage.ru_maxrss);
    next_ = s + 1.0;
}

}  // namespace liveness
