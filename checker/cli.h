// What the checker's command-line programs (kelvo-reach, kelvo-live) share
// beyond the library: the values of their limit options, their messages
// about options, and their checks of the standard streams.
#ifndef KELVO_CHECKER_CLI_H
#define KELVO_CHECKER_CLI_H

#include <cstdint>
#include <string>

#include "options.h"

namespace checker {

// Returns: whether text is a whole number from 1 to 2^63 (digits only), into *out.
bool parseCount(const std::string& text, uint64_t* out);

// Returns: whether text is a positive decimal number of seconds (digits,
// at most one '.'), into *out.
bool parseSeconds(const std::string& text, double* out);

// The options that stop a search early; the values are the codes the
// programs' getopt_long tables give them ({"max-states", required_argument,
// nullptr, (int)LimitOption::MaxStates}), above any short option's.
enum class LimitOption : int { MaxStates = 0x1000, MaxMemory, TimeLimit };

// Sets the limit of o that option names to arg (--max-states N,
// --max-memory MiB, --time-limit S). Returns: "" when arg is a valid value,
// else the message for the user (o unchanged).
std::string parseLimit(LimitOption option, const std::string& arg, RunOptions& o);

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
