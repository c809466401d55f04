/*
 * Turns a command line into RunOptions and gives the programs one way to report bad options and
 * failed output. parseCommandLine joins the caller's option table with the common one, walks it
 * with getopt_long, and sends each code either to takeCommon or to the caller's handler; a message
 * coming back from either ends the parse with status 2. Number texts are checked character by
 * character before conversion, so that signs, spaces and trailing letters are refused. The stream
 * checks belong at the two ends of a run: standardStreamsOpen before a file is opened,
 * checkedFlush after the last write to stdout.
 */
#include "cli.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>

#include "base/version.h"
#include "model_error.h"

namespace checker {

bool parseCount(const std::string& text, uint64_t* out) {
    // The length limit is the overflow check: 19 digits reach at most 9999999999999999999, which
    // is below 2^64, so v cannot wrap in the loop. Leading zeros count towards the 19.
    if (text.empty() || text.size() > 19) return false;
    uint64_t v = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        v = v * 10 + (uint64_t)(c - '0');
    }
    // Zero is refused however it is written ("0", "000"), and *out keeps its old value on every
    // refusal.
    if (v == 0) return false;
    *out = v;
    return true;
}

// The character loop admits digits and dots only, which keeps out forms strtod would take itself,
// such as "inf", "1e9" or "-2". ".5" and "5." pass; "." fails for want of a digit.
bool parseSeconds(const std::string& text, double* out) {
    size_t digits = 0, dots = 0;
    for (char c : text) {
        if (c == '.')
            ++dots;
        else if (c >= '0' && c <= '9')
            ++digits;
        else
            return false;
    }
    if (digits == 0 || dots > 1 || text.size() > 30) return false;
    const double v = std::strtod(text.c_str(), nullptr);
    if (!(v > 0)) return false;
    *out = v;
    return true;
}

namespace {

// The codes of the long options every program has, above the programs' own.
enum CommonOption : int { GLOBAL_BOUNDS = 0x1000, JSON, MAX_STATES, MAX_MEMORY, TIME_LIMIT, QUIET, PROGRESS, VERSION };

const struct option COMMON_OPTIONS[] = {
        {"labels", required_argument, nullptr, 'l'},
        {"extrapolation", required_argument, nullptr, 'e'},
        {"global-bounds", no_argument, nullptr, GLOBAL_BOUNDS},
        {"json", no_argument, nullptr, JSON},
        {"max-states", required_argument, nullptr, MAX_STATES},
        {"max-memory", required_argument, nullptr, MAX_MEMORY},
        {"time-limit", required_argument, nullptr, TIME_LIMIT},
        {"quiet", no_argument, nullptr, QUIET},
        {"progress", no_argument, nullptr, PROGRESS},
        {"help", no_argument, nullptr, 'h'},
        {"version", no_argument, nullptr, VERSION},
};
const char COMMON_SHORT[] = "l:e:h";

// Takes the common option c into o. Returns: "" when its value is fine,
// else the message for the user.
std::string takeCommon(int c, const std::string& arg, RunOptions& o) {
    switch (c) {
        case 'l':
            o.labels = arg;
            // Kept apart from the text, so that an empty label argument still counts as given.
            o.haveLabels = true;
            break;
        case 'e':
            if (!parseExtrapolation(arg, &o.extrapolation))
                return "unknown extrapolation '" + arg + "' (none, M, M+, LU or LU+)";
            o.extrapolationGiven = true;
            break;
        case GLOBAL_BOUNDS: o.globalBounds = true; break;
        case JSON: o.json = true; break;
        case MAX_STATES:
            if (!parseCount(arg, &o.maxVisited)) return "--max-states takes a positive whole number, not '" + arg + "'";
            break;
        case MAX_MEMORY: {
            uint64_t mib = 0;
            // At most 2^40 MiB is 2^60 bytes, so the limit still fits 64 bits when converted to
            // bytes.
            if (!parseCount(arg, &mib) || mib > (UINT64_C(1) << 40))
                return "--max-memory takes a positive whole number of MiB, not '" + arg + "'";
            o.maxMemoryMiB = mib;
            break;
        }
        case TIME_LIMIT:
            if (!parseSeconds(arg, &o.timeLimit)) return "--time-limit takes a positive number of seconds, not '" + arg + "'";
            break;
        case QUIET: o.quiet = true; break;
        case PROGRESS: o.progress = true; break;
    }
    return "";
}

// Tells whose code c is by searching the common table, so a new common option needs its entry
// there and a case in takeCommon; without the case it would be accepted and ignored.
bool isCommon(int c) {
    for (const struct option& e : COMMON_OPTIONS)
        if (e.val == c) return true;
    return false;
}

}  // namespace

