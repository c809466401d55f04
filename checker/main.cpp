// kelvo-reach: reachability of labels in a network of timed automata read
// from a model file (or standard input), on the zone graph of the library.
// Exit status: 0 the goal (labels, query, deadlock) is not reachable, 1 it
// is, 2 an error in the model, the query, the options, the input or the
// output, 3 the search stopped at a limit or on SIGINT / SIGTERM before it
// found the goal.
#include <cstdio>
#include <new>

#include "api.h"
#include "cli.h"
#include "dbm/allocator.h"
#include "reach_cli.h"

namespace {

using namespace checker;

const Tool TOOL{"kelvo-reach", "kelvo-reach [options] [MODEL]", "", true};
const char* const PROGRAM = "kelvo-reach";

}  // namespace

int main(int argc, char** argv) {
    if (!standardStreamsOpen(PROGRAM)) return 2;
    RunOptions o;
    const int status = parseReachOptions(argc, argv, TOOL, o);
    if (status >= 0) return checkedFlush(PROGRAM, status);
    if (!catchInterrupts())
        std::fprintf(stderr, "kelvo-reach: note: SIGINT and SIGTERM will end the run without statistics\n");
    int result;
    try {
        result = runReach(TOOL, o);
    } catch (const std::bad_alloc&) {
        std::fprintf(stderr, "kelvo-reach: out of memory\n");
        result = 2;
    }
    result = checkedFlush(PROGRAM, result);
    dbm::cleanUp();
    return result;
}
