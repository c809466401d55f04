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
//
// The programs read their command lines through parseOptions (getopt_long),
// which also answers --help.
#ifndef KELVO_BENCH_HARNESS_H
#define KELVO_BENCH_HARNESS_H

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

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

// One long option of a benchmark program: --name, or --name=VALUE when
// value names the value in the help text.
struct Option {
    const char* name;
    const char* value;  // nullptr for an option without a value
    const char* help;
    // Takes the option's value (nullptr when it has none); throws
    // std::invalid_argument with a message for a bad one.
    std::function<void(const char*)> apply;
};

// Reads the options of argv with getopt_long, in the order given, and adds
// --help (-h). usage is the synopsis and description printed above the
// options by --help. Returns: the index in argv of the first operand.
// Exits with status 0 after --help (the help on stdout), and with status 2
// after an unknown option, a missing or unexpected value or a value that
// apply refuses (the message on stderr).
int parseOptions(int argc, char** argv, const char* program, const char* usage,
                 const std::vector<Option>& options);

// parseOptions for a program that takes no operands: exits with status 2
// (the message on stderr) when one follows the options.
void parseOptionsWithoutOperands(int argc, char** argv, const char* program, const char* usage,
                                 const std::vector<Option>& options);

// The values of option arguments. Each throws std::invalid_argument naming
// what it expected.
// Returns: the comma-separated dimensions of text, each in lo .. hi.
std::vector<uint32_t> parseDims(const char* text, uint32_t lo, uint32_t hi);
// Returns: the number text, at least lo.
double parseNumber(const char* text, double lo);
// Returns: the whole number text, in lo .. hi.
long parseWhole(const char* text, long lo, long hi);

}  // namespace bench

#endif  // KELVO_BENCH_HARNESS_H
