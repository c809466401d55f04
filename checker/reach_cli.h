// The command line of kelvo-reach, shared with kelvo-reach-mpi: the help of
// its options, their parsing into RunOptions (options.h) and the check they
// ask for, with the messages and the exit statuses of the program (0 not
// reachable, 1 reachable, 2 an error in the model, the query, the options,
// the input or the output, 3 stopped before an answer). What every checker
// program shares (limits, stream checks) is in cli.h.
#ifndef KELVO_CHECKER_REACH_CLI_H
#define KELVO_CHECKER_REACH_CLI_H

#include <string>

#include "run.h"
#include "system.h"

namespace checker {

// The program whose command line it is (kelvo-reach, kelvo-reach-mpi).
struct Tool {
    std::string name;      // in messages ("NAME: ...") and --version
    std::string synopsis;  // the help's first line, after "usage: "
    std::string intro;     // a paragraph of the help after the common one ("" or lines ending in '\n')
    bool print = true;     // print messages, help and version (false: stay silent, same statuses)
};

// Returns: the text of --help.
std::string usageText(const Tool& t);

// Parses the options and the model's path into o.
// Returns: -1 when they are fine, else the exit status (0 after --help or
// --version, 2 after an error message).
int parseReachOptions(int argc, char** argv, const Tool& t, RunOptions& o);

// Runs the check of o as kelvo-reach does: reads the model, resolves the
// options, searches, writes the report (and the DOT file) and the messages.
// Returns: the exit status. Throws std::bad_alloc.
int runReach(const Tool& t, const RunOptions& o);

// Loads the model text (named file in messages) into sys and resolves o
// against it into plan, printing the model's warnings, the errors and the
// plan's notes as runReach does.
// Returns: -1 when the search can run, else the exit status (2).
int prepareCheck(const Tool& t, const RunOptions& o, const std::string& text, const std::string& file, System* sys,
                 Plan* plan);

}  // namespace checker

#endif  // KELVO_CHECKER_REACH_CLI_H
