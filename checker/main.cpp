// kelvo-reach: reachability of labels in a network of timed automata read
// from a model file (or standard input), on the zone graph of the library.
// Exit status: 0 the goal (labels, query, deadlock) is not reachable, 1 it
// is, 2 an error in the model, the query, the options, the input or the
// output, 3 the search stopped at a limit or on SIGINT / SIGTERM before it
// found the goal.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <new>

#include "api.h"
#include "cli.h"
#include "dbm/allocator.h"

namespace {

using namespace checker;

const Tool TOOL{"kelvo-reach", "kelvo-reach [options] [MODEL]", "", true};

}  // namespace

int main(int argc, char** argv) {
    // A closed standard output would be taken by the next file opened (the
    // model, the DOT file) and the report written there.
    if (fcntl(STDOUT_FILENO, F_GETFD) < 0) {
        std::fprintf(stderr, "kelvo-reach: the standard output is closed\n");
        return 2;
    }
    if (fcntl(STDERR_FILENO, F_GETFD) < 0 && open("/dev/null", O_WRONLY) != STDERR_FILENO) return 2;
    RunOptions o;
    const int status = parseOptions(argc, argv, TOOL, o);
    if (status >= 0) return flushStdout(TOOL, status);
    if (!catchInterrupts())
        std::fprintf(stderr, "kelvo-reach: note: SIGINT and SIGTERM will end the run without statistics\n");
    int result;
    try {
        result = runReach(TOOL, o);
    } catch (const std::bad_alloc&) {
        std::fprintf(stderr, "kelvo-reach: out of memory\n");
        result = 2;
    }
    result = flushStdout(TOOL, result);
    dbm::cleanUp();
    return result;
}
