#include "cli.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "model_error.h"

namespace checker {

bool parseCount(const std::string& text, uint64_t* out) {
    if (text.empty() || text.size() > 19) return false;
    uint64_t v = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        v = v * 10 + (uint64_t)(c - '0');
    }
    if (v == 0) return false;
    *out = v;
    return true;
}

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

std::string parseLimit(LimitOption option, const std::string& arg, RunOptions& o) {
    switch (option) {
        case LimitOption::MaxStates:
            if (!parseCount(arg, &o.maxVisited)) return "--max-states takes a positive whole number, not '" + arg + "'";
            break;
        case LimitOption::MaxMemory: {
            uint64_t mib = 0;
            if (!parseCount(arg, &mib) || mib > (UINT64_C(1) << 40))
                return "--max-memory takes a positive whole number of MiB, not '" + arg + "'";
            o.maxMemoryMiB = mib;
            break;
        }
        case LimitOption::TimeLimit:
            if (!parseSeconds(arg, &o.timeLimit)) return "--time-limit takes a positive number of seconds, not '" + arg + "'";
            break;
    }
    return "";
}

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
    if (fcntl(STDERR_FILENO, F_GETFD) < 0 && open("/dev/null", O_WRONLY) != STDERR_FILENO) return false;
    return true;
}

int checkedFlush(const char* program, int status) {
    if (std::fflush(stdout) == 0 && !std::ferror(stdout)) return status;
    std::fprintf(stderr, "%s: cannot write the standard output: %s\n", program, std::strerror(errno));
    return 2;
}

}  // namespace checker
