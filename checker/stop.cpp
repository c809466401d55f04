/*
 * Decides when a search has to end early. poll() turns a signal, the caller's flag, a passed
 * deadline or too much resident memory into a request, and the first reason requested is the one
 * kept. The signal flag belongs to the process, not to one StopCondition, and nothing clears it:
 * once set, every later poll() in the process reports a stop.
 */
#include "stop.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>

namespace checker {

namespace {

volatile std::sig_atomic_t interrupted = 0;

extern "C" void onSignal(int) { interrupted = 1; }

}  // namespace

const char* stopReasonText(StopReason r) {
    switch (r) {
        case StopReason::States: return "the limit on visited states";
        case StopReason::Memory: return "the memory limit";
        case StopReason::Time: return "the time limit";
        case StopReason::Interrupt: return "an interruption";
        case StopReason::OutOfMemory: return "a failed allocation (out of memory)";
        default: return "";
    }
}

StopCondition::StopCondition(uint64_t maxMemoryBytes, double seconds, const std::atomic<bool>* interrupt)
    : maxMemory_(maxMemoryBytes), timed_(seconds > 0), interrupt_(interrupt) {
    const Clock::time_point now = Clock::now();
    // Beyond a century the deadline is as good as none (and the sum would overflow).
    timed_ = timed_ && seconds < 3.2e9;
    if (timed_)
        deadline_ = now + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
}

// The exchange succeeds only while the reason is None, so of several threads asking at once one
// wins and the others change nothing.
void StopCondition::request(StopReason r) {
    int none = (int)StopReason::None;
    reason_.compare_exchange_strong(none, (int)r, std::memory_order_relaxed);
}

bool StopCondition::poll() {
    if (interrupted || (interrupt_ != nullptr && interrupt_->load(std::memory_order_relaxed)))
        request(StopReason::Interrupt);
    if (!timed_ && maxMemory_ == 0) return stopped();
    const Clock::time_point now = Clock::now();
    if (timed_ && now >= deadline_) request(StopReason::Time);
    if (maxMemory_ != 0) {
        const int64_t ticks = now.time_since_epoch().count();
        int64_t due = nextMemoryCheck_.load(std::memory_order_relaxed);
        // The next check is set 10 ms ahead, so polls in between skip the measurement. Two threads
        // may both find it due; that costs a second reading and nothing else.
        if (ticks >= due) {
            nextMemoryCheck_.store(
                    ticks + std::chrono::duration_cast<Clock::duration>(std::chrono::milliseconds(10)).count(),
                    std::memory_order_relaxed);
            if (residentBytes() > maxMemory_) request(StopReason::Memory);
        }
    }
    return stopped();
}

bool StopCondition::catchSignals() {
    struct sigaction action = {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESETHAND;  // a second signal takes the default action
    // SIGTERM is tried only if the SIGINT handler was installed, so a false result can still leave
    // SIGINT caught.
    return sigaction(SIGINT, &action, nullptr) == 0 && sigaction(SIGTERM, &action, nullptr) == 0;
}

void StopCondition::interruptAll() { interrupted = 1; }

MemoryReserve::MemoryReserve(size_t bytes) : pages_(nullptr), bytes_(bytes) {
    // A mapping of its own, not malloc: freeing a large block would raise
    // malloc's threshold for mapping blocks and change how the search's
    // memory is laid out.
    void* p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    // On failure pages_ stays null and the destructor has nothing to unmap; the search then runs
    // without a reserve.
    if (p != MAP_FAILED) pages_ = p;
}

MemoryReserve::~MemoryReserve() {
    if (pages_ != nullptr) munmap(pages_, bytes_);
}

uint64_t residentBytes() {
    // open and read, not stdio: no allocation, as memory may be short.
    const int fd = open("/proc/self/statm", O_RDONLY | O_CLOEXEC);
    if (fd >= 0) {
        char text[128];
        const ssize_t n = read(fd, text, sizeof text - 1);
        close(fd);
        if (n > 0) {
            text[n] = '\0';
            unsigned long long size = 0, resident = 0;
            const long page = sysconf(_SC_PAGESIZE);
            // The second number is the resident set in pages: 2560 pages of 4096 bytes make
            // 10485760 bytes.
            if (std::sscanf(text, "%llu %llu", &size, &resident) == 2 && page > 0)
                return (uint64_t)resident * (uint64_t)page;
        }
    }
    // The fallback is the peak, in KiB on Linux, so it does not fall when memory is released. If
    // this fails too, the result is 0, which exceeds no limit.
    struct rusage usage;
    if (getrusage(RUSAGE_SELF, &usage) != 0) return 0;
    return (uint64_t)usage.ru_maxrss * 1024;
}

}  // namespace checker
