// What the checker's command-line programs (kelvo-reach, kelvo-live) share
// beyond the library: the options they read alike, their messages about
// options, and their checks of the standard streams.
#ifndef KELVO_CHECKER_CLI_H
#define KELVO_CHECKER_CLI_H

#include <getopt.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "options.h"

namespace checker {

// Returns: whether text is a whole number from 1 to 2^63 (digits only), into *out.
bool parseCount(const std::string& text, uint64_t* out);

// Returns: whether text is a positive decimal number of seconds (digits,
// at most one '.'), into *out.
bool parseSeconds(const std::string& text, double* out);

// A program whose command line parseCommandLine reads.
struct CommandLine {
    const char* program;  // in messages ("PROGRAM: ...") and --version
    std::string help;     // the text of --help
    bool print = true;    // print messages, help and version (false: stay silent, same statuses)
};

// Takes one of the program's own options: code as getopt_long returns it,
// arg its value (null when it has none; "" for an empty one). Returns: ""
// when the option is fine, else the message for the user.
using OwnOptionHandler = std::function<std::string(int code, const char* arg)>;

// The codes of the program's own long-only options start here; the options
// every program has take codes above them.
constexpr int FIRST_OWN_OPTION = 256;

// Reads argv into o: the options every checker program has, read the same
// way by each (-l/--labels, -e/--extrapolation, --global-bounds, --json,
// --max-states, --max-memory, --time-limit, --quiet, --progress,
// -h/--help, --version), the program's own options (own: their
// getopt_long entries, without the terminating one; ownShort: their short
// letters in getopt's form, "q:a:"), each passed to handle, and at most one
// operand, the model's path. The messages of bad options go through
// optionError() (only when cl.print).
// Returns: -1 when the command line is fine, else the exit status (0 after
// --help or --version, 2 after an error message).
int parseCommandLine(int argc, char** argv, const CommandLine& cl, const std::vector<struct option>& own,
                     const char* ownShort, const OwnOptionHandler& handle, RunOptions& o);

// The lines of --help on the options above that every program describes
// alike: --max-states, --max-memory, --time-limit, --quiet, --progress, -h.
extern const char* const LIMITS_HELP;

// Returns: whether the search should print progress lines on stderr
// (--progress, or stderr is a terminal; never with --quiet).
bool wantProgress(const RunOptions& o);

// Writes "PROGRAM: message" and the hint to --help on stderr. Returns: 2.
int optionError(const char* program, const std::string& message);

// Writes e as its program reports it: "FILE:LINE:COLUMN: ..." when it has
// a place in the model, with the hint to --help when it is about the
// options, else "PROGRAM: ...". Returns: 2.
int reportOptionError(const char* program, const std::string& file, const OptionError& e);

// Checks the standard streams before anything is opened: a closed standard
// output would be taken by the next file opened (the model) and the report
// written there; a closed standard error is reopened on /dev/null. Returns:
// false after a message when the standard output is closed.
bool standardStreamsOpen(const char* program);

// Flushes stdout. Returns: status, or 2 after a message when stdout cannot
// be written (full, closed).
int checkedFlush(const char* program, int status);

}  // namespace checker

#endif  // KELVO_CHECKER_CLI_H
