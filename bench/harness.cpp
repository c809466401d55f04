/*
 * Times small operations, runs a measurement in a time-limited child process and turns
 * command-line text into checked values. A timing goes from a first estimate to a batch size and
 * then to repeated samples, whose median is returned. The child sends its figure or error text
 * through a pipe with a short prefix, and the parent combines that with the exit status to pick
 * the outcome. The value parsers throw std::invalid_argument, which parseOptions turns into a
 * message and exit status 2.
 */
#include "harness.h"

#include <getopt.h>
#include <signal.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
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
    // An operation that alone uses up the budget is not repeated, and its one cold run is the
    // result. A budget of 0 also ends here, since no elapsed time is below it.
    if (single >= budget.seconds) return single * 1e9;

    // Rounds up to fill a sample: 3 us per run gives 20 / 3, so 7 slots, while 100 ns asks for
    // about 200 and is cut to 64 if that is maxBatch. The 1e-9 floor avoids a division by zero
    // when the clock saw no time pass.
    std::size_t batch = (std::size_t)std::ceil(SAMPLE_SECONDS / std::max(single, 1e-9));
    batch = std::min(std::max<std::size_t>(batch, 1), budget.maxBatch);
    for (std::size_t k = 0; k < batch; ++k) prepare(k);
    for (std::size_t k = 0; k < batch; ++k) run(k);

    std::vector<double> samples;
    double spent = 0;
    while (samples.size() < 3 || spent < budget.seconds) {
        // run may use up its input, so the slots are refilled before each sample, outside the
        // timed stretch.
        for (std::size_t k = 0; k < batch; ++k) prepare(k);
        t0 = Clock::now();
        for (std::size_t k = 0; k < batch; ++k) run(k);
        const double s = secondsSince(t0);
        spent += s;
        samples.push_back(s / (double)batch);
        if (samples.size() >= 100000) break;
    }
    // Finds the middle value without a full sort; of an even count it is the upper middle one,
    // index 2 of 4.
    std::nth_element(samples.begin(), samples.begin() + samples.size() / 2, samples.end());
    return samples[samples.size() / 2] * 1e9;
}

Capped runCapped(double capSeconds, const std::function<double()>& body) {
    // The child inherits a copy of the stdio buffers, so text still pending here could be printed
    // twice.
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
        // A zero value would disarm the timer instead of firing at once, so a cap below a
        // microsecond becomes one. A cap of 2.5 gives 2 s and 500000 us.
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
    // While the parent holds its own write end open, read never reports end of file and the loop
    // below would hang.
    close(fds[1]);
    std::string reply;
    char buf[512];
    ssize_t n;
    while ((n = read(fds[0], buf, sizeof buf)) > 0) reply.append(buf, (std::size_t)n);
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    // Tested before the reply, so a child stopped after writing its figure still counts as over
    // the cap.
    if (WIFSIGNALED(status) && WTERMSIG(status) == SIGALRM) return {Capped::OVER_CAP, 0, ""};
    if (reply.compare(0, 3, "ok ") == 0) return {Capped::DONE, std::strtod(reply.c_str() + 3, nullptr), ""};
    if (reply.compare(0, 6, "error ") == 0) return {Capped::FAILED, 0, reply.substr(6)};
    return {Capped::FAILED, 0, "child ended without a result"};
}

namespace {

void printHelp(FILE* out, const char* usage, const std::vector<Option>& options) {
    std::fprintf(out, "%s\n\noptions:\n", usage);
    for (const Option& o : options) {
        std::string head = std::string("--") + o.name;
        if (o.value != nullptr) head += std::string("=") + o.value;
        std::fprintf(out, "  %-22s %s\n", head.c_str(), o.help);
    }
    std::fprintf(out, "  %-22s %s\n", "-h, --help", "this text");
}

}  // namespace

int parseOptions(int argc, char** argv, const char* program, const char* usage,
                 const std::vector<Option>& options) {
    const int HELP = 'h';
    std::vector<option> table;
    for (std::size_t k = 0; k < options.size(); ++k) {
        // Codes from 256 up cannot collide with 'h', '?' or ':'. The second option gets 257, and
        // subtracting 256 later leads back to options[1].
        table.push_back({options[k].name, options[k].value != nullptr ? required_argument : no_argument,
                         nullptr, 256 + (int)k});
    }
    table.push_back({"help", no_argument, nullptr, HELP});
    table.push_back({nullptr, 0, nullptr, 0});
    opterr = 0;  // the messages below name the program and the option
    optind = 1;
    int c;
    while ((c = getopt_long(argc, argv, ":h", table.data(), nullptr)) != -1) {
        if (c == HELP) {
            printHelp(stdout, usage, options);
            std::exit(0);
        }
        const char* arg = argv[optind - 1];
        if (c == '?' || c == ':') {
            std::fprintf(stderr, "%s: %s %s\nTry '%s --help'.\n", program,
                         c == ':' ? "missing value for" : "unknown option or unexpected value in", arg,
                         program);
            std::exit(2);
        }
        const Option& o = options[(std::size_t)(c - 256)];
        try {
            o.apply(optarg);
        } catch (const std::invalid_argument& e) {
            std::fprintf(stderr, "%s: --%s: %s\nTry '%s --help'.\n", program, o.name, e.what(), program);
            std::exit(2);
        }
    }
    return optind;
}

void parseOptionsWithoutOperands(int argc, char** argv, const char* program, const char* usage,
                                 const std::vector<Option>& options) {
    if (parseOptions(argc, argv, program, usage, options) != argc) {
        std::fprintf(stderr, "%s: no operands expected\nTry '%s --help'.\n", program, program);
        std::exit(2);
    }
}

std::vector<uint32_t> parseDims(const char* text, uint32_t lo, uint32_t hi) {
    std::vector<uint32_t> dims;
    const std::string expected = "a comma-separated list of dimensions in " + std::to_string(lo) + " .. " +
                                 std::to_string(hi) + ", not '" + text + "'";
    for (const char* v = text;;) {
        char* end = nullptr;
        const unsigned long d = std::strtoul(v, &end, 10);
        // strtoul accepts a minus sign and wraps the value, hence the test for '-'. An empty item,
        // as in "3,,5" or after a trailing comma, leaves end at v and is refused.
        if (end == v || *v == '-' || d < lo || d > hi || (*end != ',' && *end != '\0')) {
            throw std::invalid_argument(expected);
        }
        dims.push_back((uint32_t)d);
        if (*end == '\0') break;
        v = end + 1;
    }
    return dims;
}

double parseNumber(const char* text, double lo) {
    char* end = nullptr;
    const double v = std::strtod(text, &end);
    // The negated comparison also refuses NaN, which v < lo would let through.
    if (end == text || *end != '\0' || !(v >= lo) || !std::isfinite(v)) {
        char least[32];
        std::snprintf(least, sizeof least, "%g", lo);
        throw std::invalid_argument(std::string("a number of at least ") + least + ", not '" + text + "'");
    }
    return v;
}

long parseWhole(const char* text, long lo, long hi) {
    char* end = nullptr;
    const long v = std::strtol(text, &end, 10);
    if (end == text || *end != '\0' || v < lo || v > hi) {
        throw std::invalid_argument("a whole number in " + std::to_string(lo) + " .. " + std::to_string(hi) +
                                    ", not '" + text + "'");
    }
    return v;
}

}  // namespace bench
