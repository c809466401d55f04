#include "harness.h"

#include <signal.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <vector>

namespace bench {

namespace {

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point t0) {
    return std::chrono::duration<double>(Clock::now() - t0).count();
}

// A sample should last this long, so that reading the clock costs little.
const double SAMPLE_SECONDS = 20e-6;

}  // namespace

double measure(const Budget& budget, const std::function<void(std::size_t)>& prepare,
               const std::function<void(std::size_t)>& run) {
    // Warm-up, which also estimates one operation.
    prepare(0);
    Clock::time_point t0 = Clock::now();
    run(0);
    const double single = secondsSince(t0);
    if (single >= budget.seconds) return single * 1e9;

    std::size_t batch = (std::size_t)std::ceil(SAMPLE_SECONDS / std::max(single, 1e-9));
    batch = std::min(std::max<std::size_t>(batch, 1), budget.maxBatch);
    for (std::size_t k = 0; k < batch; ++k) prepare(k);
    for (std::size_t k = 0; k < batch; ++k) run(k);

    std::vector<double> samples;
    double spent = 0;
    while (samples.size() < 3 || spent < budget.seconds) {
        for (std::size_t k = 0; k < batch; ++k) prepare(k);
        t0 = Clock::now();
        for (std::size_t k = 0; k < batch; ++k) run(k);
        const double s = secondsSince(t0);
        spent += s;
        samples.push_back(s / (double)batch);
        if (samples.size() >= 100000) break;
    }
    std::nth_element(samples.begin(), samples.begin() + samples.size() / 2, samples.end());
    return samples[samples.size() / 2] * 1e9;
}

Capped runCapped(double capSeconds, const std::function<double()>& body) {
    std::fflush(stdout);
    std::fflush(stderr);
    int fds[2];
    if (pipe(fds) != 0) return {Capped::FAILED, 0, "pipe failed"};
    const pid_t pid = fork();
    if (pid < 0) {
        close(fds[0]);
        close(fds[1]);
        return {Capped::FAILED, 0, "fork failed"};
    }
    if (pid == 0) {
        close(fds[0]);
        itimerval timer = {};
        timer.it_value.tv_sec = (time_t)capSeconds;
        timer.it_value.tv_usec = (suseconds_t)((capSeconds - std::floor(capSeconds)) * 1e6);
        if (timer.it_value.tv_sec == 0 && timer.it_value.tv_usec == 0) timer.it_value.tv_usec = 1;
        signal(SIGALRM, SIG_DFL);
        setitimer(ITIMER_REAL, &timer, nullptr);
        char message[512];
        try {
            const double ns = body();
            std::snprintf(message, sizeof message, "ok %.17g", ns);
        } catch (const std::exception& e) {
            std::snprintf(message, sizeof message, "error %s", e.what());
        }
        const ssize_t unused = write(fds[1], message, std::strlen(message));
        (void)unused;
        _exit(0);
    }
    close(fds[1]);
    std::string reply;
    char buf[512];
    ssize_t n;
    while ((n = read(fds[0], buf, sizeof buf)) > 0) reply.append(buf, (std::size_t)n);
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    if (WIFSIGNALED(status) && WTERMSIG(status) == SIGALRM) return {Capped::OVER_CAP, 0, ""};
    if (reply.compare(0, 3, "ok ") == 0) return {Capped::DONE, std::strtod(reply.c_str() + 3, nullptr), ""};
    if (reply.compare(0, 6, "error ") == 0) return {Capped::FAILED, 0, reply.substr(6)};
    return {Capped::FAILED, 0, "child ended without a result"};
}

}  // namespace bench
