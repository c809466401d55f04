/*
 * Loads a whole model into memory from a path, or from standard input for "-". The kind and size
 * of the source are checked first, then a loop reads and checks each chunk; a failure returns
 * false with the reason in why.
 */
#include "model_input.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

namespace checker {

bool readModelText(const std::string& path, std::string* text, std::string* why) {
    int fd = STDIN_FILENO;
    if (path != "-") {
        fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) {
            *why = std::strerror(errno);
            return false;
        }
    }
    // Asks about the open descriptor rather than the path, so the answer concerns the very file
    // that is read below.
    struct stat st;
    bool ok = fstat(fd, &st) == 0;
    if (!ok) {
        *why = std::strerror(errno);
    } else if (S_ISDIR(st.st_mode)) {
        *why = std::strerror(EISDIR);
        ok = false;
    } else if (path != "-" && !S_ISREG(st.st_mode) && !S_ISFIFO(st.st_mode)) {
        *why = "not a regular file (a model is a file, a pipe or standard input)";
        ok = false;
    } else if (S_ISREG(st.st_mode) && (uint64_t)st.st_size > MAX_MODEL_BYTES) {
        *why = "larger than 256 MiB, the most a model may be";
        ok = false;
    }
    text->clear();
    char buffer[1 << 16];
    // The size limit is tested again in the loop, since a pipe has no size up front and a file can
    // grow meanwhile.
    while (ok) {
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n == 0) break;
        if (n < 0) {
            // A signal interrupted the read before it delivered data, so it is simply repeated.
            if (errno == EINTR) continue;
            *why = std::strerror(errno);
            ok = false;
        } else if (std::memchr(buffer, '\0', (size_t)n) != nullptr) {
            *why = "not a text file (it holds a NUL byte)";
            ok = false;
        } else if (text->size() + (size_t)n > MAX_MODEL_BYTES) {
            *why = "larger than 256 MiB, the most a model may be";
            ok = false;
        } else {
            text->append(buffer, (size_t)n);
        }
    }
    if (fd != STDIN_FILENO) close(fd);
    if (!ok) text->clear();
    return ok;
}

}  // namespace checker