// Stops at the first option that decides the outcome: --help after a bad option is not reached,
// and a bad option after --help is not seen. Values taken before an error stay in o.
int parseCommandLine(int argc, char** argv, const CommandLine& cl, const std::vector<struct option>& own,
                     const char* ownShort, const OwnOptionHandler& handle, RunOptions& o) {
    std::vector<struct option> table(own);
    table.insert(table.end(), std::begin(COMMON_OPTIONS), std::end(COMMON_OPTIONS));
    // getopt_long finds the end of the table by this all-zero entry.
    table.push_back({nullptr, 0, nullptr, 0});
    // ':' first: a missing value is told apart from an unknown option.
    const std::string shortOptions = std::string(":") + COMMON_SHORT + ownShort;
    auto refuse = [&cl](const std::string& message) { return cl.print ? optionError(cl.program, message) : 2; };
    // Silences getopt's own messages, since refuse words them and must be able to stay quiet when
    // cl.print is false.
    opterr = 0;
    optind = 1;
    int c;
    while ((c = getopt_long(argc, argv, shortOptions.c_str(), table.data(), nullptr)) != -1) {
        std::string error;
        if (c == 'h') {
            if (cl.print) std::fputs(cl.help.c_str(), stdout);
            return 0;
        } else if (c == VERSION) {
            if (cl.print) std::printf("%s %s\n", cl.program, KELVO_VERSION_STRING);
            return 0;
        } else if (c == ':') {
            return refuse(std::string("option '") + argv[optind - 1] + "' needs a value");
        } else if (c == '?') {
            return refuse(std::string("unknown option '") + argv[optind - 1] + "'");
        } else if (isCommon(c)) {
            // A std::string cannot be built from null, so an option without a value passes "". The
            // program's own handler gets optarg as it is and must allow for null.
            error = takeCommon(c, optarg ? optarg : "", o);
        } else {
            error = handle(c, optarg);
        }
        if (!error.empty()) return refuse(error);
    }
    // A missing operand is no error here: o.model then keeps what the caller put in it.
    if (optind < argc) o.model = argv[optind++];
    if (optind < argc) return refuse(std::string("more than one model file ('") + argv[optind] + "')");
    return -1;
}

const char* const LIMITS_HELP =
        "      --max-states N     stop after N visited states\n"
        "      --max-memory MiB   stop once the process's resident memory exceeds MiB\n"
        "      --time-limit S     stop after S seconds of search (decimals allowed)\n"
        "      --quiet            no progress lines\n"
        "      --progress         progress lines on stderr even when it is not a terminal\n"
        "  -h, --help             this text\n";

bool wantProgress(const RunOptions& o) { return !o.quiet && (o.progress || isatty(STDERR_FILENO)); }

int optionError(const char* program, const std::string& message) {
    std::fprintf(stderr, "%s: %s\n(%s --help lists the options)\n", program, message.c_str(), program);
    return 2;
}

int reportOptionError(const char* program, const std::string& file, const OptionError& e) {
    if (e.at.line != 0) {
        std::fprintf(stderr, "%s\n", formatDiagnostic(file, e.diagnostic()).c_str());
        return 2;
    }
    if (e.optionHint) return optionError(program, e.what());
    std::fprintf(stderr, "%s: %s\n", program, e.what());
    return 2;
}

bool standardStreamsOpen(const char* program) {
    if (fcntl(STDOUT_FILENO, F_GETFD) < 0) {
        std::fprintf(stderr, "%s: the standard output is closed\n", program);
        return false;
    }
    // open returns the lowest free descriptor. Descriptor 1 was just found open, so the result is
    // 2 when 0 is open as well; any other result counts as failure.
    if (fcntl(STDERR_FILENO, F_GETFD) < 0 && open("/dev/null", O_WRONLY) != STDERR_FILENO) return false;
    return true;
}

int checkedFlush(const char* program, int status) {
    // Both tests are needed: a write that failed earlier leaves the error flag set even when the
    // last flush has nothing left to write and succeeds.
    if (std::fflush(stdout) == 0 && !std::ferror(stdout)) return status;
    std::fprintf(stderr, "%s: cannot write the standard output: %s\n", program, std::strerror(errno));
    return 2;
}

}  // namespace checker
